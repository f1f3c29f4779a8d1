// The stock summary, the movement register of the busiest item, the
// dashboard summary, the sales MIS and the marketplace summary on large
// generated trading books, each the whole command through the dispatcher as
// the page calls it (gate, the report, the reply), p50 and p95.
//
// The books (KORVA_BENCH_TRADE_VOUCHERS, default 500,000 vouchers): five years
// from 2020-04-01; one voucher in four a purchase, two in four sales, one a
// receipt; three ledger entries to a voucher (1.5M entries) over 1,000
// parties; a bill for each of the first 200,000 invoices, three in four
// settled; 5,000 stock items with 600,000 movements on the invoices (item 0
// takes one movement in ten, the busiest register), one inventory line per
// movement except the adjustments; 50,000 marketplace records over three
// sources. Written straight into the company file with one INSERT ... SELECT
// per table; no ANALYZE, as a user's company file has none.
//   build-release/korva_bench --benchmark_filter='Dashboard|StockSummary|StockMovement|SalesMis|Marketplace'
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench_support.h"
#include "db/company_db.h"
#include "dispatch/dispatcher.h"

namespace korva::dashboard_bench {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

int64_t trade_vouchers() {
  const char* text = std::getenv("KORVA_BENCH_TRADE_VOUCHERS");
  return text ? std::atoll(text) : 500000;
}

Status write_trade_books(const db::Connection& conn, const std::string& company, int64_t vouchers) {
  const int64_t bills = std::min<int64_t>(200000, vouchers * 2 / 5);
  const int64_t movements = vouchers * 6 / 5;
  const int64_t items = 5000;
  TRY_OK(conn.exec_script("PRAGMA foreign_keys = OFF"));
  auto txn = TRY(db::Transaction::begin(conn));
  const std::string counted = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1 - 1) ";
  const std::string date = "date('2020-04-01', printf('+%d days', i * 1826 / ?3))";
  TRY(conn.execute(counted +
                       "INSERT INTO ledgers (id, company_id, name, group_id, party_type, created_at, updated_at)"
                       " SELECT printf('P%06d', i), ?2, printf('Party %06d', i),"
                       " (SELECT id FROM account_groups WHERE name = 'Sundry Debtors'), 'BOTH',"
                       " '2020-04-01T00:00:00Z', '2020-04-01T00:00:00Z' FROM n",
                   {1000, company}));
  TRY(conn.execute("INSERT INTO ledgers (id, company_id, name, group_id, party_type, created_at, updated_at)"
                   " VALUES ('GST', ?1, 'GST', (SELECT id FROM account_groups WHERE name = 'Duties & Taxes'),"
                   " 'NONE', '2020-04-01T00:00:00Z', '2020-04-01T00:00:00Z')",
                   {company}));
  // Voucher i by i % 4: 0 purchase, 1 and 2 sales, 3 a receipt.
  TRY(conn.execute(counted +
                       "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number,"
                       " voucher_date, status, created_at, updated_at)"
                       " SELECT printf('v%09d', i), ?2, 'fy',"
                       " CASE i % 4 WHEN 0 THEN 'PURCHASE' WHEN 3 THEN 'RECEIPT' ELSE 'SALES' END,"
                       " printf('%d', i), " + date + ", 'POSTED', '2020-04-01T00:00:00Z', '2020-04-01T00:00:00Z'"
                       " FROM n",
                   {vouchers, company, vouchers}));
  // Entry 3i + k: k 0 the party, 1 the Sales or Purchase ledger (Cash on a
  // receipt), 2 the tax; 1000 paise taxable, 180 tax.
  TRY(conn.execute(
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1 * 3 - 1),"
      " named AS (SELECT (SELECT id FROM ledgers WHERE name = 'Sales') AS sales,"
      " (SELECT id FROM ledgers WHERE name = 'Purchase') AS purchase, (SELECT id FROM ledgers WHERE name = 'Cash') AS cash)"
      " INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise, credit_paise, line_order)"
      " SELECT printf('e%09d_%d', i / 3, i % 3), printf('v%09d', i / 3),"
      " CASE i % 3 WHEN 0 THEN printf('P%06d', (i / 3) % 1000)"
      "  WHEN 1 THEN CASE (i / 3) % 4 WHEN 0 THEN named.purchase WHEN 3 THEN named.cash ELSE named.sales END"
      "  ELSE 'GST' END,"
      " CASE WHEN (i / 3) % 4 = 0 THEN (CASE i % 3 WHEN 0 THEN 0 WHEN 1 THEN 1000 ELSE 180 END)"
      "  WHEN (i / 3) % 4 = 3 THEN (CASE i % 3 WHEN 1 THEN 1180 ELSE 0 END)"
      "  ELSE (CASE i % 3 WHEN 0 THEN 1180 ELSE 0 END) END,"
      " CASE WHEN (i / 3) % 4 = 0 THEN (CASE i % 3 WHEN 0 THEN 1180 ELSE 0 END)"
      "  WHEN (i / 3) % 4 = 3 THEN (CASE i % 3 WHEN 0 THEN 1180 WHEN 2 THEN 0 ELSE 0 END)"
      "  ELSE (CASE i % 3 WHEN 1 THEN 1000 WHEN 2 THEN 180 ELSE 0 END) END,"
      " i % 3 FROM n, named",
      {vouchers}));
  // Bills of the first invoices; the receipt after each settles it, every
  // fourth one not at all.
  TRY(conn.execute(counted +
                       "INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference,"
                       " bill_date, due_date, source_voucher_id, amount_paise, created_at)"
                       " SELECT printf('b%09d', i), ?2, printf('P%06d', i % 1000), 'NEW_REF', printf('%d', i),"
                       " " + date + ", date(" + date + ", '+30 days'), printf('v%09d', i), 1180,"
                       " '2020-04-01T00:00:00Z' FROM n WHERE i % 4 <> 3",
                   {bills, company, vouchers}));
  TRY(conn.execute(counted +
                       "INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference,"
                       " source_voucher_id, against_bill_id, amount_paise, created_at)"
                       " SELECT printf('s%09d', i), ?2, printf('P%06d', i % 1000), 'AGAINST_REF', printf('%d', i),"
                       " printf('v%09d', i - i % 4 + 3), printf('b%09d', i), 1180, '2020-04-01T00:00:00Z'"
                       " FROM n WHERE i % 4 IN (0, 1)",
                   {bills, company}));
  TRY(conn.execute(counted +
                       "INSERT INTO items (id, company_id, name, unit_id, track_inventory, opening_qty_milli,"
                       " opening_value_paise, reorder_level_milli, status, created_at, updated_at)"
                       " SELECT printf('it%07d', i), ?2, printf('Item %07d', i),"
                       " (SELECT id FROM units_of_measure WHERE code = 'PCS'), 1, 10000, 50000,"
                       " CASE WHEN i % 3 = 0 THEN 1000000 END, 'ACTIVE', '2020-04-01T00:00:00Z',"
                       " '2020-04-01T00:00:00Z' FROM n",
                   {items, company}));
  // Movement i on invoice (i % invoices); item 0 takes every tenth.
  TRY(conn.execute(counted +
                       "INSERT INTO inventory_movements (id, voucher_id, item_id, movement_type, quantity_scaled,"
                       " movement_date, created_at, godown_id)"
                       " SELECT printf('m%09d', i), printf('v%09d', (i % (?3 * 3 / 4)) / 3 * 4 + (i % 3)),"
                       " printf('it%07d', CASE WHEN i % 10 = 0 THEN 0 ELSE i % ?4 END),"
                       " CASE (i % (?3 * 3 / 4)) % 3 WHEN 0 THEN 'PURCHASE_IN' ELSE"
                       "  CASE WHEN i % 17 = 0 THEN 'ADJUSTMENT_OUT' ELSE 'SALE_OUT' END END,"
                       " CASE (i % (?3 * 3 / 4)) % 3 WHEN 0 THEN 3000 ELSE 1000 END,"
                       " date('2020-04-01', printf('+%d days', ((i % (?3 * 3 / 4)) / 3 * 4 + (i % 3)) * 1826 / ?3)),"
                       " '2020-04-01T00:00:00Z', (SELECT id FROM godowns WHERE is_system = 1) FROM n",
                   {movements, company, vouchers, items}));
  TRY(conn.execute("INSERT INTO voucher_inventory_lines (id, voucher_id, item_id, quantity_scaled, rate_paise,"
                   " amount_paise, line_order)"
                   " SELECT 'l' || substr(id, 2), voucher_id, item_id, quantity_scaled, 600,"
                   " quantity_scaled * 600 / 1000, 0 FROM inventory_movements WHERE movement_type <> 'ADJUSTMENT_OUT'"));
  TRY(conn.execute(counted +
                       "INSERT INTO ecommerce_normalized_records (id, company_id, import_session_id, source,"
                       " record_type, order_reference, order_date, external_sku, quantity_scaled,"
                       " taxable_value_paise, posted_voucher_id, created_at)"
                       " SELECT printf('r%09d', i), ?2, 'session', CASE i % 3 WHEN 0 THEN 'AMAZON'"
                       " WHEN 1 THEN 'FLIPKART' ELSE 'MEESHO' END, 'ORDER', printf('o%d', i), '2024-04-01', 'sku',"
                       " 1000, 1000, printf('v%09d', (i * 7919) % ?3 / 4 * 4 + 1), '2020-04-01T00:00:00Z' FROM n",
                   {50000, company, vouchers}));
  TRY_OK(txn.commit());
  return conn.exec_script("PRAGMA foreign_keys = ON");
}

