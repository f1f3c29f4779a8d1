#include "db/sqlite.h"
#include "db/after_commit.h"
#include "db/storage_problem.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>

#include <functional>
#include <variant>

#include "support/migrated_company.h"
#include "support/temp_dir.h"

namespace korva::db {
namespace {

using korva::testing::TempDir;

// The error kinds live in the Db error's detail; these are the words that
// name each kind there.
constexpr std::string_view kParamCount = "parameter count";
constexpr std::string_view kWrongType = "wrong column type";
constexpr std::string_view kColumnIndex = "column index";
constexpr std::string_view kColumnName = "no column named";
constexpr std::string_view kEncoding = "not valid UTF-8";
constexpr std::string_view kReturnedRows = "execute returned rows";

void expect_db_error(const AppError& e, std::string_view kind) {
  EXPECT_EQ(e.kind(), AppErrorKind::Db);
  EXPECT_NE(e.source().find(kind), std::string::npos) << e.source();
  EXPECT_FALSE(e.is_no_rows()) << e.source();
  EXPECT_EQ(e.message(), "Something went wrong while accessing your data. Please try again.");
}

class SqliteLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    conn_ = *Connection::open_configured(dir_ / "t.db", kOpenReadWriteCreate);
    ASSERT_TRUE(conn_.exec_script(
        "CREATE TABLE ledgers (id TEXT PRIMARY KEY, name TEXT NOT NULL, credit_days INTEGER, flag INTEGER,"
        " note TEXT, data BLOB);"
        "INSERT INTO ledgers VALUES ('a', 'Cash', 30, 2, NULL, NULL);"
        "INSERT INTO ledgers VALUES ('b', 'Bank', NULL, 0, '30', x'00ff');"
        "INSERT INTO ledgers VALUES ('c', 'Sales', 1, 1, CAST(x'ff' AS TEXT), NULL);"
        "CREATE TABLE seq (k TEXT PRIMARY KEY, last_number INTEGER NOT NULL DEFAULT 0);"));
  }
  TempDir dir_;
  Connection conn_;
};

