// Sales invoices on a company that already holds 100k of them: posting one of
// ten lines (builder, engine with the negative-stock check, hook with the
// bill, JSON reply) and listing them all, each through the dispatcher as the
// page calls it.
//
// The earlier invoices are written straight into the company file with one
// INSERT ... SELECT per table: a customer debit, the Sales credit and the two
// Output GST credits each, spread over the year's dates.
#include "bench_books.h"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/setup.h"
#include "auth/session.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/company_db.h"
#include "dispatch/dispatcher.h"

namespace korva {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

struct SalesBooks : SalesBenchCompany {
  std::vector<std::string> items;

  explicit SalesBooks(int64_t invoices)
      : SalesBenchCompany({.name = "Ravi Stores", .group = "Sundry Debtors", .party_type = "CUSTOMER"}) {
    if (customer.empty()) return;
    auto raw = company_file();
    if (!raw) return;
    for (int i = 0; i < 10; ++i) {
      auto made = create_stock_item("Item " + std::to_string(i));
      if (!made) return;
      items.push_back(*made);
    }
    const std::string counted = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) ";
    const std::string ledger = "(SELECT id FROM ledgers WHERE name = ?3)";
    if (!raw->execute(counted +
                          "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number,"
                          " voucher_date, source, status, created_at, updated_at)"
                          " SELECT printf('s%09d', i), ?2, ?3, 'SALES', printf('OLD/%07d', i),"
                          " date('2025-04-01', printf('+%d days', i % 365)), 'MANUAL', 'POSTED',"
                          " '2025-04-01T00:00:00Z', '2025-04-01T00:00:00Z' FROM n",
                      {invoices, company, year}))
      return;
    struct Leg {
      int order;
      std::string ledger_sql;
      const char* name;
      int64_t debit, credit;
    } legs[] = {{0, "?3", "", 11800, 0},
                {1, ledger, "Sales", 0, 10000},
                {2, ledger, "Output CGST", 0, 900},
                {3, ledger, "Output SGST", 0, 900}};
    for (const Leg& leg : legs) {
      const db::Value third = leg.order == 0 ? db::Value(customer) : db::Value(std::string(leg.name));
      if (!raw->execute(counted +
                            "INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise, credit_paise,"
                            " line_order) SELECT printf('e%09d-" + std::to_string(leg.order) + "', i),"
                            " printf('s%09d', i), " + leg.ledger_sql + ", ?4, ?5, ?2 FROM n",
                        {invoices, leg.order, third, leg.debit, leg.credit}))
        return;
    }
    (void)raw->exec_script("ANALYZE");
    failure.clear();
  }
};

// A posted invoice of ten taxable goods lines, with freight none and the
// stock check on.
void CreateSalesInvoice(benchmark::State& state) {
  SalesBooks books(state.range(0));
  if (!books.failure.empty()) return state.SkipWithError(books.failure.c_str());
  json lines = json::array();
  for (const std::string& item : books.items)
    lines.push_back({{"item_id", item}, {"quantity_scaled", 2500}, {"rate_paise", 19999}});
  const json input = {{"financial_year_id", books.year}, {"voucher_date", "2025-07-01"},
                      {"customer_ledger_id", books.customer}, {"place_of_supply", "Maharashtra"},
                      {"status", "POSTED"}, {"lines", lines}};
  time_command_calls(state, [&] { return books.call("create_sales_invoice", {{"input", input}}); });
}
BENCHMARK(CreateSalesInvoice)->Arg(100'000)->Iterations(30)->Unit(benchmark::kMillisecond);

// Every invoice of the company, one reply.
void ListSalesInvoices(benchmark::State& state) {
  SalesBooks books(state.range(0));
  if (!books.failure.empty()) return state.SkipWithError(books.failure.c_str());
  time_command_calls(state, [&] { return books.call("list_sales_invoices", json::object()); });
}
BENCHMARK(ListSalesInvoices)->Arg(100'000)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korva
