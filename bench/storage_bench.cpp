// What a company command costs as the books grow, the write path's commit,
// lists against a plain C loop over the same SQL, a long list's peak memory,
// and start-up with many companies. Every command goes through the
// dispatcher as the page calls it.
#include "bench_support.h"
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/setup.h"
#include "auth/session.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/company_db.h"
#include "db/master_db.h"
#include "dispatch/dispatcher.h"
#include "support/big_books.h"

namespace korva::storage_bench {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// A data folder with one owner logged in and one company whose file holds
// `ledgers` ledgers and `items` items besides its defaults, and
// `vouchers` generated vouchers with their entries and inventory lines.
struct Books : BenchCompany {

  Books(int64_t ledgers, int64_t vouchers, int64_t items = 0, int64_t audit_rows = 0) : BenchCompany("Bench Traders", 2025) {
    if (company.empty()) return;
    auto raw = company_file();
    if (!raw) return;
    const std::string counted = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) ";
    if (!raw->execute(counted +
                          "INSERT INTO ledgers (id, company_id, name, group_id, created_at, updated_at)"
                          " SELECT printf('L%d', i), ?2, printf('Party %07d', i),"
                          " (SELECT id FROM account_groups WHERE name = 'Sundry Debtors'), ?3, ?3 FROM n",
                      {ledgers, company, now_rfc3339()}))
      return;
    if (items > 0 && !raw->execute(counted +
                                       "INSERT INTO items (id, company_id, name, unit_id, created_at, updated_at)"
                                       " SELECT printf('I%d', i), ?2, printf('Item %07d', i),"
                                       " (SELECT id FROM units_of_measure LIMIT 1), ?3, ?3 FROM n",
                                   {items, company, now_rfc3339()}))
      return;
    if (audit_rows > 0 &&
        !raw->execute(counted +
                          "INSERT INTO audit_log (id, company_id, entity_type, entity_id, action, summary, created_at,"
                          " performed_by) SELECT printf('a%09d', i), ?2, 'LEDGER', printf('L%d', i), 'CREATED',"
                          " printf('Ledger ''Party %07d'' created', i), '2026-01-01T00:00:00.000+00:00', 'asha'"
                          " FROM n",
                      {audit_rows, company}))
      return;
    if (vouchers > 0 && !testing::write_big_books(*raw, company, {.vouchers = vouchers, .inventory = true})) return;
    failure.clear();
  }
};

template <class F>
void timed(benchmark::State& state, F&& body) {
  std::vector<double> us;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!body()) {
      state.SkipWithError("call failed");
      return;
    }
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  report_percentiles(state, us);
}

// ---- opening: flat as the books grow ----

// Args: ledgers, vouchers.
void TinyCompanyRead(benchmark::State& state) {
  Books b(state.range(0), state.range(1));
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  timed(state, [&] { return b.call("list_units_of_measure", json::object()).ok; });
}
BENCHMARK(TinyCompanyRead)->Args({100, 0})->Args({10000, 0})->Args({100000, 0})->Args({100, 1000000})
    ->Unit(benchmark::kMicrosecond)->Iterations(300);

void CreateLedger(benchmark::State& state) {
  Books b(state.range(0), state.range(1));
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  const std::string group = *db::Connection::open_configured(*company_db_path(b.app.app->paths, b.company),
                                                             db::kOpenReadOnly)
                                 ->query_text("SELECT id FROM account_groups WHERE name = 'Sundry Debtors'");
  int n = 0;
  timed(state, [&] {
    return b.call("create_ledger", {{"input", {{"name", "New " + std::to_string(++n)}, {"group_id", group}}}}).ok;
  });
}
BENCHMARK(CreateLedger)->Args({100, 0})->Args({10000, 0})->Args({100000, 0})->Args({100, 1000000})
    ->Unit(benchmark::kMicrosecond)->Iterations(300);

// What every command paid before connections were kept: opening the file
// with its migration and seed checks.
void ReopenPerCommand(benchmark::State& state) {
  Books b(state.range(0), state.range(1));
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  const auto path = *company_db_path(b.app.app->paths, b.company);
  timed(state, [&] { return open_company_db_file(path, b.company).has_value(); });
}
BENCHMARK(ReopenPerCommand)->Args({100, 0})->Args({100000, 0})->Args({100, 1000000})
    ->Unit(benchmark::kMicrosecond)->Iterations(100);

// ---- the write path: one small committed transaction ----

// Arg 0: rollback journal on a new connection per commit (before); 1: the
// write-ahead log on a kept connection (after). Full sync in both.
void CommitOneRow(benchmark::State& state) {
  const auto dir = fs::temp_directory_path() / ("korva-bench-" + new_uuid_v4());
  fs::create_directories(dir);
  const auto file = dir / "commit.db";
  const bool wal = state.range(0) == 1;
  {
    auto c = db::Connection::open(file, db::kOpenReadWriteCreate);
    (void)c->exec_script(wal ? "PRAGMA journal_mode = WAL" : "PRAGMA journal_mode = DELETE");
    (void)c->exec_script("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)");
  }
  auto kept = db::Connection::open(file, db::kOpenReadWrite);
  (void)kept->exec_script("PRAGMA synchronous = FULL");
  int64_t n = 0;
  timed(state, [&] {
    auto fresh = wal ? Result<db::Connection>(db::Connection()) : db::Connection::open(file, db::kOpenReadWrite);
    const db::Connection& c = wal ? *kept : *fresh;
    if (!wal) (void)c.exec_script("PRAGMA synchronous = FULL");
    return db::in_transaction(c, [&]() -> Status {
             TRY(c.execute("INSERT INTO t (id, v) VALUES (?1, 'row')", {++n}));
             return {};
           }).has_value();
  });
  kept = db::Connection();
  fs::remove_all(dir);
}
BENCHMARK(CommitOneRow)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(300);

