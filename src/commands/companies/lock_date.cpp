#include "commands/companies/lock_date.h"
#include "commands/companies/register.h"

#include "dispatch/command_binding.h"
#include "auth/session.h"
#include "auth/role_checks.h"
#include "core/date.h"
#include "core/timestamp.h"
#include "auth/audit_log.h"
#include "auth/company_gate.h"

namespace korva {

Result<std::optional<std::string>> query_accounting_lock_date(const db::Connection& conn, std::string_view) {
  auto stored = TRY(conn.query_opt("SELECT lock_date FROM accounting_settings WHERE id = 1", {},
                                   [](const db::Row& r) { return r.opt_text(0); }));
  if (!stored) return std::nullopt;
  return std::move(*stored);
}

// In the binding's write transaction: the session's own global role and the
// date are checked before anything is written.
Status set_accounting_lock_date(const db::Connection& conn, std::string_view company_id,
                                const std::optional<std::string>& lock_date) {
  const auto session = current_session();
  if (!session || !is_owner_or_admin(session->role))
    return validation_error("Only an Owner or Admin can change the accounting lock date");
  // An empty text clears the lock like null: the engine must never compare
  // voucher dates with a text that is not a date.
  std::optional<std::string> date;
  if (lock_date && !lock_date->empty()) {
    if (!Date::parse(*lock_date)) return validation_error("Accounting lock date must be a valid date (YYYY-MM-DD)");
    date = *lock_date;
  }

  TRY(conn.execute(
      "INSERT INTO accounting_settings (id, lock_date, updated_at) VALUES (1, ?1, ?2) ON CONFLICT(id) DO UPDATE "
      "SET lock_date = excluded.lock_date, updated_at = excluded.updated_at",
      {date, now_rfc3339()}));
  return write_audit_log(conn, company_id, "COMPANY", std::nullopt, "LOCK_DATE_CHANGED",
                         "Accounting lock date set to " + (date ? *date : std::string("(cleared)")));
}

void register_lock_date(Registry& registry) {
  bind_company_command(registry, "get_accounting_lock_date", &query_accounting_lock_date, {});
  bind_company_command(registry, "set_accounting_lock_date", &set_accounting_lock_date, {.writes = true});
}

}  // namespace korva
