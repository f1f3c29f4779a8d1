// Users, sessions, roles, company access and the audit-log views: the functions that add their
// commands' rows to the registry, which src/app/registry_all.cpp calls once each.
#pragma once

namespace korva {

class Registry;

void register_session(Registry& registry);
void register_first_owner(Registry& registry);
void register_roles(Registry& registry);
void register_users(Registry& registry);
void register_screen_lock(Registry& registry);
void register_local_sessions(Registry& registry);
void register_audit_views(Registry& registry);
void register_company_access(Registry& registry);

}  // namespace korva
