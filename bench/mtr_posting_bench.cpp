// Posting an Amazon MTR session into books that hold 500 or 5,000 ledgers: 10,000
// voucher groups of one line each, half of them B2B buyers found by GSTIN
// among 500 registered parties, half posted to the pooled consumer ledger,
// committed through the dispatcher (the groups through the engine's batch,
// each voucher in one transaction with its row and records). The parties are looked up from one read
// of the ledgers per commit, so the time per group should not grow with the
// ledgers. Each iteration imports a new file (untimed) and commits it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "bench_support.h"
#include "gstr_year_books.h"

namespace korva::mtr_posting_bench {
namespace {

using json = nlohmann::json;

// kBuyers also sets the least ledger count the benchmark can take: with fewer ledgers than 500,
// some B2B groups would name a GSTIN that no ledger holds.
constexpr int kGroups = 10'000, kBuyers = 500, kSkus = 50;

// Starting at 1000 keeps the number at four digits for buyers 0 to 499, so the result has the 15
// characters of a GSTIN: buyer 7 gives 27AAACS1007A1Z5. The file and the ledgers both take their
// GSTINs from here, which is what makes them match.
std::string gstin_of(int buyer) {
  const std::string n = std::to_string(1000 + buyer);
  return "27AAACS" + n + "A1Z5";
}

// The prefix goes into the invoice numbers, so files made with different prefixes share none.
std::string mtr_file(const std::string& prefix) {
  std::string out =
      "Seller Gstin,Invoice Number,Invoice Date,Transaction Type,Order Id,Quantity,Item Description,Sku,"
      "Ship To City,Ship To State,Invoice Amount,Tax Exclusive Gross,Cgst Tax,Sgst Tax,Igst Tax,"
      "Customer Bill To Gstid,Buyer Name,Bill To City,Bill To State\n";
  for (int g = 0; g < kGroups; ++g) {
    const bool b2b = g % 2 == 0;
    // Months run from 4 to 12 and days from 10 to 27, so the dates stay within April to December
    // 2024: g = 7 gives 2024-11-17.
    const std::string month = std::to_string(4 + g % 9);
    out += "27AAFCK1234M1Z9," + prefix + "-INV-" + std::to_string(g) + ",2024-" + (month.size() == 1 ? "0" : "") +
           month + "-" + std::to_string(10 + g % 18) + " 10:00:00,Shipment,171-" + std::to_string(1000000 + g) +
           ",1,Lamp,SKU-" + std::to_string(g % kSkus) + ",Pune,MAHARASHTRA,1180.00,1000.00,90.00,90.00,0," +
           (b2b ? gstin_of(g / 2 % kBuyers) + ",Buyer " + std::to_string(g / 2 % kBuyers) : std::string(",")) +
           ",Pune,MAHARASHTRA\n";
  }
  return out;
}

// Books ready for the commit: an item and mapping per SKU, then the party ledgers. An empty
// failure tells the benchmark that the whole set-up succeeded.
struct PostingBooks : BenchCompany {
  std::string year;

  explicit PostingBooks(int ledgers) : BenchCompany("Acme Traders", 2024) {
    if (company.empty()) return;
    year = year_id().value_or("");
    std::string unit_id;
    const Reply units = call("list_units_of_measure", json::object());
    if (!units.ok) {
      failure = units.body;
      return;
    }
    for (const auto& u : json::parse(units.body))
      if (u["code"] == "NOS") unit_id = u["id"];
    for (int s = 0; s < kSkus; ++s) {
      // The opening stock is a million units in thousandths, while one file sells 200 of each SKU,
      // so stock does not run short.
      const Reply item = call("create_item", {{"input", {{"name", "Lamp " + std::to_string(s)},
                                                         {"unit_id", unit_id},
                                                         {"gst_rate_basis_points", 1800},
                                                         {"track_inventory", true},
                                                         {"opening_qty_milli", 1'000'000'000}}}});
      if (!item.ok) {
        failure = item.body;
        return;
      }
      const Reply mapped = call("create_item_mapping", {{"input", {{"item_id", json::parse(item.body)["id"]},
                                                                   {"source", "AMAZON_MTR"},
                                                                   {"external_sku", "SKU-" + std::to_string(s)}}}});
      if (!mapped.ok) {
        failure = mapped.body;
        return;
      }
    }
    auto file = company_file();
    if (!file) {
      failure = "company file not opened";
      return;
    }
    // The ledgers are written straight into the company file in a single transaction, which keeps
    // the set-up of 5,000 of them short.
    auto written = db::in_transaction(*file, [&]() -> Status {
      for (int l = 0; l < ledgers; ++l) {
        // Only the first 500 ledgers are registered; with 5,000 the other 4,500 just enlarge the
        // set to be searched. They are named "Party 7" where the file says "Buyer 7", so the GSTIN
        // is the link between them.
        const std::optional<std::string> gstin =
            l < kBuyers ? std::optional<std::string>(gstin_of(l)) : std::nullopt;
        TRY(file->execute("INSERT INTO ledgers (id, company_id, name, group_id, party_type, gst_registered, gstin,"
                          " created_at, updated_at) VALUES (?1, ?2, ?3, (SELECT id FROM account_groups WHERE"
                          " name = 'Sundry Debtors'), 'CUSTOMER', ?4, ?5, '2024-04-01T00:00:00Z',"
                          " '2024-04-01T00:00:00Z')",
                          {new_uuid_v4(), company, "Party " + std::to_string(l), int64_t{gstin ? 1 : 0}, gstin}));
      }
      return {};
    });
    if (!written) {
      failure = written.error().debug();
      return;
    }
    failure.clear();
  }
};

void MtrCommit10k(benchmark::State& state) {
  PostingBooks books(static_cast<int>(state.range(0)));
  if (!books.failure.empty()) return state.SkipWithError(books.failure.c_str());
  double commit_ms = 0, file_mb = 0;
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A new prefix per iteration keeps a later file from repeating invoices already posted.
    const std::string file = mtr_file("R" + std::to_string(run++));
    file_mb = static_cast<double>(file.size()) / (1024.0 * 1024.0);
    const Reply imported = books.call("import_mtr_file", {{"fileLabel", "mtr.csv"}, {"content", file}});
    if (!imported.ok) return state.SkipWithError(imported.body.c_str());
    const std::string session = json::parse(imported.body)["session_id"];
    state.ResumeTiming();
    // This clock stops before the reply is parsed, whereas the framework's own time also includes
    // that check.
    const auto start = std::chrono::steady_clock::now();
    const Reply committed =
        books.call("commit_mtr_import", {{"financialYearId", books.year}, {"sessionId", session}});
    commit_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The per-group figures divide by kGroups, so a commit that posted fewer groups must fail
    // rather than report.
    if (!committed.ok || json::parse(committed.body)["posted_count"] != kGroups)
      return state.SkipWithError(committed.body.substr(0, 300).c_str());
  }
  state.counters["commit_ms"] = commit_ms;
  state.counters["ms_per_group"] = commit_ms / kGroups;
  state.counters["vouchers_per_s"] = kGroups / (commit_ms / 1000.0);
  state.counters["file_mb"] = file_mb;
  state.counters["peak_mb"] = bench::peak_mb();
}

// The first size equals kBuyers and the second is ten times it; comparing their ms_per_group shows
// whether the ledger count matters.
BENCHMARK(MtrCommit10k)->Arg(500)->Arg(5'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace korva::mtr_posting_bench
