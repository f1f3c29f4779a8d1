// The operations that read or write a whole company file, on books with
// random UUID ids, bills and settlements (year_end_books.h, written by SQL
// in each run) of 10,000 vouchers and of KORVA_BENCH_LARGE (default
// 500,000), the data folder under TMPDIR with every commit synced. The
// page's command thread is played by one mutex: an ordinary command holds it
// for its call, as the host's command thread runs one at a time; a command
// the manifest runs beside them (`async`) holds it only where it asks to run
// in turn, and a command that awaits the file's check waits for it before
// taking the mutex, as the host does. Meanwhile get_session_info is asked
// every 50 ms on another thread, as the page's polls are, and each answer's
// wait is kept (`polls`, `poll_p50_ms`, `poll_max_ms`: the goal is under 1 s).
//
//   WholeFile/Restore/V: restore_backup of a backup of the books, made
//     untimed (`restore_ms`), beside preview_restore of it (`preview_ms`) and
//     a `cp` + `sync` of the backup's files (`cp_sync_ms`); `to_preview` is
//     the restore over the preview (the goal: at most 3, with the kept
//     figures' rebuild).
//   WholeFile/Backup/V: create_backup beside a `cp` + `sync` of the same
//     files, alternated (`speed_of_cp`: the cp's time over the backup's; the
//     goal is at least 0.5), the file known sound as a running program knows
//     it.
//   WholeFile/CloseAfterCrash/V: close_financial_year as the first command
//     after the program starts again on a file written by another hand while
//     it was stopped (its verdict unknown, as after a crash): `close_ms` from
//     the call to its answer, with the whole-file check it waits for; the
//     check begins when the company is opened where the program does that.
//   WholeFile/FirstScreen/V: the books without kept costing states (as an
//     import or back-dated entries on many items leave them), the program
//     started again and the company opened: the dashboard as the first
//     screen (`dashboard_ms`; `being_completed`: the items it left to the
//     background), then the balance sheet as of the last year's end
//     (`balance_sheet_ms`), then how long the states took to be kept again
//     from the start (`rebuilt_ms`). The goal: each screen within 0.5 s.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#if __has_include("app/background_file_check.h")
#include "app/background_file_check.h"
#include "dispatch/command_turns.h"
#define KORVA_BENCH_BACKGROUND_CHECK 1
#endif
#include "app/idle_work.h"
#include "auth/company_gate.h"
#include "core/app_paths.h"
#include "dispatch/channel.h"
#include "dispatch/command_manifest.h"
#include "reports/data_integrity.h"
#include "reports/kept_stock_costs.h"
#include "year_end_books.h"

