// The start-up problem, read by the recovery screen, and the files that
// interrupted company creations left behind, which the start set aside.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/app_state.h"
#include "codec/record.h"

namespace korva {

KORVA_RECORD(StartupRecovery, FIELD(category), FIELD_OPTIONAL(company_name), FIELD(message), FIELD(audit_available))

// Answers even when the master database did not open.
Result<std::optional<StartupRecovery>> get_startup_recovery(const StartupState& state);

// The files of one company whose creation never finished (a full Tally
// import into a new company killed half-way): its database and the files
// SQLite kept beside it, set aside at start (db/master_db.h). They belong to
// no company; nothing reads them.
struct LeftoverCompanyFiles {
  std::string id;           // the id the company would have had
  uint64_t size_bytes = 0;  // all its files together
  std::string modified_at;  // when any of them last changed
};
KORVA_RECORD(LeftoverCompanyFiles, FIELD(id), FIELD(size_bytes), FIELD(modified_at))

// Every set of leftover files, the most recent first, equal times by id.
Result<std::vector<LeftoverCompanyFiles>> list_leftover_company_files(AppState& state);

// Removes the leftover files of that id, and writes an audit row of it.
Status remove_leftover_company_files(AppState& state, const std::string& id);

}  // namespace korva
