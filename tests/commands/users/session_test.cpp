/*
 * Exercises login, logout and get_session_info end to end, comparing the reply with the session in
 * memory, the user_sessions rows and the audit rows. A login looks up the identifier, checks the
 * password and status, then replaces the session, clears the lock and adds a user_sessions row; a
 * logout closes the open rows of that user. The second half derives setup_state from users, active
 * companies and the session. Session and lock are shared process state, so the order of logins,
 * locks and restarts inside a test matters.
 */
#include "commands/users/session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "auth/session.h"
#include "support/test_app.h"

namespace korva {
namespace {

using nlohmann::json;
using testing::AuditRow;
using testing::kTestPassword;
using testing::TestApp;

// COMPUTERNAME set for the scope (unset when null), restored afterwards.
class ComputerName {
 public:
  // The old value is copied into a string before the change, because the pointer from getenv may
  // no longer be valid after setenv or unsetenv.
  explicit ComputerName(const char* value) {
    if (const char* old = std::getenv("COMPUTERNAME")) old_ = old;
    value ? setenv("COMPUTERNAME", value, 1) : unsetenv("COMPUTERNAME");
  }
  // An empty old_ means the variable was not set before, so it is removed again instead of being
  // left as an empty string.
  ~ComputerName() { old_ ? setenv("COMPUTERNAME", old_->c_str(), 1) : unsetenv("COMPUTERNAME"); }

