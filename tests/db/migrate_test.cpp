#include "db/migrate.h"

#include "db/migration.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <vector>

#include "support/temp_dir.h"

namespace korva::db {
namespace {

using korva::testing::TempDir;

// Records every statement the connection runs (sqlite3_trace_v2), so a test
// can tell whether a transaction was opened at all.
class StatementLog {
 public:
  explicit StatementLog(const Connection& conn) : db_(conn.raw()) {
    sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &StatementLog::on_statement, this);
  }
  ~StatementLog() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
  bool any_starts_with(std::string_view prefix) const {
    for (const auto& s : statements_)
      if (s.starts_with(prefix)) return true;
    return false;
  }

 private:
  static int on_statement(unsigned, void* self, void*, void* text) {
    static_cast<StatementLog*>(self)->statements_.emplace_back(static_cast<const char*>(text));
    return 0;
  }
  sqlite3* db_;
  std::vector<std::string> statements_;
};

const Migration kList[] = {
    {1, "create_a", "CREATE TABLE a (id INTEGER PRIMARY KEY);"},
    {2, "create_b", "CREATE TABLE b (id INTEGER PRIMARY KEY); INSERT INTO b VALUES (7);"},
    {3, "add_a_name", "ALTER TABLE a ADD COLUMN name TEXT NOT NULL DEFAULT 'x';"},
};

std::vector<std::pair<int64_t, std::string>> recorded(const Connection& conn) {
  return *conn.query_all("SELECT version, name FROM schema_migrations ORDER BY version", {},
                         [](const Row& r) -> Result<std::pair<int64_t, std::string>> {
                           return std::pair(TRY(r.i64(0)), TRY(r.text(1)));
                         });
}

bool has_table(const Connection& conn, const char* name) {
  return *conn.exists("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", {name});
}

class MigrationRunner : public ::testing::Test {
 protected:
  void SetUp() override { conn_ = *Connection::open_configured(dir_ / "m.db", kOpenReadWriteCreate); }
  TempDir dir_;
  Connection conn_;
};

TEST_F(MigrationRunner, EmptyFileGetsEveryMigrationOnceAndASecondRunOpensNoTransaction) {
  EXPECT_EQ(*count_pending_migrations(conn_, kList), 3);
  ASSERT_TRUE(run_migrations(conn_, kList));
  EXPECT_EQ(recorded(conn_), (std::vector<std::pair<int64_t, std::string>>{
                                 {1, "create_a"}, {2, "create_b"}, {3, "add_a_name"}}));
  EXPECT_EQ(*conn_.query_i64("SELECT COUNT(*) FROM schema_migrations WHERE applied_at LIKE '____-__-__T%+00:00'"), 3);
  EXPECT_EQ(*count_pending_migrations(conn_, kList), 0);

  StatementLog log(conn_);
  ASSERT_TRUE(run_migrations(conn_, kList));
  EXPECT_FALSE(log.any_starts_with("BEGIN"));
  EXPECT_EQ(*conn_.query_i64("SELECT COUNT(*) FROM b"), 1);  // the insert of version 2 did not run again
  EXPECT_EQ(recorded(conn_).size(), 3u);
}

TEST_F(MigrationRunner, MissingVersionIsAppliedEvenWhenALaterOneIsRecorded) {
  ASSERT_TRUE(run_migrations(conn_, std::span(kList).first(1)));
  // A file that somehow recorded 3 but never got 2 (and a stray version 99).
  ASSERT_TRUE(conn_.exec_script(
      "ALTER TABLE a ADD COLUMN name TEXT NOT NULL DEFAULT 'x';"
      "INSERT INTO schema_migrations VALUES (3, 'add_a_name', '2024-01-01T00:00:00+00:00');"
      "INSERT INTO schema_migrations VALUES (99, 'from_the_future', '2024-01-01T00:00:00+00:00');"));
  EXPECT_EQ(*count_pending_migrations(conn_, kList), 1);

  StatementLog log(conn_);
  ASSERT_TRUE(run_migrations(conn_, kList));  // would fail had it run version 3's ALTER again
  EXPECT_TRUE(log.any_starts_with("BEGIN IMMEDIATE"));
  EXPECT_TRUE(has_table(conn_, "b"));
  EXPECT_EQ(recorded(conn_).size(), 4u);
}

TEST_F(MigrationRunner, FailingStatementLeavesNothingOfItsMigrationAndStopsTheRun) {
  const Migration list[] = {
      kList[0],
      {2, "half_broken", "CREATE TABLE c (id INTEGER); INSERT INTO nowhere VALUES (1);"},
      {3, "never_tried", "CREATE TABLE d (id INTEGER);"},
  };
  auto run = run_migrations(conn_, list);
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error().kind(), AppErrorKind::Db);
  EXPECT_TRUE(has_table(conn_, "a"));   // the earlier migration stays
  EXPECT_FALSE(has_table(conn_, "c"));  // the first statement of the failed one is gone
  EXPECT_FALSE(has_table(conn_, "d"));
  EXPECT_EQ(recorded(conn_).size(), 1u);
  EXPECT_TRUE(sqlite3_get_autocommit(conn_.raw()));  // no transaction left open