// Every column form against every storage class it meets: what it accepts,
// and which error it gives for the rest.
TEST_F(SqliteLayer, ColumnFormsAcceptOnlyTheirStorageClasses) {
  using Expect = std::variant<std::string, int64_t, bool, std::monostate /*none*/, std::string_view /*error kind*/>;
  constexpr std::monostate none;
  struct Case {
    const char* name;
    const char* sql;
    std::function<Result<Expect>(const Row&)> read;
    Expect expected;
  };
  auto text = [](const Row& r) -> Result<Expect> { return Expect(TRY(r.text(0))); };
  auto opt_text = [](const Row& r) -> Result<Expect> {
    auto v = TRY(r.opt_text(0));
    return v ? Expect(*v) : Expect(std::monostate{});
  };
  auto i64 = [](const Row& r) -> Result<Expect> { return Expect(TRY(r.i64(0))); };
  auto opt_i64 = [](const Row& r) -> Result<Expect> {
    auto v = TRY(r.opt_i64(0));
    return v ? Expect(*v) : Expect(std::monostate{});
  };
  auto boolean = [](const Row& r) -> Result<Expect> { return Expect(TRY(r.boolean(0))); };
  const Case cases[] = {
      {"text of TEXT", "SELECT name FROM ledgers WHERE id = 'a'", text, std::string("Cash")},
      {"text of NULL", "SELECT note FROM ledgers WHERE id = 'a'", text, kWrongType},
      {"text of INTEGER", "SELECT credit_days FROM ledgers WHERE id = 'a'", text, kWrongType},
      {"text of invalid UTF-8", "SELECT note FROM ledgers WHERE id = 'c'", text, kEncoding},
      {"optional text of NULL", "SELECT note FROM ledgers WHERE id = 'a'", opt_text, none},
      {"optional text of BLOB", "SELECT data FROM ledgers WHERE id = 'b'", opt_text, kWrongType},
      {"optional text of invalid UTF-8", "SELECT note FROM ledgers WHERE id = 'c'", opt_text, kEncoding},
      {"integer of INTEGER", "SELECT credit_days FROM ledgers WHERE id = 'a'", i64, int64_t{30}},
      {"integer of TEXT '30'", "SELECT note FROM ledgers WHERE id = 'b'", i64, kWrongType},
      {"integer of REAL", "SELECT 1.5", i64, kWrongType},
      {"optional integer of INTEGER", "SELECT credit_days FROM ledgers WHERE id = 'a'", opt_i64, int64_t{30}},
      {"optional integer of NULL", "SELECT credit_days FROM ledgers WHERE id = 'b'", opt_i64, none},
      {"optional integer of TEXT '30'", "SELECT note FROM ledgers WHERE id = 'b'", opt_i64, kWrongType},
      {"boolean of 2", "SELECT flag FROM ledgers WHERE id = 'a'", boolean, true},
      {"integer of the same 2", "SELECT flag FROM ledgers WHERE id = 'a'", i64, int64_t{2}},
      {"boolean of 0", "SELECT flag FROM ledgers WHERE id = 'b'", boolean, false},
      {"boolean of NULL", "SELECT note FROM ledgers WHERE id = 'a'", boolean, kWrongType},
      {"MAX over no rows is one NULL row", "SELECT MAX(name) FROM ledgers WHERE id = 'zz'", opt_text, none},
      {"MAX over no rows, text form", "SELECT MAX(name) FROM ledgers WHERE id = 'zz'", text, kWrongType},
      {"three rows give the first", "SELECT name FROM ledgers ORDER BY id", text, std::string("Cash")},
      {"position past the columns", "SELECT name FROM ledgers",
       [](const Row& r) -> Result<Expect> { return Expect(TRY(r.text(1))); }, kColumnIndex},
      {"name matches ignoring ASCII case, first wins", "SELECT name AS N, 'second' AS n FROM ledgers",
       [](const Row& r) -> Result<Expect> { return Expect(TRY(r.text(std::string_view("n")))); }, std::string("Cash")},
      {"unknown name", "SELECT name FROM ledgers",
       [](const Row& r) -> Result<Expect> { return Expect(TRY(r.text(std::string_view("nope")))); }, kColumnName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = conn_.query_one(c.sql, {}, c.read);
    if (auto* kind = std::get_if<std::string_view>(&c.expected)) {
      ASSERT_FALSE(got.has_value());
      expect_db_error(got.error(), *kind);
    } else {
      ASSERT_TRUE(got.has_value()) << got.error().source();
      EXPECT_EQ(*got, c.expected);
    }
  }
}

TEST_F(SqliteLayer, ParameterCountMustMatchBeforeAnythingRuns) {
  // Two values for one parameter ("?1" used twice counts once): refused, and
  // the insert did not run.
  auto two = conn_.execute("INSERT INTO seq (k, last_number) VALUES (?1, length(?1))", {"x", "y"});
  ASSERT_FALSE(two.has_value());
  expect_db_error(two.error(), kParamCount);
  EXPECT_NE(two.error().source().find("2 offered, 1 expected"), std::string::npos) << two.error().source();
  EXPECT_FALSE(*conn_.exists("SELECT 1 FROM seq"));

  // A helper without values refuses a statement that has a parameter.
  auto none = conn_.query_opt_i64("SELECT credit_days FROM ledgers WHERE id = ?1");
  ASSERT_FALSE(none.has_value());
  EXPECT_NE(none.error().source().find("0 offered, 1 expected"), std::string::npos) << none.error().source();

  // The count is the highest ?N used.
  auto gap = conn_.query_i64("SELECT ?3", {1, 2, 3});
  ASSERT_TRUE(gap.has_value()) << gap.error().source();
  EXPECT_EQ(*gap, 3);
}

TEST_F(SqliteLayer, EmptyTextAndBlobAreValuesNotNull) {
  ASSERT_TRUE(conn_.execute("INSERT INTO ledgers (id, name, data) VALUES ('e', ?1, ?2)", {"", Blob{}}));
  EXPECT_EQ(*conn_.query_text("SELECT typeof(name) || '/' || typeof(data) || length(data) FROM ledgers WHERE id = 'e'"),
            "text/blob0");
}

TEST_F(SqliteLayer, NoRowsIsItsOwnKindAndOptionalFormsTurnItIntoNone) {
  auto missing = conn_.query_text("SELECT name FROM ledgers WHERE id = ?1", {"zz"});
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().is_no_rows());
  EXPECT_EQ(missing.error().message(), "Something went wrong while accessing your data. Please try again.");

  auto opt = conn_.query_opt("SELECT name FROM ledgers WHERE id = ?1", {"zz"}, [](const Row& r) { return r.text(0); });
  ASSERT_TRUE(opt.has_value());
  EXPECT_FALSE(opt->has_value());
  // Any other error still propagates through the optional form.
  auto broken = conn_.query_opt("SELECT nope FROM ledgers", {}, [](const Row& r) { return r.text(0); });
  ASSERT_FALSE(broken.has_value());
  EXPECT_FALSE(broken.error().is_no_rows());
}

