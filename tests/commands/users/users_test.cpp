/*
 * Tests the account commands: creating and listing users, changing role or status, and resetting
 * or changing passwords. Most tests run as the owner "boss", send a command through TestApp, then
 * read the users, user_sessions and audit rows back to see what was really stored. The rules they
 * hold in place are that contacts are unique across username, e-mail and mobile, that one ACTIVE
 * owner must remain, that a refused command writes nothing, and that a change and its audit row
 * stand or fall together. Several commands also touch the session in memory, so tests on oneself
 * check that too.
 */
#include "commands/users/users.h"

#include <gtest/gtest.h>

#include "auth/password.h"
#include "auth/session.h"
#include "support/permission_fixture.h"

namespace korva {
namespace {

using nlohmann::json;
using testing::account_audit_rows;
using testing::AuditRow;
using testing::kTestPassword;
using testing::TestApp;

// Compared as a whole, so adding or renaming a role means changing this text together with the
// list in EveryListedRoleIsAccepted.
constexpr const char* kRoleMessage = "Role must be one of: OWNER, ADMIN, ACCOUNTANT, SALES_USER, PURCHASE_USER, VIEWER";
// One text serves both fields, so the refusal does not say which of them clashed.
constexpr const char* kContactTaken = "An account with this email or mobile number already exists";
constexpr const char* kOwnerRequired = "At least one active Owner is required.";

// Builds a complete, valid argument set for create_user, so a test spells out just the fields it
// is about. The padded full name makes a plain call check trimming as well.
json new_user(json overrides = json::object()) {
  json args = {{"fullName", " Ravi Kumar  "}, {"email", "ravi@example.in"}, {"phone", "9123456780"},
               {"role", "SALES_USER"},        {"password", "sales1234"},     {"designation", nullptr}};
  // update replaces values key by key: new_user({{"phone", ""}}) blanks the mobile and keeps the
  // other five defaults.
  args.update(overrides);
  return args;
}

// An installation with one ACTIVE owner, "boss", logged in.
class Accounts : public ::testing::Test {
 protected:
  // Logging in with the password gives boss a session, which the commands need both for their
  // permission check and for the user named in the audit rows.
  void SetUp() override {
    boss = app.add_user({.username = "boss", .role = "OWNER"});
    app.log_in_with_password("boss");
  }
  // A missing user reads as an empty string, which equals none of the statuses the tests expect,
  // so a vanished row shows up as a failed comparison. The two helpers below work the same way.
  std::string status_of(const std::string& id) {
    return app.text("SELECT status FROM users WHERE id = ?1", {id}).value_or("");
  }
  std::string role_of(const std::string& id) {
    return app.text("SELECT role FROM users WHERE id = ?1", {id}).value_or("");
  }
  std::string password_hash_of(const std::string& id) {
    return app.text("SELECT password_hash FROM users WHERE id = ?1", {id}).value_or("");
  }

