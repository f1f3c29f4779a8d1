// The integrity scan and the company export, each through the dispatcher as
// the page calls it, on generated books:
//  - `data_integrity_check` on 500k vouchers over 1,000 ledgers and 100k
//    bills, each settled once (check 8 reads every bill's settlements);
//  - `export_company` beside a plain `cp` of the company file and Debian's
//    `sqlite3 ... ".backup"` of it, with the ratios (95k vouchers make about
//    100 MB, 950k about 1 GB). The data folder lives under the temporary
//    folder, on disk, and goes with the benchmark.
#include "bench_support.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/big_books.h"

namespace korva::integrity_export_bench {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

struct BigCompany : BenchCompany {
  fs::path file;

  BigCompany(int64_t vouchers, int64_t bills) : BenchCompany("Bench Traders", 2025) {
    if (company.empty()) return;
    file = *company_db_path(app.app->paths, company);
    auto conn = db::Connection::open_configured(file, db::kOpenReadWrite);
    if (!conn || !testing::write_big_books(*conn, company, {.vouchers = vouchers, .ledgers = 1000})) return;
    // The ledgers the generated entries name, so that no entry is an orphan.
    const std::string counted = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1 - 1) ";
    if (!conn->execute(counted +
                           "INSERT INTO ledgers (id, company_id, name, group_id, party_type, created_at, updated_at)"
                           " SELECT printf('L%d', i), ?2, printf('Party %d', i),"
                           " (SELECT id FROM account_groups WHERE name = 'Sundry Debtors'), 'CUSTOMER', 'x', 'x'"
                           " FROM n",
                       {int64_t{1000}, company}))
      return;
    // Each bill made by a voucher and settled once, in part, by the next one.
    if (bills > 0 &&
        !conn->execute(counted +
                           "INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type,"
                           " bill_reference, source_voucher_id, against_bill_id, amount_paise, created_at)"
                           " SELECT printf('b%09d', i), ?2, printf('L%d', i % 1000), 'NEW_REF', printf('INV/%07d', i),"
                           " printf('v%09d', 2 * i + 1), NULL, 1000, 'x' FROM n"
                           " UNION ALL SELECT printf('s%09d', i), ?2, printf('L%d', i % 1000), 'AGST_REF',"
                           " printf('INV/%07d', i), printf('v%09d', 2 * i + 2), printf('b%09d', i), 600, 'x' FROM n",
                       {bills, company}))
      return;
    if (!conn->exec_script("ANALYZE; PRAGMA wal_checkpoint(TRUNCATE)")) return;
    failure.clear();
  }
};

double seconds_of(const std::string& command) {
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// data_integrity_check of 500k vouchers and `/bills` bills.
void DataIntegrityCheck(benchmark::State& state) {
  BigCompany books(500000, state.range(0));
  if (!books.failure.empty()) return state.SkipWithError(books.failure.c_str());
  time_command_calls(state, [&] {
    Reply r = books.call("data_integrity_check", json::object());
    if (r.ok) state.counters["findings"] = static_cast<double>(json::parse(r.body).size());
    return r;
  });
}
BENCHMARK(DataIntegrityCheck)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// export_company of `/vouchers` generated vouchers, beside `cp` and `sqlite3 .backup` of the same file.
void ExportCompany(benchmark::State& state) {
  BigCompany books(state.range(0), 0);
  if (!books.failure.empty()) return state.SkipWithError(books.failure.c_str());
  const fs::path copy = books.dir / "copy.db";
  double export_s = 0, cp_s = 0, backup_s = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const Reply r = books.call("export_company", json::object());
    export_s += std::chrono::duration<double>(Clock::now() - start).count();
    if (!r.ok) return state.SkipWithError(r.body.c_str());

    state.PauseTiming();
    const double cp = seconds_of("cp '" + books.file.string() + "' '" + copy.string() + "'");
    fs::remove(copy);
    const double backup = seconds_of("sqlite3 '" + books.file.string() + "' \".backup '" + copy.string() + "'\"");
    fs::remove(copy);
    if (cp < 0 || backup < 0) return state.SkipWithError("cp or sqlite3 failed");
    cp_s += cp;
    backup_s += backup;
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["file_MB"] = static_cast<double>(fs::file_size(books.file)) / 1e6;
  state.counters["export_s"] = export_s / n;
  state.counters["cp_s"] = cp_s / n;
  state.counters["sqlite3_backup_s"] = backup_s / n;
  state.counters["ratio_to_cp"] = export_s / cp_s;
  state.counters["ratio_to_sqlite3_backup"] = export_s / backup_s;
}
BENCHMARK(ExportCompany)->Arg(95000)->Arg(950000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
}  // namespace korva::integrity_export_bench
