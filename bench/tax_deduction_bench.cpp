// Editing and cancelling a voucher on books that carry many TDS/TCS
// deductions. Every edit and cancel runs the engine's change guards, one of
// which counts the deductions naming the voucher as source or journal; with
// the two indexes on tax_deductions that count is two index probes, so the
// cost must stay flat as the deductions grow. The "NoIndex" rows drop both
// indexes to show what the guard would cost without them.
//
// The deductions are generated straight into the company file (a source
// purchase, a journal and the row for each); the voucher edited and
// cancelled is a journal posted through the command, as the page posts it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench_books.h"

namespace tax_deduction_bench {
namespace {

using json = nlohmann::json;

// Building the object does the whole setup: the constructor finds the financial year, then
// generate fills cash and party, which journal later reads, so neither it nor post may be used
// while failure is non-empty. The early returns leave failure as the base class set it.
struct TaxBooks : BenchCompany {
  std::string year, cash, party;

  TaxBooks(int64_t deductions, bool indexes) : BenchCompany("Tax Bench", 2025) {
    if (company.empty()) return;
    auto years = call("list_financial_years", {});
    if (!years.ok) return;
    year = json::parse(years.body)[0]["id"];
    auto conn = company_file();
    if (!conn) return;
    auto status = generate(*conn, deductions, indexes);
    failure = status ? "" : status.error().debug();
  }

