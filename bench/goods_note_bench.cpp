// Editing and cancelling an ordinary sales invoice on a company that holds
// 100k delivery and receipt notes, half of each converted: every edit and
// cancel asks the engine's guard whether a note was converted into the
// voucher, which must find its answer in the notes' index, not by reading
// every note.
//
// The notes are written straight into the company file with one
// INSERT ... SELECT per table, all against one stock voucher.
#include "bench_books.h"
#include <benchmark/benchmark.h>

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

namespace korva::goods_note_bench {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

struct NoteBooks : SalesBenchCompany {
  std::string item;

  explicit NoteBooks(int64_t notes)
      : SalesBenchCompany({.name = "Ravi Stores", .group = "Sundry Debtors", .party_type = "BOTH"}) {
    if (customer.empty()) return;
    auto raw = company_file();
    if (!raw) return;
    auto made = create_stock_item("Widget");
    if (!made) return;
    item = *made;
    Reply r = call("create_delivery_note",
                   {{"input",
                     {{"financial_year_id", year},
                      {"delivery_date", "2025-04-01"},
                      {"customer_ledger_id", customer},
                      {"lines", {{{"item_id", item}, {"quantity_scaled", 1000}, {"rate_paise", 100}}}}}}});
    if (!r.ok) {
      failure = r.body;
      return;
    }
    const std::string stock_voucher = json::parse(r.body)["voucher_id"];
    const std::string counted = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) ";
    for (const char* kind : {"delivery", "receipt"}) {
      const std::string k = kind;
      const std::string party = k == "delivery" ? "customer_ledger_id" : "supplier_ledger_id";
      if (!raw->execute(counted + "INSERT INTO " + k + "_notes (id, company_id, financial_year_id, voucher_id, " + k +
                            "_note_number, " + k + "_date, " + party +
                            ", status, converted_voucher_id, created_at, updated_at)"
                            " SELECT printf('" + k + "%09d', i), ?2, ?3, ?4, printf('OLD/%07d', i),"
                            " date('2025-04-01', printf('+%d days', i % 365)), ?5,"
                            " CASE WHEN i % 2 = 0 THEN 'CONVERTED' ELSE 'ACTIVE' END,"
                            " CASE WHEN i % 2 = 0 THEN printf('inv-" + k + "%09d', i) END,"
                            " '2025-04-01T00:00:00Z', '2025-04-01T00:00:00Z' FROM n",
                        {notes / 2, company, year, stock_voucher, customer}))
        return;
    }
    (void)raw->exec_script("ANALYZE");
    failure.clear();
  }
  json invoice(int64_t rate) {
    return {{"financial_year_id", year}, {"voucher_date", "2025-07-01"}, {"customer_ledger_id", customer},
            {"place_of_supply", "Maharashtra"}, {"status", "POSTED"},
            {"lines", {{{"item_id", item}, {"quantity_scaled", 1000}, {"rate_paise", rate}}}}};
  }
};

// Times `call` alone; `prepare` runs before it, untimed, each round.
template <class P, class F>
void timed(benchmark::State& state, P&& prepare, F&& call) {
  std::vector<double> us;
  for (auto _ : state) {
    auto prepared = prepare();
    if (!prepared.ok) return state.SkipWithError(prepared.body.c_str());
    const auto start = std::chrono::steady_clock::now();
    const Reply r = call(prepared);
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (!r.ok) return state.SkipWithError(r.body.c_str());
    benchmark::DoNotOptimize(r.body.size());
  }
  report_percentiles(state, us);
}

// One invoice edited over and over, its rate changed each time.
void EditInvoiceAmongGoodsNotes(benchmark::State& state) {
  NoteBooks books(state.range(0));
  if (!books.failure.empty()) return state.SkipWithError(books.failure.c_str());
  const Reply made = books.call("create_sales_invoice", {{"input", books.invoice(10000)}});
  if (!made.ok) return state.SkipWithError(made.body.c_str());
  const std::string id = json::parse(made.body)["id"];
  int64_t rate = 10000;
  timed(state, [&] { return Reply::success(""); },
        [&](const Reply&) { return books.call("update_sales_invoice", {{"id", id}, {"input", books.invoice(++rate)}}); });
}
BENCHMARK(EditInvoiceAmongGoodsNotes)->Arg(100'000)->Iterations(30)->Unit(benchmark::kMillisecond);

// A fresh invoice posted (untimed) and then cancelled.
void CancelInvoiceAmongGoodsNotes(benchmark::State& state) {
  NoteBooks books(state.range(0));
  if (!books.failure.empty()) return state.SkipWithError(books.failure.c_str());
  timed(state, [&] { return books.call("create_sales_invoice", {{"input", books.invoice(10000)}}); },
        [&](const Reply& made) { return books.call("cancel_voucher", {{"id", json::parse(made.body)["id"]}}); });
}
BENCHMARK(CancelInvoiceAmongGoodsNotes)->Arg(100'000)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korva::goods_note_bench
