// A whole application on a fresh data folder, called through the dispatcher
// with JSON exactly as the page calls it, and the rows a test plants in it or
// reads back from it.
//
//   TestApp app;
//   const std::string asha = app.add_user({.username = "asha", .role = "OWNER"});
//   const std::string acme = app.add_company({.name = "Acme", .with_file = true, .owner = asha});
//   app.log_in(asha);
//   auto info = app.ok("get_session_info");            // the parsed result
//   EXPECT_EQ(app.err("login", {{"identifier", "x"}, {"password", "y"}}),
//             "Invalid username or password");          // the error text
//
// Users, companies and memberships are written straight into the master
// database: the commands that make them have their own tests. Logging in by
// `log_in` sets the session from the users row; `log_in_with_password` goes
// through the login command.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_paths.h"
#include "dispatch/dispatcher.h"
#include "app/setup.h"
#include "auth/password.h"
#include "auth/session.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "auth/company_gate.h"
#include "db/sqlite.h"
#include "support/temp_dir.h"

namespace korva::testing {

// The password of every account made here.
inline constexpr const char* kTestPassword = "Secret123";

// What every database failure answers the page.
inline constexpr const char* kDbText = "Something went wrong while accessing your data. Please try again.";

// One Argon2 computation for all test accounts.
const std::string& test_password_hash();

struct UserSpec {
  std::string username;
  std::string role = "VIEWER";
  std::string status = "ACTIVE";
  std::optional<std::string> display_name;  // "User <username>" when none
  std::optional<std::string> email;
  std::optional<std::string> phone;
  std::optional<std::string> password_hash;  // test_password_hash() when none
};

struct CompanySpec {
  std::string name;
  bool active = true;
  std::optional<std::string> id;     // a new id when none
  bool with_file = false;            // also its database file, made as company creation makes it
  std::optional<std::string> owner;  // a user given an ACTIVE OWNER membership
};

// One row of an audit log, the master's or a company file's.
struct AuditRow {
  std::string entity_type;
  std::optional<std::string> entity_id;
  std::string action;
  std::string summary;
  std::optional<std::string> performed_by;
  bool operator==(const AuditRow&) const = default;
};

std::ostream& operator<<(std::ostream& os, const AuditRow& r);

// Which rows of the master audit log to read; every row when left empty.
struct AuditFilter {
  std::optional<std::string> company_id;
  std::optional<std::string> entity_type;
  bool logins = true;  // false leaves out the LOGIN_ rows
};

// The rows as "ACTION|summary", in their order.
std::vector<std::string> action_summaries(const std::vector<AuditRow>& rows);

class TestApp {
 public:
  TestApp();
  ~TestApp();
  TestApp(const TestApp&) = delete;
  TestApp& operator=(const TestApp&) = delete;

  // ---- calls through the dispatcher ----

  // Any reply, as the bridge would send it.
  Reply call(std::string_view command, const nlohmann::json& args = nlohmann::json::object());

  // The parsed result of a call that must succeed.
  nlohmann::json ok(std::string_view command, const nlohmann::json& args = nlohmann::json::object());

  // The error text of a call that must fail.
  std::string err(std::string_view command, const nlohmann::json& args = nlohmann::json::object());

  AppState& state() { return *setup_.app; }
  const AppPaths& paths() const { return setup_.startup->paths; }
  const std::filesystem::path& data_dir() const { return dir_.path(); }

  // A new start of the program on the same data folder: state is rebuilt and
  // nobody is logged in.
  void restart();

  // ---- users, companies and memberships, written directly ----

  // A users row; returns its id.
  std::string add_user(const UserSpec& u);

  // A companies row, with its file and its owner when the CompanySpec asks; returns its id.
  std::string add_company(const CompanySpec& c);

  // Sets the user's membership of the company, replacing any.
  void add_membership(const std::string& user_id, const std::string& company_id, const std::string& role_id,
                      const std::string& status = "ACTIVE");

  // A user_sessions row; returns its id (or `id` when given).
  std::string add_session_row(const std::string& user_id, const std::string& started_at,
                              std::optional<std::string> ended_at = std::nullopt,
                              std::optional<std::string> device_name = std::nullopt,
                              std::optional<std::string> id = std::nullopt);

  // ---- who is logged in ----

  // The session a login of this user makes, set directly from the users row.
  void log_in(const std::string& user_id);

  void log_out();

  // Logs in through the login command, with the password of every test account.
  void log_in_with_password(const std::string& username);

  // A fresh OWNER user, logged in; returns its id.
  std::string log_in_new_owner(const std::string& username = "owner");

  // Creates a company through the command as the logged-in user; returns its id.
  std::string create_company(const std::string& name, nlohmann::json extra = nlohmann::json::object());

  // ---- the master database, read and written directly ----

  void exec(std::string_view sql, db::Params params = {});

  int64_t count(std::string_view sql, db::Params params = {});

  std::optional<std::string> text(std::string_view sql, db::Params params = {});

  // The master audit rows the filter picks, oldest first.
  std::vector<AuditRow> master_audit_rows(const AuditFilter& filter = {});

  // The master audit rows of a company as "ACTION|summary", oldest first.
  std::vector<std::string> audit(const std::string& company_id);

  // ---- a company's file, opened straight (no gate) ----

  std::filesystem::path company_file(const std::string& company_id) const;

  db::Connection company_db(const std::string& company_id);

  // Every audit row of the company's file, oldest first.
  std::vector<AuditRow> company_audit_rows(const std::string& company_id);

  // From now on every audit row written to the master database, or with a
  // company to that company's file, fails: a write and its audit row must
  // stand or fall together.
  void refuse_audit_rows(const std::optional<std::string>& company_id = std::nullopt);

 private:
  void start();

  static std::vector<AuditRow> read_audit_rows(const db::Connection& db, std::string_view sql, db::Params params);

  TempDir dir_;
  SetupOutcome setup_;
};

// The master log's USER rows other than logins, oldest first: the rows the
// account commands write.
std::vector<AuditRow> account_audit_rows(TestApp& app);

}  // namespace korva::testing
