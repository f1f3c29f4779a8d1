/*
 * Serves the recovery screen: it hands out the start-up problem held in StartupState, and lists or
 * deletes files left by unfinished company creations. Listing and deleting each check a backup
 * permission in the master database, then scan the folder again and group its names by their
 * leading company id, so nothing is remembered between calls. Reading the start-up problem needs
 * neither the permission nor the master database.
 */
#include "commands/backup/startup_recovery.h"
#include "commands/backup/register.h"

#include <algorithm>
#include <map>

#include "auth/access.h"
#include "auth/audit_log.h"
#include "core/fs_ops.h"
#include "core/timestamp.h"
#include "core/app_paths.h"
#include "db/master_db.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace fs = std::filesystem;

namespace {

constexpr size_t kIdLength = 36;

// The files set aside, by the company id their names begin with. A name that
// begins with no id was not set aside by the start, and is left alone.
Result<std::map<std::string, std::vector<std::string>>> leftovers_by_id(const fs::path& folder) {
  std::map<std::string, std::vector<std::string>> out;
  std::error_code ec;
  // A missing folder gives an empty map, not an error, so listing shows nothing and removal
  // answers not found.
  if (!fs::is_directory(folder, ec)) return out;
  for (std::string& name : TRY(FsOps::list(folder))) {
    if (name.size() < kIdLength || !is_canonical_uuid(std::string_view(name).substr(0, kIdLength))) continue;
    // substr copies the id before push_back moves the name away. Names that share their first 36
    // characters land in one group, whatever suffix follows.
    out[name.substr(0, kIdLength)].push_back(std::move(name));
  }
  return out;
}

Status require_backup_right(AppState& state, Action action) {
  return with_master(state, [&](const db::Connection& master) {
    return require_permission(master, Grant{Module::BackupRestore, action});
  });
}

}  // namespace

Result<std::optional<StartupRecovery>> get_startup_recovery(const StartupState& state) { return state.recovery; }

Result<std::vector<LeftoverCompanyFiles>> list_leftover_company_files(AppState& state) {
  TRY_OK(require_backup_right(state, Action::View));
  const fs::path folder = unregistered_company_dir(state.paths);
  std::vector<LeftoverCompanyFiles> out;
  for (const auto& [id, names] : TRY(leftovers_by_id(folder))) {
    LeftoverCompanyFiles files{id, 0, {}};
    int64_t latest = 0;
    for (const std::string& name : names) {
      // Unlike in the removal below, a failed stat here fails the whole list.
      const FsEntryInfo info = TRY(FsOps::stat(folder / name));
      if (info.is_dir || info.is_symlink) continue;
      files.size_bytes += info.size_bytes;
      latest = std::max(latest, info.modified_unix_ns);
    }
    // With no plain file in the group, latest is still 0, so the set is listed with size 0 and the
    // Unix epoch as its time.
    files.modified_at = format_rfc3339(UtcTime(std::chrono::nanoseconds(latest)));
    out.push_back(std::move(files));
  }
  std::ranges::sort(out, [](const LeftoverCompanyFiles& a, const LeftoverCompanyFiles& b) {
    return a.modified_at != b.modified_at ? a.modified_at > b.modified_at : a.id < b.id;
  });
  return out;
}

Status remove_leftover_company_files(AppState& state, const std::string& id) {
  TRY_OK(require_backup_right(state, Action::Edit));
  const fs::path folder = unregistered_company_dir(state.paths);
  auto all = TRY(leftovers_by_id(folder));
  // The id is only looked up among those found in the folder and is never itself made into a path.
  const auto found = all.find(id);
  if (found == all.end()) return not_found_error("Leftover files not found");
  uint64_t removed = 0;
  for (const std::string& name : found->second) {
    // The size must be read before the file goes. A failed stat just adds nothing to the total,
    // and a directory is removed without being counted.
    if (auto info = FsOps::stat(folder / name); info && !info->is_dir) removed += info->size_bytes;
    TRY_OK(FsOps::remove_tree(folder / name));
  }
  return with_master(state, [&](const db::Connection& master) {
    // The company argument stays empty because no company was registered under this id; the id is
    // recorded as the entity instead.
    return write_audit_log(master, std::nullopt, "COMPANY_FILE", id, "LEFTOVER_FILES_REMOVED",
                           "Removed " + std::to_string(removed) + " bytes left by an unfinished company creation");
  });
}

void register_startup_recovery(Registry& registry) {
  bind_command(registry, "get_startup_recovery", &get_startup_recovery);
  bind_command(registry, "list_leftover_company_files", &list_leftover_company_files);
  bind_command(registry, "remove_leftover_company_files", &remove_leftover_company_files);
}

}  // namespace korva
