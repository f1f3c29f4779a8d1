// The year end on large books: the year-end summary and the closing through
// the dispatcher as the page calls them, the checks the closing runs inside
// them (the structural part of the data scan, SQLite's file check) beside
// the whole data scan, the closing when SQLite's check of the file is still
// current (after a posting too), and how long another command waits while a
// closing holds the master lock.
//
// The books (KORVA_BENCH_VOUCHERS vouchers, default 500,000, over five
// financial years) are written straight into the company file by SQL, with
// random UUID ids as the program writes them (sequential ids keep every index
// dense and flatter the figures): three
// entries a voucher, two stock movements a voucher over 1,000 items, a sales
// bill on every fourth voucher and a part settlement on every eighth, a few
// drafts. Every voucher balances and every number is unique, so the closing
// passes its checks and does all its work.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "year_end_books.h"
#include "auth/company_gate.h"
#include "db/company_db.h"
#include "dispatch/dispatcher.h"
#include "reports/bill_ageing.h"
#include "reports/data_integrity.h"
#include "reports/ledger_balances.h"
#include "reports/stock_reports.h"

namespace korva::year_end_bench {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

int64_t bench_vouchers() {
  const char* text = std::getenv("KORVA_BENCH_VOUCHERS");
  return text ? std::atoll(text) : 500000;
}

YearEndBooks& books() {
  static YearEndBooks b(bench_vouchers());
  return b;
}

void label(benchmark::State& state) { state.counters["vouchers"] = static_cast<double>(bench_vouchers()); }

void YearEndSummaryCommand(benchmark::State& state) {
  YearEndBooks& b = books();
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  time_command_calls(state, [&] { return b.call("get_year_end_summary", b.last_year()); });
  label(state);
}

// The summary's parts, each timed alone on a kept connection as the
// command runs them, as of the last year's end: `<part>_ms` is the p50 of
// each (trial balance, receivables and payables, stock value, the year's
// drafts, the structural checks). Run after the command, so the costing
// states its first call keeps are there, as for a user's second look.
void YearEndSummaryParts(benchmark::State& state) {
  YearEndBooks& b = books();
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  auto conn = open_company_db(*b.app.app, b.company);
  if (!conn) return state.SkipWithError(conn.error().debug().c_str());
  const std::string end = "2025-03-31";
  using Part = std::function<Status()>;
  const std::vector<std::pair<std::string, Part>> parts = {
      {"trial_balance_ms", [&]() -> Status { return TRY(trial_balance_rows(*conn, end)), Status(); }},
      {"outstanding_ms", [&]() -> Status { return TRY(outstanding_totals(*conn, end)), Status(); }},
      {"stock_ms", [&]() -> Status { return TRY(stock_valuation_rows(*conn, "WEIGHTED_AVERAGE", end)), Status(); }},
      {"drafts_ms",
       [&]() -> Status {
         return TRY(conn->query_i64("SELECT COUNT(*) FROM vouchers WHERE +financial_year_id = ?1 AND status = 'DRAFT'",
                                    {b.years.back()})),
                Status();
       }},
      {"checks_ms", [&]() -> Status { return TRY(scan_structure(*conn)), Status(); }},
  };
  std::vector<std::vector<double>> ms(parts.size());
  for (auto _ : state) {
    for (size_t i = 0; i < parts.size(); ++i) {
      const auto start = std::chrono::steady_clock::now();
      if (auto done = parts[i].second(); !done) return state.SkipWithError(done.error().debug().c_str());
      ms[i].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    std::sort(ms[i].begin(), ms[i].end());
    state.counters[parts[i].first] = ms[i][ms[i].size() / 2];
  }
  label(state);
}

// One closing of the last year, timed, then its undoing, untimed; false
// once the state was told why it failed.
bool timed_closing(benchmark::State& state, YearEndBooks& b) {
  Reply r = b.call("close_financial_year", b.last_year());
  state.PauseTiming();
  if (!r.ok) {
    state.SkipWithError(r.body.c_str());
    return false;
  }
  if (!b.undo_close()) {
    state.SkipWithError("the closing could not be undone");
    return false;
  }
  state.ResumeTiming();
  return true;
}

// Another hand's write: the file's times set to now through a handle of its
// own, which the closing cannot tell from a change of its bytes, so it reads
// the whole file again (as the first closing after a start does).
bool touched_from_outside(YearEndBooks& b) {
  auto path = company_db_path(b.app.app->paths, b.company);
  return path && ::utimensat(AT_FDCWD, path->c_str(), nullptr, 0) == 0;
}

void CloseFinancialYear(benchmark::State& state) {
  YearEndBooks& b = books();
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  for (auto _ : state) {
    state.PauseTiming();
    if (!touched_from_outside(b)) return state.SkipWithError("the file could not be touched");
    state.ResumeTiming();
    if (!timed_closing(state, b)) return;
  }
  label(state);
}

// The closing when SQLite's check found the file sound (the Audit & Integrity
// screen's check, or an earlier closing's) and only this process has written
// it since (the undoing of each closing included), so the closing takes that
// verdict instead of reading the file again.
void CloseFinancialYearAfterFileCheck(benchmark::State& state) {
  YearEndBooks& b = books();
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  if (!b.call("sqlite_integrity_check", {{"companyId", b.company}}).ok)
    return state.SkipWithError("the file check failed");
  const int64_t checks = sqlite_integrity_checks_run();
  for (auto _ : state)
    if (!timed_closing(state, b)) return;
  state.counters["file_checks"] = static_cast<double>(sqlite_integrity_checks_run() - checks);
  label(state);
}

// A journal voucher posted in the last year through the dispatcher (untimed),
// then the closing, timed: the program's own commit keeps the verdict of
// the check made before, so the closing does not read the file again.
// `file_checks` counts the checks the timed closings ran.
void CloseFinancialYearAfterPosting(benchmark::State& state) {
  YearEndBooks& b = books();
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  auto raw = b.company_file();
  if (!raw) return state.SkipWithError("the company file could not be opened");
  auto parties = raw->query_all("SELECT id FROM ledgers WHERE name IN ('Party 00001', 'Party 00002') ORDER BY name",
                                {}, [](const db::Row& r) { return r.text(0); });
  if (!parties || parties->size() != 2) return state.SkipWithError("the parties are missing");
  if (!b.call("sqlite_integrity_check", {{"companyId", b.company}}).ok)
    return state.SkipWithError("the file check failed");
  int posted = 0;
  const int64_t checks = sqlite_integrity_checks_run();
  for (auto _ : state) {
    state.PauseTiming();
    Reply p = b.call("create_simple_voucher",
                     {{"input",
                       {{"voucher_type", "JOURNAL"},
                        {"voucher_number", "AP/" + std::to_string(++posted)},
                        {"financial_year_id", b.years.back()},
                        {"voucher_date", "2025-03-30"},
                        {"entries",
                         {{{"ledger_id", (*parties)[0]}, {"debit_paise", 12345}, {"credit_paise", 0}},
                          {{"ledger_id", (*parties)[1]}, {"debit_paise", 0}, {"credit_paise", 12345}}}}}}});
    if (!p.ok) return state.SkipWithError(p.body.c_str());
    state.ResumeTiming();
    if (!timed_closing(state, b)) return;
  }
  state.counters["file_checks"] = static_cast<double>(sqlite_integrity_checks_run() - checks);
  label(state);
}

// The parts of the closing that grow with the books, alone on a kept
// connection: `check` runs once per iteration and answers an error text or "".
template <class Check>
void run_on_company(benchmark::State& state, Check&& check) {
  YearEndBooks& b = books();
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  auto conn = open_company_db(*b.app.app, b.company);
  if (!conn) return state.SkipWithError(conn.error().debug().c_str());
  for (auto _ : state)
    if (const std::string failed = check(*conn); !failed.empty()) return state.SkipWithError(failed.c_str());
  label(state);
}

void DataIntegrityScan(benchmark::State& state) {
  run_on_company(state, [&](const db::Connection& conn) -> std::string {
    auto issues = scan_data_integrity(conn, false);
    if (!issues) return issues.error().debug();
    state.counters["findings"] = static_cast<double>(issues->size());
    return "";
  });
}

// The structural checks alone, the closing's form of the scan.
void DataIntegrityStructure(benchmark::State& state) {
  run_on_company(state, [&](const db::Connection& conn) -> std::string {
    auto issues = scan_structure(conn);
    if (!issues) return issues.error().debug();
    state.counters["findings"] = static_cast<double>(issues->size());
    return "";
  });
}

void SqliteIntegrityCheck(benchmark::State& state) {
  run_on_company(state, [](const db::Connection& conn) -> std::string {
    auto check = run_sqlite_integrity_check(conn);
    return check && check->ok ? "" : "the check failed";
  });
}

// A closing runs on one thread; 20 ms in, `list_financial_years` (a master
// command) is called on this one. Reported: how long that call took (its
// wait for the master lock) and how long the closing took.
void WaitBehindClosing(benchmark::State& state) {
  YearEndBooks& b = books();
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  std::vector<double> waits_ms, closes_ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto closing = std::async(std::launch::async, [&] {
      Reply r = b.call("close_financial_year", b.last_year());
      return std::make_pair(r, std::chrono::steady_clock::now());
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto asked = std::chrono::steady_clock::now();
    Reply listed = b.call("list_financial_years", {{"companyId", b.company}});
    const auto answered = std::chrono::steady_clock::now();
    auto [closed, closed_at] = closing.get();
    state.PauseTiming();
    if (!closed.ok) return state.SkipWithError(closed.body.c_str());
    if (!listed.ok) return state.SkipWithError(listed.body.c_str());
    waits_ms.push_back(std::chrono::duration<double, std::milli>(answered - asked).count());
    closes_ms.push_back(std::chrono::duration<double, std::milli>(closed_at - start).count());
    if (!b.undo_close()) return state.SkipWithError("the closing could not be undone");
    state.ResumeTiming();
  }
  std::sort(waits_ms.begin(), waits_ms.end());
  std::sort(closes_ms.begin(), closes_ms.end());
  state.counters["wait_ms_p50"] = waits_ms[waits_ms.size() / 2];
  state.counters["close_ms_p50"] = closes_ms[closes_ms.size() / 2];
  label(state);
}

BENCHMARK(YearEndSummaryCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(YearEndSummaryParts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(CloseFinancialYear)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(CloseFinancialYearAfterFileCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(CloseFinancialYearAfterPosting)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(DataIntegrityScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(DataIntegrityStructure)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(SqliteIntegrityCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(WaitBehindClosing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace korva::year_end_bench
