/*
 * Ties users to companies through membership rows that carry a role, and refuses a role change or
 * revocation that would leave a company without an active Owner. The three writing commands take
 * the master lock, check the permission, open a transaction, read the user's current role, apply
 * the Owner rule, then write the membership and its audit row before one commit. An error on the
 * way returns before that commit, so membership and audit row stand or fall together. Revoking
 * marks the row INACTIVE instead of deleting it, so a later grant revives the same row. The two
 * listings only read.
 */
#include "commands/company_access.h"

#include "dispatch/command_binding.h"
#include "auth/access.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "auth/audit_log.h"

namespace korva {

namespace {

constexpr std::string_view kLastOwner = "At least one active Owner is required for this company.";

// Only a missing role becomes the validation error; a failed look-up passes its own error up
// through TRY.
Status ensure_role_exists(const db::Connection& master, std::string_view role_id) {
  if (!TRY(master.exists("SELECT 1 FROM roles WHERE id = ?1", {role_id}))) return validation_error("Unknown role");
  return {};
}

// Moving `current_role` to `new_role` must leave an active Owner: the
// active Owners, the user included when active, must be at least two.
Status guard_owner_role_change(const db::Connection& master, std::string_view company_id,
                               std::string_view current_role, std::string_view new_role) {
  // Only a demotion from OWNER can cost the company an Owner, so other changes, OWNER to OWNER
  // included, skip the count.
  if (current_role != "OWNER" || new_role == "OWNER") return {};
  // The null user leaves the user being changed in the count. With active Owners A and B the count
  // is 2 and A may be demoted; with A alone it is 1 and the change is refused.
  if (TRY(count_other_company_owners(master, company_id, std::nullopt)) <= 1)
    return validation_error(std::string(kLastOwner));
  return {};
}

}  // namespace

Result<int64_t> count_other_company_owners(const db::Connection& master, std::string_view company_id,
                                           std::optional<std::string_view> user_id) {
  // Both the membership and the user account must be ACTIVE to count. COALESCE is needed because a
  // comparison with NULL is never true: without it a null user_id would filter out all rows and
  // the count would be 0.
  return master.query_i64(
      "SELECT COUNT(*) FROM user_company_roles ucr JOIN users u ON u.id = ucr.user_id\n"
      "WHERE ucr.company_id = ?1 AND ucr.role_id = 'OWNER' AND ucr.status = 'ACTIVE' AND u.status = 'ACTIVE'\n"
      "AND ucr.user_id != COALESCE(?2, '')",
      {company_id, user_id});
}

Result<std::vector<CompanyAccessRecord>> list_company_access(AppState& state, const std::string& company_id) {
  auto m = state.master.lock();
  TRY_OK(require_permission(*m, Grant{Module::UserManagement, Action::View}));
  // There is no filter on status, so revoked members are listed too, and the status column tells
  // them apart. The id settles the order of equal names.
  return m->query_all(
      "SELECT u.id, u.display_name, u.email, ucr.role_id, ucr.status\n"
      "FROM user_company_roles ucr JOIN users u ON u.id = ucr.user_id\n"
      "WHERE ucr.company_id = ?1\n"
      "ORDER BY u.display_name COLLATE NOCASE, u.id",
      {company_id}, [](const db::Row& r) -> Result<CompanyAccessRecord> {
        return CompanyAccessRecord{TRY(r.text(0)), TRY(r.text(1)), TRY(r.opt_text(2)), TRY(r.text(3)),
                                   TRY(r.text(4))};
      });
}

Status grant_company_access(AppState& state, const std::string& company_id, const std::string& user_id,
                            const std::string& role_id) {
  auto m = state.master.lock();
  TRY_OK(require_permission(*m, Grant{Module::UserManagement, Action::Edit}));
  auto txn = TRY(db::Transaction::begin(*m));  // the checks and the write see one state
  TRY_OK(ensure_role_exists(*m, role_id));
  // A grant over an ACTIVE membership is a role change and keeps the same
  // last-Owner rule; without it a grant could demote the only Owner.
  if (auto current = TRY(company_role_for_user(*m, user_id, company_id)))
    TRY_OK(guard_owner_role_change(*m, company_id, *current, role_id));

  const std::string now = now_rfc3339();
  // The upsert relies on (user_id, company_id) being unique. When the row exists, the new UUID is
  // dropped and the row keeps its id and created_at; only the role, the status and updated_at
  // change, which is also how a revoked membership becomes ACTIVE again.
  TRY(m->execute(
      "INSERT INTO user_company_roles (id, user_id, company_id, role_id, status, created_at, updated_at)\n"
      "VALUES (?1, ?2, ?3, ?4, 'ACTIVE', ?5, ?5)\n"
      "ON CONFLICT(user_id, company_id) DO UPDATE SET role_id = excluded.role_id, status = 'ACTIVE', updated_at = "
      "excluded.updated_at",
      {new_uuid_v4(), user_id, company_id, role_id, now}));
  TRY_OK(write_audit_log(*m, company_id, "USER", user_id, "COMPANY_ACCESS_GRANTED",
                             "Granted " + role_id + " access to this company"));
  return txn.commit();
}

Status change_company_access_role(AppState& state, const std::string& company_id, const std::string& user_id,
                                  const std::string& role_id) {
  auto m = state.master.lock();
  TRY_OK(require_permission(*m, Grant{Module::UserManagement, Action::Edit}));
  auto txn = TRY(db::Transaction::begin(*m));
  TRY_OK(ensure_role_exists(*m, role_id));
  const auto current = TRY(company_role_for_user(*m, user_id, company_id));
  // A role change never creates a membership: a user without one gets an error here, while
  // grant_company_access would add it.
  if (!current) return not_found_error("User does not have access to this company");
  TRY_OK(guard_owner_role_change(*m, company_id, *current, role_id));
  TRY(m->execute("UPDATE user_company_roles SET role_id = ?1, updated_at = ?2 WHERE user_id = ?3 AND company_id = ?4",
                 {role_id, now_rfc3339(), user_id, company_id}));
  TRY_OK(write_audit_log(*m, company_id, "USER", user_id, "COMPANY_ACCESS_ROLE_CHANGED",
                             "Role changed to " + role_id + " for this company"));
  return txn.commit();
}

Status revoke_company_access(AppState& state, const std::string& company_id, const std::string& user_id) {
  auto m = state.master.lock();
  TRY_OK(require_permission(*m, Grant{Module::UserManagement, Action::Edit}));
  auto txn = TRY(db::Transaction::begin(*m));
  const auto current = TRY(company_role_for_user(*m, user_id, company_id));
  // Success without a write or an audit row, so revoking twice does no harm and is recorded once.
  if (!current) return {};  // nothing active to revoke
  // The user is left out of this count, so the limit is 1 here where the role change needs 2: with
  // Owners A and B, revoking A counts only B and passes; with A alone the count is 0.
  if (*current == "OWNER" && TRY(count_other_company_owners(*m, company_id, user_id)) < 1)
    return validation_error(std::string(kLastOwner));
  TRY(m->execute("UPDATE user_company_roles SET status = 'INACTIVE', updated_at = ?1 WHERE user_id = ?2 AND company_id = ?3",
                 {now_rfc3339(), user_id, company_id}));
  TRY_OK(write_audit_log(*m, company_id, "USER", user_id, "COMPANY_ACCESS_REVOKED", "Company access revoked"));
  return txn.commit();
}

Result<std::vector<MyCompanyAccess>> list_my_company_access(AppState& state) {
  auto m = state.master.lock();
  // Needs only a session, not a user management grant, because the query is bound to the session's
  // own user id and takes none from the caller.
  const Session session = TRY(require_session());
  return m->query_all(
      "SELECT ucr.company_id, c.name, ucr.role_id\n"
      "FROM user_company_roles ucr JOIN companies c ON c.id = ucr.company_id\n"
      "WHERE ucr.user_id = ?1 AND ucr.status = 'ACTIVE' AND c.is_active = 1\n"
      "ORDER BY c.name COLLATE NOCASE, ucr.company_id",
      {session.user_id}, [](const db::Row& r) -> Result<MyCompanyAccess> {
        return MyCompanyAccess{TRY(r.text(0)), TRY(r.text(1)), TRY(r.text(2))};
      });
}

// No grant is passed to the binding, so each command makes its own permission or session check; a
// new one added here must do the same.
void register_company_access(Registry& registry) {
  bind_command(registry, "list_company_access", &list_company_access);
  bind_command(registry, "grant_company_access", &grant_company_access);
  bind_command(registry, "change_company_access_role", &change_company_access_role);
  bind_command(registry, "revoke_company_access", &revoke_company_access);
  bind_command(registry, "list_my_company_access", &list_my_company_access);
}

}  // namespace korva
