// Automatic backups ("auto-…" on request, "close-…" when the program is
// being closed), the retention that prunes them, and the two backup settings.
#pragma once

#include <cstdint>

#include "codec/record.h"
#include "commands/backup/backup.h"

namespace korva {

struct BackupSettings {
  bool on_application_close = false;
  uint64_t retention_keep_last_n = 10;
};
KORVA_RECORD(BackupSettings, FIELD(on_application_close), FIELD(retention_keep_last_n))

// The stored settings; a missing or unreadable text reads as its default,
// and the number is clamped into 1..100. The caller holds the master mutex.
Result<BackupSettings> load_backup_settings(const db::Connection& master);

// A full backup renamed to "auto-<time>" or "close-<time>", then the
// automatic backups beyond the newest N deleted (never the one just made).
Result<BackupEntry> create_automatic_backup(AppState& state, bool application_close);

Result<BackupSettings> get_backup_settings(AppState& state);
Status save_backup_settings(AppState& state, const BackupSettings& settings);

class Registry;
void register_automatic_backup(Registry& registry);

}  // namespace korva