  // Works in three steps: masters first, then the index choice, then the rows in bulk. TRY and
  // TRY_OK pass the first error up, and the constructor turns it into failure.
  korva::Status generate(const korva::db::Connection& conn, int64_t deductions, bool indexes) {
    const std::string now = korva::now_rfc3339();
    cash = TRY(conn.query_text("SELECT id FROM ledgers WHERE name = 'Cash'"));
    const std::string payable = TRY(conn.query_text("SELECT id FROM ledgers WHERE name = 'TDS Payable'"));
    party = TRY(insert_party_ledger(conn, company,
                                    {.name = "Supplier", .group = "Sundry Creditors", .party_type = "SUPPLIER"}));
    const std::string section = TRY(insert_contractor_section(conn, company));
    // Dropped before the bulk insert, so the inserts do not maintain them either. There is no IF
    // EXISTS, so a renamed index ends in an error instead of a "NoIndex" row measured with the
    // index still present.
    if (!indexes) {
      TRY(conn.execute("DROP INDEX idx_tax_deductions_source_voucher_id"));
      TRY(conn.execute("DROP INDEX idx_tax_deductions_deduction_voucher_id"));
    }
    // One transaction for all rows, as SQLite would otherwise commit each insert by itself. A
    // deduction takes seven inserts (two vouchers, four entries, its own row), so 100,000 of them
    // make 700,000.
    return korva::db::in_transaction(conn, [&]() -> korva::Status {
      auto voucher = TRY(conn.prepare(
          "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date,"
          " source, status, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, '2025-06-01', ?6, 'POSTED', ?7, ?7)"));
      auto entry = TRY(conn.prepare("INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise, credit_paise,"
                                    " line_order) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
      // The fixed figures agree with each other and with the vouchers below: 100000 paise at 100
      // basis points (1%) is 1000 paise of tax.
      auto deduction = TRY(conn.prepare(
          "INSERT INTO tax_deductions (id, company_id, source_voucher_id, deduction_voucher_id, party_ledger_id,"
          " tax_type, section_id, base_amount_paise, rate_basis_points, tax_amount_paise, created_at)"
          " VALUES (?1, ?2, ?3, ?4, ?5, 'TDS', ?6, 100000, 100, 1000, ?7)"));
      auto insert_voucher = [&](const std::string& id, const char* type, std::string number, const char* source,
                                const std::string& debit, const std::string& credit, int64_t amount) -> korva::Status {
        const korva::db::Value vp[] = {id, company, year, type, std::move(number), source, now};
        TRY_OK(voucher.bind(vp));
        TRY(voucher.step());
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so each
        // use ends with a reset.
        TRY_OK(voucher.reset());
        for (int line = 0; line < 2; ++line) {
          const korva::db::Value ep[] = {korva::new_uuid_v4(), id, line == 0 ? debit : credit,
                                         line == 0 ? amount : 0, line == 0 ? 0 : amount, line};
          TRY_OK(entry.bind(ep));
          TRY(entry.step());
          TRY_OK(entry.reset());
        }
        return {};
      };
      for (int64_t i = 0; i < deductions; ++i) {
        const std::string source = korva::new_uuid_v4(), journal = korva::new_uuid_v4();
        TRY_OK(insert_voucher(source, "PURCHASE", "GEN/" + std::to_string(i), "MANUAL", cash, party, 100000));
        // Moves the tax from the party to the payable ledger: of the 100000 credited by the
        // purchase, the party keeps 99000.
        TRY_OK(insert_voucher(journal, "JOURNAL", "GJV/" + std::to_string(i), "SYSTEM", party, payable, 1000));
        const korva::db::Value dp[] = {korva::new_uuid_v4(), company, source, journal, party, section, now};
        TRY_OK(deduction.bind(dp));
        TRY(deduction.step());
        TRY_OK(deduction.reset());
      }
      return {};
    });
  }

  // Serves both posting and editing, so an edit differs from the posted voucher in its amount
  // alone. Both entries take the same paise, which keeps it balanced.
  json journal(int64_t paise) {
    return {{"voucher_type", "JOURNAL"},
            {"financial_year_id", year},
            {"voucher_date", "2025-06-15"},
            {"entries",
             {{{"ledger_id", party}, {"debit_paise", paise}, {"credit_paise", 0}},
              {{"ledger_id", cash}, {"debit_paise", 0}, {"credit_paise", paise}}}}};
  }
  korva::Reply post(int64_t paise) { return call("create_simple_voucher", {{"input", journal(paise)}}); }
};

// Builds fresh books for each run, since dropping the indexes alters the company file. The setup
// stays ahead of the timed loops.
void run(benchmark::State& state, bool indexes, bool cancel) {
  TaxBooks books(state.range(0), indexes);
  if (!books.failure.empty()) {
    state.SkipWithError(books.failure.c_str());
    return;
  }
  if (!cancel) {
    const korva::Reply posted = books.post(1000);
    if (!posted.ok) {
      state.SkipWithError(posted.body.c_str());
      return;
    }
    const std::string id = json::parse(posted.body)["id"];
    // Raised before each edit, so the calls send 1001, 1002 and so on, and no edit repeats the
    // amount already stored.
    int64_t amount = 1000;
    time_command_calls(state, [&] {
      return books.call("update_simple_voucher", {{"id", id}, {"input", books.journal(++amount)}});
    });
    return;
  }
  // Each cancel needs a voucher of its own: posted outside the timed part.
  std::vector<double> us;
  for (auto _ : state) {
    state.PauseTiming();
    const korva::Reply posted = books.post(1000);
    state.ResumeTiming();
    if (!posted.ok) {
      state.SkipWithError(posted.body.c_str());
      return;
    }
    // A clock beside the library's own, because percentiles need one figure per cancel and not
    // just a total.
    const auto start = std::chrono::steady_clock::now();
    const korva::Reply r = books.call("cancel_voucher", {{"id", json::parse(posted.body)["id"]}});
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (!r.ok) {
      state.SkipWithError(r.body.c_str());
      return;
    }
  }
  report_percentiles(state, us);
}

void EditVoucherAmongDeductions(benchmark::State& state) { run(state, true, false); }
void CancelVoucherAmongDeductions(benchmark::State& state) { run(state, true, true); }
void EditVoucherAmongDeductionsNoIndex(benchmark::State& state) { run(state, false, false); }
void CancelVoucherAmongDeductionsNoIndex(benchmark::State& state) { run(state, false, true); }

// Arg(0) gives the base cost with no deductions to count. The fixed iteration count also spares
// the library its trial runs, each of which would generate the books again.
BENCHMARK(EditVoucherAmongDeductions)->Arg(0)->Arg(10'000)->Arg(100'000)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(CancelVoucherAmongDeductions)->Arg(0)->Arg(10'000)->Arg(100'000)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(EditVoucherAmongDeductionsNoIndex)->Arg(10'000)->Arg(100'000)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(CancelVoucherAmongDeductionsNoIndex)->Arg(10'000)->Arg(100'000)->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tax_deduction_bench
