/*
 * Grants, changes and revokes the memberships in user_company_roles, and lists them for a company
 * or for the signed-in user. The three changes share one shape: in a transaction of their own they
 * read the user's current role, apply the last-Owner rule, write the membership and then the audit
 * row. That rule rests on count_other_company_owners, called without a user for a role change and
 * with the user for a revocation. The functions for administrators do not check permissions
 * themselves; the grant is attached where they are registered, so any other caller must ask for it
 * first.
 */
#include "commands/users/company_access.h"
#include "commands/users/register.h"

#include "dispatch/command_binding.h"
#include "auth/user_records.h"
#include "auth/access.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "auth/audit_log.h"

namespace korva {

namespace {

// One text for both ways of losing an Owner, the role change and the revocation.
constexpr std::string_view kLastOwner = "At least one active Owner is required for this company.";

// Any row of roles will do, built-in or custom. Called inside the transaction of the change, so
// the role cannot disappear between check and write.
Status ensure_role_exists(const db::Connection& master, std::string_view role_id) {
  if (!TRY(master.exists("SELECT 1 FROM roles WHERE id = ?1", {role_id}))) return validation_error("Unknown role");
  return {};
}

// Moving `current_role` to `new_role` must leave an active Owner: the
// active Owners, the user included when active, must be at least two.
Status guard_owner_role_change(const db::Connection& master, std::string_view company_id,
                               std::string_view current_role, std::string_view new_role) {
  // A custom role has no UserRole name; the lookup then gives none, which is unequal to Owner, so
  // it counts as an ordinary role.
  const auto owner = [](std::string_view role) { return codec::enum_from_name<UserRole>(role) == UserRole::Owner; };
  // Only a move away from OWNER can cost the company its Owner; ADMIN to OWNER or OWNER to OWNER
  // passes without a count.
  if (!owner(current_role) || owner(new_role)) return {};
  // With active Owners A and B the count is 2 and A may be demoted; B alone then gives 1 and is
  // refused. A disabled Owner D beside an active A also gives 1, so D's role cannot be changed
  // either.
  if (TRY(count_other_company_owners(master, company_id, std::nullopt)) <= 1)
    return validation_error(std::string(kLastOwner));
  return {};
}

}  // namespace

Result<int64_t> count_other_company_owners(const db::Connection& master, std::string_view company_id,
                                           std::optional<std::string_view> user_id) {
  // COALESCE is needed because a comparison with NULL is not true in SQL: without it a call with
  // no user would count nobody, and every demotion of an Owner would be refused. Membership and
  // user must both be ACTIVE to count.
  return master.query_i64(
      "SELECT COUNT(*) FROM user_company_roles ucr JOIN users u ON u.id = ucr.user_id\n"
      "WHERE ucr.company_id = ?1 AND ucr.role_id = 'OWNER' AND ucr.status = 'ACTIVE' AND u.status = 'ACTIVE'\n"
      "AND ucr.user_id != COALESCE(?2, '')",
      {company_id, user_id});
}

Result<std::vector<CompanyAccessRecord>> query_company_access(const db::Connection& master,
                                                              std::string_view company_id) {
  // Revoked memberships and disabled users are listed too; the status returned is that of the
  // membership, not of the user. The user id settles the order of equal display names.
  return master.query_all<CompanyAccessRecord>(
      "SELECT u.id AS user_id, u.display_name, u.email, ucr.role_id, ucr.status\n"
      "FROM user_company_roles ucr JOIN users u ON u.id = ucr.user_id\n"
      "WHERE ucr.company_id = ?1\n"
      "ORDER BY u.display_name COLLATE NOCASE, u.id",
      {company_id});
}

Status grant_company_access(const db::Connection& master, std::string_view company_id, const std::string& user_id,
                            const std::string& role_id) {
  return db::in_transaction(master, [&]() -> Status {  // the checks and the write see one state
    // The role is checked before the user, so when both are unknown the answer is "Unknown role".
    TRY_OK(ensure_role_exists(master, role_id));
    if (!TRY(master.exists("SELECT 1 FROM users WHERE id = ?1", {user_id}))) return not_found_error("User not found");
    // A grant over an ACTIVE membership is a role change and keeps the same
    // last-Owner rule; without it a grant could demote the only Owner.
    if (auto current = TRY(company_role_for_user(master, user_id, company_id)))
      TRY_OK(guard_owner_role_change(master, company_id, *current, role_id));

    const std::string now = now_rfc3339();
    // A first grant inserts; a later one meets the existing pair of user and company and updates
    // that row, so its id and created_at stay and the new UUID is dropped. A revoked ADMIN granted
    // OWNER keeps the row, now OWNER and ACTIVE.
    TRY(master.execute(
        "INSERT INTO user_company_roles (id, user_id, company_id, role_id, status, created_at, updated_at)\n"
        "VALUES (?1, ?2, ?3, ?4, 'ACTIVE', ?5, ?5)\n"
        "ON CONFLICT(user_id, company_id) DO UPDATE SET role_id = excluded.role_id, status = 'ACTIVE', updated_at = "
        "excluded.updated_at",
        {new_uuid_v4(), user_id, company_id, role_id, now}));
    // Written in the same transaction, so a failure here undoes the grant as well.
    return write_audit_log(master, company_id, "USER", user_id, "COMPANY_ACCESS_GRANTED",
                           "Granted " + role_id + " access to this company");
  });
}

Status change_company_access_role(const db::Connection& master, std::string_view company_id,
                                  const std::string& user_id, const std::string& role_id) {
  return db::in_transaction(master, [&]() -> Status {
    TRY_OK(ensure_role_exists(master, role_id));
    const auto current = TRY(company_role_for_user(master, user_id, company_id));
    // Unlike a grant, this does not bring back a revoked membership: the UPDATE below leaves the
    // status alone.
    if (!current) return not_found_error("User does not have access to this company");
    // Must run before the UPDATE, while the user still counts: with two Owners the count
    // afterwards would be 1 and a permitted change would be refused.
    TRY_OK(guard_owner_role_change(master, company_id, *current, role_id));
    TRY(master.execute(
        "UPDATE user_company_roles SET role_id = ?1, updated_at = ?2 WHERE user_id = ?3 AND company_id = ?4",
        {role_id, now_rfc3339(), user_id, company_id}));
    return write_audit_log(master, company_id, "USER", user_id, "COMPANY_ACCESS_ROLE_CHANGED",
                           "Role changed to " + role_id + " for this company");
  });
}

Status revoke_company_access(const db::Connection& master, std::string_view company_id,
                             const std::string& user_id) {
  return db::in_transaction(master, [&]() -> Status {
    const auto current = TRY(company_role_for_user(master, user_id, company_id));
    // Revoking twice therefore succeeds, and the second time leaves no audit row.
    if (!current) return {};  // nothing active to revoke
    // The user is left out of this count, so one other Owner is enough. A alone gives 0 and is
    // refused; a disabled Owner D beside an active A gives 1, so D can be revoked.
    if (codec::enum_from_name<UserRole>(*current) == UserRole::Owner && TRY(count_other_company_owners(master, company_id, user_id)) < 1)
      return validation_error(std::string(kLastOwner));
    // The old role stays on the row, but has no effect while INACTIVE; a later grant overwrites
    // it.
    TRY(master.execute(
        "UPDATE user_company_roles SET status = 'INACTIVE', updated_at = ?1 WHERE user_id = ?2 AND company_id = ?3",
        {now_rfc3339(), user_id, company_id}));
    return write_audit_log(master, company_id, "USER", user_id, "COMPANY_ACCESS_REVOKED", "Company access revoked");
  });
}

Result<std::vector<MyCompanyAccess>> query_my_company_access(const db::Connection& master) {
  // Without a session this is an error, not an empty list.
  const Session session = TRY(require_session());
  // Inactive companies are left out even where the membership is still ACTIVE.
  return master.query_all<MyCompanyAccess>(
      "SELECT ucr.company_id, c.name AS company_name, ucr.role_id\n"
      "FROM user_company_roles ucr JOIN companies c ON c.id = ucr.company_id\n"
      "WHERE ucr.user_id = ?1 AND ucr.status = 'ACTIVE' AND c.is_active = 1\n"
      "ORDER BY c.name COLLATE NOCASE, ucr.company_id",
      {session.user_id});
}

void register_company_access(Registry& registry) {
  // Administration of the installation: the global role's grant, asked of
  // an administrator who need not be a member, for a company registered
  // whether active or not. The changes begin their own transaction after
  // the gate, so a refused user is told so even while the master is busy.
  constexpr Grant kView{Module::UserManagement, Action::View};
  // Looking at the list needs View; each of the three changes needs Edit.
  constexpr Grant kEdit{Module::UserManagement, Action::Edit};
  // Bound as a company command to receive the company id, but on the master file, where the
  // memberships are kept.
  bind_company_command(registry, "list_company_access", &query_company_access,
                       {.master_file = true, .global_grant = kView});
  bind_company_command(registry, "grant_company_access", &grant_company_access,
                       {.master_file = true, .global_grant = kEdit});
  bind_company_command(registry, "change_company_access_role", &change_company_access_role,
                       {.master_file = true, .global_grant = kEdit});
  bind_company_command(registry, "revoke_company_access", &revoke_company_access,
                       {.master_file = true, .global_grant = kEdit});
  // No grant is asked, since the query is tied to the session's own user id.
  bind_master_command(registry, "list_my_company_access", &query_my_company_access, {});
}

}  // namespace korva
