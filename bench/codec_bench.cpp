// Reply writing and argument decoding: the per-call cost every command pays.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "codec/record.h"

namespace korva::codec_bench {
namespace {

// Both benchmarks share one record type: a list of rows, built before timing starts, is encoded on
// each pass, and one already parsed object is decoded into a new row.
struct BenchRow {
  std::string id;
  std::string name;
  std::optional<std::string> gstin;
  int64_t balance_paise = 0;
  bool is_active = true;
};
KORVA_RECORD(BenchRow, FIELD(id), FIELD(name), FIELD_OPTIONAL(gstin), FIELD(balance_paise), FIELD_DEFAULT(is_active))

void EncodeLedgerList(benchmark::State& state) {
  std::vector<BenchRow> rows(static_cast<size_t>(state.range(0)));
  // Each name holds two double quotes, which JSON must escape; adding i to 100000000000 keeps the
  // id's last group at twelve digits.
  for (size_t i = 0; i < rows.size(); ++i)
    rows[i] = {"6f1c2d3e-0000-4000-8000-" + std::to_string(100000000000 + i), "Party \"" + std::to_string(i) + "\"",
               std::nullopt, static_cast<int64_t>(i) * 12345, true};
  for (auto _ : state) benchmark::DoNotOptimize(codec::encode_json(rows));
  // Counts rows, not calls, so the 100 and 10000 runs compare per row.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(EncodeLedgerList)->Arg(100)->Arg(10000);

void DecodeRecord(benchmark::State& state) {
  // Parsed once, outside the loop, so parsing is not timed. The object has a null gstin, no
  // is_active and an undeclared key, extra.
  auto v = nlohmann::json::parse(R"({"id":"x","name":"Cash","gstin":null,"balance_paise":-1050,"extra":[1,2,3]})");
  for (auto _ : state) {
    BenchRow row;
    std::string err;
    benchmark::DoNotOptimize(codec::decode_record(codec::record_desc<BenchRow>(), &row, v, err));
  }
}
BENCHMARK(DecodeRecord);

}  // namespace
}  // namespace korva::codec_bench
