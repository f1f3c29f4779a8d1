// The compliance work a sales posting and a voucher edit carry.
//
// Posting: 2,000 invoices on one date with the e-Invoice mode MANUAL (the
// queue returns before any look-up) and ASK (eligibility judged, one job
// queued per invoice). The per-posting cost must not grow with the day's
// invoices: the first and last hundred postings are reported side by side.
//
// Editing: an invoice edited on a company holding 100k e-Invoice and 100k
// e-Way Bill records of other vouchers. The engine's guard and the
// eligibility look-ups of a voucher's generated records must find their
// answer in the records' voucher index, not by reading every record.
#include "bench_books.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <numeric>
#include <string>
#include <vector>

#include "core/timestamp.h"
#include "core/uuid.h"

namespace korva::einvoice_jobs_bench {
namespace {

using json = nlohmann::json;

struct ComplianceBooks : SalesBenchCompany {
  std::string item;

  explicit ComplianceBooks(const std::string& einvoice_mode)
      : SalesBenchCompany({.name = "Ravi Stores",
                           .group = "Sundry Debtors",
                           .party_type = "CUSTOMER",
                           .gstin = "27AAACR5055K1Z5",
                           .state = "Maharashtra"},
                          "27AAACA1234A1Z5") {
    if (customer.empty()) return;
    auto made = create_stock_item("Widget", {{"hsn_sac", "8471"}});
    if (!made) return;
    item = *made;
    const Reply r = call("update_compliance_settings",
             {{"input", {{"company_id", company}, {"einvoice_status", "APPLICABLE"}, {"einvoice_exempt", false},
                         {"einvoice_mode", einvoice_mode}, {"ewaybill_mode", "MANUAL"}}}});
    if (!r.ok) {
      failure = r.body;
      return;
    }
    failure.clear();
  }

  json invoice() const {
    return {{"financial_year_id", year}, {"voucher_date", "2025-07-01"}, {"customer_ledger_id", customer},
            {"place_of_supply", "Maharashtra"}, {"status", "POSTED"},
            {"lines", {{{"item_id", item}, {"quantity_scaled", 1000}, {"rate_paise", 100000}}}}};
  }
};

double mean(const std::vector<double>& v, size_t from, size_t to) {
  return std::accumulate(v.begin() + from, v.begin() + to, 0.0) / static_cast<double>(to - from);
}

// range(0): 0 for MANUAL, 1 for ASK.
void PostSalesInvoicesOnOneDate(benchmark::State& state) {
  const std::string mode = state.range(0) == 0 ? "MANUAL" : "ASK";
  ComplianceBooks books(mode);
  if (!books.failure.empty()) return state.SkipWithError(books.failure.c_str());
  const json input = books.invoice();
  std::vector<double> us;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const Reply r = books.call("create_sales_invoice", {{"input", input}});
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (!r.ok) return state.SkipWithError(r.body.c_str());
  }
  if (us.size() >= 200) {
    state.counters["first_100_us"] = mean(us, 0, 100);
    state.counters["last_100_us"] = mean(us, us.size() - 100, us.size());
  }
  state.SetLabel(mode);
  report_percentiles(state, us);
}
BENCHMARK(PostSalesInvoicesOnOneDate)->Arg(0)->Arg(1)->Iterations(2'000)->Unit(benchmark::kMillisecond);

// 100k records of each kind for other vouchers (half of them GENERATED),
// then one ordinary invoice edited again and again.
void EditInvoiceAmongComplianceRecords(benchmark::State& state) {
  ComplianceBooks books("MANUAL");
  if (!books.failure.empty()) return state.SkipWithError(books.failure.c_str());
  const int64_t records = state.range(0);
  {
    auto raw = books.company_file();
    if (!raw) return state.SkipWithError("no company file");
    const std::string counted = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) ";
    const bool written =
        raw->execute(counted +
                         "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number,"
                         " voucher_date, source, status, created_at, updated_at)"
                         " SELECT printf('s%09d', i), ?2, ?3, 'SALES', printf('OLD/%07d', i), '2025-06-01', 'MANUAL',"
                         " 'POSTED', '2025-06-01T00:00:00Z', '2025-06-01T00:00:00Z' FROM n",
                     {records, books.company, books.year}) &&
        raw->execute(counted +
                         "INSERT INTO e_invoice_records (id, company_id, source_voucher_id, provider, irn, ack_no,"
                         " ack_date, status, is_test, created_at) SELECT printf('r%09d', i), ?2, printf('s%09d', i),"
                         " 'MOCK_OFFLINE', printf('IRN%09d', i), 'ACK', '2025-06-01', CASE i % 2 WHEN 0 THEN"
                         " 'GENERATED' ELSE 'CANCELLED' END, 1, '2025-06-01T00:00:00Z' FROM n",
                     {records, books.company}) &&
        raw->execute(counted +
                         "INSERT INTO eway_bill_records (id, company_id, source_voucher_id, provider,"
                         " eway_bill_number, generated_at, status, created_at) SELECT printf('w%09d', i), ?2,"
                         " printf('s%09d', i), 'MOCK_OFFLINE', printf('EWB%09d', i), '2025-06-01T00:00:00Z',"
                         " CASE i % 2 WHEN 0 THEN 'GENERATED' ELSE 'CANCELLED' END, '2025-06-01T00:00:00Z' FROM n",
                     {records, books.company});
    if (!written) return state.SkipWithError("records not written");
    (void)raw->exec_script("ANALYZE");
  }
  const Reply posted = books.call("create_sales_invoice", {{"input", books.invoice()}});
  if (!posted.ok) return state.SkipWithError(posted.body.c_str());
  const std::string id = json::parse(posted.body)["id"];
  const json input = books.invoice();
  time_command_calls(state, [&] { return books.call("update_sales_invoice", {{"id", id}, {"input", input}}); });
}
BENCHMARK(EditInvoiceAmongComplianceRecords)->Arg(100'000)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korva::einvoice_jobs_bench
