// The reports that read kept balances, and a stock posting, on small and
// large books written as the program writes them: random UUID ids for every
// ledger, voucher, entry, item and movement (short sequential ids keep every
// index dense and flatter a real book), ten years of dates, 2,000 ledgers and
// 1,000 stock items. Every sale and purchase moves one item in the main
// godown; the kept tables fill through their triggers as the rows go in.
// Half the vouchers are journals, half GST sales, purchases and notes.
//
// KeptReport/<report>/V: the command through the dispatcher on books of V
// vouchers (about three entries each; V = 10,000 and KORVA_BENCH_LARGE,
// default 200,000), p50 and p95 of its calls after a first call (first_ms)
// that keeps each item's costing state for the valuations.
// KeptPostTenLines/V: a sale of ten items (ten movements, the negative-stock
// check on) and two entries, straight to the engine on one connection;
// `faults_per_call` is the process's page faults over the postings divided by
// them (a fresh connection's first touches of its cache and of the mapped file).
// EntryScanMapped/V/{0,1}: one GROUP BY of every posted entry per ledger (what
// the trial balance read before the kept balances) with the file read through
// read() (0) and memory-mapped (1).
// KeptPeerHledgerBal/V: `hledger balance` of the same books from a journal.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench_support.h"
#include "db/company_db.h"
#include "dispatch/dispatcher.h"
#include "engine/voucher_engine.h"
#include "support/random_books.h"

namespace korva::kept_balances_bench {
namespace {

using json = nlohmann::json;

constexpr int kItems = 1000;

int64_t large_vouchers() {
  const char* text = std::getenv("KORVA_BENCH_LARGE");
  return text ? std::atoll(text) : 200000;
}

struct UuidBooks : BenchCompany {
  std::string year, customer, sales;
  std::filesystem::path hledger_file;  // the same books as an hledger journal
  std::vector<std::string> items;
  double written_seconds = 0;

  explicit UuidBooks(int64_t vouchers) : BenchCompany("Bench Traders", 2025) {
    if (company.empty()) return;
    const auto start = std::chrono::steady_clock::now();
    auto y = year_id();
    if (!y) return;
    year = *y;
    auto raw = company_file();
    if (!raw) return;
    if (auto written = write(*raw, vouchers); !written) {
      failure = written.error().debug();
      return;
    }
    written_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    failure.clear();
  }