TEST_F(SqliteLayer, ExecuteRefusesRowsAndCountsChanges) {
  const char* upsert =
      "INSERT INTO seq (k, last_number) VALUES (?1, 1) ON CONFLICT(k) DO UPDATE SET last_number = last_number + 1 "
      "RETURNING last_number";
  auto executed = conn_.execute(upsert, {"SALES"});
  ASSERT_FALSE(executed.has_value());
  expect_db_error(executed.error(), kReturnedRows);
  auto queried = conn_.query_i64(upsert, {"PURCHASE"});
  ASSERT_TRUE(queried.has_value()) << queried.error().source();
  EXPECT_EQ(*queried, 1);

  EXPECT_EQ(*conn_.execute("UPDATE ledgers SET flag = 5 WHERE flag < ?1", {2}), 2);
  EXPECT_EQ(*conn_.execute("DELETE FROM ledgers WHERE id = 'nobody'"), 0);
}

TEST_F(SqliteLayer, OnlyTheFirstStatementOfATextRuns) {
  ASSERT_TRUE(conn_.execute("DELETE FROM ledgers WHERE id = 'a'; DELETE FROM ledgers"));
  EXPECT_EQ(*conn_.query_i64("SELECT COUNT(*) FROM ledgers"), 2);
  // exec_script is the multi-statement form, for migration batches.
  ASSERT_TRUE(conn_.exec_script("DELETE FROM ledgers WHERE id = 'b'; DELETE FROM ledgers WHERE id = 'c'"));
  EXPECT_EQ(*conn_.query_i64("SELECT COUNT(*) FROM ledgers"), 0);
}

TEST_F(SqliteLayer, TransactionRollsBackUnlessCommittedAndTakesTheWriteLockAtOnce) {
  {
    auto txn = *Transaction::begin(conn_);
    ASSERT_TRUE(conn_.execute("DELETE FROM ledgers"));
  }
  EXPECT_EQ(*conn_.query_i64("SELECT COUNT(*) FROM ledgers"), 3);

  auto txn = *Transaction::begin(conn_);
  // Before this transaction has written anything, a second writer is already
  // shut out: BEGIN IMMEDIATE, not DEFERRED.
  auto other = *Connection::open(dir_ / "t.db", kOpenReadWrite);
  auto begin_other = other.exec_script("BEGIN IMMEDIATE");
  EXPECT_FALSE(begin_other.has_value());
  ASSERT_TRUE(conn_.execute("DELETE FROM ledgers WHERE id = 'a'"));
  ASSERT_TRUE(txn.commit());
  EXPECT_EQ(*conn_.query_i64("SELECT COUNT(*) FROM ledgers"), 2);
}

