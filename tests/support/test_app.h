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

// One Argon2 computation for all test accounts.
inline const std::string& test_password_hash() {
  static const std::string hash = *hash_password(kTestPassword);
  return hash;
}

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

inline std::ostream& operator<<(std::ostream& os, const AuditRow& r) {
  return os << "{" << r.entity_type << ", " << r.entity_id.value_or("null") << ", " << r.action << ", " << r.summary
            << ", " << r.performed_by.value_or("null") << "}";
}

// Which rows of the master audit log to read; every row when left empty.
struct AuditFilter {
  std::optional<std::string> company_id;
  std::optional<std::string> entity_type;
  bool logins = true;  // false leaves out the LOGIN_ rows
};

// The rows as "ACTION|summary", in their order.
inline std::vector<std::string> action_summaries(const std::vector<AuditRow>& rows) {
  std::vector<std::string> out;
  for (const AuditRow& r : rows) out.push_back(r.action + "|" + r.summary);
  return out;
}

class TestApp {
 public:
  TestApp() { start(); }
  ~TestApp() { clear_session(); }
  TestApp(const TestApp&) = delete;
  TestApp& operator=(const TestApp&) = delete;

  // ---- calls through the dispatcher ----

  // Any reply, as the bridge would send it.
  Reply call(std::string_view command, const nlohmann::json& args = nlohmann::json::object()) {
    auto reply = dispatch_invoke(command_registry(), setup_.managed(), command, Payload::object(args));
    EXPECT_TRUE(reply.has_value()) << "no command " << command;
    return reply ? *reply : Reply{};
  }

  // The parsed result of a call that must succeed.
  nlohmann::json ok(std::string_view command, const nlohmann::json& args = nlohmann::json::object()) {
    Reply r = call(command, args);
    EXPECT_TRUE(r.ok) << command << " failed: " << r.body;
    return nlohmann::json::parse(r.body);
  }

  // The error text of a call that must fail.
  std::string err(std::string_view command, const nlohmann::json& args = nlohmann::json::object()) {
    Reply r = call(command, args);
    EXPECT_FALSE(r.ok) << command << " succeeded: " << r.body;
    auto v = nlohmann::json::parse(r.body);
    return v.is_string() ? v.get<std::string>() : r.body;
  }

  AppState& state() { return *setup_.app; }
  const AppPaths& paths() const { return setup_.startup->paths; }
  const std::filesystem::path& data_dir() const { return dir_.path(); }

  // A new start of the program on the same data folder: state is rebuilt and
  // nobody is logged in.
  void restart() {
    setup_ = SetupOutcome{};
    start();
  }

  // ---- users, companies and memberships, written directly ----

  // A users row; returns its id.
  std::string add_user(const UserSpec& u) {
    const std::string id = new_uuid_v4();
    exec("INSERT INTO users (id, username, display_name, role, password_hash, status, email, phone, created_at,"
         " updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9)",
         {id, u.username, u.display_name.value_or("User " + u.username), u.role,
          u.password_hash.value_or(test_password_hash()), u.status, u.email, u.phone, now_rfc3339()});
    return id;
  }

  // A companies row, with its file and its owner when the CompanySpec asks; returns its id.
  std::string add_company(const CompanySpec& c) {
    const std::string id = c.id.value_or(new_uuid_v4());
    exec("INSERT INTO companies (id, name, is_active, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?4)",
         {id, c.name, c.active ? 1 : 0, now_rfc3339()});
    if (c.with_file) {
      auto conn = create_company_db_file(paths(), id);
      EXPECT_TRUE(conn.has_value()) << conn.error().debug();
    }
    if (c.owner) add_membership(*c.owner, id, "OWNER");
    return id;
  }

  // Sets the user's membership of the company, replacing any.
  void add_membership(const std::string& user_id, const std::string& company_id, const std::string& role_id,
                      const std::string& status = "ACTIVE") {
    exec("INSERT INTO user_company_roles (id, user_id, company_id, role_id, status, created_at, updated_at)"
         " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)"
         " ON CONFLICT(user_id, company_id) DO UPDATE SET role_id = excluded.role_id, status = excluded.status",
         {new_uuid_v4(), user_id, company_id, role_id, status, now_rfc3339()});
  }

  // A user_sessions row; returns its id (or `id` when given).
  std::string add_session_row(const std::string& user_id, const std::string& started_at,
                              std::optional<std::string> ended_at = std::nullopt,
                              std::optional<std::string> device_name = std::nullopt,
                              std::optional<std::string> id = std::nullopt) {
    const std::string sid = id.value_or(new_uuid_v4());
    exec("INSERT INTO user_sessions (id, user_id, started_at, ended_at, device_id, device_name)"
         " VALUES (?1, ?2, ?3, ?4, 'device-1', ?5)",
         {sid, user_id, started_at, ended_at, device_name});
    return sid;
  }

  // ---- who is logged in ----

  // The session a login of this user makes, set directly from the users row.
  void log_in(const std::string& user_id) {
    auto m = state().master.lock();
    auto session = m->query_one("SELECT username, display_name, role FROM users WHERE id = ?1", {user_id},
                                [&](const db::Row& r) -> Result<Session> {
                                  return Session{user_id, TRY(r.text(0)), TRY(r.text(1)), TRY(r.text(2))};
                                });
    ASSERT_TRUE(session.has_value()) << "no user " << user_id << ": " << session.error().debug();
    set_session(std::move(*session));
  }

