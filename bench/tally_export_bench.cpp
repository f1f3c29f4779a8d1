// The Tally export on a year of books: 50,000 posted vouchers (sales,
// purchases, notes, receipts, payments, journals; three entries each, one
// stock line on the goods vouchers) over 2,000 party ledgers and 3,000 stock
// items. Every command goes through the dispatcher as the page calls it,
// over the whole range, as the full-company export asks for it.
#include "bench_support.h"
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include "exchange/tally_export.h"
#include "exchange/tally_xml_writer.h"

namespace korva::tally_export_bench {
namespace {

using json = nlohmann::json;

// These bounds take in every generated voucher, since i % 365 spreads the dates from 2025-04-01 to
// 2026-03-31.
constexpr const char* kAllDates[] = {"0001-01-01", "9999-12-31"};

// The process's resident high-water mark in MB.
double resident_peak_mb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  // The kernel gives the value in kB after padding; stod skips the blanks and stops at the unit,
  // so 204800 kB comes back as 200.
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
  // Without a VmHWM line, as where /proc is missing, the memory counters show 0 and the timings
  // still stand.
  return 0;
}

// The early returns leave `failure` as the base class set it, and only a finished write clears it.
// Each benchmark tests it before its first call, so half-made books are never timed.
struct ExportBooks : BenchCompany {
  ExportBooks() : BenchCompany("Tally Bench & Co", 2025) {
    if (company.empty()) return;
    const auto year = year_id();
    auto raw = company_file();
    if (!year || !raw) return;
    if (auto written = write(*raw, *year); !written) {
      failure = written.error().debug();
      return;
    }
    failure.clear();
  }

  // All five inserts share one transaction, and TRY leaves at the first error, before the commit.
  // Parents come first: entries and stock lines refer to vouchers, ledgers and items by the ids
  // printed here.
  Status write(const db::Connection& c, const std::string& year) {
    auto txn = TRY(db::Transaction::begin(c));
    // Counts from 1 to ?1, so the row count must be the first bound value in each insert. The
    // first row comes before the test, so a count of 0 would still give one row.
    const std::string n = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) ";
    const std::string now = now_rfc3339();
    // The ampersand in each name makes the export escape its text. Odd ledgers open on the credit
    // side and even ones on the debit side: TL1 has 1000 paise credit, TL2 2000 debit.
    TRY(c.execute(n + "INSERT INTO ledgers (id, company_id, name, group_id, party_type, opening_balance_paise,"
                      " opening_balance_type, gstin, address, state, created_at, updated_at)"
                      " SELECT printf('TL%d', i), ?2, printf('Party %05d & Sons', i),"
                      " (SELECT id FROM account_groups WHERE name = 'Sundry Debtors'), 'CUSTOMER', i * 1000,"
                      " CASE i % 2 WHEN 0 THEN 'DEBIT' ELSE 'CREDIT' END, '27AAACR5055K1Z5',"
                      " printf('Shop %d, Main Road', i), 'Maharashtra', ?3, ?3 FROM n",
                  {2000, company, now}));
    // The opening figures agree with each other: 10000 thousandths are 10 units, and at 5000 paise
    // each they make 50000. The angle brackets in the names need escaping in XML.
    TRY(c.execute(n + "INSERT INTO items (id, company_id, name, hsn_sac, gst_rate_type, gst_rate_basis_points,"
                      " unit_id, opening_qty_milli, opening_rate_paise, opening_value_paise, created_at, updated_at)"
                      " SELECT printf('TI%d', i), ?2, printf('Item <%05d>', i), '8471', 'TAXABLE', 1800,"
                      " (SELECT id FROM units_of_measure WHERE code = 'NOS'), 10000, 5000, 50000, ?3, ?3 FROM n",
                  {3000, company, now}));
    // One type in twenty: 8 sales, 6 purchases, a credit note, a debit note,
    // 2 receipts, a payment and a journal.
    TRY(c.execute(n + "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number,"
                      " voucher_date, narration, status, created_at, updated_at)"
                      " SELECT printf('TV%d', i), ?2, ?3, CASE WHEN i % 20 < 8 THEN 'SALES' WHEN i % 20 < 14"
                      " THEN 'PURCHASE' WHEN i % 20 = 14 THEN 'CREDIT_NOTE' WHEN i % 20 = 15 THEN 'DEBIT_NOTE'"
                      " WHEN i % 20 < 18 THEN 'RECEIPT' WHEN i % 20 = 18 THEN 'PAYMENT' ELSE 'JOURNAL' END,"
                      " printf('V/%06d', i), date('2025-04-01', printf('+%d days', i % 365)),"
                      " 'Generated for the export', 'POSTED', ?4, ?4 FROM n",
                  {50000, company, year, now}));
    // Three balanced entries a voucher: the party, the account and the tax.
    TRY(c.execute(n + "INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise, credit_paise,"
                      " line_order) SELECT printf('TE%d', i), printf('TV%d', (i - 1) / 3 + 1),"
                      " CASE (i - 1) % 3 WHEN 0 THEN printf('TL%d', ((i - 1) / 3) % 2000 + 1)"
                      " WHEN 1 THEN (SELECT id FROM ledgers WHERE name = 'Sales')"
                      " ELSE (SELECT id FROM ledgers WHERE name = 'Output IGST') END,"
                      " CASE (i - 1) % 3 WHEN 0 THEN (10000 + ((i - 1) / 3 % 97) * 100) * 118 / 100 ELSE 0 END,"
                      " CASE (i - 1) % 3 WHEN 1 THEN 10000 + ((i - 1) / 3 % 97) * 100"
                      " WHEN 2 THEN (10000 + ((i - 1) / 3 % 97) * 100) * 18 / 100 ELSE 0 END,"
                      " (i - 1) % 3 FROM n",
                  {150000}));
    // The filter keeps the goods types, remainders 0 to 15, so 50,000 numbers give 40,000 lines
    // and the ids have gaps. The quantity is one unit, so amount equals rate: voucher 1 has 10100
    // for both.
    TRY(c.execute(n + "INSERT INTO voucher_inventory_lines (id, voucher_id, item_id, quantity_scaled, rate_paise,"
                      " amount_paise, godown_id, line_order) SELECT printf('TS%d', i), printf('TV%d', i),"
                      " printf('TI%d', i % 3000 + 1), 1000, 10000 + (i % 97) * 100, 10000 + (i % 97) * 100,"
                      " (SELECT id FROM godowns WHERE name = 'Main Location'), 0 FROM n WHERE i % 20 < 16",
                  {50000}));
    return txn.commit();
  }

};

