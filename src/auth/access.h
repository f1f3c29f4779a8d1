// The permission checks every guarded operation goes through.
//
// A user's global role (from the session) guards installation-wide
// administration; the user's role in a company (their ACTIVE membership row)
// guards that company's features. Grants are exact (module, action) rows:
// no hierarchy, no wildcard, case-sensitive. The checks run in a fixed order
// (session, then membership, then grant) so a logged-out user always hears
// "Authentication required." and a non-member never learns what the role
// would have allowed.
//
// Callers hold the master mutex and pass the master connection; the checks
// only copy the session (lock order: master, then session). A refused grant
// is marked (AppError::is_permission_denied) for callers with a fallback.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"
#include "auth/session.h"
#include "db/permission_catalogue.h"
#include "db/sqlite.h"

namespace korva {

struct RolePermission {
  std::string module;
  std::string action;
};

// The session, or Validation "Authentication required.".
Result<Session> require_session();

// Membership of the company, whatever the role.
Status require_company_access(const db::Connection& master, std::string_view company_id);
// The session's global role holds the grant.
Status require_permission(const db::Connection& master, Grant grant);
// The session user's role in the company holds the grant.
Status require_company_permission(const db::Connection& master, std::string_view company_id, Grant grant);
// The Team Mode server's check: the user id of a team session instead of
// the process-wide session; every identity failure is "AUTH_REQUIRED".
Status team_require_permission(const db::Connection& master, const std::optional<std::string>& user_id,
                               std::string_view company_id, Grant grant);

// The role id of the user's ACTIVE membership of the company, or none.
Result<std::optional<std::string>> company_role_for_user(const db::Connection& conn, std::string_view user_id,
                                                         std::string_view company_id);
Result<bool> role_has_permission(const db::Connection& conn, std::string_view role_id, Grant grant);
Result<std::vector<RolePermission>> list_role_grants(const db::Connection& conn, std::string_view role_id);

// "You do not have permission to <ACTION> <MODULE>."
std::string permission_denied_text(Grant grant);

}  // namespace korva
