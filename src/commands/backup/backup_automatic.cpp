#include "commands/backup/backup_automatic.h"

#include <algorithm>
#include <charconv>

#include "auth/access.h"
#include "auth/audit_log.h"
#include "commands/backup/backup_guards.h"
#include "commands/backup/backup_manifest.h"
#include "commands/team_client/team_config.h"
#include "core/fs_ops.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kDefaultKeepLastN = 10;
constexpr uint64_t kMaxKeepLastN = 100;

// Decimal digits with an optional leading "+", within 64 bits.
std::optional<uint64_t> parse_unsigned(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// An automatic folder's name and the local time its name carries.
struct AutomaticFolder {
  std::string name;
  std::string time;  // "%Y%m%d-%H%M%S"
};

std::optional<std::string_view> automatic_time(std::string_view name) {
  for (std::string_view prefix : {"auto-", "close-"})
    if (name.starts_with(prefix)) return name.substr(prefix.size());
  return std::nullopt;
}

// The automatic backups of the folder whose manifests are sound, newest
// first by the time in their names (ties by name). A folder whose manifest
// is damaged, or one that cannot be read, is never counted, and so never
// deleted. Only manifests are read: each folder's files were checked once,
// when it was made, and a pass costs the same however large the backups.
Result<std::vector<AutomaticFolder>> ranked_automatic_backups(const fs::path& backups_dir) {
  std::vector<AutomaticFolder> out;
  for (auto& name : TRY(FsOps::list(backups_dir))) {
    const auto time = automatic_time(name);
    if (!time) continue;
    auto info = FsOps::stat(backups_dir / name);
    if (!info || !info->is_dir || info->is_symlink) continue;
    // The manifest alone: the folder was checked when it was made.
    if (!read_backup_manifest(backups_dir / name, BackupFileCheck::None)) continue;
    out.push_back({name, std::string(*time)});
  }
  std::sort(out.begin(), out.end(), [](const AutomaticFolder& a, const AutomaticFolder& b) {
    return std::tie(a.time, a.name) > std::tie(b.time, b.name);
  });
  return out;
}

// Deletes the automatic backups beyond the newest `keep`, never `made`.
// Each folder first leaves its name in one step (to the working name the
// start-up sweep removes), so a crash mid-delete never leaves a damaged
// folder under a backup's name.
Status apply_retention(AppState& state, uint64_t keep, const std::string& made) {
  const fs::path& dir = state.paths.backups_dir;
  const auto ranked = TRY(ranked_automatic_backups(dir));
  for (size_t i = keep; i < ranked.size(); ++i) {
    const std::string& name = ranked[i].name;
    if (name == made) continue;
    const fs::path doomed = dir / ("." + name + ".partial");
    TRY_OK(FsOps::remove_tree(doomed));
    TRY_OK(FsOps::rename_noreplace(dir / name, doomed));
    TRY_OK(FsOps::sync_dir(dir));
    TRY_OK(FsOps::remove_tree(doomed));
    TRY_OK(with_master(state, [&](const db::Connection& master) {
      return write_audit_log(master, std::nullopt, "BACKUP", name, "BACKUP_RETENTION_DELETED",
                             "Expired automatic backup deleted");
    }));
  }
  return {};
}

}  // namespace

Result<BackupSettings> load_backup_settings(const db::Connection& master) {
  BackupSettings settings;
  settings.on_application_close = TRY(read_app_setting(master, "backup.on_close")) == std::optional<std::string>("1");
  const auto keep = TRY(read_app_setting(master, "backup.keep_last_n"));
  const auto parsed = keep ? parse_unsigned(*keep) : std::nullopt;
  settings.retention_keep_last_n = std::clamp<uint64_t>(parsed.value_or(kDefaultKeepLastN), 1, kMaxKeepLastN);
  return settings;
}

Result<BackupEntry> create_automatic_backup(AppState& state, bool application_close) {
  BackupEntry entry = TRY(create_backup_snapshot(state, application_close ? "close-" : "auto-"));
  const auto settings = TRY(with_master(state, [](const db::Connection& master) { return load_backup_settings(master); }));
  TRY_OK(apply_retention(state, settings.retention_keep_last_n, entry.name));
  return entry;
}

Result<BackupSettings> get_backup_settings(AppState& state) {
  return with_master(state, [](const db::Connection& master) -> Result<BackupSettings> {
    TRY_OK(ensure_backup_restore_allowed(master));
    return load_backup_settings(master);
  });
}

Status save_backup_settings(AppState& state, const BackupSettings& settings) {
  if (settings.retention_keep_last_n < 1 || settings.retention_keep_last_n > kMaxKeepLastN)
    return validation_error("Retention must be between 1 and 100");
  // Both settings or neither.
  return in_master_transaction(state, [&](const db::Connection& master) -> Status {
    TRY_OK(ensure_backup_restore_allowed(master));
    TRY_OK(require_permission(master, Grant{Module::BackupRestore, Action::Edit}));
    TRY_OK(write_app_setting(master, "backup.on_close", settings.on_application_close ? "1" : "0"));
    return write_app_setting(master, "backup.keep_last_n", std::to_string(settings.retention_keep_last_n));
  });
}

void register_automatic_backup(Registry& registry) {
  bind_command(registry, "create_automatic_backup", &create_automatic_backup);
  bind_command(registry, "get_backup_settings", &get_backup_settings);
  bind_command(registry, "save_backup_settings", &save_backup_settings);
}

}  // namespace korva
