// The CSV master import at its limits: ITEMS and LEDGERS files of 20,000 rows
// near 5 MiB, validated and then committed through the dispatcher into a
// company that already holds 20k items and 20k ledgers; the splitter alone on
// the same text; and a text of a million rows refused at row 20,001.
//
// A commit holds the company's write lock from its BEGIN IMMEDIATE to its
// COMMIT, which is nearly the whole call: `commit_ms` is that hold's upper
// bound, shown beside `busy_timeout_ms`, how long another writer waits
// before it gives up.
#include <benchmark/benchmark.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "bench_support.h"
#include "exchange/csv_import_fields.h"
#include "exchange/csv_text.h"
#include "gstr_year_books.h"

namespace korva::data_import_bench {
namespace {

using json = nlohmann::json;

constexpr size_t kRows = 20'000;
constexpr size_t kTargetBytes = 5'000'000;  // under the 5 MiB limit

std::string padded(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), 'x');
  return text;
}

std::string items_csv(const std::string& prefix) {
  std::string out = "name,type,unit,hsn/sac,gst rate,opening qty,opening rate\n";
  const size_t width = kTargetBytes / kRows - 40;
  for (size_t i = 0; i < kRows; ++i)
    out += padded(prefix + " item " + std::to_string(i) + " ", width) + ",GOODS,NOS,8471,18,100,250.00\n";
  return out;
}

std::string ledgers_csv(const std::string& prefix) {
  std::string out = "name,group,opening balance,dr/cr,gstin,pan,address,state,phone,email\n";
  const size_t width = (kTargetBytes / kRows - 100) / 2;
  for (size_t i = 0; i < kRows; ++i)
    out += padded(prefix + " party " + std::to_string(i) + " ", width) + ",Sundry Debtors,1000.00,DEBIT,,ABCDE1234F," +
           padded("Shop " + std::to_string(i) + " Main Road ", width) +
           ",Maharashtra,9999999999,accounts@example.com\n";
  return out;
}

json template_mapping(const std::string& type) {
  json mapping = json::object();
  for (const auto& f : (*import_alias_table(type))->fields) mapping[f.key] = f.aliases.front();
  return mapping;
}

// The company with its 20k items and 20k ledgers, imported once.
struct ImportBooks : BenchCompany {
  ImportBooks() : BenchCompany("Import Traders", 2025) {
    if (company.empty()) return;
    for (const auto& [type, text] : {std::pair<std::string, std::string>{"ITEMS", items_csv("Seed")},
                                     {"LEDGERS", ledgers_csv("Seed")}}) {
      const Reply r = call("commit_data_import", {{"importType", type},
                                                  {"csvContent", text},
                                                  {"mapping", template_mapping(type)},
                                                  {"duplicatePolicy", "CREATE_ONLY"}});
      if (!r.ok || json::parse(r.body)["success_count"] != kRows) {
        failure = r.body;
        return;
      }
    }
    failure.clear();
  }
};

ImportBooks& books() {
  static ImportBooks b;
  return b;
}

// /0 ITEMS, /1 LEDGERS: validate, then commit, a fresh file each iteration.
void ImportMasters20k(benchmark::State& state) {
  ImportBooks& b = books();
  if (!b.failure.empty()) {
    state.SkipWithError(b.failure.c_str());
    return;
  }
  const std::string type = state.range(0) == 0 ? "ITEMS" : "LEDGERS";
  double validate_ms = 0, commit_ms = 0, peak = 0, bytes = 0;
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string prefix = "Run " + std::to_string(run++);
    const std::string text = type == "ITEMS" ? items_csv(prefix) : ledgers_csv(prefix);
    bytes = static_cast<double>(text.size());
    const json args = {{"importType", type},
                       {"csvContent", text},
                       {"mapping", template_mapping(type)},
                       {"duplicatePolicy", "CREATE_ONLY"}};
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    const Reply validated = b.call("validate_data_import", args);
    validate_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    start = std::chrono::steady_clock::now();
    const Reply committed = b.call("commit_data_import", args);
    commit_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!validated.ok || !committed.ok || json::parse(committed.body)["success_count"] != kRows) {
      state.SkipWithError((validated.body + " / " + committed.body).c_str());
      return;
    }
    peak = std::max(peak, bench::peak_mb());
  }
  state.counters["file_bytes"] = bytes;
  state.counters["validate_ms"] = validate_ms;
  state.counters["commit_ms"] = commit_ms;
  state.counters["rows_per_s"] = static_cast<double>(kRows) / (commit_ms / 1000.0);
  state.counters["busy_timeout_ms"] = db::kBusyTimeoutMs;
  state.counters["peak_mb"] = peak;
}

void SplitCsv5MB(benchmark::State& state) {
  const std::string text = ledgers_csv("Split");
  for (auto _ : state) {
    auto table = split_csv_text(text);
    if (!table) {
      state.SkipWithError(table.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(table->rows.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// /20001 and /1000000 rows: both refused at row 20,001, in the same time.
void RefuseTooManyRows(benchmark::State& state) {
  std::string text = "h\n";
  for (int64_t i = 0; i < state.range(0); ++i) text += "x\n";
  for (auto _ : state) {
    auto table = split_csv_text(text);
    if (table) {
      state.SkipWithError("not refused");
      return;
    }
  }
  state.counters["text_bytes"] = static_cast<double>(text.size());
}

BENCHMARK(ImportMasters20k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(SplitCsv5MB)->Unit(benchmark::kMillisecond);
BENCHMARK(RefuseTooManyRows)->Arg(20'001)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korva::data_import_bench