namespace korva::whole_file_work_bench {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int64_t large_book() {
  const char* text = std::getenv("KORVA_BENCH_LARGE");
  return text ? std::atoll(text) : 500000;
}

using Books = YearEndBooks;

KeptBooks<int64_t, Books>& kept_books() {
  static KeptBooks<int64_t, Books> all;
  return all;
}

// The program on the books with the company opened, as after a sign-in.
Books& books(int64_t vouchers) {
  return kept_books().get(
      vouchers, [&] { return std::make_unique<Books>(vouchers); },
      [](Books& b) {
        if (!start_program(b.dir, b.app)) return false;
        (void)b.call("list_financial_years", json::object());
        return true;
      });
}

void stop_books(const benchmark::State&) { kept_books().stop(); }

fs::path company_file(Books& b) { return *company_db_path(b.app.app->paths, b.company); }

// The page's command thread: one command at a time.
std::mutex& command_thread() {
  static std::mutex m;
  return m;
}

// Where the program lets a command that runs beside the others do a part in
// turn with them (a build before that has nothing to set), and waits for a
// whole-file check before a command that reads the file's verdict where the
// manifest asks for it, as the host does.
#ifdef KORVA_BENCH_BACKGROUND_CHECK
void run_parts_in_turn(bool on) {
  if (!on) return install_turn_taker({});
  install_turn_taker([](const std::function<void()>& work) {
    std::lock_guard held(command_thread());
    work();
    return true;
  });
}

void await_check_where_asked(Books& b, std::string_view command) {
  if (command_awaits_file_check(command)) wait_for_file_check(company_file(b), std::chrono::seconds(1), {});
}
#else
void run_parts_in_turn(bool) {}
void await_check_where_asked(Books&, std::string_view) {}
#endif

bool runs_beside(std::string_view command) {
  const CommandSpec* spec = find_command_spec(command);
  return spec && spec->async;
}

// A command as the host runs it: on the command thread, or beside it.
Reply call_as_host(Books& b, std::string_view command, const json& args) {
  if (runs_beside(command)) return b.call(command, args);
  await_check_where_asked(b, command);
  std::lock_guard held(command_thread());
  return b.call(command, args);
}

// get_session_info every 50 ms until `done`, each on the command thread.
struct Polls {
  std::vector<double> ms;
  void run(Books& b, const std::atomic<bool>& done) {
    while (!done) {
      const auto start = Clock::now();
      {
        std::lock_guard held(command_thread());
        (void)b.call("get_session_info", json::object());
      }
      if (!done) ms.push_back(ms_since(start));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  void report(benchmark::State& state) {
    state.counters["polls"] = static_cast<double>(ms.size());
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters["poll_p50_ms"] = ms[ms.size() / 2];
    state.counters["poll_max_ms"] = ms.back();
  }
};

// `command` called as the host calls it while the polls go on; its time.
double timed_beside_polls(Books& b, std::string_view command, const json& args, Polls& polls, Reply& reply) {
  std::atomic<bool> done{false};
  std::thread poller([&] { polls.run(b, done); });
  const auto start = Clock::now();
  reply = call_as_host(b, command, args);
  const double ms = ms_since(start);
  done = true;
  poller.join();
  return ms;
}

// A `cp` of the files and a `sync` of the copies (of them alone).
double cp_sync_ms(const std::vector<fs::path>& files, const fs::path& target) {
  fs::remove_all(target);
  fs::create_directories(target);
  std::string cmd = "cp";
  for (const auto& f : files) cmd += " '" + f.string() + "'";
  cmd += " '" + target.string() + "' && sync";
  for (const auto& f : files) cmd += " '" + (target / f.filename()).string() + "'";
  cmd += " '" + target.string() + "'";
  const auto start = Clock::now();
  if (std::system(cmd.c_str()) != 0) return -1;
  const double ms = ms_since(start);
  fs::remove_all(target);
  return ms;
}

void clear_backups(Books& b) {
  for (const auto& e : fs::directory_iterator(b.app.app->paths.backups_dir)) fs::remove_all(e.path());
}

// The company's log folded into its file and the file found sound by the
// program's check, as a running program knows it.
bool settle_and_check(Books& b) {
  {
    auto raw = b.company_file();
    if (!raw || !raw->exec_script("PRAGMA wal_checkpoint(TRUNCATE);")) return false;
  }
  return b.call("sqlite_integrity_check", json::object()).ok;
}

void label(benchmark::State& state, Books& b) {
  state.counters["vouchers"] = static_cast<double>(state.range(0));
  std::error_code ec;
  state.counters["data_MB"] =
      static_cast<double>(fs::file_size(b.app.app->paths.master_db, ec) + fs::file_size(company_file(b), ec)) / 1e6;
}

// The restore's steps as it tells them on its channel (where it does): the
// time from each step's start to the next's, by step.
struct RestoreSteps {
  std::mutex mutex;
  std::string step;
  Clock::time_point began;
  std::map<std::string, double> ms;
  void heard(const std::string& payload) {
    const json p = json::parse(payload, nullptr, false);
    if (!p.is_object() || !p.contains("step")) return;
    std::lock_guard held(mutex);
    const std::string now = p["step"];
    if (now == step) return;
    end();
    step = now;
    began = Clock::now();
  }
  void end() {
    if (!step.empty()) ms[step] += ms_since(began);
    step.clear();
  }
};

void Restore(benchmark::State& state) {
  Books& b = books(state.range(0));
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  run_parts_in_turn(true);
  double restore = 0, preview = 0, cp = 0;
  Polls polls;
  RestoreSteps steps;
  install_channel_sender([&steps](int64_t, const std::string& payload) { steps.heard(payload); });
  for (auto _ : state) {
    state.PauseTiming();
    clear_backups(b);
    if (!settle_and_check(b)) return state.SkipWithError("the books could not be settled");
    Reply made = b.call("create_backup", json::object());
    if (!made.ok) return state.SkipWithError(made.body.c_str());
    const std::string name = json::parse(made.body)["name"];
    const fs::path folder = b.app.app->paths.backups_dir / name;
    cp += cp_sync_ms({folder / "master.db", folder / "companies" / (b.company + ".db")}, b.dir / "cp");
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the safety backup's name is of another second
    auto start = Clock::now();
    Reply shown = b.call("preview_restore", {{"backupName", name}});
    preview += ms_since(start);
    if (!shown.ok) return state.SkipWithError(shown.body.c_str());
    state.ResumeTiming();
    Reply restored;
    restore += timed_beside_polls(b, "restore_backup", {{"backupName", name}, {"progress", 1}}, polls, restored);
    state.PauseTiming();
    steps.end();
    if (!restored.ok) return state.SkipWithError(restored.body.c_str());
    sign_in_owner_again(b.app);
    clear_backups(b);
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["restore_ms"] = restore / n;
  state.counters["preview_ms"] = preview / n;
  state.counters["cp_sync_ms"] = cp / n;
  state.counters["to_preview"] = restore / preview;
  state.counters["to_cp_sync"] = restore / cp;
  install_channel_sender({});
  for (const auto& [step, ms] : steps.ms) state.counters[step + "_ms"] = ms / n;
  run_parts_in_turn(false);
  polls.report(state);
  label(state, b);
}

void Backup(benchmark::State& state) {
  Books& b = books(state.range(0));
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  if (!settle_and_check(b)) return state.SkipWithError("the books could not be settled");
  clear_backups(b);
  double backup = 0, cp = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const double cp_ms = cp_sync_ms({b.app.app->paths.master_db, company_file(b)}, b.dir / "cp");
    if (cp_ms < 0) return state.SkipWithError("cp failed");
    cp += cp_ms;
    state.ResumeTiming();
    const auto start = Clock::now();
    Reply r = call_as_host(b, "create_backup", json::object());
    backup += ms_since(start);
    state.PauseTiming();
    if (!r.ok) return state.SkipWithError(r.body.c_str());
    clear_backups(b);
    std::this_thread::sleep_for(std::chrono::seconds(1));  // a name of its own for the next
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["backup_ms"] = backup / n;
  state.counters["cp_sync_ms"] = cp / n;
  state.counters["speed_of_cp"] = cp / backup;
  label(state, b);
}

void CloseAfterCrash(benchmark::State& state) {
  Books& b = books(state.range(0));
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  const json year = b.last_year();
  // A program that has run a while keeps every item's costing state; these
  // books are written by SQL without them, so they are kept first (untimed).
  {
    auto conn = open_company_db(*b.app.app, b.company);
    if (!conn) return state.SkipWithError("the company did not open");
    MissingStockCosts missing(*month_before(local_today()));
    while (true) {
      auto more = missing.keep_until(*conn, Clock::now() + std::chrono::seconds(1));
      if (!more) return state.SkipWithError(more.error().debug().c_str());
      if (!*more) break;
    }
  }
  double close = 0;
  Polls polls;
  for (auto _ : state) {
    state.PauseTiming();
    // Stopped, the file written by another hand, started again.
    const fs::path file = company_file(b);
    b.app = SetupOutcome{};
    forget_remembered_verdicts();
    if (::utimensat(AT_FDCWD, file.c_str(), nullptr, 0) != 0) return state.SkipWithError("touch failed");
    if (!start_program(b.dir, b.app)) return state.SkipWithError("the program did not start again");
    (void)b.call("list_financial_years", json::object());  // the company opened
#ifdef KORVA_BENCH_BACKGROUND_CHECK
    BackgroundFileCheck check;
    check.consider(company_file(b));
#endif
    state.ResumeTiming();
    Reply closed;
    close += timed_beside_polls(b, "close_financial_year", year, polls, closed);
    state.PauseTiming();
    if (!closed.ok) return state.SkipWithError(closed.body.c_str());
    if (!b.undo_close()) return state.SkipWithError("the closing could not be undone");
    state.ResumeTiming();
  }
  state.counters["close_ms"] = close / static_cast<double>(state.iterations());
  polls.report(state);
  label(state, b);
}

// The command thread's work between commands (the kept costing states made
// again), as the host runs it: a step at a time while no command waits;
// before this change only once no command had come for 300 ms.
class BetweenCommands {
 public:
  explicit BetweenCommands(AppState& state) : idle_(state) {
    thread_ = std::thread([this] {
      bool after = true;
      while (!stop_) {
#ifndef KORVA_BENCH_BACKGROUND_CHECK
        if (after) std::this_thread::sleep_for(std::chrono::milliseconds(300));
#endif
        bool more = false;
        {
          std::lock_guard held(command_thread());
          more = idle_.step(after);
        }
        after = false;
        if (!more) {
          if (!done_) done_at_ = Clock::now();
          done_ = true;
          return;
        }
      }
    });
  }
  ~BetweenCommands() {
    stop_ = true;
    thread_.join();
  }
  std::optional<Clock::time_point> done_at() const {
    return done_ ? std::optional(done_at_) : std::nullopt;
  }
  void wait() {
    while (!done_ && !stop_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

 private:
  IdleWork idle_;
  std::atomic<bool> stop_{false}, done_{false};
  Clock::time_point done_at_;
  std::thread thread_;
};

void FirstScreen(benchmark::State& state) {
  Books& b = books(state.range(0));
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  double dashboard = 0, balance_sheet = 0, rebuilt = 0, being_completed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      // Through the program's own connection, as an import drops them: the
      // file's verdict stays known, and no whole-file check runs beside.
      auto conn = open_company_db(*b.app.app, b.company);
      if (!conn || !conn->exec_script("DELETE FROM kept_stock_costs;")) return state.SkipWithError("the states stayed");
    }
    b.app = SetupOutcome{};
    if (!start_program(b.dir, b.app)) return state.SkipWithError("the program did not start again");
    {
      auto m = b.app.app->master.lock();
      (void)m->execute("INSERT OR REPLACE INTO app_settings (key, value) VALUES ('active_company_id', ?1)", {b.company});
    }
    state.ResumeTiming();
    const auto opened = Clock::now();
    (void)call_as_host(b, "list_financial_years", json::object());  // the login's first call
    BetweenCommands between(*b.app.app);
    auto start = Clock::now();
    Reply first = call_as_host(b, "get_dashboard_summary", {{"fromDate", "2024-04-01"}, {"toDate", "2025-03-31"}});
    dashboard += ms_since(start);
    if (!first.ok) return state.SkipWithError(first.body.c_str());
    being_completed += json::parse(first.body).value("stock_value_items_being_completed", 0);
    start = Clock::now();
    Reply sheet = call_as_host(b, "get_balance_sheet", {{"asOfDate", "2024-03-31"}, {"periodFromDate", "2023-04-01"}});
    balance_sheet += ms_since(start);
    if (!sheet.ok) return state.SkipWithError(sheet.body.c_str());
    between.wait();
    if (const auto done = between.done_at())
      rebuilt += std::chrono::duration<double, std::milli>(*done - opened).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["dashboard_ms"] = dashboard / n;
  state.counters["balance_sheet_ms"] = balance_sheet / n;
  state.counters["being_completed"] = being_completed / n;
  state.counters["rebuilt_ms"] = rebuilt / n;
  label(state, b);
}

void register_all() {
  for (const int64_t v : {int64_t{10000}, large_book()}) {
    const auto add = [&](const char* name, void (*fn)(benchmark::State&)) {
      return benchmark::RegisterBenchmark((std::string("WholeFile/") + name).c_str(), fn)
          ->Arg(v)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Teardown(stop_books);
    };
    add("Restore", Restore)->Iterations(1);
    add("Backup", Backup)->Iterations(2);
    add("CloseAfterCrash", CloseAfterCrash)->Iterations(1);
    add("FirstScreen", FirstScreen)->Iterations(1);
  }
}

const bool registered = (register_all(), true);

}  // namespace
}  // namespace korva::whole_file_work_bench
