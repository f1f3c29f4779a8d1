// Tax workings on the year of GST books of gstr_year_books.h (about 100,000
// sales invoices), through the dispatcher as the page calls them:
//
//   PrepareGstr1Year  prepare_tax_work for the whole year's GSTR-1: p50, p95
//                     and the growth of the resident peak during the calls
//                     (the summary is written row by row, never as a tree).
//   ListTwentyYears   list_tax_filing_work over 20 full-year GSTR-1 workings:
//                     p50, p95 and the reply's size (every record carries its
//                     summary, so the reply grows with the workings' books).
#include <benchmark/benchmark.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "gstr_year_books.h"

namespace korva::tax_filing_work_bench {
namespace {

using json = nlohmann::json;

json year_gstr1() {
  return {{"input",
           {{"tax_type", "GST"},
            {"return_form", "GSTR-1"},
            {"financial_year", "2023-24"},
            {"form_version", "WORKING-1"},
            {"source_from", bench::kFrom},
            {"source_to", bench::kTo}}}};
}

void PrepareGstr1Year(benchmark::State& state) {
  bench::GstrBooks& b = bench::gstr_year_books();
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  (void)b.call("get_gstr1_working", {{"fromDate", bench::kFrom}, {"toDate", bench::kTo}});  // warm cache
  std::ofstream("/proc/self/clear_refs") << "5";
  const double before = bench::peak_mb();
  time_command_calls(state, [&] { return b.call("prepare_tax_work", year_gstr1()); });
  state.counters["peak_growth_MB"] = bench::peak_mb() - before;
  state.counters["documents"] = static_cast<double>(b.documents);
}

// Exactly 20 workings: one prepared, then copied under new ids.
bool twenty_workings(bench::GstrBooks& b) {
  auto raw = b.company_file();
  if (!raw || !raw->execute("DELETE FROM tax_validation_issue") || !raw->execute("DELETE FROM tax_filing_work"))
    return false;
  if (!b.call("prepare_tax_work", year_gstr1()).ok) return false;
  return raw->execute(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 19)"
      " INSERT INTO tax_filing_work (id, company_id, tax_type, return_form, financial_year, form_version, status,"
      " source_from, source_to, source_voucher_count, source_fingerprint, summary_json, prepared_at, updated_at)"
      " SELECT w.id || '-' || n.i, company_id, tax_type, return_form, financial_year, form_version, status,"
      " source_from, source_to, source_voucher_count, source_fingerprint, summary_json, prepared_at, updated_at"
      " FROM tax_filing_work w, n")
      .has_value();
}

void ListTwentyYears(benchmark::State& state) {
  bench::GstrBooks& b = bench::gstr_year_books();
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  if (!twenty_workings(b)) return state.SkipWithError("the workings were not written");
  time_command_calls(state, [&] { return b.call("list_tax_filing_work", json::object()); });
  state.counters["workings"] = 20;
}

BENCHMARK(PrepareGstr1Year)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ListTwentyYears)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace korva::tax_filing_work_bench
