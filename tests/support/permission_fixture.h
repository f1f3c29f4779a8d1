// Accounts for tests, and the shared check that every guarded command refuses
// a user whose role lacks exactly the grant it needs.
//
// Add a row per guarded command to the table of the command's own test:
//
//   expect_permission_refusals({
//       {"list_roles", "ROLE_MANAGEMENT", "VIEW"},
//       {"get_trial_balance", "TRIAL_BALANCE", "VIEW", Scope::Company,
//        [](const std::string& company) { return nlohmann::json{{"companyId", company}, {"asOf", "2025-03-31"}}; }},
//   });
//
// For each row the fixture makes a role holding every grant of the catalogue
// but that one, logs in a user who has it (as global role for a Global row,
// as role in the company for a Company row), and expects the command to
// answer "You do not have permission to <action> <module>.". As a control, a
// user with the full OWNER grants makes the same call and must not get that
// answer: a command that checks some other grant fails one of the two.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "auth/password.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/seeds.h"
#include "support/test_app.h"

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
  std::optional<std::string> email;
  std::optional<std::string> phone;
  std::optional<std::string> password_hash;  // test_password_hash() when none
};

// A users row written directly; returns its id.
inline std::string insert_user(TestApp& app, const UserSpec& u) {
  const std::string id = new_uuid_v4();
  const std::string now = now_rfc3339();
  auto m = app.state().master.lock();
  auto r = m->execute(
      "INSERT INTO users (id, username, display_name, role, password_hash, status, email, phone, created_at,"
      " updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9)",
      {id, u.username, "User " + u.username, u.role, u.password_hash.value_or(test_password_hash()), u.status,
       u.email, u.phone, now});
  EXPECT_TRUE(r) << r.error().debug();
  return id;
}

// A companies row only (no company file); returns its id.
inline std::string insert_company(TestApp& app, const std::string& name, bool active = true) {
  const std::string id = new_uuid_v4();
  auto m = app.state().master.lock();
  auto r = m->execute(
      "INSERT INTO companies (id, name, is_active, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?4)",
      {id, name, active ? 1 : 0, now_rfc3339()});
  EXPECT_TRUE(r) << r.error().debug();
  return id;
}

// Sets the user's membership of the company (replacing any).
inline void set_membership(TestApp& app, const std::string& user_id, const std::string& company_id,
                           const std::string& role_id, const std::string& status = "ACTIVE") {
  auto m = app.state().master.lock();
  auto r = m->execute(
      "INSERT INTO user_company_roles (id, user_id, company_id, role_id, status, created_at, updated_at)"
      " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)"
      " ON CONFLICT(user_id, company_id) DO UPDATE SET role_id = excluded.role_id, status = excluded.status",
      {new_uuid_v4(), user_id, company_id, role_id, status, now_rfc3339()});
  EXPECT_TRUE(r) << r.error().debug();
}

// A custom role holding every catalogue grant except (module, action).
inline std::string insert_role_lacking(TestApp& app, const std::string& module, const std::string& action) {
  const std::string id = "LACKS_" + new_uuid_v4();
  auto m = app.state().master.lock();
  EXPECT_TRUE(m->execute("INSERT INTO roles (id, name, is_builtin, created_at) VALUES (?1, ?1, 0, ?2)",
                         {id, now_rfc3339()}));
  for (std::string_view mod : db::permission_modules())
    for (std::string_view act : db::permission_actions()) {
      if (mod == module && act == action) continue;
      EXPECT_TRUE(m->execute("INSERT INTO role_permissions (role_id, module, action) VALUES (?1, ?2, ?3)",
                             {id, mod, act}));
    }
  return id;
}

inline void login_as(TestApp& app, const std::string& username) {
  app.ok("login", {{"identifier", username}, {"password", kTestPassword}});
}

enum class Scope { Global, Company };

struct GuardedCommand {
  std::string command;
  std::string module;
  std::string action;
  Scope scope = Scope::Global;
  // The call's arguments, given the company the acting user belongs to.
  std::function<nlohmann::json(const std::string& company_id)> args = [](const std::string&) {
    return nlohmann::json::object();
  };
};

// How a Company row gets its company: a bare companies row by default; rows
// whose command opens the company's file pass a maker that creates a real one.
using CompanyMaker = std::function<std::string(TestApp&)>;

inline void expect_permission_refusals(const std::vector<GuardedCommand>& rows, const CompanyMaker& make_company = {}) {
  for (const GuardedCommand& row : rows) {
    SCOPED_TRACE(row.command + " needs " + row.module + " " + row.action);
    TestApp app;
    const std::string company = make_company ? make_company(app) : insert_company(app, "Guarded Co");
    const std::string lacking = insert_role_lacking(app, row.module, row.action);
    const bool global = row.scope == Scope::Global;
    const std::string refused = insert_user(app, {.username = "refused", .role = global ? lacking : "OWNER"});
    const std::string allowed = insert_user(app, {.username = "allowed", .role = "OWNER"});
    set_membership(app, refused, company, global ? "OWNER" : lacking);
    set_membership(app, allowed, company, "OWNER");
    const std::string denial = "You do not have permission to " + row.action + " " + row.module + ".";

    login_as(app, "refused");
    EXPECT_EQ(app.err(row.command, row.args(company)), denial);

    login_as(app, "allowed");
    const Reply reply = app.call(row.command, row.args(company));
    EXPECT_NE(reply.body, Reply::failure(denial).body);
  }
}

}  // namespace korva::testing
