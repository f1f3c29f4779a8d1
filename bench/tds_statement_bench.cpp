// Preparing a quarter's TDS statement on books with many deductions and
// allocations. The statement sums each deduction's allocations from every
// challan to find those not fully covered; with the index on
// tax_challan_allocation(deduction_id) each sum is one index range, so the
// statement grows with the quarter's deductions alone. The "NoIndex" rows
// drop that index to show the cost of scanning every allocation for every
// deduction.
//
// The deductions (a source purchase, a journal dated in Q1 and the row for
// each), ten challans and one allocation per deduction are generated
// straight into the company file; nine deductions in ten are fully covered.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_books.h"

namespace tds_statement_bench {
namespace {

using json = nlohmann::json;

struct StatementBooks : BenchCompany {
  StatementBooks(int64_t deductions, bool index) : BenchCompany("TDS Statement Bench", 2025) {
    if (company.empty()) return;
    auto years = call("list_financial_years", {});
    if (!years.ok) return;
    const std::string year = json::parse(years.body)[0]["id"];
    auto conn = company_file();
    if (!conn) return;
    auto status = generate(*conn, year, deductions, index);
    failure = status ? "" : status.error().debug();
  }

  korva::Status generate(const korva::db::Connection& conn, const std::string& year, int64_t deductions,
                         bool index) {
    const std::string now = korva::now_rfc3339();
    const std::string party = TRY(insert_party_ledger(
        conn, company,
        {.name = "Supplier", .group = "Sundry Creditors", .party_type = "SUPPLIER", .pan = "AAAPM1234C"}));
    const std::string section = TRY(insert_contractor_section(conn, company));
    if (!index) TRY(conn.execute("DROP INDEX IF EXISTS idx_tax_challan_allocation_deduction_id"));
    return korva::db::in_transaction(conn, [&]() -> korva::Status {
      auto voucher = TRY(conn.prepare(
          "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date,"
          " source, status, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'SYSTEM', 'POSTED', ?7, ?7)"));
      auto deduction = TRY(conn.prepare(
          "INSERT INTO tax_deductions (id, company_id, source_voucher_id, deduction_voucher_id, party_ledger_id,"
          " tax_type, section_id, base_amount_paise, rate_basis_points, tax_amount_paise, created_at)"
          " VALUES (?1, ?2, ?3, ?4, ?5, 'TDS', ?6, 100000, 100, 1000, ?7)"));
      auto challan = TRY(conn.prepare(
          "INSERT INTO tax_challan_working (id, company_id, tax_type, challan_reference, payment_date, amount_paise,"
          " tax_paise, financial_year, quarter, created_at, updated_at)"
          " VALUES (?1, ?2, 'TDS', ?3, '2025-07-07', ?4, ?4, '2025-26', 'Q1', ?5, ?5)"));
      auto allocation = TRY(conn.prepare(
          "INSERT INTO tax_challan_allocation (id, company_id, challan_id, deduction_id, amount_paise, created_at)"
          " VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
      auto run = [](korva::db::Statement& s, std::span<const korva::db::Value> values) -> korva::Status {
        TRY_OK(s.bind(values));
        TRY(s.step());
        return s.reset();
      };
      constexpr int64_t kChallans = 10;
      std::vector<std::string> challans;
      for (int64_t c = 0; c < kChallans; ++c) {
        challans.push_back(korva::new_uuid_v4());
        const korva::db::Value cp[] = {challans.back(), company, "CH/" + std::to_string(c),
                                       (deductions / kChallans + 1) * 1000, now};
        TRY_OK(run(challan, cp));
      }
      for (int64_t i = 0; i < deductions; ++i) {
        const std::string source = korva::new_uuid_v4(), journal = korva::new_uuid_v4(), id = korva::new_uuid_v4();
        const std::string date = "2025-0" + std::to_string(4 + i % 3) + "-1" + std::to_string(i % 10);
        const korva::db::Value sp[] = {source, company, year, "PURCHASE", "GEN/" + std::to_string(i), date, now};
        TRY_OK(run(voucher, sp));
        const korva::db::Value jp[] = {journal, company, year, "JOURNAL", "GJV/" + std::to_string(i), date, now};
        TRY_OK(run(voucher, jp));
        const korva::db::Value dp[] = {id, company, source, journal, party, section, now};
        TRY_OK(run(deduction, dp));
        const korva::db::Value ap[] = {korva::new_uuid_v4(), company, challans[i % kChallans], id,
                                       i % 10 == 0 ? 500 : 1000, now};
        TRY_OK(run(allocation, ap));
      }
      return {};
    });
  }
};

void run(benchmark::State& state, bool index) {
  StatementBooks books(state.range(0), index);
  if (!books.failure.empty()) {
    state.SkipWithError(books.failure.c_str());
    return;
  }
  const json args = {{"taxType", "TDS"},         {"financialYear", "2025-26"}, {"quarter", "Q1"},
                     {"fromDate", "2025-04-01"}, {"toDate", "2025-06-30"}};
  time_command_calls(state, [&] { return books.call("prepare_tds_statement", args); });
}

void PrepareTdsStatement(benchmark::State& state) { run(state, true); }
void PrepareTdsStatementNoIndex(benchmark::State& state) { run(state, false); }

BENCHMARK(PrepareTdsStatement)->Arg(1'000)->Arg(10'000)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(PrepareTdsStatementNoIndex)->Arg(1'000)->Arg(10'000)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tds_statement_bench
