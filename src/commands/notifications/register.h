// Notification settings, providers, the job queue and its sending: the functions that add their
// commands' rows to the registry, which src/app/registry_all.cpp calls once each.
#pragma once

namespace korva {

class Registry;

void register_notification_settings(Registry& registry);
void register_notification_providers(Registry& registry);
void register_notification_queue(Registry& registry);
void register_notification_sending(Registry& registry);
void register_notification_job_pages(Registry& registry);

}  // namespace korva
