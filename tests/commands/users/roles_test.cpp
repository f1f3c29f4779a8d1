/*
 * Covers the role commands: the fixed module and action catalogues, listing roles, reading and
 * replacing their grants, and creating custom roles. Grants are sent as module and action pairs
 * and read back as objects, after unknown pairs and duplicates are dropped and VIEW is added.
 * Built-in roles can be read but not edited. The last test reads the grants a user has through a
 * company membership, which are separate from the global role.
 */
#include "commands/users/roles.h"

#include <gtest/gtest.h>

#include "auth/session.h"
#include "support/permission_fixture.h"

namespace korva {
namespace {

using nlohmann::json;
using testing::AuditRow;
using testing::Scope;
using testing::TestApp;

constexpr const char* kBuiltinText = "Built-in roles cannot be edited in this version — create a custom role instead";

class Roles : public ::testing::Test {
 protected:
  void SetUp() override {
    app.add_user({.username = "owner", .role = "OWNER"});
    app.log_in_with_password("owner");
  }
  // The ROLE rows of the master log as "role|ACTION|summary|by", oldest first.
  std::vector<std::string> audit_rows() {
    std::vector<std::string> out;
    // Filtering on ROLE keeps entries about other entities out of the comparison; a missing id or
    // performer becomes an empty field.
    for (const AuditRow& r : app.master_audit_rows({.entity_type = "ROLE"}))
      out.push_back(r.entity_id.value_or("") + "|" + r.action + "|" + r.summary + "|" + r.performed_by.value_or(""));
    return out;
  }
  TestApp app;
};

// Builds the form the commands take, a grant as a two-element array: {{"ITEMS", "EDIT"}} becomes
// [["ITEMS","EDIT"]].
json grants(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  json out = json::array();
  for (auto [m, a] : pairs) out.push_back({m, a});
  return out;
}

TEST(RoleCatalogue, AnswersWithoutStateOrLogin) {
  TestApp app;
  const json modules = app.ok("get_module_catalog");
  ASSERT_EQ(modules.size(), 45u);
  EXPECT_EQ(modules.front(), "DASHBOARD");
  EXPECT_EQ(modules[29], "USER_MANAGEMENT");
  EXPECT_EQ(modules.back(), "TAX_SETTINGS");
  EXPECT_EQ(app.call("get_action_catalog").body,
            R"(["VIEW","CREATE","EDIT","POST","CANCEL","ARCHIVE","PRINT","EXPORT","APPROVE","FILE"])");
  // No application state at all.
  auto reply = dispatch_invoke(command_registry(), ManagedState{}, "get_module_catalog", Payload{});
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->ok);
}

TEST(RoleCommands, NeedALogin) {
  TestApp app;
  const std::pair<const char*, json> calls[] = {
      {"list_roles", json::object()},
      {"get_role_permissions", {{"roleId", "OWNER"}}},
      {"create_custom_role", {{"name", "Store Manager"}, {"grants", json::array()}}},
      {"update_role_permissions", {{"roleId", "X"}, {"grants", json::array()}}},
  };
  // The role X does not exist, yet the login error comes back for it as well: the session is
  // checked before the role is looked up.
  for (const auto& [command, args] : calls) EXPECT_EQ(app.err(command, args), "Authentication required.") << command;
}

TEST(RoleCommands, RefuseAGlobalRoleWithoutTheirGrant) {
  testing::expect_permission_refusals({
      {"list_roles", "ROLE_MANAGEMENT", "VIEW"},
      {"get_role_permissions", "ROLE_MANAGEMENT", "VIEW", Scope::Global,
       [](const std::string&) { return json{{"roleId", "OWNER"}}; }},
      {"create_custom_role", "ROLE_MANAGEMENT", "CREATE", Scope::Global,
       [](const std::string&) { return json{{"name", "Store Manager"}, {"grants", json::array()}}; }},
      {"update_role_permissions", "ROLE_MANAGEMENT", "EDIT", Scope::Global,
       [](const std::string&) { return json{{"roleId", "VIEWER"}, {"grants", json::array()}}; }},
  });
}

TEST_F(Roles, BuiltInRolesHoldTheirExactGrantCounts) {
  // OWNER and ADMIN hold the full grid: 45 modules times 10 actions gives 450.
  const std::pair<const char*, size_t> expected[] = {{"OWNER", 450},     {"ADMIN", 450},         {"ACCOUNTANT", 177},
                                                     {"SALES_USER", 18}, {"PURCHASE_USER", 23}, {"VIEWER", 64}};
  for (auto [role, n] : expected) EXPECT_EQ(app.ok("get_role_permissions", {{"roleId", role}}).size(), n) << role;
  // Reading an unknown role gives an empty list, whereas editing one fails with "Role not found".
  EXPECT_EQ(app.ok("get_role_permissions", {{"roleId", "NO_SUCH_ROLE"}}), json::array());
  const json sales = app.ok("get_role_permissions", {{"roleId", "SALES_USER"}});
  EXPECT_NE(std::find(sales.begin(), sales.end(), json{{"module", "SALES"}, {"action", "POST"}}), sales.end());
}

TEST_F(Roles, ListBuiltInFirstThenCustomByNameInAnyCase) {
  // The two are created in reverse of the expected order, so creation order cannot pass for name
  // order. An explicit null description and a missing one are both accepted.
  app.ok("create_custom_role", {{"name", "zeta"}, {"description", nullptr}, {"grants", json::array()}});
  app.ok("create_custom_role", {{"name", "Alpha"}, {"grants", json::array()}});
  const Reply reply = app.call("list_roles");
  const json roles = json::parse(reply.body);
  std::vector<std::string> ids;
  for (const json& r : roles) ids.push_back(r["id"]);
  // ALPHA follows VIEWER because built-in roles come first whatever their names.
  EXPECT_EQ(ids, (std::vector<std::string>{"ACCOUNTANT", "ADMIN", "OWNER", "PURCHASE_USER", "SALES_USER", "VIEWER",
                                           "ALPHA", "ZETA"}));
  EXPECT_TRUE(reply.body.starts_with(
      R"([{"id":"ACCOUNTANT","name":"ACCOUNTANT","description":"Day-to-day accounting, GST, and reports","is_builtin":true},)"));
  EXPECT_TRUE(reply.body.ends_with(R"({"id":"ZETA","name":"zeta","description":null,"is_builtin":false}])"));
}

TEST_F(Roles, CreateCustomRoleNamesItsIdAndAuditsTwice) {
  // Trimming covers Unicode space, here U+3000. The id is the trimmed name in upper case with the
  // inner space as an underscore, while the description keeps its outer spaces.
  const Reply reply = app.call("create_custom_role", {{"name", "  store manager \u3000"},
                                                      {"description", " Runs the store "},
                                                      {"grants", grants({{"ITEMS", "EDIT"}})}});
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(reply.body,
            R"({"id":"STORE_MANAGER","name":"store manager","description":" Runs the store ","is_builtin":false})");
  // VIEW was not asked for: the grant of another action on the module brings it along.
  EXPECT_EQ(app.ok("get_role_permissions", {{"roleId", "STORE_MANAGER"}}),
            json::parse(R"([{"module":"ITEMS","action":"EDIT"},{"module":"ITEMS","action":"VIEW"}])"));
  // Creating a role also logs the writing of its grants, and that row comes first.
  EXPECT_EQ(audit_rows(), (std::vector<std::string>{"STORE_MANAGER|ROLE_UPDATED|Role permissions updated|owner",
                                                    "STORE_MANAGER|ROLE_CREATED|Custom role 'store manager' created|owner"}));
  // Full Unicode upper-casing for the id.
  EXPECT_EQ(app.ok("create_custom_role", {{"name", "Straße Team"}, {"grants", json::array()}})["id"], "STRASSE_TEAM");
}

TEST_F(Roles, CreateCustomRoleRefusals) {
  app.ok("create_custom_role", {{"name", "Store Manager"}, {"grants", json::array()}});
  // The error quotes the name after trimming, so the leading space of " STORE manager" is gone
  // while its case stays.
  const std::pair<const char*, const char*> cases[] = {
      {"", "Role name is required"},
      {" \t ", "Role name is required"},
      {"Owner", "A role named 'Owner' already exists"},                  // a built-in role's name, any case
      {"Sales User", "A role named 'Sales User' already exists"},        // the id SALES_USER is taken
      {" STORE manager", "A role named 'STORE manager' already exists"},  // same name in another case
  };
  for (auto [name, error] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(app.err("create_custom_role", {{"name", name}, {"grants", json::array()}}), error);
  }
  // A grant array of one element fails while the arguments are decoded, so no role is made.
  EXPECT_EQ(app.err("create_custom_role", {{"name", "X"}, {"grants", json::array({json::array({"SALES"})})}}),
            "invalid args `grants` for command `create_custom_role`: invalid length 1, expected struct RolePermission "
            "with 2 elements");
  auto m = app.state().master.lock();
  // Just the first Store Manager exists; the refused calls added nothing.
  EXPECT_EQ(*m->query_i64("SELECT COUNT(*) FROM roles WHERE is_builtin = 0"), 1);
}

TEST_F(Roles, GrantsAreFilteredDeduplicatedAndBringView) {
  app.ok("create_custom_role", {{"name", "Clerk"}, {"grants", json::array()}});
  // A role may hold no grants; the implied VIEW comes with a grant, not with the role.
  EXPECT_EQ(app.ok("get_role_permissions", {{"roleId", "CLERK"}}), json::array());
  // Of the five pairs one survives: the second SALES/POST is a duplicate, BOGUS is no module, and
  // "post" and "sales" fail because matching is by exact case. The VIEW read back below is
  // therefore the implied one, not the pair sent with "sales".
  const Reply reply = app.call(
      "update_role_permissions",
      {{"roleId", "CLERK"},
       {"grants", grants({{"SALES", "POST"}, {"SALES", "POST"}, {"BOGUS", "VIEW"}, {"SALES", "post"}, {"sales", "VIEW"}})}});
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.body, "null");
  EXPECT_EQ(app.ok("get_role_permissions", {{"roleId", "CLERK"}}),
            json::parse(R"([{"module":"SALES","action":"POST"},{"module":"SALES","action":"VIEW"}])"));

