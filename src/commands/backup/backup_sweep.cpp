/*
 * Lists three folders and hands the name of each entry, cut of any SQLite side suffix, to that
 * folder's own test; a match removes the entry, whether file or tree.
 */
#include "commands/backup/backup_sweep.h"

#include <functional>

#include "core/fs_ops.h"

namespace korva {

namespace fs = std::filesystem;

namespace {

// The name without a SQLite side-file suffix.
std::string_view base_name(std::string_view name) {
  // "import-staging-1.db-wal" is judged as "import-staging-1.db", so a side file shares its
  // database's fate. A name that is nothing but a suffix stays whole.
  for (std::string_view side : {"-journal", "-wal", "-shm"})
    if (name.size() > side.size() && name.ends_with(side)) return name.substr(0, name.size() - side.size());
  return name;
}

void sweep(const fs::path& folder, const std::function<bool(std::string_view)>& is_stale) {
  auto names = FsOps::list(folder);
  if (!names) return;  // no folder yet: nothing to sweep
  for (const auto& name : *names)
    if (is_stale(base_name(name))) (void)FsOps::remove_tree(folder / name);
}

}  // namespace

void sweep_stale_working_files(const AppPaths& paths) {
  sweep(paths.backups_dir, [](std::string_view name) {
    // The length test asks for at least one character between the dots; a bare ".partial" would
    // otherwise match.
    return (name.size() > std::string_view("..partial").size() && name.starts_with('.') && name.ends_with(".partial")) ||
           name.starts_with(".upload-staging-");
  });
  sweep(paths.app_data_dir, [](std::string_view name) { return name.starts_with(".restore-stage-"); });
  sweep(paths.exports_dir, [](std::string_view name) {
    return (name.starts_with("import-staging-") && name.ends_with(".db")) ||
           (name.size() > std::string_view(".export-tmp").size() && name.ends_with(".export-tmp"));
  });
}

}  // namespace korva
