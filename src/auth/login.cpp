/*
 * Checks typed credentials and, for a login at this workstation, starts the session.
 * verify_login_credentials finds the user, compares the password and sends each refusal through
 * refuse_login for its audit row. authenticate_and_start_session builds on it: it gathers the
 * device details, writes the session row and the audit row together, and then sets the
 * process-wide session that the access checks read.
 */
#include "auth/login.h"

#include "auth/contact.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "auth/contact.h"
#include "auth/password.h"
#include "auth/session.h"
#include "core/text.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "auth/audit_log.h"
#include "db/queries_company.h"

namespace korva {

namespace {

constexpr std::string_view kInvalidLogin = "Invalid username or password";

// A failed attempt's audit row; its own failure does not change the answer.
Result<db::LoginUserRow> refuse_login(const db::Connection& master, std::optional<std::string_view> user_id,
                                      SignInFrom from) {
  if (from == SignInFrom::TeamDevice)
    (void)write_audit_log_as(master, std::nullopt, std::nullopt, "USER", user_id, "LOGIN_FAILURE",
                             "Team sign-in failed");
  else
    (void)write_audit_log(master, std::nullopt, "USER", user_id, "LOGIN_FAILURE", "Login attempt failed");
  return validation_error(std::string(kInvalidLogin));
}

}  // namespace

std::optional<std::string> installation_device_id(const db::Connection& master) {
  constexpr std::string_view kRead = "SELECT value FROM app_settings WHERE key = 'installation_device_id'";
  auto stored = master.query_opt_text(kRead);
  if (stored && *stored) return *stored;
  // A failed first read also lands here. OR IGNORE keeps an id that is already stored, and the
  // second read returns whichever id the table holds, which need not be the one generated here.
  if (!master.execute("INSERT OR IGNORE INTO app_settings (key, value) VALUES ('installation_device_id', ?1)",
                      {new_uuid_v4()}))
    return std::nullopt;
  auto made = master.query_opt_text(kRead);
  return made ? *made : std::nullopt;
}

std::string login_device_name() {
  if (const char* name = std::getenv("COMPUTERNAME"); name && !trim_unicode_space(name).empty()) return name;
  // gethostname need not terminate a name it cuts short. The zeroed array and the size passed as
  // one less keep the last byte as the terminator.
  char host[HOST_NAME_MAX + 1] = {};
  if (gethostname(host, sizeof host - 1) == 0 && !trim_unicode_space(host).empty()) return host;
  return "This Device";
}

Result<db::LoginUserRow> verify_login_credentials(const db::Connection& master, std::string_view identifier,
                                                  std::string_view password, SignInFrom from) {
  auto user = TRY(db::query_login_user(master, trim_unicode_space(identifier)));
  // A mobile number is stored as its ten digits; the user types it as the
  // set-up taught them ("98200 12345", "+91 98200 12345"), so when nothing
  // matches the text as typed, it is looked up in its stored form.
  if (!user) {
    // A username or e-mail address does not normalise, so it skips the second lookup and stays
    // unmatched; that error is not reported.
    if (auto mobile = normalize_mobile_number(identifier)) user = TRY(db::query_login_user(master, *mobile));
  }
  if (!user) {
    verify_against_dummy_hash(password);
    return refuse_login(master, std::nullopt, from);
  }
  // Tested before the password, so the right password for a disabled account gets the same refusal
  // as a wrong one. The audit row still names the account, unlike that of an unknown identifier.
  if (codec::enum_from_name<UserStatus>(user->status) != UserStatus::Active) {
    verify_against_dummy_hash(password);
    return refuse_login(master, user->id, from);
  }
  if (!verify_password_hash(password, user->password_hash)) return refuse_login(master, user->id, from);
  return std::move(*user);
}

Result<LoginResult> authenticate_and_start_session(const db::Connection& master, std::string_view identifier,
                                                   std::string_view password) {
  const db::LoginUserRow user = TRY(verify_login_credentials(master, identifier, password, SignInFrom::ThisWorkstation));

  const std::string started_at = now_rfc3339();
  // Fetched before the transaction begins, so a newly made id is not tied to whether the login's
  // own rows are committed. When there is none, the session row stores NULL.
  const std::optional<std::string> device_id = installation_device_id(master);
  const std::string device_name = login_device_name();
  {
    // Any failure in this block returns before set_current_session, so no session starts without
    // its two rows.
    auto tx = TRY(db::Transaction::begin(master));
    TRY(master.execute(
        "INSERT INTO user_sessions (id, user_id, started_at, ended_at, device_id, device_name)"
        " VALUES (?1, ?2, ?3, NULL, ?4, ?5)",
        {new_uuid_v4(), user.id, started_at, device_id, device_name}));
    // Written as the user being logged in: the session is set only below.
    TRY_OK(write_audit_log_as(master, user.username, std::nullopt, "USER", user.id, "LOGIN_SUCCESS",
                              "Login from " + device_name));
    TRY_OK(tx.commit());
  }
  set_current_session(Session{user.id, user.username, user.display_name, user.role});
  // Clears a lock left from an earlier session, so the new one starts unlocked.
  set_session_locked(false);
  return LoginResult{user.id, user.username, user.display_name, user.role};
}

}  // namespace korva
