// The set-up step on a fresh and on a broken data folder.
#include "app/setup.h"

#include <gtest/gtest.h>

#include <fstream>

#include "auth/company_gate.h"
#include "support/test_app.h"

namespace korva::testing {
namespace {

TEST(Setup, FreshFolderHasNoStartupProblemAndAStartAgainCreatesNothing) {
  TestApp app;
  EXPECT_EQ(app.call("get_startup_recovery").body, "null");
  // The second start meets the files the first one made, and must not report them as a problem.
  app.restart();
  EXPECT_EQ(app.call("get_startup_recovery").body, "null");
}

TEST(Setup, FirstBrokenCompanyByIdIsReportedIncludingInactiveOnes) {
  TestApp app;
  const std::string a = "00000000-0000-4000-8000-000000000001", b = "00000000-0000-4000-8000-000000000002";
  {
    auto m = app.state().master.lock();
    // Beta is inserted first and is the only active one, so reporting by insertion order, or
    // skipping inactive companies, would name Beta instead of Alpha.
    for (auto [id, name, active] : {std::tuple{b, "Beta Traders", 1}, std::tuple{a, "Alpha Stores", 0}})
      ASSERT_TRUE(m->execute("INSERT INTO companies (id, name, is_active, created_at, updated_at)"
                             " VALUES (?1, ?2, ?3, '2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00')",
                             {id, name, active}));
  }
  ASSERT_TRUE(create_company_db_file(app.paths(), b));
  // a's file was never made: missing. b's file is replaced by garbage.
  std::ofstream(app.paths().companies_dir / (b + ".db"), std::ios::trunc) << std::string(5000, 'x');
  // Both companies are broken now, yet a single problem is reported: the one with the lower id.
  app.restart();
  EXPECT_EQ(app.call("get_startup_recovery").body,
            R"({"category":"MISSING_COMPANY_DB","company_name":"Alpha Stores","message":"A registered company database is missing.","audit_available":true})");
  // Giving Alpha a proper file removes the first problem. Beta's file still holds 5000 x's, which
  // do not start with SQLite's header, so the next start reports Beta as corrupt, not missing.
  std::filesystem::create_directories(app.paths().companies_dir);
  ASSERT_TRUE(create_company_db_file(app.paths(), a));
  app.restart();
  EXPECT_EQ(app.call("get_startup_recovery").body,
            R"({"category":"CORRUPT_COMPANY_DB","company_name":"Beta Traders","message":"A registered company database could not be opened safely.","audit_available":true})");
}

}  // namespace
}  // namespace korva::testing
