// One company on a fresh data folder with its owner logged in, for the tests
// of items, price lists, godowns and batches. The user, the company and the
// membership are written straight into the master database, and the company
// file is made the way company creation makes it; the commands under test
// are then called through the dispatcher with JSON as the page calls them.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "auth/session.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/company_db.h"
#include "support/permission_fixture.h"
#include "support/test_app.h"

namespace korva::testing {

struct AuditRow {
  std::string entity_type;
  std::string entity_id;
  std::string action;
  std::string summary;
  std::string performed_by;
  bool operator==(const AuditRow&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const AuditRow& r) {
  return os << r.entity_type << "/" << r.entity_id << "/" << r.action << "/" << r.summary << "/" << r.performed_by;
}

// For the shared permission table: a registered company with its file.
inline std::string company_with_file(TestApp& app) {
  const std::string id = insert_company(app, "Guarded Co");
  auto conn = create_company_db_file(app.paths(), id);
  EXPECT_TRUE(conn.has_value()) << conn.error().debug();
  return id;
}

// The arguments of a guarded call: the company and `args`.
inline std::function<nlohmann::json(const std::string&)> company_args(nlohmann::json args) {
  return [args](const std::string& company) {
    nlohmann::json a = args;
    a["companyId"] = company;
    return a;
  };
}

class InventoryTest : public ::testing::Test {
 protected:
  using json = nlohmann::json;

  void SetUp() override {
    owner_id = add_user("asha", "OWNER");
    company_id = add_company("Acme Traders");
    add_membership(owner_id, company_id, "OWNER");
    auto conn = create_company_db_file(app.paths(), company_id);
    ASSERT_TRUE(conn.has_value()) << conn.error().debug();
    login(owner_id, "asha", "OWNER");
  }

  // ---- the master database ----

  std::string add_user(const std::string& username, const std::string& role) {
    std::string id = new_uuid_v4();
    auto m = app.state().master.lock();
    auto r = m->execute(
        "INSERT INTO users (id, username, display_name, role, password_hash, created_at, updated_at)"
        " VALUES (?1, ?2, ?2, ?3, 'x', ?4, ?4)",
        {id, username, role, now_rfc3339()});
    EXPECT_TRUE(r.has_value()) << r.error().debug();
    return id;
  }

  std::string add_company(const std::string& name) {
    std::string id = new_uuid_v4();
    auto m = app.state().master.lock();
    auto r =
        m->execute("INSERT INTO companies (id, name, is_active, created_at, updated_at) VALUES (?1, ?2, 1, ?3, ?3)",
                   {id, name, now_rfc3339()});
    EXPECT_TRUE(r.has_value()) << r.error().debug();
    return id;
  }

  void add_membership(const std::string& user_id, const std::string& company, const std::string& role) {
    auto m = app.state().master.lock();
    auto r = m->execute(
        "INSERT INTO user_company_roles (id, user_id, company_id, role_id, status, created_at, updated_at)"
        " VALUES (?1, ?2, ?3, ?4, 'ACTIVE', ?5, ?5)",
        {new_uuid_v4(), user_id, company, role, now_rfc3339()});
    EXPECT_TRUE(r.has_value()) << r.error().debug();
  }

  // A second user with `global_role` as their own role and `company_role` in
  // the company, logged in.
  void login_new_user(const std::string& username, const std::string& global_role, const std::string& company_role) {
    std::string id = add_user(username, global_role);
    add_membership(id, company_id, company_role);
    login(id, username, global_role);
  }

  void login(const std::string& user_id, const std::string& username, const std::string& role) {
    set_session(Session{user_id, username, username, role});
  }

  // ---- calls with the company's id ----

  json with_company(json args) {
    args["companyId"] = company_id;
    return args;
  }
  json ok(std::string_view command, json args = json::object()) { return app.ok(command, with_company(args)); }
  std::string err(std::string_view command, json args = json::object()) { return app.err(command, with_company(args)); }

  // ---- the company database, read and written directly ----

  db::Connection company_db() {
    auto conn = open_company_db_file(*company_db_path(app.paths(), company_id), company_id);
    EXPECT_TRUE(conn.has_value()) << conn.error().debug();
    return std::move(*conn);
  }

  void exec(std::string_view sql, db::Params params = {}) {
    exec(sql, std::span<const db::Value>(params.begin(), params.size()));
  }
  void exec(std::string_view sql, std::span<const db::Value> params) {
    auto conn = company_db();
    auto r = conn.execute(sql, params);
    ASSERT_TRUE(r.has_value()) << sql << ": " << r.error().debug();
  }

  int64_t count(std::string_view sql, db::Params params = {}) {
    auto conn = company_db();
    auto r = conn.query_i64(sql, params);
    EXPECT_TRUE(r.has_value()) << sql << ": " << r.error().debug();
    return r ? *r : -1;
  }

  std::string unit_id(const std::string& code) {
    auto conn = company_db();
    auto r = conn.query_text("SELECT id FROM units_of_measure WHERE code = ?1", {code});
    EXPECT_TRUE(r.has_value()) << code;
    return r ? *r : "";
  }

  // A ledger under the seeded group of that name, written directly (ledger
  // commands are not what these tests are about).
  std::string add_ledger(const std::string& name, const std::string& group = "Sundry Debtors") {
    std::string id = new_uuid_v4();
    exec(
        "INSERT INTO ledgers (id, company_id, name, group_id, party_type, created_at, updated_at)"
        " VALUES (?1, ?2, ?3, (SELECT id FROM account_groups WHERE name = ?4), 'CUSTOMER', ?5, ?5)",
        {id, company_id, name, group, now_rfc3339()});
    return id;
  }

  // Every audit row of the company, oldest first.
  std::vector<AuditRow> audit_rows() {
    auto conn = company_db();
    auto rows = conn.query_all(
        "SELECT entity_type, COALESCE(entity_id, ''), action, summary, COALESCE(performed_by, '') FROM audit_log"
        " ORDER BY created_at, id",
        {}, [](const db::Row& r) -> Result<AuditRow> {
          return AuditRow{TRY(r.text(0)), TRY(r.text(1)), TRY(r.text(2)), TRY(r.text(3)), TRY(r.text(4))};
        });
    EXPECT_TRUE(rows.has_value());
    return rows ? *rows : std::vector<AuditRow>{};
  }

  // ---- items ----

  // The smallest item the checks accept, with `extra` keys laid over it.
  json item_input(const std::string& name, json extra = json::object()) {
    json input = {{"name", name}, {"unit_id", unit_id("NOS")}, {"gst_rate_basis_points", 1800}};
    input.update(extra);
    return input;
  }

  json create_item(const std::string& name, json extra = json::object()) {
    return ok("create_item", {{"input", item_input(name, std::move(extra))}});
  }

  TestApp app;
  std::string owner_id;
  std::string company_id;
};

}  // namespace korva::testing
