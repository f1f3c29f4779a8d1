/*
 * Exercises the opening of the master database and the check that each registered company has a
 * usable database file, against real files on disk. Most tests build a TestApp, put rows or files
 * into the state they need, then either restart it, so the open runs again over the same data, or
 * call check_company_databases directly. Results are read back through SQL on the locked master
 * connection, from the returned problem, or from the file system. A test that restarts the app
 * holds no master handle at that moment.
 */
#include "db/master_db.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "auth/company_gate.h"
#include "db/migration.h"
#include "support/test_app.h"

namespace korva {
namespace {

using testing::TestApp;

// Counts with a correlated subquery rather than a join, so a built-in role without grants shows up
// as 0 instead of dropping out of the map. Takes the master lock itself, so it is called where the
// test holds no handle of its own.
std::map<std::string, int64_t> grant_counts(AppState& state) {
  auto m = state.master.lock();
  auto rows = m->query_all(
      "SELECT r.id, (SELECT COUNT(*) FROM role_permissions p WHERE p.role_id = r.id) FROM roles r WHERE r.is_builtin = 1",
      {}, [](const db::Row& r) -> Result<std::pair<std::string, int64_t>> {
        return std::pair(TRY(r.text(0)), TRY(r.i64(1)));
      });
  EXPECT_TRUE(rows.has_value());
  return {rows->begin(), rows->end()};
}

TEST(OpenMasterDb, FirstStartCreatesMigratesAndSeedsRoles) {
  TestApp f;
  EXPECT_TRUE(std::filesystem::is_regular_file(f.paths().master_db));
  // The whole map is compared, so a missing role, an extra built-in role or one changed count
  // fails the test. Adding a seeded grant means updating these numbers.
  const std::map<std::string, int64_t> expected = {{"OWNER", 450},     {"ADMIN", 450},         {"ACCOUNTANT", 177},
                                                   {"SALES_USER", 18}, {"PURCHASE_USER", 23}, {"VIEWER", 64}};
  EXPECT_EQ(grant_counts(f.state()), expected);
  {
    // The enclosing block ends this handle's life before restart() replaces the state it came
    // from.
    auto m = f.state().master.lock();
    // SQLite keeps foreign_keys and busy_timeout per connection, not in the file, so they have to
    // be read on the app's own connection.
    EXPECT_EQ(*m->query_i64("PRAGMA foreign_keys"), 1);
    EXPECT_EQ(*m->query_i64("PRAGMA busy_timeout"), 5000);
    EXPECT_EQ(*m->query_i64("SELECT COUNT(*) FROM schema_migrations"),
              static_cast<int64_t>(db::master_migrations().size()));
    EXPECT_EQ(*m->query_text("SELECT description FROM roles WHERE id = 'SALES_USER'"),
              "Sales entry and customer-facing documents");
    // A deleted built-in grant comes back at the next start; nothing is doubled.
    ASSERT_TRUE(m->execute("DELETE FROM role_permissions WHERE role_id = 'VIEWER' AND module = 'TAX_SETTINGS'"));
  }
  // VIEWER must be back at exactly 64: fewer means the deleted grant was not restored, more means
  // the seeding added duplicates.
  f.restart();
  EXPECT_EQ(grant_counts(f.state()), expected);
}

TEST(OpenMasterDb, StartBackfillsMissingMembershipsButNeverRevives) {
  TestApp f;
  const std::string user = f.add_user({.username = "ravi", .role = "VIEWER"});
  const std::string kept = f.add_company({.name = "Kept"});
  const std::string revoked = f.add_company({.name = "Revoked", .active = false});
  // The recorded role differs from the user's own VIEWER on purpose: a backfill that overwrote the
  // row would show in the role as well as in the status.
  f.add_membership(user, revoked, "ACCOUNTANT", "INACTIVE");
  f.restart();
  auto m = f.state().master.lock();
  EXPECT_EQ(*m->query_text("SELECT role_id || '/' || status FROM user_company_roles WHERE user_id = ?1 AND company_id = ?2",
                           {user, kept}),
            "VIEWER/ACTIVE");
  EXPECT_EQ(*m->query_text("SELECT role_id || '/' || status FROM user_company_roles WHERE user_id = ?1 AND company_id = ?2",
                           {user, revoked}),
            "ACCOUNTANT/INACTIVE");
}

// Works without a TestApp because the bad file has to be in place before the first open. The
// stream is a temporary, so its bytes are flushed and the file closed before open_master_db runs.
TEST(OpenMasterDb, FileThatIsNotADatabaseFailsTheOpen) {
  testing::TempDir dir;
  auto paths = *resolve_app_paths(dir.path());
  { std::ofstream(paths.master_db) << std::string(4096, 'x'); }
  auto app = open_master_db(paths);
  ASSERT_FALSE(app.has_value());
  EXPECT_EQ(app.error().kind(), AppErrorKind::Db);
  EXPECT_EQ(std::filesystem::file_size(paths.master_db), 4096u);  // nothing was written to it
}

// One registered company per case, its file in the state the case names.
TEST(CheckCompanyDatabases, ReportsMissingAndCorruptFiles) {
  enum class File { Good, Absent, Folder, Empty, Text, DatabaseWithoutRecord };
  struct Case {
    const char* name;
    File file;
    bool active;
    std::optional<std::string> category;
  } cases[] = {
      {"a complete file passes", File::Good, true, std::nullopt},
      {"missing file", File::Absent, true, "MISSING_COMPANY_DB"},
      {"missing file of an inactive company", File::Absent, false, "MISSING_COMPANY_DB"},
      {"a folder under the file's name", File::Folder, true, "MISSING_COMPANY_DB"},
      {"zero-length file", File::Empty, true, "CORRUPT_COMPANY_DB"},
      {"not a database", File::Text, true, "CORRUPT_COMPANY_DB"},
      {"a database without migration record", File::DatabaseWithoutRecord, true, "CORRUPT_COMPANY_DB"},
  };
  // Each case gets a fresh app, since the check reports a single problem and a leftover company
  // from an earlier case could hide the one under test.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestApp f;
    const std::string id = f.add_company({.name = "Shakti Traders", .active = c.active});
    const auto path = f.company_file(id);
    switch (c.file) {
      case File::Good: ASSERT_TRUE(create_company_db_file(f.paths(), id)); break;
      case File::Absent: break;
      // The path exists but is no regular file, and that counts as missing, not corrupt.
      case File::Folder: std::filesystem::create_directory(path); break;
      // The braces matter: with parentheses this statement would declare a new stream variable
      // called path and create no file. SQLite itself accepts a zero-length file as an empty
      // database, so the check has to ask for more than a successful open.
      case File::Empty: std::ofstream{path}; break;
      case File::Text: std::ofstream(path) << std::string(4096, 'x'); break;
      case File::DatabaseWithoutRecord:
        // A valid SQLite file with a table of its own, so only the absent migration record can
        // make it corrupt.
        ASSERT_TRUE(db::Connection::open(path, db::kOpenReadWriteCreate)->exec_script("CREATE TABLE t (x INTEGER)"));
        break;
    }
    auto problem = check_company_databases(f.state());
    if (!c.category) {
      EXPECT_FALSE(problem.has_value()) << problem->category;
      continue;
    }
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->category, *c.category);
    EXPECT_EQ(problem->company_name, "Shakti Traders");
    EXPECT_EQ(problem->message, *c.category == "MISSING_COMPANY_DB"
                                    ? "A registered company database is missing."
                                    : "A registered company database could not be opened safely.");
    EXPECT_TRUE(problem->audit_available);
    // The check writes nothing: a missing file stays missing, an empty one empty.
    if (c.file == File::Absent) {
      EXPECT_FALSE(std::filesystem::exists(path));
    }
    if (c.file == File::Empty) {
      EXPECT_EQ(std::filesystem::file_size(path), 0u);
    }
  }
}

