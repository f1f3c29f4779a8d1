// Full backups through the dispatcher on large books, beside the plain file
// copies they must stay near (`cp`, `cp` with `sync`, sqlite3's ".backup"),
// the split of a backup's time into its copies, integrity checks, digests and
// verification, a retention pass over many automatic folders, and the list
// of many backups, and the restore of a backup with the split of its time.
// The data folder lives under the temporary folder (on
// disk, not in memory), so every sync is a real one.
#include "bench_support.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "commands/backup/backup.h"
#include "commands/backup/backup_guards.h"
#include "commands/backup/backup_manifest.h"
#include "support/big_books.h"

namespace korva::backup_bench {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// `companies` companies of `vouchers` generated vouchers each (two entries
// apiece over 1,000 ledgers; 95k vouchers make about 100 MB), every file
// checkpointed so a file copy sees it all.
struct BackupBooks : BenchCompany {
  std::vector<std::string> ids;
  uint64_t data_bytes = 0;

  BackupBooks(int companies, int64_t vouchers) : BenchCompany("Bench Traders", 2025) {
    if (company.empty()) return;
    ids.push_back(company);
    for (int i = 1; i < companies; ++i) {
      auto r = dispatch_invoke(command_registry(), app.managed(), "create_company",
                               Payload::object({{"input", {{"name", "Bench " + std::to_string(i)}, {"fy_start_year", 2025}}}}));
      if (!r || !r->ok) return;
      ids.push_back(json::parse(r->body)["id"]);
    }
    for (const auto& id : ids) {
      auto path = company_db_path(app.app->paths, id);
      auto conn = db::Connection::open_configured(*path, db::kOpenReadWrite);
      if (!conn || !testing::write_big_books(*conn, id, {.vouchers = vouchers, .ledgers = 1000})) return;
      if (!conn->exec_script("PRAGMA wal_checkpoint(TRUNCATE);")) return;
      data_bytes += fs::file_size(*path);
    }
    data_bytes += fs::file_size(app.app->paths.master_db);
    failure.clear();
  }

  std::vector<fs::path> files() const {
    std::vector<fs::path> out{app.app->paths.master_db};
    for (const auto& id : ids) out.push_back(*company_db_path(app.app->paths, id));
    return out;
  }

  Reply dispatch(std::string_view command, json args = json::object()) {
    auto reply = dispatch_invoke(command_registry(), app.managed(), command, Payload::object(std::move(args)));
    return reply ? *reply : Reply::failure("no such command");
  }

