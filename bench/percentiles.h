// p50 and p95 of a benchmark's timed calls, reported as counters: one slow
// outlier moves a mean but not these.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

inline void report_percentiles(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p95_us"] = us[us.size() * 95 / 100];
}
