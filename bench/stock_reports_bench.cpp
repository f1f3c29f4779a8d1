// The stock reports on generated stock books, each through the dispatcher as
// the page calls it (gate, the report, the reply), p50 and p95.
//
// The books: `items` stock items, each with `per_item` movements spread over
// five years (purchases, sales, a sales return and an adjustment without a
// line), ten movements to a voucher, one inventory line per purchase, sale
// and return. With batches on, item k's movements all carry batch k.
//
// Sizes are the arguments {items, movements per item}. The full sizes are
// registered as well as a tenth of them and a fifth, so a short run shows the
// growth with the movements:
//   build-release/korva_bench --benchmark_filter='StockValuation|Cogs|Expiry|Reorder'
#include "bench_support.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/setup.h"
#include "core/uuid.h"
#include "db/company_db.h"
#include "dispatch/dispatcher.h"

namespace korva::stock_reports_bench {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Movement k of an item (0-based) by k % 10: three purchases of 5 units, five
// sales of 1 unit, a sales return of 1 unit, an adjustment in of 1 unit.
Status write_stock_books(const db::Connection& conn, const std::string& company, int64_t items, int64_t per_item,
                         bool batches) {
  TRY_OK(conn.exec_script("PRAGMA foreign_keys = OFF"));
  auto txn = TRY(db::Transaction::begin(conn));
  const std::string counted = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1 - 1) ";
  TRY(conn.execute(counted +
                       "INSERT INTO items (id, company_id, name, unit_id, track_inventory, opening_qty_milli,"
                       " opening_value_paise, reorder_level_milli, status, created_at, updated_at)"
                       " SELECT printf('it%07d', i), ?2, printf('Item %07d', i),"
                       " (SELECT id FROM units_of_measure WHERE code = 'PCS'), 1, 10000, 50000,"
                       " CASE WHEN i % 3 = 0 THEN 1000000 END, 'ACTIVE', '2020-04-01T00:00:00Z',"
                       " '2020-04-01T00:00:00Z' FROM n",
                   {items, company}));
  const int64_t movements = items * per_item;
  // Movement n is movement n / items of item n % items; ten to a voucher.
  TRY(conn.execute(counted +
                       "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number,"
                       " voucher_date, status, created_at, updated_at)"
                       " SELECT printf('v%09d', i), ?2, 'fy', 'STOCK_JOURNAL', printf('%d', i),"
                       " date('2020-04-01', printf('+%d days', (i * 10 / ?3) * 1826 / ?4)), 'POSTED',"
                       " '2020-04-01T00:00:00Z', '2020-04-01T00:00:00Z' FROM n",
                   {(movements + 9) / 10, company, items, per_item}));
  TRY(conn.execute(counted +
                       "INSERT INTO inventory_movements (id, voucher_id, item_id, movement_type, quantity_scaled,"
                       " movement_date, created_at, batch_id, godown_id)"
                       " SELECT printf('m%09d', i), printf('v%09d', i / 10), printf('it%07d', i % ?2),"
                       " CASE (i / ?2) % 10 WHEN 0 THEN 'PURCHASE_IN' WHEN 3 THEN 'PURCHASE_IN'"
                       "  WHEN 6 THEN 'PURCHASE_IN' WHEN 8 THEN 'SALES_RETURN_IN' WHEN 9 THEN 'ADJUSTMENT_IN'"
                       "  ELSE 'SALE_OUT' END,"
                       " CASE WHEN (i / ?2) % 10 IN (0, 3, 6) THEN 5000 ELSE 1000 END,"
                       " date('2020-04-01', printf('+%d days', ((i / 10) * 10 / ?2) * 1826 / ?3)),"
                       " '2020-04-01T00:00:00Z', CASE WHEN ?4 THEN printf('b%07d', i % ?2) END,"
                       // The company's own godown, as the program writes it: rows without one
                       // would be given it, all at once, by the first opening after.
                       " (SELECT g.id FROM godowns g WHERE g.is_system = 1) FROM n",
                   {movements, items, per_item, batches}));
  TRY(conn.execute("INSERT INTO voucher_inventory_lines (id, voucher_id, item_id, quantity_scaled, rate_paise,"
                   " amount_paise, line_order, godown_id)"
                   " SELECT 'l' || substr(id, 2), voucher_id, item_id, quantity_scaled, 600,"
                   " quantity_scaled * 600 / 1000, 0, godown_id FROM inventory_movements"
                   " WHERE movement_type <> 'ADJUSTMENT_IN'"));
  if (batches)
    TRY(conn.execute(counted +
                         "INSERT INTO item_batches (id, company_id, item_id, batch_number, expiry_date,"
                         " opening_qty_milli, status, created_at)"
                         " SELECT printf('b%07d', i), ?2, printf('it%07d', i), printf('B%07d', i),"
                         " date('2025-01-01', printf('+%d days', i % 200)), 1000, 'ACTIVE', '2020-04-01T00:00:00Z'"
                         " FROM n",
                     {items, company}));
  TRY_OK(txn.commit());
  TRY_OK(conn.exec_script("ANALYZE"));
  return conn.exec_script("PRAGMA foreign_keys = ON");
}

