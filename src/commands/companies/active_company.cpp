/*
 * Reads and switches the active company, whose id is a single app_settings row in the master
 * database. A switch checks the company and the user's access before its first write, and is bound
 * as a writing command because it changes the setting, the company row and the audit log.
 */
#include "commands/companies/active_company.h"
#include "commands/companies/register.h"

#include "dispatch/command_binding.h"
#include "auth/access.h"
#include "core/timestamp.h"
#include "auth/audit_log.h"
#include "auth/company_gate.h"
#include "db/queries_company.h"

namespace korva {

Result<std::optional<Company>> get_active_company(const db::Connection& m) {
  const auto id = TRY(db::query_active_company_setting(m));
  if (!id) return std::nullopt;
  // Access failures hide the company; they are not errors of this read. A
  // database failure inside the check is, like any other.
  if (auto access = require_company_access(m, *id); !access) {
    if (access.error().kind() == AppErrorKind::Validation) return std::nullopt;
    return std::unexpected(std::move(access).error());
  }
  return db::query_active_company(m, *id, db::read_record<Company>);
}

Status set_active_company(const db::Connection& m, const std::string& id) {
  TRY_OK(ensure_company_active(m, id));
  TRY_OK(require_company_access(m, id));
  // Must be read before the upsert below, which overwrites the value that the audit test compares
  // with.
  const auto previous = TRY(db::query_active_company_setting(m));
  TRY(m.execute(
      "INSERT INTO app_settings (key, value) VALUES ('active_company_id', ?1)\n"
      "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
      {id}));
  TRY(m.execute("UPDATE companies SET last_opened_at = ?1 WHERE id = ?2", {now_rfc3339(), id}));
  // An empty optional differs from every id, so the first choice is audited too: none to A and A
  // to B write a row, A to A does not.
  if (previous != id)
    TRY_OK(write_audit_log(m, id, "COMPANY", id, "COMPANY_SWITCHED", "Active company switched"));
  return {};
}

void register_active_company(Registry& registry) {
  bind_master_command(registry, "get_active_company", &get_active_company, {});
  bind_master_command(registry, "set_active_company", &set_active_company, {.writes = true});
}

}  // namespace korva
