// The operations that read a whole company file, on books with random UUID
// ids, bills and settlements (year_end_books.h) of 10,000 vouchers and of
// KORVA_BENCH_LARGE (default 500,000), the data folder under TMPDIR (on disk
// by default) with every commit synced, as a user's file is. Each row states
// its book's size (`vouchers`, and `data_MB` where files are copied).
//
//   WholeBook/CloseAfterRestart/V/T: close_financial_year through the
//     dispatcher as the first command after the program starts again on the
//     same folder (the start itself untimed), the file found sound by a check
//     before; T = 1 with the file's times set by another hand while the
//     program was stopped, so the closing must read it again (what every first
//     closing after a start did before). `file_checks` counts SQLite's checks
//     of the timed closings.
//   WholeBook/Backup/V/T: create_backup through the dispatcher beside a `cp`
//     of the same two files (master and company) with a `sync` of the copies,
//     alternated in one run: `backup_ms`, `cp_sync_ms` and `speed_of_cp` (cp + sync time
//     over the backup's; the goal is at least 0.5). T = 1 with the company
//     file's times set by another hand before each backup, so its check runs.
//   WholeBook/BackupStepsBefore/V: the steps a backup took before, run by hand
//     on the same files: VACUUM INTO with SQLite's check of each copy, the
//     digests, and the folder's verification (every check and digest again).
//   WholeBook/PreviewRestore/V: preview_restore of a backup of the books
//     (`preview_ms`) beside the steps it took before (`before_ms`: the
//     folder's whole validation, every check and digest) and the backup's own
//     time (`to_backup`: the goal is at most 2).
//   WholeBook/Retention/V: create_automatic_backup with two automatic
//     folders of the books already kept (`backup_ms`), and the whole
//     validation of those two that every pass made before (`before_ms`).
//   WholeBook/RecoveryList/V: list_recovery_backups over three folders of
//     the books (`list_ms`); before, each was validated whole (`before_ms`).
//   WholeBook/FirstValuation/V: get_stock_valuation_report (weighted
//     average, as of today) through the dispatcher right after the kept
//     costing states are dropped, as a restore or an import drops them
//     (`dropped_ms`: what the first valuation cost before); the states kept
//     again item by item as the command thread does between commands, in
//     steps of 20 ms (`rebuild_ms` in all, `longest_step_ms`: the most a
//     command waits for one, with that step's user and system CPU, page
//     faults, waits and preemptions, and its place in the run (`at`: 0 is the
//     first), so what held it shows; `p50_step_ms`, `p95_step_ms`);
//     then the same valuation (`after_ms`), and the year-end valuation as of
//     the last year's end (`year_end_ms`).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/idle_work.h"
#include "auth/company_gate.h"
#include "bench_support.h"
#include "commands/backup/backup.h"
#include "commands/backup/backup_guards.h"
#include "commands/backup/backup_manifest.h"
#include "core/app_paths.h"
#include "core/fs_ops.h"
#include "core/timestamp.h"
#include "reports/data_integrity.h"
#include "reports/kept_stock_costs.h"
#include "year_end_books.h"