 private:
  std::optional<std::string> old_;
};

// Works out the device name expected when COMPUTERNAME gives none: the host name, or "This Device"
// when gethostname fails or yields an empty name. The buffer is zeroed and one byte longer than
// the length passed, so the text stays terminated even if the name is cut.
std::string host_or_this_device() {
  char host[HOST_NAME_MAX + 1] = {};
  if (gethostname(host, sizeof host - 1) == 0 && host[0]) return host;
  return "This Device";
}

// Asks for USER rows only, so the exact list comparisons below are about accounts.
std::vector<AuditRow> audit_rows(TestApp& app) { return app.master_audit_rows({.entity_type = "USER"}); }

class Login : public ::testing::Test {
 protected:
  // asha gets a username, an e-mail and a mobile, so the tests can sign in by each of them. Nobody
  // is logged in yet: the first session comes from the test itself.
  void SetUp() override {
    asha = app.add_user({.username = "asha", .role = "ACCOUNTANT", .email = "asha@example.com",
                         .phone = "9876543210"});
  }
  TestApp app;
  std::string asha;
};

TEST_F(Login, SucceedsWithTheResultSessionRowAndAuditRow) {
  // The trailing blank is deliberate: it must survive into the stored device name and the audit
  // summary.
  ComputerName name("Front Desk ");
  // Locked beforehand, so that the unlocked state checked after the login is the login's doing.
  set_session_locked(true);
  Reply reply = app.call("login", {{"identifier", "asha"}, {"password", kTestPassword}});
  ASSERT_TRUE(reply.ok) << reply.body;
  // Comparing the raw text also fixes the order of the keys, which a comparison of parsed objects
  // would not notice.
  EXPECT_EQ(reply.body, R"({"id":")" + asha + R"(","username":"asha","display_name":"User asha","role":"ACCOUNTANT"})");

  auto session = current_session();
  ASSERT_TRUE(session);
  EXPECT_EQ(session->user_id, asha);
  EXPECT_EQ(session->role, "ACCOUNTANT");
  EXPECT_FALSE(is_session_locked());

  {
    // The inner block releases the master lock before the audit rows are read.
    auto m = app.state().master.lock();
    // The query has no WHERE clause because a single login has been made, so one row is expected.
    // The two IS NULL tests turn the device id and the end time into booleans, as the id itself is
    // generated.
    auto row = m->query_one(
        "SELECT user_id, device_name, device_id IS NOT NULL, ended_at IS NULL, started_at FROM user_sessions", {},
        [](const db::Row& r) -> Result<std::tuple<std::string, std::string, bool, bool, std::string>> {
          return std::tuple(TRY(r.text(0)), TRY(r.text(1)), TRY(r.boolean(2)), TRY(r.boolean(3)), TRY(r.text(4)));
        });
    ASSERT_TRUE(row) << row.error().debug();
    EXPECT_EQ(std::get<0>(*row), asha);
    EXPECT_EQ(std::get<1>(*row), "Front Desk ");  // stored untrimmed
    EXPECT_TRUE(std::get<2>(*row));
    EXPECT_TRUE(std::get<3>(*row));
  }
  EXPECT_EQ(audit_rows(app),
            (std::vector<AuditRow>{{"USER", asha, "LOGIN_SUCCESS", "Login from Front Desk ", "asha"}}));
}

TEST_F(Login, DeviceNameFallsBackToTheHostName) {
  // The cast gives both list elements the type const char*; a bare nullptr next to a string
  // literal would leave the loop's list type undeducible. The blank value checks that a name of
  // spaces alone counts as none.
  for (const char* value : {static_cast<const char*>(nullptr), "   "}) {
    ComputerName name(value);
    app.ok("login", {{"identifier", "asha"}, {"password", kTestPassword}});
  }
  // Computed after the loop, when COMPUTERNAME is restored; the helper does not read that
  // variable, so the order makes no difference.
  const std::string expected = "Login from " + host_or_this_device();
  for (const AuditRow& row : audit_rows(app)) EXPECT_EQ(row.summary, expected);
  // One device id for the installation, kept across starts.
  app.restart();
  // This is the third login, after two before the restart, so the distinct count below spans both
  // starts.
  app.ok("login", {{"identifier", "asha"}, {"password", kTestPassword}});
  EXPECT_EQ(app.count("SELECT COUNT(DISTINCT device_id) FROM user_sessions"), 1);
  // COUNT(DISTINCT) skips NULLs, so a count of 1 alone would not show that all three rows carry a
  // device id.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM user_sessions WHERE device_id IS NULL"), 0);
}

TEST_F(Login, FindsTheUserByTrimmedNameOrEmailInAnyAsciiCase) {
  // The last value has a no-break space in front and an em space behind, so trimming must handle
  // Unicode white space and not just blanks and tabs.
  for (const char* typed : {"ASHA", "  Asha@Example.COM\t", "9876543210", "\u00A0asha\u2003"}) {
    SCOPED_TRACE(typed);
    // Each spelling starts without a session, so no round leans on the login before it.
    clear_session();
    EXPECT_EQ(app.ok("login", {{"identifier", typed}, {"password", kTestPassword}})["id"], asha);
  }
}

TEST_F(Login, UsernameWinsOverAnotherUsersEmail) {
  // Was: whichever row came first answered, so an e-mail equal to someone's
  // username could capture that login.
  const std::string squatter = app.add_user({.username = "squatter", .email = "meena"});
  // meena is added after squatter, so a lookup that simply took the earliest matching row would
  // return the wrong id.
  const std::string meena = app.add_user({.username = "meena"});
  EXPECT_EQ(app.ok("login", {{"identifier", "meena"}, {"password", kTestPassword}})["id"], meena);
  EXPECT_NE(meena, squatter);
}

TEST_F(Login, AMobileNumberSignsInAsTheSetUpTaughtIt) {
  // Was: the set-up took "98765 43210" and stored 9876543210, but signing in
  // with the number as typed there was refused.
  for (const char* typed : {"9876543210", "98765 43210", "+91 98765 43210", " 98765-43210 "}) {
    // Spaces, the hyphen and the +91 prefix all fall away: "+91 98765 43210" becomes 9876543210,
    // the value stored for asha.
    SCOPED_TRACE(typed);
    EXPECT_EQ(app.ok("login", {{"identifier", typed}, {"password", kTestPassword}})["id"], asha);
  }
  // Without the space this is 987654321, nine digits, so it is one digit short of the stored
  // number and must not match as a prefix.
  EXPECT_EQ(app.err("login", {{"identifier", "98765 4321"}, {"password", kTestPassword}}),
            "Invalid username or password");
}

TEST_F(Login, EveryFailureAnswersTheSameAndAuditsWhomItCould) {
  // The three extra accounts each get the right password or a damaged hash, so every refusal has
  // one cause: a status that is not exactly ACTIVE, or a hash that cannot be checked.
  const std::string ravi = app.add_user({.username = "ravi", .status = "DISABLED"});
  const std::string broken = app.add_user({.username = "broken", .password_hash = "not a phc string"});
  const std::string lower = app.add_user({.username = "lower", .status = "active"});
  // entity is the user id the audit row must carry. It is nullopt when the identifier matches no
  // user, so the trail can tell a wrong password from an unknown name although the reply does not.
  struct Case {
    const char* identifier;
    std::string password;
    std::optional<std::string> entity;
  };
  const Case cases[] = {
      {"nobody", kTestPassword, std::nullopt},
      {"", kTestPassword, std::nullopt},
      {"asha", "", asha},
      {"asha", "secret123", asha},
      {"asha", std::string(kTestPassword) + " ", asha},  // the password is never trimmed
      {"ravi", kTestPassword, ravi},                     // disabled
      {"lower", kTestPassword, lower},                   // status compares exactly
      {"broken", kTestPassword, broken},                 // unreadable hash
  };
  std::vector<AuditRow> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.identifier) + " / " + c.password);
    EXPECT_EQ(app.err("login", {{"identifier", c.identifier}, {"password", c.password}}),
              "Invalid username or password");
    // The last field is the user logged in at that moment, not the one being tried; here nobody
    // is, so it stays empty.
    expected.push_back({"USER", c.entity, "LOGIN_FAILURE", "Login attempt failed", std::nullopt});
  }
  // Comparing the whole list checks the order and that each attempt wrote exactly one row.
  EXPECT_EQ(audit_rows(app), expected);
  EXPECT_FALSE(current_session());
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM user_sessions"), 0);
}

