// A support ticket at its limits through the loopback bridge, as the page
// sends it: five attachments of 10 MiB each (about 70 MB of Base64 in one
// body) to a real korva, which checks, decodes and writes them. Reported: the
// round trip and the korva process's resident peak (VmHWM) after the calls.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>

#include "core/base64.h"
#include "host/korva_process.h"

namespace korva::testing::support_ticket_bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kAttachmentBytes = 10 * 1024 * 1024;

// The process's resident peak in MiB, from /proc; 0 when unreadable.
double process_peak_mb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

void SupportTicketFiveTenMiB(benchmark::State& state) {
  TempDir dir;
  KorvaProcess korva;
  if (!korva.start(dir / "data", dir.path())) return state.SkipWithError("korva did not start");
  std::vector<unsigned char> png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  png.resize(kAttachmentBytes, 0x42);
  const std::string content = base64_encode(png);
  std::string body = R"({"input":{"category":"Reports","subject":"Big","description":"Five large files","attachments":[)";
  for (int i = 0; i < 5; ++i)
    body += std::string(i ? "," : "") + R"({"file_name":"shot)" + std::to_string(i) +
            R"(.png","extension":"png","content_base64":")" + content + R"("})";
  body += "]}}";
  const double before = process_peak_mb(korva.pid);
  double ms = 0;
  auto client = korva.client();
  client.set_read_timeout(std::chrono::minutes(5));
  client.set_write_timeout(std::chrono::minutes(5));
  for (auto _ : state) {
    const auto began = Clock::now();
    const auto [status, reply] = korva.call_on(client, "create_support_ticket", body);
    ms = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
    state.SetIterationTime(ms / 1000.0);
    if (status != 200)
      return state.SkipWithError(("create_support_ticket failed (" + std::to_string(status) + "): " + reply).c_str());
  }
  state.counters["body_mb"] = static_cast<double>(body.size()) / (1024.0 * 1024.0);
  state.counters["peak_mb_before"] = before;
  state.counters["peak_mb"] = process_peak_mb(korva.pid);
}
BENCHMARK(SupportTicketFiveTenMiB)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korva::testing::support_ticket_bench