  TestApp app;
  std::string boss;
};

TEST(AccountCommands, EachNeedsItsOwnGrant) {
  // Each entry pairs a command with the one module and action it needs. The lambdas supply
  // arguments that parse, so a refusal is about the grant and not the arguments; the id "nobody"
  // keeps the edit commands away from real accounts.
  testing::expect_permission_refusals({
      {"list_users", "USER_MANAGEMENT", "VIEW"},
      {"create_user", "USER_MANAGEMENT", "CREATE", testing::Scope::Global, [](const std::string&) { return new_user(); }},
      {"set_user_role", "USER_MANAGEMENT", "EDIT", testing::Scope::Global,
       [](const std::string&) { return json{{"userId", "nobody"}, {"newRole", "VIEWER"}}; }},
      {"set_user_status", "USER_MANAGEMENT", "EDIT", testing::Scope::Global,
       [](const std::string&) { return json{{"userId", "nobody"}, {"status", "ACTIVE"}}; }},
      {"reset_password", "USER_MANAGEMENT", "EDIT", testing::Scope::Global,
       [](const std::string&) { return json{{"userId", "nobody"}, {"newPassword", "fresh1234"}}; }},
  });
}

TEST(AccountCommands, NeedASessionExceptChangePasswordWhichNeedsItsOwn) {
  TestApp app;
  const std::string id = app.add_user({.username = "boss", .role = "OWNER"});
  // The arguments are valid and name an existing user, so the missing session is the only reason
  // left to refuse.
  const std::pair<const char*, json> calls[] = {
      {"list_users", json::object()},
      {"create_user", new_user()},
      {"set_user_role", {{"userId", id}, {"newRole", "VIEWER"}}},
      {"set_user_status", {{"userId", id}, {"status", "DISABLED"}}},
      {"reset_password", {{"userId", id}, {"newPassword", "fresh1234"}}},
  };
  for (const auto& [command, args] : calls) EXPECT_EQ(app.err(command, args), "Authentication required.") << command;
  // With nobody logged in there is no user the id could belong to, so this command answers with
  // its own ownership message instead of the general one.
  EXPECT_EQ(app.err("change_password", {{"userId", id}, {"currentPassword", kTestPassword}, {"newPassword", "fresh1234"}}),
            "You can only change your own password.");
  // Still just boss: the refused create_user stored nothing.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM users"), 1);
}

TEST_F(Accounts, CreateUserStoresTheNormalisedContactAndAudits) {
  // Each override is untidy in its own way: the address needs trimming and lower-casing, "+91
  // 98765 43210" must become 9876543210, and a designation of blanks must become null. The e-mail
  // also becomes the username.
  Reply reply = app.call("create_user", new_user({{"email", "  Ravi.K@Example.IN "},
                                                  {"phone", "+91 98765 43210"},
                                                  {"designation", "   "}}));
  ASSERT_TRUE(reply.ok) << reply.body;
  const json user = json::parse(reply.body);
  // The id and the creation time are generated, so they are taken from the reply and put into the
  // expected text; everything else is fixed, including the order of the keys.
  const std::string id = user["id"];
  const std::string created_at = user["created_at"];
  EXPECT_EQ(reply.body, R"({"id":")" + id +
                            R"(","username":"ravi.k@example.in","display_name":"Ravi Kumar","role":"SALES_USER",)"
                            R"("status":"ACTIVE","email":"ravi.k@example.in","phone":"9876543210","designation":null,)"
                            R"("created_at":")" +
                            created_at + R"(","last_login_at":null,"last_device":null})");

  // The stored row is what the reply says; the password is hashed.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM users WHERE id = ?1 AND username = 'ravi.k@example.in' AND"
                      " email = 'ravi.k@example.in' AND phone = '9876543210' AND designation IS NULL AND"
                      " created_at = ?2 AND updated_at = ?2 AND status = 'ACTIVE'",
                      {id, created_at}),
            1);
  // The hash is checked by verifying the password against it, because its text cannot be predicted
  // when a salt is used.
  EXPECT_TRUE(verify_password_hash("sales1234", password_hash_of(id)));
  EXPECT_EQ(account_audit_rows(app),
            (std::vector<AuditRow>{
                {"USER", id, "CREATED", "User 'ravi.k@example.in' created with role SALES_USER", "boss"}}));
  // No company membership until one is granted.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM user_company_roles WHERE user_id = ?1", {id}), 0);

  // The listing shows the same record, and the new user can log in by e-mail or mobile.
  const json listed = app.ok("list_users");
  ASSERT_EQ(listed.size(), 2u);
  // This must come before the login below, which would fill last_login_at and last_device and make
  // the records differ.
  EXPECT_EQ(listed[1], user);
  app.ok("login", {{"identifier", "9876543210"}, {"password", "sales1234"}});
}

TEST_F(Accounts, CreateUserUnicodeLowerCasesTheAddress) {
  // Ä lies outside ASCII and takes two bytes in UTF-8, so lower-casing single ASCII letters would
  // leave it unchanged.
  const json user = app.ok("create_user", new_user({{"email", "ÄNNE@Example.de"}}));
  EXPECT_EQ(user["username"], "änne@example.de");
  EXPECT_EQ(user["email"], "änne@example.de");
}

