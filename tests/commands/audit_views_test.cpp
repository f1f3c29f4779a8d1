/*
 * Runs the two audit log listings through the command dispatcher and checks who may read them and
 * in what order rows come back. The master log is filled by real logins and user creations under a
 * fixed clock, which makes its times predictable. The company log gets one row written straight
 * into the company's database. Refusals are then provoked by changing the session, the membership
 * or the company between calls.
 */
#include "commands/audit_views.h"

#include <gtest/gtest.h>

#include "core/timestamp.h"
#include "auth/company_gate.h"
#include "support/permission_fixture.h"

namespace korva {
namespace {

using nlohmann::json;
using testing::TestApp;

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
  app.log_in_with_password("boss");
  // Set after the login, so this clock stamps only the creations; the login has to sort as the
  // oldest row, rows[3].
  FixedClock clock(UtcTime(std::chrono::sys_days(std::chrono::year(2030) / 1 / 1)));
  // Two rows of one instant.
  app.ok("create_user", new_user("a@example.in", "9000000001"));
  app.ok("create_user", new_user("b@example.in", "9000000002"));
  clock.advance(std::chrono::milliseconds(5));
  const json ravi = app.ok("create_user", new_user("ravi@example.in", "9000000003"));

  const Reply reply = app.call("list_master_audit_log");
  ASSERT_TRUE(reply.ok) << reply.body;
  const json rows = json::parse(reply.body);
  // Must stop the test on a mismatch, because indexing a const json array past its end is
  // undefined.
  ASSERT_EQ(rows.size(), 4u);  // the login and three creations
  // Compares the raw text of the first object, from "[" to its closing brace, because parsing into
  // json would lose the order of the fields.
  EXPECT_EQ(reply.body.substr(0, reply.body.find('}') + 1),
            R"([{"id":")" + rows[0]["id"].get<std::string>() + R"(","company_id":null,"entity_type":"USER",)" +
                       R"("entity_id":")" + ravi["id"].get<std::string>() +
                       R"(","action":"CREATED","summary":"User 'ravi@example.in' created with role VIEWER",)" +
                       R"("created_at":"2030-01-01T00:00:00.005+00:00","performed_by":"boss"})");
  EXPECT_EQ(rows[1]["created_at"], rows[2]["created_at"]);
  // The ids are generated, so the test can't know which of the two users comes first, only that
  // the greater id does.
  EXPECT_GT(rows[1]["id"].get<std::string>(), rows[2]["id"].get<std::string>());
  EXPECT_EQ(rows[3]["action"], "LOGIN_SUCCESS");
}

TEST(CompanyAuditLog, ReadsTheCompanysOwnLogForMembersOnly) {
  testing::TestApp app;
  const std::string owner = app.log_in_new_owner();
  const std::string company = app.create_company("Acme Traders");
  {
    // The block closes this connection before the command reads the log.
    auto conn = open_company_db(app.state(), company);
    ASSERT_TRUE(conn) << conn.error().debug();
    ASSERT_TRUE(write_audit_log(*conn, company, "LEDGER", "ledger-1", "CREATED", "Ledger 'Cash' created"));
  }
  const json rows = app.ok("list_company_audit_log", {{"companyId", company}});
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0]["entity_type"], "LEDGER");
  EXPECT_EQ(rows[0]["company_id"], company);
  EXPECT_EQ(rows[0]["summary"], "Ledger 'Cash' created");
  EXPECT_EQ(rows[0]["performed_by"], "owner");

  const std::string clerk = app.add_user({.username = "clerk", .role = "VIEWER"});
  // The clerk does have a membership, but an inactive one must count as none.
  app.add_membership(clerk, company, "VIEWER", "INACTIVE");
  app.log_in(clerk);
  EXPECT_EQ(app.err("list_company_audit_log", {{"companyId", company}}), "You do not have access to this company.");
  clear_session();
  EXPECT_EQ(app.err("list_company_audit_log", {{"companyId", company}}), "Authentication required.");
  // Back to the owner, who could read the log above, so the refusal below comes from the
  // deactivated company and not from missing access.
  app.log_in(owner);
  app.exec("UPDATE companies SET is_active = 0 WHERE id = ?1", {company});
  EXPECT_EQ(app.err("list_company_audit_log", {{"companyId", company}}), "Company " + company + " not found");
}

}  // namespace
}  // namespace korva
