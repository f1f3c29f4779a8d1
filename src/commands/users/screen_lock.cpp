#include "commands/users/screen_lock.h"
#include "commands/users/register.h"

#include "dispatch/command_binding.h"
#include "auth/password.h"
#include "auth/session.h"
#include "db/queries_common.h"

namespace korva {

Status lock_session() {
  set_session_locked(true);
  return {};
}

// The account's status is not looked at: the session stays as it is
// whether the unlock succeeds or not.
Status unlock_session(const db::Connection& master, const std::string& password) {
  const auto session = current_session();
  if (!session) return validation_error("No active session");
  const std::string stored = TRY(
      db::message_on_any_error(master.query_text("SELECT password_hash FROM users WHERE id = ?1", {session->user_id}),
                               [] { return AppError::not_found("User not found"); }));
  if (!verify_password_hash(password, stored)) return validation_error("Incorrect password");
  set_session_locked(false);
  return {};
}

void register_screen_lock(Registry& registry) {
  bind_stateless_command(registry, "lock_session", &lock_session);
  bind_master_command(registry, "unlock_session", &unlock_session, {});
}

}  // namespace korva
