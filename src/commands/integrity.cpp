#include "commands/integrity.h"

#include "auth/company_gate.h"
#include "dispatch/command_binding.h"

namespace korva {

Result<bool> allows_negative_stock(const db::Connection& master, const std::string& company_id) {
  auto flag = TRY(master.query_opt("SELECT allow_negative_stock FROM companies WHERE id = ?1", {company_id},
                                   [](const db::Row& r) { return r.i64(0); }));
  return flag.value_or(0) != 0;
}

// The setting comes from the master, read and released before the gate,
// which takes the master lock for its own checks.
Result<std::vector<IntegrityIssue>> data_integrity_check(AppState& state, const std::string& company_id) {
  const bool allow_negative = TRY(with_master(state, [&](const db::Connection& master) {
    return allows_negative_stock(master, company_id);
  }));
  auto conn = TRY(open_company_db(state, company_id));
  return scan_data_integrity(conn, allow_negative);
}

Result<SqliteIntegrityResult> sqlite_integrity_check(const db::Connection& conn, std::string_view) {
  return run_sqlite_integrity_check(conn);
}

void register_integrity(Registry& registry) {
  // Hand-written: the scan reads the master's setting before the gate.
  bind_command(registry, "data_integrity_check", &data_integrity_check);
  bind_company_command(registry, "sqlite_integrity_check", &sqlite_integrity_check, {});
}

}  // namespace korva