// Inside a transaction the guard is a savepoint: a failure undoes the inner
// work only, and the outer transaction decides about everything else.
TEST_F(SqliteLayer, ANestedTransactionIsASavepointThatTheOuterOneDecides) {
  auto count = [&] { return *conn_.query_i64("SELECT COUNT(*) FROM ledgers"); };
  auto fail = [&]() -> Status {
    EXPECT_TRUE(conn_.execute("DELETE FROM ledgers WHERE id = 'a'"));
    return validation_error("inner refused");
  };
  {
    auto outer = *Transaction::begin(conn_);
    ASSERT_TRUE(conn_.execute("DELETE FROM ledgers WHERE id = 'b'"));
    auto inner = in_transaction(conn_, fail);
    ASSERT_FALSE(inner.has_value());
    EXPECT_EQ(inner.error().message(), "inner refused");
    EXPECT_EQ(count(), 2);  // 'a' is back, 'b' is still gone
    // The outer transaction goes on: it can write and nest again.
    ASSERT_TRUE(in_transaction(conn_, [&] { return conn_.execute("DELETE FROM ledgers WHERE id = 'c'"); }));
    EXPECT_EQ(count(), 1);
    ASSERT_TRUE(outer.commit());
  }
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(*conn_.query_text("SELECT id FROM ledgers"), "a");
  EXPECT_NE(sqlite3_get_autocommit(conn_.raw()), 0);  // nothing left open

  // A committed inner savepoint is only part of the outer transaction: the
  // outer rollback takes it too.
  {
    auto outer = *Transaction::begin(conn_);
    ASSERT_TRUE(in_transaction(conn_, [&] { return conn_.execute("DELETE FROM ledgers"); }));
    EXPECT_EQ(count(), 0);
  }
  EXPECT_EQ(count(), 1);
  EXPECT_NE(sqlite3_get_autocommit(conn_.raw()), 0);

  // Three levels deep, a failure in the middle leaves the innermost's
  // committed work undone with it, and the outermost still commits.
  {
    auto outer = *Transaction::begin(conn_);
    ASSERT_TRUE(conn_.execute("INSERT INTO seq (k) VALUES ('outer')"));
    auto middle = in_transaction(conn_, [&]() -> Status {
      TRY_OK(in_transaction(conn_, [&] { return conn_.execute("INSERT INTO seq (k) VALUES ('inner')"); }));
      return validation_error("middle refused");
    });
    ASSERT_FALSE(middle.has_value());
    ASSERT_TRUE(outer.commit());
  }
  EXPECT_EQ(*conn_.query_text("SELECT group_concat(k) FROM seq"), "outer");
}

// Work after the commit (a gateway call after a posting) runs once the
// outermost transaction commits, and never for writes that were undone.
TEST_F(SqliteLayer, WorkAfterTheCommitRunsOnlyForCommittedWrites) {
  std::vector<std::string> ran;
  auto queue = [&](const char* name) { after_commit(conn_, [&ran, name] { ran.push_back(name); }); };
  queue("no transaction");  // nothing to wait for
  EXPECT_EQ(ran, std::vector<std::string>{"no transaction"});
  ran.clear();
  {
    auto outer = *Transaction::begin(conn_);
    queue("outer");
    ASSERT_TRUE(in_transaction(conn_, [&]() -> Status {
      queue("released savepoint");
      return {};
    }));
    // A later savepoint at the same depth that fails takes only its own work.
    EXPECT_FALSE(in_transaction(conn_, [&]() -> Status {
      queue("failed savepoint");
      return validation_error("refused");
    }));
    EXPECT_TRUE(ran.empty());  // nothing before the commit
    ASSERT_TRUE(outer.commit());
  }
  EXPECT_EQ(ran, (std::vector<std::string>{"outer", "released savepoint"}));
  ran.clear();
  {
    auto outer = *Transaction::begin(conn_);
    queue("rolled back");
  }
  auto later = *Transaction::begin(conn_);
  ASSERT_TRUE(later.commit());
  EXPECT_TRUE(ran.empty());
}

// ---- the statement cache ----

