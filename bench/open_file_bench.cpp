// Opening a large Tally file through the open dialog's command.
//
// OpenTallyFile: a synthesised 100 MB UTF-16 LE Tally export (about 50 MB of
// text) opened with open_text_file_as through the dispatcher, the test
// provider naming the file: the metadata, the read in blocks, the decoding,
// the reply written. Beside it PeerIconv: `iconv -f UTF-16 -t UTF-8` on the
// same file, a fresh process each time, its output thrown away. Both report
// MB/s of file read and the resident peak in MB (this process's high-water
// mark, reset before the run; iconv's own maximum).
//
// PickThroughBridge: the browser's way in on a real korva: a 150 MiB file
// posted to the pick route, then open_text_file_as through /ipc, its reply
// read whole; MB/s and korva's resident peak.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <fstream>

#include "commands/imports/file_save.h"
#include "dispatch/dispatcher.h"
#include "gstr_year_books.h"
#include "host/korva_process.h"

namespace korva::testing::open_file_bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Vouchers as Tally writes them, with Indian names and the rupee sign, as
// UTF-16 LE with its mark, up to `bytes` (an even number).
std::string tally_utf16(size_t bytes) {
  const std::u16string voucher =
      u"<TALLYMESSAGE xmlns:UDF=\"TallyUDF\">\r\n <VOUCHER VCHTYPE=\"Sales\" ACTION=\"Create\">\r\n"
      u"  <DATE>20240401</DATE>\r\n  <PARTYLEDGERNAME>Shree Gaṇeś Traders, पुणे</PARTYLEDGERNAME>\r\n"
      u"  <NARRATION>Bill 1,18,000 ₹ incl. GST 18%</NARRATION>\r\n"
      u"  <ALLLEDGERENTRIES.LIST><LEDGERNAME>Sales @ 18%</LEDGERNAME><AMOUNT>100000.00</AMOUNT></ALLLEDGERENTRIES.LIST>\r\n"
      u" </VOUCHER>\r\n</TALLYMESSAGE>\r\n";
  std::string out = "\xFF\xFE";
  out.reserve(bytes);
  while (out.size() < bytes) {
    for (char16_t u : voucher) {
      out.push_back(static_cast<char>(u & 0xFF));
      out.push_back(static_cast<char>(u >> 8));
    }
  }
  out.resize(bytes);
  // Whole code units, and the last one plain ASCII.
  out[bytes - 2] = '\n';
  out[bytes - 1] = '\0';
  return out;
}

struct SampleFile {
  TempDir dir;
  fs::path path;
  explicit SampleFile(size_t bytes) : path(dir / "DayBook.xml") {
    std::ofstream(path, std::ios::binary) << tally_utf16(bytes);
  }
};

constexpr size_t kHundredMb = 100'000'000;

void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void OpenTallyFile(benchmark::State& state) {
  SampleFile file(kHundredMb);
  auto dialogs = std::make_shared<BrowserFileDialogs>(file.dir / "exports");
  install_file_dialogs(dialogs);
  const auto args = nlohmann::json{{"filterName", "Tally XML"}, {"filterExtensions", {"xml"}}};
  reset_peak();
  state.counters["before_mb"] = bench::peak_mb();
  for (auto _ : state) {
    dialogs->queue_open_answer(file.path.string());
    auto reply = dispatch_invoke(command_registry(), ManagedState{}, "open_text_file_as", Payload::object(args));
    if (!reply || !reply->ok) return state.SkipWithError("open_text_file_as failed");
    benchmark::DoNotOptimize(reply->body.data());
  }
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(kHundredMb) / 1e6 * static_cast<double>(state.iterations()),
                                              benchmark::Counter::kIsRate);
  state.counters["peak_mb"] = bench::peak_mb();
  install_file_dialogs(nullptr);
}
BENCHMARK(OpenTallyFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void PeerIconv(benchmark::State& state) {
  SampleFile file(kHundredMb);
  long max_rss_kb = 0;
  for (auto _ : state) {
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      dup2(null, 1);
      execlp("iconv", "iconv", "-f", "UTF-16", "-t", "UTF-8", file.path.c_str(), nullptr);
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return state.SkipWithError("iconv failed");
    max_rss_kb = std::max(max_rss_kb, usage.ru_maxrss);
  }
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(kHundredMb) / 1e6 * static_cast<double>(state.iterations()),
                                              benchmark::Counter::kIsRate);
  state.counters["peak_mb"] = static_cast<double>(max_rss_kb) / 1024.0;
}
BENCHMARK(PeerIconv)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void PickThroughBridge(benchmark::State& state) {
  constexpr size_t kPick = kOpenFileLimit;
  const std::string bytes = tally_utf16(kPick);
  TempDir dir;
  KorvaProcess korva;
  // A loaded machine running a Debug build may need more than the default
  // ten seconds to take in 150 MiB; the figure is the route's, not the limit's.
  korva.extra_env = {"KORVA_TEST_REQUEST_DEADLINE_MS=120000"};
  if (!korva.start(dir / "data", dir.path())) return state.SkipWithError("korva did not start");
  auto client = korva.client();
  client.set_read_timeout(120, 0);
  client.set_write_timeout(120, 0);
  httplib::Headers headers = korva.headers();
  headers.emplace("X-Korva-File-Name", "DayBook.xml");
  headers.emplace("X-Korva-File-Size", std::to_string(kPick));
  for (auto _ : state) {
    auto picked = client.Post("/__korva/host/pick-file", headers, bytes, "application/octet-stream");
    if (!picked || picked->status != 200) {
      const std::string why = picked ? std::to_string(picked->status) + " " + picked->body : httplib::to_string(picked.error());
      return state.SkipWithError(("the pick was refused: " + why).c_str());
    }
    auto opened = client.Post("/ipc/open_text_file_as", korva.headers(),
                              R"({"filterName":"Tally XML","filterExtensions":["xml"]})", "application/json");
    if (!opened || opened->status != 200) return state.SkipWithError("open_text_file_as failed");
    benchmark::DoNotOptimize(opened->body.data());
  }
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(kPick) / 1e6 * static_cast<double>(state.iterations()),
                                              benchmark::Counter::kIsRate);
  state.counters["korva_peak_mb"] = bench::peak_mb_of(korva.pid);
}
BENCHMARK(PickThroughBridge)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
}  // namespace korva::testing::open_file_bench
