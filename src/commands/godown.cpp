/*
 * Lists the godowns in a company's own database file and adds new ones. Both commands open that
 * file first, creation also asking for a grant, so the name checks and queries run only once a
 * connection was obtained.
 */
#include "commands/godown.h"

#include "dispatch/command_binding.h"
#include "commands/item.h"
#include "core/text.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "auth/company_gate.h"

namespace korva {

namespace {

// Reads by position: both queries that use it must select id, name, address, status and is_system
// in exactly this order.
Result<Godown> godown_from_row(const db::Row& r) {
  return Godown{TRY(r.text(0)), TRY(r.text(1)), TRY(r.opt_text(2)), TRY(r.text(3)), TRY(r.boolean(4))};
}

}  // namespace

Result<std::vector<Godown>> list_godowns(AppState& state, const std::string& company_id) {
  auto conn = TRY(open_company_db(state, company_id));
  // One company per file: no company condition; every status is listed.
  return conn.query_all(
      "SELECT id, name, address, status, is_system FROM godowns ORDER BY is_system DESC, name COLLATE NOCASE, id", {},
      godown_from_row);
}

Result<Godown> create_godown(AppState& state, const std::string& company_id, const NewGodownInput& input) {
  auto conn = TRY(open_company_db_with_permission(state, company_id, Grant{Module::Items, Action::Create}));
  const std::string name(trim_unicode_space(input.name));
  if (name.empty()) return validation_error("Godown name is required");
  // The trimmed name is both compared and stored, so " Depot " clashes with "depot". NOCASE folds
  // ASCII letters only; names that differ in the case of other letters count as different.
  if (TRY(conn.exists("SELECT 1 FROM godowns WHERE company_id = ?1 AND name = ?2 COLLATE NOCASE", {company_id, name})))
    return validation_error("A godown named '" + name + "' already exists");
  const std::string id = new_uuid_v4();
  // The address is kept as sent: an empty text stays empty, absent is NULL.
  TRY(
      conn.execute("INSERT INTO godowns (id, company_id, name, address, status, is_system, created_at)"
                   " VALUES (?1, ?2, ?3, ?4, 'ACTIVE', 0, ?5)",
                   {id, company_id, name, input.address, now_rfc3339()}));
  // Reading the row back returns the status and the system flag as the table holds them.
  return conn.query_one("SELECT id, name, address, status, is_system FROM godowns WHERE id = ?1", {id},
                        godown_from_row);
}

void register_godown(Registry& registry) {
  bind_command(registry, "list_godowns", &list_godowns);
  bind_command(registry, "create_godown", &create_godown);
}

}  // namespace korva
