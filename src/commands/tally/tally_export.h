// The Tally export commands: the counts the export screen previews, the
// checks that would block an export, and the export itself, whose reply
// carries the three documents (exchange/tally_export.h). They only read.
#pragma once

#include <string>

#include "core/app_error.h"
#include "db/app_state.h"
#include "exchange/tally_export.h"

namespace korva {

// The export of the company's file `conn`, under the company's name and with
// its state and GSTIN from the master file (NotFound "Company not found"
// when its row is gone).
Result<TallyExportPieces> export_company_to_tally(AppState& state, const db::Connection& conn,
                                                  std::string_view company_id, const std::string& from_date,
                                                  const std::string& to_date, const ExportOptions& options);

}  // namespace korva
