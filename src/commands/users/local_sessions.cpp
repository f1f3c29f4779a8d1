#include "commands/users/local_sessions.h"
#include "commands/users/register.h"

#include "dispatch/command_binding.h"
#include "auth/access.h"
#include "auth/session.h"
#include "core/timestamp.h"
#include "auth/audit_log.h"
#include "db/queries_common.h"

namespace korva {

Result<std::vector<LocalSessionRecord>> list_local_sessions(const db::Connection& master) {
  TRY_OK(require_permission(master, Grant{Module::DeviceManagement, Action::View}));
  // Rows started at the same instant are ordered by id, so the cut at 200
  // always keeps the same rows.
  return master.query_all<LocalSessionRecord>(
      "SELECT s.id, s.user_id, u.username, u.display_name, s.device_id, s.device_name, s.started_at, s.ended_at\n"
      "FROM user_sessions s JOIN users u ON u.id = s.user_id\n"
      "ORDER BY s.started_at DESC, s.id DESC LIMIT 200",
      {});
}

namespace {

// Ends one open session row; returns whose it was.
Result<std::string> end_session_row(const db::Connection& master, const std::string& session_id) {
  TRY_OK(require_permission(master, Grant{Module::DeviceManagement, Action::Edit}));
  const std::string user_id = TRY(db::message_on_any_error(
      master.query_text("SELECT user_id FROM user_sessions WHERE id = ?1 AND ended_at IS NULL", {session_id}),
      [] { return AppError::not_found("Session not found or already ended"); }));
  TRY(master.execute("UPDATE user_sessions SET ended_at = ?1 WHERE id = ?2", {now_rfc3339(), session_id}));
  TRY_OK(write_audit_log(master, std::nullopt, "USER", user_id, "SESSION_REVOKED", "Session revoked by administrator"));
  return user_id;
}

}  // namespace

// Hand-written: the session is touched only after the commit.
Status revoke_local_session(AppState& state, const std::string& session_id) {
  const std::string user_id =
      TRY(in_master_transaction(state, [&](const db::Connection& m) { return end_session_row(m, session_id); }));

  // Users, not rows: revoking any open row of the logged-in user (even one
  // left open by an earlier login) logs them out. The screen lock stays.
  if (auto session = current_session(); session && session->user_id == user_id) set_current_session(std::nullopt);
  return {};
}

void register_local_sessions(Registry& registry) {
  bind_master_command(registry, "list_local_sessions", &list_local_sessions, {});
  bind_command(registry, "revoke_local_session", &revoke_local_session);
}

}  // namespace korva
