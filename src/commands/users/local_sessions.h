// The logins of this installation (one user_sessions row each), for users who
// manage devices: the newest 200, and ending an open one. Ending any open row
// of the logged-in user logs that user out at once.
#pragma once

#include <string>
#include <vector>

#include "db/app_state.h"
#include "auth/user_records.h"

namespace korva {

Result<std::vector<LocalSessionRecord>> list_local_sessions(const db::Connection& master);
Status revoke_local_session(AppState& state, const std::string& session_id);

}  // namespace korva