// The statements SQLite holds for the connection, and how many of them are
// still stepping (holding a read or an unfinished write).
struct OpenStatements {
  int all = 0, stepping = 0;
};
OpenStatements open_statements(const Connection& conn) {
  OpenStatements n;
  for (sqlite3_stmt* s = sqlite3_next_stmt(conn.raw(), nullptr); s; s = sqlite3_next_stmt(conn.raw(), s)) {
    ++n.all;
    if (sqlite3_stmt_busy(s)) ++n.stepping;
  }
  return n;
}

TEST_F(SqliteLayer, AStatementUsedAgainIsPreparedOnceAndRebound) {
  const std::string_view sql = "SELECT name FROM ledgers WHERE id = ?1";
  sqlite3_stmt* first = nullptr;
  {
    auto stmt = *conn_.prepare(sql);
    first = stmt.raw();
  }
  // Each use binds its own values: nothing of the last use's is left.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"a", "Cash"}, {"b", "Bank"}, {"nobody", std::nullopt}, {"a", "Cash"}};
  for (const auto& [id, name] : cases) {
    auto stmt = *conn_.prepare(sql);
    EXPECT_EQ(stmt.raw(), first);
    EXPECT_EQ(*conn_.query_opt_text(sql, {id}), name) << id;
  }
  // A query left at its first row holds no read once its helper returns.
  EXPECT_TRUE(*conn_.exists("SELECT id FROM ledgers"));
  EXPECT_EQ(open_statements(conn_).stepping, 0);
}

TEST_F(SqliteLayer, ANestedUseOfTheSameTextGetsItsOwnStatement) {
  const std::string_view sql = "SELECT id, name FROM ledgers WHERE id >= ?1 ORDER BY id";
  auto outer = *conn_.prepare(sql);
  const Value from[] = {"a"};
  ASSERT_TRUE(outer.bind(from));
  std::vector<std::string> seen;
  while (*outer.step()) {
    const std::string id = *outer.row().text(0);
    // The same text inside the outer loop, each time from the row after.
    auto inner = *conn_.prepare(sql);
    EXPECT_NE(inner.raw(), outer.raw());
    const Value after[] = {id + "~"};
    ASSERT_TRUE(inner.bind(after));
    int later = 0;
    while (*inner.step()) ++later;
    seen.push_back(id + ":" + std::to_string(later));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"a:2", "b:1", "c:0"}));
}

TEST_F(SqliteLayer, ACachedStatementFollowsSchemaChanges) {
  const std::string_view sql = "SELECT * FROM ledgers WHERE id = ?1";
  auto columns = [&]() -> Result<int> {
    return conn_.query_one(sql, {"a"}, [](const Row& r) -> Result<int> { return r.column_count(); });
  };
  EXPECT_EQ(*columns(), 6);
  ASSERT_TRUE(conn_.exec_script("ALTER TABLE ledgers ADD COLUMN gstin TEXT"));
  EXPECT_EQ(*columns(), 7);
  ASSERT_TRUE(conn_.exec_script("DROP TABLE ledgers; CREATE TABLE ledgers (id TEXT PRIMARY KEY);"
                                " INSERT INTO ledgers VALUES ('a');"));
  EXPECT_EQ(*columns(), 1);
  ASSERT_TRUE(conn_.exec_script("DROP TABLE ledgers"));
  auto gone = columns();
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().kind(), AppErrorKind::Db);
}

TEST_F(SqliteLayer, AStatementThatFailedServesTheNextUse) {
  const std::string_view insert = "INSERT INTO ledgers (id, name) VALUES (?1, ?2)";
  auto refused = conn_.execute(insert, {"a", "Twice"});
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(is_constraint_violation(refused.error()));
  EXPECT_EQ(*conn_.execute(insert, {"d", "Stock"}), 1);
  EXPECT_EQ(*conn_.query_text("SELECT name FROM ledgers WHERE id = 'd'"), "Stock");
}

