// The Team Mode read endpoints: the lists and figures a team client's
// voucher screens show, from the same queries as the local commands.
//
// Every read needs the token of a live session and applies the access rule
// of its local command to the session's user: the module's VIEW grant where
// the local command checks one, else an active role in the company. A
// missing or inactive user, or one without a role, is "AUTH_REQUIRED"; a
// missing grant is the local command's own text. Nothing is written.
#pragma once

#include <string>
#include <string_view>

#include "core/app_error.h"
#include "db/sqlite.h"
#include "team/team_exchange.h"

namespace korva::team {

// The reply text of a read endpoint for `path`; none when `path` names no
// read endpoint.
std::optional<Result<std::string>> route_team_read(const db::Connection& company, std::string_view path,
                                                   std::string_view body, const ServedContext& served);

}  // namespace korva::team
