// The failure-injection driver: a flow is run once to count its steps, then
// once for every step N and both fault modes (step N fails as on a full
// disk, or the process is killed at step N) on a fresh copy of a fixture
// folder. After each run the folder is started again and checked.
//
// Here the flow runs in a forked child, so a crash is a real SIGKILL of the
// process that was doing the work: nothing of it is flushed or cleaned up.
// A fixture holding live databases must be copied with SQLite's backup API,
// never as files (a "-wal" beside a file holds its last commits).
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/fs_ops.h"

namespace korva::testing {

struct FaultFlow {
  // The work under test, on the folder.
  std::function<Status(const std::filesystem::path&)> run;
  // What a new start does before anything else (the sweep, a journal).
  std::function<void(const std::filesystem::path&)> restart;
  // The folder after the restart; `finished` when the flow reported
  // success. A text describes what is wrong; none when all is well.
  std::function<std::optional<std::string>(const std::filesystem::path&, bool finished)> check;
};

struct FaultOutcome {
  uint64_t steps = 0;               // operations of one clean run
  std::vector<std::string> faults;  // "crash at 3: the book is gone"
};

namespace fault_driver_detail {

// Runs the flow in a child under the plan; true when it finished with success.
inline bool run_in_child(const FaultFlow& flow, const std::filesystem::path& folder, std::optional<FaultPlan> plan,
                         uint64_t* steps) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return false;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    install_fault_plan(plan);
    const bool ok = flow.run(folder).has_value();
    const uint64_t seen = fs_operations_seen();
    (void)!::write(pipe_fds[1], &seen, sizeof seen);
    ::_exit(ok ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  uint64_t seen = 0;
  if (::read(pipe_fds[0], &seen, sizeof seen) == sizeof seen && steps) *steps = seen;
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace fault_driver_detail

inline FaultOutcome run_fault_matrix(const std::filesystem::path& fixture, const std::filesystem::path& work,
                                     const FaultFlow& flow) {
  namespace fs = std::filesystem;
  FaultOutcome out;
  auto fresh_copy = [&](const std::string& name) {
    const fs::path folder = work / name;
    fs::remove_all(folder);
    fs::copy(fixture, folder, fs::copy_options::recursive);
    return folder;
  };
  {
    const fs::path folder = fresh_copy("count");
    if (!fault_driver_detail::run_in_child(flow, folder, std::nullopt, &out.steps)) {
      out.faults.push_back("the flow fails without any fault");
      return out;
    }
  }
  for (uint64_t n = 1; n <= out.steps; ++n) {
    for (FaultMode mode : {FaultMode::Fail, FaultMode::Crash}) {
      const std::string label = (mode == FaultMode::Fail ? "fail at " : "crash at ") + std::to_string(n);
      const fs::path folder = fresh_copy("run");
      const bool finished = fault_driver_detail::run_in_child(flow, folder, FaultPlan{n, mode}, nullptr);
      flow.restart(folder);
      if (auto problem = flow.check(folder, finished)) out.faults.push_back(label + ": " + *problem);
    }
  }
  return out;
}

}  // namespace korva::testing