// A pragma does its work while it is prepared: were it kept, setting it a
// second time would do nothing.
TEST_F(SqliteLayer, PragmasAreNeverCached) {
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(conn_.execute("PRAGMA foreign_keys = OFF"));
    EXPECT_EQ(*conn_.query_i64("PRAGMA foreign_keys"), 0);
    ASSERT_TRUE(conn_.execute("PRAGMA foreign_keys = ON"));
    EXPECT_EQ(*conn_.query_i64("PRAGMA foreign_keys"), 1);
  }
}

TEST_F(SqliteLayer, TheCacheKeepsABoundedNumberOfStatements) {
  auto run_distinct = [&](int from, int to) {
    for (int i = from; i < to; ++i) ASSERT_EQ(*conn_.query_i64("SELECT " + std::to_string(i) + " + 0"), i);
  };
  run_distinct(0, 500);
  const OpenStatements after_500 = open_statements(conn_);
  run_distinct(500, 1000);
  const OpenStatements after_1000 = open_statements(conn_);
  EXPECT_LT(after_500.all, 500);
  EXPECT_EQ(after_1000.all, after_500.all);
  EXPECT_EQ(after_1000.stepping, 0);
  // The most recently used are the ones kept.
  const std::string last = "SELECT 999 + 0";
  sqlite3_stmt* kept = conn_.prepare(last)->raw();
  EXPECT_EQ(open_statements(conn_).all, after_1000.all);
  EXPECT_EQ(conn_.prepare(last)->raw(), kept);
}

TEST_F(SqliteLayer, ABorrowedConnectionSharesItsOwnersCache) {
  const std::string_view sql = "SELECT COUNT(*) FROM ledgers";
  sqlite3_stmt* owners = conn_.prepare(sql)->raw();
  {
    Connection use = Connection::borrow(conn_, std::make_shared<int>(0));
    EXPECT_EQ(use.prepare(sql)->raw(), owners);
    EXPECT_EQ(*use.query_i64(sql), 3);
  }
  EXPECT_EQ(*conn_.query_i64(sql), 3);
}

TEST(SqliteCache, ClosingFinalizesTheCachedStatements) {
  TempDir dir;
  {
    auto conn = *Connection::open_configured(dir / "c.db", kOpenReadWriteCreate);
    ASSERT_TRUE(conn.exec_script("CREATE TABLE t (x INTEGER)"));
    ASSERT_TRUE(conn.execute("INSERT INTO t VALUES (?1)", {1}));
    EXPECT_EQ(*conn.query_i64("SELECT COUNT(*) FROM t"), 1);
    EXPECT_GT(open_statements(conn).all, 0);
  }
  // Truly closed: the last connection of a write-ahead-logged file folds the
  // log back and removes it, which a statement left open would prevent.
  EXPECT_FALSE(std::filesystem::exists(dir / "c.db-wal"));

  // A statement that outlives its connection is finalized by itself.
  std::optional<Statement> late;
  {
    auto conn = *Connection::open_configured(dir / "c.db", kOpenReadWrite);
    late = *conn.prepare("SELECT x FROM t");
    ASSERT_TRUE(*late->step());
  }
  late.reset();
  EXPECT_FALSE(std::filesystem::exists(dir / "c.db-wal"));
}

TEST(SqliteOpen, ConfiguredConnectionsWaitAndEnforceForeignKeys) {
  TempDir dir;
  auto rw = Connection::open_configured(dir / "a.db", kOpenReadWriteCreate);
  ASSERT_TRUE(rw.has_value()) << rw.error().source();
  EXPECT_EQ(*rw->query_i64("PRAGMA foreign_keys"), 1);
  EXPECT_EQ(*rw->query_i64("PRAGMA busy_timeout"), kBusyTimeoutMs);

  auto ro = Connection::open_configured(dir / "a.db", kOpenReadOnly);
  ASSERT_TRUE(ro.has_value()) << ro.error().source();
  EXPECT_EQ(*ro->query_i64("PRAGMA foreign_keys"), 0);  // the read-only check sets no pragma
  EXPECT_EQ(*ro->query_i64("PRAGMA busy_timeout"), kBusyTimeoutMs);

  // Without the create flag a missing file is an error, never a new database.
  auto missing = Connection::open_configured(dir / "missing.db", kOpenReadWrite);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), AppErrorKind::Db);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.db"));
}