namespace korva::whole_book_bench {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int64_t large_vouchers() {
  const char* text = std::getenv("KORVA_BENCH_LARGE");
  return text ? std::atoll(text) : 500000;
}

// Each size's books once per process.
KeptBooks<int64_t, YearEndBooks>& all_books() {
  static KeptBooks<int64_t, YearEndBooks> all;
  return all;
}

fs::path company_file(YearEndBooks& b) { return *company_db_path(b.app.app->paths, b.company); }

bool touch(const fs::path& file) { return ::utimensat(AT_FDCWD, file.c_str(), nullptr, 0) == 0; }

bool restart(YearEndBooks& b, bool touch_while_stopped);

// The books of a size, with the program started on them and their owner
// signed in (each row ends by stopping the program: close_program).
YearEndBooks& books(int64_t vouchers) {
  return all_books().get(
      vouchers, [&] { return std::make_unique<YearEndBooks>(vouchers); },
      [](YearEndBooks& b) {
        if (!restart(b, false)) return false;
        (void)b.call("list_financial_years", {{"companyId", b.company}});  // the company's file opened
        return true;
      });
}

void close_program(const benchmark::State&) { all_books().stop(); }

// The program stopped and started again on the same folder, as a new process
// would find it; `while_stopped` runs in between.
bool restart(YearEndBooks& b, bool touch_while_stopped) {
  const std::optional<fs::path> file = b.app.app ? std::optional(company_file(b)) : std::nullopt;
  b.app = SetupOutcome{};
  forget_remembered_verdicts();
  if (touch_while_stopped && (!file || !touch(*file))) return false;
  return start_program(b.dir, b.app);
}

void label(benchmark::State& state, int64_t vouchers) { state.counters["vouchers"] = static_cast<double>(vouchers); }

// The master and the company file, with the company's log folded in, as cp sees them.
uint64_t data_bytes(YearEndBooks& b) {
  return fs::file_size(b.app.app->paths.master_db) + fs::file_size(company_file(b));
}

// A cp of the two files and a sync of the copies (of them alone: a sync of
// everything would wait for every other program's writes): the yardstick.
double cp_sync_ms(YearEndBooks& b) {
  const fs::path target = b.dir / "cp";
  fs::remove_all(target);
  fs::create_directories(target);
  const auto start = Clock::now();
  const std::string cmd = "cp '" + b.app.app->paths.master_db.string() + "' '" + company_file(b).string() + "' '" +
                          target.string() + "' && sync '" + (target / "master.db").string() + "' '" +
                          (target / company_file(b).filename()).string() + "' '" + target.string() + "'";
  if (std::system(cmd.c_str()) != 0) return -1;
  const double ms = ms_since(start);
  fs::remove_all(target);
  return ms;
}

void clear_backups(YearEndBooks& b) {
  for (const auto& e : fs::directory_iterator(b.app.app->paths.backups_dir)) fs::remove_all(e.path());
}

// The company's log folded into its file (so cp copies it all), then the
// file found sound by the program's check.
bool settle_and_check(YearEndBooks& b) {
  {
    auto raw = b.company_file();
    if (!raw || !raw->exec_script("PRAGMA wal_checkpoint(TRUNCATE);")) return false;
  }
  return b.call("sqlite_integrity_check", {}).ok;
}

// What one step of keeping the costing states cost: wall, this thread's CPU
// (user and system, in ms), the pages it faulted in and the times it waited
// (voluntary switches: the disk, a lock) or was put off the CPU.
struct StepCost {
  double wall_ms = 0, user_ms = 0, sys_ms = 0, faults = 0, waits = 0, preempted = 0;
};

rusage thread_usage() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u;
}

double ms_of(const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; }

// Keeps every item's missing costing states as the command thread does
// between commands, in steps of IdleWork::kStep; `step` is told each step's
// StepCost.
template <class OnStep>
Status keep_missing_states(YearEndBooks& b, OnStep step) {
  auto conn = TRY(open_company_db(*b.app.app, b.company));
  MissingStockCosts missing(*month_before(local_today()));
  for (;;) {
    const auto start = Clock::now();
    const rusage before = thread_usage();
    const bool more = TRY(missing.keep_until(conn, start + IdleWork::kStep));
    const double wall = ms_since(start);
    const rusage after = thread_usage();
    step(StepCost{wall, ms_of(after.ru_utime) - ms_of(before.ru_utime), ms_of(after.ru_stime) - ms_of(before.ru_stime),
                  static_cast<double>(after.ru_minflt + after.ru_majflt - before.ru_minflt - before.ru_majflt),
                  static_cast<double>(after.ru_nvcsw - before.ru_nvcsw),
                  static_cast<double>(after.ru_nivcsw - before.ru_nivcsw)});
    if (!more) return {};
  }
}

