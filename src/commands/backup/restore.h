// Putting a full backup back in place of the whole local data set (the
// master database and the backup's company databases), what a backup holds
// before it is restored, and the start-up step that finishes or undoes a
// restore that a crash interrupted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "commands/backup/backup_manifest.h"
#include "commands/backup/backup_preview.h"
#include "db/app_state.h"
#include "dispatch/channel.h"

namespace korva {

struct RestoreResult {
  uint64_t restored_companies = 0;
  std::string safety_backup_name;
};
KORVA_RECORD(RestoreResult, FIELD(restored_companies), FIELD(safety_backup_name))

inline constexpr std::string_view kRestoreFailedMessage = "Restore failed. No data was changed.";

// What the named backup folder would restore, once its manifest is accepted.
Result<BackupPreview> preview_restore(AppState& state, const std::string& backup_name);

// Either every company of the backup and its "master.db" are in place, or
// the previous files are: a safety backup of the current data is made, the
// backup is copied aside (each file read once, its digest taken as it is
// copied; a matching digest stands for the check made when the backup was
// made), each company's kept figures are compared and rebuilt where they
// differ, and only then are the live files exchanged one by one under a
// journal that a restart reads, in turn with the other commands. The steps
// are told on `progress` (RestoreProgress) as they begin.
Result<RestoreResult> restore_backup(AppState& state, const std::string& backup_name,
                                     const std::optional<Channel>& progress);

// At start-up, under the data folder's lock and before the master database
// opens or the working files are swept: a restore that stopped before its
// commit point has every moved file put back, one that stopped after it only
// has its working folders removed. What cannot be done now is left for the
// next start; nothing the journal does not name is touched.
void recover_interrupted_restore(const AppPaths& paths);

class Registry;
void register_restore(Registry& registry);

}  // namespace korva
