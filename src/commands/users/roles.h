// Roles and their grants, the permission catalogue, and what the logged-in
// user may do in a company.
//
// The six built-in roles are seeded at every start and cannot be edited;
// custom roles serve as company roles and have their grants replaced as a
// whole. Every granted action brings VIEW on the same module with it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/app_state.h"
#include "auth/user_records.h"

namespace korva {

// On the master connection, bound with the master mutex (and, for the
// writes, one transaction) held by the binding.
Result<std::vector<RoleRecord>> list_roles(const db::Connection& master);
Result<std::vector<RolePermission>> get_role_permissions(const db::Connection& master, const std::string& role_id);
Result<RoleRecord> create_custom_role(const db::Connection& master, const std::string& name,
                                      const std::optional<std::string>& description,
                                      const std::vector<RolePermission>& grants);
Status update_role_permissions(const db::Connection& master, const std::string& role_id,
                               const std::vector<RolePermission>& grants);
Result<std::vector<std::string>> get_module_catalog();
Result<std::vector<std::string>> get_action_catalog();
// The logged-in user's grants in the company; empty when logged out or not a member.
Result<std::vector<RolePermission>> get_my_company_role_permissions(const db::Connection& master,
                                                                    const std::string& company_id);

// Replaces a custom role's grants inside the caller's transaction. Pairs
// outside the catalogue are skipped; duplicates collapse.
Status set_role_permissions(const db::Connection& master, std::string_view role_id,
                            std::span<const RolePermission> grants);

}  // namespace korva
