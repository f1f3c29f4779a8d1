// What several benchmarks share: their percentiles, their timed command calls
// and their signed-in owner.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

// Times each call of a command (anything answering a reply with `ok` and
// `body`), stops at the first refusal with its text, and reports p50, p95 and
// the reply's size.
template <class Call>
void time_command_calls(benchmark::State& state, Call&& call) {
  std::vector<double> us;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const auto r = call();
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (!r.ok) {
      state.SkipWithError(r.body.c_str());
      return;
    }
    state.counters["reply_bytes"] = static_cast<double>(r.body.size());
  }
  report_percentiles(state, us);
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
