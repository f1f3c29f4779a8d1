// The Parties screen's outstanding column for one page of 50 parties, on
// books of B bills (five years, 1,000 parties, three bills in four settled),
// through the dispatcher as the screen calls it.
//
// `/0/B`: get_party_outstanding for the page's 50 parties, as the screen asks
// now. `/1/B`: the whole receivables and payables reports, which the screen
// read before and summed per party: the yardstick.
#include "bench_books.h"
#include <benchmark/benchmark.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace korva::party_outstanding_bench {
namespace {

using json = nlohmann::json;

constexpr const char* kToday = "2025-03-31";

// A page of the screen: 50 parties spread over the book.
json page_of_parties() {
  json ids = json::array();
  for (int i = 1; i <= 50; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "P%06d", i * 19);
    ids.push_back(id);
  }
  return ids;
}

void PartyOutstanding(benchmark::State& state) {
  BigBillBooks books(state.range(1));
  if (!books.failure.empty()) return state.SkipWithError(books.failure.c_str());
  const json ids = page_of_parties();
  if (state.range(0) == 0)
    return time_command_calls(state, [&] {
      return books.call("get_party_outstanding", {{"asOfDate", kToday}, {"ids", ids}});
    });
  time_command_calls(state, [&] {
    Reply r = books.call("get_receivables", {{"asOfDate", kToday}});
    if (!r.ok) return r;
    Reply p = books.call("get_payables", {{"asOfDate", kToday}});
    if (p.ok) p.body += r.body;
    return p;
  });
}
BENCHMARK(PartyOutstanding)->ArgsProduct({{0, 1}, {10'000, 200'000}})->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korva::party_outstanding_bench
