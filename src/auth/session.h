// The process-wide session: who is logged in, and whether the screen is locked.
//
// One desktop process serves one person at a time, so the session is a single
// value for the whole process, not per connection.
#pragma once

#include <optional>
#include <string>

namespace korva {

struct Session {
  std::string user_id;
  std::string username;
  std::string display_name;
  std::string role;
};

std::optional<Session> current_session();
void set_session(Session session);
void clear_session();

bool is_session_locked();
void set_session_locked(bool locked);

}  // namespace korva