// ---- lists against their C floor ----

constexpr const char* kLedgersSql = R"sql(SELECT l.*, g.name as group_name FROM ledgers l
       JOIN account_groups g ON g.id = l.group_id
       WHERE l.company_id = ?1
         AND (?2 IS NULL OR l.name LIKE ?2 ESCAPE '\')
         AND (?3 IS NULL OR l.group_id = ?3)
         AND (?4 IS NULL OR l.party_type = ?4)
         AND (?5 IS NULL OR l.status = ?5)
       ORDER BY l.name COLLATE NOCASE ASC, l.id)sql";
constexpr const char* kItemsSql = R"sql(SELECT i.*, u.code as unit_code FROM items i
       JOIN units_of_measure u ON u.id = i.unit_id
       WHERE i.company_id = ?1
         AND (?2 IS NULL OR i.name LIKE ?2 ESCAPE '\' OR i.item_code LIKE ?2 ESCAPE '\'
              OR i.barcode LIKE ?2 ESCAPE '\')
         AND (?3 IS NULL OR i.item_type = ?3)
         AND (?4 IS NULL OR i.status = ?4)
         AND (?5 IS NULL OR i.gst_rate_basis_points = ?5)
       ORDER BY i.name COLLATE NOCASE ASC, i.id)sql";

// Arg 0: list_ledgers through the dispatcher, written as it is read (the
// HTTP host's way); 1: the floor, a plain loop over the same SQL touching
// every column; 2: the whole text, as a caller in this process gets it.
// One list through the streamed reply, its floor, or the whole text (see above).
void list_against_floor(benchmark::State& state, Books& b, const char* command, std::string_view floor_sql) {
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  if (state.range(0) == 0) {
    timed(state, [&] { return b.stream(command, {{"filter", json::object()}}) > 0; });
    return;
  }
  if (state.range(0) == 2) {
    timed(state, [&] { return b.call(command, {{"filter", json::object()}}).ok; });
    return;
  }
  auto c = db::Connection::open_configured(*company_db_path(b.app.app->paths, b.company), db::kOpenReadOnly);
  timed(state, [&] {
    auto stmt = c->prepare(floor_sql);
    (void)stmt->bind(std::vector<db::Value>{b.company, nullptr, nullptr, nullptr, nullptr});
    size_t bytes = 0;
    while (sqlite3_step(stmt->raw()) == SQLITE_ROW)
      for (int i = 0, n = sqlite3_column_count(stmt->raw()); i < n; ++i)
        bytes += sqlite3_column_type(stmt->raw(), i) == SQLITE_INTEGER ? 8 : sqlite3_column_bytes(stmt->raw(), i);
    benchmark::DoNotOptimize(bytes);
    return true;
  });
}

void ListLedgers(benchmark::State& state) {
  Books b(100000, 0);
  list_against_floor(state, b, "list_ledgers", kLedgersSql);
}
BENCHMARK(ListLedgers)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(10);

void ListItems(benchmark::State& state) {
  Books b(10, 0, 100000);
  list_against_floor(state, b, "list_items", kItemsSql);
}
BENCHMARK(ListItems)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(10);

// ---- a long list's peak memory ----

// The process's resident high-water mark in MB, reset before the call.
double peak_mb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// The list is written as it is read into a counting sink, as the HTTP host
// sends it: the peak is what the rows need, not the whole reply.
void ListCompanyAuditLog(benchmark::State& state) {
  Books b(10, 0, 0, state.range(0));
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  (void)b.call("list_units_of_measure", json::object());  // the connection is kept before the peak is reset
  double before = 0, after = 0;
  size_t bytes = 0;
  timed(state, [&] {
    std::ofstream("/proc/self/clear_refs") << "5";
    before = peak_mb();
    bytes = b.stream("list_company_audit_log", json::object());
    after = peak_mb();
    return bytes > 0;
  });
  state.counters["peak_growth_MB"] = after - before;
  state.counters["reply_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(ListCompanyAuditLog)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

// ---- start-up ----

void StartUp(benchmark::State& state) {
  Books b(10, 0);
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  for (int64_t i = 1; i < state.range(0); ++i)
    if (!b.call("create_company", {{"input", {{"name", "Company " + std::to_string(i)}, {"fy_start_year", 2025}}}})
             .ok)
      return state.SkipWithError("company not made");
  b.app = SetupOutcome();  // the folder's lock is let go
  timed(state, [&] {
    auto set = setup_app(b.dir);
    return set && set->app && !set->startup->recovery;
  });
}
BENCHMARK(StartUp)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(20);

// The two halves of a start: Arg 0 opens the master database (migrations,
// roles, company access), Arg 1 checks the 100 company files.
void StartUpPart(benchmark::State& state) {
  Books b(10, 0);
  if (!b.failure.empty()) return state.SkipWithError(b.failure.c_str());
  for (int i = 1; i < 100; ++i)
    if (!b.call("create_company", {{"input", {{"name", "Company " + std::to_string(i)}, {"fy_start_year", 2025}}}})
             .ok)
      return state.SkipWithError("company not made");
  const AppPaths paths = b.app.app->paths;
  timed(state, [&] {
    if (state.range(0) == 0) return open_master_db(paths).has_value();
    return !check_company_databases(*b.app.app).has_value();
  });
}
BENCHMARK(StartUpPart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace korva::storage_bench
