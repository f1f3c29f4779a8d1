// The company gate of a command whose rows live on the master file (bound
// with `.master_file`): the gate's checks in their order, a company that is
// registered but deactivated still served, the company's file never opened,
// and the write standing or falling with its audit row.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_app.h"

namespace korva::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct MasterFileGate : ::testing::Test {
  void SetUp() override {
    owner = app.add_user({.username = "owner", .role = "OWNER"});
    // No file: a master-file command must never need (or make) one.
    company = app.add_company({.name = "Acme", .owner = owner});
    app.log_in(owner);
  }

  json switch_args(const std::string& id) { return {{"companyId", id}, {"enabled", true}}; }

  TestApp app;
  std::string owner, company;
};

TEST_F(MasterFileGate, RefusalsInTheGatesOrder) {
  const std::string unknown = "00000000-0000-4000-8000-000000000000";
  const std::string outsider = app.add_user({.username = "outsider", .role = "OWNER"});
  struct Case {
    const char* who;
    std::optional<std::string> user;
    std::string company;
    std::string expected;
  };
  const Case cases[] = {
      {"nobody, unknown company", std::nullopt, unknown, "Company " + unknown + " not found"},
      {"nobody, known company", std::nullopt, company, "Authentication required."},
      {"outsider, unknown company", outsider, unknown, "Company " + unknown + " not found"},
      {"outsider, known company", outsider, company, "You do not have access to this company."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    if (c.user)
      app.log_in(*c.user);
    else
      app.log_out();
    EXPECT_EQ(app.err("set_tds_enabled", switch_args(c.company)), c.expected);
    EXPECT_EQ(app.err("list_financial_years", {{"companyId", c.company}}), c.expected);
  }
  EXPECT_EQ(app.count("SELECT tds_enabled FROM companies WHERE id = ?1", {company}), 0);
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_log WHERE action = 'SETTINGS_UPDATED'"), 0);
}

TEST_F(MasterFileGate, ADeactivatedCompanyIsServedWithoutItsFile) {
  app.exec("UPDATE companies SET is_active = 0 WHERE id = ?1", {company});
  app.ok("set_tds_enabled", switch_args(company));
  EXPECT_EQ(app.count("SELECT tds_enabled FROM companies WHERE id = ?1", {company}), 1);
  EXPECT_TRUE(app.ok("list_financial_years", {{"companyId", company}}).is_array());
  EXPECT_FALSE(fs::exists(app.company_file(company)));
}

TEST_F(MasterFileGate, TheWriteFallsWithItsAuditRow) {
  app.refuse_audit_rows();
  EXPECT_FALSE(app.call("set_tds_enabled", switch_args(company)).ok);
  EXPECT_EQ(app.count("SELECT tds_enabled FROM companies WHERE id = ?1", {company}), 0);
}

}  // namespace
}  // namespace korva::testing