TEST_F(Login, ReplacesAnotherUsersSessionAndClearsTheLock) {
  app.add_user({.username = "ravi", .role = "VIEWER"});
  app.ok("login", {{"identifier", "asha"}, {"password", kTestPassword}});
  // Set between the two logins, so ravi's login is the one that has to clear it.
  set_session_locked(true);
  app.ok("login", {{"identifier", "ravi"}, {"password", kTestPassword}});
  EXPECT_EQ(current_session()->username, "ravi");
  EXPECT_FALSE(is_session_locked());
  // asha's row stays open; a failed login leaves ravi logged in
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM user_sessions WHERE ended_at IS NULL"), 2);
  app.err("login", {{"identifier", "asha"}, {"password", "wrong"}});
  EXPECT_EQ(current_session()->username, "ravi");
  // The two names differ on purpose: asha is the account that was tried, while ravi, whose session
  // was active, is recorded as the acting user.
  EXPECT_EQ(audit_rows(app).back(), (AuditRow{"USER", asha, "LOGIN_FAILURE", "Login attempt failed", "ravi"}));
}

TEST_F(Login, LogoutEndsEveryOpenRowOfTheUser) {
  const std::string ravi = app.add_user({.username = "ravi"});
  // Three logins leave three open rows, one of ravi's and two of asha's. asha is logged in last,
  // so the logout closes her two and the open count goes from 3 to 1.
  app.ok("login", {{"identifier", "ravi"}, {"password", kTestPassword}});
  app.ok("login", {{"identifier", "asha"}, {"password", kTestPassword}});
  app.ok("login", {{"identifier", "asha"}, {"password", kTestPassword}});
  set_session_locked(true);
  // Taken after the logins, which do write audit rows, so that an equal count later speaks for the
  // logout alone.
  const int64_t audits = app.count("SELECT COUNT(*) FROM audit_log");

  Reply reply = app.call("logout");
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.body, "null");
  EXPECT_FALSE(current_session());
  EXPECT_FALSE(is_session_locked());
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM user_sessions WHERE ended_at IS NULL"), 1);  // ravi's
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_log"), audits);                         // logout is not audited
  {
    auto m = app.state().master.lock();
    EXPECT_EQ(*m->query_i64("SELECT COUNT(*) FROM user_sessions WHERE user_id = ?1 AND ended_at IS NULL", {ravi}), 1);
  }

  // Nobody logged in: still null, nothing written.
  set_session_locked(true);
  // A logout without a session still has to clear the lock, while ravi's open row is left alone
  // because there is no current user whose rows could be closed.
  reply = app.call("logout");
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.body, "null");
  EXPECT_FALSE(is_session_locked());
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM user_sessions WHERE ended_at IS NULL"), 1);
}

