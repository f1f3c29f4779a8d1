// Team Mode: the server, its sessions, and the connection test a client runs: the functions that add
// their commands' rows to the registry, which src/app/registry_all.cpp calls once each.
#pragma once

namespace korva {

class Registry;

void register_team_connection(Registry& registry);
void register_team_sessions(Registry& registry);
void register_team_server(Registry& registry);

}  // namespace korva
