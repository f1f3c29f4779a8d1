// A call's round trip through the loopback bridge, as the page makes it: one
// kept-alive connection to a real korva, one call after another. Beside it the
// floor: the same round trip of a few bytes over a bare loopback socket, so
// the figures read as "so many times the cost of the wire".
//
// Each call is timed on its own, and p50/p95 are reported in microseconds: a
// fixed wait on some calls (a Nagle / delayed-ACK stall is ~40 ms) shows in the
// percentiles, where a mean would blur it.
#include <benchmark/benchmark.h>
#include <netinet/tcp.h>

#include <algorithm>

#include "host/korva_process.h"

namespace korva::testing::bridge_bench {
namespace {

using Clock = std::chrono::steady_clock;

// A fixed number of calls: fewer than the server's 1000 per connection, so
// every call of a run goes over the one connection.
constexpr int kCalls = 500;

// Records each call's time and reports the percentiles as counters.
class Latencies {
 public:
  explicit Latencies(benchmark::State& state) : state_(state) { samples_.reserve(kCalls); }
  void record(Clock::duration took) {
    const double seconds = std::chrono::duration<double>(took).count();
    samples_.push_back(seconds * 1e6);
    state_.SetIterationTime(seconds);
  }
  ~Latencies() {
    if (samples_.empty()) return;
    std::ranges::sort(samples_);
    auto at = [&](double q) { return samples_[static_cast<size_t>(q * static_cast<double>(samples_.size() - 1))]; };
    state_.counters["p50_us"] = at(0.50);
    state_.counters["p95_us"] = at(0.95);
  }

 private:
  benchmark::State& state_;
  std::vector<double> samples_;
};

// One korva for the whole run: an owner logged in and one company.
struct Books {
  TempDir dir;
  KorvaProcess korva;
  std::string company_id;
  std::string error;

  Books() {
    if (!korva.start(dir / "data", dir.path())) {
      error = "korva did not start: " + read_text(korva.stderr_file);
      return;
    }
    // The owner is logged in as soon as they are made.
    auto owner = korva.call("bootstrap_owner", R"({"fullName":"Asha Rao","email":"asha@example.in",)"
                                               R"("phone":"9876543210","password":"secret123"})");
    auto company = korva.call("create_company", R"({"input":{"name":"Acme Traders","fy_start_year":2025}})");
    if (owner.first != 200 || company.first != 200) {
      error = "set-up failed: " + owner.second + " " + company.second;
      return;
    }
    company_id = nlohmann::json::parse(company.second).at("id");
  }
};

Books& books() {
  static Books b;
  return b;
}

void BridgeCall(benchmark::State& state, const std::string& name, const std::string& body) {
  Books& b = books();
  if (!b.error.empty()) return state.SkipWithError(b.error.c_str());
  int connections = 0;
  auto client = b.korva.kept_alive_client(connections);
  Latencies latencies(state);
  for (auto _ : state) {
    const auto began = Clock::now();
    const auto [status, reply] = b.korva.call_on(client, name, body);
    latencies.record(Clock::now() - began);
    if (status != 200) return state.SkipWithError((name + " failed: " + reply).c_str());
  }
  if (connections != 1) state.SkipWithError("the calls did not share one connection");
}

// A host call that reads no database: what the bridge itself costs (request
// parsing, the hand-over to the command thread, the reply).
void BridgeWindowTitle(benchmark::State& state) { BridgeCall(state, "plugin:window|title", "{}"); }
BENCHMARK(BridgeWindowTitle)->Iterations(kCalls)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BridgeGetSessionInfo(benchmark::State& state) { BridgeCall(state, "get_session_info", "{}"); }
BENCHMARK(BridgeGetSessionInfo)->Iterations(kCalls)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BridgeListLedgers(benchmark::State& state) {
  const std::string body = R"({"companyId":")" + books().company_id + R"(","filter":{}})";
  BridgeCall(state, "list_ledgers", body);
}
BENCHMARK(BridgeListLedgers)->Iterations(kCalls)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---- the floor: a bare loopback echo over one connection ----

void no_delay(int fd) {
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

bool send_all(int fd, const char* data, size_t size) {
  for (size_t sent = 0; sent < size;) {
    const ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool recv_all(int fd, char* data, size_t size) {
  for (size_t got = 0; got < size;) {
    const ssize_t n = recv(fd, data + got, size - got, 0);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

void LoopbackEchoFloor(benchmark::State& state) {
  constexpr size_t kMessage = 128;  // about a call's body and a small reply
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(listener);
    return state.SkipWithError("no loopback socket");
  }
  std::thread echo([listener] {
    int peer = accept(listener, nullptr, nullptr);
    if (peer < 0) return;
    no_delay(peer);
    char buf[kMessage];
    while (recv_all(peer, buf, sizeof buf) && send_all(peer, buf, sizeof buf)) {
    }
    close(peer);
  });
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  no_delay(fd);
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  char buf[kMessage] = {};
  {
    Latencies latencies(state);
    for (auto _ : state) {
      const auto began = Clock::now();
      if (!connected || !send_all(fd, buf, sizeof buf) || !recv_all(fd, buf, sizeof buf)) {
        state.SkipWithError("the echo failed");
        break;
      }
      latencies.record(Clock::now() - began);
    }
  }
  shutdown(fd, SHUT_RDWR);
  close(fd);
  shutdown(listener, SHUT_RDWR);  // wakes the accept should the connect have failed
  echo.join();
  close(listener);
}
BENCHMARK(LoopbackEchoFloor)->Iterations(kCalls)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korva::testing::bridge_bench
