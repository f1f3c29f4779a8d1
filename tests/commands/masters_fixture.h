// One company on a fresh data folder with its owner logged in, for the tests
// of account groups, ledgers, bank details and cost centres. The user, the
// company and the membership are written straight into the master database
// and the company file is made the way company creation makes it; the
// commands under test are called through the dispatcher with JSON, as the
// page calls them. Vouchers and their lines are written as rows: the voucher
// engine is not what these tests are about.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "auth/session.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/company_db.h"
#include "support/test_app.h"

namespace korva::testing::masters {

struct Audit {
  std::string entity_type;
  std::string entity_id;
  std::string action;
  std::string summary;
  std::string performed_by;
  bool operator==(const Audit&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Audit& a) {
  return os << a.entity_type << "/" << a.entity_id << "/" << a.action << "/" << a.summary << "/" << a.performed_by;
}

// A registered, active company with its file, for the shared permission
// check (whose rows open the company file). `seed` may add rows to the file.
inline std::string company_with_file(TestApp& app, const std::function<void(const db::Connection&)>& seed = {}) {
  const std::string id = new_uuid_v4();
  {
    auto m = app.state().master.lock();
    auto r = m->execute("INSERT INTO companies (id, name, is_active, created_at, updated_at) VALUES (?1, 'Guarded Co', 1, ?2, ?2)",
                        {id, now_rfc3339()});
    EXPECT_TRUE(r.has_value()) << r.error().debug();
  }
  auto conn = create_company_db_file(app.paths(), id);
  EXPECT_TRUE(conn.has_value()) << conn.error().debug();
  if (conn && seed) seed(*conn);
  return id;
}

class MastersTest : public ::testing::Test {
 protected:
  using json = nlohmann::json;

  void SetUp() override {
    owner_id = add_user("asha", "OWNER");
    company_id = add_company("Acme Traders");
    add_membership(owner_id, company_id, "OWNER");
    auto conn = create_company_db_file(app.paths(), company_id);
    ASSERT_TRUE(conn.has_value()) << conn.error().debug();
    set_session(Session{owner_id, "asha", "Asha", "OWNER"});
  }

  // ---- the master database ----

  void master_exec(std::string_view sql, db::Params params = {}) {
    auto m = app.state().master.lock();
    auto r = m->execute(sql, params);
    ASSERT_TRUE(r.has_value()) << sql << ": " << r.error().debug();
  }

  std::string add_user(const std::string& username, const std::string& role) {
    std::string id = new_uuid_v4();
    master_exec(
        "INSERT INTO users (id, username, display_name, role, password_hash, created_at, updated_at)"
        " VALUES (?1, ?2, ?2, ?3, 'x', ?4, ?4)",
        {id, username, role, now_rfc3339()});
    return id;
  }

  std::string add_company(const std::string& name) {
    std::string id = new_uuid_v4();
    master_exec("INSERT INTO companies (id, name, is_active, created_at, updated_at) VALUES (?1, ?2, 1, ?3, ?3)",
                {id, name, now_rfc3339()});
    return id;
  }

  void add_membership(const std::string& user_id, const std::string& company, const std::string& role) {
    master_exec(
        "INSERT INTO user_company_roles (id, user_id, company_id, role_id, status, created_at, updated_at)"
        " VALUES (?1, ?2, ?3, ?4, 'ACTIVE', ?5, ?5)",
        {new_uuid_v4(), user_id, company, role, now_rfc3339()});
  }

  // A second user who holds `company_role` in the company, logged in.
  void login_new_user(const std::string& username, const std::string& company_role) {
    std::string id = add_user(username, company_role);
    add_membership(id, company_id, company_role);
    set_session(Session{id, username, username, company_role});
  }

  // ---- calls with the company's id ----

  json with_company(json args) {
    args["companyId"] = company_id;
    return args;
  }
  json ok(std::string_view command, json args = json::object()) { return app.ok(command, with_company(args)); }
  std::string err(std::string_view command, json args = json::object()) {
    return app.err(command, with_company(args));
  }