struct TradeBooks : BenchCompany {

  explicit TradeBooks(int64_t vouchers) : BenchCompany("Bench Traders", 2024) {
    if (company.empty()) return;
    auto raw = company_file();
    if (!raw) return;
    if (auto written = write_trade_books(*raw, company, vouchers); !written) {
      failure = written.error().debug();
      return;
    }
    failure.clear();
  }
};

TradeBooks& books() {
  static TradeBooks b(trade_vouchers());
  return b;
}

void timed(benchmark::State& state, std::string_view command, const json& args) {
  TradeBooks& b = books();
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  time_command_calls(state, [&] { return b.call(command, args); });
}

const json kYear = {{"fromDate", "2024-04-01"}, {"toDate", "2025-03-31"}};

void StockSummary(benchmark::State& state) { timed(state, "get_stock_summary", {{"godownId", nullptr}}); }
BENCHMARK(StockSummary)->Iterations(10)->Unit(benchmark::kMillisecond);

// `/0` the whole history of the busiest item, `/1` one year of it.
void StockMovementBusiest(benchmark::State& state) {
  json args = {{"itemId", "it0000000"}};
  if (state.range(0) == 1) args.update(kYear);
  timed(state, "get_stock_movement_report", args);
}
BENCHMARK(StockMovementBusiest)->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond);

