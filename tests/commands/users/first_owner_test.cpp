/*
 * Exercises first-run setup through the command dispatcher: bootstrap_owner cleans and checks its
 * fields, stores the first user as Owner with a membership in each registered company, writes
 * audit rows and logs that user in. get_session_info then shows how the setup state moves on. The
 * command works while the users table is empty and is refused afterwards. A call refused for a bad
 * field leaves no user, audit row or session behind.
 */
#include "commands/users/first_owner.h"

#include <gtest/gtest.h>

#include <regex>

#include "auth/login.h"
#include "auth/password.h"
#include "auth/session.h"
#include "support/test_app.h"

namespace korva {
namespace {

using nlohmann::json;
using testing::TestApp;

constexpr const char* kAlreadyDone = "Setup already completed — an Owner account already exists";

// The defaults carry stray spaces, mixed case and a +91 prefix, which the stored values show
// cleaned up. update() replaces whole keys and cannot remove one, so a test that needs a key gone
// erases it afterwards.
json owner_args(json overrides = json::object()) {
  json args = {{"fullName", "  Asha Rao "},
               {"email", " Asha.Rao@Example.COM "},
               {"phone", "+91 98765-43210"},
               {"password", "Secret123"},
               {"designation", "  Director "}};
  args.update(overrides);
  return args;
}

TEST(BootstrapOwner, CreatesTheOwnerAndLogsThemIn) {
  TestApp app;
  Reply reply = app.call("bootstrap_owner", owner_args());
  ASSERT_TRUE(reply.ok) << reply.body;
  const json user = json::parse(reply.body);
  const std::string id = user["id"];
  const std::string created_at = user["created_at"];
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  // The raw text is compared because json::parse sorts object keys and would hide their order. Id
  // and creation time vary per run and are taken from the reply itself.
  EXPECT_EQ(reply.body, R"({"id":")" + id +
                            R"(","username":"asha.rao@example.com","display_name":"Asha Rao","role":"OWNER",)"
                            R"("status":"ACTIVE","email":"asha.rao@example.com","phone":"9876543210",)"
                            R"("designation":"Director","created_at":")" +
                            created_at + R"(","last_login_at":null,"last_device":null})");

  {
    auto m = app.state().master.lock();
    auto row = m->query_one("SELECT username, email, password_hash, created_at = updated_at FROM users", {},
                            [](const db::Row& r) -> Result<std::tuple<std::string, std::string, std::string, bool>> {
                              return std::tuple(TRY(r.text(0)), TRY(r.text(1)), TRY(r.text(2)), TRY(r.boolean(3)));
                            });
    ASSERT_TRUE(row);
    EXPECT_EQ(std::get<0>(*row), "asha.rao@example.com");
    EXPECT_EQ(std::get<1>(*row), "asha.rao@example.com");
    EXPECT_EQ(std::get<2>(*row).size(), 97u);
    EXPECT_TRUE(verify_password_hash("Secret123", std::get<2>(*row)));
    EXPECT_TRUE(std::get<3>(*row));
    // In SQL, joining with NULL yields NULL, so COALESCE keeps the CREATED row readable: it has no
    // performer, as nobody is logged in yet. The automatic login comes second and names the new
    // user.
    auto audits = m->query_all("SELECT action || '|' || summary || '|' || COALESCE(performed_by, '-') || '|' || entity_id"
                               " FROM audit_log ORDER BY rowid",
                               {}, [](const db::Row& r) { return r.text(0); });
    ASSERT_TRUE(audits);
    EXPECT_EQ(*audits, (std::vector<std::string>{
                           "CREATED|Owner account created for asha.rao@example.com|-|" + id,
                           "LOGIN_SUCCESS|Login from " + login_device_name() + "|asha.rao@example.com|" + id}));
    EXPECT_EQ(*m->query_i64("SELECT COUNT(*) FROM user_sessions WHERE user_id = ?1 AND ended_at IS NULL", {id}), 1);
  }

  // No company is registered, so setup still waits for one.
  const json info = app.ok("get_session_info");
  EXPECT_EQ(info["setup_state"], "SETUP_INCOMPLETE_COMPANY");
  EXPECT_EQ(info["logged_in"], true);
  EXPECT_EQ(info["user"]["id"], id);
  EXPECT_EQ(info["user"]["role"], "OWNER");
}

