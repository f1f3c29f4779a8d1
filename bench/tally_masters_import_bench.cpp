// The masters-only Tally import through the dispatcher: commit_tally_import
// of a masters file of 200 groups, 2,000 ledgers and 3,000 items (with 20
// units), into an empty company and into one that already holds them all.
// Each master costs one lookup and at most one insert; the counter
// `us_per_master` is the time of one commit divided by the 5,220 masters.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"

namespace korva::tally_masters_import_bench {
namespace {

constexpr int kGroups = 200, kLedgers = 2000, kItems = 3000, kUnits = 20;

std::string masters_file() {
  std::string x = "<ENVELOPE><BODY><IMPORTDATA><REQUESTDATA><TALLYMESSAGE>";
  // Every tenth group under a seeded one, the rest under the group before it.
  for (int g = 0; g < kGroups; ++g)
    x += "<GROUP NAME=\"Area " + std::to_string(g) + "\"><PARENT>" +
         (g % 10 == 0 ? std::string("Sundry Debtors") : "Area " + std::to_string(g - 1)) + "</PARENT></GROUP>";
  for (int u = 0; u < kUnits; ++u) x += "<UNIT NAME=\"U" + std::to_string(u) + "\"/>";
  for (int l = 0; l < kLedgers; ++l)
    x += "<LEDGER NAME=\"Party " + std::to_string(l) + "\"><PARENT>Area " + std::to_string(l % kGroups) +
         "</PARENT><OPENINGBALANCE>-" + std::to_string(100 + l) + ".50</OPENINGBALANCE></LEDGER>";
  for (int i = 0; i < kItems; ++i)
    x += "<STOCKITEM NAME=\"Item " + std::to_string(i) + "\"><BASEUNITS>U" + std::to_string(i % kUnits) +
         "</BASEUNITS><OPENINGBALANCE> 5 U" + std::to_string(i % kUnits) +
         "</OPENINGBALANCE><OPENINGRATE>12.00/U</OPENINGRATE><GSTDETAILS.LIST><STATEWISEDETAILS.LIST>"
         "<RATEDETAILS.LIST><GSTRATEDUTYHEAD>IGST</GSTRATEDUTYHEAD><GSTRATE>18</GSTRATE></RATEDETAILS.LIST>"
         "</STATEWISEDETAILS.LIST></GSTDETAILS.LIST></STOCKITEM>";
  return x + "</TALLYMESSAGE></REQUESTDATA></IMPORTDATA></BODY></ENVELOPE>";
}

void report(benchmark::State& state, std::vector<double>& us) {
  report_percentiles(state, us);
  double total = 0;
  for (double u : us) total += u;
  if (!us.empty()) state.counters["us_per_master"] = total / us.size() / (kGroups + kUnits + kLedgers + kItems);
}

// A fresh company for every commit; making it is not timed.
void CommitTallyMastersIntoEmptyCompany(benchmark::State& state) {
  const std::string xml = masters_file();
  std::vector<double> us;
  for (auto _ : state) {
    state.PauseTiming();
    auto books = std::make_unique<BenchCompany>("Masters " + std::to_string(us.size()), 2024);
    if (books->company.empty()) {
      state.SkipWithError(books->failure.c_str());
      return;
    }
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const Reply r = books->call("commit_tally_import", {{"xml", xml}, {"strategy", "SKIP"}});
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (!r.ok) {
      state.SkipWithError(r.body.c_str());
      return;
    }
    state.PauseTiming();
    books.reset();
    state.ResumeTiming();
  }
  report(state, us);
}
BENCHMARK(CommitTallyMastersIntoEmptyCompany)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same file again into a company that holds every master: lookups only.
void CommitTallyMastersIntoHoldingCompany(benchmark::State& state) {
  const std::string xml = masters_file();
  BenchCompany books("Holding", 2024);
  if (books.company.empty() || !books.call("commit_tally_import", {{"xml", xml}, {"strategy", "SKIP"}}).ok) {
    state.SkipWithError("the first import failed");
    return;
  }
  std::vector<double> us;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const Reply r = books.call("commit_tally_import", {{"xml", xml}, {"strategy", "SKIP"}});
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (!r.ok) {
      state.SkipWithError(r.body.c_str());
      return;
    }
  }
  report(state, us);
}
BENCHMARK(CommitTallyMastersIntoHoldingCompany)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace korva::tally_masters_import_bench