// Cases with two bad values fix the order of the checks: role before password, password before
// full name, name before e-mail, and e-mail before mobile. The message that comes back belongs to
// the earlier check.
TEST_F(Accounts, CreateUserChecksInOrderAndWritesNothingOnFailure) {
  struct Case {
    json overrides;
    std::string expected;
  };
  const Case cases[] = {
      // Roles are case-sensitive, and checked before the password.
      {{{"role", "viewer"}, {"password", "weak"}}, kRoleMessage},
      {{{"role", "STORE_MANAGER"}}, kRoleMessage},
      {{{"password", "weak"}, {"fullName", " "}}, "Password must be at least 8 characters"},
      {{{"password", "onlyletters"}}, "Password must include at least one letter and one number"},
      {{{"fullName", " \t "}, {"email", "bad"}}, "Full name is required"},
      {{{"email", "ravi@example"}, {"phone", ""}}, "Enter a valid email address"},
      {{{"phone", ""}}, "Enter a valid 10-digit mobile number"},
      {{{"phone", "5876543210"}}, "Enter a valid 10-digit mobile number"},
  };
  // "onlyletters" is long enough and fails for want of a digit, and 5876543210 has ten digits yet
  // is refused, so length alone is not enough for a password or a mobile.
  for (const Case& c : cases) EXPECT_EQ(app.err("create_user", new_user(c.overrides)), c.expected) << c.overrides;
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM users"), 1);
  EXPECT_EQ(account_audit_rows(app), std::vector<AuditRow>{});
}

// A login accepts a username, an e-mail or a mobile, so each new value is
// refused when it equals another user's value in any of the three columns.
TEST_F(Accounts, CreateUserRefusesContactTakenInAnyColumn) {
  app.add_user({.username = "asha", .email = "asha@example.in", .phone = "9876543210"});
  // This username and the next look like an address and a mobile. They make the new contact clash
  // with the username column, where comparing e-mail with e-mail and mobile with mobile would find
  // nothing.
  app.add_user({.username = "old@example.in"});
  app.add_user({.username = "9000000001"});
  // A foreign number keeps its plus sign and country code: "+49 151 12345678" loses just the
  // spaces and then equals this value.
  app.add_user({.username = "intl", .phone = "+4915112345678"});
  struct Case {
    json overrides;
    const char* why;
  };
  const Case cases[] = {
      {{{"email", "ASHA@example.in"}}, "e-mail differing only in case"},
      {{{"phone", "098765 43210"}}, "the same mobile behind a leading 0"},
      {{{"phone", "+91 98765-43210"}}, "the same mobile behind +91"},
      {{{"email", "Old@Example.in"}}, "e-mail equal to another user's username"},
      {{{"phone", "9000000001"}}, "mobile equal to another user's username"},
      {{{"phone", "+49 151 12345678"}}, "an international mobile"},
  };
  // Each case overrides one contact field and leaves the other at its free default, so a single
  // clash is enough for a refusal. "098765 43210" drops the space and the leading 0 and becomes
  // asha's 9876543210.
  for (const Case& c : cases) EXPECT_EQ(app.err("create_user", new_user(c.overrides)), kContactTaken) << c.why;
  // boss and the four users added above.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM users"), 5);
  EXPECT_EQ(account_audit_rows(app), std::vector<AuditRow>{});
  // The same address once more, with another mobile.
  app.ok("create_user", new_user());
  EXPECT_EQ(app.err("create_user", new_user({{"phone", "9111111111"}})), kContactTaken);
}

