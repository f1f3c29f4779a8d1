/*
 * Checks the audit logs as the commands return them: the master log, read with the USER_MANAGEMENT
 * view permission, and a company's own log, read by its members. Both come as a whole list and in
 * pages. Rows are written either by real commands such as create_user or directly through the
 * audit writers, under a fixed clock where order matters, and then read back through the commands.
 * Order is newest first, with the id deciding between rows of one instant, and the paged tests
 * depend on it: a cursor must be able to stop between two such rows.
 */
#include "commands/users/audit_views.h"

#include <gtest/gtest.h>

#include "core/timestamp.h"
#include "auth/company_gate.h"
#include "support/permission_fixture.h"

namespace korva {
namespace {

using nlohmann::json;
using testing::TestApp;

// Email and phone are the parts that vary, so several users can be created in one test without
// clashing on them.
json new_user(const std::string& email, const std::string& phone) {
  return {{"fullName", "Ravi"}, {"email", email},       {"phone", phone},
          {"role", "VIEWER"},   {"password", "pass1234"}, {"designation", nullptr}};
}

TEST(MasterAuditLog, NeedsASessionWithUserManagementView) {
  testing::expect_permission_refusals({{"list_master_audit_log", "USER_MANAGEMENT", "VIEW"}});
  TestApp app;
  EXPECT_EQ(app.err("list_master_audit_log"), "Authentication required.");
}

TEST(MasterAuditLog, NewestFirstWithTheIdBreakingTies) {
  TestApp app;
  app.add_user({.username = "boss", .role = "OWNER"});
  // This login writes the fourth row expected below. It runs before the clock is fixed, so it
  // carries the real time, and the test counts on that being earlier than 2030.
  app.log_in_with_password("boss");
  FixedClock clock(UtcTime(std::chrono::sys_days(std::chrono::year(2030) / 1 / 1)));
  // Two rows of one instant.
  app.ok("create_user", new_user("a@example.in", "9000000001"));
  app.ok("create_user", new_user("b@example.in", "9000000002"));
  // Five milliseconds set the third user apart from the two before, which share an instant. They
  // appear as .005 in the expected text.
  clock.advance(std::chrono::milliseconds(5));
  const json ravi = app.ok("create_user", new_user("ravi@example.in", "9000000003"));

  const Reply reply = app.call("list_master_audit_log");
  ASSERT_TRUE(reply.ok) << reply.body;
  const json rows = json::parse(reply.body);
  ASSERT_EQ(rows.size(), 4u);  // the login and three creations
  // Compares the raw text of the first row, up to its closing brace, because parsing would lose
  // the order of the keys. The row's own id is generated, so it is taken from the parsed reply.
  EXPECT_EQ(reply.body.substr(0, reply.body.find('}') + 1),
            R"([{"id":")" + rows[0]["id"].get<std::string>() + R"(","company_id":null,"entity_type":"USER",)" +
                       R"("entity_id":")" + ravi["id"].get<std::string>() +
                       R"(","action":"CREATED","summary":"User 'ravi@example.in' created with role VIEWER",)" +
                       R"("created_at":"2030-01-01T00:00:00.005+00:00","performed_by":"boss"})");
  EXPECT_EQ(rows[1]["created_at"], rows[2]["created_at"]);
  // With equal times the greater id comes first, so the order of tied rows is the same on each
  // read.
  EXPECT_GT(rows[1]["id"].get<std::string>(), rows[2]["id"].get<std::string>());
  EXPECT_EQ(rows[3]["action"], "LOGIN_SUCCESS");
}

TEST(CompanyAuditLog, ReadsTheCompanysOwnLogForMembersOnly) {
  testing::TestApp app;
  const std::string owner = app.log_in_new_owner();
  const std::string company = app.create_company("Acme Traders");
  {
    auto conn = open_company_db(app.state(), company);
    ASSERT_TRUE(conn) << conn.error().debug();
    ASSERT_TRUE(write_audit_log(*conn, company, "LEDGER", "ledger-1", "CREATED", "Ledger 'Cash' created"));
  }
  const json rows = app.ok("list_company_audit_log", {{"companyId", company}});
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0]["entity_type"], "LEDGER");
  EXPECT_EQ(rows[0]["company_id"], company);
  EXPECT_EQ(rows[0]["summary"], "Ledger 'Cash' created");
  // The writer was given no name, so "owner" comes from the session that was logged in at the
  // time.
  EXPECT_EQ(rows[0]["performed_by"], "owner");

  const std::string clerk = app.add_user({.username = "clerk", .role = "VIEWER"});
  // A membership that is not active gives no access, even though the row exists.
  app.add_membership(clerk, company, "VIEWER", "INACTIVE");
  app.log_in(clerk);
  EXPECT_EQ(app.err("list_company_audit_log", {{"companyId", company}}), "You do not have access to this company.");
  clear_session();
  EXPECT_EQ(app.err("list_company_audit_log", {{"companyId", company}}), "Authentication required.");
  app.log_in(owner);
  // A deactivated company is answered as not found even to its owner, who could read the log a
  // moment ago.
  app.exec("UPDATE companies SET is_active = 0 WHERE id = ?1", {company});
  EXPECT_EQ(app.err("list_company_audit_log", {{"companyId", company}}), "Company " + company + " not found");
}