TEST_F(Login, ArgumentsAreRequiredStrings) {
  // A missing key and a wrong type give different messages, and the number 5 is refused instead of
  // being converted to "5".
  EXPECT_EQ(app.err("login", {{"identifier", "asha"}}),
            "invalid args `password` for command `login`: command login missing required key password");
  EXPECT_EQ(app.err("login", {{"identifier", 5}, {"password", "x"}}),
            "invalid args `identifier` for command `login`: invalid type: integer `5`, expected a string");
}

// ---- the set-up state ----

json session_info(TestApp& app) { return app.ok("get_session_info"); }

TEST(SessionInfo, FreshInstallationIsFirstRun) {
  TestApp app;
  // The raw body shows that user is present as null when nobody is logged in, not left out.
  Reply reply = app.call("get_session_info");
  EXPECT_EQ(reply.body, R"({"logged_in":false,"locked":false,"user":null,"setup_state":"FIRST_RUN"})");
}

TEST(SessionInfo, FiveStatesFromUsersActiveCompanyAndSession) {
  // The four flags choose what to set up before asking. Inactive companies have their own flag
  // because they must not count: with one alone the state is the same as with no company at all.
  struct Case {
    const char* name;
    bool user, active_company, inactive_company, logged_in;
    const char* state;
  };
  const Case cases[] = {
      {"nothing", false, false, false, false, "FIRST_RUN"},
      {"only an inactive company", false, false, true, false, "FIRST_RUN"},
      {"company without owner", false, true, false, false, "SETUP_INCOMPLETE_OWNER"},
      {"user without company", true, false, false, false, "SETUP_INCOMPLETE_COMPANY"},
      {"logged in, only an inactive company", true, false, true, true, "SETUP_INCOMPLETE_COMPANY"},
      {"nobody logged in", true, true, false, false, "LOGIN_REQUIRED"},
      {"logged in", true, true, false, true, "READY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new TestApp per case keeps users and companies from adding up. The session must not carry
    // over either, since "nobody logged in" runs after a case that logs in.
    TestApp app;
    // This user is DISABLED, yet its presence moves the state past FIRST_RUN, so the state depends
    // on any user existing and not on an active one.
    if (c.user) app.add_user({.username = "asha", .role = "OWNER", .status = "DISABLED"});
    // Logging in needs an ACTIVE account, so these cases add a second user instead of using the
    // disabled one.
    if (c.logged_in) app.add_user({.username = "ravi", .role = "ADMIN"});
    if (c.active_company) app.add_company({.name = "Active Co"});
    if (c.inactive_company) app.add_company({.name = "Closed Co", .active = false});
    if (c.logged_in) app.log_in_with_password("ravi");
    const json info = session_info(app);
    EXPECT_EQ(info["setup_state"], c.state);
    EXPECT_EQ(info["logged_in"], c.logged_in);
  }
}

TEST(SessionInfo, UserComesFromTheSessionAndLockIsReportedAsIs) {
  TestApp app;
  const std::string id = app.add_user({.username = "asha", .role = "ADMIN", .email = "a@example.com"});
  app.add_company({.name = "Active Co"});
  set_session_locked(true);  // locked while logged out
  json info = session_info(app);
  EXPECT_EQ(info["locked"], true);
  EXPECT_EQ(info["logged_in"], false);
  EXPECT_EQ(info["setup_state"], "LOGIN_REQUIRED");

  app.log_in_with_password("asha");
  Reply reply = app.call("get_session_info");
  EXPECT_EQ(reply.body, R"({"logged_in":true,"locked":false,"user":{"id":")" + id +
                            R"(","username":"asha","display_name":"User asha","role":"ADMIN","status":"ACTIVE",)"
                            R"("email":null,"phone":null,"designation":null,"created_at":null,"last_login_at":null,)"
                            R"("last_device":null},"setup_state":"READY"})");

  // A new start forgets the session and the lock, whatever user_sessions says.
  set_session_locked(true);
  // Session and lock are both set here, so the two false values below can only result from the
  // restart.
  app.restart();
  info = session_info(app);
  EXPECT_EQ(info["logged_in"], false);
  EXPECT_EQ(info["locked"], false);
  EXPECT_EQ(info["setup_state"], "LOGIN_REQUIRED");
}

}  // namespace
}  // namespace korva
