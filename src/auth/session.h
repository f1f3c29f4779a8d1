// The process-wide session: who is logged in, and whether the screen is locked.
//
// One desktop process serves one person at a time, so the session is a single
// value for the whole process, not per connection. Neither the session nor
// the lock flag is ever stored: a new process starts logged out and unlocked.
// Every read hands out a copy. Lock order: a caller may take these while it
// holds the master mutex, never the other way round.
#pragma once

#include <optional>
#include <string>

namespace korva {

struct Session {
  std::string user_id;
  std::string username;
  std::string display_name;
  std::string role;  // the global role, as read at login
};

std::optional<Session> current_session();
// The logged-in username, for performed-by columns.
std::optional<std::string> current_username();

// Replaces the slot's content; the lock flag stays as it is.
void set_current_session(std::optional<Session> session);
void set_session(Session session);
// Logout and a fresh process: nobody logged in, and unlocked.
void clear_session();

bool is_session_locked();
void set_session_locked(bool locked);

}  // namespace korva