struct StockBooks : BenchCompany {

  StockBooks(int64_t items, int64_t per_item, bool batches = false) : BenchCompany("Bench Traders", 2024) {
    if (company.empty()) return;
    auto raw = company_file();
    if (!raw) return;
    if (auto written = write_stock_books(*raw, company, items, per_item, batches); !written) {
      failure = written.error().debug();
      return;
    }
    failure.clear();
  }
};

void timed(benchmark::State& state, StockBooks& books, std::string_view command, const json& args) {
  if (!books.failure.empty()) return state.SkipWithError(books.failure.c_str());
  std::vector<double> us;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const Reply r = books.call(command, args);
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (!r.ok) return state.SkipWithError(r.body.c_str());
    state.counters["reply_bytes"] = static_cast<double>(r.body.size());
  }
  state.counters["movements"] = static_cast<double>(state.range(0) * state.range(1));
  report_percentiles(state, us);
}

// `/items/per_item/0` FIFO, `/1` weighted average.
void StockValuation(benchmark::State& state) {
  StockBooks books(state.range(0), state.range(1));
  timed(state, books, "get_stock_valuation_report",
        {{"method", state.range(2) == 0 ? "FIFO" : "WEIGHTED_AVERAGE"}, {"asOfDate", "2025-03-31"}});
}
BENCHMARK(StockValuation)
    ->Args({500, 200, 0})->Args({1000, 200, 0})->Args({5000, 200, 0})
    ->Args({500, 200, 1})->Args({1000, 200, 1})->Args({5000, 200, 1})
    ->Iterations(10)->Unit(benchmark::kMillisecond);

void Cogs(benchmark::State& state) {
  StockBooks books(state.range(0), state.range(1));
  timed(state, books, "get_cogs_report",
        {{"method", "FIFO"}, {"fromDate", "2024-04-01"}, {"toDate", "2025-03-31"}});
}
BENCHMARK(Cogs)->Args({500, 200})->Args({1000, 200})->Args({5000, 200})->Iterations(10)->Unit(benchmark::kMillisecond);

// 2,000 batches, one per item; 500k movements at full size.
void Expiry(benchmark::State& state) {
  StockBooks books(state.range(0), state.range(1), true);
  timed(state, books, "get_expiry_report", {{"asOfDate", "2024-12-15"}});
}
BENCHMARK(Expiry)->Args({2000, 25})->Args({2000, 50})->Args({2000, 250})->Iterations(10)->Unit(benchmark::kMillisecond);

void Reorder(benchmark::State& state) {
  StockBooks books(state.range(0), state.range(1));
  timed(state, books, "get_reorder_report", json::object());
}
BENCHMARK(Reorder)->Args({2000, 50})->Args({4000, 50})->Args({20000, 50})->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korva::stock_reports_bench
