// Team Mode posting under load, with real processes: one korva serving a
// company on 127.0.0.1 and K processes of the load tool (each its own user,
// device and keys) posting M vouchers each, sales invoices and receipts in
// turn, all starting together; `/1` adds the desk posting sales invoices
// through the same korva's bridge for as long as the workstations post.
// Throughput over the whole run and p50/p95 of one post as a workstation
// sees it (the server takes requests one at a time, each checking its
// token's Argon2 hash before it posts). `TeamSignInStorm`: /health and a
// workstation's receipts while senders on four addresses try wrong passwords.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "bench_support.h"
#include "team/team_client.h"
#include "team/team_load_support.h"

namespace korva::testing::team_load_bench {
namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// A korva serving the load books with `workstations` users; what went wrong otherwise.
std::optional<std::string> serve_books(const TempDir& dir, KorvaProcess& korva, size_t workstations,
                                       TeamLoadBooks& books) {
  std::filesystem::create_directories(dir / "korva");
  if (!korva.start(dir / "data", dir / "korva")) return "korva did not start";
  return seed_team_load_books(korva, workstations, books);
}

void TeamLoadPosts(benchmark::State& state) {
  const auto clients = static_cast<size_t>(state.range(0));
  const auto posts = static_cast<int>(state.range(1));
  const bool desk = state.range(2) != 0;
  for (auto _ : state) {
    TempDir dir;
    KorvaProcess korva;
    TeamLoadBooks books;
    if (auto problem = serve_books(dir, korva, clients, books)) return state.SkipWithError(problem->c_str());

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

// A storm of failing sign-ins: `senders` threads spread over four loopback
// addresses, each sending POST /session with a wrong password again as soon
// as it is answered, while a workstation on its own address posts 20
// receipts (the load tool) and a probe asks GET /health every 200 ms. What
// is measured: how long /health and a receipt take as their senders see it,
// and how many password checks the storm got.
void TeamSignInStorm(benchmark::State& state) {
  const auto senders = static_cast<size_t>(state.range(0));
  const char* const from[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
  for (auto _ : state) {
    TempDir dir;
    KorvaProcess korva;
    TeamLoadBooks books;
    if (auto problem = serve_books(dir, korva, 1, books)) return state.SkipWithError(problem->c_str());
    const std::string wrong = http_post("/session", json{{"company_id", books.company_id},
                                                          {"device_id", "intruder"},
                                                          {"device_name", "Intruder"},
                                                          {"app_version", "0.1.13"},
                                                          {"username", books.usernames.at(0)},
                                                          {"password", "not-the-password"}}
                                                         .dump());
    std::atomic<bool> storming{true};
    std::atomic<int> checked{0};
    std::vector<std::thread> storm;
    for (size_t n = 0; n < senders; ++n)
      storm.emplace_back([&, n] {
        while (storming.load())
          if (raw_exchange(books.team_port, wrong, from[n % 4]).status == 400) ++checked;
      });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    const auto started = Clock::now();
    json job = books.job(0, 20);
    job["paths"] = {"/receipt"};
    TeamLoadTool workstation(job, dir / "receipts.jsonl");
    std::vector<double> health_us;
    std::atomic<bool> probing{true};
    std::thread probe([&] {
      while (probing.load()) {
        const auto asked = Clock::now();
        if (raw_exchange(books.team_port, http_get("/health")).status == 200)
          health_us.push_back(
              static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - asked).count()));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
    });
    std::vector<double> receipt_us;
    int refused = 0;
    for (const json& line : workstation.lines()) {
      receipt_us.push_back(line.value("micros", 0.0));
      if (line.value("status", 0) != 200) ++refused;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    probing = false;
    probe.join();
    storming = false;
    (void)korva.call("stop_team_server");
    for (auto& t : storm) t.join();

    state.SetIterationTime(seconds);
    state.counters["receipts_refused"] = refused;
    state.counters["password_checks"] = checked.load();
    report_percentiles(state, receipt_us);
    std::ranges::sort(health_us);
    if (!health_us.empty()) {
      state.counters["health_p50_us"] = health_us[health_us.size() / 2];
      state.counters["health_max_us"] = health_us.back();
    }
    if (!receipt_us.empty()) state.counters["receipt_max_us"] = receipt_us.back();
  }
}
BENCHMARK(TeamSignInStorm)->Arg(64)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace korva::testing::team_load_bench
