#include "app/setup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "commands/backup/backup_sweep.h"
#include "commands/backup/restore.h"
#include "db/master_db.h"
#include "reports/data_integrity.h"

namespace korva {

Result<DataFolderLock> DataFolderLock::acquire(const std::filesystem::path& app_data_dir) {
  // The folder itself is locked, not a file in it: a file can be deleted and
  // made again, and a second process would lock the new one; the folder
  // cannot be swapped while the books in it are open. Opening it for reading
  // needs no write, so a read-only folder gets as far as its own error.
  const int fd = ::open(app_data_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return io_error("cannot open " + app_data_dir.string());
  // The lock goes with the open folder: a crash or kill releases it, and a
  // restart (exec) closes it before the new image takes it again.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return validation_error("Another KORVA ERP is already using the data folder " + app_data_dir.string() +
                            "; close it first");
  }
  return DataFolderLock(fd);
}

DataFolderLock::~DataFolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

Result<SetupOutcome> setup_app(const std::optional<std::filesystem::path>& data_dir_override) {
  auto dir = TRY(locate_app_data_dir(data_dir_override));
  AppPaths paths = TRY(resolve_app_paths(dir));

  SetupOutcome out;
  out.folder_lock.emplace(TRY(DataFolderLock::acquire(paths.app_data_dir)));
  // Under the lock, so no other process is still working in these files. An
  // interrupted restore is settled first: its staging folder may hold a
  // previous file that the sweep would otherwise take.
  recover_interrupted_restore(paths);
  sweep_stale_working_files(paths);
  // A company file found sound stays known sound across starts while no one
  // else writes it: the first year-end closing or backup after a start does
  // not read the whole file again.
  keep_verdicts_across_restarts(paths.companies_dir);
  auto app = open_master_db(paths);
  if (!app) {
    // The database error is dropped on purpose: the recovery screen shows the
    // fixed text, and nothing is logged; only a full disk or a read-only
    // folder, which the user can mend, is told as such.
    const StorageProblem problem = app.error().storage_problem();
    std::string message = problem == StorageProblem::DiskFull || problem == StorageProblem::ReadOnly
                              ? app.error().message()
                              : "The master database could not be opened safely.";
    out.startup = std::make_unique<StartupState>(
        StartupState{paths, StartupRecovery{"MASTER_DB_FAILURE", std::nullopt, std::move(message), false}});
    return out;
  }
  auto recovery = check_company_databases(**app);
  out.app = std::move(*app);
  out.startup = std::make_unique<StartupState>(StartupState{paths, std::move(recovery)});
  return out;
}

}  // namespace korva
