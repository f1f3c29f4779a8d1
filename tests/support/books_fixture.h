// One company on a fresh data folder with its owner "asha" logged in, for the
// tests of the commands that work inside a company's books (account groups,
// ledgers, bank details, cost centres, items, price lists, godowns, batches).
// The user, the company and the membership are written straight into the
// master database and the company file is made the way company creation makes
// it; the commands under test are called through the dispatcher with JSON, as
// the page calls them, with the company's id added.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/sqlite.h"
#include "support/test_app.h"

namespace korva::testing {

class BooksTest : public ::testing::Test {
 protected:
  using json = nlohmann::json;

  void SetUp() override {
    owner_id = app.add_user({.username = "asha", .role = "OWNER"});
    company_id = app.add_company({.name = "Acme Traders", .with_file = true, .owner = owner_id});
    app.log_in(owner_id);
  }

  // A second user with `global_role` as their own role and `company_role`
  // (the same when none) in the company, logged in.
  void log_in_new_user(const std::string& username, const std::string& global_role,
                       const std::optional<std::string>& company_role = std::nullopt) {
    const std::string id = app.add_user({.username = username, .role = global_role});
    app.add_membership(id, company_id, company_role.value_or(global_role));
    app.log_in(id);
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

  db::Connection company_db() { return app.company_db(company_id); }

  void exec(std::string_view sql, db::Params params = {}) {
    exec(sql, std::span<const db::Value>(params.begin(), params.size()));
  }
  void exec(std::string_view sql, std::span<const db::Value> params) {
    auto r = kept_books().execute(sql, params);
    ASSERT_TRUE(r.has_value()) << sql << ": " << r.error().debug();
  }

  int64_t count(std::string_view sql, db::Params params = {}) {
    auto r = kept_books().query_i64(sql, params);
    EXPECT_TRUE(r.has_value()) << sql << ": " << r.error().debug();
    return r ? *r : -1;
  }

  std::optional<std::string> text(std::string_view sql, db::Params params = {}) {
    auto r = kept_books().query_opt(sql, params, [](const db::Row& row) { return row.opt_text(0); });
    EXPECT_TRUE(r.has_value()) << sql << ": " << r.error().debug();
    return r && *r ? **r : std::nullopt;
  }

  // Closes the helpers' connection: a test that replaces the company's file
  // (a restore) lets go of it first, as it would of any connection of its own.
  void close_kept_books() { kept_.reset(); }

  // Every audit row of the company file, in the order written.
  std::vector<AuditRow> audit_rows() { return app.company_audit_rows(company_id); }

  // ---- rows of the books, written directly ----
  //
  // Ledgers, vouchers and their lines are planted as rows where the commands
  // that make them are not what a test is about.

  // A plain ledger under the seeded group of that name.
  std::string add_ledger(const std::string& name, const std::string& group = "Sundry Debtors",
                         const std::string& party_type = "CUSTOMER") {
    const std::string id = new_uuid_v4();
    exec("INSERT INTO ledgers (id, company_id, name, group_id, party_type, created_at, updated_at)"
         " VALUES (?1, ?2, ?3, (SELECT id FROM account_groups WHERE name = ?4), ?5, ?6, ?6)",
         {id, company_id, name, group, party_type, now_rfc3339()});
    return id;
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

  // A voucher row of the given type, number, date and status.
  std::string add_voucher(const std::string& type, const std::string& number, const std::string& date,
                          const std::string& status = "POSTED",
                          const std::optional<std::string>& reference = std::nullopt) {
    const std::string id = new_uuid_v4();
    exec("INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date,"
         " reference_number, status, created_at, updated_at) VALUES (?1, ?2, 'fy', ?3, ?4, ?5, ?6, ?7, ?8, ?8)",
         {id, company_id, type, number, date, reference, status, now_rfc3339()});
    return id;
  }

  // One ledger line of a voucher, optionally tagged to a cost centre.
  std::string add_entry(const std::string& voucher, const std::string& ledger, int64_t debit, int64_t credit,
                        const std::optional<std::string>& cost_centre = std::nullopt, int line_order = 0) {
    const std::string id = new_uuid_v4();
    exec("INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise, credit_paise, line_order,"
         " cost_centre_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
         {id, voucher, ledger, debit, credit, line_order, cost_centre});
    return id;
  }

  // ---- items ----

  std::string unit_id(const std::string& code) {
    auto id = text("SELECT id FROM units_of_measure WHERE code = ?1", {code});
    EXPECT_TRUE(id.has_value()) << "no unit " << code;
    return id.value_or("");
  }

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

 private:
  // The helpers above share one connection to the company file: opening one
  // parses the file's whole schema (about ten milliseconds), and the tests
  // plant their rows through these helpers thousands of times. It is opened
  // again when another file has taken the company's name (a restore or an
  // import put it in place) or the file is gone; a forked child opens its
  // own and leaves its parent's alone.
  const db::Connection& kept_books() {
    if (getpid() != kept_by_) {
      forked_ = company_db();
      return *forked_;
    }
    struct stat now {};
    const bool present = ::stat(app.company_file(company_id).c_str(), &now) == 0;
    const bool same_file = present && kept_ && now.st_dev == kept_file_.st_dev && now.st_ino == kept_file_.st_ino;
    if (!same_file) {
      kept_.reset();
      kept_ = company_db();
      kept_file_ = now;
    }
    return *kept_;
  }

  // Last, so it is closed before the data folder is removed.
  const pid_t kept_by_ = getpid();
  struct stat kept_file_ {};
  std::optional<db::Connection> kept_;
  std::optional<db::Connection> forked_;
};

}  // namespace korva::testing