void CloseAfterRestart(benchmark::State& state, int64_t vouchers) {
  YearEndBooks& b = books(vouchers);
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  const bool touched = state.range(0) == 1;
  // The closing values the year's closing stock. A program that has run a
  // while has kept every item's costing state between commands; these books
  // are written by SQL without them, so they are kept first, or the run's
  // first closing would replay every item's costing once.
  if (!keep_missing_states(b, [](const StepCost&) {}))
    return state.SkipWithError("the costing states could not be kept");
  if (!b.call("sqlite_integrity_check", {}).ok) return state.SkipWithError("the file check failed");
  int64_t checks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!restart(b, touched)) return state.SkipWithError("the program could not start again");
    const int64_t before = sqlite_integrity_checks_run();
    state.ResumeTiming();
    Reply r = b.call("close_financial_year", b.last_year());
    state.PauseTiming();
    checks += sqlite_integrity_checks_run() - before;
    if (!r.ok) return state.SkipWithError(r.body.c_str());
    if (!b.undo_close()) return state.SkipWithError("the closing could not be undone");
    state.ResumeTiming();
  }
  state.counters["file_checks"] = static_cast<double>(checks);
  label(state, vouchers);
}

void Backup(benchmark::State& state, int64_t vouchers) {
  YearEndBooks& b = books(vouchers);
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  const bool touched = state.range(0) == 1;
  if (!settle_and_check(b)) return state.SkipWithError("the books could not be settled");
  clear_backups(b);
  double backup = 0, cp = 0;
  int64_t checks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const double cp_ms = cp_sync_ms(b);
    if (cp_ms < 0) return state.SkipWithError("cp failed");
    cp += cp_ms;
    if (touched && !touch(company_file(b))) return state.SkipWithError("touch failed");
    const int64_t before = sqlite_integrity_checks_run();
    state.ResumeTiming();
    const auto start = Clock::now();
    Reply r = b.call("create_backup", {});
    backup += ms_since(start);
    state.PauseTiming();
    checks += sqlite_integrity_checks_run() - before;
    if (!r.ok) return state.SkipWithError(r.body.c_str());
    clear_backups(b);
    std::this_thread::sleep_for(std::chrono::seconds(1));  // a name of its own for the next
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  const double bytes = static_cast<double>(data_bytes(b));
  state.counters["backup_ms"] = backup / n;
  state.counters["cp_sync_ms"] = cp / n;
  state.counters["speed_of_cp"] = cp / backup;
  state.counters["MB_per_s"] = bytes / 1e6 / (backup / n / 1e3);
  state.counters["data_MB"] = bytes / 1e6;
  state.counters["file_checks"] = static_cast<double>(checks) / n;
  label(state, vouchers);
}

// The old pipeline by hand on a staging folder of the backups folder.
double backup_steps_before_ms(YearEndBooks& b, const fs::path& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder / "companies");
  const auto start = Clock::now();
  auto raw = b.company_file();
  {
    auto m = b.app.app->master.lock();
    if (!vacuum_into_file(*m, folder / "master.db")) return -1;
  }
  if (!raw || !vacuum_into_file(*raw, folder / "companies" / (b.company + ".db"))) return -1;
  BackupManifest manifest;
  manifest.package_version = 1;
  manifest.backup_format_version = 2;
  manifest.backup_scope = BackupScope::FullLocal;
  manifest.created_at = now_rfc3339();
  manifest.master_db_file = "master.db";
  manifest.companies.push_back({b.company, "Bench Traders", "companies/" + b.company + ".db", 0});
  for (const std::string& path : {std::string("master.db"), "companies/" + b.company + ".db"})
    manifest.files.push_back({path, fs::file_size(folder / path), *file_sha256_hex(folder / path)});
  manifest.complete = true;
  if (!FsOps::write_file(folder / "manifest.json", *write_backup_manifest(manifest))) return -1;
  if (!read_backup_manifest(folder)) return -1;
  return ms_since(start);
}

void BackupStepsBefore(benchmark::State& state, int64_t vouchers) {
  YearEndBooks& b = books(vouchers);
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  const fs::path folder = b.app.app->paths.backups_dir / "steps-before";
  double total = 0;
  for (auto _ : state) {
    const double ms = backup_steps_before_ms(b, folder);
    if (ms < 0) return state.SkipWithError("a step failed");
    total += ms;
  }
  fs::remove_all(folder);
  state.counters["before_ms"] = total / static_cast<double>(state.iterations());
  state.counters["data_MB"] = static_cast<double>(data_bytes(b)) / 1e6;
  label(state, vouchers);
}

