// The GSTR-1 and GSTR-3B workings and the GST validation warnings on one
// financial year of books: whole commands through the dispatcher as the
// page calls them, with p50, p95 and the growth of the process's resident
// peak during the calls.
//
// The books are the year of gstr_year_books.h. No peer tool computes GST
// returns, so none is compared.
//
// GstrStatements shows that no statement runs once per voucher: the three
// builders run the same number of statements over the whole year as over
// one day.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>
#include <string>

#include "gstr_year_books.h"
#include "reports/gstr_workings.h"

namespace korva::gstr_workings_bench {
namespace {

using json = nlohmann::json;

using bench::GstrBooks;
using bench::kFrom;
using bench::kTo;
using bench::peak_mb;

GstrBooks& books() { return bench::gstr_year_books(); }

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
}  // namespace korva::gstr_workings_bench
