// The Tally export commands: the counts the export screen previews, the
// checks that would block an export, and the export itself, whose reply
// carries the three documents (exchange/tally_export.h). They only read.
#pragma once

#include <string>

#include "core/app_error.h"
#include "db/app_state.h"
#include "exchange/tally_export.h"

namespace korva {

// TALLY_EXPORT EXPORT is asked before anything of the company is read; then
// the company's name (NotFound "Company not found" when its row is gone),
// then its file is opened and the export run on it.
Result<TallyExportPieces> export_company_to_tally(AppState& state, const std::string& company_id,
                                                  const std::string& from_date, const std::string& to_date,
                                                  const ExportOptions& options);

}  // namespace korva
