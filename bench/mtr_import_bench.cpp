// The Amazon MTR import at a busy seller's month: a B2C file of 100,000 rows
// in 30,000 invoices (one in three of four lines, the rest of three) over
// 500 SKUs, half of them mapped, imported through the dispatcher (hash,
// parse, one session and 100k records in one transaction) and then
// previewed (the session's records by their index, regrouped, one mapping
// look-up per SKU and one posted test per group). Each import is a new file,
// so the company grows by 100k records an iteration and the preview reads
// one session among them. The peer is Python's csv module reading the same
// file, a fresh process each time.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "bench_support.h"
#include "gstr_year_books.h"

namespace korva::mtr_import_bench {
namespace {

using json = nlohmann::json;

constexpr int kGroups = 30'000, kSkus = 500;

std::string mtr_file(const std::string& prefix) {
  std::string out =
      "Seller Gstin,Invoice Number,Invoice Date,Transaction Type,Order Id,Quantity,Item Description,Asin,Hsn/sac,"
      "Sku,Ship To City,Ship To State,Invoice Amount,Tax Exclusive Gross,Cgst Tax,Sgst Tax,Igst Tax,"
      "Tcs Cgst Amount,Tcs Sgst Amount,Tcs Igst Amount,Credit Note No,Credit Note Date\n";
  out.reserve(100'000 * 200);
  for (int g = 0; g < kGroups; ++g) {
    const std::string invoice = prefix + "-INV-" + std::to_string(g);
    const std::string date = "2024-" + std::string(g % 12 < 9 ? "0" : "") + std::to_string(g % 12 + 1) + "-" +
                             std::to_string(10 + g % 18) + " 10:15:00";
    const bool interstate = g % 2 == 1;
    const int lines = g % 3 == 0 ? 4 : 3;
    for (int l = 0; l < lines; ++l) {
      const int sku = (g * 7 + l) % kSkus;
      out += "27AAFCK1234M1Z9," + invoice + "," + date + ",Shipment,404-" + std::to_string(1000000 + g) + "," +
             std::to_string(1 + l) + ",\"Item " + std::to_string(sku) + ", boxed\",B0" + std::to_string(sku) +
             ",8471,SKU-" + std::to_string(sku) + ",Pune," + (interstate ? "KARNATAKA" : "MAHARASHTRA") +
             ",1180.00,1000.00," + (interstate ? "0,0,180.00" : "90.00,90.00,0") + ",5.00,5.00,0,,\n";
    }
  }
  return out;
}

struct MtrBooks : BenchCompany {
  MtrBooks() : BenchCompany("Acme Traders", 2024) {
    if (company.empty()) return;
    const Reply unit = call("list_units_of_measure", json::object());
    if (!unit.ok) {
      failure = unit.body;
      return;
    }
    std::string unit_id;
    for (const auto& u : json::parse(unit.body))
      if (u["code"] == "NOS") unit_id = u["id"];
    const Reply item = call("create_item", {{"input", {{"name", "Catalogue"}, {"unit_id", unit_id},
                                                       {"gst_rate_basis_points", 1800}}}});
    if (!item.ok) {
      failure = item.body;
      return;
    }
    const std::string item_id = json::parse(item.body)["id"];
    for (int s = 0; s < kSkus; s += 2) {
      const Reply mapped = call("create_item_mapping", {{"input", {{"item_id", item_id}, {"source", "AMAZON_MTR"},
                                                                   {"external_sku", "SKU-" + std::to_string(s)}}}});
      if (!mapped.ok) {
        failure = mapped.body;
        return;
      }
    }
    failure.clear();
  }
};

void MtrImport100k(benchmark::State& state) {
  MtrBooks books;
  if (!books.failure.empty()) return state.SkipWithError(books.failure.c_str());
  double import_ms = 0, preview_ms = 0, peak = 0;
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string content = mtr_file("R" + std::to_string(run++));
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    const Reply imported = books.call("import_mtr_file", {{"fileLabel", "mtr.csv"}, {"content", content}});
    import_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!imported.ok) return state.SkipWithError(imported.body.c_str());
    const std::string session = json::parse(imported.body)["session_id"];
    start = std::chrono::steady_clock::now();
    const Reply previewed = books.call("preview_mtr_import", {{"sessionId", session}});
    preview_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!previewed.ok || json::parse(previewed.body)["group_count"] != kGroups)
      return state.SkipWithError(previewed.body.substr(0, 200).c_str());
    peak = std::max(peak, bench::peak_mb());
  }
  state.counters["import_ms"] = import_ms;
  state.counters["preview_ms"] = preview_ms;
  state.counters["rows_per_s"] = 100'000 / (import_ms / 1000.0);
  state.counters["peak_mb"] = peak;
}

// The peer: every row of the same file through Python's csv reader.
void PeerPythonCsv100k(benchmark::State& state) {
  const auto path = std::filesystem::temp_directory_path() / ("korva-bench-mtr-" + new_uuid_v4() + ".csv");
  std::ofstream(path, std::ios::binary) << mtr_file("P");
  const std::string command =
      "python3 -c 'import csv, sys; sum(1 for _ in csv.reader(open(sys.argv[1], newline=\"\")))' '" + path.string() +
      "'";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("python3 failed");
      break;
    }
  std::filesystem::remove(path);
}

BENCHMARK(MtrImport100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(PeerPythonCsv100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace korva::mtr_import_bench
