// The active company through the dispatcher.
#include <gtest/gtest.h>

#include "core/timestamp.h"
#include "support/test_app.h"

namespace korva::testing {
namespace {

using nlohmann::json;

TEST(ActiveCompany, SwitchStampsEveryTimeAndAuditsOnlyAChange) {
  TestApp app;
  app.log_in_new_owner();
  // With the clock held still, utc_now() in an expectation gives the same instant the command
  // stamped.
  FixedClock clock(utc_now());
  const std::string first = app.create_company("First");
  const std::string second = app.create_company("Second");
  // The first company created becomes the active one; creating a second does not move the setting.
  EXPECT_EQ(app.ok("get_active_company")["id"], first);

  // Without this step the new last_opened_at could not be told from a stamp made at creation time.
  clock.advance(std::chrono::seconds(5));
  app.ok("set_active_company", {{"id", first}});
  const json again = app.ok("get_active_company");
  EXPECT_EQ(again["last_opened_at"], format_rfc3339(utc_now()));
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_log WHERE action = 'COMPANY_SWITCHED'"), 0);

  // A real change writes one audit row, filed under the company switched to; choosing the same one
  // above wrote none.
  app.ok("set_active_company", {{"id", second}});
  EXPECT_EQ(app.ok("get_active_company")["id"], second);
  EXPECT_EQ(app.audit(second).back(), "COMPANY_SWITCHED|Active company switched");
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_log WHERE action = 'COMPANY_SWITCHED'"), 1);
}

// A deactivated company is refused with the same words as an id that never existed. Membership and
// login have refusals of their own.
TEST(ActiveCompany, RefusalsOfTheSwitch) {
  TestApp app;
  const std::string owner = app.log_in_new_owner();
  const std::string active = app.create_company("Active");
  const std::string closed = app.create_company("Closed");
  app.ok("deactivate_company", {{"id", closed}});
  EXPECT_EQ(app.err("set_active_company", {{"id", closed}}), "Company " + closed + " not found");
  const std::string unknown = "00000000-0000-4000-8000-000000000000";
  EXPECT_EQ(app.err("set_active_company", {{"id", unknown}}), "Company " + unknown + " not found");

  // The global ADMIN role opens no company by itself; this user has no membership row.
  app.log_in(app.add_user({.username = "outsider", .role = "ADMIN"}));
  EXPECT_EQ(app.err("set_active_company", {{"id", active}}), "You do not have access to this company.");
  clear_session();
  EXPECT_EQ(app.err("set_active_company", {{"id", active}}), "Authentication required.");
  // None of the four refused calls moved the setting.
  EXPECT_EQ(app.text("SELECT value FROM app_settings WHERE key = 'active_company_id'"), active);
}

// Reading hides the company by returning null, where switching to it would return an error.
TEST(ActiveCompany, HiddenFromThoseWhoMayNotOpenIt) {
  TestApp app;
  const std::string owner = app.log_in_new_owner();
  const std::string id = app.create_company("Acme");

  const std::string outsider = app.add_user({.username = "outsider", .role = "ADMIN"});
  app.log_in(outsider);
  EXPECT_TRUE(app.ok("get_active_company").is_null());
  const std::string revoked = app.add_user({.username = "revoked", .role = "ACCOUNTANT"});
  // The membership row exists here, but its INACTIVE status counts as no access.
  app.add_membership(revoked, id, "ACCOUNTANT", "INACTIVE");
  app.log_in(revoked);
  EXPECT_TRUE(app.ok("get_active_company").is_null());
  clear_session();
  EXPECT_TRUE(app.ok("get_active_company").is_null());

  // The owner sees the company again without any new switch, so the nulls above came from who was
  // asking and not from a cleared setting.
  app.log_in(owner);
  EXPECT_EQ(app.ok("get_active_company")["name"], "Acme");
  app.ok("deactivate_company", {{"id", id}});
  EXPECT_TRUE(app.ok("get_active_company").is_null());
}

// The row is written directly, naming a company that does not exist. Reading answers null but does
// not tidy up: the stored value must survive the call.
TEST(ActiveCompany, AStaleSettingReadsAsNoneAndStays) {
  TestApp app;
  app.log_in_new_owner();
  const std::string gone = "00000000-0000-4000-8000-000000000000";
  app.exec("INSERT INTO app_settings (key, value) VALUES ('active_company_id', ?1)", {gone});
  EXPECT_TRUE(app.ok("get_active_company").is_null());
  EXPECT_EQ(app.text("SELECT value FROM app_settings WHERE key = 'active_company_id'"), gone);
}

}  // namespace
}  // namespace korva::testing
