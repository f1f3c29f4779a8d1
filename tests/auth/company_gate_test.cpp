/*
 * Checks who may open a company's database through open_company_db and what happens when its file
 * is missing, empty or locked by another writer. The fixture sets up users, companies and
 * memberships in one test app; each test picks a login, may disturb the file on disk, then calls
 * the gate and compares the connection or error. The login is state held by the app, so it must be
 * set before the gate is called.
 */
#include "auth/company_gate.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>

#include "db/master_db.h"
#include "support/test_app.h"

namespace korva {
namespace {

using testing::TestApp;

class CompanyGate : public ::testing::Test {
 protected:
  void SetUp() override {
    // The three users share the global role OWNER, so a refusal for two of them shows that this
    // role does not replace an active membership in the company.
    member_ = f_.add_user({.username = "asha", .role = "OWNER"});
    outsider_ = f_.add_user({.username = "ravi", .role = "OWNER"});
    revoked_ = f_.add_user({.username = "meena", .role = "OWNER"});
    active_ = f_.add_company({.name = "Shakti Traders", .with_file = true});
    // This company has a file and member_ belongs to it, which leaves the inactive flag as the
    // reason for the refusal.
    inactive_ = f_.add_company({.name = "Closed Co", .active = false, .with_file = true});
    f_.add_membership(member_, active_, "ACCOUNTANT");
    f_.add_membership(member_, inactive_, "ACCOUNTANT");
    f_.add_membership(revoked_, active_, "ACCOUNTANT", "INACTIVE");
  }
  TestApp f_;
  std::string member_, outsider_, revoked_, active_, inactive_;
};

TEST_F(CompanyGate, AnswersInTheOrderCompanyThenSessionThenMembership) {
  const std::string unknown = "0f0f0f0f-0000-4000-8000-000000000000";
  std::string upper = active_;
  // toupper is undefined for negative values, hence the cast through unsigned char.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  struct Case {
    const char* name;
    std::optional<std::string> user;  // logged-in user, if any
    std::string company;
    std::optional<AppError> expected;  // none: the gate opens
  };
  // Cases that would fail two checks fix the order: an unknown company with nobody logged in
  // answers "not found", not "Authentication required.", so the company is looked up first.
  const Case cases[] = {
      {"member opens an active company", member_, active_, std::nullopt},
      {"unknown company, nobody logged in", std::nullopt, unknown,
       AppError::not_found("Company " + unknown + " not found")},
      {"inactive company, even for a member", member_, inactive_,
       AppError::not_found("Company " + inactive_ + " not found")},
      {"the id is compared exactly", member_, upper, AppError::not_found("Company " + upper + " not found")},
      {"path-like id never reaches the disk", member_, "../master", AppError::not_found("Company ../master not found")},
      {"nobody logged in", std::nullopt, active_, AppError::validation("Authentication required.")},
      {"no membership", outsider_, active_, AppError::validation("You do not have access to this company.")},
      {"revoked membership", revoked_, active_, AppError::validation("You do not have access to this company.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.user) {
      f_.log_in(*c.user);
    } else {
      // The app is shared by the cases, so the login of an earlier one would otherwise carry over.
      f_.log_out();
    }
    auto conn = open_company_db(f_.state(), c.company);
    if (!c.expected) {
      ASSERT_TRUE(conn.has_value()) << conn.error().debug() << " " << conn.error().source();
      // SQLite holds both settings per connection, not in the file, so they have to be applied on
      // each open.
      EXPECT_EQ(*conn->query_i64("PRAGMA foreign_keys"), 1);
      EXPECT_EQ(*conn->query_i64("PRAGMA busy_timeout"), 5000);
    } else {
      ASSERT_FALSE(conn.has_value());
      EXPECT_EQ(conn.error(), *c.expected) << conn.error().debug();
    }
  }
}

TEST_F(CompanyGate, MissingFileIsAnErrorAndIsNeverRecreated) {
  // Books that vanished must not come back as an empty company.
  f_.log_in(member_);
  // Only the file goes; the company stays registered, which is why the error can still give its
  // name.
  std::filesystem::remove(f_.company_file(active_));
  auto conn = open_company_db(f_.state(), active_);
  ASSERT_FALSE(conn.has_value());
  EXPECT_EQ(conn.error(), AppError::not_found("The books of Shakti Traders are missing from the data folder. "
                                              "Restore them from a backup."));
  EXPECT_FALSE(std::filesystem::exists(f_.company_file(active_)));
  auto problem = check_company_databases(f_.state());
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(problem->category, "MISSING_COMPANY_DB");
}

TEST_F(CompanyGate, EmptyFileIsRefusedNotTurnedIntoANewCompany) {
  f_.log_in(member_);
  // SQLite takes a zero-length file for a valid empty database, so opening alone would not reveal
  // the loss.
  std::filesystem::resize_file(f_.company_file(active_), 0);
  auto conn = open_company_db(f_.state(), active_);
  ASSERT_FALSE(conn.has_value());
  EXPECT_EQ(conn.error().kind(), AppErrorKind::Db);
  EXPECT_EQ(std::filesystem::file_size(f_.company_file(active_)), 0u);
}

TEST_F(CompanyGate, OpeningACompleteFileTakesNoWriteLock) {
  // Another writer (the Team Mode server, say) holds the write lock; opening
  // a company whose file needs nothing must not wait for it.
  f_.log_in(member_);
  auto writer = *db::Connection::open(f_.company_file(active_), db::kOpenReadWrite);
  // BEGIN IMMEDIATE takes the write lock at once; a plain BEGIN would wait until the first write.
  ASSERT_TRUE(writer.exec_script("BEGIN IMMEDIATE"));
  const auto start = std::chrono::steady_clock::now();
  auto conn = open_company_db(f_.state(), active_);
  ASSERT_TRUE(conn.has_value()) << conn.error().source();
  // The limit must stay below the 5000 ms busy timeout, or an open that waited for the lock could
  // pass.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));  // did not sit out the busy timeout
  ASSERT_TRUE(writer.exec_script("ROLLBACK"));
}

}  // namespace
}  // namespace korva
