#include "commands/users/users.h"
#include "commands/users/register.h"

#include "dispatch/command_binding.h"
#include "auth/access.h"
#include "auth/contact.h"
#include "auth/password.h"
#include "auth/session.h"
#include "core/text.h"
#include "core/decimal.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "auth/audit_log.h"
#include "db/queries_common.h"

namespace korva {

namespace {

constexpr std::string_view kUserNotFound = "User not found";
constexpr std::string_view kOwnerRequired = "At least one active Owner is required.";
constexpr std::string_view kContactTaken = "An account with this email or mobile number already exists";

// The global role stored for the user; any failure to read it is "User not found".
Result<std::string> stored_role(const db::Connection& master, const std::string& user_id) {
  return db::message_on_any_error(master.query_text("SELECT role FROM users WHERE id = ?1", {user_id}),
                                  [] { return AppError::not_found(std::string(kUserNotFound)); });
}

Status audit_user(const db::Connection& master, const std::string& user_id, std::string_view action,
                  std::string_view summary) {
  return write_audit_log(master, std::nullopt, "USER", user_id, action, summary);
}

// The new address and mobile against every user's username, e-mail and
// mobile: a login matches any of the three, so a value taken in one column
// is taken in all. Usernames and e-mails compare without regard to ASCII case.
Result<bool> contact_taken(const db::Connection& master, const std::string& address, const std::string& mobile) {
  return master.exists(
      "SELECT 1 FROM users WHERE username IN (?1, ?2) OR email IN (?1, ?2) OR phone IN (?1, ?2)", {address, mobile});
}

// The role as typed, parsed once; the refusal and its list of roles are
// validate_user_role's.
Result<UserRole> parse_user_role(std::string_view text) {
  if (auto role = codec::enum_from_name<UserRole>(text)) return *role;
  TRY_OK(validate_user_role(text));
  return validation_error("Unknown role " + std::string(text));  // the two lists agree; kept for safety
}

// A stored role that is no known role is no owner.
bool is_owner(std::string_view stored_role) { return codec::enum_from_name<UserRole>(stored_role) == UserRole::Owner; }

// Checks in this order: permission, role, the user, the last active owner.
// The owner count and the change are read and made in one transaction.
Status update_user_role(const db::Connection& master, const std::string& user_id, const std::string& new_role) {
  TRY_OK(require_permission(master, Grant{Module::UserManagement, Action::Edit}));
  const UserRole role = TRY(parse_user_role(new_role));
  const std::string stored = TRY(stored_role(master, user_id));
  // The count includes the target while it is an ACTIVE owner, so demoting
  // needs one more ACTIVE owner besides it.
  if (is_owner(stored) && role != UserRole::Owner && TRY(count_other_active_owners(master, std::nullopt)) <= 1)
    return validation_error(std::string(kOwnerRequired));
  TRY(master.execute("UPDATE users SET role = ?1, updated_at = ?2 WHERE id = ?3", {new_role, now_rfc3339(), user_id}));
  return audit_user(master, user_id, "ROLE_ASSIGNED", "Role changed to " + new_role);
}

// Checks in this order: permission, status, the user, the last active owner.
// Returns the parsed status for the step after the commit.
Result<UserStatus> update_user_status(const db::Connection& master, const std::string& user_id,
                                      const std::string& status_text) {
  TRY_OK(require_permission(master, Grant{Module::UserManagement, Action::Edit}));
  const auto status = codec::enum_from_name<UserStatus>(status_text);
  if (!status) return validation_error("Status must be ACTIVE or DISABLED");
  const bool disabling = *status == UserStatus::Disabled;
  const std::string stored = TRY(stored_role(master, user_id));
  if (disabling && is_owner(stored) && TRY(count_other_active_owners(master, user_id)) <= 0)
    return validation_error(std::string(kOwnerRequired));

  const std::string now = now_rfc3339();
  TRY(master.execute("UPDATE users SET status = ?1, updated_at = ?2 WHERE id = ?3", {status_text, now, user_id}));
  // The action follows the request, also when the user already had it.
  TRY_OK(audit_user(master, user_id, disabling ? "DEACTIVATED" : "REACTIVATED", "Status changed to " + status_text));
  if (disabling)
    TRY(master.execute("UPDATE user_sessions SET ended_at = ?1 WHERE user_id = ?2 AND ended_at IS NULL",
                       {now, user_id}));
  return *status;
}

}  // namespace

Result<std::vector<UserRecord>> list_users(const db::Connection& master) {
  TRY_OK(require_permission(master, Grant{Module::UserManagement, Action::View}));
  // Both sub-queries pick the same newest session: ties of started_at are
  // broken by the session id.
  return master.query_all<UserRecord>(
      "SELECT id, username, display_name, role, status, email, phone, designation, created_at,\n"
      "(SELECT started_at FROM user_sessions s WHERE s.user_id = u.id ORDER BY started_at DESC, s.id DESC LIMIT 1)"
      " AS last_login_at,\n"
      "(SELECT device_name FROM user_sessions s WHERE s.user_id = u.id ORDER BY started_at DESC, s.id DESC LIMIT 1)"
      " AS last_device\n"
      "FROM users u ORDER BY username COLLATE NOCASE",
      {});
}

// Checks in this order, the first failure answering: permission, role,
// password, name, e-mail, mobile, then the uniqueness of the contact data.
Result<UserRecord> create_user(const db::Connection& master, const std::string& full_name, const std::string& email,
                               const std::string& phone, const std::string& role, const std::string& password,
                               const std::optional<std::string>& designation) {
  TRY_OK(require_permission(master, Grant{Module::UserManagement, Action::Create}));
  TRY(parse_user_role(role));
  TRY_OK(validate_password_policy(password));
  const std::string name(trim_unicode_space(full_name));
  if (name.empty()) return validation_error("Full name is required");
  TRY_OK(validate_email(email));
  const std::string address = to_unicode_lower(trim_unicode_space(email));  // the username and the e-mail
  const std::string mobile = TRY(normalize_mobile_number(phone));
  std::optional<std::string> title;
  if (designation && !trim_unicode_space(*designation).empty()) title = std::string(trim_unicode_space(*designation));

  const std::string id = new_uuid_v4();
  const std::string now = now_rfc3339();
  const std::string hash = TRY(hash_password(password));

  if (TRY(contact_taken(master, address, mobile))) return validation_error(std::string(kContactTaken));
  auto inserted = master.execute(
      "INSERT INTO users (id, username, display_name, role, password_hash, status, email, phone, designation,"
      " created_at, updated_at)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, 'ACTIVE', ?6, ?7, ?8, ?9, ?9)",
      {id, address, name, role, hash, address, mobile, title, now});
  if (!inserted) return std::unexpected(map_contact_conflict(std::move(inserted).error()));
  TRY_OK(audit_user(master, id, "CREATED", "User '" + address + "' created with role " + role));

  return UserRecord{.id = id,
                    .username = address,
                    .display_name = name,
                    .role = role,
                    .status = std::string(codec::enum_name(UserStatus::Active)),
                    .email = address,
                    .phone = mobile,
                    .designation = title,
                    .created_at = now};
}

// Hand-written: the session is touched only after the commit.
Status set_user_role(AppState& state, const std::string& user_id, const std::string& new_role) {
  TRY_OK(in_master_transaction(state, [&](const db::Connection& m) { return update_user_role(m, user_id, new_role); }));
  // Permission checks read the session's role, so the acting user's own
  // change applies at once.
  if (auto session = current_session(); session && session->user_id == user_id) {
    session->role = new_role;
    set_current_session(std::move(session));
  }
  return {};
}

// Hand-written: the session is touched only after the commit.
Status set_user_status(AppState& state, const std::string& user_id, const std::string& status) {
  const UserStatus changed =
      TRY(in_master_transaction(state, [&](const db::Connection& m) { return update_user_status(m, user_id, status); }));
  // A user who disables their own account is logged out; the screen lock
  // stays as it is.
  if (auto session = current_session(); changed == UserStatus::Disabled && session && session->user_id == user_id)
    set_current_session(std::nullopt);
  return {};
}

Status reset_password(const db::Connection& master, const std::string& user_id, const std::string& new_password) {
  TRY_OK(require_permission(master, Grant{Module::UserManagement, Action::Edit}));
  TRY_OK(validate_password_policy(new_password));
  if (!TRY(master.query_bool("SELECT EXISTS(SELECT 1 FROM users WHERE id = ?1)", {user_id})))
    return not_found_error(std::string(kUserNotFound));
  const std::string hash = TRY(hash_password(new_password));
  TRY(master.execute("UPDATE users SET password_hash = ?1, updated_at = ?2 WHERE id = ?3",
                     {hash, now_rfc3339(), user_id}));
  return audit_user(master, user_id, "PASSWORD_RESET_BY_ADMIN", "Password reset by administrator");
}

// Only for the logged-in user's own account, and only with its current
// password; no permission is needed.
Status change_password(const db::Connection& master, const std::string& user_id, const std::string& current_password,
                       const std::string& new_password) {
  const auto session = current_session();
  if (!session || session->user_id != user_id) return validation_error("You can only change your own password.");

  const std::string stored =
      TRY(db::message_on_any_error(master.query_text("SELECT password_hash FROM users WHERE id = ?1", {user_id}),
                                   [] { return AppError::not_found(std::string(kUserNotFound)); }));
  if (!verify_password_hash(current_password, stored)) return validation_error("Current password is incorrect");
  TRY_OK(validate_password_policy(new_password));
  const std::string hash = TRY(hash_password(new_password));
  TRY(master.execute("UPDATE users SET password_hash = ?1, updated_at = ?2 WHERE id = ?3",
                     {hash, now_rfc3339(), user_id}));
  return audit_user(master, user_id, "PASSWORD_CHANGED", "Password changed");
}

void register_users(Registry& registry) {
  bind_master_command(registry, "list_users", &list_users, {});
  bind_master_command(registry, "create_user", &create_user, {.writes = true});
  bind_command(registry, "set_user_role", &set_user_role);
  bind_command(registry, "set_user_status", &set_user_status);
  bind_master_command(registry, "reset_password", &reset_password, {.writes = true});
  bind_master_command(registry, "change_password", &change_password, {.writes = true});
}

}  // namespace korva
