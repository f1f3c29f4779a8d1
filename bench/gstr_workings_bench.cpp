// The GSTR-1 and GSTR-3B workings and the GST validation warnings on one
// financial year of books: whole commands through the dispatcher as the
// page calls them, with p50, p95 and the growth of the process's resident
// peak during the calls.
//
// The books (2023-24): about 100,000 sales invoices, 30,000 purchases and
// 5,000 credit and debit notes of three to five entries each, beside 20,000
// journals, from tests/support/random_books.h (KORVA_BENCH_GSTR_SALES scales
// the sales; the rest keep their ratio). Every sales invoice and credit note
// gets one inventory line of one of 200 items, one item in fifty without an
// HSN/SAC code; half the documents name their place of supply, the rest take
// the party's state. No peer tool computes GST returns, so none is compared.
//
// GstrStatements shows that no statement runs once per voucher: the three
// builders run the same number of statements over the whole year as over
// one day.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "bench_support.h"
#include "reports/gstr_workings.h"
#include "support/random_books.h"

namespace korva {
namespace {

using json = nlohmann::json;

constexpr const char* kFrom = "2023-04-01";
constexpr const char* kTo = "2024-03-31";

int64_t bench_sales() {
  const char* text = std::getenv("KORVA_BENCH_GSTR_SALES");
  return text ? std::atoll(text) : 100000;
}

// Half the documents name their party's state as place of supply; items,
// one inventory line per sales invoice and credit note priced at its
// taxable value.
Status finish_documents(const db::Connection& conn, const std::string& company) {
  auto txn = TRY(db::Transaction::begin(conn));
  TRY(conn.execute(
      "UPDATE vouchers SET place_of_supply = (SELECT l.state FROM voucher_entries e JOIN ledgers l ON l.id ="
      " e.ledger_id WHERE e.voucher_id = vouchers.id AND e.line_order = 0)"
      " WHERE voucher_type <> 'JOURNAL' AND rowid % 2 = 0"));
  TRY(conn.execute(
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 199)"
      " INSERT INTO items (id, company_id, name, hsn_sac, gst_rate_basis_points, unit_id, created_at, updated_at)"
      " SELECT printf('gi%03d', i), ?1, printf('Item %03d', i),"
      " CASE WHEN i % 50 = 7 THEN NULL ELSE printf('%04d', 8400 + i % 8) END,"
      " CASE i % 4 WHEN 0 THEN 500 WHEN 1 THEN 1200 WHEN 2 THEN 1800 ELSE 2800 END,"
      " (SELECT id FROM units_of_measure WHERE code = 'NOS'), 'x', 'x' FROM n",
      {company}));
  TRY(conn.execute(
      "INSERT INTO voucher_inventory_lines (id, voucher_id, item_id, quantity_scaled, rate_paise, amount_paise,"
      " line_order)"
      " SELECT 'gl' || v.id, v.id, printf('gi%03d', v.rowid % 200), 1000 + v.rowid % 5000, 0,"
      " (SELECT SUM(e.credit_paise + e.debit_paise) FROM voucher_entries e JOIN ledgers l ON l.id = e.ledger_id"
      "  WHERE e.voucher_id = v.id AND l.name LIKE 'GST Sales%'), 0"
      " FROM vouchers v WHERE v.voucher_type IN ('SALES', 'CREDIT_NOTE')"));
  return txn.commit();
}

// The random documents come half sales, three tenths purchases and a tenth
// each of credit and debit notes; enough are drawn and the first of each
// type kept up to the year's mix.
testing::RandomBooks year_of_books(int64_t sales) {
  const int64_t purchases = sales * 3 / 10, notes = sales / 40;
  testing::RandomBooks books = testing::make_random_books({.seed = 42,
                                                           .ledgers = 300,
                                                           .vouchers = sales / 5,
                                                           .first_date = kFrom,
                                                           .days = 366,
                                                           .gst_documents = sales * 2 + sales / 10});
  std::map<std::string, int64_t> left = {
      {"JOURNAL", sales / 5}, {"SALES", sales}, {"PURCHASE", purchases}, {"CREDIT_NOTE", notes}, {"DEBIT_NOTE", notes}};
  std::erase_if(books.vouchers, [&](const testing::RandomVoucher& v) { return left[v.type]-- <= 0; });
  return books;
}

struct GstrBooks : BenchCompany {
  int64_t documents = 0;

  explicit GstrBooks(int64_t sales) : BenchCompany("Bench Traders", 2023) {
    if (company.empty()) return;
    const testing::RandomBooks books = year_of_books(sales);
    for (const auto& v : books.vouchers) documents += v.type != "JOURNAL";
    {
      auto raw = company_file();
      if (!raw || !testing::insert_random_books(*raw, company, books) || !finish_documents(*raw, company) ||
          !raw->exec_script("ANALYZE"))
        return;
    }
    {
      auto m = app.app->master.lock();
      if (!m->execute("UPDATE companies SET state = 'Maharashtra', gstin = '27AAACR5055K1Z5' WHERE id = ?1",
                      {company}))
        return;
    }
    failure.clear();
  }
};

GstrBooks& books() {
  static GstrBooks b(bench_sales());
  return b;
}

// The process's resident high-water mark in MB.
double peak_mb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

void run_working(benchmark::State& state, std::string_view command) {
  GstrBooks& b = books();
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  const json args = {{"fromDate", kFrom}, {"toDate", kTo}};
  (void)b.call(command, args);  // the kept connection and its cache are warm before the peak is reset
  std::ofstream("/proc/self/clear_refs") << "5";
  const double before = peak_mb();
  time_command_calls(state, [&] { return b.call(command, args); });
  state.counters["peak_growth_MB"] = peak_mb() - before;
  state.counters["documents"] = static_cast<double>(b.documents);
}

void Gstr1WorkingYear(benchmark::State& state) { run_working(state, "get_gstr1_working"); }
void Gstr3bWorkingYear(benchmark::State& state) { run_working(state, "get_gstr3b_working"); }
void GstValidationWarningsYear(benchmark::State& state) { run_working(state, "get_gstr_validation_warnings"); }

// Statements the three builders run over a range, counted as they start.
int64_t statements_over(const db::Connection& conn, const std::string& from, const std::string& to) {
  int64_t count = 0;
  sqlite3_trace_v2(
      conn.raw(), SQLITE_TRACE_STMT,
      [](unsigned, void* ctx, void*, void*) -> int {
        ++*static_cast<int64_t*>(ctx);
        return 0;
      },
      &count);
  const bool ok = build_gstr1_working(conn, "Maharashtra", from, to) && build_gstr3b_working(conn, from, to) &&
                  gst_validation_warnings(conn, "Maharashtra", "27AAACR5055K1Z5", from, to);
  sqlite3_trace_v2(conn.raw(), 0, nullptr, nullptr);
  return ok ? count : -1;
}

void GstrStatements(benchmark::State& state) {
  GstrBooks& b = books();
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  auto raw = b.company_file();
  if (!raw) return state.SkipWithError("company file did not open");
  int64_t year = 0, day = 0;
  for (auto _ : state) {
    year = statements_over(*raw, kFrom, kTo);
    day = statements_over(*raw, kFrom, kFrom);
  }
  if (year < 0 || day < 0) return state.SkipWithError("a builder failed");
  if (year != day) return state.SkipWithError("a statement runs per voucher");
  state.counters["statements_year"] = static_cast<double>(year);
  state.counters["statements_day"] = static_cast<double>(day);
}

BENCHMARK(Gstr1WorkingYear)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(Gstr3bWorkingYear)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(GstValidationWarningsYear)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(GstrStatements)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace korva
