// The kept company connections, through the dispatcher as the page calls the
// commands: one connection per company serves every command, yet a file
// deleted or replaced under it is noticed before the next command runs.
#include "db/company_connections.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/uuid.h"
#include "db/company_db.h"
#include "support/books_fixture.h"
#include "support/temp_dir.h"

namespace korva::testing {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;


class KeptConnections : public BooksTest {
 protected:
  fs::path file() { return app.company_file(company_id); }
  json new_ledger(const std::string& name) {
    return {{"input", {{"name", name}, {"group_id", group_id("Sundry Debtors")}}}};
  }
  std::vector<std::string> ledger_names() {
    std::vector<std::string> out;
    for (const auto& l : ok("list_ledgers", {{"filter", json::object()}})) out.push_back(l["name"]);
    return out;
  }
  bool has_ledger(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  }
};

TEST_F(KeptConnections, AFileDeletedUnderTheKeptConnectionIsMissingNotWrittenInto) {
  ok("create_ledger", new_ledger("Before"));  // the connection is now kept
  const json after = new_ledger("After");
  fs::remove(file());
  // Writes and reads alike are refused as a missing file is; nothing comes
  // back at the path, and the write went nowhere.
  const std::string missing = "The books of Acme Traders are missing from the data folder. Restore them from a backup.";
  EXPECT_EQ(err("create_ledger", after), missing);
  EXPECT_EQ(err("list_units_of_measure"), missing);
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_FALSE(fs::exists(file().string() + "-wal"));
}

TEST_F(KeptConnections, AFileReplacedUnderTheKeptConnectionIsReadAsTheNewFile) {
  // An older copy of the books takes the file's place, as a restore done
  // outside the program would leave it.
  ok("create_ledger", new_ledger("In The Copy"));
  const fs::path copy = file().string() + ".copy";
  ASSERT_TRUE(company_db().execute("VACUUM INTO ?1", {copy.string()}));
  ok("create_ledger", new_ledger("Only In The Old File"));  // in the kept connection's log

  fs::rename(copy, file());
  const auto names = ledger_names();
  EXPECT_TRUE(has_ledger(names, "In The Copy"));
  EXPECT_FALSE(has_ledger(names, "Only In The Old File"));  // the old file's log was not laid over the new one
  ok("create_ledger", new_ledger("Written After"));
  EXPECT_TRUE(has_ledger(ledger_names(), "Written After"));
  EXPECT_EQ(*company_db().query_text("PRAGMA integrity_check"), "ok");
}

TEST_F(KeptConnections, AUseThatLeavesATransactionOpenIsRolledBackAtItsEnd) {
  {
    auto conn = open_company_db(app.state(), company_id);
    ASSERT_TRUE(conn) << conn.error().debug();
    ASSERT_TRUE(conn->exec_script("BEGIN IMMEDIATE; DELETE FROM units_of_measure;"));
  }
  EXPECT_FALSE(ok("list_units_of_measure").empty());
  ok("create_ledger", new_ledger("Next Command Writes"));  // no transaction left over
}

TEST_F(KeptConnections, ANestedUseOnOneThreadGetsItsOwnConnection) {
  auto outer = open_company_db(app.state(), company_id);
  ASSERT_TRUE(outer);
  auto inner = open_company_db(app.state(), company_id);
  ASSERT_TRUE(inner) << inner.error().debug();
  EXPECT_NE(outer->raw(), inner->raw());
}

TEST_F(KeptConnections, FilesAreWrittenAheadWithAFullSyncAndKeepTheirVersionCount) {
  auto conn = open_company_db(app.state(), company_id);
  ASSERT_TRUE(conn);
  EXPECT_EQ(*conn->query_text("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(*conn->query_i64("PRAGMA synchronous"), 2);  // FULL
  // An index the opening keeps is there, and the migration record is the
  // versions backups carry (1 to 50).
  EXPECT_TRUE(*conn->exists("SELECT 1 FROM sqlite_master WHERE name = 'idx_inventory_movements_item_date'"));
  EXPECT_EQ(*conn->query_i64("SELECT COUNT(*) FROM schema_migrations"), 90);
  EXPECT_EQ(*conn->query_i64("SELECT MAX(version) FROM schema_migrations"), 90);
  auto plan = conn->query_all("EXPLAIN QUERY PLAN SELECT 1 FROM voucher_inventory_lines WHERE godown_id IS NULL", {},
                              [](const db::Row& r) { return r.text(3); });
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->size(), 1u);
  EXPECT_NE((*plan)[0].find("idx_voucher_inventory_lines_without_godown"), std::string::npos) << (*plan)[0];
  conn = Result<db::Connection>(db::Connection());
  auto master = app.state().master.lock();
  EXPECT_EQ(*master->query_text("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(*master->query_i64("PRAGMA synchronous"), 2);
}

TEST_F(KeptConnections, ADeactivatedCompanysConnectionIsClosed) {
  ok("list_units_of_measure");
  app.exec("UPDATE companies SET is_active = 0 WHERE id = ?1", {company_id});
  EXPECT_EQ(err("list_units_of_measure"), "Company " + company_id + " not found");
  // Closed: its log is folded into the file and removed with the last connection.
  EXPECT_FALSE(fs::exists(file().string() + "-wal"));
}

// The process's descriptors open on `file`.
int descriptors_on(const fs::path& file) {
  int open = 0;
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec)) {
    const fs::path target = fs::read_symlink(fd.path(), ec);
    if (!ec && target == file) ++open;
  }
  return open;
}

// Was: every company opened kept its file, log and shared memory open for
// the life of the process, and past a few hundred companies the process ran
// out of descriptors. Now beyond kMostKeptCompanies the connection used
// least recently, and not in use, is closed.
TEST(KeptConnectionsBound, BeyondTheMostTheLeastRecentlyUsedIdleOneIsClosed) {
  TempDir dir;
  std::vector<std::string> ids;
  std::vector<fs::path> files;
  for (size_t i = 0; i <= db::kMostKeptCompanies; ++i) {
    ids.push_back(new_uuid_v4());
    files.push_back(fs::canonical(dir.path()) / (ids.back() + ".db"));
  }
  const AppPaths paths{.companies_dir = fs::canonical(dir.path())};
  for (const std::string& id : ids) {
    auto made = create_company_db_file(paths, id);
    ASSERT_TRUE(made) << made.error().debug();
  }
  db::CompanyConnections kept;
  auto use = [&](size_t i) {
    auto conn = kept.use(files[i], ids[i]);
    EXPECT_TRUE(conn) << i << ": " << conn.error().debug();
    return conn;
  };
  // The second company in use the whole time, so the least recently used.
  auto busy = use(1);
  (void)use(0);
  for (size_t i = 2; i < db::kMostKeptCompanies; ++i) (void)use(i);
  for (size_t i = 0; i < db::kMostKeptCompanies; ++i) EXPECT_GT(descriptors_on(files[i]), 0) << i;

  (void)use(db::kMostKeptCompanies);  // one more than kept
  EXPECT_EQ(descriptors_on(files[0]), 0);  // the least recently used idle one
  EXPECT_GT(descriptors_on(files[1]), 0);  // in use: never closed under its user
  EXPECT_GT(descriptors_on(files[db::kMostKeptCompanies]), 0);
  EXPECT_TRUE(busy->exists("SELECT 1 FROM ledgers").has_value());
  // The closed one opens again when next used.
  auto again = use(0);
  ASSERT_TRUE(again);
  EXPECT_TRUE(*again->exists("SELECT 1 FROM ledgers"));
}

}  // namespace
}  // namespace korva::testing
