/*
 * Runs the access checks as different callers and compares the exact texts they answer. The first
 * test sets up users whose global and company roles differ, signs each one in for the
 * session-based checks, then passes user ids straight to the Team Mode check. The second takes
 * away the tables the checks read, to show that a failed lookup refuses with an error of its own.
 */
#include "auth/access.h"

#include <gtest/gtest.h>

#include "support/permission_fixture.h"

namespace korva {
namespace {

using testing::TestApp;

// Turns success into "ok", so one string comparison covers both allowed and refused.
std::string outcome(const Status& s) { return s ? "ok" : s.error().message(); }

// Every check's answer for each kind of caller, in the order the checks test:
// session, then membership, then grant.
TEST(AccessChecks, AnswerWithTheirFixedTexts) {
  TestApp app;
  const std::string company = app.add_company({.name = "Asha Traders"});
  // Each signed-in caller gets the same answer for this id as for a real company they do not
  // belong to, so the text does not reveal which companies exist.
  const std::string ghost = new_uuid_v4();  // a company that does not exist
  const std::string viewer = app.add_user({.username = "viewer", .role = "VIEWER"});
  const std::string owner = app.add_user({.username = "owner", .role = "OWNER"});
  const std::string revoked = app.add_user({.username = "revoked", .role = "OWNER"});
  const std::string outsider = app.add_user({.username = "outsider", .role = "OWNER"});
  const std::string disabled = app.add_user({.username = "disabled", .role = "OWNER", .status = "DISABLED"});
  {
    auto m = app.state().master.lock();
    ASSERT_TRUE(m->execute("INSERT INTO roles (id, name, is_builtin, created_at) VALUES ('EMPTY', 'Empty', 0, 't')"));
    // The lower-case names do not match the grant asked for, so the role counts as a membership
    // but allows nothing: access is "ok", CREATE SALES is refused.
    ASSERT_TRUE(m->execute("INSERT INTO role_permissions VALUES ('EMPTY', 'sales', 'create')"));  // case matters
  }
  const std::string empty = app.add_user({.username = "empty", .role = "VIEWER"});
  // The two roles are crossed for viewer and owner, so a check that read the wrong one would fail:
  // viewer may create sales in the company but not view users globally, and owner the reverse.
  app.add_membership(viewer, company, "OWNER");  // global VIEWER, company OWNER
  app.add_membership(owner, company, "VIEWER");  // global OWNER, company VIEWER
  // An inactive membership must answer like none at all: revoked and outsider expect the same
  // texts throughout.
  app.add_membership(revoked, company, "OWNER", "INACTIVE");
  app.add_membership(disabled, company, "OWNER");
  app.add_membership(empty, company, "EMPTY");

  struct Case {
    const char* who;  // nullptr: logged out
    std::string access, company_create, global_view_users, ghost_access;
  };
  const std::string no_access = "You do not have access to this company.";
  // The global check takes no company, so revoked and outsider still pass it through their global
  // OWNER role.
  const Case cases[] = {
      {nullptr, "Authentication required.", "Authentication required.", "Authentication required.",
       "Authentication required."},
      {"viewer", "ok", "ok", "You do not have permission to VIEW USER_MANAGEMENT.", no_access},
      {"owner", "ok", "You do not have permission to CREATE SALES.", "ok", no_access},
      {"revoked", no_access, no_access, "ok", no_access},
      {"outsider", no_access, no_access, "ok", no_access},
      {"empty", "ok", "You do not have permission to CREATE SALES.",
       "You do not have permission to VIEW USER_MANAGEMENT.", no_access},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who ? c.who : "logged out");
    // Drops the previous row's user; without this the logged-out case would depend on its place in
    // the table.
    clear_session();
    if (c.who) app.log_in_with_password(c.who);
    // Taken after the sign-in and released at the end of each pass, so no sign-in runs while the
    // test holds the master connection.
    auto m = app.state().master.lock();
    EXPECT_EQ(outcome(require_company_access(*m, company)), c.access);
    EXPECT_EQ(outcome(require_company_permission(*m, company, Grant{Module::Sales, Action::Create})), c.company_create);
    EXPECT_EQ(outcome(require_permission(*m, Grant{Module::UserManagement, Action::View})), c.global_view_users);
    EXPECT_EQ(outcome(require_company_access(*m, ghost)), c.ghost_access);
  }

  // The Team Mode check ignores the session and re-reads the user.
  clear_session();
  auto m = app.state().master.lock();
  // A missing, unknown or disabled user and one without an active membership all get
  // AUTH_REQUIRED. Only a member whose company role lacks the grant is told which permission is
  // missing, as owner is.
  const std::pair<std::optional<std::string>, std::string> team[] = {
      {std::nullopt, "AUTH_REQUIRED"},
      {new_uuid_v4(), "AUTH_REQUIRED"},  // no such user
      {disabled, "AUTH_REQUIRED"},
      {revoked, "AUTH_REQUIRED"},
      {outsider, "AUTH_REQUIRED"},
      {owner, "You do not have permission to CREATE SALES."},
      {viewer, "ok"},
  };
  for (const auto& [user, expected] : team)
    EXPECT_EQ(outcome(team_require_permission(*m, user, company, Grant{Module::Sales, Action::Create})), expected)
        << user.value_or("none");
}

TEST(AccessChecks, AFailingLookupRefusesWithTheDatabaseError) {
  TestApp app;
  const std::string user = app.add_user({.username = "asha", .role = "OWNER"});
  app.log_in_with_password("asha");
  auto m = app.state().master.lock();
  // Dropped after the sign-in, so the session is already in place and the checks get as far as
  // their lookups.
  ASSERT_TRUE(m->exec_script("DROP TABLE user_company_roles; DROP TABLE role_permissions;"));
  const std::string db_text = "Something went wrong while accessing your data. Please try again.";
  // No company "c1" was added, yet the answer is the database text and not the no-access one: a
  // lookup that fails is kept apart from one that finds nothing.
  EXPECT_EQ(outcome(require_company_access(*m, "c1")), db_text);
  EXPECT_EQ(outcome(require_permission(*m, Grant{Module::UserManagement, Action::View})), db_text);
  EXPECT_EQ(outcome(team_require_permission(*m, user, "c1", Grant{Module::Sales, Action::Create})), db_text);
}

}  // namespace
}  // namespace korva
