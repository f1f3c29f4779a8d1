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
#include "auth/company_gate.h"
#include "db/company_db.h"
#include "dispatch/dispatcher.h"
#include "reports/bill_ageing.h"
#include "reports/data_integrity.h"
#include "reports/ledger_balances.h"
#include "reports/stock_reports.h"

namespace korva {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

int64_t bench_vouchers() {
  const char* text = std::getenv("KORVA_BENCH_VOUCHERS");
  return text ? std::atoll(text) : 500000;
}

// ?1 numbers 0 .. ?1 - 1.
constexpr const char* kCounted = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1 - 1) ";

// A random version-4 UUID in the program's spelling, one per row.
#define KORVA_BENCH_UUID                                                                                  \
  "lower(hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-4' || substr(hex(randomblob(2)), 2) || '-'" \
  " || substr('89ab', 1 + abs(random()) % 4, 1) || substr(hex(randomblob(2)), 2) || '-'"                 \
  " || hex(randomblob(6)))"
// The UUID given to row number X (in terms of n.i) of an id table (the ledgers', items' and
// vouchers' are drawn first, so the rows that point at them can find them).
// Stock lies in the company's own godown, as the program writes it: rows
// without one would be given it, all at once, by the first opening after.
#define KORVA_BENCH_GODOWN "(SELECT g.id FROM godowns g WHERE g.is_system = 1)"
#define KORVA_BENCH_ID(TABLE, X) "(SELECT t.id FROM " TABLE " t WHERE t.i = " X ")"

Status write_year_end_books(const db::Connection& conn, const std::string& company,
                            const std::vector<std::string>& years, int64_t vouchers) {
  TRY_OK(conn.exec_script("PRAGMA foreign_keys = OFF"));
  auto txn = TRY(db::Transaction::begin(conn));
  const std::string counted = kCounted;
  for (const auto& [table, rows] : {std::pair<std::string, int64_t>{"bench_ledger_ids", 1000},
                                    {"bench_item_ids", 1000},
                                    {"bench_voucher_ids", vouchers}}) {
    TRY_OK(conn.exec_script("CREATE TEMP TABLE " + table + " (i INTEGER PRIMARY KEY, id TEXT NOT NULL)"));
    TRY(conn.execute(counted + "INSERT INTO " + table + " SELECT i, " KORVA_BENCH_UUID " FROM n", {rows}));
  }
  TRY(conn.execute(counted +
                       "INSERT INTO ledgers (id, company_id, name, group_id, created_at, updated_at)"
                       " SELECT " KORVA_BENCH_ID("bench_ledger_ids", "n.i") ", ?2, printf('Party %05d', i),"
                       " (SELECT id FROM account_groups WHERE name = 'Sundry Debtors'),"
                       " '2020-04-01T00:00:00Z', '2020-04-01T00:00:00Z' FROM n",
                   {int64_t{1000}, company}));
  TRY(conn.execute(counted +
                       "INSERT INTO items (id, company_id, name, unit_id, track_inventory, opening_qty_milli,"
                       " opening_value_paise, status, created_at, updated_at)"
                       " SELECT " KORVA_BENCH_ID("bench_item_ids", "n.i") ", ?2, printf('Item %05d', i),"
                       " (SELECT id FROM units_of_measure WHERE code = 'PCS'), 1, 10000, 50000, 'ACTIVE',"
                       " '2020-04-01T00:00:00Z', '2020-04-01T00:00:00Z' FROM n",
                   {int64_t{1000}, company}));
  // Voucher i: dated through five years, in the year of its fifth; every
  // fourth a sale; one in 5,000 a draft.
  TRY(conn.execute(counted +
                       "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number,"
                       " voucher_date, status, created_at, updated_at)"
                       " SELECT " KORVA_BENCH_ID("bench_voucher_ids", "n.i") ", ?2,"
                       " CASE i * 5 / ?1 WHEN 0 THEN ?3 WHEN 1 THEN ?4 WHEN 2 THEN ?5 WHEN 3 THEN ?6 ELSE ?7 END,"
                       " CASE WHEN i % 4 = 0 THEN 'SALES' ELSE 'JOURNAL' END, printf('%d', i),"
                       " date('2020-04-01', printf('+%d days', i * 1825 / ?1)),"
                       " CASE WHEN i % 5000 = 7 THEN 'DRAFT' ELSE 'POSTED' END,"
                       " '2020-04-01T00:00:00Z', '2020-04-01T00:00:00Z' FROM n",
                   {vouchers, company, years[0], years[1], years[2], years[3], years[4]}));
  // Three entries: one debit, two credits making it up.
  TRY(conn.execute(counted +
                       "INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise, credit_paise, line_order)"
                       " SELECT " KORVA_BENCH_UUID ", " KORVA_BENCH_ID("bench_voucher_ids", "n.i / 3") ","
                       " " KORVA_BENCH_ID("bench_ledger_ids", "(n.i / 3 * 7 + n.i % 3 * 131) % 1000") ","
                       " CASE i % 3 WHEN 0 THEN 30000 + (i / 3) % 1000 ELSE 0 END,"
                       " CASE i % 3 WHEN 1 THEN (30000 + (i / 3) % 1000) / 2"
                       "  WHEN 2 THEN 30000 + (i / 3) % 1000 - (30000 + (i / 3) % 1000) / 2 ELSE 0 END,"
                       " i % 3 FROM n",
                   {vouchers * 3}));
  // Two movements: five units in, one out.
  TRY(conn.execute(counted +
                       "INSERT INTO inventory_movements (id, voucher_id, item_id, movement_type, quantity_scaled,"
                       " movement_date, created_at, godown_id)"
                       " SELECT " KORVA_BENCH_UUID ", " KORVA_BENCH_ID("bench_voucher_ids", "n.i / 2") ","
                       " " KORVA_BENCH_ID("bench_item_ids", "n.i % 1000") ","
                       " CASE i % 2 WHEN 0 THEN 'PURCHASE_IN' ELSE 'SALE_OUT' END,"
                       " CASE i % 2 WHEN 0 THEN 5000 ELSE 1000 END,"
                       " date('2020-04-01', printf('+%d days', i / 2 * 1825 / ?2)), '2020-04-01T00:00:00Z', " KORVA_BENCH_GODOWN
                       " FROM n",
                   {vouchers * 2, vouchers}));
  TRY(conn.execute("INSERT INTO voucher_inventory_lines (id, voucher_id, item_id, quantity_scaled, rate_paise,"
                   " amount_paise, line_order, godown_id)"
                   " SELECT " KORVA_BENCH_UUID ", voucher_id, item_id, quantity_scaled, 600,"
                   " quantity_scaled * 600 / 1000, 0, godown_id FROM inventory_movements"));
  TRY(conn.execute("INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference,"
                   " bill_date, due_date, source_voucher_id, amount_paise, created_at)"
                   " SELECT " KORVA_BENCH_UUID ", ?1, e.ledger_id, 'NEW_REF', v.voucher_number, v.voucher_date,"
                   " v.voucher_date, v.id, e.debit_paise, '2020-04-01T00:00:00Z'"
                   " FROM vouchers v JOIN voucher_entries e ON e.voucher_id = v.id AND e.line_order = 0"
                   " WHERE v.voucher_type = 'SALES'",
                   {company}));
  TRY(conn.execute("INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference,"
                   " source_voucher_id, against_bill_id, amount_paise, created_at)"
                   " SELECT " KORVA_BENCH_UUID ", company_id, party_ledger_id, 'AGAINST_REF', bill_reference,"
                   " source_voucher_id, id, amount_paise / 2, created_at FROM bill_allocations"
                   " WHERE reference_type = 'NEW_REF' AND CAST(bill_reference AS INTEGER) % 8 = 0"));
  TRY_OK(conn.exec_script("DROP TABLE bench_ledger_ids; DROP TABLE bench_item_ids; DROP TABLE bench_voucher_ids"));
  TRY_OK(txn.commit());
  TRY_OK(conn.exec_script("ANALYZE"));
  return conn.exec_script("PRAGMA foreign_keys = ON");
}