  // Replaced as a whole; an empty list leaves nothing.
  app.ok("update_role_permissions", {{"roleId", "CLERK"}, {"grants", grants({{"ITEMS", "VIEW"}})}});
  EXPECT_EQ(app.ok("get_role_permissions", {{"roleId", "CLERK"}}),
            json::parse(R"([{"module":"ITEMS","action":"VIEW"}])"));
  app.ok("update_role_permissions", {{"roleId", "CLERK"}, {"grants", json::array()}});
  EXPECT_EQ(app.ok("get_role_permissions", {{"roleId", "CLERK"}}), json::array());
}

TEST_F(Roles, BuiltInAndUnknownRolesCannotBeEdited) {
  EXPECT_EQ(app.err("update_role_permissions", {{"roleId", "ADMIN"}, {"grants", json::array()}}), kBuiltinText);
  // The refused empty list did not wipe the grants of ADMIN.
  EXPECT_EQ(app.ok("get_role_permissions", {{"roleId", "ADMIN"}}).size(), 450u);
  EXPECT_EQ(app.err("update_role_permissions", {{"roleId", "NOPE"}, {"grants", json::array()}}), "Role not found");
  // Ids match by exact case, so "admin" is an unknown role and does not get the built-in text.
  EXPECT_EQ(app.err("update_role_permissions", {{"roleId", "admin"}, {"grants", json::array()}}), "Role not found");
  EXPECT_TRUE(audit_rows().empty());
}

TEST(MyCompanyRolePermissions, AreTheGrantsOfTheActiveMembership) {
  TestApp app;
  const std::string company = app.add_company({.name = "Asha Traders"});
  const std::string ravi = app.add_user({.username = "ravi", .role = "OWNER"});
  const json args = {{"companyId", company}};

  // Where get_role_permissions demands a login, this command answers with an empty list.
  EXPECT_EQ(app.ok("get_my_company_role_permissions", args), json::array());  // logged out
  app.log_in_with_password("ravi");
  EXPECT_EQ(app.ok("get_my_company_role_permissions", args), json::array());  // no membership
  app.add_membership(ravi, company, "SALES_USER");
  // The global OWNER role would give 450; 18 is the SALES_USER count.
  EXPECT_EQ(app.ok("get_my_company_role_permissions", args).size(), 18u);  // the company role, not the global one
  // The same role in an INACTIVE membership gives nothing, so the status matters as well.
  app.add_membership(ravi, company, "SALES_USER", "INACTIVE");
  EXPECT_EQ(app.ok("get_my_company_role_permissions", args), json::array());
}

}  // namespace
}  // namespace korva