TEST_F(Accounts, ListUsersSortsWithoutCaseAndShowsTheNewestSession) {
  const std::string alpha = app.add_user({.username = "alpha"});
  const std::string bravo = app.add_user({.username = "Bravo"});
  const std::string charlie = app.add_user({.username = "charlie"});
  // The older session is the one that has ended and the newer is still open, so the listing must
  // go by start time and may not skip sessions without an end.
  app.add_session_row(alpha, "2025-01-01T10:00:00+00:00", "2025-01-01T11:00:00+00:00", "Old PC");
  app.add_session_row(alpha, "2025-02-01T10:00:00+00:00", std::nullopt, "New PC");  // newest, still open
  // Two sessions of the same instant: both columns come from the same one.
  app.add_session_row(bravo, "2025-03-01T10:00:00+00:00", std::nullopt, "Desk A", "s-a");
  // The start times tie, and the expected answer is "Desk B", from the row with the higher id,
  // s-b. Without a fixed tie-break the time and the device could come from different rows.
  app.add_session_row(bravo, "2025-03-01T10:00:00+00:00", std::nullopt, "Desk B", "s-b");

  const json users = app.ok("list_users");
  std::vector<std::string> names;
  for (const json& u : users) names.push_back(u["username"]);
  // Plain byte order would put "Bravo" first, because capital B sorts before every lower-case
  // letter.
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "boss", "Bravo", "charlie"}));
  EXPECT_EQ(users[0]["last_login_at"], "2025-02-01T10:00:00+00:00");
  EXPECT_EQ(users[0]["last_device"], "New PC");
  EXPECT_EQ(users[2]["last_login_at"], "2025-03-01T10:00:00+00:00");
  EXPECT_EQ(users[2]["last_device"], "Desk B");
  EXPECT_TRUE(users[3]["last_login_at"].is_null());
  EXPECT_TRUE(users[3]["last_device"].is_null());
  EXPECT_EQ(users[3]["id"], charlie);
  // The logged-in owner's login is its newest session.
  EXPECT_FALSE(users[1]["last_login_at"].is_null());
}

TEST_F(Accounts, SetUserRoleChangesTheRoleAndAudits) {
  const std::string ravi = app.add_user({.username = "ravi", .role = "VIEWER"});
  // Promoting ravi is possible while boss is also an owner: there may be more than one.
  EXPECT_EQ(app.ok("set_user_role", {{"userId", ravi}, {"newRole", "OWNER"}}), nullptr);
  EXPECT_EQ(role_of(ravi), "OWNER");
  EXPECT_EQ(app.err("set_user_role", {{"userId", ravi}, {"newRole", "Owner"}}), kRoleMessage);
  EXPECT_EQ(app.err("set_user_role", {{"userId", "no-such-user"}, {"newRole", "VIEWER"}}), "User not found");
  // Three calls but one audit row: the misspelt role and the unknown user leave no trace.
  EXPECT_EQ(account_audit_rows(app),
            (std::vector<AuditRow>{{"USER", ravi, "ROLE_ASSIGNED", "Role changed to OWNER", "boss"}}));
}

// The role is parsed into the code's own list of roles; every role the
// refusal names must be one that list accepts, in both commands.
TEST_F(Accounts, EveryListedRoleIsAccepted) {
  const std::string ravi = app.add_user({.username = "ravi", .role = "VIEWER"});
  int n = 0;
  for (const char* role : {"OWNER", "ADMIN", "ACCOUNTANT", "SALES_USER", "PURCHASE_USER", "VIEWER"}) {
    // The second round demotes ravi from OWNER to ADMIN, which is allowed because boss remains an
    // ACTIVE owner throughout.
    EXPECT_EQ(app.ok("set_user_role", {{"userId", ravi}, {"newRole", role}}), nullptr) << role;
    EXPECT_EQ(role_of(ravi), role);
    const std::string email = "user" + std::to_string(n) + "@example.in";
    const std::string phone = "912345678" + std::to_string(n++);
    const json created = app.ok("create_user", new_user({{"email", email}, {"phone", phone}, {"role", role}}));
    EXPECT_EQ(created["role"], role);
  }
}

