// The shared check that every guarded command refuses a user whose role lacks
// exactly the grant it needs.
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
#include <string>
#include <vector>

#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/permission_catalogue.h"
#include "db/seeds.h"
#include "support/test_app.h"

namespace korva::testing {

// A custom role holding every catalogue grant except (module, action).
inline std::string insert_role_lacking(TestApp& app, const std::string& module, const std::string& action) {
  const std::string id = "LACKS_" + new_uuid_v4();
  auto m = app.state().master.lock();
  EXPECT_TRUE(m->execute("INSERT INTO roles (id, name, is_builtin, created_at) VALUES (?1, ?1, 0, ?2)",
                         {id, now_rfc3339()}));
  for (std::string_view mod : permission_modules())
    for (std::string_view act : permission_actions()) {
      if (mod == module && act == action) continue;
      EXPECT_TRUE(m->execute("INSERT INTO role_permissions (role_id, module, action) VALUES (?1, ?2, ?3)",
                             {id, mod, act}));
    }
  return id;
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

// The arguments of a Company row's call: the company and `args`.
inline std::function<nlohmann::json(const std::string&)> company_args(nlohmann::json args) {
  return [args](const std::string& company) {
    nlohmann::json a = args;
    a["companyId"] = company;
    return a;
  };
}

// How a Company row gets its company: a bare companies row by default; rows
// whose command opens the company's file pass a maker that creates a real one,
// such as company_with_file.
using CompanyMaker = std::function<std::string(TestApp&)>;

inline std::string company_with_file(TestApp& app) {
  return app.add_company({.name = "Guarded Co", .with_file = true});
}

inline void expect_permission_refusals(const std::vector<GuardedCommand>& rows, const CompanyMaker& make_company = {}) {
  for (const GuardedCommand& row : rows) {
    SCOPED_TRACE(row.command + " needs " + row.module + " " + row.action);
    TestApp app;
    const std::string company = make_company ? make_company(app) : app.add_company({.name = "Guarded Co"});
    const std::string lacking = insert_role_lacking(app, row.module, row.action);
    const bool global = row.scope == Scope::Global;
    const std::string refused = app.add_user({.username = "refused", .role = global ? lacking : "OWNER"});
    const std::string allowed = app.add_user({.username = "allowed", .role = "OWNER"});
    app.add_membership(refused, company, global ? "OWNER" : lacking);
    app.add_membership(allowed, company, "OWNER");
    const std::string denial = "You do not have permission to " + row.action + " " + row.module + ".";

    app.log_in_with_password("refused");
    EXPECT_EQ(app.err(row.command, row.args(company)), denial);

    app.log_in_with_password("allowed");
    const Reply reply = app.call(row.command, row.args(company));
    EXPECT_NE(reply.body, Reply::failure(denial).body);
  }
}

}  // namespace korva::testing
