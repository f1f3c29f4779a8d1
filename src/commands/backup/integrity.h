// The two diagnostics of one company's books as commands: the data scan and
// SQLite's check of the file, and the last data scan's stored result. All
// need only the company gate (sign-in, access, an active company); no module
// right, no audit row.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/app_state.h"
#include "reports/data_integrity.h"

namespace korva {

// Master. The company's negative-stock setting; a company that is not there
// allows nothing, and a failed read is the error, not "not allowed".
Result<bool> allows_negative_stock(const db::Connection& master, const std::string& company_id);

// The last full data scan's findings and the UTC time it ran.
struct LastIntegrityScan {
  std::string scanned_at;
  std::vector<IntegrityIssue> issues;
};
KORVA_RECORD(LastIntegrityScan, FIELD(scanned_at), FIELD(issues))

// Scans, then keeps the findings with the time as the company's last scan
// (replacing the one before) and answers the findings.
Result<std::vector<IntegrityIssue>> data_integrity_check(AppState& state, const db::Connection& conn,
                                                         std::string_view company_id);

// The kept last scan; none before the first scan. A kept row that no longer
// reads as findings counts as none, so the next scan replaces it.
Result<std::optional<LastIntegrityScan>> get_last_integrity_scan(const db::Connection& conn, std::string_view company_id);
Result<SqliteIntegrityResult> sqlite_integrity_check(AppState& state, const std::string& company_id);

}  // namespace korva
