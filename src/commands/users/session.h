// Logging in and out, and what the start-up gate asks: who is logged in,
// whether the screen is locked, and how far set-up has come.
#pragma once

#include <string>

#include "db/app_state.h"
#include "auth/user_records.h"

namespace korva {

Result<LoginResult> login(AppState& state, const std::string& identifier, const std::string& password);
// Ends every open session row of the logged-in user; null also when nobody is.
Status logout(AppState& state);
Result<SessionInfo> get_session_info(const db::Connection& master);

}  // namespace korva
