/*
 * Lists the roles, creates custom ones, replaces their grants, and tells the signed-in user what
 * their role in a company allows. Creating and editing both end in set_role_permissions, which
 * clears the role's grants and writes the given ones. It asks for no permission itself, so its
 * callers must have done so. None of the writers begins a transaction: role, grants and audit rows
 * hold together only through the caller's.
 */
#include "commands/users/roles.h"
#include "commands/users/register.h"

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

std::vector<std::string> to_strings(std::span<const std::string_view> names) {
  // Copies the texts, so the result does not depend on the views.
  return {names.begin(), names.end()};
}

// A custom role's id: its name upper-cased (full Unicode casing), blanks as "_".
std::string role_id_for(std::string_view name) {
  std::string id = to_unicode_upper(name);
  // Each blank is replaced singly, so "Night  Shift" with two blanks becomes NIGHT__SHIFT; tabs
  // and other spaces inside the name stay.
  std::replace(id.begin(), id.end(), ' ', '_');
  return id;
}

}  // namespace

Status set_role_permissions(const db::Connection& master, std::string_view role_id,
                            std::span<const RolePermission> grants) {
  // None means no such role, 0 a custom one and anything else a built-in one; the first and the
  // last get different errors.
  const auto builtin = TRY(master.query_opt("SELECT is_builtin FROM roles WHERE id = ?1", {role_id},
                                            [](const db::Row& r) { return r.i64(0); }));
  if (!builtin) return not_found_error("Role not found");
  if (*builtin != 0)
    return validation_error("Built-in roles cannot be edited in this version — create a custom role instead");
  // Runs after both checks, so a refused call leaves the grants untouched. The new list replaces
  // the old one entirely: an empty list leaves the role with no grants.
  TRY(master.execute("DELETE FROM role_permissions WHERE role_id = ?1", {role_id}));
  for (const RolePermission& grant : grants) {
    const auto action = action_from_name(grant.action);
    // A grant with an unknown module or action is passed over without an error, and the others are
    // still stored.
    if (!module_from_name(grant.module) || !action) continue;
    // Any other action brings VIEW of the same module with it: EDIT alone stores VIEW and EDIT. OR
    // IGNORE covers a list that names VIEW as well or repeats a grant.
    if (*action != Action::View)
      TRY(master.execute("INSERT OR IGNORE INTO role_permissions (role_id, module, action) VALUES (?1, ?2, 'VIEW')",
                         {role_id, grant.module}));
    TRY(master.execute("INSERT OR IGNORE INTO role_permissions (role_id, module, action) VALUES (?1, ?2, ?3)",
                       {role_id, grant.module, grant.action}));
  }
  // Also written while a role is being created, so a new role leaves two audit rows, ROLE_UPDATED
  // and then ROLE_CREATED.
  TRY_OK(write_audit_log(master, std::nullopt, "ROLE", role_id, "ROLE_UPDATED", "Role permissions updated"));
  return {};
}

Result<std::vector<RoleRecord>> list_roles(const db::Connection& master) {
  TRY_OK(require_permission(master, Grant{Module::RoleManagement, Action::View}));
  // Built-in roles come first, as 1 sorts before 0 in descending order.
  return master.query_all<RoleRecord>(
      "SELECT id, name, description, is_builtin FROM roles ORDER BY is_builtin DESC, name COLLATE NOCASE, id", {});
}

Result<std::vector<RolePermission>> get_role_permissions(const db::Connection& master, const std::string& role_id) {
  TRY_OK(require_permission(master, Grant{Module::RoleManagement, Action::View}));
  return list_role_grants(master, role_id);
}

Result<RoleRecord> create_custom_role(const db::Connection& master, const std::string& name,
                                      const std::optional<std::string>& description,
                                      const std::vector<RolePermission>& grants) {
  TRY_OK(require_permission(master, Grant{Module::RoleManagement, Action::Create}));
  // Trimmed before the id is made and the clash is checked, so " Clerk " and "Clerk" count as the
  // same role.
  const std::string trimmed(trim_unicode_space(name));
  if (trimmed.empty()) return validation_error("Role name is required");
  const std::string id = role_id_for(trimmed);

  // The name is unique in any ASCII letter case, the id exactly; either clash
  // gets the same answer ("Sales User" would take the id SALES_USER).
  if (TRY(master.exists("SELECT id FROM roles WHERE name = ?1", {trimmed})) ||
      TRY(master.exists("SELECT 1 FROM roles WHERE id = ?1", {id})))
    return validation_error("A role named '" + trimmed + "' already exists");
  // The row must exist, with is_builtin 0, before the grants are set: set_role_permissions looks
  // it up and refuses a missing or built-in role.
  TRY(master.execute("INSERT INTO roles (id, name, description, is_builtin, created_at) VALUES (?1, ?2, ?3, 0, ?4)",
                     {id, trimmed, description, now_rfc3339()}));
  // Called directly and not through update_role_permissions, so a user who may create roles but
  // not edit them can still give the new role its grants.
  TRY_OK(set_role_permissions(master, id, grants));
  TRY_OK(write_audit_log(master, std::nullopt, "ROLE", id, "ROLE_CREATED", "Custom role '" + trimmed + "' created"));
  // Built from the values just written, without reading the row again.
  return RoleRecord{id, trimmed, description, false};
}

Status update_role_permissions(const db::Connection& master, const std::string& role_id,
                               const std::vector<RolePermission>& grants) {
  TRY_OK(require_permission(master, Grant{Module::RoleManagement, Action::Edit}));
  return set_role_permissions(master, role_id, grants);
}

// The names come from the permission catalogue, not from stored rows, so neither a session nor a
// database is needed.
Result<std::vector<std::string>> get_module_catalog() { return to_strings(permission_modules()); }
Result<std::vector<std::string>> get_action_catalog() { return to_strings(permission_actions()); }

Result<std::vector<RolePermission>> get_my_company_role_permissions(const db::Connection& master,
                                                                    const std::string& company_id) {
  const auto session = current_session();
  // No session and no role in the company both give an empty list and not an error, so the caller
  // simply sees nothing allowed.
  if (!session) return std::vector<RolePermission>{};
  // The role held in this company decides here, not the session's global role.
  const auto role = TRY(company_role_for_user(master, session->user_id, company_id));
  if (!role) return std::vector<RolePermission>{};
  return list_role_grants(master, *role);
}

void register_roles(Registry& registry) {
  bind_master_command(registry, "list_roles", &list_roles, {});
  bind_master_command(registry, "get_role_permissions", &get_role_permissions, {});
  // Marked as writing, like the update below: each runs several statements that must stand or fall
  // together.
  bind_master_command(registry, "create_custom_role", &create_custom_role, {.writes = true});
  bind_master_command(registry, "update_role_permissions", &update_role_permissions, {.writes = true});
  bind_stateless_command(registry, "get_module_catalog", &get_module_catalog);
  bind_stateless_command(registry, "get_action_catalog", &get_action_catalog);
  bind_master_command(registry, "get_my_company_role_permissions", &get_my_company_role_permissions, {});
}

}  // namespace korva