// One backup of the books, kept for the rows that read backups; its time.
std::pair<std::string, double> one_backup(YearEndBooks& b) {
  clear_backups(b);
  if (!settle_and_check(b)) return {"", -1};
  const auto start = Clock::now();
  Reply r = b.call("create_backup", {});
  const double ms = ms_since(start);
  if (!r.ok) return {"", -1};
  return {json::parse(r.body)["name"].get<std::string>(), ms};
}

double whole_validation_ms(const fs::path& folder) {
  const auto start = Clock::now();
  if (!read_backup_manifest(folder, BackupFileCheck::Databases)) return -1;
  return ms_since(start);
}

void PreviewRestore(benchmark::State& state, int64_t vouchers) {
  YearEndBooks& b = books(vouchers);
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  const auto [name, backup_ms] = one_backup(b);
  if (name.empty()) return state.SkipWithError("the backup failed");
  const fs::path folder = b.app.app->paths.backups_dir / name;
  double preview = 0, before = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    Reply r = b.call("preview_restore", {{"backupName", name}});
    preview += ms_since(start);
    if (!r.ok) return state.SkipWithError(r.body.c_str());
    state.PauseTiming();
    const double old = whole_validation_ms(folder);
    if (old < 0) return state.SkipWithError("the whole validation failed");
    before += old;
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["preview_ms"] = preview / n;
  state.counters["before_ms"] = before / n;
  state.counters["backup_ms"] = backup_ms;
  state.counters["to_backup"] = preview / n / backup_ms;
  state.counters["data_MB"] = static_cast<double>(data_bytes(b)) / 1e6;
  clear_backups(b);
  label(state, vouchers);
}

// Two automatic folders of the books kept, copies of one backup.
std::vector<fs::path> kept_automatic_folders(YearEndBooks& b, const std::string& made) {
  std::vector<fs::path> out;
  for (int i = 1; i <= 2; ++i) {
    const fs::path folder = b.app.app->paths.backups_dir / ("auto-2020010" + std::to_string(i) + "-000000");
    fs::copy(b.app.app->paths.backups_dir / made, folder, fs::copy_options::recursive);
    out.push_back(folder);
  }
  return out;
}