TEST_F(Accounts, TheLastActiveOwnerCanBeNeitherDemotedNorDisabled) {
  // boss is the only owner here, so both ways of losing an active owner are tried and both must be
  // refused.
  EXPECT_EQ(app.err("set_user_role", {{"userId", boss}, {"newRole", "ADMIN"}}), kOwnerRequired);
  EXPECT_EQ(app.err("set_user_status", {{"userId", boss}, {"status", "DISABLED"}}), kOwnerRequired);
  // Setting the only owner to OWNER again is no demotion.
  app.ok("set_user_role", {{"userId", boss}, {"newRole", "OWNER"}});

  // A DISABLED owner does not count; demoting it needs two ACTIVE owners.
  const std::string sleeper = app.add_user({.username = "sleeper", .role = "OWNER", .status = "DISABLED"});
  EXPECT_EQ(app.err("set_user_role", {{"userId", sleeper}, {"newRole", "VIEWER"}}), kOwnerRequired);
  // sleeper is an owner too but DISABLED, so disabling boss would still leave no active one.
  EXPECT_EQ(app.err("set_user_status", {{"userId", boss}, {"status", "DISABLED"}}), kOwnerRequired);

  // With boss and second there are two ACTIVE owners, so the demotion of sleeper refused above now
  // goes through.
  const std::string second = app.add_user({.username = "second", .role = "OWNER"});
  app.ok("set_user_role", {{"userId", sleeper}, {"newRole", "VIEWER"}});
  // Two active owners are enough to demote one. That leaves boss alone again, so disabling boss in
  // the next step is refused.
  app.ok("set_user_role", {{"userId", second}, {"newRole", "ADMIN"}});
  EXPECT_EQ(app.err("set_user_status", {{"userId", boss}, {"status", "DISABLED"}}), kOwnerRequired);
  // Restores the second active owner; without it the next command would be refused, as the rule
  // applies to status changes as well.
  app.ok("set_user_role", {{"userId", second}, {"newRole", "OWNER"}});
  app.ok("set_user_status", {{"userId", second}, {"status", "DISABLED"}});
  EXPECT_EQ(status_of(second), "DISABLED");
  EXPECT_EQ(role_of(boss), "OWNER");
}

TEST_F(Accounts, OwnRoleChangeTakesEffectAtOnce) {
  // A second active owner is needed, or the demotion of boss would be refused by the last-owner
  // rule before the session came into play.
  app.add_user({.username = "other-owner", .role = "OWNER"});
  app.ok("set_user_role", {{"userId", boss}, {"newRole", "VIEWER"}});
  auto session = current_session();
  ASSERT_TRUE(session);
  // No new login took place, so the command itself must have put the new role into the current
  // session.
  EXPECT_EQ(session->role, "VIEWER");
  EXPECT_EQ(session->username, "boss");
  // The refusal shows that permissions follow the new role at once: boss cannot use the old rights
  // to restore the owner role.
  EXPECT_EQ(app.err("set_user_role", {{"userId", boss}, {"newRole", "OWNER"}}),
            "You do not have permission to EDIT USER_MANAGEMENT.");
}

TEST_F(Accounts, SetUserStatusRequiresExactStatusAndAuditsEveryRequest) {
  const std::string ravi = app.add_user({.username = "ravi"});
  EXPECT_EQ(app.err("set_user_status", {{"userId", ravi}, {"status", "disabled"}}), "Status must be ACTIVE or DISABLED");
  EXPECT_EQ(app.err("set_user_status", {{"userId", "nobody"}, {"status", "ACTIVE"}}), "User not found");
  // One open and one ended session. Disabling must close the first and leave the end time of the
  // second as it was, which the two counts below check.
  app.add_session_row(ravi, "2025-01-01T10:00:00+00:00");
  app.add_session_row(ravi, "2024-01-01T10:00:00+00:00", "2024-01-01T11:00:00+00:00");

  app.ok("set_user_status", {{"userId", ravi}, {"status", "DISABLED"}});
  // The same status again changes nothing in the users row, but the request is still accepted and
  // gets its own audit row.
  app.ok("set_user_status", {{"userId", ravi}, {"status", "DISABLED"}});
  EXPECT_EQ(status_of(ravi), "DISABLED");
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM user_sessions WHERE user_id = ?1 AND ended_at IS NULL", {ravi}), 0);
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM user_sessions WHERE ended_at = '2024-01-01T11:00:00+00:00'"), 1);
  // The disabled user can no longer log in; reactivating lets them.
  EXPECT_EQ(app.err("login", {{"identifier", "ravi"}, {"password", kTestPassword}}), "Invalid username or password");
  app.log_in_with_password("boss");
  app.ok("set_user_status", {{"userId", ravi}, {"status", "ACTIVE"}});
  // The failed login just above wrote a row of its own in the audit log, but account_audit_rows
  // leaves it out, so just the three status changes are listed.
  EXPECT_EQ(account_audit_rows(app), (std::vector<AuditRow>{
                                         {"USER", ravi, "DEACTIVATED", "Status changed to DISABLED", "boss"},
                                         {"USER", ravi, "DEACTIVATED", "Status changed to DISABLED", "boss"},
                                         {"USER", ravi, "REACTIVATED", "Status changed to ACTIVE", "boss"},
                                     }));
}

