// What the recovery screen offers: the verified backups, listed with no
// sign-in and no master database, and the audit row of leaving after the
// backup on close failed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec/record.h"
#include "commands/backup/backup_manifest.h"
#include "db/app_state.h"

namespace korva {

struct RecoveryBackup {
  std::string name;
  std::string created_at;
  BackupScope backup_scope = BackupScope::FullLocal;
  std::string app_version;
  std::vector<BackupManifestCompany> companies;
  uint64_t size_bytes = 0;
  bool verified = true;  // a folder whose manifest does not validate is not listed
};
KORVA_RECORD(RecoveryBackup, FIELD(name), FIELD(created_at), FIELD(backup_scope), FIELD(app_version),
             FIELD(companies), FIELD(size_bytes), FIELD(verified))

// Every sub-folder of the backups folder that validates, newest `created_at`
// first, equal times by name. Working folders (a leading dot) are never read.
Result<std::vector<RecoveryBackup>> list_recovery_backups(const StartupState& state);

Status record_exit_without_backup(AppState& state);

}  // namespace korva
