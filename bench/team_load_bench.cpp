// Team Mode posting under load, with real processes: one korva serving a
// company on 127.0.0.1 and K processes of the load tool (each its own user,
// device and keys) posting M vouchers each, sales invoices and receipts in
// turn, all starting together; `/1` adds the desk posting sales invoices
// through the same korva's bridge for as long as the workstations post.
// Throughput over the whole run and p50/p95 of one post as a workstation
// sees it (the server takes requests one at a time, each checking its
// token's Argon2 hash before it posts).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "bench_support.h"
#include "team/team_load_support.h"

namespace korva::testing::team_load_bench {
namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

void TeamLoadPosts(benchmark::State& state) {
  const auto clients = static_cast<size_t>(state.range(0));
  const auto posts = static_cast<int>(state.range(1));
  const bool desk = state.range(2) != 0;
  for (auto _ : state) {
    TempDir dir;
    KorvaProcess korva;
    TeamLoadBooks books;
    std::filesystem::create_directories(dir / "korva");
    if (!korva.start(dir / "data", dir / "korva")) return state.SkipWithError("korva did not start");
    if (auto problem = seed_team_load_books(korva, clients, books)) return state.SkipWithError(problem->c_str());

    const std::filesystem::path go = dir / "go";
    std::vector<std::unique_ptr<TeamLoadTool>> tools;
    for (size_t n = 0; n < clients; ++n) {
      json job = books.job(n, posts);
      job["go_file"] = go.string();
      tools.push_back(std::make_unique<TeamLoadTool>(job, dir / ("client-" + std::to_string(n) + ".jsonl")));
    }
    // Every tool signs in before the start (one Argon2 verification each).
    std::this_thread::sleep_for(std::chrono::seconds(3));

    std::atomic<bool> done{false};
    std::atomic<int> local_ok{0}, local_refused{0};
    const auto started = Clock::now();
    std::thread driver([&] {
      while (desk && !done.load()) {
        const auto r = korva.call("create_sales_invoice",
                                  json{{"companyId", books.company_id}, {"input", books.sales_input()}}.dump());
        ++(r.first == 200 ? local_ok : local_refused);
      }
    });
    std::ofstream(go).put('\n');
    std::vector<double> us;
    int refused = 0;
    for (auto& tool : tools)
      for (const json& line : tool->lines()) {
        us.push_back(line.value("micros", 0.0));
        if (line.value("status", 0) != 200) ++refused;
      }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    done = true;
    driver.join();

    state.SetIterationTime(seconds);
    state.counters["posts"] = static_cast<double>(us.size());
    state.counters["posts_per_s"] = static_cast<double>(us.size()) / seconds;
    state.counters["refused"] = refused;
    state.counters["local_posts"] = local_ok.load();
    state.counters["local_refused"] = local_refused.load();
    report_percentiles(state, us);
  }
}
BENCHMARK(TeamLoadPosts)
    ->Args({8, 250, 0})
    ->Args({8, 250, 1})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace korva::testing::team_load_bench
