// Company access through the dispatcher: memberships, the last-Owner rule,
// the user's own list and the back-fill at start.
#include <gtest/gtest.h>

#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

using nlohmann::json;

constexpr const char* kLastOwner = "At least one active Owner is required for this company.";

// Gives a test one logged-in Owner and one company. The user must be logged in before
// create_company runs; the tests rely on the creator then holding an active OWNER membership,
// which makes that user the last Owner until a second is granted access.
struct AccessApp : TestApp {
  std::string owner, company;
  AccessApp() {
    owner = add_user({.username = "owner", .role = "OWNER", .display_name = "owner"});
    log_in(owner);
    company = create_company("Acme");
  }
  // Leaves the roleId key out altogether when no role is passed, so one helper fits revoke, which
  // takes no role, as well as grant and change.
  json args(const std::string& user, std::optional<std::string> role = std::nullopt) {
    json a = {{"companyId", company}, {"userId", user}};
    if (role) a["roleId"] = *role;
    return a;
  }
  // Joins role and status into one string such as "OWNER/INACTIVE", so one comparison checks both.
  // An empty optional means that no row exists, unlike a revoked membership, whose row stays.
  std::optional<std::string> membership(const std::string& user) {
    return text("SELECT role_id || '/' || status FROM user_company_roles WHERE user_id = ?1 AND company_id = ?2",
                {user, company});
  }
};

TEST(CompanyAccess, RevokingKeepsAnActiveOwner) {
  AccessApp app;
  EXPECT_EQ(app.err("revoke_company_access", app.args(app.owner)), kLastOwner);

  // The OWNER role given here is the global one and brings no membership, so this user counts as
  // an Owner of the company only after the grant on the next line.
  const std::string second = app.add_user({.username = "second", .role = "OWNER"});
  app.ok("grant_company_access", app.args(second, "OWNER"));
  app.ok("revoke_company_access", app.args(app.owner));
  EXPECT_EQ(app.membership(app.owner), "OWNER/INACTIVE");
  EXPECT_EQ(app.audit(app.company).back(), "COMPANY_ACCESS_REVOKED|Company access revoked");

  // Revoked memberships stay in this list, hence two rows. The order ignores case: a user added
  // without a display name gets one like "User second", and byte order would put its capital U
  // before the o of "owner".
  const json list = app.ok("list_company_access", {{"companyId", app.company}});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["display_name"], "owner");  // by display name
  EXPECT_EQ(list[0]["status"], "INACTIVE");
  EXPECT_EQ(list[1]["user_id"], second);
  EXPECT_TRUE(list[1]["email"].is_null());

  // The revoked owner can no longer open the company.
  EXPECT_EQ(app.err("set_active_company", {{"id", app.company}}), "You do not have access to this company.");
}

// The user is OWNER globally but has no membership here. The reply is still a success, with no row
// and no audit entry written, and the last-Owner rule stays out of play although the company has a
// single active Owner.
TEST(CompanyAccess, RevokingWithoutAnActiveMembershipIsANoOp) {
  AccessApp app;
  const std::string none = app.add_user({.username = "none", .role = "OWNER"});
  const size_t before = app.audit(app.company).size();
  app.ok("revoke_company_access", app.args(none));
  EXPECT_EQ(app.audit(app.company).size(), before);
  EXPECT_FALSE(app.membership(none).has_value());
}

TEST(CompanyAccess, GrantingAgainReactivatesTheSameRow) {
  AccessApp app;
  const std::string user = app.add_user({.username = "clerk", .role = "VIEWER"});
  app.ok("grant_company_access", app.args(user, "VIEWER"));
  // Id and creation time are read before the revoke and compared after the second grant: equal
  // text proves that the row was updated, not deleted and inserted anew.
  const auto row = app.text("SELECT id || '|' || created_at FROM user_company_roles WHERE user_id = ?1", {user});
  app.ok("revoke_company_access", app.args(user));
  app.ok("grant_company_access", app.args(user, "ACCOUNTANT"));
  EXPECT_EQ(app.text("SELECT id || '|' || created_at FROM user_company_roles WHERE user_id = ?1", {user}), row);
  EXPECT_EQ(app.membership(user), "ACCOUNTANT/ACTIVE");
  EXPECT_EQ(app.audit(app.company).back(), "COMPANY_ACCESS_GRANTED|Granted ACCOUNTANT access to this company");

  EXPECT_EQ(app.err("grant_company_access", app.args(user, "NO_SUCH_ROLE")), "Unknown role");
  // Was: an unknown user failed the foreign key with the generic database text.
  EXPECT_EQ(app.err("grant_company_access", app.args("no-such-user", "VIEWER")), "User not found");
}

// Fault: granting another role to the only Owner replaced the role without
// the last-Owner rule, leaving the company with no Owner. Now a grant over an
// active membership keeps the rule of a role change.
TEST(CompanyAccess, GrantCannotDemoteTheLastOwner) {
  AccessApp app;
  EXPECT_EQ(app.err("grant_company_access", app.args(app.owner, "ACCOUNTANT")), kLastOwner);
  EXPECT_EQ(app.membership(app.owner), "OWNER/ACTIVE");
  // Granting OWNER to the last Owner passes, because the company still has an active Owner
  // afterwards.
  app.ok("grant_company_access", app.args(app.owner, "OWNER"));

  const std::string second = app.add_user({.username = "second", .role = "OWNER"});
  app.ok("grant_company_access", app.args(second, "OWNER"));
  app.ok("grant_company_access", app.args(app.owner, "ACCOUNTANT"));
  EXPECT_EQ(app.membership(app.owner), "ACCOUNTANT/ACTIVE");
}

