// Logging a user in: the one road from typed credentials to a session.
//
// Every failure (unknown identifier, disabled account, wrong password,
// unreadable stored hash) answers the same "Invalid username or password"
// and costs the same one Argon2 computation, so neither the reply nor its
// time tells which it was; only the audit row does. A successful login writes
// its user_sessions row and its audit row in one transaction and sets the
// session only after that commits.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/app_error.h"
#include "auth/user_records.h"
#include "db/queries_company.h"
#include "db/sqlite.h"

namespace korva {

// The credential check of every sign-in, the local login's and a Team Mode
// device's: the user found by username, e-mail or mobile number, ACTIVE, and
// the password matching its stored hash. Any failure answers "Invalid
// username or password" after one "LOGIN_FAILURE" row in the master audit
// log. Sets no session; a device's attempt does not read it either (its row
// names nobody), while this workstation's row names whoever is logged in
// here. The caller holds the master mutex.
enum class SignInFrom { ThisWorkstation, TeamDevice };
Result<db::LoginUserRow> verify_login_credentials(const db::Connection& master, std::string_view identifier,
                                                  std::string_view password, SignInFrom from);

// The caller holds the master mutex for the whole call. The identifier is
// trimmed (Unicode white space); the password is used exactly as given.
Result<LoginResult> authenticate_and_start_session(const db::Connection& master, std::string_view identifier,
                                                   std::string_view password);

// This installation's identifier, made on first use and kept in the master
// database; none when it cannot be had (a login never fails for it).
std::optional<std::string> installation_device_id(const db::Connection& master);

// The name a login records for this machine: $COMPUTERNAME when it is set
// and not blank (stored untrimmed), else the host name, else "This Device".
std::string login_device_name();

}  // namespace korva
