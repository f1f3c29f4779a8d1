#include "commands/users/session.h"
#include "commands/users/register.h"

#include "dispatch/command_binding.h"
#include "auth/login.h"
#include "auth/session.h"
#include "core/timestamp.h"

namespace korva {

namespace {

// Users and an active company decide the stage; only then does the session.
SetupState setup_state(int64_t users, bool active_company, bool logged_in) {
  if (users > 0) {
    if (!active_company) return SetupState::SetupIncompleteCompany;
    return logged_in ? SetupState::Ready : SetupState::LoginRequired;
  }
  return active_company ? SetupState::SetupIncompleteOwner : SetupState::FirstRun;
}

}  // namespace

// Hand-written: a refused login keeps its audit row, so no transaction may
// wrap the attempt; a successful one commits its own before the session is set.
Result<LoginResult> login(AppState& state, const std::string& identifier, const std::string& password) {
  return with_master(state, [&](const db::Connection& master) {
    return authenticate_and_start_session(master, identifier, password);
  });
}

// Hand-written: the session is cleared after the rows are ended.
Status logout(AppState& state) {
  TRY_OK(with_master(state, [&](const db::Connection& master) -> Status {
    if (auto session = current_session()) {
      TRY(master.execute("UPDATE user_sessions SET ended_at = ?1 WHERE user_id = ?2 AND ended_at IS NULL",
                         {now_rfc3339(), session->user_id}));
    }
    return {};
  }));
  clear_session();
  return {};
}

Result<SessionInfo> get_session_info(const db::Connection& master) {
  const int64_t users = TRY(master.query_i64("SELECT COUNT(*) FROM users"));
  const bool active_company = TRY(master.query_bool("SELECT EXISTS(SELECT 1 FROM companies WHERE is_active = 1)"));
  const auto session = current_session();
  SessionInfo info;
  info.setup_state = setup_state(users, active_company, session.has_value());
  info.logged_in = session.has_value();
  info.locked = is_session_locked();
  if (session)
    info.user = UserRecord{.id = session->user_id,
                           .username = session->username,
                           .display_name = session->display_name,
                           .role = session->role,
                           .status = std::string(codec::enum_name(UserStatus::Active))};
  return info;
}

void register_session(Registry& registry) {
  bind_command(registry, "login", &login);
  bind_command(registry, "logout", &logout);
  bind_master_command(registry, "get_session_info", &get_session_info, {});
}

}  // namespace korva
