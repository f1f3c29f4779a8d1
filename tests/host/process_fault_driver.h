// The failure-injection driver over real processes: a flow of bridge calls
// is run once on a running korva to count its steps, then once for every
// step N and both fault modes (step N fails as on a full disk, or korva is
// killed with SIGKILL at step N) on a fresh copy of a fixture data folder.
// After each run korva is started again on the same folder and checked.
//
// The plan reaches korva through KORVA_TEST_FAULT_PLAN (honoured only with
// --test-control); the count of steps comes from /__korva/test/fs-operations.
// The steps of the start-up and of the flow's own preparation come before
// the flow's first step and are not faulted.
#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "commands/backup/backup_guards.h"
#include "db/sqlite.h"
#include "korva_process.h"

namespace korva::testing {

// A data folder copied for a fresh run: each database through SQLite's
// backup API (a "-wal" left beside a live file holds its last commits), the
// other files as they are.
inline std::optional<std::string> copy_data_folder(const std::filesystem::path& from, const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  fs::remove_all(to);
  fs::create_directories(to);
  for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path target = to / fs::relative(it->path(), from);
    const std::string name = it->path().filename().string();
    if (it->is_directory()) {
      fs::create_directories(target);
    } else if (name.ends_with(".db")) {
      auto source = db::Connection::open_configured(it->path(), db::kOpenReadOnly);
      if (!source || !copy_database(*source, target)) return "cannot copy " + it->path().string();
    } else if (!name.ends_with(".db-wal") && !name.ends_with(".db-shm")) {
      fs::copy_file(it->path(), target);
    }
  }
  return std::nullopt;
}

struct ProcessFaultFlow {
  // Whatever the flow needs before its first step (a login); a text when it fails.
  std::function<std::optional<std::string>(const KorvaProcess&)> prepare;
  // The flow's calls; true when korva reported success.
  std::function<bool(const KorvaProcess&)> run;
  // The restarted korva and its folder; `finished` when the flow reported
  // success. A text describes what is wrong; none when all is well.
  std::function<std::optional<std::string>(const KorvaProcess&, bool finished)> check;
};

struct ProcessFaultOutcome {
  uint64_t steps = 0;               // operations of one clean run of the flow
  std::vector<std::string> faults;  // "crash at 3: the book is gone"
};

namespace process_fault_detail {

inline std::optional<uint64_t> operations_seen(const KorvaProcess& korva) {
  auto c = korva.client();
  auto res = c.Get("/__korva/test/fs-operations", korva.headers());
  if (!res || res->status != 200) return std::nullopt;
  return std::stoull(res->body);
}

// Checks every start: it succeeds, shows neither the recovery screen nor
// the first-run wizard, and every database file says "ok".
inline std::optional<std::string> sound_start(const KorvaProcess& korva) {
  namespace fs = std::filesystem;
  const auto recovery = korva.call("get_startup_recovery");
  if (recovery.first != 200 || recovery.second != "null") return "the next start shows recovery: " + recovery.second;
  const auto session = korva.call("get_session_info");
  if (session.first != 200) return "no session info: " + session.second;
  const std::string state = nlohmann::json::parse(session.second).value("setup_state", "");
  if (state != "READY" && state != "LOGIN_REQUIRED") return "the next start shows the set-up: " + state;
  std::vector<fs::path> files{korva.data_dir / "master.db"};
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(korva.data_dir / "companies", ec))
    if (e.path().extension() == ".db") files.push_back(e.path());
  for (const auto& file : files) {
    auto conn = db::Connection::open_configured(file, db::kOpenReadOnly);
    if (!conn || conn->query_text("PRAGMA integrity_check") != "ok") return file.filename().string() + " is damaged";
  }
  return std::nullopt;
}

}  // namespace process_fault_detail

inline ProcessFaultOutcome run_process_fault_matrix(const std::filesystem::path& fixture,
                                                    const std::filesystem::path& work, const ProcessFaultFlow& flow) {
  namespace fs = std::filesystem;
  using namespace process_fault_detail;
  ProcessFaultOutcome out;
  const fs::path folder = work / "run";
  int process_count = 0;
  auto scratch = [&] {
    const fs::path dir = work / ("process-" + std::to_string(++process_count));
    fs::create_directories(dir);
    return dir;
  };
  auto fresh = [&]() -> bool {
    if (auto problem = copy_data_folder(fixture, folder)) {
      out.faults.push_back(*problem);
      return false;
    }
    return true;
  };

  // The clean run: where the flow's steps begin and end.
  uint64_t first = 0;
  {
    if (!fresh()) return out;
    KorvaProcess korva;
    if (!korva.start(folder, scratch())) {
      out.faults.push_back("korva does not start on the fixture");
      return out;
    }
    if (auto problem = flow.prepare(korva)) {
      out.faults.push_back("the preparation fails: " + *problem);
      return out;
    }
    const auto before = operations_seen(korva);
    const bool ok = flow.run(korva);
    const auto after = operations_seen(korva);
    if (!ok || !before || !after || *after <= *before) {
      out.faults.push_back("the flow fails without any fault");
      return out;
    }
    first = *before + 1;
    out.steps = *after - *before;
  }

  for (uint64_t n = first; n < first + out.steps; ++n) {
    for (const bool crash : {false, true}) {
      const std::string label = (crash ? "crash at " : "fail at ") + std::to_string(n - first + 1);
      if (!fresh()) return out;
      bool finished = false;
      {
        KorvaProcess korva;
        korva.extra_env = {std::string("KORVA_TEST_FAULT_PLAN=") + (crash ? "crash:" : "fail:") + std::to_string(n)};
        if (!korva.start(folder, scratch())) {
          out.faults.push_back(label + ": korva does not start");
          continue;
        }
        if (auto problem = flow.prepare(korva)) {
          out.faults.push_back(label + ": the preparation fails: " + *problem);
          continue;
        }
        if (operations_seen(korva) != first - 1) {
          out.faults.push_back(label + ": the start-up took another number of steps");
          continue;
        }
        finished = flow.run(korva);
        if (crash && !korva.finished(std::chrono::milliseconds(5000))) {
          out.faults.push_back(label + ": korva was not killed at the step");
          continue;
        }
        if (crash && finished) out.faults.push_back(label + ": korva reported success and was killed");
      }  // a korva still running ends here, killed
      KorvaProcess again;
      if (!again.start(folder, scratch())) {
        out.faults.push_back(label + ": the next start failed: " + read_text(again.stderr_file));
        continue;
      }
      if (auto problem = sound_start(again)) {
        out.faults.push_back(label + ": " + *problem);
        continue;
      }
      if (auto problem = flow.check(again, finished)) out.faults.push_back(label + ": " + *problem);
    }
  }
  return out;
}

}  // namespace korva::testing
