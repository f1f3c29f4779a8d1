// Sales invoices on a company that already holds 100k of them (SalesBooks):
// posting one of ten lines (builder, engine with the negative-stock check,
// hook with the bill, JSON reply) and listing them all, each through the
// dispatcher as the page calls it.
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

namespace korva::sales_invoice_bench {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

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
}  // namespace korva::sales_invoice_bench