TEST_F(Accounts, DisablingOneselfLogsOutButLeavesTheLock) {
  // Keeps one active owner after boss is disabled; otherwise the command would be refused.
  app.add_user({.username = "other-owner", .role = "OWNER"});
  set_session_locked(true);
  app.ok("set_user_status", {{"userId", boss}, {"status", "DISABLED"}});
  // The session in memory goes along with the open user_sessions rows, so the next command is
  // already refused. Unlike logout, this path does not clear the lock.
  EXPECT_FALSE(current_session());
  EXPECT_TRUE(is_session_locked());
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM user_sessions WHERE user_id = ?1 AND ended_at IS NULL", {boss}), 0);
  EXPECT_EQ(app.err("list_users"), "Authentication required.");
  // The audit row names who did it: the session at the time of the change.
  EXPECT_EQ(account_audit_rows(app).back(),
            (AuditRow{"USER", boss, "DEACTIVATED", "Status changed to DISABLED", "boss"}));
}

TEST_F(Accounts, ResetPasswordChecksPolicyFirstAndNeedsNoOldPassword) {
  // The id is unknown and the password weak at once; the answer shows that the password is checked
  // before the user is looked up.
  EXPECT_EQ(app.err("reset_password", {{"userId", "nobody"}, {"newPassword", "weak"}}),
            "Password must be at least 8 characters");
  EXPECT_EQ(app.err("reset_password", {{"userId", "nobody"}, {"newPassword", "fresh1234"}}), "User not found");
  const std::string ravi = app.add_user({.username = "ravi"});
  app.add_session_row(ravi, "2025-01-01T10:00:00+00:00");
  app.ok("reset_password", {{"userId", ravi}, {"newPassword", "fresh1234"}});
  // An administrator may reset their own password this way too, and no current password is asked
  // for.
  app.ok("reset_password", {{"userId", boss}, {"newPassword", "mine5678"}});
  // Sessions and status stay as they were.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM user_sessions WHERE user_id = ?1 AND ended_at IS NULL", {ravi}), 1);
  // Has to be checked before the logins below, since a successful login would set a session
  // anyway.
  EXPECT_TRUE(current_session());
  EXPECT_EQ(account_audit_rows(app), (std::vector<AuditRow>{
                                         {"USER", ravi, "PASSWORD_RESET_BY_ADMIN", "Password reset by administrator",
                                          "boss"},
                                         {"USER", boss, "PASSWORD_RESET_BY_ADMIN", "Password reset by administrator",
                                          "boss"},
                                     }));
  app.ok("login", {{"identifier", "ravi"}, {"password", "fresh1234"}});
  // Using the old password shows that the reset replaced it. boss is still ACTIVE, so the status
  // cannot be the cause of the refusal.
  EXPECT_EQ(app.err("login", {{"identifier", "boss"}, {"password", kTestPassword}}), "Invalid username or password");
}

