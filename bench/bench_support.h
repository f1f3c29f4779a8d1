// What several benchmarks share: their percentiles and their signed-in owner.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "app/setup.h"
#include "auth/session.h"
#include "core/timestamp.h"
#include "core/uuid.h"

// p50 and p95 of a benchmark's timed calls, reported as counters: one slow
// outlier moves a mean but not these.
inline void report_percentiles(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p95_us"] = us[us.size() * 95 / 100];
}

// An owner written straight into a fresh data folder and signed in, so the
// benchmark's commands pass the session and permission checks.
inline bool sign_in_bench_owner(korva::SetupOutcome& app) {
  const std::string user = korva::new_uuid_v4();
  {
    auto m = app.app->master.lock();
    if (!m->execute("INSERT INTO users (id, username, display_name, role, password_hash, status, created_at,"
                    " updated_at) VALUES (?1, 'asha', 'Asha', 'OWNER', 'x', 'ACTIVE', ?2, ?2)",
                    {user, korva::now_rfc3339()}))
      return false;
  }
  korva::set_session(korva::Session{user, "asha", "Asha", "OWNER"});
  return true;
}
