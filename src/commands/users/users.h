// The local user accounts of the installation: listing them, adding users,
// changing a user's global role and status, an administrator's password reset
// and the logged-in user's own password change.
//
// Accounts are never deleted, and the installation always keeps at least one
// ACTIVE Owner: demoting an owner needs two ACTIVE owners in all, disabling
// one needs another. A username, e-mail or mobile number may not equal
// another user's username, e-mail or mobile number, in any of the three
// columns, because a login accepts any of them.
//
// Each command that writes makes its change and its audit row in one
// transaction, and touches the process-wide session only after that commits.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/app_state.h"
#include "auth/user_records.h"

namespace korva {

// On the master connection, bound with the master mutex (and, for the
// writes, one transaction) held by the binding.
Result<std::vector<UserRecord>> list_users(const db::Connection& master);
Result<UserRecord> create_user(const db::Connection& master, const std::string& full_name, const std::string& email,
                               const std::string& phone, const std::string& role, const std::string& password,
                               const std::optional<std::string>& designation);
Status reset_password(const db::Connection& master, const std::string& user_id, const std::string& new_password);
Status change_password(const db::Connection& master, const std::string& user_id, const std::string& current_password,
                       const std::string& new_password);

// These change the process-wide session after their commit.
Status set_user_role(AppState& state, const std::string& user_id, const std::string& new_role);
Status set_user_status(AppState& state, const std::string& user_id, const std::string& status);

}  // namespace korva
