// The screen lock: the logged-in user hides the application behind a
// password prompt without ending the session. Locking needs nothing and
// writes nothing; unlocking checks the session user's own password. Neither
// counts failures nor writes an audit row.
#pragma once

#include <string>

#include "db/app_state.h"

namespace korva {

// Sets the lock flag, with or without a session (the next login clears it).
Status lock_session();
Status unlock_session(const db::Connection& master, const std::string& password);

}  // namespace korva