// A full disk and a read-only data folder once answered the generic text,
// leaving the user nothing to act on.
TEST(SqliteOpen, AFullDiskAndAReadOnlyFileSayWhatTheUserCanMend) {
  TempDir dir;
  auto rw = Connection::open_configured(dir / "a.db", kOpenReadWriteCreate);
  ASSERT_TRUE(rw.has_value());
  ASSERT_TRUE(rw->execute("CREATE TABLE t (v TEXT)").has_value());
  // A database that may not grow behaves as a full disk does.
  ASSERT_TRUE(rw->query_i64("PRAGMA max_page_count = 2").has_value());
  auto full = rw->execute("INSERT INTO t VALUES (?1)", {std::string(100000, 'x')});
  ASSERT_FALSE(full.has_value());
  EXPECT_EQ(full.error().message(),
            "The disk is full. Free some space on the disk that holds the KORVA ERP data folder, then try again.");

  auto ro = Connection::open_configured(dir / "a.db", kOpenReadOnly);
  ASSERT_TRUE(ro.has_value());
  auto refused = ro->execute("INSERT INTO t VALUES ('y')");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(),
            "The data folder is read-only. KORVA ERP cannot save changes until it can write to its data folder.");

  // Every other failure keeps the specified text.
  auto other = rw->execute("INSERT INTO nowhere VALUES (1)");
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error().message(), "Something went wrong while accessing your data. Please try again.");
}

// A full disk met while writing the log or growing its shared-memory index
// comes back as an I/O error, and a folder that refuses a new file as a
// failed open: the system's own error tells these from a failing disk.
TEST(SqliteOpen, StorageProblemsAreToldByTheSystemsOwnError) {
  struct Case {
    int code;
    int system_errno;
    StorageProblem problem;
  } cases[] = {
      {SQLITE_FULL, 0, StorageProblem::DiskFull},
      {SQLITE_IOERR_WRITE, ENOSPC, StorageProblem::DiskFull},
      {SQLITE_IOERR_FSYNC, ENOSPC, StorageProblem::DiskFull},
      {SQLITE_IOERR_SHMSIZE, ENOSPC, StorageProblem::DiskFull},
      {SQLITE_IOERR_SHMMAP, ENOSPC, StorageProblem::DiskFull},
      {SQLITE_CANTOPEN, ENOSPC, StorageProblem::DiskFull},
      {SQLITE_READONLY, 0, StorageProblem::ReadOnly},
      {SQLITE_READONLY_DBMOVED, 0, StorageProblem::ReadOnly},
      {SQLITE_CANTOPEN, EROFS, StorageProblem::ReadOnly},
      {SQLITE_CANTOPEN, EACCES, StorageProblem::ReadOnly},
      {SQLITE_IOERR_WRITE, EROFS, StorageProblem::ReadOnly},
      {SQLITE_CANTOPEN, ENOENT, StorageProblem::None},
      // A failing disk, and failures that are no storage problem, stay generic.
      {SQLITE_IOERR_WRITE, EIO, StorageProblem::None},
      {SQLITE_IOERR_READ, ENOENT, StorageProblem::None},
      {SQLITE_CORRUPT, ENOSPC, StorageProblem::None},
      {SQLITE_ERROR, 0, StorageProblem::None},
  };
  for (const auto& c : cases)
    EXPECT_EQ(storage_problem(c.code, c.system_errno), c.problem) << c.code << " / " << c.system_errno;
}

// Two amounts whose sum leaves 64 bits once failed the report with the
// generic database text.
TEST(SqliteOpen, ASumBeyond64BitsSaysTheTotalsAreTooLarge) {
  auto conn = *Connection::open(":memory:", kOpenReadWriteCreate);
  ASSERT_TRUE(conn.exec_script("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (9223372036854775807), (1);"));
  auto sum = conn.query_i64("SELECT SUM(v) FROM t");
  ASSERT_FALSE(sum.has_value());
  EXPECT_EQ(sum.error().message(), "The totals are too large to report");
}

