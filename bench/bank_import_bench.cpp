// Bank statements at their limits, each through the dispatcher as the page
// calls it: a statement of about 60,000 rows just under 5 MiB imported in one
// transaction; a matching run of 5,000 open lines against a bank ledger of
// 100,000 posted entries; and the listing of those lines.
//
// The ledger's receipts and payments are written straight into the company
// file with one INSERT ... SELECT each, spread over a year of dates; an
// amount recurs every 2,000 entries, so a line finds one entry on its day,
// one a few days away, several, or none, as real statements do.
#include <benchmark/benchmark.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "bench_support.h"
#include "gstr_year_books.h"

namespace korva::bank_import_bench {
namespace {

using json = nlohmann::json;

constexpr int64_t kEntries = 100'000;
constexpr int64_t kOpenLines = 5'000;
constexpr size_t kStatementBytes = 5'200'000;  // under the 5 MiB limit

// A statement of rows about 87 bytes long up to `kStatementBytes`; `run`
// makes every row new to the ledger.
std::string statement_csv(int run, int64_t& rows) {
  std::string out = "Txn Date,Narration,Chq/Ref No,Withdrawal,Deposit\n";
  rows = 0;
  while (out.size() < kStatementBytes - 100) {
    const int64_t i = rows++;
    const int day = static_cast<int>(i % 28) + 1;
    std::string line = (day < 10 ? "0" : "") + std::to_string(day) + "/0" + std::to_string(i % 9 + 1) +
                       "/2025,NEFT-" + std::to_string(run) + "-ACME TRADERS PVT LTD-PAYMENT FOR INV " +
                       std::to_string(i) + ",UTR" + std::to_string(1'000'000'000 + i) + ",";
    line += i % 2 ? std::to_string(i % 100'000) + ".50," : "," + std::to_string(i % 100'000) + ".25";
    out += line + "\n";
  }
  return out;
}

struct BankBooks : BenchCompany {
  std::string bank;         // the ledger with the entries and the open lines
  std::string import_bank;  // the ledger the statements are imported into

  BankBooks() : BenchCompany("Bank Traders", 2025) {
    if (company.empty()) return;
    auto year = year_id();
    auto raw = company_file();
    if (!year || !raw) return;
    bank = new_uuid_v4();
    import_bank = new_uuid_v4();
    for (const auto& [id, name] : {std::pair{bank, "HDFC Current"}, std::pair{import_bank, "ICICI Current"}})
      if (!raw->execute("INSERT INTO ledgers (id, company_id, name, group_id, party_type, created_at, updated_at)"
                        " VALUES (?1, ?2, ?3, (SELECT id FROM account_groups WHERE name = 'Bank Accounts'),"
                        " 'NONE', ?4, ?4)",
                        {id, company, std::string(name), now_rfc3339()}))
        return;
    const std::string counted = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) ";
    // Even entries are receipts (a debit of the bank), odd ones payments.
    if (!raw->execute(counted +
                          "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number,"
                          " voucher_date, source, status, created_at, updated_at)"
                          " SELECT printf('v%09d', i), ?2, ?3, CASE i % 2 WHEN 0 THEN 'RECEIPT' ELSE 'PAYMENT' END,"
                          " printf('BNK/%07d', i), date('2025-04-01', printf('+%d days', i % 365)), 'MANUAL',"
                          " 'POSTED', '2025-04-01T00:00:00Z', '2025-04-01T00:00:00Z' FROM n",
                      {kEntries, company, *year}))
      return;
    if (!raw->execute(counted +
                          "INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise, credit_paise,"
                          " line_order) SELECT printf('e%09d', i), printf('v%09d', i), ?2,"
                          " CASE i % 2 WHEN 0 THEN 10000 + (i % 2000) * 100 ELSE 0 END,"
                          " CASE i % 2 WHEN 1 THEN 10000 + (i % 2000) * 100 ELSE 0 END, 0 FROM n",
                      {kEntries, bank}))
      return;
    // Lines on the dates and amounts of entries spread over the book, some
    // shifted by a day or two.
    if (!raw->execute(counted +
                          "INSERT INTO bank_statement_lines (id, company_id, bank_ledger_id, txn_date, description,"
                          " debit_paise, credit_paise, fingerprint, import_batch_id, created_at)"
                          " SELECT printf('l%09d', i), ?2, ?3,"
                          " date('2025-04-01', printf('+%d days', (i * 19) % 365 + i % 3)), 'NEFT',"
                          " CASE (i * 19) % 2 WHEN 1 THEN 10000 + ((i * 19) % 2000) * 100 ELSE 0 END,"
                          " CASE (i * 19) % 2 WHEN 0 THEN 10000 + ((i * 19) % 2000) * 100 ELSE 0 END,"
                          " printf('f%09d', i), 'batch', '2025-04-01T00:00:00Z' FROM n",
                      {kOpenLines, company, bank}))
      return;
    (void)raw->exec_script("ANALYZE");
    failure.clear();
  }

  // Every line open again and every entry unreconciled, for the next run.
  bool reopen() {
    auto raw = company_file();
    return raw &&
           raw->execute("UPDATE bank_statement_lines SET status = 'UNMATCHED', suggested_voucher_entry_id = NULL,"
                        " matched_voucher_entry_id = NULL WHERE bank_ledger_id = ?1",
                        {bank}) &&
           raw->execute("UPDATE voucher_entries SET reconciliation_status = 'UNRECONCILED', bank_date = NULL"
                        " WHERE ledger_id = ?1 AND reconciliation_status = 'RECONCILED'",
                        {bank});
  }
};

BankBooks& books() {
  static BankBooks b;
  return b;
}

// A new statement each iteration, every row of it stored.
void ImportBankStatement5MiB(benchmark::State& state) {
  BankBooks& b = books();
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  double ms = 0, peak = 0, bytes = 0;
  int64_t rows = 0;
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string text = statement_csv(run++, rows);
    bytes = static_cast<double>(text.size());
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const Reply r = b.call("import_bank_statement", {{"bankLedgerId", b.import_bank}, {"csvContent", text}});
    ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!r.ok || json::parse(r.body)["imported"] != rows) return state.SkipWithError(r.body.c_str());
    peak = std::max(peak, bench::peak_mb());
  }
  state.counters["file_bytes"] = bytes;
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["import_ms"] = ms;
  state.counters["rows_per_s"] = static_cast<double>(rows) / (ms / 1000.0);
  state.counters["busy_timeout_ms"] = db::kBusyTimeoutMs;
  state.counters["peak_mb"] = peak;
}
BENCHMARK(ImportBankStatement5MiB)->Iterations(3)->Unit(benchmark::kMillisecond);

