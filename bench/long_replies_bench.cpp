// The memory a long reply costs: the ledger report of the busiest ledger,
// the GST sales and purchase registers, each over the whole five years of
// the books, the e-Way Bill list and the expiry report (an e-Way Bill for
// every other voucher, a batch with an expiry date for every other one), written as the HTTP host sends them (into
// a sink that only counts the bytes). Reported per reply: the growth of the
// process's resident peak while one reply is written, its size, and beside
// them the same growth when the report is read whole and encoded into one
// text, as these commands answered before their replies were streamed.
//
// The size is KORVA_BENCH_LONG_VOUCHERS (default 50,000 vouchers: a fifth
// random journals, the rest GST invoices and notes, over five years). The
// books are generated once per run by tests/support/random_books.h and
// inserted straight into the company file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "codec/field_codec.h"
#include "commands/compliance/compliance_records.h"
#include "core/timestamp.h"
#include "gstr_year_books.h"
#include "reports/gst_registers.h"
#include "reports/ledger_report.h"
#include "reports/stock_reports.h"
#include "support/random_books.h"

namespace korva::long_replies_bench {
namespace {

using json = nlohmann::json;

constexpr const char* kFrom = "2020-04-01";
constexpr const char* kTo = "2025-03-31";

int64_t bench_vouchers() {
  const char* text = std::getenv("KORVA_BENCH_LONG_VOUCHERS");
  return text ? std::atoll(text) : 50000;
}

struct LongBooks : BenchCompany {
  std::string busiest_ledger;

  explicit LongBooks(int64_t vouchers) : BenchCompany("Bench Traders", 2020) {
    if (company.empty()) return;
    const testing::RandomBooks books = testing::make_random_books({.seed = 63,
                                                                   .ledgers = 1000,
                                                                   .vouchers = vouchers / 5,
                                                                   .first_date = kFrom,
                                                                   .days = 1826,
                                                                   .gst_documents = vouchers - vouchers / 5});
    auto raw = company_file();
    if (!raw || !testing::insert_random_books(*raw, company, books)) return;
    const std::string now = now_rfc3339();
    if (!raw->execute("INSERT INTO items (id, company_id, name, unit_id, created_at, updated_at) VALUES"
                      " ('BATCHED', ?1, 'Batched Item', (SELECT id FROM units_of_measure LIMIT 1), ?2, ?2)",
                      {company, now}) ||
        !raw->execute("INSERT INTO item_batches (id, company_id, item_id, batch_number, expiry_date,"
                      " opening_qty_milli, created_at) SELECT 'B' || rowid, ?1, 'BATCHED', 'LOT-' || rowid,"
                      " date(voucher_date, '+400 days'), 1000, ?2 FROM vouchers WHERE rowid % 2 = 0",
                      {company, now}) ||
        !raw->execute("INSERT INTO eway_bill_records (id, company_id, source_voucher_id, provider, eway_bill_number,"
                      " ship_to, transporter_name, vehicle_number, distance_km, generated_at, valid_until, created_at)"
                      " SELECT 'W' || rowid, ?1, id, 'MOCK', printf('%012d', rowid), 'Warehouse 4, Pune',"
                      " 'Road Carriers', 'MH12AB1234', 120, ?2, ?2, ?2 FROM vouchers WHERE rowid % 2 = 1",
                      {company, now}) ||
        !raw->exec_script("ANALYZE"))
      return;
    auto busiest = raw->query_text(
        "SELECT ledger_id FROM voucher_entries GROUP BY "
        "ledger_id ORDER BY COUNT(*) DESC LIMIT 1",
        {});
    if (!busiest) return;
    busiest_ledger = *busiest;
    failure.clear();
  }
};

LongBooks& books() {
  static LongBooks b(bench_vouchers());
  return b;
}

// The growth of the resident peak while `write` runs once, the caches warm.
template <class Write>
double peak_growth_of(Write&& write) {
  std::ofstream("/proc/self/clear_refs") << "5";
  const double before = bench::peak_mb();
  write();
  return bench::peak_mb() - before;
}

// `whole` reads the report whole on the connection and encodes it; 0 bytes
// on failure.
using WholeReply = std::function<size_t(const db::Connection&)>;

template <class T>
size_t encoded_size(const Result<T>& report) {
  return report ? codec::encode_json(*report).size() : 0;
}

void run_reply(benchmark::State& state, std::string_view command, json args, const WholeReply& whole) {
  LongBooks& b = books();
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  auto raw = b.company_file();
  if (!raw) return state.SkipWithError("company file did not open");
  // Each way is measured after a first call of its own, which warms the
  // caches of its connection.
  if (b.stream(command, args) == 0) return state.SkipWithError("the command failed");
  size_t bytes = 0;
  double growth = 0;
  for (auto _ : state) {
    growth = std::max(growth, peak_growth_of([&] { bytes = b.stream(command, args); }));
    if (bytes == 0) return state.SkipWithError("the command failed");
  }
  size_t whole_bytes = whole(*raw);
  const double whole_growth = peak_growth_of([&] { whole_bytes = whole(*raw); });
  if (whole_bytes != bytes) return state.SkipWithError("the whole reply differs in size from the streamed one");
  state.counters["peak_growth_MB"] = growth;
  state.counters["whole_peak_growth_MB"] = whole_growth;
  state.counters["reply_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  state.counters["vouchers"] = static_cast<double>(bench_vouchers());
}

void LongLedgerReport(benchmark::State& state) {
  const std::string ledger = books().busiest_ledger;
  run_reply(state, "get_ledger_report", {{"ledgerId", ledger}, {"fromDate", kFrom}, {"toDate", kTo}},
            [&](const db::Connection& conn) {
              return encoded_size(ledger_statement(conn, books().company, ledger, kFrom, kTo));
            });
}
void LongGstSalesRegister(benchmark::State& state) {
  run_reply(state, "get_gst_sales_register", {{"fromDate", kFrom}, {"toDate", kTo}},
            [](const db::Connection& conn) { return encoded_size(gst_register_rows(conn, kGstSales, kFrom, kTo)); });
}
void LongGstPurchaseRegister(benchmark::State& state) {
  run_reply(state, "get_gst_purchase_register", {{"fromDate", kFrom}, {"toDate", kTo}}, [](const db::Connection& conn) {
    return encoded_size(gst_register_rows(conn, kGstPurchases, kFrom, kTo));
  });
}

void LongEwayBillList(benchmark::State& state) {
  run_reply(state, "list_eway_bills", json::object(), [](const db::Connection& conn) {
    return encoded_size(
        conn.query_all<EwayBillRecord>("SELECT * FROM eway_bill_records ORDER BY created_at DESC, id DESC"));
  });
}
void LongExpiryReport(benchmark::State& state) {
  run_reply(state, "get_expiry_report", {{"asOfDate", "2024-01-01"}},
            [](const db::Connection& conn) { return encoded_size(expiry_rows(conn, "2024-01-01")); });
}

BENCHMARK(LongLedgerReport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(LongGstSalesRegister)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(LongGstPurchaseRegister)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(LongEwayBillList)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(LongExpiryReport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace korva::long_replies_bench
