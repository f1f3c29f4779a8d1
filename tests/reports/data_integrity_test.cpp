// The data scan and SQLite's file check on small planted books: each check's
// finding with its exact texts, the catalogue order across checks, and what
// must not be reported (drafts, other years, settled bills, allowed negative
// stock).
#include "reports/data_integrity.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "support/books_fixture.h"
#include "support/damaged_index.h"
#include "support/query_plans.h"
#include "support/temp_dir.h"

namespace korva::testing {
namespace {

class DataIntegrity : public BooksTest {
 protected:
  std::vector<IntegrityIssue> scan(bool allow_negative_stock = false) {
    auto issues = scan_data_integrity(company_db(), allow_negative_stock);
    EXPECT_TRUE(issues.has_value()) << issues.error().debug();
    return issues.value_or(std::vector<IntegrityIssue>{});
  }

  static std::vector<std::string> lines(const std::vector<IntegrityIssue>& issues) {
    std::vector<std::string> out;
    for (const auto& i : issues) out.push_back(i.severity + "|" + i.issue + "|" + i.reference);
    return out;
  }

  std::string balanced(const std::string& number, const std::string& status = "POSTED") {
    const std::string v = add_voucher("JOURNAL", number, "2024-05-01", status);
    add_entry(v, ledger_id("Cash"), 500, 0);
    add_entry(v, ledger_id("Sales"), 0, 500);
    return v;
  }

  std::string item_with_opening(const std::string& name, int64_t opening_milli) {
    return create_item(name, {{"track_inventory", true}, {"opening_qty_milli", opening_milli},
                              {"opening_rate_paise", 100}})["id"];
  }

  void movement(const std::string& voucher, const std::string& item, const std::string& type, int64_t qty) {
    exec("INSERT INTO inventory_movements (id, voucher_id, item_id, movement_type, quantity_scaled, movement_date,"
         " created_at) VALUES (?1, ?2, ?3, ?4, ?5, '2024-05-01', ?6)",
         {new_uuid_v4(), voucher, item, type, qty, now_rfc3339()});
  }

  std::string bill(const std::string& party, const std::string& reference, int64_t amount,
                   const std::string& voucher) {
    const std::string id = new_uuid_v4();
    exec("INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference, bill_date,"
         " source_voucher_id, amount_paise, created_at) VALUES (?1, ?2, ?3, 'NEW_REF', ?4, '2024-05-01', ?5, ?6, ?7)",
         {id, company_id, party, reference, voucher, amount, now_rfc3339()});
    return id;
  }

