// Full backups of the installation, the list of backup folders, and where
// the data and the backups live.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/timestamp.h"
#include "db/app_state.h"
#include "codec/record.h"

namespace korva {

struct BackupEntry {
  std::string name;
  std::string path;
  std::string created_at;
  uint64_t size_bytes = 0;
};
KORVA_RECORD(BackupEntry, FIELD(name), FIELD(path), FIELD(created_at), FIELD(size_bytes))

struct DataStorageInfo {
  std::string app_data_dir;
  std::string master_db_path;
  std::string backup_dir;
  std::optional<std::string> company_db_path;
  std::optional<uint64_t> company_db_size_bytes;
  std::optional<std::string> last_backup_at;
  std::optional<std::string> last_backup_name;
};
KORVA_RECORD(DataStorageInfo, FIELD(app_data_dir), FIELD(master_db_path), FIELD(backup_dir), FIELD(company_db_path),
             FIELD(company_db_size_bytes), FIELD(last_backup_at), FIELD(last_backup_name))

// "%Y%m%d-%H%M%S" of the local time: the time part of every backup name.
std::string backup_time_text(UtcTime t);

// Total size of every file under the folder; what cannot be read counts 0.
uint64_t folder_size_bytes(const std::filesystem::path& folder);

// Every sub-folder of the backups folder, greatest name first (so within one
// prefix the newest comes first). A folder that does not exist lists nothing.
Result<std::vector<BackupEntry>> list_backup_entries(const std::filesystem::path& folder);

// A verified full backup: the master and every registered company copied
// into a dot-named staging folder, described by "manifest.json", re-read and
// checked there, and only then given its name `prefix` + "<local time>". Every
// attempt leaves a "BACKUP_CREATED" or "BACKUP_FAILED" audit row; a failed
// one leaves no folder behind. The master mutex is taken only around each use
// of the master connection, never across the whole operation.
// A second backup of one kind within the same second waits for the next
// second, so it never fails at the end on a name already taken.
Result<BackupEntry> create_backup_snapshot(AppState& state, std::string_view prefix = "backup-");

// The backup just made, with its copy of the master made again and its
// company copies kept: for when only the master was written since it was
// made (a company file written since needs a backup of its own). False, and
// the backup left as it was, when the master now registers other companies
// than the backup holds.
Result<bool> renew_backup_master(AppState& state, const BackupEntry& backup);

// A compacted, consistent copy of the connection's main database at
// `target` (replaced when present), private, synced and checked.
Status vacuum_into_file(const db::Connection& conn, const std::filesystem::path& target);

// A company's live file into a backup at `target`, checked once: its
// soundness that of the live file (its check's verdict while nobody else has
// written it since, else a check of it now; sqlite_file_sound). A sound file
// is copied as a file, in large requests with its SHA-256 taken in the same
// pass (the digest is answered), or page for page through SQLite's online
// backup when its log cannot be folded in first. A copy taken while another
// hand wrote the file is checked itself. A live file found damaged is copied
// through VACUUM INTO instead, which rebuilds what it reads, and that copy
// must pass the check on its own; one it cannot copy is refused with
// kDamagedFileMessage.
Result<std::optional<std::string>> copy_company_file(const db::Connection& live, const std::filesystem::path& target);

// "SELECT COALESCE(MAX(version), 0) FROM schema_migrations"; 0 on any failure.
int64_t read_db_schema_version(const db::Connection& conn);

Result<BackupEntry> create_backup(AppState& state);
Result<std::vector<BackupEntry>> list_backups(AppState& state);
Result<std::string> get_data_dir(AppState& state);
Result<DataStorageInfo> get_data_storage_info(AppState& state, const std::optional<std::string>& company_id);

}  // namespace korva