  void log_out() { clear_session(); }

  // Logs in through the login command, with the password of every test account.
  void log_in_with_password(const std::string& username) {
    ok("login", {{"identifier", username}, {"password", kTestPassword}});
  }

  // A fresh OWNER user, logged in; returns its id.
  std::string log_in_new_owner(const std::string& username = "owner") {
    const std::string id = add_user({.username = username, .role = "OWNER"});
    log_in(id);
    return id;
  }

  // Creates a company through the command as the logged-in user; returns its id.
  std::string create_company(const std::string& name, nlohmann::json extra = nlohmann::json::object()) {
    nlohmann::json input = {{"name", name}, {"fy_start_year", 2025}};
    input.update(extra);
    auto company = ok("create_company", {{"input", input}});
    return company.is_object() ? company["id"].get<std::string>() : std::string();
  }

  // ---- the master database, read and written directly ----

  void exec(std::string_view sql, db::Params params = {}) {
    auto m = state().master.lock();
    auto r = m->execute(sql, params);
    ASSERT_TRUE(r.has_value()) << sql << ": " << r.error().debug();
  }

  int64_t count(std::string_view sql, db::Params params = {}) {
    auto m = state().master.lock();
    auto r = m->query_i64(sql, params);
    EXPECT_TRUE(r.has_value()) << sql << ": " << r.error().debug();
    return r ? *r : -1;
  }

  std::optional<std::string> text(std::string_view sql, db::Params params = {}) {
    auto m = state().master.lock();
    auto r = m->query_opt(sql, params, [](const db::Row& row) { return row.opt_text(0); });
    EXPECT_TRUE(r.has_value()) << sql << ": " << r.error().debug();
    return r && *r ? **r : std::nullopt;
  }

  // The master audit rows the filter picks, oldest first.
  std::vector<AuditRow> master_audit_rows(const AuditFilter& filter = {}) {
    auto m = state().master.lock();
    return read_audit_rows(*m,
                           "SELECT entity_type, entity_id, action, summary, performed_by FROM audit_log"
                           " WHERE (?1 IS NULL OR company_id = ?1) AND (?2 IS NULL OR entity_type = ?2)"
                           " AND (?3 OR action NOT LIKE 'LOGIN_%') ORDER BY rowid",
                           {filter.company_id, filter.entity_type, filter.logins ? 1 : 0});
  }

  // The master audit rows of a company as "ACTION|summary", oldest first.
  std::vector<std::string> audit(const std::string& company_id) {
    return action_summaries(master_audit_rows({.company_id = company_id}));
  }

  // ---- a company's file, opened straight (no gate) ----

  std::filesystem::path company_file(const std::string& company_id) const {
    auto path = company_db_path(paths(), company_id);
    EXPECT_TRUE(path.has_value()) << company_id;
    return path ? *path : std::filesystem::path();
  }

  db::Connection company_db(const std::string& company_id) {
    auto conn = open_company_db_file(company_file(company_id), company_id);
    EXPECT_TRUE(conn.has_value()) << conn.error().debug();
    return conn ? std::move(*conn) : db::Connection();
  }

  // Every audit row of the company's file, oldest first.
  std::vector<AuditRow> company_audit_rows(const std::string& company_id) {
    return read_audit_rows(company_db(company_id),
                           "SELECT entity_type, entity_id, action, summary, performed_by FROM audit_log"
                           " ORDER BY rowid",
                           {});
  }

  // From now on every audit row written to the master database, or with a
  // company to that company's file, fails: a write and its audit row must
  // stand or fall together.
  void refuse_audit_rows(const std::optional<std::string>& company_id = std::nullopt) {
    static constexpr const char* kRefuse =
        "CREATE TRIGGER refuse_audit BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ABORT, 'audit refused'); END";
    if (company_id) {
      auto r = company_db(*company_id).execute(kRefuse);
      ASSERT_TRUE(r.has_value()) << r.error().debug();
    } else {
      exec(kRefuse);
    }
  }

 private:
  void start() {
    clear_session();
    auto setup = setup_app(dir_.path());
    ASSERT_TRUE(setup.has_value()) << setup.error().debug();
    setup_ = std::move(*setup);
    ASSERT_TRUE(setup_.app) << "the master database did not open";
  }

  static std::vector<AuditRow> read_audit_rows(const db::Connection& db, std::string_view sql, db::Params params) {
    auto rows = db.query_all(sql, params, [](const db::Row& r) -> Result<AuditRow> {
      return AuditRow{TRY(r.text(0)), TRY(r.opt_text(1)), TRY(r.text(2)), TRY(r.text(3)), TRY(r.opt_text(4))};
    });
    EXPECT_TRUE(rows.has_value()) << rows.error().debug();
    return rows ? *rows : std::vector<AuditRow>{};
  }

  TempDir dir_;
  SetupOutcome setup_;
};

// The master log's USER rows other than logins, oldest first: the rows the
// account commands write.
inline std::vector<AuditRow> account_audit_rows(TestApp& app) {
  return app.master_audit_rows({.entity_type = "USER", .logins = false});
}

}  // namespace korva::testing
