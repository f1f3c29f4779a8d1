// Whether this workstation may post locally: a Team Mode client posts
// through its server instead.
#pragma once

#include "core/app_error.h"
#include "db/app_state.h"

namespace korva {

// Refuses a local posting on a Team Mode client ("Server connection is
// required to post this voucher."): the stored mode is "TEAM" and this
// workstation does not run the server itself. No stored mode, or one that
// is no known mode, keeps the books here. Takes the master mutex itself:
// callers must not hold it.
Status ensure_not_team_client(AppState& state);

}  // namespace korva
