// A TestApp with users and companies, for the company and financial-year
// command tests: users are inserted as rows and logged in by setting the
// session directly; companies are made through create_company itself.
#pragma once

#include <optional>
#include <string>

#include "auth/session.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/sqlite.h"
#include "support/test_app.h"

namespace korva::testing {

class CompanyApp : public TestApp {
 public:
  // A users row; the display name is the user name.
  std::string add_user(const std::string& username, const std::string& role = "OWNER",
                       const std::string& status = "ACTIVE") {
    std::string id = new_uuid_v4();
    run("INSERT INTO users (id, username, display_name, role, password_hash, status, created_at, updated_at)"
        " VALUES (?1, ?2, ?2, ?3, 'x', ?4, ?5, ?5)",
        {id, username, role, status, now_rfc3339()});
    return id;
  }

  // Logs the user in with the global role stored on the row.
  void login(const std::string& user_id) {
    auto m = state().master.lock();
    auto row = m->query_one("SELECT username, display_name, role FROM users WHERE id = ?1", {user_id},
                            [](const db::Row& r) -> Result<Session> {
                              return Session{"", TRY(r.text(0)), TRY(r.text(1)), TRY(r.text(2))};
                            });
    ASSERT_TRUE(row.has_value());
    row->user_id = user_id;
    set_session(*row);
  }

  // A fresh OWNER user, logged in.
  std::string login_new_owner(const std::string& username = "owner") {
    std::string id = add_user(username, "OWNER");
    login(id);
    return id;
  }

  // Creates a company through the command as the logged-in user; returns its id.
  std::string create_company(const std::string& name, nlohmann::json extra = nlohmann::json::object()) {
    nlohmann::json input = {{"name", name}, {"fy_start_year", 2025}};
    input.update(extra);
    auto company = ok("create_company", {{"input", input}});
    return company.is_object() ? company["id"].get<std::string>() : std::string();
  }

  // A membership row written directly (for states no command makes).
  void add_membership(const std::string& user_id, const std::string& company_id, const std::string& role,
                      const std::string& status = "ACTIVE") {
    run("INSERT INTO user_company_roles (id, user_id, company_id, role_id, status, created_at, updated_at)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)",
        {new_uuid_v4(), user_id, company_id, role, status, now_rfc3339()});
  }

  void run(std::string_view sql, db::Params params = {}) {
    auto m = state().master.lock();
    auto r = m->execute(sql, params);
    ASSERT_TRUE(r.has_value()) << r.error().debug();
  }

  int64_t count(std::string_view sql, db::Params params = {}) {
    auto m = state().master.lock();
    auto r = m->query_i64(sql, params);
    EXPECT_TRUE(r.has_value()) << r.error().debug();
    return r ? *r : -1;
  }

  std::optional<std::string> text(std::string_view sql, db::Params params = {}) {
    auto m = state().master.lock();
    auto r = m->query_opt(sql, params, [](const db::Row& row) { return row.opt_text(0); });
    EXPECT_TRUE(r.has_value()) << r.error().debug();
    return r && *r ? **r : std::nullopt;
  }

  // The master audit rows of a company as "ACTION|summary", oldest first.
  std::vector<std::string> audit(const std::string& company_id) {
    auto m = state().master.lock();
    auto r = m->query_all("SELECT action || '|' || summary FROM audit_log WHERE company_id = ?1 ORDER BY rowid",
                          {company_id}, [](const db::Row& row) { return row.text(0); });
    EXPECT_TRUE(r.has_value());
    return r ? *r : std::vector<std::string>{};
  }
};

}  // namespace korva::testing
