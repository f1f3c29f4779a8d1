// Support tickets, application information and update preferences: the functions that add their
// commands' rows to the registry, which src/app/registry_all.cpp calls once each.
#pragma once

namespace korva {

class Registry;

void register_support(Registry& registry);
void register_about(Registry& registry);
void register_update_settings(Registry& registry);

}  // namespace korva
