// A workstation's Team Mode settings: the functions that add their commands' rows to the registry,
// which src/app/registry_all.cpp calls once each.
#pragma once

namespace korva {

class Registry;

void register_team_config(Registry& registry);

}  // namespace korva