  // ---- the company database, read and written directly ----

  db::Connection company_db() {
    auto conn = open_company_db_file(*company_db_path(app.paths(), company_id), company_id);
    EXPECT_TRUE(conn.has_value()) << conn.error().debug();
    return std::move(*conn);
  }

  void exec(std::string_view sql, db::Params params = {}) {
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

  std::optional<std::string> text(std::string_view sql, db::Params params = {}) {
    auto conn = company_db();
    auto r = conn.query_opt(sql, params, [](const db::Row& row) { return row.opt_text(0); });
    EXPECT_TRUE(r.has_value()) << sql << ": " << r.error().debug();
    return r && *r ? **r : std::nullopt;
  }

  std::string group_id(const std::string& name) {
    auto id = text("SELECT id FROM account_groups WHERE name = ?1", {name});
    EXPECT_TRUE(id.has_value()) << "no group " << name;
    return id.value_or("");
  }

  std::string ledger_id(const std::string& name) {
    auto id = text("SELECT id FROM ledgers WHERE name = ?1", {name});
    EXPECT_TRUE(id.has_value()) << "no ledger " << name;
    return id.value_or("");
  }

  // A plain ledger under the seeded group of that name, written directly.
  std::string add_ledger(const std::string& name, const std::string& group = "Sundry Debtors",
                         const std::string& party_type = "CUSTOMER") {
    std::string id = new_uuid_v4();
    exec("INSERT INTO ledgers (id, company_id, name, group_id, party_type, created_at, updated_at)"
         " VALUES (?1, ?2, ?3, (SELECT id FROM account_groups WHERE name = ?4), ?5, ?6, ?6)",
         {id, company_id, name, group, party_type, now_rfc3339()});
    return id;
  }

  // A voucher row of the given type, number, date and status.
  std::string add_voucher(const std::string& type, const std::string& number, const std::string& date,
                          const std::string& status = "POSTED",
                          const std::optional<std::string>& reference = std::nullopt) {
    std::string id = new_uuid_v4();
    exec("INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date,"
         " reference_number, status, created_at, updated_at) VALUES (?1, ?2, 'fy', ?3, ?4, ?5, ?6, ?7, ?8, ?8)",
         {id, company_id, type, number, date, reference, status, now_rfc3339()});
    return id;
  }

  // One ledger line of a voucher, optionally tagged to a cost centre.
  std::string add_entry(const std::string& voucher, const std::string& ledger, int64_t debit, int64_t credit,
                        const std::optional<std::string>& cost_centre = std::nullopt, int line_order = 0) {
    std::string id = new_uuid_v4();
    exec("INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise, credit_paise, line_order,"
         " cost_centre_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
         {id, voucher, ledger, debit, credit, line_order, cost_centre});
    return id;
  }

  // Every audit row of the company file, in the order written.
  std::vector<Audit> audit_rows() {
    auto conn = company_db();
    auto rows = conn.query_all(
        "SELECT entity_type, COALESCE(entity_id, ''), action, summary, COALESCE(performed_by, '') FROM audit_log"
        " ORDER BY rowid",
        {}, [](const db::Row& r) -> Result<Audit> {
          return Audit{TRY(r.text(0)), TRY(r.text(1)), TRY(r.text(2)), TRY(r.text(3)), TRY(r.text(4))};
        });
    EXPECT_TRUE(rows.has_value());
    return rows ? *rows : std::vector<Audit>{};
  }

  // Makes every later audit row fail, to show that a write and its audit row
  // stand or fall together.
  void break_audit_log() {
    exec("CREATE TRIGGER audit_refused BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ABORT, 'audit refused'); END");
  }

  TestApp app;
  std::string owner_id;
  std::string company_id;
};

}  // namespace korva::testing::masters
