// Stock postings on large books: a manufacturing entry of a 50-component BOM
// and a stock adjustment, each through the dispatcher with JSON as the page
// calls them (gate, grant, the costing reads, the engine with its
// negative-stock check, the reply).
//
// The books hold M movements spread evenly over M ÷ P stock items (P per
// item), written straight into the company file with one INSERT ... SELECT
// per table: one posted voucher per movement, three purchases with their
// priced line for every sale, over the year's dates, all in the main godown.
// The BOM's components are the first 50 items, so every component the entry
// costs and checks carries P movements of history.
#include "bench_support.h"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "app/setup.h"
#include "auth/session.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/company_db.h"
#include "dispatch/dispatcher.h"

namespace korva::stock_postings_bench {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr int kComponents = 50;

struct StockBooks : BenchCompany {
  std::string year, finished;
  std::vector<std::string> items;  // item i is "b%06d"

  StockBooks(int64_t movements, int64_t per_item) : BenchCompany("Bench Works", 2025) {
    if (company.empty()) return;
    Reply r;
    auto y = year_id();
    if (!y) return;
    year = *y;
    const int64_t item_count = std::max<int64_t>(kComponents, movements / std::max<int64_t>(per_item, 1));
    if (auto f = write(movements, item_count); !f.empty()) {
      failure = f;
      return;
    }
    for (int64_t i = 0; i < item_count; ++i) {
      char id[24];  // room for any 64-bit number
      std::snprintf(id, sizeof id, "b%06lld", static_cast<long long>(i));
      items.emplace_back(id);
    }
    json components = json::array();
    for (int i = 0; i < kComponents; ++i)
      components.push_back({{"component_item_id", items[i]}, {"quantity_per_unit_scaled", 10}});
    r = call("create_or_replace_bom", {{"input", {{"finished_item_id", finished}, {"components", components}}}});
    if (!r.ok) {
      failure = r.body;
      return;
    }
    failure.clear();
  }

  // The items, the finished item, then vouchers, lines and movements.
  std::string write(int64_t movements, int64_t item_count) {
    auto raw = company_file();
    if (!raw) return "company file not opened";
    auto unit = raw->query_text("SELECT id FROM units_of_measure WHERE code = 'PCS'");
    auto godown = raw->query_text("SELECT id FROM godowns WHERE is_system = 1");
    if (!unit || !godown) return "no unit or godown";
    const std::string counted = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?1) ";
    const std::string now = now_rfc3339();
    finished = new_uuid_v4();
    // Movement i is voucher i, of item i % items; every fourth of an item's own
    // movements is a sale.
    const std::string voucher_of = "printf('v%09d', i)", item_of = "printf('b%06d', i % ?2)";
    const std::string date_of = "date('2025-04-01', printf('+%d days', (i / ?2) % 360))";
    struct Step {
      std::string sql;
      std::vector<db::Value> params;
    } steps[] = {
        {counted + "INSERT INTO items (id, company_id, name, unit_id, track_inventory, created_at, updated_at)"
                   " SELECT printf('b%06d', i), ?2, printf('Part %06d', i), ?3, 1, ?4, ?4 FROM n",
         {item_count, company, *unit, now}},
        {"INSERT INTO items (id, company_id, name, unit_id, track_inventory, created_at, updated_at)"
         " VALUES (?1, ?2, 'Assembly', ?3, 1, ?4, ?4)",
         {finished, company, *unit, now}},
        {counted + "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number,"
                   " voucher_date, source, status, created_at, updated_at)"
                   " SELECT " + voucher_of + ", ?3, ?4, CASE WHEN (i / ?2) % 4 = 3 THEN 'SALES' ELSE 'PURCHASE' END,"
                   " printf('OLD/%09d', i), " + date_of + ", 'MANUAL', 'POSTED', ?5, ?5 FROM n",
         {movements, item_count, company, year, now}},
        {counted + "INSERT INTO voucher_inventory_lines (id, voucher_id, item_id, quantity_scaled, rate_paise,"
                   " amount_paise, godown_id) SELECT printf('l%09d', i), " + voucher_of + ", " + item_of +
                   ", 1000, 100 + i % 7, 100 + i % 7, ?3 FROM n WHERE (i / ?2) % 4 <> 3",
         {movements, item_count, *godown}},
        {counted + "INSERT INTO inventory_movements (id, voucher_id, item_id, movement_type, quantity_scaled,"
                   " movement_date, godown_id, created_at) SELECT printf('m%09d', i), " + voucher_of + ", " +
                   item_of + ", CASE WHEN (i / ?2) % 4 = 3 THEN 'SALE_OUT' ELSE 'PURCHASE_IN' END, 1000, " + date_of +
                   ", ?3, ?4 FROM n",
         {movements, item_count, *godown, now}},
    };
    auto txn = db::Transaction::begin(*raw);
    if (!txn) return txn.error().debug();
    for (const Step& s : steps)
      if (auto done = raw->execute(s.sql, std::span<const db::Value>(s.params)); !done) return done.error().debug();
    if (auto c = txn->commit(); !c) return c.error().debug();
    (void)raw->exec_script("ANALYZE");
    return {};
  }

};

// One unit of the assembly: 50 weighted-average costings as of the year's
// last day, 51 movements, the negative-stock check of all 50 components.
void ManufactureFiftyParts(benchmark::State& state) {
  StockBooks books(state.range(0), state.range(1));
  if (!books.failure.empty()) return state.SkipWithError(books.failure.c_str());
  const json input = {{"financial_year_id", books.year}, {"voucher_date", "2026-03-31"},
                      {"finished_item_id", books.finished}, {"quantity_to_produce_scaled", 1000}};
  time_command_calls(state, [&] { return books.call("create_manufacturing_entry", {{"input", input}}); });
}
BENCHMARK(ManufactureFiftyParts)
    ->Args({100'000, 2'000})
    ->Args({1'000'000, 1'000})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// One unit less of a component: the negative-stock check of its history.
void AdjustStock(benchmark::State& state) {
  StockBooks books(state.range(0), state.range(1));
  if (!books.failure.empty()) return state.SkipWithError(books.failure.c_str());
  const json input = {{"financial_year_id", books.year}, {"voucher_date", "2026-03-31"}, {"item_id", books.items[0]},
                      {"quantity_scaled", 1000}, {"mode", "DECREASE"}, {"reason", "breakage"}};
  time_command_calls(state, [&] { return books.call("create_stock_adjustment", {{"input", input}}); });
}
BENCHMARK(AdjustStock)
    ->Args({100'000, 2'000})
    ->Args({1'000'000, 1'000})
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korva::stock_postings_bench
