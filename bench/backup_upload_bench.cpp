// An uploaded backup folder through the loopback bridge, as the restore
// dialog sends it: one JSON body with every file as Base64, to a real korva
// that checks each path, decodes straight to its file, validates the folder
// and names it. Two sizes: 200 MB of files, and the largest the page can send
// (its one string of at most 536,870,888 characters holds about 384 MiB).
// Reported: the round trip, the body's size and korva's resident peak
// (VmHWM) before and after.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "core/base64.h"
#include "db/sqlite.h"
#include "host/korva_process.h"

namespace korva::testing::backup_upload_bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double process_peak_mb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// state.range(0): MiB of random rows added to the company file before the
// backup is made, so the folder holds that much and a little more.
void UploadBackupFolder(benchmark::State& state) {
  TempDir dir;
  KorvaProcess korva;
  if (!korva.start(dir / "data", dir.path())) return state.SkipWithError("korva did not start");
  auto owner = korva.call("bootstrap_owner", R"({"fullName":"Asha Rao","email":"asha@example.in",)"
                                             R"("phone":"9876543210","password":"secret123"})");
  auto company = korva.call("create_company", R"({"input":{"name":"Acme Traders","fy_start_year":2025}})");
  if (owner.first != 200 || company.first != 200) return state.SkipWithError("set-up failed");
  const std::string company_id = nlohmann::json::parse(company.second).at("id");
  {
    auto conn = db::Connection::open_configured(dir / "data" / "companies" / (company_id + ".db"), db::kOpenReadWrite);
    if (!conn) return state.SkipWithError("cannot open the company file");
    (void)conn->execute("CREATE TABLE bench_filler (b BLOB)");
    (void)conn->execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
        "INSERT INTO bench_filler SELECT randomblob(1048576) FROM n",
        {static_cast<int64_t>(state.range(0))});
  }
  auto backup = korva.call("create_backup");
  if (backup.first != 200) return state.SkipWithError(("create_backup failed: " + backup.second).c_str());
  const fs::path folder = nlohmann::json::parse(backup.second).at("path").get<std::string>();

  std::string body = R"({"requestedName":"picked","files":[)";
  uint64_t file_total = 0;
  bool first = true;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    const std::string bytes = file_bytes(e.path());
    file_total += bytes.size();
    body += std::string(first ? "" : ",") + R"({"relative_path":")" + fs::relative(e.path(), folder).generic_string() +
            R"(","content_base64":")" +
            base64_encode(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())) + R"("})";
    first = false;
  }
  body += "]}";
  if (body.size() > 536'870'888) return state.SkipWithError("more than the page could send");

  const double before = process_peak_mb(korva.pid);
  auto client = korva.client();
  client.set_read_timeout(std::chrono::minutes(5));
  client.set_write_timeout(std::chrono::minutes(5));
  double ms = 0;
  for (auto _ : state) {
    const auto began = Clock::now();
    // The body is streamed after the head, as a browser sends it: a client
    // that first copies half a gigabyte into its request leaves the
    // connection without a head for longer than the bridge waits for one.
    auto res = client.Post(
        "/ipc/upload_full_backup_snapshot", korva.headers(), body.size(),
        [&body](size_t offset, size_t length, httplib::DataSink& sink) {
          return sink.write(body.data() + offset, std::min(length, body.size() - offset));
        },
        "application/json");
    const int status = res ? res->status : 0;
    const std::string reply = res ? res->body : httplib::to_string(res.error());
    ms = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
    state.SetIterationTime(ms / 1000.0);
    if (status != 200)
      return state.SkipWithError(("upload failed (" + std::to_string(status) + ") after " + std::to_string(ms) + " ms: " +
                                  reply.substr(0, 300) + read_text(korva.stderr_file).substr(0, 300))
                                     .c_str());
  }
  state.counters["files_mb"] = static_cast<double>(file_total) / (1024.0 * 1024.0);
  state.counters["body_mb"] = static_cast<double>(body.size()) / (1024.0 * 1024.0);
  state.counters["peak_mb_before"] = before;
  state.counters["peak_mb"] = process_peak_mb(korva.pid);
}
BENCHMARK(UploadBackupFolder)->Arg(200)->Arg(380)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korva::testing::backup_upload_bench