void Retention(benchmark::State& state, int64_t vouchers) {
  YearEndBooks& b = books(vouchers);
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  const auto [made, made_ms] = one_backup(b);
  if (made.empty()) return state.SkipWithError("the backup failed");
  const auto kept = kept_automatic_folders(b, made);
  fs::remove_all(b.app.app->paths.backups_dir / made);
  double backup = 0, before = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    Reply r = b.call("create_automatic_backup", {{"applicationClose", false}});
    backup += ms_since(start);
    if (!r.ok) return state.SkipWithError(r.body.c_str());
    state.PauseTiming();
    fs::remove_all(json::parse(r.body)["path"].get<std::string>());
    for (const auto& folder : kept) {
      const double old = whole_validation_ms(folder);
      if (old < 0) return state.SkipWithError("the whole validation failed");
      before += old;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["backup_ms"] = backup / n;
  state.counters["before_ms"] = before / n;
  state.counters["data_MB"] = static_cast<double>(data_bytes(b)) / 1e6;
  clear_backups(b);
  label(state, vouchers);
}

void RecoveryList(benchmark::State& state, int64_t vouchers) {
  YearEndBooks& b = books(vouchers);
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  const auto [made, made_ms] = one_backup(b);
  if (made.empty()) return state.SkipWithError("the backup failed");
  auto folders = kept_automatic_folders(b, made);
  folders.push_back(b.app.app->paths.backups_dir / made);
  double list = 0, before = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    Reply r = b.call("list_recovery_backups", {});
    list += ms_since(start);
    if (!r.ok || json::parse(r.body).size() != folders.size()) return state.SkipWithError("the list is wrong");
    state.PauseTiming();
    for (const auto& folder : folders) {
      const double old = whole_validation_ms(folder);
      if (old < 0) return state.SkipWithError("the whole validation failed");
      before += old;
    }
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["list_ms"] = list / n;
  state.counters["before_ms"] = before / n;
  clear_backups(b);
  label(state, vouchers);
}

void FirstValuation(benchmark::State& state, int64_t vouchers) {
  YearEndBooks& b = books(vouchers);
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  const json today = {{"method", "WEIGHTED_AVERAGE"}, {"asOfDate", local_today()}};
  const json year_end = {{"method", "WEIGHTED_AVERAGE"}, {"asOfDate", "2025-03-31"}};
  const auto drop = [&] {
    auto raw = b.company_file();
    return raw && raw->exec_script("DELETE FROM kept_stock_costs;");
  };
  double dropped = 0, rebuild = 0, after = 0, at_year_end = 0;
  StepCost longest;
  size_t longest_at = 0;
  std::vector<double> step_ms;
  for (auto _ : state) {
    if (!drop()) return state.SkipWithError("the states could not be dropped");
    auto start = Clock::now();
    Reply first = b.call("get_stock_valuation_report", today);
    dropped += ms_since(start);
    if (!first.ok) return state.SkipWithError(first.body.c_str());

    if (!drop()) return state.SkipWithError("the states could not be dropped");
    start = Clock::now();
    size_t at = 0;
    auto kept = keep_missing_states(b, [&](const StepCost& cost) {
      if (cost.wall_ms > longest.wall_ms) {
        longest = cost;
        longest_at = at;
      }
      ++at;
      step_ms.push_back(cost.wall_ms);
    });
    if (!kept) return state.SkipWithError(kept.error().debug().c_str());
    rebuild += ms_since(start);

    start = Clock::now();
    Reply again = b.call("get_stock_valuation_report", today);
    after += ms_since(start);
    if (!again.ok || again.body != first.body) return state.SkipWithError("the valuation differs");
    start = Clock::now();
    Reply fy = b.call("get_stock_valuation_report", year_end);
    at_year_end += ms_since(start);
    if (!fy.ok) return state.SkipWithError(fy.body.c_str());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["dropped_ms"] = dropped / n;
  state.counters["rebuild_ms"] = rebuild / n;
  state.counters["longest_step_ms"] = longest.wall_ms;
  state.counters["longest_step_user_ms"] = longest.user_ms;
  state.counters["longest_step_sys_ms"] = longest.sys_ms;
  state.counters["longest_step_faults"] = longest.faults;
  state.counters["longest_step_waits"] = longest.waits;
  state.counters["longest_step_preempted"] = longest.preempted;
  state.counters["longest_step_at"] = static_cast<double>(longest_at);
  state.counters["steps"] = static_cast<double>(step_ms.size()) / n;
  std::sort(step_ms.begin(), step_ms.end());
  if (!step_ms.empty()) {
    state.counters["p50_step_ms"] = step_ms[step_ms.size() / 2];
    state.counters["p95_step_ms"] = step_ms[step_ms.size() * 95 / 100];
  }
  state.counters["after_ms"] = after / n;
  state.counters["year_end_ms"] = at_year_end / n;
  label(state, vouchers);
}

void register_all() {
  for (const int64_t vouchers : {int64_t{10000}, large_vouchers()}) {
    const std::string v = "/" + std::to_string(vouchers);
    auto add = [&](const std::string& name, void (*fn)(benchmark::State&, int64_t)) {
      return benchmark::RegisterBenchmark(("WholeBook/" + name + v).c_str(),
                                          [fn, vouchers](benchmark::State& s) { fn(s, vouchers); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Teardown(close_program);
    };
    add("CloseAfterRestart", CloseAfterRestart)->Arg(0)->Arg(1)->Iterations(2);
    add("Backup", Backup)->Arg(0)->Arg(1)->Iterations(2);
    add("BackupStepsBefore", BackupStepsBefore)->Iterations(1);
    add("PreviewRestore", PreviewRestore)->Iterations(2);
    add("Retention", Retention)->Iterations(1);
    add("RecoveryList", RecoveryList)->Iterations(1);
    add("FirstValuation", FirstValuation)->Iterations(2);
  }
}

const bool registered = (register_all(), true);

}  // namespace
}  // namespace korva::whole_book_bench
