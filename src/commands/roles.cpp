/*
 * Serves the commands that list roles, create custom ones, and read or replace a role's
 * permissions, all kept in the master database. The commands that use that database hold its lock
 * while they run, and those that manage roles check the RoleManagement permission before anything
 * else. Creating and editing each open a transaction and hand the grants to set_role_permissions,
 * which swaps the whole set; nothing stands until the command commits. The two catalogue commands
 * take no state and copy out the same lists that incoming grants are checked against.
 */
#include "commands/roles.h"

#include <algorithm>

#include "dispatch/command_binding.h"
#include "auth/access.h"
#include "auth/session.h"
#include "core/text.h"
#include "core/decimal.h"
#include "core/timestamp.h"
#include "auth/audit_log.h"
#include "db/permission_catalogue.h"
#include "db/seeds.h"

namespace korva {

namespace {

bool in_catalogue(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::vector<std::string> to_strings(std::span<const std::string_view> names) {
  return {names.begin(), names.end()};
}

// A custom role's id: its name upper-cased (full Unicode casing), blanks as "_".
std::string role_id_for(std::string_view name) {
  std::string id = to_unicode_upper(name);
  // Blanks are swapped one for one, so two in a row give two underscores; a tab inside the name
  // stays in the id.
  std::replace(id.begin(), id.end(), ' ', '_');
  return id;
}

}  // namespace

// Replaces the role's grants as a whole: what is not in `grants` is gone afterwards, and an empty
// list leaves the role with none. It begins no transaction itself, so the caller must have one
// open, or a failed insert would leave the role stripped by the DELETE.
Status set_role_permissions(const db::Connection& master, std::string_view role_id,
                            std::span<const RolePermission> grants) {
  const auto builtin = TRY(master.query_opt("SELECT is_builtin FROM roles WHERE id = ?1", {role_id},
                                            [](const db::Row& r) { return r.i64(0); }));
  // A missing role and a built-in one get different answers, and both are refused before the
  // DELETE, so a refused call changes nothing.
  if (!builtin) return not_found_error("Role not found");
  if (*builtin != 0)
    return validation_error("Built-in roles cannot be edited in this version — create a custom role instead");
  TRY(master.execute("DELETE FROM role_permissions WHERE role_id = ?1", {role_id}));
  for (const RolePermission& grant : grants) {
    // A module or action outside the catalogue is skipped without an error, and the remaining
    // grants are still saved.
    if (!in_catalogue(permission_modules(), grant.module) || !in_catalogue(permission_actions(), grant.action))
      continue;
    // Any other action brings VIEW with it: a lone CREATE grant asks for two rows, VIEW and
    // CREATE. OR IGNORE lets VIEW be both implied and sent.
    if (grant.action != "VIEW")
      TRY(master.execute("INSERT OR IGNORE INTO role_permissions (role_id, module, action) VALUES (?1, ?2, 'VIEW')",
                         {role_id, grant.module}));
    TRY(master.execute("INSERT OR IGNORE INTO role_permissions (role_id, module, action) VALUES (?1, ?2, ?3)",
                       {role_id, grant.module, grant.action}));
  }
  // Written on the same connection, so the audit entry is committed together with the grants.
  TRY_OK(write_audit_log(master, std::nullopt, "ROLE", role_id, "ROLE_UPDATED", "Role permissions updated"));
  return {};
}

Result<std::vector<RoleRecord>> list_roles(AppState& state) {
  auto master = state.master.lock();
  TRY_OK(require_permission(*master, Grant{Module::RoleManagement, Action::View}));
  return master->query_all(
      "SELECT id, name, description, is_builtin FROM roles ORDER BY is_builtin DESC, name COLLATE NOCASE, id", {},
      [](const db::Row& r) -> Result<RoleRecord> {
        return RoleRecord{TRY(r.text(0)), TRY(r.text(1)), TRY(r.opt_text(2)), TRY(r.i64(3)) != 0};
      });
}

Result<std::vector<RolePermission>> get_role_permissions(AppState& state, const std::string& role_id) {
  auto master = state.master.lock();
  TRY_OK(require_permission(*master, Grant{Module::RoleManagement, Action::View}));
  return list_role_grants(*master, role_id);
}

Result<RoleRecord> create_custom_role(AppState& state, const std::string& name,
                                      const std::optional<std::string>& description,
                                      const std::vector<RolePermission>& grants) {
  auto master = state.master.lock();
  TRY_OK(require_permission(*master, Grant{Module::RoleManagement, Action::Create}));
  // Trimming comes before the empty test, so a name of blanks alone is refused and outer blanks
  // reach neither the stored name nor the id.
  const std::string trimmed(trim_unicode_space(name));
  if (trimmed.empty()) return validation_error("Role name is required");
  const std::string id = role_id_for(trimmed);

  // Opened before the two lookups, so that they and the inserts form one unit; every refusal below
  // returns ahead of the commit.
  auto tx = TRY(db::Transaction::begin(*master));
  // The name is unique in any ASCII letter case, the id exactly; either clash
  // gets the same answer ("Sales User" would take the id SALES_USER).
  if (TRY(master->exists("SELECT id FROM roles WHERE name = ?1", {trimmed})) ||
      TRY(master->exists("SELECT 1 FROM roles WHERE id = ?1", {id})))
    return validation_error("A role named '" + trimmed + "' already exists");
  TRY(master->execute(
      "INSERT INTO roles (id, name, description, is_builtin, created_at) VALUES (?1, ?2, ?3, 0, ?4)",
      {id, trimmed, description, now_rfc3339()}));
  // The role row must already be in: set_role_permissions looks the id up and would answer "Role
  // not found", and the 0 just stored in is_builtin is what lets it pass. A new role therefore
  // gets two audit entries, ROLE_UPDATED and then ROLE_CREATED.
  TRY_OK(set_role_permissions(*master, id, grants));
  TRY_OK(write_audit_log(*master, std::nullopt, "ROLE", id, "ROLE_CREATED", "Custom role '" + trimmed + "' created"));
  TRY_OK(tx.commit());
  return RoleRecord{id, trimmed, description, false};
}

Status update_role_permissions(AppState& state, const std::string& role_id, const std::vector<RolePermission>& grants) {
  auto master = state.master.lock();
  TRY_OK(require_permission(*master, Grant{Module::RoleManagement, Action::Edit}));
  auto tx = TRY(db::Transaction::begin(*master));
  TRY_OK(set_role_permissions(*master, role_id, grants));
  return tx.commit();
}

Result<std::vector<std::string>> get_module_catalog() { return to_strings(permission_modules()); }
Result<std::vector<std::string>> get_action_catalog() { return to_strings(permission_actions()); }

Result<std::vector<RolePermission>> get_my_company_role_permissions(AppState& state, const std::string& company_id) {
  auto master = state.master.lock();
  const auto session = current_session();
  // No permission is asked, since callers read only the grants of their own role. Being signed
  // out, or having no role in the company, gives an empty list rather than an error.
  if (!session) return std::vector<RolePermission>{};
  const auto role = TRY(company_role_for_user(*master, session->user_id, company_id));
  if (!role) return std::vector<RolePermission>{};
  return list_role_grants(*master, *role);
}

void register_roles(Registry& registry) {
  bind_command(registry, "list_roles", &list_roles);
  bind_command(registry, "get_role_permissions", &get_role_permissions);
  bind_command(registry, "create_custom_role", &create_custom_role);
  bind_command(registry, "update_role_permissions", &update_role_permissions);
  bind_stateless_command(registry, "get_module_catalog", &get_module_catalog);
  bind_stateless_command(registry, "get_action_catalog", &get_action_catalog);
  bind_command(registry, "get_my_company_role_permissions", &get_my_company_role_permissions);
}

}  // namespace korva
