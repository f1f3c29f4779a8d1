/*
 * Opens, checks, lists and revokes the sessions by which a device acts for a user. Opening proves
 * the user on the master connection, then writes the row on the company connection and hands out a
 * token made of the session id, a dot and a secret. Checking takes that token apart, finds the row
 * by its id and tests the secret against the stored hash. Revoking sets revoked_at, which the
 * check's query excludes, so it takes effect at the device's next check. Only listing and revoking
 * are bound as commands here.
 */
#include "team/team_sessions.h"
#include "team/register.h"

#include <chrono>

#include "auth/access.h"
#include "auth/audit_log.h"
#include "auth/company_gate.h"
#include "auth/login.h"
#include "auth/password.h"
#include "core/text.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "dispatch/command_binding.h"

namespace korva::team {

namespace {

// One text for each refusal of a token, so the caller cannot tell a malformed one from an unknown,
// revoked, wrong or idle one.
constexpr std::string_view kAuthRequired = "AUTH_REQUIRED";

// Filled by column position in authenticate_team_token, so its SELECT and these fields must change
// together.
struct StoredSession {
  std::string token_hash;
  std::optional<std::string> user_id;
  std::string device_id;
  std::string last_seen_at;
};

// Stored times sort as text in time order (core/timestamp.h).
std::string time_ago(std::chrono::hours hours) { return format_rfc3339(utc_now() - hours); }

}  // namespace

Result<TeamSessionGrant> create_team_session(const db::Connection& company, const db::Connection& master,
                                             std::string_view served_company_id, const SessionRequest& request) {
  // Trimming serves only the blank test: id and name are stored as the device sent them.
  if (trim_unicode_space(request.device_id).empty() || trim_unicode_space(request.device_name).empty())
    return validation_error("Device identity is required");
  const db::LoginUserRow user =
      TRY(verify_login_credentials(master, request.username, request.password, SignInFrom::TeamDevice));
  // A failed lookup returns its own error through TRY; an empty result means no role here. The
  // role is not kept in the session, so later permission checks must look it up again.
  if (!TRY(company_role_for_user(master, user.id, served_company_id)))
    return validation_error("You do not have access to this company.");

  const std::string session_id = new_uuid_v4();
  // Two version 4 UUIDs give 2 x 122 = 244 random bits. They contain hyphens but no dot, so the
  // dot joining id and secret stays unambiguous.
  const std::string secret = new_uuid_v4() + new_uuid_v4();
  // Hashing is slow by design, so it is done before the transaction opens.
  auto hash = hash_password(secret);
  if (!hash) return validation_error("Could not establish Team session");
  const std::string created_at = now_rfc3339();
  TRY_OK(db::in_transaction(company, [&]() -> Status {
    // ?8 fills both times, so the idle limit counts from sign-in until the first refresh.
    TRY(company.execute(
        "INSERT INTO team_sessions (id, company_id, user_id, device_id, device_name, app_version, token_hash,"
        " created_at, last_seen_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8)",
        {session_id, served_company_id, user.id, request.device_id, request.device_name, request.app_version, *hash,
         created_at}));
    // The audit result is the transaction's result: if this write fails, no token is handed out.
    return write_audit_log_as(company, user.username, served_company_id, "SESSION", session_id, "SESSION_CREATED",
                              "Team session opened for " + request.device_name);
  }));
  // The secret leaves in clear only here. A device that loses its token has to sign in again.
  return TeamSessionGrant{session_id, session_id + "." + secret, std::string(served_company_id), request.device_id,
                          created_at};
}

Result<TeamSessionIdentity> authenticate_team_token(const db::Connection& company, std::string_view company_id,
                                                    std::string_view token) {
  // Splits at the first dot: "abc.de.f" gives id "abc" and secret "de.f".
  const size_t dot = token.find('.');
  if (dot == std::string_view::npos) return validation_error(std::string(kAuthRequired));
  const std::string session_id(token.substr(0, dot));
  const std::string_view secret = token.substr(dot + 1);

  const std::optional<StoredSession> stored = TRY(company.query_opt(
      "SELECT token_hash, user_id, device_id, last_seen_at FROM team_sessions"
      " WHERE id = ?1 AND company_id = ?2 AND revoked_at IS NULL",
      {session_id, company_id}, [](const db::Row& r) -> Result<StoredSession> {
        return StoredSession{TRY(r.text(0)), TRY(r.opt_text(1)), TRY(r.text(2)), TRY(r.text(3))};
      }));
  if (!stored) return validation_error(std::string(kAuthRequired));
  if (!verify_password_hash(secret, stored->token_hash)) return validation_error(std::string(kAuthRequired));
  // With now at 31 March 12:00 the limit is 1 March 12:00: 11:59 that day is refused, 12:00 still
  // passes. The stored time can lag the last request by up to an hour, so a session may lapse that
  // much sooner than 30 days after it.
  if (stored->last_seen_at < time_ago(std::chrono::days(kTeamSessionIdleDays)))
    return validation_error(std::string(kAuthRequired));

  // "Last seen" means the last request within the hour: one small write an
  // hour per device, outside any posting, and never a reason to refuse.
  if (stored->last_seen_at < time_ago(std::chrono::hours(1)))
    (void)company.execute("UPDATE team_sessions SET last_seen_at = ?1 WHERE id = ?2", {now_rfc3339(), session_id});
  // A null user is passed on, not refused here; team_require_permission answers AUTH_REQUIRED for
  // it.
  return TeamSessionIdentity{session_id, stored->user_id, stored->device_id};
}

// Leaves out token_hash, so the hash does not reach the list. Sorting by id as well keeps sessions
// with equal times in a fixed order.
Result<std::vector<TeamSessionRow>> list_team_sessions(const db::Connection& company, std::string_view) {
  return company.query_all<TeamSessionRow>(
      "SELECT id, user_id, device_id, device_name, app_version, created_at, last_seen_at,"
      " revoked_at IS NOT NULL AS revoked FROM team_sessions ORDER BY last_seen_at DESC, id",
      {});
}

Status revoke_team_session(const db::Connection& company, std::string_view company_id,
                           const std::string& session_id) {
  return db::in_transaction(company, [&]() -> Status {
    // The revoked_at condition keeps the first revocation's time: a second attempt changes 0 rows,
    // answers NotFound and writes no audit row.
    const int64_t changed = TRY(company.execute(
        "UPDATE team_sessions SET revoked_at = ?1 WHERE id = ?2 AND revoked_at IS NULL", {now_rfc3339(), session_id}));
    if (changed == 0) return not_found_error("Session not found or already revoked");
    return write_audit_log(company, company_id, "SESSION", session_id, "SESSION_REVOKED",
                           "Team session revoked by administrator");
  });
}

}  // namespace korva::team

namespace korva {

void register_team_sessions(Registry& registry) {
  // Installation administration (the global role's DEVICE_MANAGEMENT),
  // asked of a member of the company.
  bind_company_command(registry, "list_team_sessions", &team::list_team_sessions,
                       {.global_grant = Grant{Module::DeviceManagement, Action::View}});
  bind_company_command(registry, "revoke_team_session", &team::revoke_team_session,
                       {.global_grant = Grant{Module::DeviceManagement, Action::Edit}});
}

}  // namespace korva