TEST(BootstrapOwner, OwnsEveryRegisteredCompanyActiveOrNot) {
  TestApp app;
  const std::string active = app.add_company({.name = "Active Co"});
  const std::string closed = app.add_company({.name = "Closed Co", .active = false});
  EXPECT_EQ(app.ok("get_session_info")["setup_state"], "SETUP_INCOMPLETE_OWNER");
  // A designation of blanks is trimmed to nothing and stored as NULL rather than as an empty
  // string.
  const std::string id = app.ok("bootstrap_owner", owner_args({{"designation", "   "}}))["id"];
  {
    auto m = app.state().master.lock();
    EXPECT_EQ(*m->query_i64("SELECT COUNT(*) FROM users WHERE designation IS NULL"), 1);
    auto rows = m->query_all("SELECT company_id || '|' || role_id || '|' || status FROM user_company_roles"
                             " WHERE user_id = ?1 ORDER BY company_id",
                             {id}, [](const db::Row& r) { return r.text(0); });
    // Company ids are generated, so the expected rows, which start with the id, are sorted to
    // match ORDER BY company_id.
    std::vector<std::string> expected = {active + "|OWNER|ACTIVE", closed + "|OWNER|ACTIVE"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(*rows, expected);
  }
  EXPECT_EQ(app.ok("get_session_info")["setup_state"], "READY");
}

TEST(BootstrapOwner, RefusedOnceAnyUserExists) {
  TestApp app;
  app.ok("bootstrap_owner", owner_args());
  // A different email and phone rule out a clash on either: the existing user alone causes the
  // refusal.
  EXPECT_EQ(app.err("bootstrap_owner", owner_args({{"email", "other@example.com"}, {"phone", "9123456789"}})),
            kAlreadyDone);

  // A disabled user blocks setup too, although nobody could then log in as an active Owner.
  TestApp disabled_only;
  disabled_only.add_user({.username = "old", .role = "OWNER", .status = "DISABLED"});
  EXPECT_EQ(disabled_only.err("bootstrap_owner", owner_args()), kAlreadyDone);
  EXPECT_EQ(disabled_only.count("SELECT COUNT(*) FROM users"), 1);
}

TEST(BootstrapOwner, ChecksEachFieldInOrderAndWritesNothing) {
  struct Case {
    json overrides;
    const char* error;
  };
  // Three cases break two fields at once to pin the order: a blank name wins over a bad email, the
  // email over the phone, the phone over the password. Ten digits alone do not make a valid
  // number, as 5876543210 shows.
  const Case cases[] = {
      {{{"fullName", " \t "}, {"email", "bad"}}, "Full name is required"},
      {{{"email", "asha at example.com"}, {"phone", "1"}}, "Enter a valid email address"},
      {{{"email", "asha@example"}}, "Enter a valid email address"},
      {{{"phone", "5876543210"}, {"password", "x"}}, "Enter a valid 10-digit mobile number"},
      {{{"phone", "   "}}, "Enter a valid 10-digit mobile number"},
      {{{"password", "abc1"}}, "Password must be at least 8 characters"},
      {{{"password", "abcdefgh"}}, "Password must include at least one letter and one number"},
      {{{"password", "12345678"}}, "Password must include at least one letter and one number"},
  };
  // One app serves the whole loop: a user stored by one case would turn the next error into
  // kAlreadyDone.
  TestApp app;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(app.err("bootstrap_owner", owner_args(c.overrides)), c.error);
  }
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM users"), 0);
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_log"), 0);
  EXPECT_FALSE(current_session());
}

TEST(BootstrapOwner, DesignationMayBeLeftOutAndTheEmailIsLowerCasedInFull) {
  TestApp app;
  // Lower-casing must reach beyond ASCII, Ä to ä. The +44 number keeps its country code, while the
  // default +91 98765-43210 is stored as 9876543210.
  json args = owner_args({{"email", "ÄRZTE@Example.com"}, {"phone", "+44 20 7946 0958"}});
  args.erase("designation");
  const json user = app.ok("bootstrap_owner", args);
  EXPECT_EQ(user["username"], "ärzte@example.com");
  EXPECT_EQ(user["phone"], "+442079460958");
  EXPECT_TRUE(user["designation"].is_null());
  // The automatic login found the owner by the stored name.
  EXPECT_EQ(app.ok("get_session_info")["user"]["username"], "ärzte@example.com");
}

}  // namespace
}  // namespace korva
