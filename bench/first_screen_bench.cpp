// The first screen as a browser loads it from a real korva: index.html, then
// every script and style sheet it names, each asked for with the browser's
// Accept-Encoding and unpacked as the browser would, over one connection.
//
// "Cold" is the first load after korva starts (what the user waits for when
// the program opens the browser): each iteration starts a fresh korva, and
// only the load is timed. "Warm" is a later load of the same files.
#include <benchmark/benchmark.h>

#include <regex>

#include "host/korva_process.h"

namespace korva::testing::first_screen_bench {
namespace {

using Clock = std::chrono::steady_clock;

// The build files index.html names (scripts, module preloads, style sheets).
std::vector<std::string> named_assets(const std::string& index) {
  static const std::regex reference(R"re((?:src|href)="(/assets/[^"]+)")re");
  std::vector<std::string> paths;
  for (auto it = std::sregex_iterator(index.begin(), index.end(), reference); it != std::sregex_iterator(); ++it)
    paths.push_back((*it)[1]);
  return paths;
}

struct Load {
  bool ok = false;
  size_t files = 0;
  size_t wire_bytes = 0;  // as sent, before unpacking
};

Load load_first_screen(const KorvaProcess& korva, const std::string& accept_encoding) {
  auto c = korva.client();
  c.set_keep_alive(true);
  const httplib::Headers headers = {{"Accept-Encoding", accept_encoding}};
  Load load;
  auto get = [&](const std::string& path) -> std::string {
    auto r = c.Get(path.c_str(), headers);
    if (!r || r->status != 200) return {};
    ++load.files;
    load.wire_bytes += r->get_header_value<uint64_t>("Content-Length");
    return r->body;
  };
  const std::string index = get("/");
  const auto assets = named_assets(index);
  if (assets.empty()) return load;
  for (const auto& path : assets)
    if (get(path).empty()) return load;
  load.ok = true;
  return load;
}

void report(benchmark::State& state, const Load& load) {
  state.counters["files"] = static_cast<double>(load.files);
  state.counters["wire_kB"] = static_cast<double>(load.wire_bytes) / 1024.0;
}

void FirstScreenCold(benchmark::State& state, const std::string& accept_encoding) {
  Load load;
  for (auto _ : state) {
    TempDir dir;
    KorvaProcess korva;
    if (!korva.start(dir / "data", dir.path())) return state.SkipWithError("korva did not start");
    const auto began = Clock::now();
    load = load_first_screen(korva, accept_encoding);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - began).count());
    if (!load.ok) return state.SkipWithError("the first screen did not load");
  }
  report(state, load);
}

void FirstScreenWarm(benchmark::State& state, const std::string& accept_encoding) {
  TempDir dir;
  KorvaProcess korva;
  if (!korva.start(dir / "data", dir.path())) return state.SkipWithError("korva did not start");
  Load load = load_first_screen(korva, accept_encoding);  // the first load is the cold one
  for (auto _ : state) {
    const auto began = Clock::now();
    load = load_first_screen(korva, accept_encoding);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - began).count());
    if (!load.ok) return state.SkipWithError("the first screen did not load");
  }
  report(state, load);
}

// What a current browser sends, and one that takes no brotli.
const std::string kBrotli = "gzip, deflate, br";
const std::string kGzip = "gzip, deflate";

BENCHMARK_CAPTURE(FirstScreenCold, br, kBrotli)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FirstScreenCold, gzip, kGzip)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FirstScreenWarm, br, kBrotli)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FirstScreenWarm, gzip, kGzip)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korva::testing::first_screen_bench