void DashboardSummary(benchmark::State& state) { timed(state, "get_dashboard_summary", kYear); }
BENCHMARK(DashboardSummary)->Iterations(5)->Unit(benchmark::kMillisecond);

void SalesMis(benchmark::State& state) { timed(state, "get_sales_mis", kYear); }
BENCHMARK(SalesMis)->Iterations(10)->Unit(benchmark::kMillisecond);

// The statement that totals every voucher's entries before joining the
// mapped ones, straight on a connection: the yardstick of `MarketplaceSummary`.
constexpr const char* kMarketplaceAllTotals =
    "WITH mapped AS (SELECT DISTINCT source, posted_voucher_id FROM ecommerce_normalized_records"
    " WHERE posted_voucher_id IS NOT NULL),"
    " totals AS (SELECT voucher_id, SUM(credit_paise) AS total_paise FROM voucher_entries GROUP BY voucher_id)"
    " SELECT m.source, COUNT(*), COALESCE(SUM(t.total_paise), 0) FROM mapped m"
    " JOIN vouchers v ON v.id = m.posted_voucher_id JOIN totals t ON t.voucher_id = m.posted_voucher_id"
    " WHERE v.status = 'POSTED' AND v.voucher_date BETWEEN ?1 AND ?2 GROUP BY m.source ORDER BY m.source";

// `/0` the command; `/1` the yardstick.
void MarketplaceSummary(benchmark::State& state) {
  if (state.range(0) == 0) return timed(state, "get_marketplace_sales_summary", kYear);
  TradeBooks& b = books();
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  auto conn = db::Connection::open_configured(*company_db_path(b.app.app->paths, b.company), db::kOpenReadWrite);
  if (!conn) return state.SkipWithError("company file not opened");
  std::vector<double> us;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto rows = conn->query_all(kMarketplaceAllTotals, {"2024-04-01", "2025-03-31"},
                                [](const db::Row& r) { return r.i64(1); });
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (!rows) return state.SkipWithError(rows.error().debug().c_str());
  }
  report_percentiles(state, us);
}
BENCHMARK(MarketplaceSummary)->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korva::dashboard_bench
