// The GSTR-1/GSTR-3B reconciliation on the year of GST books of
// gstr_year_books.h (about 100,000 sales invoices), through the dispatcher
// as the page calls it, after a full-year GSTR-1 and GSTR-3B working have
// been prepared:
//
//   ReconcileYear/0  the workings as prepared: whatever the books give
//                    (no drill-down when every metric matches).
//   ReconcileYear/1  the GSTR-3B working with its output IGST one paisa
//                    off, so IGST mismatches and the reply carries the
//                    drill-down of every sales-register row of the year.
//
// Each reports p50, p95, the reply's size, the mismatched metrics and the
// drill-down rows.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "gstr_year_books.h"

namespace korva::gstr_reconciliation_bench {
namespace {

using json = nlohmann::json;

std::optional<std::string> prepare_year(bench::GstrBooks& b, const char* form) {
  const korva::Reply r = b.call("prepare_tax_work", {{"input",
                                                      {{"tax_type", "GST"},
                                                       {"return_form", form},
                                                       {"financial_year", "2023-24"},
                                                       {"form_version", "WORKING-1"},
                                                       {"source_from", bench::kFrom},
                                                       {"source_to", bench::kTo}}}});
  if (!r.ok) return std::nullopt;
  return json::parse(r.body)["id"].get<std::string>();
}

struct YearPair {
  std::string gstr1, gstr3b, gstr3b_off;
};

// Prepared once per process: the two workings, and a copy of the GSTR-3B
// one under a new id whose output IGST is one paisa more.
const std::optional<YearPair>& year_pair(bench::GstrBooks& b) {
  static const std::optional<YearPair> pair = [&]() -> std::optional<YearPair> {
    auto g1 = prepare_year(b, "GSTR-1");
    auto g3 = prepare_year(b, "GSTR-3B");
    if (!g1 || !g3) return std::nullopt;
    const std::string off = *g3 + "-off";
    auto raw = b.company_file();
    if (!raw || !raw->execute("INSERT INTO tax_filing_work (id, company_id, tax_type, return_form, financial_year,"
                              " form_version, status, source_from, source_to, source_voucher_count,"
                              " source_fingerprint, summary_json, prepared_at, updated_at)"
                              " SELECT ?2, company_id, tax_type, return_form, financial_year, form_version, status,"
                              " source_from, source_to, source_voucher_count, source_fingerprint,"
                              " json_set(summary_json, '$.output_igst_paise',"
                              "  json_extract(summary_json, '$.output_igst_paise') + 1),"
                              " prepared_at, updated_at FROM tax_filing_work WHERE id = ?1",
                              {*g3, off}))
      return std::nullopt;
    return YearPair{*g1, *g3, off};
  }();
  return pair;
}

void ReconcileYear(benchmark::State& state) {
  bench::GstrBooks& b = bench::gstr_year_books();
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  const auto& pair = year_pair(b);
  if (!pair) return state.SkipWithError("the workings were not prepared");
  const json args = {{"gstr1FilingId", pair->gstr1},
                     {"gstr3bFilingId", state.range(0) == 0 ? pair->gstr3b : pair->gstr3b_off},
                     {"fromDate", bench::kFrom},
                     {"toDate", bench::kTo}};
  (void)b.call("reconcile_gstr1_gstr3b", args);  // warm cache
  std::string last;
  time_command_calls(state, [&] {
    korva::Reply r = b.call("reconcile_gstr1_gstr3b", args);
    if (r.ok) last = r.body;
    return r;
  });
  if (last.empty()) return;
  const json reply = json::parse(last);
  int mismatched = 0;
  for (const json& m : reply["metrics"]) mismatched += m["status"] == "MISMATCH";
  state.counters["mismatched_metrics"] = mismatched;
  state.counters["drilldown_rows"] = static_cast<double>(reply["drilldown"].size());
  state.counters["documents"] = static_cast<double>(b.documents);
}

BENCHMARK(ReconcileYear)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace korva::gstr_reconciliation_bench
