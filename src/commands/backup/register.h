// Backup, restore, company transfer files, start-up recovery and the integrity checks: the functions
// that add their commands' rows to the registry, which src/app/registry_all.cpp calls once each.
#pragma once

namespace korva {

class Registry;

void register_startup_recovery(Registry& registry);
void register_backup(Registry& registry);
void register_backup_upload(Registry& registry);
void register_recovery_backups(Registry& registry);
void register_integrity(Registry& registry);
void register_company_export(Registry& registry);
void register_company_import(Registry& registry);

}  // namespace korva
