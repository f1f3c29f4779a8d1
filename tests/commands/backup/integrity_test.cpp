// The integrity commands through the dispatcher: the scan's findings in
// catalogue order with the negative-stock setting read from the master, the
// scan's result kept with its time and read back, the file check on a sound
// and a damaged file, and the company gate alone.
#include <gtest/gtest.h>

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
