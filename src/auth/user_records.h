// The result records of users, sessions, roles, company access and the audit
// log, as the commands return them: keys in declaration order, every
// optional present (null when absent).
#pragma once

#include <optional>
#include <string>

#include "auth/access.h"
#include "codec/record.h"
#include "auth/audit_log.h"

namespace korva {

// The six global roles, in their fixed order, stored and sent as these names.
enum class UserRole { Owner, Admin, Accountant, SalesUser, PurchaseUser, Viewer };
KORVA_ENUM_NAMES(UserRole, {UserRole::Owner, "OWNER"}, {UserRole::Admin, "ADMIN"},
                 {UserRole::Accountant, "ACCOUNTANT"}, {UserRole::SalesUser, "SALES_USER"},
                 {UserRole::PurchaseUser, "PURCHASE_USER"}, {UserRole::Viewer, "VIEWER"})

// A user account's status; accounts are disabled, never deleted.
enum class UserStatus { Active, Disabled };
KORVA_ENUM_NAMES(UserStatus, {UserStatus::Active, "ACTIVE"}, {UserStatus::Disabled, "DISABLED"})

// A local user account. `password_hash` never leaves the core.
struct UserRecord {
  std::string id;
  std::string username;
  std::string display_name;
  std::string role;    // the global role
  std::string status;  // "ACTIVE" or "DISABLED"
  std::optional<std::string> email;
  std::optional<std::string> phone;
  std::optional<std::string> designation;
  std::optional<std::string> created_at;
  std::optional<std::string> last_login_at;  // start of the newest session
  std::optional<std::string> last_device;    // device of the newest session
};
KORVA_RECORD(UserRecord, FIELD(id), FIELD(username), FIELD(display_name), FIELD(role), FIELD(status),
             FIELD_OPTIONAL(email), FIELD_OPTIONAL(phone), FIELD_OPTIONAL(designation), FIELD_OPTIONAL(created_at),
             FIELD_OPTIONAL(last_login_at), FIELD_OPTIONAL(last_device))

struct LoginResult {
  std::string id;
  std::string username;
  std::string display_name;
  std::string role;
};
KORVA_RECORD(LoginResult, FIELD(id), FIELD(username), FIELD(display_name), FIELD(role))

// Where the start-up gate sends the user; written as a bare string.
enum class SetupState { FirstRun, SetupIncompleteOwner, SetupIncompleteCompany, LoginRequired, Ready };
KORVA_ENUM_NAMES(SetupState, {SetupState::FirstRun, "FIRST_RUN"},
                 {SetupState::SetupIncompleteOwner, "SETUP_INCOMPLETE_OWNER"},
                 {SetupState::SetupIncompleteCompany, "SETUP_INCOMPLETE_COMPANY"},
                 {SetupState::LoginRequired, "LOGIN_REQUIRED"}, {SetupState::Ready, "READY"})

struct SessionInfo {
  bool logged_in = false;
  bool locked = false;
  std::optional<UserRecord> user;
  SetupState setup_state = SetupState::FirstRun;
};
KORVA_RECORD(SessionInfo, FIELD(logged_in), FIELD(locked), FIELD_OPTIONAL(user), FIELD(setup_state))

// One login of this installation.
struct LocalSessionRecord {
  std::string id;
  std::string user_id;
  std::string username;
  std::string display_name;
  std::optional<std::string> device_id;
  std::optional<std::string> device_name;
  std::string started_at;
  std::optional<std::string> ended_at;  // null while open
};
KORVA_RECORD(LocalSessionRecord, FIELD(id), FIELD(user_id), FIELD(username), FIELD(display_name),
             FIELD_OPTIONAL(device_id), FIELD_OPTIONAL(device_name), FIELD(started_at), FIELD_OPTIONAL(ended_at))

// A company the logged-in user may open.
struct MyCompanyAccess {
  std::string company_id;
  std::string company_name;
  std::string role_id;
};
KORVA_RECORD(MyCompanyAccess, FIELD(company_id), FIELD(company_name), FIELD(role_id))

struct RoleRecord {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  bool is_builtin = false;
};
KORVA_RECORD(RoleRecord, FIELD(id), FIELD(name), FIELD_OPTIONAL(description), FIELD(is_builtin))

// One grant; on input a two-element array [module, action].
KORVA_RECORD(RolePermission, FIELD(module), FIELD(action))

// A user's access to one company.
struct CompanyAccessRecord {
  std::string user_id;
  std::string display_name;
  std::optional<std::string> email;
  std::string role_id;
  std::string status;  // "ACTIVE" or "INACTIVE"
};
KORVA_RECORD(CompanyAccessRecord, FIELD(user_id), FIELD(display_name), FIELD_OPTIONAL(email), FIELD(role_id),
             FIELD(status))

}  // namespace korva