// Five rows of the company's log: two of one instant, by two users, over three days.
struct PagedLog {
  testing::TestApp app;
  std::string company;
  PagedLog() {
    app.log_in_new_owner();
    company = app.create_company("Acme Traders");
    auto conn = open_company_db(app.state(), company);
    EXPECT_TRUE(conn) << conn.error().debug();
    FixedClock clock(UtcTime(std::chrono::sys_days(std::chrono::year(2031) / 3 / 1)));
    // Names the actor outright, so rows by two people can be written without either of them
    // logging in. Time moves only at the advances below: "one" and "two" share 1 March, "three" is
    // alone on 2 March, and "four" and "five" share 3 March.
    const auto write = [&](const char* who, const char* type, const char* action, const char* summary) {
      EXPECT_TRUE(write_audit_log_as(*conn, std::string(who), company, type, std::nullopt, action, summary));
    };
    write("asha", "LEDGER", "CREATED", "one");
    write("ravi", "VOUCHER", "CREATED", "two");
    clock.advance(std::chrono::hours(24));
    write("asha", "VOUCHER", "CANCELLED", "three");
    clock.advance(std::chrono::hours(24));
    write("ravi", "VOUCHER", "CREATED", "four");
    write("asha", "LEDGER", "UPDATED", "five");
  }
  json page(const json& filter, const json& page) {
    return app.ok("list_company_audit_log_page", {{"companyId", company}, {"filter", filter}, {"page", page}});
  }
};

std::vector<std::string> summaries(const json& page) {
  std::vector<std::string> out;
  for (const auto& row : page["rows"]) out.push_back(row["summary"]);
  return out;
}

TEST(CompanyAuditLogPage, PagesInTheWholeListsOrderAndEndsWithNoCursor) {
  PagedLog log;
  const json whole = log.app.ok("list_company_audit_log", {{"companyId", log.company}});
  // The unpaged list gives the order to expect. Rows from setting up the company carry the real
  // time and are left out by comparing text, which works because ISO dates sort as they read.
  std::vector<std::string> expected;
  for (const auto& row : whole)
    if (row["created_at"].get<std::string>() >= "2031") expected.push_back(row["summary"]);
  ASSERT_EQ(expected.size(), 5u);

  std::vector<std::string> read;
  json cursor = nullptr;
  // Five rows at two a page come as 2, 2 and 1. The second page ends between "one" and "two",
  // which share an instant, so a cursor holding only the time would skip or repeat a row. The cap
  // of ten stops the loop if the cursor never becomes null.
  for (int pages = 0; pages < 10; ++pages) {
    const json page = log.page(json::object({{"from_date", "2031-03-01"}}), {{"cursor", cursor}, {"limit", 2}});
    for (const auto& s : summaries(page)) read.push_back(s);
    cursor = page["next_cursor"];
    if (cursor.is_null()) break;
  }
  EXPECT_EQ(read, expected);
}

TEST(CompanyAuditLogPage, AppliesEachFilterInTheCore) {
  PagedLog log;
  const json all = {{"cursor", nullptr}, {"limit", 50}};
  using V = std::vector<std::string>;
  // The start date keeps out anything logged while the company was being set up. The next check
  // needs no date, since ravi wrote only rows of this fixture.
  EXPECT_EQ(summaries(log.page({{"entity_type", "LEDGER"}, {"from_date", "2031-01-01"}}, all)), (V{"five", "one"}));
  EXPECT_EQ(summaries(log.page({{"action", "CREATED"}, {"performed_by", "ravi"}}, all)), (V{"four", "two"}));
  // The range holds both its days whole.
  EXPECT_EQ(summaries(log.page({{"from_date", "2031-03-02"}, {"to_date", "2031-03-02"}}, all)), (V{"three"}));
  // Only the number is checked, because which of the two tied rows comes first depends on their
  // ids.
  EXPECT_EQ(summaries(log.page({{"from_date", "2031-03-01"}, {"to_date", "2031-03-01"}}, all)).size(), 2u);
  EXPECT_EQ(log.app.err("list_company_audit_log_page",
                        {{"companyId", log.company}, {"filter", {{"to_date", "02-03-2031"}}}, {"page", all}}),
            "To date must be a date in the form YYYY-MM-DD");
}

TEST(MasterAuditLogPage, KeepsTheRowsOfNoCompanyOrTheOneAskedForAndNeedsUserManagementView) {
  testing::expect_permission_refusals({{"list_master_audit_log_page", "USER_MANAGEMENT", "VIEW", testing::Scope::Global,
                                        [](const std::string& company) {
                                          return json{{"forCompany", company},
                                                      {"filter", json::object()},
                                                      {"page", json::object()}};
                                        }}});
  TestApp app;
  app.add_user({.username = "boss", .role = "OWNER"});
  app.log_in_with_password("boss");
  {
    auto master = app.state().master.lock();
    // The company ids are only labels on the rows; no such companies are created.
    ASSERT_TRUE(write_audit_log(*master, std::string("c-1"), "COMPANY", std::nullopt, "UPDATED", "of c-1"));
    ASSERT_TRUE(write_audit_log(*master, std::string("c-2"), "COMPANY", std::nullopt, "UPDATED", "of c-2"));
  }
  const json all = {{"cursor", nullptr}, {"limit", 50}};
  const auto read = [&](const std::string& company) {
    return summaries(app.ok("list_master_audit_log_page", {{"forCompany", company}, {"filter", json::object()}, {"page", all}}));
  };
  const auto of_c1 = read("c-1");
  // Looks for the row instead of comparing the whole list, since rows of no company, such as the
  // login, are returned as well.
  EXPECT_NE(std::ranges::find(of_c1, "of c-1"), of_c1.end());
  EXPECT_EQ(std::ranges::find(of_c1, "of c-2"), of_c1.end());
  // This read returns one row more than the read for c-1, which is the row of c-2.
  EXPECT_EQ(read("").size(), of_c1.size() + 1);
}

}  // namespace
}  // namespace korva
