// A company package imported through the dispatcher as the page sends it
// (the whole file as one base64 argument), beside a plain `cp` of the same
// file: the import's time, its ratio to the copy, and the growth of this
// process's resident peak during the call. The package is exported from
// generated books first (95k vouchers make about 100 MB, 950k about 1 GB);
// the data folder lives under the temporary folder, on disk.
#include "bench_support.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "gstr_year_books.h"
#include "support/big_books.h"

namespace korva::company_import_bench {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

struct PackageBooks : BenchCompany {
  fs::path package;
  std::string upload;

  explicit PackageBooks(int64_t vouchers) : BenchCompany("Bench Traders", 2025) {
    if (company.empty()) return;
    {
      auto path = company_db_path(app.app->paths, company);
      auto conn = db::Connection::open_configured(*path, db::kOpenReadWrite);
      if (!conn || !testing::write_big_books(*conn, company, {.vouchers = vouchers, .ledgers = 1000})) return;
    }
    const Reply exported = call("export_company", json::object());
    if (!exported.ok) {
      failure = exported.body;
      return;
    }
    package = json::parse(exported.body)["file_path"].get<std::string>();
    const Reply read = call("read_company_export_file", json::object());
    if (!read.ok) {
      failure = read.body;
      return;
    }
    upload = json::parse(read.body).get<std::string>();
    failure.clear();
  }
};

void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// commit_company_import of a package of `/vouchers` generated vouchers.
void ImportCompanyPackage(benchmark::State& state) {
  PackageBooks books(state.range(0));
  if (!books.failure.empty()) return state.SkipWithError(books.failure.c_str());
  const double package_mb = static_cast<double>(fs::file_size(books.package)) / 1e6;
  double import_s = 0, copy_s = 0, growth_mb = 0;
  for (auto _ : state) {
    json args = {{"fileBase64", books.upload}, {"companyName", nullptr}};
    reset_peak();
    const double before = bench::peak_mb();
    const auto start = Clock::now();
    auto reply = dispatch_invoke(command_registry(), books.app.managed(), "commit_company_import",
                                 Payload::object(std::move(args)));
    import_s += std::chrono::duration<double>(Clock::now() - start).count();
    growth_mb = std::max(growth_mb, bench::peak_mb() - before);
    if (!reply || !reply->ok) return state.SkipWithError(reply ? reply->body.c_str() : "no such command");

    state.PauseTiming();
    const fs::path copy = books.dir / "copy.korvabackup";
    const std::string cmd = "cp '" + books.package.string() + "' '" + copy.string() + "'";
    const auto copy_start = Clock::now();
    if (std::system(cmd.c_str()) != 0) return state.SkipWithError(cmd.c_str());
    copy_s += std::chrono::duration<double>(Clock::now() - copy_start).count();
    fs::remove(copy);
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["package_MB"] = package_mb;
  state.counters["MB_per_s"] = package_mb * n / import_s;
  state.counters["ratio_to_cp"] = import_s / copy_s;
  state.counters["peak_growth_MB"] = growth_mb;
}
BENCHMARK(ImportCompanyPackage)->Arg(95000)->Arg(950000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
}  // namespace korva::company_import_bench
