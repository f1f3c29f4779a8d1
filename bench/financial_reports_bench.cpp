// The financial reports on large books, whole commands through the
// dispatcher as the page calls them, beside `hledger bal` and `ledger bal`
// reading the same books from a journal.
//
// The size is KORVA_BENCH_VOUCHERS (default 50,000 vouchers; the target
// books are 500,000 vouchers, about 1.5M entries, over 1,000 ledgers and
// five years). The books are generated once per run by tests/support/
// random_books.h and inserted straight into the company file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "bench_support.h"
#include "db/company_db.h"
#include "dispatch/dispatcher.h"
#include "support/random_books.h"

namespace korva::financial_reports_bench {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

int64_t bench_vouchers() {
  const char* text = std::getenv("KORVA_BENCH_VOUCHERS");
  return text ? std::atoll(text) : 50000;
}

// A data folder with its owner signed in, one company holding the random
// books, and the same books as two journals (with and without hledger's
// account types).
struct LargeBooks : BenchCompany {
  fs::path hledger_file, ledger_file;

  explicit LargeBooks(int64_t vouchers) : BenchCompany("Bench Traders", 2020) {
    if (company.empty()) return;
    const testing::RandomBooks books = testing::make_random_books(
        {.seed = 500, .ledgers = 1000, .vouchers = vouchers, .first_date = "2020-04-01", .days = 1826});
    {
      auto raw = company_file();
      if (!raw || !testing::insert_random_books(*raw, company, books)) return;
    }
    hledger_file = dir / "books.journal";
    ledger_file = dir / "books.ledger";
    std::ofstream(hledger_file) << testing::hledger_journal(books);
    std::ofstream(ledger_file) << testing::hledger_journal(books, false);
    failure.clear();
  }
};

LargeBooks& books() {
  static LargeBooks b(bench_vouchers());
  return b;
}

void run_report(benchmark::State& state, std::string_view command, json args) {
  LargeBooks& b = books();
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  args["companyId"] = b.company;
  size_t bytes = 0;
  for (auto _ : state) {
    Reply r = b.call(command, args);
    if (!r.ok) return state.SkipWithError(r.body.c_str());
    bytes = r.body.size();
  }
  state.counters["reply_bytes"] = static_cast<double>(bytes);
  state.counters["vouchers"] = static_cast<double>(bench_vouchers());
}

void ReportTrialBalance(benchmark::State& state) { run_report(state, "get_trial_balance", {{"asOfDate", nullptr}}); }
void ReportTrialBalanceAsOf(benchmark::State& state) {
  run_report(state, "get_trial_balance", {{"asOfDate", "2023-03-31"}});
}
void ReportBalanceSheet(benchmark::State& state) {
  run_report(state, "get_balance_sheet", {{"asOfDate", "2025-03-31"}, {"periodFromDate", "2024-04-01"}});
}
void ReportDayBookYear(benchmark::State& state) {
  run_report(state, "get_day_book", {{"fromDate", "2024-04-01"}, {"toDate", "2025-03-31"}, {"voucherType", nullptr}});
}
void ReportLedgerYear(benchmark::State& state) {
  run_report(state, "get_ledger_report",
             {{"ledgerId", "rl00000007"}, {"fromDate", "2024-04-01"}, {"toDate", "2025-03-31"}});
}

// The peers, each a fresh process reading the whole journal.
void PeerBalance(benchmark::State& state, const char* program) {
  LargeBooks& b = books();
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  const fs::path& file = std::string_view(program) == "ledger" ? b.ledger_file : b.hledger_file;
  for (auto _ : state)
    if (!testing::run_peer({program, "-f", file.string(), "balance"}, b.dir / "peer.out"))
      return state.SkipWithError("the peer did not run (is it installed?)");
}
void PeerHledgerBal(benchmark::State& state) { PeerBalance(state, "hledger"); }
void PeerLedgerBal(benchmark::State& state) { PeerBalance(state, "ledger"); }

BENCHMARK(ReportTrialBalance)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(ReportTrialBalanceAsOf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(ReportBalanceSheet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(ReportDayBookYear)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(ReportLedgerYear)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(PeerHledgerBal)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(PeerLedgerBal)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace korva::financial_reports_bench