// Each inner list is a pair starting with a string, which is what makes nlohmann build objects
// here and not arrays.
json full_export_args() {
  return {{"fromDate", kAllDates[0]}, {"toDate", kAllDates[1]}, {"options", {{"all_masters", true}}}};
}

// /0: the reply written into a counting sink (the HTTP host's way); /1: the
// whole reply as one text (a caller in this process). Reports the size of the
// combined document and its rate, the reply's size, and the growth of the
// resident peak during the call.
void TallyExportGenerate(benchmark::State& state) {
  // Built ahead of the loop, so filling the books is not in the measured time.
  ExportBooks b;
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  double xml_mb = 0;
  {
    // The block frees the connection and the generated pieces before any memory is measured.
    auto conn = b.company_file();
    ExportOptions all;
    all.all_masters = true;
    auto pieces =
        generate_tally_export_xml(*conn, TallyCompanyFacts{.name = "Tally Bench & Co"}, kAllDates[0], kAllDates[1], all);
    if (!pieces) return state.SkipWithError(pieces.error().debug().c_str());
    // Adds up the sizes of the four parts without joining them into another large string.
    xml_mb = static_cast<double>(tally_envelope_head("Tally Bench & Co", "All Masters").size() +
                                 pieces->masters.size() + pieces->vouchers.size() + kTallyEnvelopeTail.size()) /
             (1024.0 * 1024.0);
  }
  (void)b.call("export_preview_counts", {{"fromDate", kAllDates[0]}, {"toDate", kAllDates[1]}});
  std::vector<double> us;
  double growth = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    // Writing 5 resets the high-water mark to the present resident size. The temporary stream
    // closes at the end of this statement, so the reset is done before `before` is read.
    std::ofstream("/proc/self/clear_refs") << "5";
    const double before = resident_peak_mb();
    const auto start = std::chrono::steady_clock::now();
    if (state.range(0) == 0) {
      bytes = b.stream("generate_tally_export", full_export_args());
    } else {
      // The reply is gone at the end of this branch, yet the high-water mark still counts it.
      const Reply r = b.call("generate_tally_export", full_export_args());
      bytes = r.ok ? r.body.size() : 0;
    }
    // The clock stops before /proc is read again, which keeps that read out of the sample.
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    growth = std::max(growth, resident_peak_mb() - before);
    // Zero bytes marks a failed call in both modes. Leaving here also means `us` has samples when
    // it is indexed below.
    if (bytes == 0) return state.SkipWithError("the export failed");
  }
  report_percentiles(state, us);
  state.counters["xml_MB"] = xml_mb;
  // With three samples the index is 1, the median when they are in order. Dividing by 1e6 turns
  // microseconds into seconds: 50 MB in 2,000,000 us is 25 MB/s.
  state.counters["xml_MB_per_s"] = xml_mb / (us[us.size() / 2] / 1e6);
  state.counters["reply_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  state.counters["peak_growth_MB"] = growth;
  // Covers only the time since the last iteration's reset, whereas the growth above is the largest
  // of all iterations.
  state.counters["peak_MB"] = resident_peak_mb();
}
BENCHMARK(TallyExportGenerate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void TallyExportValidate(benchmark::State& state) {
  ExportBooks b;
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  // The date range is the export's own, but no options are sent.
  time_command_calls(state, [&] {
    return b.call("validate_tally_export", {{"fromDate", kAllDates[0]}, {"toDate", kAllDates[1]}});
  });
}
BENCHMARK(TallyExportValidate)->Unit(benchmark::kMillisecond)->Iterations(5);

void TallyExportPreviewCounts(benchmark::State& state) {
  ExportBooks b;
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  time_command_calls(state, [&] {
    return b.call("export_preview_counts", {{"fromDate", kAllDates[0]}, {"toDate", kAllDates[1]}});
  });
}
BENCHMARK(TallyExportPreviewCounts)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace korva::tally_export_bench