struct YearEndBooks : BenchCompany {
  std::vector<std::string> years;  // 2020-21 .. 2024-25

  explicit YearEndBooks(int64_t vouchers) : BenchCompany("Bench Traders", 2020) {
    if (company.empty()) return;
    years.push_back(json::parse(call("list_financial_years", {{"companyId", company}}).body)[0]["id"]);
    for (int y = 2021; y <= 2024; ++y) {
      Reply made = call("create_financial_year",
                        {{"input",
                          {{"company_id", company},
                           {"start_date", std::to_string(y) + "-04-01"},
                           {"end_date", std::to_string(y + 1) + "-03-31"},
                           {"set_current", y == 2024}}}});
      if (!made.ok) {
        failure = made.body;
        return;
      }
      years.push_back(json::parse(made.body)["id"]);
    }
    auto raw = company_file();
    if (!raw) return;
    if (auto written = write_year_end_books(*raw, company, years, vouchers); !written) {
      failure = written.error().debug();
      return;
    }
    failure.clear();
  }
  json last_year() { return {{"companyId", company}, {"fyId", years.back()}}; }

  // Puts the years back as they were before a closing of the last year.
  bool undo_close() {
    if (!call("reopen_financial_year", last_year()).ok) return false;
    if (!call("set_current_financial_year", {{"companyId", company}, {"id", years.back()}}).ok) return false;
    auto m = app.app->master.lock();
    return m->execute("DELETE FROM financial_years WHERE company_id = ?1 AND start_date = '2025-04-01'", {company})
        .has_value();
  }
};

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

#undef KORVA_BENCH_UUID
#undef KORVA_BENCH_ID
#undef KORVA_BENCH_GODOWN

}  // namespace
}  // namespace korva
