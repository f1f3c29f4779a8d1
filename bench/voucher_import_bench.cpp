// The CSV voucher import at its row limit: a file of 5,000 vouchers in
// 20,000 rows (2,500 sales invoices of six lines, 2,500 receipts of two
// entries) validated and then committed through the dispatcher into a
// company that already holds 100k sales invoices with outside references.
// Each voucher costs one duplicate query, whose plan is shown as the label,
// and its feature's prepare operation; the vouchers post through the
// engine's batch, all in one transaction.
#include <benchmark/benchmark.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "bench_books.h"
#include "bench_support.h"
#include "gstr_year_books.h"

namespace korva::voucher_import_bench {
namespace {

using json = nlohmann::json;

// Bound as ?1 in each bulk insert below, so the seed is 100,000 vouchers with two entries each,
// 200,000 entry rows in all.
constexpr int64_t kOldVouchers = 100'000;
// The row count follows from these: 2,500 × 6 + 2,500 × 2 = 20,000. Their voucher total, 5,000, is
// also what the commit must report as success_count.
constexpr int kInvoices = 2'500, kReceipts = 2'500, kLinesPerInvoice = 6;

// Seeds the books with direct SQL. Every early return skips the final failure.clear(), so whatever
// text the base class left in `failure` stays there for the benchmark to test before it runs.
struct ImportBooks : SalesBenchCompany {
  ImportBooks()
      : SalesBenchCompany({.name = "Acme Traders", .group = "Sundry Debtors", .party_type = "CUSTOMER",
                           .state = "Maharashtra"}) {
    if (customer.empty()) return;
    // Makes "Item 0" to "Item 5", the names voucher_file writes in its item column; the two must
    // change together.
    for (int i = 0; i < kLinesPerInvoice; ++i)
      if (!create_stock_item("Item " + std::to_string(i))) return;
    auto raw = company_file();
    // The receipts debit this ledger by name, so it must exist before the import.
    if (!raw || !insert_party_ledger(*raw, company, {.name = "HDFC Bank", .group = "Bank Accounts",
                                                     .party_type = "NONE"}))
      return;
    const std::string counted = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) ";
    // Voucher ids and entry ids are built from the same counter, which is how entries find their
    // voucher: i = 7 gives s000000007, with e000000007-0 debiting the customer 11800 paise and
    // e000000007-1 crediting Sales the same. i % 365 keeps dates between 2025-04-01 and
    // 2026-03-31. ANALYZE comes last so that the query planner's statistics count the seeded rows.
    if (!raw->execute(counted +
                          "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number,"
                          " voucher_date, reference_number, source, status, created_at, updated_at)"
                          " SELECT printf('s%09d', i), ?2, ?3, 'SALES', printf('OLD/%07d', i),"
                          " date('2025-04-01', printf('+%d days', i % 365)), printf('OLD-REF-%d', i), 'MANUAL',"
                          " 'POSTED', '2025-04-01T00:00:00Z', '2025-04-01T00:00:00Z' FROM n",
                      {kOldVouchers, company, year}) ||
        !raw->execute(counted +
                          "INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise, credit_paise,"
                          " line_order) SELECT printf('e%09d-0', i), printf('s%09d', i), ?2, 11800, 0, 0 FROM n",
                      {kOldVouchers, customer}) ||
        !raw->execute(counted +
                          "INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise, credit_paise,"
                          " line_order) SELECT printf('e%09d-1', i), printf('s%09d', i),"
                          " (SELECT id FROM ledgers WHERE name = 'Sales'), 0, 11800, 1 FROM n",
                      {kOldVouchers}) ||
        !raw->exec_script("ANALYZE"))
      return;
    failure.clear();
  }
};

// A fresh file: its references carry `prefix`, so no run is a duplicate.
std::string voucher_file(const std::string& prefix) {
  // Thirteen columns; the rows below rely on this order and leave unused cells empty.
  std::string out = "voucher_type,voucher_number,date,party,place_of_supply,item,qty,rate,discount,ledger,debit,"
                    "credit,narration\n";
  for (int v = 0; v < kInvoices; ++v) {
    // All six lines repeat the voucher number, while place of supply and narration are filled on
    // the first line only.
    const std::string head = "SALES," + prefix + "-INV-" + std::to_string(v) + ",2025-07-01,Acme Traders,";
    for (int l = 0; l < kLinesPerInvoice; ++l)
      out += head + (l == 0 ? "Maharashtra" : "") + ",Item " + std::to_string(l) + ",2,199.99,5,,,," +
             (l == 0 ? "Imported" : "") + "\n";
  }
  for (int v = 0; v < kReceipts; ++v) {
    // The seven commas after the date skip party through discount, so the next text lands in the
    // ledger column. The two rows balance: 1000.00 debit to the bank, 1000.00 credit to the party.
    const std::string head = "RECEIPT," + prefix + "-RCT-" + std::to_string(v) + ",2025-07-02,,,,,,,";
    out += head + "HDFC Bank,1000.00,,Received\n";
    out += head + "Acme Traders,,1000.00,\n";
  }
  return out;
}

void ImportVouchers5k(benchmark::State& state) {
  ImportBooks books;
  if (!books.failure.empty()) return state.SkipWithError(books.failure.c_str());
  double validate_ms = 0, commit_ms = 0, commit_cpu_ms = 0, peak = 0, file_mb = 0;
  int run = 0;
  for (auto _ : state) {
    // Building the file and its JSON arguments stays outside the benchmark's own time.
    state.PauseTiming();
    const std::string file = voucher_file("R" + std::to_string(run++));
    file_mb = static_cast<double>(file.size()) / (1024.0 * 1024.0);
    const json args = {{"financialYearId", books.year}, {"csvContent", file}};
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    const Reply validated = books.call("validate_voucher_import", args);
    validate_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    start = std::chrono::steady_clock::now();
    // CPU is sampled around the commit alone, so commit_cpu_ms can be set against commit_ms to
    // show how much of the wall time was spent computing.
    const double cpu_start = process_cpu_seconds();
    const Reply committed = books.call("commit_voucher_import", args);
    commit_cpu_ms = (process_cpu_seconds() - cpu_start) * 1000;
    commit_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Both replies are checked only after both timings are taken. The body is parsed only once
    // both calls succeeded, and a partial import counts as a failure.
    if (!validated.ok || !committed.ok || json::parse(committed.body)["success_count"] != kInvoices + kReceipts)
      return state.SkipWithError((validated.body + " / " + committed.body).c_str());
    peak = std::max(peak, bench::peak_mb());
  }
  // The duplicate check's plan, as the import asks it.
  std::string plan;
  if (auto raw = books.company_file()) {
    // Column 3 of EXPLAIN QUERY PLAN is the readable detail text. If the file can't be opened or
    // the query fails, the label stays empty and the timings still stand.
    auto steps = raw->query_all(
        "EXPLAIN QUERY PLAN SELECT 1 FROM vouchers WHERE company_id = ?1 AND voucher_type = 'SALES'"
        " AND reference_number = 'OLD-REF-7' AND status != 'CANCELLED'",
        {books.company}, [](const db::Row& r) { return r.text(3); });
    if (steps)
      for (const std::string& s : *steps) plan += (plan.empty() ? "" : "; ") + s;
  }
  state.SetLabel(plan);
  state.counters["validate_ms"] = validate_ms;
  state.counters["commit_ms"] = commit_ms;
  state.counters["commit_cpu_ms"] = commit_cpu_ms;
  // Validation is left out of this rate: a commit of 2,000 ms gives 5,000 / 2 = 2,500 vouchers per
  // second.
  state.counters["vouchers_per_s"] = (kInvoices + kReceipts) / (commit_ms / 1000.0);
  state.counters["peak_mb"] = peak;
  state.counters["file_mb"] = file_mb;
}
// One iteration, because each commit leaves 5,000 more vouchers in the books and a second would
// start from a larger company.
BENCHMARK(ImportVouchers5k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace korva::voucher_import_bench