TEST_F(Accounts, ChangePasswordOnlyForOneselfWithTheCurrentPassword) {
  const std::string ravi = app.add_user({.username = "ravi"});
  auto change = [&](const std::string& id, const std::string& current, const std::string& fresh) {
    return json{{"userId", id}, {"currentPassword", current}, {"newPassword", fresh}};
  };
  // Even an owner may not change another user's password this way.
  EXPECT_EQ(app.err("change_password", change(ravi, kTestPassword, "fresh1234")), "You can only change your own password.");
  // The new password is valid here, so the refusal comes from the current one.
  EXPECT_EQ(app.err("change_password", change(boss, "Secret124", "fresh1234")), "Current password is incorrect");
  // "short1" has letters and a digit but six characters, so it fails on length alone, with the
  // correct current password given.
  EXPECT_EQ(app.err("change_password", change(boss, kTestPassword, "short1")), "Password must be at least 8 characters");
  // None of the three refusals may leave an audit row, so the list after the successful change
  // holds exactly one.
  EXPECT_EQ(account_audit_rows(app), std::vector<AuditRow>{});

  EXPECT_EQ(app.ok("change_password", change(boss, kTestPassword, "fresh1234")), nullptr);
  EXPECT_EQ(account_audit_rows(app),
            (std::vector<AuditRow>{{"USER", boss, "PASSWORD_CHANGED", "Password changed", "boss"}}));
  EXPECT_TRUE(current_session());  // sessions are not ended
  // Logging in with the new password proves that the stored hash was replaced, beyond the command
  // merely reporting success.
  app.ok("login", {{"identifier", "boss"}, {"password", "fresh1234"}});

  // A damaged stored hash is a mismatch, not an error of its own.
  {
    auto m = app.state().master.lock();
    ASSERT_TRUE(m->execute("UPDATE users SET password_hash = 'garbage' WHERE id = ?1", {boss}));
  }
  // "fresh1234" was the right password until the hash was overwritten, and "other1234" meets the
  // policy, so the damaged hash is the only cause left.
  EXPECT_EQ(app.err("change_password", change(boss, "fresh1234", "other1234")), "Current password is incorrect");
}

// Was: each command wrote its change and its audit row separately, so a
// failed audit insert left the change stored (and reported the failure).
// Now the change and its audit row commit together or not at all, and the
// session is touched only after the commit.
TEST_F(Accounts, NothingStaysWhenTheAuditRowCannotBeWritten) {
  const std::string ravi = app.add_user({.username = "ravi", .role = "VIEWER"});
  // Without another active owner, demoting or disabling boss would fail on the last-owner rule,
  // and the test would never reach the audit insert it is about.
  app.add_user({.username = "other-owner", .role = "OWNER"});
  app.add_session_row(ravi, "2025-01-01T10:00:00+00:00");
  const std::string hash_before = password_hash_of(boss);
  // Called after the users and the session row are in place, so that just the commands under test
  // run into the refusal.
  app.refuse_audit_rows();

  // Here and below the test asks for some error and not a particular text; what matters is the
  // state left behind.
  EXPECT_NE(app.err("create_user", new_user()), "");
  // boss, ravi and other-owner: the new user's row was rolled back.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM users"), 3);

  EXPECT_NE(app.err("set_user_role", {{"userId", boss}, {"newRole", "VIEWER"}}), "");
  EXPECT_EQ(role_of(boss), "OWNER");
  // The database and the session are checked separately. A session updated before the commit would
  // say VIEWER here while the stored role was still OWNER.
  EXPECT_EQ(current_session()->role, "OWNER");

  EXPECT_NE(app.err("set_user_status", {{"userId", ravi}, {"status", "DISABLED"}}), "");
  EXPECT_EQ(status_of(ravi), "ACTIVE");
  // Disabling also closes open sessions, so this row must be open again after the rollback,
  // together with the ACTIVE status.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM user_sessions WHERE user_id = ?1 AND ended_at IS NULL", {ravi}), 1);
  EXPECT_NE(app.err("set_user_status", {{"userId", boss}, {"status", "DISABLED"}}), "");
  // boss stays logged in because the change to boss's own status was not committed, and the
  // commands below need that session.
  EXPECT_TRUE(current_session());

  EXPECT_NE(app.err("reset_password", {{"userId", boss}, {"newPassword", "fresh1234"}}), "");
  EXPECT_NE(app.err("change_password", {{"userId", boss}, {"currentPassword", kTestPassword}, {"newPassword", "fresh1234"}}),
            "");
  // Both password commands acted on boss, so one comparison covers the two of them.
  EXPECT_EQ(password_hash_of(boss), hash_before);
}

}  // namespace
}  // namespace korva
