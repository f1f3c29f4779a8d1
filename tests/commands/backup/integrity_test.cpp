// The integrity commands through the dispatcher: the scan's findings in
// catalogue order with the negative-stock setting read from the master, the
// scan's result kept with its time and read back, the file check on a sound
// and a damaged file, and the company gate alone.
#include <gtest/gtest.h>

#include "db/storage_problem.h"
#include "core/timestamp.h"

#include "support/books_fixture.h"
#include "support/damaged_index.h"

namespace korva::testing {
namespace {

class Integrity : public BooksTest {
 protected:
  std::vector<std::string> findings() {
    std::vector<std::string> out;
    for (const auto& i : ok("data_integrity_check"))
      out.push_back(i["severity"].get<std::string>() + "|" + i["issue"].get<std::string>() + "|" +
                    i["reference"].get<std::string>());
    return out;
  }

  void set_negative_stock_allowed(bool allowed) {
    auto r = app.state().master.lock()->execute("UPDATE companies SET allow_negative_stock = ?1 WHERE id = ?2",
                                                {int64_t{allowed}, company_id});
    ASSERT_TRUE(r.has_value()) << r.error().debug();
  }

  // An unbalanced posted voucher, a lost ledger and an item sold below zero.
  void plant_faults() {
    const std::string v = add_voucher("JOURNAL", "J/1", "2024-05-01", "POSTED");
    add_entry(v, ledger_id("Cash"), 10000, 0);
    add_entry(v, ledger_id("Sales"), 0, 9000);
    const std::string item = create_item("Widget", {{"track_inventory", true}, {"opening_qty_milli", 1000},
                                                    {"opening_rate_paise", 100}})["id"];
    exec("INSERT INTO inventory_movements (id, voucher_id, item_id, movement_type, quantity_scaled, movement_date,"
         " created_at) VALUES ('mv-1', ?1, ?2, 'SALE_OUT', 2500, '2024-05-01', 'x')",
         {v, item});
    db::Connection raw = company_db();
    ASSERT_TRUE(raw.execute("PRAGMA foreign_keys = OFF").has_value());
    auto r = raw.execute("INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise, credit_paise)"
                         " VALUES ('entry-lost-ledger', ?1, 'gone-ledger', 0, 0)",
                         {v});
    ASSERT_TRUE(r.has_value()) << r.error().debug();
  }
};

TEST_F(Integrity, ConsistentBooksGiveNoFindingsAndAnOkFile) {
  EXPECT_EQ(ok("data_integrity_check"), json::array());
  EXPECT_EQ(ok("sqlite_integrity_check"), json::parse(R"({"ok":true,"details":["ok"]})"));
}

TEST_F(Integrity, FindingsComeInCatalogueOrderAndStockFollowsTheCompanysSetting) {
  plant_faults();
  const std::vector<std::string> all = {
      "HIGH|Posted voucher is unbalanced (Dr 10000 vs Cr 9000)|J/1",
      "HIGH|Voucher entry references missing ledger gone-ledger|entry-lost-ledger",
      "MEDIUM|Item has negative stock (-1500)|Widget",
  };
  EXPECT_EQ(findings(), all);
  const json first = ok("data_integrity_check")[0];
  EXPECT_EQ(first, json::parse(
            R"j({"issue":"Posted voucher is unbalanced (Dr 10000 vs Cr 9000)","severity":"HIGH","reference":"J/1",)j"
            R"j("suggested_action":"Reverse with a correcting Journal — never edit posted entries directly."})j"));

  set_negative_stock_allowed(true);
  EXPECT_EQ(findings(), std::vector<std::string>(all.begin(), all.begin() + 2));
  set_negative_stock_allowed(false);
  EXPECT_EQ(findings(), all);
}

TEST_F(Integrity, AFailedReadOfTheSettingIsTheError) {
  auto r = app.state().master.lock()->execute("ALTER TABLE companies RENAME COLUMN allow_negative_stock TO gone");
  ASSERT_TRUE(r.has_value()) << r.error().debug();
  EXPECT_EQ(err("data_integrity_check"), "Something went wrong while accessing your data. Please try again.");
}

TEST_F(Integrity, EachScanIsKeptWithItsTimeReplacingTheOneBefore) {
  EXPECT_EQ(ok("get_last_integrity_scan"), json(nullptr));

  FixedClock clock(std::chrono::sys_days{std::chrono::year{2026} / 12 / 14} + std::chrono::hours{13} +
                   std::chrono::minutes{51});
  plant_faults();
  const json found = ok("data_integrity_check");
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(ok("get_last_integrity_scan"), (json{{"scanned_at", "2026-12-14T13:51:00+00:00"}, {"issues", found}}));

  // A later scan replaces the kept one: one row, the new time and findings.
  clock.advance(std::chrono::hours{25});
  set_negative_stock_allowed(true);
  const json later = ok("data_integrity_check");
  ASSERT_EQ(later.size(), 2u);
  EXPECT_EQ(ok("get_last_integrity_scan"), (json{{"scanned_at", "2026-12-15T14:51:00+00:00"}, {"issues", later}}));
  EXPECT_EQ(company_db().query_i64("SELECT COUNT(*) FROM integrity_scan_results").value(), 1);
}

TEST_F(Integrity, AKeptResultThatNoLongerReadsCountsAsNone) {
  ok("data_integrity_check");
  exec("UPDATE integrity_scan_results SET issues_json = '[{\"issue\":1}]'");
  EXPECT_EQ(ok("get_last_integrity_scan"), json(nullptr));
  ok("data_integrity_check");
  EXPECT_EQ(ok("get_last_integrity_scan")["issues"], json::array());
}

TEST_F(Integrity, ADamagedFileIsNotOkWithTheEnginesLines) {
  damage_an_index(company_db());
  const json check = ok("sqlite_integrity_check");
  EXPECT_EQ(check["ok"], false);
  EXPECT_GT(check["details"].size(), 1u);
}

// A company file with a broken page answered the check, the close and the
// backup alike with "Something went wrong while accessing your data. Please
// try again.", so the Audit & Integrity screen could not show what SQLite
// found and trying again could never help. The check now answers its
// findings, and the close and the backup say the file is damaged and where to
// go; each whether the file had been read since the program started or not.
TEST_F(Integrity, ADamagedFileIsNamedByTheCheckTheCloseAndTheBackup) {
  const std::string fy = new_uuid_v4();
  app.exec("INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, is_closed, created_at)"
           " VALUES (?1, ?2, '2024-04-01', '2025-03-31', 1, 0, ?3)",
           {fy, company_id, now_rfc3339()});
  for (int i = 1; i <= 3; ++i) add_voucher("JOURNAL", "J/" + std::to_string(i), "2024-05-0" + std::to_string(i));
  for (const bool read_first : {false, true}) {
    SCOPED_TRACE(read_first ? "the file read since the start" : "the first command after the start");
    close_kept_books();
    app.restart();  // the bytes change while the program is stopped
    damage_a_leaf_page(app.company_file(company_id), "vouchers");
    app.log_in(owner_id);
    if (read_first) ok("list_units_of_measure");
    const json check = ok("sqlite_integrity_check");
    EXPECT_EQ(check["ok"], false);
    ASSERT_FALSE(check["details"].empty());
    EXPECT_NE(check["details"][0], "ok");
    const std::string close = err("close_financial_year", {{"fyId", fy}});
    EXPECT_NE(close.find(db::kDamagedFileMessage), std::string::npos) << close;
    const std::string backup = app.err("create_backup");
    EXPECT_NE(backup.find(db::kDamagedFileMessage), std::string::npos) << backup;
    // Nothing was half-made: no backup folder, the year still open.
    EXPECT_TRUE(app.ok("list_backups").empty());
    EXPECT_EQ(app.ok("list_financial_years", {{"companyId", company_id}})[0]["is_closed"], false);
    damage_a_leaf_page(app.company_file(company_id), "vouchers");  // flipped back for the next round
  }
}

TEST_F(Integrity, TheCompanyGateAloneDecides) {
  // A member whose role grants no module right may run both.
  app.state().master.lock()->execute("INSERT INTO roles (id, name, is_builtin, created_at) VALUES ('BARE', 'Bare', 0, ?1)",
                                     {now_rfc3339()});
  plant_faults();
  log_in_new_user("clerk", "BARE");
  EXPECT_EQ(findings().size(), 3u);
  EXPECT_EQ(ok("get_last_integrity_scan")["issues"].size(), 3u);
  EXPECT_EQ(ok("sqlite_integrity_check")["ok"], true);

  // Someone else's company, an unknown one, and no sign-in are the gate's refusals.
  const std::string stranger = app.add_user({.username = "stranger", .role = "BARE"});
  app.log_in(stranger);
  for (const char* command : {"data_integrity_check", "get_last_integrity_scan", "sqlite_integrity_check"}) {
    EXPECT_EQ(err(command), "You do not have access to this company.");
    EXPECT_EQ(app.err(command, {{"companyId", "no-such-company"}}), "Company no-such-company not found");
  }
  app.log_out();
  for (const char* command : {"data_integrity_check", "get_last_integrity_scan", "sqlite_integrity_check"})
    EXPECT_EQ(err(command), "Authentication required.");
}

}  // namespace
}  // namespace korva::testing