  void settle(const std::string& party, const std::string& bill_id, int64_t amount, const std::string& voucher) {
    exec("INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference,"
         " source_voucher_id, against_bill_id, amount_paise, created_at)"
         " VALUES (?1, ?2, ?3, 'AGAINST_REF', 'x', ?4, ?5, ?6, ?7)",
         {new_uuid_v4(), company_id, party, voucher, bill_id, amount, now_rfc3339()});
  }
};

TEST_F(DataIntegrity, SoundBooksHaveNoFindingsAndPassTheFileCheck) {
  balanced("J/1");
  EXPECT_TRUE(scan().empty());
  auto check = run_sqlite_integrity_check(company_db());
  ASSERT_TRUE(check.has_value());
  EXPECT_TRUE(check->ok);
  EXPECT_EQ(check->details, std::vector<std::string>{"ok"});
}

// The closing's checks read what the writes keep (the nets of unbalanced
// vouchers, the keys a fault may hang on), so their cost follows the faults.
// Under a large book's statistics the planner had driven the first of them
// from every posted voucher by the status index instead: 1.4 s of a closing
// at a million vouchers.
TEST_F(DataIntegrity, TheClosingsChecksStartFromWhatTheWritesKept) {
  balanced("J/1");
  const db::Connection& conn = company_db();
  db::refresh_planner_statistics(conn);
  ASSERT_TRUE(conn.exec_script(kLargeTradingBookStatistics)) << "statistics";
  const std::string run = plans_of(conn, statements_run(conn, [&] { EXPECT_TRUE(scan_structure(conn)); }));
  EXPECT_NE(run.find("SCAN n"), std::string::npos) << run;
  EXPECT_EQ(run.find("SCAN v "), std::string::npos) << run;
  EXPECT_EQ(run.find("idx_vouchers_status_date"), std::string::npos) << run;
  // Every check, not the first alone: the only tables read whole are the
  // kept nets and the suspects; the books are only looked up by key.
  std::istringstream steps(run);
  for (std::string step; std::getline(steps, step);) {
    if (step.starts_with("SCAN ")) {
      EXPECT_TRUE(step == "SCAN n" || step.starts_with("SCAN s")) << step << "\n" << run;
    }
  }
}

TEST_F(DataIntegrity, EveryCheckReportsInCatalogueOrder) {
  const std::string cash = ledger_id("Cash"), sales = ledger_id("Sales");
  // 1: posted and unbalanced; the same as a draft or cancelled is not a fault.
  for (const std::string status : {"POSTED", "DRAFT", "CANCELLED"}) {
    const std::string v = add_voucher("JOURNAL", "U/" + status, "2024-05-01", status);
    add_entry(v, cash, 10000, 0);
    add_entry(v, sales, 0, 9000);
  }
  const std::string host = balanced("J/1");
  const std::string item = item_with_opening("Widget", 1000);
  // 2 to 5 need rows whose parent or master is gone: planted on one
  // connection with its foreign keys off.
  {
    db::Connection raw = company_db();
    auto run = [&](std::string_view sql, db::Params params = {}) {
      auto r = raw.execute(sql, params);
      ASSERT_TRUE(r.has_value()) << sql << ": " << r.error().debug();
    };
    run("PRAGMA foreign_keys = OFF");
    run("INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise, credit_paise)"
        " VALUES ('entry-orphan', 'no-such-voucher', ?1, 0, 0), ('entry-lost-ledger', ?2, 'gone-ledger', 0, 0)",
        {cash, host});
    run("INSERT INTO inventory_movements (id, voucher_id, item_id, movement_type, quantity_scaled, movement_date,"
        " created_at) VALUES ('mv-orphan', 'no-such-voucher', ?1, 'ADJUSTMENT_IN', 0, '2024-05-01', 'x')",
        {item});
    run("INSERT INTO voucher_inventory_lines (id, voucher_id, item_id, quantity_scaled, rate_paise, amount_paise)"
        " VALUES ('line-1', ?1, 'gone-item', 0, 0, 0)",
        {host});
  }
  // 6: one number twice in one year and type (the table's own rule is per
  // company, so the twin carries another company id); the same number in
  // another year is no fault.
  exec("INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date, status,"
       " created_at, updated_at) VALUES ('twin', 'other-co', 'fy', 'JOURNAL', 'J/1', '2024-05-01', 'DRAFT', 'x', 'x'),"
       " ('elsewhere', 'other-co', 'fy-2', 'JOURNAL', 'U/POSTED', '2024-05-01', 'DRAFT', 'x', 'x')");
  // 7: 1.000 opening less 2.500 sold; a movement of a draft does not count.
  movement(host, item, "SALE_OUT", 2500);
  const std::string draft = balanced("J/draft", "DRAFT");
  movement(draft, item, "SALE_OUT", 9000);
  item_with_opening("Zero Stock", 0);
  // 8: 50000 billed, 60000 settled; an exactly settled bill is fine.
  const std::string party = add_ledger("Party");
  settle(party, bill(party, "INV-1", 50000, host), 60000, host);
  settle(party, bill(party, "INV-2", 30000, host), 30000, host);

  const auto issues = scan();
  EXPECT_EQ(lines(issues), (std::vector<std::string>{
                               "HIGH|Posted voucher is unbalanced (Dr 10000 vs Cr 9000)|U/POSTED",
                               "HIGH|Voucher entry has no parent voucher|entry-orphan",
                               "HIGH|Inventory movement has no parent voucher|mv-orphan",
                               "HIGH|Voucher entry references missing ledger gone-ledger|entry-lost-ledger",
                               "HIGH|Inventory line references missing item gone-item|line-1",
                               "HIGH|2 vouchers share the same number|JOURNAL J/1",
                               "MEDIUM|Item has negative stock (-1500)|Widget",
                               "MEDIUM|Bill is over-allocated by 10000|INV-1",
                           }));
  EXPECT_EQ(issues[0].suggested_action, "Reverse with a correcting Journal — never edit posted entries directly.");
  EXPECT_EQ(issues[3].suggested_action, "Investigate manually — a ledger this voucher depends on no longer exists.");
  EXPECT_EQ(issues[6].suggested_action,
            "Post a Stock Adjustment to correct quantity, or review the movements that led here.");
  EXPECT_EQ(count_high_severity_issues(issues), 6);
  // The closing's form finds the HIGH findings alone, the same ones.
  auto structure = scan_structure(company_db());
  ASSERT_TRUE(structure.has_value()) << structure.error().debug();
  const std::vector<std::string> all = lines(issues);
  EXPECT_EQ(lines(*structure), std::vector<std::string>(all.begin(), all.begin() + 6));

  // With negative stock allowed the stock check does not run at all.
  const auto allowed = lines(scan(true));
  EXPECT_EQ(allowed.size(), 7u);
  EXPECT_TRUE(std::ranges::none_of(allowed, [](const std::string& l) { return l.find("negative") != l.npos; }));
}

TEST_F(DataIntegrity, RowsOfACheckComeInAFullOrder) {
  const std::string cash = ledger_id("Cash"), sales = ledger_id("Sales");
  // Written in the reverse of the order they must be listed in.
  for (const std::string number : {"U/2", "U/10", "U/1"}) {
    const std::string v = add_voucher("JOURNAL", number, "2024-05-01");
    add_entry(v, cash, 200, 0);
    add_entry(v, sales, 0, 100);
  }
  const std::string host = balanced("J/1");
  const std::string party = add_ledger("Party");
  for (const std::string reference : {"INV-9", "INV-10", "INV-10"}) settle(party, bill(party, reference, 100, host), 150, host);
  // A bill never settled is no over-allocation, nor is one settled exactly.
  bill(party, "INV-0", 100, host);
  settle(party, bill(party, "INV-00", 100, host), 100, host);
  EXPECT_EQ(lines(scan()), (std::vector<std::string>{
                               "HIGH|Posted voucher is unbalanced (Dr 200 vs Cr 100)|U/1",
                               "HIGH|Posted voucher is unbalanced (Dr 200 vs Cr 100)|U/10",
                               "HIGH|Posted voucher is unbalanced (Dr 200 vs Cr 100)|U/2",
                               "MEDIUM|Bill is over-allocated by 50|INV-10",
                               "MEDIUM|Bill is over-allocated by 50|INV-10",
                               "MEDIUM|Bill is over-allocated by 50|INV-9",
                           }));
}

TEST_F(DataIntegrity, SeverityIsComparedExactly) {
  const std::vector<IntegrityIssue> issues = {
      {"a", "HIGH", "", ""}, {"b", "high", "", ""}, {"c", "MEDIUM", "", ""}, {"d", "HIGH ", "", ""}};
  EXPECT_EQ(count_high_severity_issues(issues), 1);
}

TEST_F(DataIntegrity, ADamagedIndexFailsTheFileCheckWithTheEnginesLines) {
  damage_an_index(company_db());
  auto check = run_sqlite_integrity_check(company_db());
  ASSERT_TRUE(check.has_value()) << check.error().debug();
  EXPECT_FALSE(check->ok);
  EXPECT_GT(check->details.size(), 1u);
  EXPECT_NE(check->details[0].find("damaged_t_a"), std::string::npos) << check->details[0];
}

TEST_F(DataIntegrity, AFailedQueryEndsTheScan) {
  exec("ALTER TABLE bill_allocations RENAME TO bill_allocations_gone");
  auto issues = scan_data_integrity(company_db(), false);
  ASSERT_FALSE(issues.has_value());
  EXPECT_EQ(issues.error().kind(), AppErrorKind::Db);
}

// A verdict written down beside a file of the kept folder is taken back by a
// later start only while the file is as the last run left it: a file changed
// while the program was stopped, by any hand, is checked again, and so is one
// whose written verdict cannot be read.
TEST(SqliteFileVerdicts, TakenBackAfterARestartOnlyForTheFileAsItWasLeft) {
  TempDir dir;
  const std::filesystem::path folder = dir.path() / "companies";
  std::filesystem::create_directories(folder);
  if (!folder_stamps_every_write(folder)) GTEST_SKIP() << "the file system's clock is coarse";
  keep_verdicts_across_restarts(folder);
  const std::filesystem::path file = folder / "books.db";
  const auto open = [&] {
    auto conn = db::Connection::open_configured(file, db::kOpenReadWriteCreate);
    EXPECT_TRUE(conn.has_value());
    return conn ? std::move(*conn) : db::Connection{};
  };
  ASSERT_TRUE(open().exec_script("CREATE TABLE t(x); INSERT INTO t VALUES (1);"));
  const auto written = [&](const std::string& text) { std::ofstream(file.string() + "-verdict") << text; };
  struct Case {
    std::string name;
    std::function<void()> while_stopped;
    int64_t checks;
  } cases[] = {
      {"left as it was", [] {}, 0},
      {"its times set", [&] { ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), nullptr, 0), 0); }, 1},
      {"a commit of another process",
       [&] { EXPECT_EQ(std::system(("sqlite3 '" + file.string() + "' 'INSERT INTO t VALUES (2)'").c_str()), 0); }, 1},
      {"the written verdict unreadable", [&] { written("korva-sqlite-verdict 1 x"); }, 1},
      {"no written verdict", [&] { std::filesystem::remove(file.string() + "-verdict"); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // A run that found the file sound and wrote to it; its closing writes the verdict down.
      db::Connection conn = open();
      ASSERT_TRUE(run_sqlite_integrity_check(conn)->ok);
      ASSERT_TRUE(db::in_transaction(conn, [&] { return conn.exec_script("INSERT INTO t VALUES (3);"); }));
    }
    EXPECT_TRUE(std::filesystem::exists(file.string() + "-verdict"));
    forget_remembered_verdicts();  // the program stops
    c.while_stopped();
    db::Connection conn = open();  // and starts again
    const int64_t before = sqlite_integrity_checks_run();
    EXPECT_EQ(sqlite_file_sound(conn), true);
    EXPECT_EQ(sqlite_integrity_checks_run() - before, c.checks);
  }
}

}  // namespace
}  // namespace korva::testing
