// The connection test of Team Mode: is a team server reachable at an address,
// and does it serve the company this workstation expects?
//
// One GET of the server's "/health" over plain HTTP, the only transport of
// Team Mode for now, with one deadline of 3 seconds for the whole exchange
// (connecting, sending, and reading head and body), no redirect followed and
// no credential sent. Every failure ends as one of two texts the screens act
// on: "WRONG_COMPANY" when a valid health record names another company
// (compared byte for byte), "SERVER_ERROR" for anything else. The command
// touches no database and needs no session; it waits on the network, so the
// bridge runs it beside the other commands.
#pragma once

#include <chrono>
#include <string>

#include "core/app_error.h"
#include "team/team_records.h"

namespace korva {

inline constexpr std::chrono::milliseconds kTeamConnectionDeadline{3000};

// The deadline in force: kTeamConnectionDeadline, unless a test run set
// another. A test whose server answers at once must not fail because a busy
// machine took three seconds to get to the answer; the program itself never
// sets it (the host honours it only with --test-control).
std::chrono::milliseconds team_connection_deadline();
void set_team_connection_deadline(std::chrono::milliseconds deadline);

Result<team::TeamHealth> test_team_connection(const std::string& address, const std::string& expected_company_id);

}  // namespace korva
