#include "db/sqlite_files.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "db/sqlite.h"
#include "support/temp_dir.h"

namespace korva::db {
namespace {

using korva::testing::TempDir;

std::string layer_of(const Connection& conn) {
  sqlite3_vfs* layer = nullptr;
  if (sqlite3_file_control(conn.raw(), "main", SQLITE_FCNTL_VFS_POINTER, &layer) != SQLITE_OK || !layer) return "";
  return layer->zName;
}

class SqliteFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    writer_ = *Connection::open_configured(dir_ / "t.db", kOpenReadWriteCreate);
    // Checkpoints would fold the log into the file and hide what it holds.
    ASSERT_TRUE(writer_.exec_script("PRAGMA wal_autocheckpoint = 0;"
                                    "CREATE TABLE t (id INTEGER PRIMARY KEY, data BLOB NOT NULL);"));
    reader_ = *Connection::open_configured(dir_ / "t.db", kOpenReadWrite);
  }
  int64_t rows(const Connection& conn) { return *conn.query_i64("SELECT COUNT(*) FROM t"); }
  bool fill(int n) {
    return writer_
        .execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)"
                 " INSERT INTO t (data) SELECT randomblob(1000) FROM n",
                 {n})
        .has_value();
  }
  TempDir dir_;
  Connection writer_;
  Connection reader_;
};

TEST_F(SqliteFiles, EveryConnectionOpensThroughTheProgramsLayer) {
  ASSERT_NE(program_file_layer(), nullptr);
  EXPECT_EQ(layer_of(writer_), program_file_layer());
}

// The log's writes of a commit reach the file together. A commit of far more
// than one system write (3 MB of pages) is read whole by another connection,
// which reads the pages from the log file itself; so is the next commit after
// the log has been folded in and starts again from its beginning.
TEST_F(SqliteFiles, ACommitOfManyPagesIsInTheLogForOtherConnections) {
  ASSERT_TRUE(fill(3000));
  EXPECT_EQ(rows(reader_), 3000);
  ASSERT_TRUE(writer_.exec_script("PRAGMA wal_checkpoint(TRUNCATE);"));
  ASSERT_TRUE(writer_.execute("DELETE FROM t WHERE id % 2 = 0"));
  EXPECT_EQ(rows(reader_), 1500);
  EXPECT_EQ(*reader_.query_i64("SELECT SUM(length(data)) FROM t"), 1500 * 1000);
}

// A transaction larger than its page cache writes pages to the log before it
// commits and reads them back from there; rolled back, none of it is seen,
// committed, all of it.
TEST_F(SqliteFiles, PagesWrittenBeforeTheCommitAreReadBackAndUndone) {
  ASSERT_TRUE(writer_.exec_script("PRAGMA cache_size = 20;"));
  ASSERT_TRUE(fill(100));
  for (const bool commit : {false, true}) {
    auto txn = *Transaction::begin(writer_);
    ASSERT_TRUE(fill(2000));
    ASSERT_TRUE(writer_.execute("UPDATE t SET data = zeroblob(1000) WHERE id <= 100"));
    EXPECT_EQ(rows(writer_), 2100);
    EXPECT_EQ(*writer_.query_i64("SELECT COUNT(*) FROM t WHERE data = zeroblob(1000)"), 100);
    EXPECT_EQ(rows(reader_), 100);
    if (commit) {
      ASSERT_TRUE(txn.commit());
    }
  }
  EXPECT_EQ(rows(writer_), 2100);
  EXPECT_EQ(rows(reader_), 2100);
  EXPECT_EQ(*reader_.query_i64("SELECT COUNT(*) FROM t WHERE data = zeroblob(1000)"), 100);
}

// A savepoint's journal held in memory: undone three levels deep while the
// outer work stays, with pages far beyond what SQLite keeps before it asks
// for a file.
TEST_F(SqliteFiles, SavepointsUndoFromTheirJournalInMemory) {
  ASSERT_TRUE(fill(2000));
  auto txn = *Transaction::begin(writer_);
  ASSERT_TRUE(writer_.execute("UPDATE t SET data = zeroblob(1000) WHERE id <= 500"));
  const auto undone = in_transaction(writer_, [&]() -> Status {
    TRY_OK(writer_.execute("UPDATE t SET data = zeroblob(1000)"));
    TRY_OK(in_transaction(writer_, [&] { return writer_.execute("DELETE FROM t WHERE id > 1000"); }));
    return validation_error("stop");
  });
  ASSERT_FALSE(undone);
  EXPECT_EQ(rows(writer_), 2000);
  EXPECT_EQ(*writer_.query_i64("SELECT COUNT(*) FROM t WHERE data = zeroblob(1000)"), 500);
  ASSERT_TRUE(txn.commit());
  EXPECT_EQ(*reader_.query_i64("SELECT COUNT(*) FROM t WHERE data = zeroblob(1000)"), 500);
  EXPECT_EQ(*reader_.query_text("PRAGMA integrity_check"), "ok");
}

// The page cache skips only truncations with nothing to drop. A book of
// random keys splits its index pages at almost every insert (which renumbers
// pages far past the end of the file for a moment); whatever the cache skips,
// a growth rolled back leaves no page behind to be read as the next growth's,
// and a connection whose pages another connection changed reads the new ones.
TEST_F(SqliteFiles, TheCacheDropsEveryPageItMustAfterSplitsOfRandomKeys) {
  ASSERT_TRUE(writer_.exec_script("CREATE TABLE k (key BLOB PRIMARY KEY, n INTEGER NOT NULL) WITHOUT ROWID;"));
  auto insert = [&](int n, int value) {
    return writer_
        .execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)"
                 " INSERT INTO k (key, n) SELECT randomblob(16), ?2 FROM n",
                 {n, value})
        .has_value();
  };
  ASSERT_TRUE(insert(3000, 0));
  EXPECT_EQ(*reader_.query_i64("SELECT COUNT(*) FROM k"), 3000);  // the reader's cache holds the index
  for (int round = 1; round <= 3; ++round) {
    {
      auto undone = *Transaction::begin(writer_);
      ASSERT_TRUE(insert(2000, 1000));
    }
    ASSERT_TRUE(insert(500, round));
  }
  EXPECT_EQ(*writer_.query_text("PRAGMA integrity_check"), "ok");
  for (const Connection* conn : {&writer_, &reader_}) {
    EXPECT_EQ(*conn->query_i64("SELECT COUNT(*) FROM k"), 4500);
    EXPECT_EQ(*conn->query_i64("SELECT SUM(n) FROM k"), 500 * (1 + 2 + 3));
  }
}

}  // namespace
}  // namespace korva::db