  void clear_backups() {
    for (const auto& e : fs::directory_iterator(app.app->paths.backups_dir)) fs::remove_all(e.path());
  }
};

void report_data(benchmark::State& state, uint64_t bytes, const std::vector<double>& seconds) {
  double total = 0;
  for (double s : seconds) total += s;
  const double mean = seconds.empty() ? 0 : total / static_cast<double>(seconds.size());
  state.counters["data_MB"] = static_cast<double>(bytes) / 1e6;
  if (mean > 0) {
    state.counters["MB_per_s"] = static_cast<double>(bytes) / 1e6 / mean;
    // What the 30 seconds of the backup on close could take at this rate.
    state.counters["MB_in_30s"] = 30.0 * static_cast<double>(bytes) / 1e6 / mean;
  }
}

// create_backup through the dispatcher: `/companies/vouchers`.
void CreateBackup(benchmark::State& state) {
  BackupBooks books(static_cast<int>(state.range(0)), state.range(1));
  if (!books.failure.empty()) return state.SkipWithError(books.failure.c_str());
  std::vector<double> seconds;
  for (auto _ : state) {
    const auto start = Clock::now();
    const Reply r = books.dispatch("create_backup");
    seconds.push_back(seconds_since(start));
    if (!r.ok) return state.SkipWithError(r.body.c_str());
    state.PauseTiming();
    books.clear_backups();
    state.ResumeTiming();
  }
  report_data(state, books.data_bytes, seconds);
}
BENCHMARK(CreateBackup)->Args({3, 95000})->Args({1, 950000})->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The yardsticks on the same files: /0 `cp`, /1 `cp` then `sync`, /2 sqlite3's ".backup".
void CopyYardstick(benchmark::State& state) {
  BackupBooks books(3, 95000);
  if (!books.failure.empty()) return state.SkipWithError(books.failure.c_str());
  const fs::path target = books.dir / "copy";
  std::vector<double> seconds;
  for (auto _ : state) {
    fs::create_directories(target);
    const auto start = Clock::now();
    int i = 0;
    for (const auto& file : books.files()) {
      const fs::path to = target / (std::to_string(i++) + ".db");
      const std::string cmd = state.range(0) == 2 ? "sqlite3 " + quoted(file) + " \".backup " + to.string() + "\""
                                                  : "cp " + quoted(file) + " " + quoted(to);
      if (std::system(cmd.c_str()) != 0) return state.SkipWithError(cmd.c_str());
    }
    if (state.range(0) >= 1 && std::system("sync") != 0) return state.SkipWithError("sync");
    seconds.push_back(seconds_since(start));
    state.PauseTiming();
    fs::remove_all(target);
    state.ResumeTiming();
  }
  report_data(state, books.data_bytes, seconds);
}
BENCHMARK(CopyYardstick)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Where a backup's time goes, step by step on the same books: the VACUUM INTO
// copies, their integrity checks, their digests, and the verification of
// the finished folder (which checks and digests every file again).
void CreateBackupSplit(benchmark::State& state) {
  BackupBooks books(3, 95000);
  if (!books.failure.empty()) return state.SkipWithError(books.failure.c_str());
  double copies = 0, checks = 0, digests = 0, verify = 0;
  for (auto _ : state) {
    books.clear_backups();
    const Reply r = books.dispatch("create_backup");
    if (!r.ok) return state.SkipWithError(r.body.c_str());
    const fs::path folder = json::parse(r.body)["path"].get<std::string>();
    const fs::path scratch = books.dir / "split.db";
    for (const auto& file : books.files()) {
      auto conn = db::Connection::open_configured(file, db::kOpenReadWrite);
      fs::remove(scratch);
      auto start = Clock::now();
      if (!conn || !conn->execute("VACUUM INTO ?1", {scratch.string()})) return state.SkipWithError("VACUUM INTO");
      copies += seconds_since(start);
      start = Clock::now();
      if (!check_sqlite_file(scratch)) return state.SkipWithError("integrity check");
      checks += seconds_since(start);
      start = Clock::now();
      if (!file_sha256_hex(scratch)) return state.SkipWithError("digest");
      digests += seconds_since(start);
    }
    fs::remove(scratch);
    const auto start = Clock::now();
    if (!read_backup_manifest(folder)) return state.SkipWithError("verification");
    verify += seconds_since(start);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["copies_ms"] = copies / n * 1e3;
  state.counters["integrity_ms"] = checks / n * 1e3;
  state.counters["digests_ms"] = digests / n * 1e3;
  state.counters["verify_ms"] = verify / n * 1e3;
  state.counters["data_MB"] = static_cast<double>(books.data_bytes) / 1e6;
}
BENCHMARK(CreateBackupSplit)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// create_automatic_backup with `/N` sound automatic folders of a 100 MB
// backup already there, all kept: what its retention pass adds, since every
// pass validates every folder. /0 is the backup alone.
void AutomaticBackupRetention(benchmark::State& state) {
  BackupBooks books(1, 95000);
  if (!books.failure.empty()) return state.SkipWithError(books.failure.c_str());
  {
    auto m = books.app.app->master.lock();
    if (!m->execute("INSERT INTO app_settings (key, value) VALUES ('backup.keep_last_n', '100')"))
      return state.SkipWithError("settings");
  }
  const Reply first = books.dispatch("create_backup");
  if (!first.ok) return state.SkipWithError(first.body.c_str());
  const fs::path made = json::parse(first.body)["path"].get<std::string>();
  for (int i = 0; i < state.range(0); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "auto-20200101-%06d", i);
    fs::copy(made, books.app.app->paths.backups_dir / name, fs::copy_options::recursive);
  }
  fs::remove_all(made);
  std::vector<double> seconds;
  for (auto _ : state) {
    const auto start = Clock::now();
    const Reply r = books.dispatch("create_automatic_backup", {{"applicationClose", false}});
    seconds.push_back(seconds_since(start));
    if (!r.ok) return state.SkipWithError(r.body.c_str());
    state.PauseTiming();
    fs::remove_all(json::parse(r.body)["path"].get<std::string>());
    std::this_thread::sleep_for(std::chrono::seconds(1));  // a name of its own
    state.ResumeTiming();
  }
  report_data(state, books.data_bytes, seconds);
}
BENCHMARK(AutomaticBackupRetention)->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// list_backups over 100 backup folders (of a small installation).
void ListBackups(benchmark::State& state) {
  BackupBooks books(2, 1000);
  if (!books.failure.empty()) return state.SkipWithError(books.failure.c_str());
  const Reply first = books.dispatch("create_backup");
  if (!first.ok) return state.SkipWithError(first.body.c_str());
  const fs::path made = json::parse(first.body)["path"].get<std::string>();
  for (int i = 0; i < 100; ++i)
    fs::copy(made, books.app.app->paths.backups_dir / ("backup-2020-" + std::to_string(i)), fs::copy_options::recursive);
  time_command_calls(state, [&] { return books.dispatch("list_backups"); });
}
BENCHMARK(ListBackups)->Unit(benchmark::kMicrosecond)->Iterations(50);

// The time of a `cp` of every file of the folder, synced: the floor of any
// restore, which must at least read and write each byte once.
double copy_folder_seconds(const fs::path& folder, const fs::path& target) {
  fs::remove_all(target);
  const auto start = Clock::now();
  const std::string cmd = "cp -r " + quoted(folder) + " " + quoted(target) + " && sync";
  if (std::system(cmd.c_str()) != 0) return -1;
  const double seconds = seconds_since(start);
  fs::remove_all(target);
  return seconds;
}

// preview_restore and restore_backup through the dispatcher, `/companies/
// vouchers`: one backup of the books is restored again and again (each
// restore makes its own safety backup first, removed between iterations).
// `restore_to_cp` is the restore's time over a plain `cp` of the backup's
// files.
void RestoreBackup(benchmark::State& state) {
  BackupBooks books(static_cast<int>(state.range(0)), state.range(1));
  if (!books.failure.empty()) return state.SkipWithError(books.failure.c_str());
  const Reply made = books.dispatch("create_backup");
  if (!made.ok) return state.SkipWithError(made.body.c_str());
  const std::string name = json::parse(made.body)["name"];
  const fs::path folder = books.app.app->paths.backups_dir / name;
  const double cp_seconds = copy_folder_seconds(folder, books.dir / "cp");
  const auto owner = current_session();
  if (!owner) return state.SkipWithError("nobody signed in");
  double preview = 0, restore = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    const Reply p = books.dispatch("preview_restore", {{"backupName", name}});
    preview += seconds_since(start);
    if (!p.ok) return state.SkipWithError(p.body.c_str());
    start = Clock::now();
    const Reply r = books.dispatch("restore_backup", {{"backupName", name}});
    restore += seconds_since(start);
    if (!r.ok) return state.SkipWithError(r.body.c_str());
    state.PauseTiming();
    set_session(*owner);  // a restore signs everybody out; the owner is in the backup
    fs::remove_all(books.app.app->paths.backups_dir / json::parse(r.body)["safety_backup_name"].get<std::string>());
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the next safety backup gets a name of its own
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["preview_ms"] = preview / n * 1e3;
  state.counters["restore_ms"] = restore / n * 1e3;
  state.counters["cp_ms"] = cp_seconds * 1e3;
  if (cp_seconds > 0) state.counters["restore_to_cp"] = restore / n / cp_seconds;
  state.counters["data_MB"] = static_cast<double>(books.data_bytes) / 1e6;
}
BENCHMARK(RestoreBackup)->Args({3, 95000})->Args({1, 950000})->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Where a restore's time goes, on three companies of about 300 MB: the
// validation of the backup (manifest, digests, checks), the safety backup,
// the staged copies with their checks, and the rest, which is the exchange
// of the live files, the reopening and migration check of each database and
// the final checks of the installed files.
void RestoreBackupSplit(benchmark::State& state) {
  BackupBooks books(3, 95000);
  if (!books.failure.empty()) return state.SkipWithError(books.failure.c_str());
  const Reply made = books.dispatch("create_backup");
  if (!made.ok) return state.SkipWithError(made.body.c_str());
  const std::string name = json::parse(made.body)["name"];
  const fs::path folder = books.app.app->paths.backups_dir / name;
  const fs::path scratch = books.dir / "stage.db";
  const auto owner = current_session();
  if (!owner) return state.SkipWithError("nobody signed in");
  double validation = 0, safety = 0, staging = 0, total = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    auto manifest = read_backup_manifest(folder);
    validation += seconds_since(start);
    if (!manifest) return state.SkipWithError("validation");

    std::this_thread::sleep_for(std::chrono::seconds(1));
    start = Clock::now();
    const Reply s = books.dispatch("create_backup");
    safety += seconds_since(start);
    if (!s.ok) return state.SkipWithError(s.body.c_str());
    fs::remove_all(json::parse(s.body)["path"].get<std::string>());

    std::vector<std::string> files{manifest->master_db_file};
    for (const auto& c : manifest->companies) files.push_back(c.db_file);
    for (const auto& file : files) {
      fs::remove(scratch);
      start = Clock::now();
      auto source = db::Connection::open_configured(folder / file, db::kOpenReadOnly);
      if (!source || !copy_database(*source, scratch) || !check_sqlite_file(scratch)) return state.SkipWithError("staging");
      staging += seconds_since(start);
    }
    fs::remove(scratch);

    std::this_thread::sleep_for(std::chrono::seconds(1));
    start = Clock::now();
    const Reply r = books.dispatch("restore_backup", {{"backupName", name}});
    total += seconds_since(start);
    if (!r.ok) return state.SkipWithError(r.body.c_str());
    set_session(*owner);  // a restore signs everybody out; the owner is in the backup
    fs::remove_all(books.app.app->paths.backups_dir / json::parse(r.body)["safety_backup_name"].get<std::string>());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["validation_ms"] = validation / n * 1e3;
  state.counters["safety_backup_ms"] = safety / n * 1e3;
  state.counters["staging_ms"] = staging / n * 1e3;
  state.counters["installation_ms"] = (total - validation - safety - staging) / n * 1e3;
  state.counters["restore_ms"] = total / n * 1e3;
  state.counters["data_MB"] = static_cast<double>(books.data_bytes) / 1e6;
}
BENCHMARK(RestoreBackupSplit)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace korva::backup_bench
