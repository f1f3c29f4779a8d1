/*
 * Reports where the installation keeps its data and what its backup folder holds.
 * get_data_storage_info joins the configured paths, the size of one company's database and the
 * first entry of list_backup_entries, which measures each backup with folder_size_bytes. Nothing
 * here writes to disk.
 */
#include "commands/backup.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "dispatch/command_binding.h"
#include "core/timestamp.h"

namespace korva {

namespace fs = std::filesystem;

namespace {

// The folder's creation time as the file system reports it; empty when the
// file system keeps none.
std::string creation_time_text(const fs::path& path) {
  struct statx info {};
  // statx can succeed without supplying a birth time, so the returned mask is tested as well as
  // the result.
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &info) != 0 || !(info.stx_mask & STATX_BTIME)) return "";
  const auto t = UtcTime(std::chrono::seconds(info.stx_btime.tv_sec) + std::chrono::nanoseconds(info.stx_btime.tv_nsec));
  return format_rfc3339(t);
}

}  // namespace

uint64_t folder_size_bytes(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return 0;
  uint64_t total = 0;
  for (const auto& entry : it) {
    std::error_code entry_ec;
    // Linked folders are not entered, so a link back to a parent cannot recurse without end. An
    // entry whose size cannot be read adds nothing to the total.
    if (entry.is_directory(entry_ec) && !entry.is_symlink(entry_ec)) {
      total += folder_size_bytes(entry.path());
    } else if (auto size = entry.file_size(entry_ec); !entry_ec) {
      total += size;
    }
  }
  return total;
}

Result<std::vector<BackupEntry>> list_backup_entries(const fs::path& folder) {
  std::error_code ec;
  // A backup folder that does not exist yet gives an empty list, not an error.
  if (!fs::exists(folder, ec)) return std::vector<BackupEntry>{};
  std::vector<BackupEntry> out;
  fs::directory_iterator it(folder, ec);
  if (ec) return io_error("cannot list " + folder.string() + ": " + ec.message());
  for (const auto& entry : it) {
    if (!entry.is_directory(ec)) {
      // is_directory is false both for a plain file and on failure; ec tells them apart, so a file
      // is skipped while a failure ends the listing.
      if (ec) return io_error("cannot read " + entry.path().string() + ": " + ec.message());
      continue;
    }
    out.push_back({entry.path().filename().string(), entry.path().string(), creation_time_text(entry.path()),
                   folder_size_bytes(entry.path())});
  }
  // Descending by name: 20240102 comes before 20240101. get_data_storage_info relies on this order
  // when it takes the front entry.
  std::stable_sort(out.begin(), out.end(), [](const BackupEntry& a, const BackupEntry& b) { return a.name > b.name; });
  return out;
}

Result<std::string> get_data_dir(AppState& state) { return state.paths.app_data_dir.string(); }

Result<DataStorageInfo> get_data_storage_info(AppState& state, const std::optional<std::string>& company_id) {
  DataStorageInfo info;
  info.app_data_dir = state.paths.app_data_dir.string();
  info.master_db_path = state.paths.master_db.string();
  info.backup_dir = state.paths.backups_dir.string();
  if (company_id) {
    // Only a canonical id can name a file; anything else has no database.
    if (auto path = company_db_path(state.paths, *company_id)) {
      info.company_db_path = path->string();
      std::error_code ec;
      // The path is reported even if the size cannot be read; the size field is then left as it
      // was.
      if (auto size = fs::file_size(*path, ec); !ec) info.company_db_size_bytes = size;
    }
  }
  auto backups = TRY(list_backup_entries(state.paths.backups_dir));
  if (!backups.empty()) {
    info.last_backup_at = backups.front().created_at;
    info.last_backup_name = backups.front().name;
  }
  return info;
}

void register_backup(Registry& registry) {
  bind_command(registry, "get_data_dir", &get_data_dir);
  bind_command(registry, "get_data_storage_info", &get_data_storage_info);
}

}  // namespace korva