TEST(SqliteOpen, FileNamesAreNeverReadAsUris) {
  // Leaving the URI flag out was not enough: the system's SQLite is built
  // with URI names on by default, so "file:x.db?mode=memory" opened an
  // in-memory database. As a plain path it is a file of exactly that name.
  TempDir dir;
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  {
    auto conn = Connection::open_configured("file:x.db?mode=memory", kOpenReadWriteCreate);
    ASSERT_TRUE(conn.has_value()) << conn.error().source();
    ASSERT_TRUE(conn->exec_script("CREATE TABLE t (x INTEGER)"));
    // ":memory:" itself stays the in-memory database, not a file of that name.
    auto memory = Connection::open(":memory:", kOpenReadWriteCreate);
    ASSERT_TRUE(memory.has_value());
    ASSERT_TRUE(memory->exec_script("CREATE TABLE t (x INTEGER)"));
  }
  std::filesystem::current_path(cwd);
  EXPECT_TRUE(std::filesystem::exists(dir / "file:x.db?mode=memory"));
  EXPECT_FALSE(std::filesystem::exists(dir / ":memory:"));
}

// A savepoint whose changes outgrow what SQLite keeps of them in memory
// (a large import inside its command's transaction) must still write, and
// roll back whole.
TEST_F(SqliteLayer, ASavepointLargerThanItsMemoryJournalWritesAndRollsBack) {
  ASSERT_TRUE(conn_.exec_script("CREATE TABLE big (id INTEGER PRIMARY KEY, data BLOB NOT NULL);"
                                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000)"
                                " INSERT INTO big SELECT i, zeroblob(1024) FROM n;"));
  const auto rewrite = [&] {
    return in_transaction(conn_, [&]() -> Status {
      return in_transaction(conn_, [&]() -> Status {
        TRY_OK(conn_.exec_script("UPDATE big SET data = randomblob(1024);"));
        return validation_error("stop");
      });
    });
  };
  const auto rolled_back = rewrite();
  ASSERT_FALSE(rolled_back);
  EXPECT_EQ(rolled_back.error().message(), "stop");
  EXPECT_EQ(*conn_.query_i64("SELECT COUNT(*) FROM big WHERE data = zeroblob(1024)"), 40000);
  const auto written = db::in_transaction(conn_, [&]() -> Status {
    return in_transaction(conn_, [&]() -> Status { return conn_.exec_script("UPDATE big SET data = randomblob(1024);"); });
  });
  ASSERT_TRUE(written) << written.error().source();
  EXPECT_EQ(*conn_.query_i64("SELECT COUNT(*) FROM big WHERE data = zeroblob(1024)"), 0);
}

}  // namespace
}  // namespace korva::db

namespace korva::db {
namespace {

// The system's SQLite refused the first statement on a connection after
// another connection to a company file changed its schema: "no such table:
// vouchers" for a delete from a table that is there.
TEST(SchemaChangedElsewhere, TheNextStatementOnAnOpenConnectionRuns) {
  TempDir dir;
  const auto path = dir / "company.db";
  korva::testing::copy_migrated_company_file(path);
  auto reader = Connection::open_configured(path, kOpenReadWrite);
  auto writer = Connection::open_configured(path, kOpenReadWrite);
  ASSERT_TRUE(reader && writer);
  ASSERT_TRUE(reader->query_i64("SELECT COUNT(*) FROM ledgers"));
  ASSERT_TRUE(writer->exec_script("PRAGMA analysis_limit = 1000; ANALYZE;"));
  auto deleted = reader->execute("DELETE FROM vouchers WHERE id = 'none'");
  ASSERT_TRUE(deleted) << deleted.error().debug();
  EXPECT_EQ(*deleted, 0);
}

}  // namespace
}  // namespace korva::db
