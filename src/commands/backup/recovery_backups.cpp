/*
 * Answers the recovery screen's two commands, which share no state. The listing walks the backups
 * folder and reads one manifest per sub-folder, touching nothing but the paths in the startup
 * state; the exit record goes through the master database instead.
 */
#include "commands/backup/recovery_backups.h"
#include "commands/backup/register.h"

#include <algorithm>

#include "auth/audit_log.h"
#include "commands/backup/backup.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace fs = std::filesystem;

Result<std::vector<RecoveryBackup>> list_recovery_backups(const StartupState& state) {
  const fs::path& folder = state.paths.backups_dir;
  std::vector<RecoveryBackup> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // A missing or unreadable backups folder is an error, not an empty list.
  if (ec) return io_error("cannot list " + folder.string() + ": " + ec.message());
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    const bool is_dir = entry.is_directory(ec);
    if (ec) return io_error("cannot read " + entry.path().string() + ": " + ec.message());
    if (!is_dir || name.starts_with('.')) continue;
    // The manifest alone: a backup's files are checked when it is made and
    // when it is restored, not each time the list is shown.
    auto manifest = read_backup_manifest(entry.path(), BackupFileCheck::None);
    // One folder without a readable manifest is passed over, so it cannot hide the others.
    if (!manifest) continue;
    // Values go by position, in the struct's field order; a manifest that names no scope is listed
    // as FullLocal.
    out.push_back({name, std::move(manifest->created_at), manifest->backup_scope.value_or(BackupScope::FullLocal),
                   std::move(manifest->korva_erp_version), std::move(manifest->companies),
                   folder_size_bytes(entry.path()), true});
  }
  std::sort(out.begin(), out.end(), [](const RecoveryBackup& a, const RecoveryBackup& b) {
    // Times compare as text: "2024-05-02" comes before "2024-05-01".
    return a.created_at != b.created_at ? a.created_at > b.created_at : a.name < b.name;
  });
  return out;
}

Status record_exit_without_backup(AppState& state) {
  // A failed audit write is returned to the caller.
  return with_master(state, [](const db::Connection& master) {
    return write_audit_log(master, std::nullopt, "BACKUP", std::nullopt, "EXIT_WITHOUT_BACKUP",
                           "User exited after close backup failed");
  });
}

void register_recovery_backups(Registry& registry) {
  bind_command(registry, "list_recovery_backups", &list_recovery_backups);
  bind_command(registry, "record_exit_without_backup", &record_exit_without_backup);
}

}  // namespace korva
