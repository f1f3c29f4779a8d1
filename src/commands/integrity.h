// The two diagnostics of one company's books as commands: the data scan and
// SQLite's check of the file. Both need only the company gate (sign-in,
// access, an active company); no module right, no audit row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/app_state.h"
#include "reports/data_integrity.h"

namespace korva {

// Master. The company's negative-stock setting; a company that is not there
// allows nothing, and a failed read is the error, not "not allowed".
Result<bool> allows_negative_stock(const db::Connection& master, const std::string& company_id);

Result<std::vector<IntegrityIssue>> data_integrity_check(AppState& state, const std::string& company_id);
Result<SqliteIntegrityResult> sqlite_integrity_check(const db::Connection& conn, std::string_view company_id);

class Registry;
void register_integrity(Registry& registry);

}  // namespace korva