// 5,000 open lines, newest first, each one candidate query on the ledger.
void MatchBankStatement5kLines(benchmark::State& state) {
  BankBooks& b = books();
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  std::vector<double> us;
  json summary;
  for (auto _ : state) {
    state.PauseTiming();
    if (!b.reopen()) return state.SkipWithError("lines not reopened");
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const Reply r = b.call("run_bank_reconciliation_suggestions", {{"bankLedgerId", b.bank}});
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (!r.ok) return state.SkipWithError(r.body.c_str());
    summary = json::parse(r.body);
  }
  for (const char* key : {"auto_confirmed", "suggested", "ambiguous", "unmatched"})
    state.counters[key] = summary[key].get<double>();
  report_percentiles(state, us);
}
BENCHMARK(MatchBankStatement5kLines)->Iterations(5)->Unit(benchmark::kMillisecond);

// The 5,000 lines with their suggested vouchers' numbers, written as read.
void ListBankStatementLines5k(benchmark::State& state) {
  BankBooks& b = books();
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  std::vector<double> us;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const size_t bytes = b.stream("list_bank_statement_lines", {{"bankLedgerId", b.bank}});
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (bytes == 0) return state.SkipWithError("listing refused");
    state.counters["reply_bytes"] = static_cast<double>(bytes);
  }
  report_percentiles(state, us);
}
BENCHMARK(ListBankStatementLines5k)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korva::bank_import_bench
