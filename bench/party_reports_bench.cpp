// Receivables and a party's open bills on books of 200k bills (five years,
// 1,000 parties, three bills in four settled), each through the dispatcher as
// the page calls it: gate, grant, the rows read, the reply.
//
// `/1` of the receivables is the plan the report replaced, kept here as the
// yardstick: one statement listing the bills, then one settlement sum per
// bill, both prepared once, straight on the connection. `/2` is the rows
// worked out whole and encoded into one text, as the command answered before
// its reply was written as its rows are read.
#include "bench_support.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "app/setup.h"
#include "auth/company_gate.h"
#include "auth/session.h"
#include "core/uuid.h"
#include "db/company_db.h"
#include "dispatch/dispatcher.h"
#include "reports/bill_ageing.h"
#include "bench_books.h"
#include "codec/field_codec.h"
#include "gstr_year_books.h"

namespace korva::party_reports_bench {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr const char* kAsOf = "2025-03-31";
// After the last settlement of the books: an as-of date with nothing dated
// after it, as the screens open on today.
constexpr const char* kAfterAll = "2025-07-31";

// One settlement sum per bill: the plan before the grouped query.
Reply per_bill_receivables(const db::Connection& conn) {
  auto bills = conn.prepare(
      "SELECT b.id, b.amount_paise FROM bill_allocations b JOIN ledgers l ON l.id = b.party_ledger_id"
      " JOIN vouchers v ON v.id = b.source_voucher_id"
      " WHERE b.reference_type = 'NEW_REF' AND v.voucher_type = ?1 AND b.bill_date <= ?2 ORDER BY b.bill_date");
  auto settled = conn.prepare(
      "SELECT COALESCE(SUM(ba.amount_paise), 0) FROM bill_allocations ba JOIN vouchers sv ON sv.id = ba.source_voucher_id"
      " WHERE ba.against_bill_id = ?1 AND sv.voucher_date <= ?2");
  if (!bills || !settled) return Reply::failure("prepare failed");
  const db::Value params[] = {"SALES", kAsOf};
  if (!bills->bind(params)) return Reply::failure("bind failed");
  int64_t open = 0;
  while (bills->step().value_or(false)) {
    const std::string id = *bills->row().text(0);
    const int64_t amount = *bills->row().i64(1);
    const db::Value p[] = {id, kAsOf};
    (void)settled->reset();
    (void)settled->bind(p);
    (void)settled->step();
    if (amount - *settled->row().i64(0) > 0) ++open;
  }
  return Reply::success(std::to_string(open));
}

// `/V/B/D` on books of B bills, as of the date D (as ReceivablesPage's
// below): V = 0 get_receivables through the dispatcher, written as the HTTP
// host sends it (into a sink that counts the bytes); 1 the per-bill plan
// (at the books' last bill date); 2 the rows worked out whole and encoded.
// peak_growth_MB is the growth of the resident peak over the calls.
void Receivables(benchmark::State& state) {
  BigBillBooks books(state.range(1));
  if (!books.failure.empty()) return state.SkipWithError(books.failure.c_str());
  const char* as_of = state.range(2) == 0 ? kAsOf : kAfterAll;
  auto conn = open_company_db(*books.app.app, books.company);
  if (!conn) return state.SkipWithError(conn.error().debug().c_str());
  std::ofstream("/proc/self/clear_refs") << "5";
  const double before = bench::peak_mb();
  if (state.range(0) == 0) {
    size_t bytes = 0;
    time_command_calls(state, [&] {
      bytes = books.stream("get_receivables", {{"asOfDate", as_of}});
      return bytes == 0 ? Reply::failure("the command failed") : Reply::success({});
    });
    state.counters["reply_bytes"] = static_cast<double>(bytes);
  } else if (state.range(0) == 1) {
    time_command_calls(state, [&] { return per_bill_receivables(*conn); });
  } else {
    time_command_calls(state, [&] {
      auto rows = bill_ageing_rows(*conn, "SALES", as_of);
      return rows ? Reply::success(codec::encode_json(*rows)) : Reply::failure(rows.error().debug());
    });
  }
  state.counters["peak_growth_MB"] = bench::peak_mb() - before;
}
BENCHMARK(Receivables)
    ->Args({0, 10'000, 0})
    ->Args({0, 200'000, 0})
    ->Args({0, 200'000, 1})
    ->Args({1, 200'000, 0})
    ->Args({2, 10'000, 0})
    ->Args({2, 200'000, 0})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// The screens' paged form of the receivables on books of B bills: `/0/B` the
// first page of 50 with the totals beside it, `/1/B` the totals alone (a page
// of one row, as the dashboard asks), `/2/B` a page found by a search for one
// party, `/3/B` one found by a search for a piece of the references (a hundred
// bills' at 200k, none at 10k). `/D` is the as-of date: 0 the books' last bill
// date (bills settled after it are read again), 1 a date after every
// settlement.
void ReceivablesPage(benchmark::State& state) {
  BigBillBooks books(state.range(1));
  if (!books.failure.empty()) return state.SkipWithError(books.failure.c_str());
  const json filter = state.range(0) == 2   ? json{{"search", "Party 000007"}}
                      : state.range(0) == 3 ? json{{"search", "inv/0001234"}}
                                            : json::object();
  const json page = {{"limit", state.range(0) == 1 ? 1 : 50}};
  const char* as_of = state.range(2) == 0 ? kAsOf : kAfterAll;
  time_command_calls(state, [&] {
    return books.call("get_receivables_page", {{"asOfDate", as_of}, {"filter", filter}, {"page", page}});
  });
}
BENCHMARK(ReceivablesPage)
    ->ArgsProduct({{0, 1, 2, 3}, {10'000, 200'000}, {0, 1}})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// The receivables and payables totals the dashboard and the year-end summary
// read, on books of B bills, straight on the connection; `/D` as above.
void OutstandingTotals(benchmark::State& state) {
  BigBillBooks books(state.range(0));
  if (!books.failure.empty()) return state.SkipWithError(books.failure.c_str());
  auto conn = open_company_db(*books.app.app, books.company);
  if (!conn) return state.SkipWithError(conn.error().debug().c_str());
  time_command_calls(state, [&] {
    auto totals = outstanding_totals(*conn, state.range(1) == 0 ? kAsOf : kAfterAll);
    return totals ? Reply::success(std::to_string(totals->receivables_paise.paise()))
                  : Reply::failure(totals.error().debug());
  });
}
BENCHMARK(OutstandingTotals)
    ->ArgsProduct({{10'000, 200'000}, {0, 1}})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// PostReceipt/B: `create_simple_voucher`, a receipt settling one open sales
// bill of the books of B bills in full, dated the year's last day (after the
// bill, as most receipts are), through the dispatcher as the page sends it;
// each call settles another bill. The settlement rewrites the bill's kept
// steps and adds a kept bill row.
void PostReceipt(benchmark::State& state) {
  BigBillBooks books(state.range(0));
  if (!books.failure.empty()) return state.SkipWithError(books.failure.c_str());
  const auto year = books.year_id();
  Result<std::string> cash = std::unexpected(AppError::db_no_rows());
  Result<std::vector<std::tuple<std::string, std::string, int64_t>>> bills = std::unexpected(AppError::db_no_rows());
  {
    // Given back before the timed calls, which then reuse the kept one.
    auto conn = open_company_db(*books.app.app, books.company);
    if (!year || !conn) return state.SkipWithError("no year or connection");
    cash = conn->query_text("SELECT id FROM ledgers WHERE name = 'Cash'");
    // Bills never settled (one in four of the sales), oldest first.
    bills = conn->query_all(
        "SELECT bill_id, party_ledger_id, amount_paise FROM kept_open_bills WHERE sale = 1 AND settled_paise = 0"
        " AND bill_date < '2025-03-31' ORDER BY bill_date, bill_rowid",
        {}, [](const db::Row& r) -> Result<std::tuple<std::string, std::string, int64_t>> {
          return std::tuple{TRY(r.text(0)), TRY(r.text(1)), TRY(r.i64(2))};
        });
  }
  if (!cash || !bills || bills->size() < static_cast<size_t>(state.max_iterations))
    return state.SkipWithError("too few open bills");
  size_t next = 0;
  time_command_calls(state, [&] {
    const auto& [bill, party, amount] = (*bills)[next++];
    const json input = {
        {"voucher_type", "RECEIPT"},
        {"financial_year_id", *year},
        {"voucher_date", "2025-03-31"},
        {"entries", {{{"ledger_id", *cash}, {"debit_paise", amount}, {"credit_paise", 0}},
                     {{"ledger_id", party}, {"debit_paise", 0}, {"credit_paise", amount}}}},
        {"allocations", {{{"against_bill_id", bill}, {"amount_paise", amount}}}}};
    return books.call("create_simple_voucher", {{"input", input}});
  });
}
BENCHMARK(PostReceipt)->Arg(10'000)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);

// The 200 bills of one party, every settlement counted.
void OutstandingBillsForParty(benchmark::State& state) {
  BigBillBooks books(200'000);
  if (!books.failure.empty()) return state.SkipWithError(books.failure.c_str());
  time_command_calls(state,
                     [&] { return books.call("get_outstanding_bills_for_party", {{"partyLedgerId", "P000007"}}); });
}
BENCHMARK(OutstandingBillsForParty)->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korva::party_reports_bench
