/*
 * Decides whether a user may act by reading two master tables: user_company_roles gives a user's
 * role in a company, and role_permissions lists the module and action pairs a role holds. The
 * session checks copy the session first, look up the membership when a company is named, and end
 * in require_grant when a grant is asked for. TRY passes query errors up, so a check that could
 * not run refuses instead of letting the caller through.
 */
#include "auth/access.h"

namespace korva {

namespace {

constexpr std::string_view kAuthRequired = "Authentication required.";
constexpr std::string_view kNoCompanyAccess = "You do not have access to this company.";

// The last step of the global, company and team grant checks. A missing row gives
// permission_denied, not the validation error used for a missing login or membership, so callers
// can tell the two refusals apart.
Status require_grant(const db::Connection& master, std::string_view role, Grant grant) {
  if (!TRY(role_has_permission(master, role, grant)))
    return std::unexpected(AppError::permission_denied(permission_denied_text(grant)));
  return {};
}

}  // namespace

std::string permission_denied_text(Grant grant) {
  return "You do not have permission to " + std::string(action_name(grant.action)) + " " +
         std::string(module_name(grant.module)) + ".";
}

Result<Session> require_session() {
  auto session = current_session();
  if (!session) return validation_error(std::string(kAuthRequired));
  return *session;
}

// A membership with any status but ACTIVE reads the same as no membership: an empty optional, not
// an error.
Result<std::optional<std::string>> company_role_for_user(const db::Connection& conn, std::string_view user_id,
                                                         std::string_view company_id) {
  return conn.query_opt(
      "SELECT role_id FROM user_company_roles WHERE user_id = ?1 AND company_id = ?2 AND status = 'ACTIVE'",
      {user_id, company_id}, [](const db::Row& r) { return r.text(0); });
}

Result<bool> role_has_permission(const db::Connection& conn, std::string_view role_id, Grant grant) {
  return conn.exists("SELECT 1 FROM role_permissions WHERE role_id = ?1 AND module = ?2 AND action = ?3",
                     {role_id, module_name(grant.module), action_name(grant.action)});
}

Result<std::vector<RolePermission>> list_role_grants(const db::Connection& conn, std::string_view role_id) {
  // Ordered for a stable answer; the page treats it as a set.
  return conn.query_all("SELECT module, action FROM role_permissions WHERE role_id = ?1 ORDER BY module, action",
                        {role_id}, [](const db::Row& r) -> Result<RolePermission> {
                          return RolePermission{TRY(r.text(0)), TRY(r.text(1))};
                        });
}

Status require_company_access(const db::Connection& master, std::string_view company_id) {
  const Session session = TRY(require_session());
  if (!TRY(company_role_for_user(master, session.user_id, company_id)))
    return validation_error(std::string(kNoCompanyAccess));
  return {};
}

Status require_permission(const db::Connection& master, Grant grant) {
  const Session session = TRY(require_session());
  // Global and company roles are looked up in the same role_permissions table; only the source of
  // the role differs.
  return require_grant(master, session.role, grant);
}

Status require_company_permission(const db::Connection& master, std::string_view company_id, Grant grant) {
  const Session session = TRY(require_session());
  auto role = TRY(company_role_for_user(master, session.user_id, company_id));
  if (!role) return validation_error(std::string(kNoCompanyAccess));
  return require_grant(master, *role, grant);
}

Status team_require_permission(const db::Connection& master, const std::optional<std::string>& user_id,
                               std::string_view company_id, Grant grant) {
  if (!user_id) return validation_error("AUTH_REQUIRED");
  // No session vouches for this id, so the account status is read on each call. A user who stops
  // being ACTIVE after signing in on a device is refused at the next check.
  if (!TRY(master.exists("SELECT 1 FROM users WHERE id = ?1 AND status = 'ACTIVE'", {*user_id})))
    return validation_error("AUTH_REQUIRED");
  auto role = TRY(company_role_for_user(master, *user_id, company_id));
  if (!role) return validation_error("AUTH_REQUIRED");
  return require_grant(master, *role, grant);
}

}  // namespace korva
