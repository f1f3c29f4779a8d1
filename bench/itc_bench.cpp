// ITC reconciliation on large books, whole commands through the dispatcher
// as the screen calls them: importing a supplier (2B) file of 20k records,
// matching 20k records against a year's purchases, and listing a period of
// 20k records that all stand MISSING_IN_BOOKS (each with its reason).
//
// The books are KORVA_BENCH_ITC_PURCHASES purchases (default 100,000) over
// five years from 2020-04-01 across 2,000 suppliers with GSTINs, four
// entries each, written straight into the company file; the matched year is
// 2024-25 (a fifth of them). The 2B file of that year names 20k of its
// purchases: most agree, one in ten differs in CGST, one in ten is numbered
// "INV/n" against the book's "INV-n" (a probable match).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "bench_support.h"
#include "core/date.h"
#include "db/company_db.h"
#include "dispatch/dispatcher.h"

namespace korva::itc_bench {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr int64_t kRecords = 20000;

int64_t bench_purchases() {
  const char* text = std::getenv("KORVA_BENCH_ITC_PURCHASES");
  return text ? std::atoll(text) : 100000;
}

// Purchase i: supplier i % 2000, dated i % 1826 days after 2020-04-01,
// taxable 1000.00 with 90.00 CGST and SGST, reference "INV-i".
Status write_purchases(const db::Connection& conn, const std::string& company, int64_t purchases) {
  TRY_OK(conn.exec_script("PRAGMA foreign_keys = OFF"));
  auto txn = TRY(db::Transaction::begin(conn));
  const std::string counted = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1 - 1) ";
  TRY(conn.execute(counted +
                       "INSERT INTO ledgers (id, company_id, name, group_id, party_type, gstin, created_at, updated_at)"
                       " SELECT printf('S%04d', i), ?2, printf('Supplier %04d', i),"
                       " (SELECT id FROM account_groups WHERE name = 'Sundry Creditors'), 'SUPPLIER',"
                       " printf('27ABCDE%04dF1Z5', i), '2020-04-01T00:00:00Z', '2020-04-01T00:00:00Z' FROM n",
                   {int64_t(2000), company}));
  TRY(conn.execute(counted +
                       "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number,"
                       " voucher_date, reference_number, status, created_at, updated_at)"
                       " SELECT printf('p%09d', i), ?2, 'fy', 'PURCHASE', printf('PUR/%d', i),"
                       " date('2020-04-01', printf('+%d days', i % 1826)), printf('INV-%d', i), 'POSTED',"
                       " '2020-04-01T00:00:00Z', '2020-04-01T00:00:00Z' FROM n",
                   {purchases, company}));
  const auto lines = [&](const char* ledger, int64_t debit, int64_t credit, int line, const char* party) -> Status {
    const std::string ledger_id = party ? "printf('S%04d', i % 2000)" : "(SELECT id FROM ledgers WHERE name = ?2)";
    TRY(conn.execute(counted + "INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise, credit_paise,"
                               " line_order) SELECT printf('e%09d-" +
                         std::to_string(line) + "', i), printf('p%09d', i), " + ledger_id + ", ?3, ?4, ?5 FROM n",
                     {purchases, ledger, debit, credit, line}));
    return {};
  };
  TRY_OK(lines("Purchase", 100000, 0, 0, nullptr));
  TRY_OK(lines("Input CGST", 9000, 0, 1, nullptr));
  TRY_OK(lines("Input SGST", 9000, 0, 2, nullptr));
  TRY_OK(lines("party", 0, 118000, 3, "party"));
  TRY_OK(txn.commit());
  return conn.exec_script("PRAGMA foreign_keys = ON");
}

struct ItcBooks : BenchCompany {
  std::string year_file;     // 20k records of 2024-25's purchases
  std::string missing_file;  // 20k records of suppliers the books do not know

  explicit ItcBooks(int64_t purchases) : BenchCompany("Bench Traders", 2020) {
    if (company.empty()) return;
    {
      auto raw = company_file();
      if (!raw || !write_purchases(*raw, company, purchases)) return;
    }
    // Purchases dated in 2024-25: i % 1826 in [1461, 1825].
    json year = json::array(), missing = json::array();
    int64_t taken = 0;
    for (int64_t i = 0; i < purchases && taken < kRecords; ++i) {
      const int64_t day = i % 1826;
      if (day < 1461) continue;
      char gstin[16], date[11];
      std::snprintf(gstin, sizeof gstin, "27ABCDE%04dF1Z5", int(i % 2000));
      const std::string iso = Date::from_ymd(2024, 4, 1)->plus_days(int(day - 1461))->to_string();
      std::snprintf(date, sizeof date, "%s", iso.c_str());
      const bool probable = taken % 10 == 1, differs = taken % 10 == 2;
      year.push_back({{"supplier_gstin", gstin},
                      {"invoice_number", (probable ? "INV/" : "INV-") + std::to_string(i)},
                      {"invoice_date", date},
                      {"taxable_value", "1000"},
                      {"cgst", differs ? "91" : "90"},
                      {"sgst", "90"}});
      missing.push_back({{"supplier_gstin", "29ZZZZZ" + std::string(gstin + 7)},
                         {"invoice_number", "X-" + std::to_string(taken)},
                         {"invoice_date", date},
                         {"taxable_value", "1000"},
                         {"igst", "180"}});
      ++taken;
    }
    year_file = year.dump();
    missing_file = missing.dump();
    if (import("2B-YEAR", year_file).ok && import("2B-MISSING", missing_file).ok &&
            call("reconcile_itc", {{"companyId", company}, {"sourcePeriod", "2B-MISSING"}, {"fromDate", "2024-04-01"},
                                   {"toDate", "2025-03-31"}})
                .ok)
      failure.clear();
  }
  Reply import(const std::string& period, const std::string& content) {
    return call("import_itc_records",
                {{"companyId", company}, {"sourcePeriod", period}, {"format", "JSON"}, {"content", content}});
  }
};

ItcBooks& books() {
  static ItcBooks b(bench_purchases());
  return b;
}

// Each iteration imports the whole file under a period of its own, so every
// record is inserted.
void ItcImport(benchmark::State& state) {
  ItcBooks& b = books();
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  int run = 0;
  time_command_calls(state, [&] { return b.import("IMPORT-" + std::to_string(run++), b.year_file); });
  state.counters["records"] = static_cast<double>(kRecords);
}

void ItcReconcile(benchmark::State& state) {
  ItcBooks& b = books();
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  time_command_calls(state, [&] {
    return b.call("reconcile_itc", {{"companyId", b.company}, {"sourcePeriod", "2B-YEAR"}, {"fromDate", "2024-04-01"},
                                    {"toDate", "2025-03-31"}, {"tolerancePaise", 0}});
  });
  state.counters["purchases"] = static_cast<double>(bench_purchases());
}

void ItcListMissing(benchmark::State& state) {
  ItcBooks& b = books();
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  time_command_calls(state, [&] {
    return b.call("list_itc_records", {{"companyId", b.company}, {"sourcePeriod", "2B-MISSING"}});
  });
}

void ItcSummaryYear(benchmark::State& state) {
  ItcBooks& b = books();
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  time_command_calls(state, [&] {
    return b.call("itc_summary", {{"companyId", b.company}, {"sourcePeriod", "2B-YEAR"}, {"fromDate", "2024-04-01"},
                                  {"toDate", "2025-03-31"}});
  });
}

BENCHMARK(ItcImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(ItcReconcile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(ItcListMissing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(ItcSummaryYear)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace korva::itc_bench
