// The set-up step run once at start, before any command is answered.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "db/app_state.h"

namespace korva {

// An exclusive hold on the data folder for the life of the process. Two
// processes on one folder would each keep their own sessions and rights, so
// a user demoted or signed out in one would stay as they were in the other.
class DataFolderLock {
 public:
  static Result<DataFolderLock> acquire(const std::filesystem::path& app_data_dir);
  DataFolderLock(DataFolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  DataFolderLock& operator=(DataFolderLock&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~DataFolderLock();

 private:
  explicit DataFolderLock(int fd) : fd_(fd) {}
  int fd_;
};

struct SetupOutcome {
  std::optional<DataFolderLock> folder_lock;
  std::unique_ptr<AppState> app;  // absent when the master database did not open
  std::unique_ptr<StartupState> startup;
  ManagedState managed() const { return {app.get(), startup.get()}; }
};

// Lays out the data folder, takes the folder's lock (refused while another
// process holds it), opens the master database and checks every
// registered company's file. Only a data folder that cannot be resolved or
// created is an error; a master database that does not open is recorded as
// MASTER_DB_FAILURE for the recovery screen.
Result<SetupOutcome> setup_app(const std::optional<std::filesystem::path>& data_dir_override);

}  // namespace korva
