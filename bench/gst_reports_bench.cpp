// The GST reports on large books, whole commands through the dispatcher as
// the page calls them, beside `hledger bal` of the tax accounts reading the
// same books from a journal.
//
// The size is KORVA_BENCH_GST_VOUCHERS (default 50,000 vouchers: a fifth
// random journals, the rest GST invoices and notes, about three entries
// each, over five years; the target books are 500,000 vouchers). Half of
// the GST documents are sales invoices. Every sales invoice and credit note
// gets one inventory line of one of 200 items (eight HSN codes at four
// rates), so the HSN summary has lines to read. The books are generated once
// per run by tests/support/random_books.h and inserted straight into the
// company file. The reports cover one financial year, 2023-24.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "bench_books.h"
#include "support/random_books.h"

namespace korva::gst_reports_bench {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr const char* kFrom = "2023-04-01";
constexpr const char* kTo = "2024-03-31";

int64_t bench_vouchers() {
  const char* text = std::getenv("KORVA_BENCH_GST_VOUCHERS");
  return text ? std::atoll(text) : 50000;
}

// Items and one inventory line per sales invoice and credit note, priced at
// the invoice's taxable value.
Status add_inventory_lines(const db::Connection& conn, const std::string& company) {
  auto txn = TRY(db::Transaction::begin(conn));
  TRY_OK(insert_goods_lines(
      conn, company, {.item_id = "bi%03d", .item_name = "Bench item %03d", .line_prefix = "vl", .hsn_gaps = false}));
  return txn.commit();
}

// The company holding the books, and the same books as an hledger journal.
struct GstBooks : BenchCompany {
  fs::path journal;

  explicit GstBooks(int64_t vouchers) : BenchCompany("Bench Traders", 2020) {
    if (company.empty()) return;
    const testing::RandomBooks books =
        testing::make_random_books({.seed = 33,
                                    .ledgers = 1000,
                                    .vouchers = vouchers / 5,
                                    .first_date = "2020-04-01",
                                    .days = 1826,
                                    .gst_documents = vouchers - vouchers / 5});
    {
      auto raw = company_file();
      if (!raw || !testing::insert_random_books(*raw, company, books) || !add_inventory_lines(*raw, company) ||
          !raw->exec_script("ANALYZE"))
        return;
    }
    journal = dir / "books.journal";
    std::ofstream(journal) << testing::hledger_journal(books);
    failure.clear();
  }
};

GstBooks& books() {
  static GstBooks b(bench_vouchers());
  return b;
}

void run_report(benchmark::State& state, std::string_view command) {
  GstBooks& b = books();
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  const json args = {{"fromDate", kFrom}, {"toDate", kTo}};
  time_command_calls(state, [&] { return b.call(command, args); });
  state.counters["vouchers"] = static_cast<double>(bench_vouchers());
}

void GstSalesRegisterYear(benchmark::State& state) { run_report(state, "get_gst_sales_register"); }
void HsnSummaryYear(benchmark::State& state) { run_report(state, "get_hsn_summary"); }
void GstLiabilityYear(benchmark::State& state) { run_report(state, "get_gst_liability_summary"); }

// The peer: a fresh process reading the whole journal, balancing the tax
// accounts of the GST documents of the same year.
void PeerHledgerTaxBal(benchmark::State& state) {
  GstBooks& b = books();
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  time_command_calls(state, [&] {
    struct {
      bool ok;
      std::string body;
    } r{testing::run_peer({"hledger", "-f", b.journal.string(), "balance", "-b", kFrom, "-e",
                           testing::day_after(kTo), "tag:vtype=^(SALES|PURCHASE|CREDIT_NOTE|DEBIT_NOTE)$",
                           "^Duties & Taxes:(Out|In) "},
                          b.dir / "peer.out")
            .has_value(),
        "the peer did not run (is hledger installed?)"};
    return r;
  });
}

BENCHMARK(GstSalesRegisterYear)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(HsnSummaryYear)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(GstLiabilityYear)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(PeerHledgerTaxBal)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace korva::gst_reports_bench
