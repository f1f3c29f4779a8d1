// What several benchmarks share: their percentiles, their timed command calls,
// their signed-in owner and their company.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/setup.h"
#include "auth/session.h"
#include "core/app_paths.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/sqlite.h"
#include "dispatch/dispatcher.h"

// p50 and p95 of a benchmark's timed calls, reported as counters: one slow
// outlier moves a mean but not these.
inline void report_percentiles(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p95_us"] = us[us.size() * 95 / 100];
}

// The process's page faults so far, minor and major: a connection's first
// touch of each page of its cache and of a memory-mapped file is one.
inline double process_page_faults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_minflt + u.ru_majflt);
}

// The calling thread's CPU time in seconds (the dispatcher runs a command on
// the caller's thread): what a command costs whatever the disk's flushes.
inline double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The process's CPU time so far, user and system, in seconds: on a shared
// machine the steadier figure beside a wall time.
inline double process_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Times each call of a command (anything answering a reply with `ok` and
// `body`), stops at the first refusal with its text, and reports p50, p95 and
// the reply's size.
template <class Call>
void time_command_calls(benchmark::State& state, Call&& call) {
  std::vector<double> us;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const auto r = call();
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (!r.ok) {
      state.SkipWithError(r.body.c_str());
      return;
    }
    state.counters["reply_bytes"] = static_cast<double>(r.body.size());
  }
  report_percentiles(state, us);
}

// An owner written straight into a fresh data folder and signed in, so the
// benchmark's commands pass the session and permission checks.
inline bool sign_in_bench_owner(korva::SetupOutcome& app) {
  const std::string user = korva::new_uuid_v4();
  {
    auto m = app.app->master.lock();
    if (!m->execute("INSERT INTO users (id, username, display_name, role, password_hash, status, created_at,"
                    " updated_at) VALUES (?1, 'asha', 'Asha', 'OWNER', 'x', 'ACTIVE', ?2, ?2)",
                    {user, korva::now_rfc3339()}))
      return false;
  }
  korva::set_session(korva::Session{user, "asha", "Asha", "OWNER"});
  return true;
}

// Signs in again the owner the benchmark wrote into the data folder (the
// books of another row may have signed their own in since).
inline bool sign_in_owner_again(const korva::SetupOutcome& app) {
  auto m = app.app->master.lock();
  auto owner = m->query_text("SELECT id FROM users WHERE username = 'asha'");
  if (!owner) return false;
  korva::set_session(korva::Session{*owner, "asha", "Asha", "OWNER"});
  return true;
}

// The program started again on a data folder of books written before, as a
// new process finds it, with their owner signed in.
inline bool start_program(const std::filesystem::path& dir, korva::SetupOutcome& app) {
  auto set = korva::setup_app(dir);
  if (!set || !set->app) return false;
  app = std::move(*set);
  return sign_in_owner_again(app);
}

// Books written once per run and kept, by key, for every row that asks for
// them (`Books` has BenchCompany's `dir`, `app` and `failure`). A row that
// uses them ends by stopping the program on them: its Teardown calls stop().
// Left running to the process's exit, the program would close its kept
// company connections in the static map's destruction, and closing one runs a
// transaction whose per-thread state the exiting thread has already
// destroyed: a crash at exit that leaves the books' folders (gigabytes) in
// TMPDIR. The next row that asks for the books starts the program on them
// again, before its timed loop.
template <class Key, class Books>
class KeptBooks {
 public:
  // The books of `key`, made by `make()` the first time; `start(books)`
  // starts the program on them again after a stop.
  template <class Make, class Start>
  Books& get(const Key& key, Make&& make, Start&& start) {
    auto& b = all_[key];
    if (!b) b = make();
    if (b->app.app)
      sign_in_owner_again(b->app);
    else if (b->failure.empty() && !start(*b))
      b->failure = "the program did not start again on the books";
    return *b;
  }
  template <class Make>
  Books& get(const Key& key, Make&& make) {
    return get(key, std::forward<Make>(make), [](Books& b) { return start_program(b.dir, b.app); });
  }

  // Stops the program on every book, while the calling thread's state lives.
  void stop() {
    for (auto& [key, b] : all_)
      if (b) b->app = korva::SetupOutcome{};
  }

 private:
  std::map<Key, std::unique_ptr<Books>> all_;
};

// A fresh data folder with its owner signed in and one company, removed with
// everything in it when the benchmark ends. `failure` says why the books are
// not ready; a derived set-up clears it once its own rows are written.
struct BenchCompany {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("korva-bench-" + korva::new_uuid_v4());
  korva::SetupOutcome app;
  std::string company;
  std::string failure = "books not written";

  BenchCompany(const std::string& name, int fy_start_year) {
    std::filesystem::create_directories(dir);
    auto set = korva::setup_app(dir);
    if (!set || !set->app) return;
    app = std::move(*set);
    if (!sign_in_bench_owner(app)) return;
    const korva::Reply r = call("create_company", {{"input", {{"name", name}, {"fy_start_year", fy_start_year}}}});
    if (!r.ok) {
      failure = r.body;
      return;
    }
    company = nlohmann::json::parse(r.body)["id"];
  }
  BenchCompany(const BenchCompany&) = delete;
  BenchCompany& operator=(const BenchCompany&) = delete;
  ~BenchCompany() {
    korva::clear_session();
    app = korva::SetupOutcome();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Calls a command as the interface does, with this company's id.
  korva::Reply call(std::string_view command, nlohmann::json args) {
    if (!company.empty()) args["companyId"] = company;
    auto reply = korva::dispatch_invoke(korva::command_registry(), app.managed(), command,
                                        korva::Payload::object(std::move(args)));
    return reply ? *reply : korva::Reply::failure("no such command");
  }

  // A reply as the HTTP host sends it: a list written as its rows are read,
  // into a sink that counts the bytes (the socket's part is left out). 0 on
  // failure.
  size_t stream(std::string_view command, nlohmann::json args) {
    if (!company.empty()) args["companyId"] = company;
    korva::Reply r = *korva::dispatch_invoke_streamed(korva::command_registry(), app.managed(), command,
                                                      korva::Payload::object(std::move(args)));
    if (!r.ok) return 0;
    if (!r.streams()) return r.body.size();
    struct Counter final : korva::ByteSink {
      size_t bytes = 0;
      bool write(std::string_view b) override {
        benchmark::DoNotOptimize(b.data());
        bytes += b.size();
        return true;
      }
    } sink;
    return (*r.writer)(sink) ? sink.bytes : 0;
  }

  // The company's one financial year, made with it.
  std::optional<std::string> year_id() {
    auto m = app.app->master.lock();
    auto y = m->query_text("SELECT id FROM financial_years WHERE company_id = ?1", {company});
    if (!y) return std::nullopt;
    return *y;
  }

  // The company's own file, opened directly for writing generated rows.
  std::optional<korva::db::Connection> company_file() {
    auto path = korva::company_db_path(app.app->paths, company);
    if (!path) return std::nullopt;
    auto raw = korva::db::Connection::open_configured(*path, korva::db::kOpenReadWrite);
    if (!raw) return std::nullopt;
    return std::move(*raw);
  }
};