  Status write(const db::Connection& conn, int64_t vouchers) {
    const testing::RandomBooks books = testing::make_random_books(
        {.seed = 63,
         .ledgers = 2000,
         .vouchers = vouchers / 2,
         .first_date = "2016-04-01",
         .days = 3652,
         .gst_documents = vouchers - vouchers / 2});
    hledger_file = dir / "books.journal";
    std::ofstream(hledger_file) << testing::hledger_journal(books);
    auto txn = TRY(db::Transaction::begin(conn));
    std::vector<std::string> ledger_ids;
    for (const testing::RandomLedger& l : books.ledgers) {
      ledger_ids.push_back(new_uuid_v4());
      TRY(conn.execute("INSERT INTO ledgers (id, company_id, name, group_id, opening_balance_paise,"
                       " opening_balance_type, party_type, created_at, updated_at)"
                       " VALUES (?1, ?2, ?3, (SELECT id FROM account_groups WHERE name = ?4), ?5, ?6, ?7, 't', 't')",
                       {ledger_ids.back(), company, l.name, l.group, l.opening_paise,
                        l.opening_debit ? "DEBIT" : "CREDIT", l.party_type}));
    }
    customer = ledger_ids.front();
    sales = TRY(conn.query_text("SELECT id FROM ledgers WHERE name = 'Sales'"));
    const std::string pcs = TRY(conn.query_text("SELECT id FROM units_of_measure WHERE code = 'PCS'"));
    const std::string godown = TRY(conn.query_text("SELECT id FROM godowns WHERE is_system = 1"));
    for (int i = 0; i < kItems; ++i) {
      items.push_back(new_uuid_v4());
      TRY(conn.execute("INSERT INTO items (id, company_id, name, unit_id, track_inventory, opening_qty_milli,"
                       " opening_value_paise, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 1, 100000000,"
                       " 1000000000, 't', 't')",
                       {items.back(), company, "Item " + std::to_string(i), pcs}));
    }
    auto voucher = TRY(conn.prepare(
        "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date, status,"
        " created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'POSTED', 't', 't')"));
    auto entry = TRY(conn.prepare(
        "INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise, credit_paise, line_order)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
    auto movement = TRY(conn.prepare(
        "INSERT INTO inventory_movements (id, voucher_id, item_id, movement_type, quantity_scaled, movement_date,"
        " created_at, godown_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 't', ?7)"));
    for (size_t i = 0; i < books.vouchers.size(); ++i) {
      const testing::RandomVoucher& v = books.vouchers[i];
      const std::string id = new_uuid_v4();
      const db::Value vp[] = {id, company, year, v.type, v.type + "/" + std::to_string(i), v.date};
      TRY_OK(voucher.bind(vp));
      TRY(voucher.step());
      TRY_OK(voucher.reset());
      for (size_t k = 0; k < v.entries.size(); ++k) {
        const testing::RandomEntry& e = v.entries[k];
        const db::Value ep[] = {new_uuid_v4(), id, ledger_ids[e.ledger], e.debit_paise, e.credit_paise,
                                static_cast<int64_t>(k)};
        TRY_OK(entry.bind(ep));
        TRY(entry.step());
        TRY_OK(entry.reset());
      }
      if (v.type != "SALES" && v.type != "PURCHASE") continue;
      const bool sale = v.type == "SALES";
      const db::Value mp[] = {new_uuid_v4(),
                              id,
                              items[(i * 7919) % kItems],
                              sale ? "SALE_OUT" : "PURCHASE_IN",
                              static_cast<int64_t>(sale ? 1000 : 3000),
                              v.date,
                              godown};
      TRY_OK(movement.bind(mp));
      TRY(movement.step());
      TRY_OK(movement.reset());
    }
    TRY_OK(txn.commit());
    return conn.exec_script("PRAGMA analysis_limit = 1000; ANALYZE;");
  }
};

// Each book has its own data folder and owner, signed in again when the book
// is asked for (writing another signed its own owner in); each row ends by
// stopping the program on the books (stop_books).
KeptBooks<int64_t, UuidBooks>& kept_books() {
  static KeptBooks<int64_t, UuidBooks> all;
  return all;
}

UuidBooks& books(int64_t vouchers) {
  return kept_books().get(vouchers, [&] { return std::make_unique<UuidBooks>(vouchers); });
}

void stop_books(const benchmark::State&) { kept_books().stop(); }

void KeptReport(benchmark::State& state, std::string_view command, json args) {
  UuidBooks& b = books(state.range(0));
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  // The first call, untimed by the loop: it keeps what later calls read.
  const auto start = std::chrono::steady_clock::now();
  const auto first = b.call(command, args);
  if (!first.ok) return state.SkipWithError(first.body.c_str());
  state.counters["first_ms"] =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  time_command_calls(state, [&] { return b.call(command, args); });
  state.counters["vouchers"] = static_cast<double>(state.range(0));
  state.counters["written_s"] = b.written_seconds;
}

void KeptPostTenLines(benchmark::State& state) {
  UuidBooks& b = books(state.range(0));
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  auto path = company_db_path(b.app.app->paths, b.company);
  if (!path) return state.SkipWithError(path.error().debug().c_str());
  auto conn = open_company_db_file(*path, b.company);
  if (!conn) return state.SkipWithError(conn.error().debug().c_str());
  const PostingScope scope{b.company, "2025-04-01", "2026-03-31", false, false};
  std::vector<double> us;
  size_t n = 0;
  const double faults = process_page_faults();
  for (auto _ : state) {
    VoucherDraft d;
    d.financial_year_id = b.year;
    d.voucher_type = VoucherType::Sales;
    d.voucher_date = "2026-03-31";
    d.entries = {{b.customer, Money(118000), Money(0), std::nullopt, std::nullopt},
                 {b.sales, Money(0), Money(118000), std::nullopt, std::nullopt}};
    for (int k = 0; k < 10; ++k)
      d.movements.push_back({b.items[(n * 10 + k) % kItems], "SALE_OUT", Quantity(1000), std::nullopt, std::nullopt,
                             std::nullopt});
    ++n;
    const auto start = std::chrono::steady_clock::now();
    auto v = create_voucher(*conn, scope, d);
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (!v) return state.SkipWithError(v.error().debug().c_str());
  }
  state.counters["faults_per_call"] = (process_page_faults() - faults) / static_cast<double>(us.size());
  report_percentiles(state, us);
  state.counters["vouchers"] = static_cast<double>(state.range(0));
}

void EntryScanMapped(benchmark::State& state) {
  UuidBooks& b = books(state.range(0));
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  auto path = company_db_path(b.app.app->paths, b.company);
  if (!path) return state.SkipWithError(path.error().debug().c_str());
  auto conn = open_company_db_file(*path, b.company);
  if (!conn) return state.SkipWithError(conn.error().debug().c_str());
  if (state.range(1) == 0 && !conn->exec_script("PRAGMA mmap_size = 0")) return state.SkipWithError("no pragma");
  for (auto _ : state) {
    auto rows = conn->query_all(
        "SELECT e.ledger_id, SUM(e.debit_paise), SUM(e.credit_paise) FROM vouchers v JOIN voucher_entries e"
        " ON e.voucher_id = v.id WHERE v.status = 'POSTED' GROUP BY e.ledger_id",
        {}, [](const db::Row& r) { return r.i64(1); });
    if (!rows) return state.SkipWithError(rows.error().debug().c_str());
    benchmark::DoNotOptimize(rows->size());
  }
  state.counters["vouchers"] = static_cast<double>(state.range(0));
}

// hledger's balance report of the same books, a fresh process reading the
// whole journal each time.
void KeptPeerHledgerBal(benchmark::State& state) {
  UuidBooks& b = books(state.range(0));
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  for (auto _ : state)
    if (!testing::run_peer({"hledger", "-f", b.hledger_file.string(), "balance"}, b.dir / "peer.out"))
      return state.SkipWithError("hledger did not run (is it installed?)");
  state.counters["vouchers"] = static_cast<double>(state.range(0));
}

void register_all() {
  struct Report {
    const char* name;
    const char* command;
    json args;
  };
  const Report reports[] = {
      {"TrialBalance", "get_trial_balance", {{"asOfDate", nullptr}}},
      {"TrialBalanceAsOf", "get_trial_balance", {{"asOfDate", "2024-11-17"}}},
      {"ProfitAndLoss", "get_profit_and_loss", {{"fromDate", "2025-04-01"}, {"toDate", "2026-03-31"}}},
      {"BalanceSheet", "get_balance_sheet", {{"asOfDate", "2026-03-31"}, {"periodFromDate", "2025-04-01"}}},
      {"Dashboard", "get_dashboard_summary", {{"fromDate", "2025-04-01"}, {"toDate", "2026-03-31"}}},
      {"StockSummary", "get_stock_summary", {{"godownId", nullptr}}},
      {"StockValuationMidMonth", "get_stock_valuation_report", {{"method", "WEIGHTED_AVERAGE"}, {"asOfDate", "2026-03-17"}}},
      {"StockValuationFifo", "get_stock_valuation_report", {{"method", "FIFO"}, {"asOfDate", "2026-03-31"}}},
      {"Receivables", "get_receivables", {{"asOfDate", "2026-03-31"}}},
      {"GstSalesRegisterMonth", "get_gst_sales_register", {{"fromDate", "2026-03-01"}, {"toDate", "2026-03-31"}}},
      {"Gstr3bWorkingMonth", "get_gstr3b_working", {{"fromDate", "2026-03-01"}, {"toDate", "2026-03-31"}}},
  };
  const int64_t sizes[] = {10000, large_vouchers()};
  for (const Report& r : reports)
    for (int64_t v : sizes)
      benchmark::RegisterBenchmark((std::string("KeptReport/") + r.name).c_str(),
                                   [r](benchmark::State& s) { KeptReport(s, r.command, r.args); })
          ->Arg(v)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Iterations(20)
          ->Teardown(stop_books);
  for (int64_t v : sizes) {
    benchmark::RegisterBenchmark("KeptPostTenLines", KeptPostTenLines)
        ->Arg(v)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(200)
        ->Teardown(stop_books);
    benchmark::RegisterBenchmark("KeptPeerHledgerBal", KeptPeerHledgerBal)
        ->Arg(v)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3)
        ->Teardown(stop_books);
    benchmark::RegisterBenchmark("EntryScanMapped", EntryScanMapped)
        ->Args({v, 0})
        ->Args({v, 1})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5)
        ->Teardown(stop_books);
  }
}

const bool registered = (register_all(), true);

}  // namespace
}  // namespace korva::kept_balances_bench
