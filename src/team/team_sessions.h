// Team Mode device sessions: a device signs in with a user of this
// installation, gets a token once, and proves itself with it on every
// request; an administrator lists and revokes the sessions of a company.
//
// A session is opened only for a user whose username (or e-mail or mobile
// number) and password check out here, exactly as at the local login, and who
// is a member of the served company: the session's user is the one proven,
// never one the device names. Only an Argon2id hash of the token's secret is
// stored. A session unseen for more than 30 days is refused like a revoked
// one, so a token overheard on the office network does not work for ever.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "db/app_state.h"
#include "db/sqlite.h"
#include "team/team_records.h"

namespace korva::team {

// Who a valid token belongs to.
struct TeamSessionIdentity {
  std::string session_id;
  std::optional<std::string> user_id;
  std::string device_id;
};

// One session of a company, for the devices tab.
struct TeamSessionRow {
  std::string id;
  std::optional<std::string> user_id;
  std::string device_id;
  std::string device_name;
  std::string app_version;
  std::string created_at;
  std::string last_seen_at;
  bool revoked = false;
};
KORVA_RECORD(TeamSessionRow, FIELD(id), FIELD_OPTIONAL(user_id), FIELD(device_id), FIELD(device_name),
             FIELD(app_version), FIELD(created_at), FIELD(last_seen_at), FIELD(revoked))

inline constexpr int kTeamSessionIdleDays = 30;

// POST /session for the served company (the router has already refused any
// other company id). In this order: "Device identity is required" for a
// blank device id or name; the credential check of the local login
// ("Invalid username or password", audited as "LOGIN_FAILURE"); "You do not
// have access to this company." for a user without an ACTIVE membership.
// The session row and its "SESSION_CREATED" audit row are written in one
// transaction on the company connection.
Result<TeamSessionGrant> create_team_session(const db::Connection& company, const db::Connection& master,
                                             std::string_view served_company_id, const SessionRequest& request);

// The token's session, or "AUTH_REQUIRED" for anything but a live session of
// the company whose secret matches and which was seen within the idle limit.
// A database failure is its Db error. Moves last_seen_at forward when it is
// more than an hour old; that write's failure does not fail the check.
Result<TeamSessionIdentity> authenticate_team_token(const db::Connection& company, std::string_view company_id,
                                                    std::string_view token);

// Every session of the company, revoked ones included, most recently seen
// first. Its command needs DEVICE_MANAGEMENT VIEW of the global role and
// access to the company.
Result<std::vector<TeamSessionRow>> list_team_sessions(const db::Connection& company, std::string_view company_id);

// Revokes a live session for good (its command: DEVICE_MANAGEMENT EDIT of
// the global role); NotFound "Session not found or already revoked"
// otherwise.
Status revoke_team_session(const db::Connection& company, std::string_view company_id, const std::string& session_id);

}  // namespace korva::team

namespace korva {
}  // namespace korva