// Neither company has a file, so both are problems. They are added in reverse order of id, which
// tells sorting by id from insertion order.
TEST(CheckCompanyDatabases, OnlyTheFirstProblemByIdIsReported) {
  TestApp f;
  f.add_company({.name = "Later", .id = "bbbbbbbb-0000-4000-8000-000000000000"});
  f.add_company({.name = "Earlier", .id = "aaaaaaaa-0000-4000-8000-000000000000"});
  auto problem = check_company_databases(f.state());
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(problem->company_name, "Earlier");
}

TEST(CheckCompanyDatabases, RegisteredIdThatCannotNameAFileIsCorruptAndNeverTouchesTheDisk) {
  // A restored master.db can carry any id; it must not steer a path.
  TestApp f;
  f.add_company({.name = "Planted", .id = "../../etc/passwd"});
  // An absent file would give MISSING_COMPANY_DB, so the corrupt category shows that the id itself
  // was refused.
  auto problem = check_company_databases(f.state());
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(problem->category, "CORRUPT_COMPANY_DB");
}

TEST(CheckCompanyDatabases, FilesNoCompanyNamesAreSetAsideNotDeleted) {
  // A kill during company creation once left files that were never listed,
  // cleaned up or reported.
  TestApp f;
  const std::string kept = f.add_company({.name = "Kept", .with_file = true});
  const auto companies = f.paths().companies_dir;
  const std::string stray = "cccccccc-0000-4000-8000-000000000000";
  std::ofstream(companies / (stray + ".db")) << "half-made books";
  std::ofstream(companies / (stray + ".db-journal")) << "journal";
  std::ofstream(companies / "notes.txt") << "not a company file";
  EXPECT_FALSE(check_company_databases(f.state()).has_value());
  EXPECT_TRUE(std::filesystem::exists(companies / (kept + ".db")));
  EXPECT_TRUE(std::filesystem::exists(companies / "notes.txt"));
  EXPECT_FALSE(std::filesystem::exists(companies / (stray + ".db")));
  EXPECT_TRUE(std::filesystem::exists(companies / "unregistered" / (stray + ".db")));
  // The journal moves with its database under the same base name, because SQLite looks for a
  // journal beside the file it belongs to.
  EXPECT_TRUE(std::filesystem::exists(companies / "unregistered" / (stray + ".db-journal")));
}

}  // namespace
}  // namespace korva