// A role change needs a membership to work on, whereas a grant creates one. Both refuse to demote
// the last Owner.
TEST(CompanyAccess, ChangingTheRole) {
  AccessApp app;
  EXPECT_EQ(app.err("change_company_access_role", app.args(app.owner, "ACCOUNTANT")), kLastOwner);
  // Setting the role already held is accepted and still writes an audit row.
  app.ok("change_company_access_role", app.args(app.owner, "OWNER"));
  EXPECT_EQ(app.audit(app.company).back(), "COMPANY_ACCESS_ROLE_CHANGED|Role changed to OWNER for this company");

  const std::string stranger = app.add_user({.username = "stranger", .role = "OWNER"});
  // The stranger fails on two counts, a bad role and no membership, and the role is reported: it
  // is checked first.
  EXPECT_EQ(app.err("change_company_access_role", app.args(stranger, "NOPE")), "Unknown role");
  EXPECT_EQ(app.err("change_company_access_role", app.args(stranger, "VIEWER")),
            "User does not have access to this company");
}

// A disabled Owner is not an active Owner: changing their role needs two
// active Owners counting them (so it is refused), revoking them needs one
// other active Owner (so it is allowed).
TEST(CompanyAccess, TheTwoOwnerCountsDifferForADisabledOwner) {
  AccessApp app;
  const std::string disabled = app.add_user({.username = "disabled", .role = "OWNER", .status = "DISABLED"});
  // Two OWNER memberships now exist, but one belongs to a disabled account, so the active count is
  // 1: short of the two a role change wants, yet enough for the revoke, where app.owner is the
  // other Owner.
  app.add_membership(disabled, app.company, "OWNER");
  EXPECT_EQ(app.err("change_company_access_role", app.args(disabled, "VIEWER")), kLastOwner);
  app.ok("revoke_company_access", app.args(disabled));
  EXPECT_EQ(app.membership(disabled), "OWNER/INACTIVE");
}

TEST(CompanyAccess, MyAccessListsActiveMembershipsOfActiveCompanies) {
  AccessApp app;
  const std::string beta = app.create_company("beta");
  const std::string gone = app.create_company("Gone");
  const std::string left = app.create_company("Left");
  const std::string second = app.add_user({.username = "second", .role = "OWNER"});
  // Without a second Owner in Left, the revoke below would hit the last-Owner rule.
  app.ok("grant_company_access", {{"companyId", left}, {"userId", second}, {"roleId", "OWNER"}});
  app.ok("revoke_company_access", {{"companyId", left}, {"userId", app.owner}});
  app.ok("deactivate_company", {{"id", gone}});

  // Of four companies two remain: Left drops out through its revoked membership, Gone through
  // being deactivated.
  const json mine = app.ok("list_my_company_access");
  ASSERT_EQ(mine.size(), 2u);
  EXPECT_EQ(mine[0], (json{{"company_id", app.company}, {"company_name", "Acme"}, {"role_id", "OWNER"}}));
  EXPECT_EQ(mine[1]["company_id"], beta);
  clear_session();
  EXPECT_EQ(app.err("list_my_company_access"), "Authentication required.");
}

TEST(CompanyAccess, BackfillAtStartSparesRevokedMemberships) {
  AccessApp app;
  const std::string later = app.add_user({.username = "later", .role = "ACCOUNTANT"});
  const std::string revoked = app.add_user({.username = "revoked", .role = "VIEWER"});
  app.ok("grant_company_access", app.args(revoked, "VIEWER"));
  app.ok("revoke_company_access", app.args(revoked));
  EXPECT_FALSE(app.membership(later).has_value());

  // Both users were added after the app started, so the back-fill has not seen them yet. On
  // restart it gives the first a membership with the global role, ACCOUNTANT, while the existing
  // row, though INACTIVE, keeps the second out of it.
  app.restart();
  EXPECT_EQ(app.membership(later), "ACCOUNTANT/ACTIVE");
  EXPECT_EQ(app.membership(revoked), "VIEWER/INACTIVE");
}

TEST(CompanyAccess, AdministrationChecksTheGlobalRole) {
  auto args = [](const std::string& company) {
    return json{{"companyId", company}, {"userId", "nobody"}, {"roleId", "VIEWER"}};
  };
  // List and revoke get their own argument builders because they take no roleId.
  expect_permission_refusals({
      {"list_company_access", "USER_MANAGEMENT", "VIEW", Scope::Global,
       [](const std::string& company) { return json{{"companyId", company}}; }},
      {"grant_company_access", "USER_MANAGEMENT", "EDIT", Scope::Global, args},
      {"change_company_access_role", "USER_MANAGEMENT", "EDIT", Scope::Global, args},
      {"revoke_company_access", "USER_MANAGEMENT", "EDIT", Scope::Global,
       [](const std::string& company) { return json{{"companyId", company}, {"userId", "nobody"}}; }},
  });
  // The company gate finds the company first (registered, active or not),
  // then asks for the session.
  TestApp app;
  EXPECT_EQ(app.err("list_company_access", {{"companyId", "x"}}), "Company x not found");
  const std::string company = app.add_company({.name = "Guarded Co"});
  EXPECT_EQ(app.err("list_company_access", {{"companyId", company}}), "Authentication required.");
}

}  // namespace
}  // namespace korva::testing