  // Fixed in a later build, the next opening picks up where it stopped.
  const Migration fixed[] = {kList[0], {2, "half_broken", "CREATE TABLE c (id INTEGER);"}, list[2]};
  ASSERT_TRUE(run_migrations(conn_, fixed));
  EXPECT_EQ(recorded(conn_).size(), 3u);
}

TEST(MigrationPending, FileThatIsNotADatabaseFailsTheCount) {
  TempDir dir;
  { std::ofstream(dir / "junk.db") << "this is not a database, just some text that is long enough"; }
  auto conn = Connection::open_configured(dir / "junk.db", kOpenReadWrite);
  // Opening succeeds (nothing is read yet) or fails; either way the count must not pass.
  if (conn) {
    auto count = count_pending_migrations(*conn, kList);
    ASSERT_FALSE(count.has_value());
    EXPECT_EQ(count.error().kind(), AppErrorKind::Db);
  }
}

}  // namespace
}  // namespace korva::db

namespace korva::db {
namespace {

// Books written before movements named their line: migration 45 links each
// movement to its voucher's line of the same item, the n-th movement (in the
// order written) to the n-th line (by line order, then the order written).
TEST_F(MigrationRunner, TheMovementLineMigrationMatchesMovementsToLinesInOrder) {
  const auto all = company_migrations();
  ASSERT_EQ(all[44].version, 45);
  ASSERT_TRUE(run_migrations(conn_, all.first(44)));
  ASSERT_TRUE(conn_.exec_script("PRAGMA foreign_keys = OFF"));
  ASSERT_TRUE(conn_.exec_script(
      "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date, status,"
      " created_at, updated_at) VALUES ('v', 'c', 'fy', 'PURCHASE', 'P/1', '2024-05-01', 'POSTED', 't', 't'),"
      " ('w', 'c', 'fy', 'STOCK_JOURNAL', 'J/1', '2024-05-01', 'POSTED', 't', 't');"
      // Two lines of the pen, written out of line order, and one of the ink.
      "INSERT INTO voucher_inventory_lines (id, voucher_id, item_id, quantity_scaled, rate_paise, amount_paise,"
      " line_order) VALUES ('pen-second', 'v', 'pen', 1000, 300, 300, 2), ('ink', 'v', 'ink', 1000, 50, 50, 1),"
      " ('pen-first', 'v', 'pen', 1000, 100, 100, 0);"
      "INSERT INTO inventory_movements (id, voucher_id, item_id, movement_type, quantity_scaled, movement_date,"
      " created_at) VALUES ('m1', 'v', 'pen', 'PURCHASE_IN', 1000, '2024-05-01', 't'),"
      " ('m2', 'v', 'ink', 'PURCHASE_IN', 1000, '2024-05-01', 't'),"
      " ('m3', 'v', 'pen', 'PURCHASE_IN', 1000, '2024-05-01', 't'),"
      " ('m4', 'v', 'pen', 'PURCHASE_IN', 1000, '2024-05-01', 't'),"  // beyond the pen's lines
      " ('m5', 'w', 'pen', 'ADJUSTMENT_IN', 1000, '2024-05-01', 't');"));  // a voucher without lines
  ASSERT_TRUE(conn_.exec_script("PRAGMA foreign_keys = ON"));
  ASSERT_TRUE(run_migrations(conn_, all));
  const auto links = *conn_.query_all(
      "SELECT id, COALESCE(inventory_line_id, '-') FROM inventory_movements ORDER BY id", {},
      [](const Row& r) -> Result<std::string> { return TRY(r.text(0)) + " " + TRY(r.text(1)); });
  EXPECT_EQ(links, (std::vector<std::string>{"m1 pen-first", "m2 ink", "m3 pen-second", "m4 -", "m5 -"}));
}

// A file made before the closed books: the items' opening stock counts an
// inactive item from then on (it still held its stock), an opening some path
// wrote over the items' is set back to theirs, and the triggers follow the
// items by the new rule.
TEST_F(MigrationRunner, TheClosedBooksMigrationSetsTheOpeningStockByTheItemsWhateverTheirStatus) {
  const auto all = company_migrations();
  ASSERT_EQ(all[88].version, 89);
  ASSERT_TRUE(run_migrations(conn_, all.first(89)));
  ASSERT_TRUE(conn_.exec_script("PRAGMA foreign_keys = OFF"));
  ASSERT_TRUE(conn_.exec_script(
      "INSERT INTO ledgers (id, company_id, name, group_id, opening_balance_paise, opening_balance_type, is_system,"
      " created_at, updated_at) VALUES ('stock', 'c', 'Opening Stock', 'g', 25000, 'CREDIT', 1, 't', 't'),"
      " ('own', 'c', 'Opening Stock (own)', 'g', 700, 'DEBIT', 0, 't', 't');"
      "INSERT INTO items (id, company_id, name, unit_id, item_type, track_inventory, status, opening_value_paise,"
      " created_at, updated_at) VALUES ('pen', 'c', 'Pen', 'u', 'GOODS', 1, 'ACTIVE', 1000, 't', 't'),"
      " ('old', 'c', 'Old Pen', 'u', 'GOODS', 1, 'INACTIVE', 400, 't', 't'),"
      " ('fee', 'c', 'Fee', 'u', 'SERVICE', 1, 'ACTIVE', 300, 't', 't'),"
      " ('loose', 'c', 'Loose', 'u', 'GOODS', 0, 'ACTIVE', 200, 't', 't');"));
  ASSERT_TRUE(run_migrations(conn_, all));
  ASSERT_TRUE(conn_.exec_script("PRAGMA foreign_keys = ON"));
  const auto openings = [&] {
    return *conn_.query_all(
        "SELECT id || ' ' || opening_balance_paise || ' ' || opening_balance_type FROM ledgers ORDER BY id", {},
        [](const Row& r) { return r.text(0); });
  };
  EXPECT_EQ(openings(), (std::vector<std::string>{"own 700 DEBIT", "stock 1400 DEBIT"}));
  EXPECT_TRUE(has_table(conn_, "closed_years"));
  // Made inactive, an item keeps its stock; no longer tracked, it has none.
  ASSERT_TRUE(conn_.exec_script("UPDATE items SET status = 'INACTIVE' WHERE id = 'pen'"));
  EXPECT_EQ(openings()[1], "stock 1400 DEBIT");
  ASSERT_TRUE(conn_.exec_script("UPDATE items SET track_inventory = 0 WHERE id = 'old'"));
  EXPECT_EQ(openings()[1], "stock 1000 DEBIT");
}

}  // namespace
}  // namespace korva::db
