// Named queries of companies, financial years and users: each runs one fixed
// statement and reads its row in one fixed way, with its own treatment of a
// missing row (see queries_common.h).
//
// Which connection: `companies`, `financial_years`, `app_settings` and
// `users` live in the master file, so their queries take the master
// connection (held under the master mutex).
//
// Record readers hand the row to the owning feature's mapper, a function
// `Result<R>(const Row&)` that reads the columns by name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "codec/record.h"
#include "db/queries_common.h"
#include "db/sqlite.h"

namespace korva::db {

namespace sql {
inline constexpr std::string_view kDeleteActiveCompanySetting =
    "DELETE FROM app_settings WHERE key = 'active_company_id'";
inline constexpr std::string_view kActiveCompanySetting =
    "SELECT value FROM app_settings WHERE key = 'active_company_id'";
inline constexpr std::string_view kActiveCompanyById = "SELECT * FROM companies WHERE id = ?1 AND is_active = 1";
inline constexpr std::string_view kFinancialYearById = "SELECT * FROM financial_years WHERE id = ?1";
// One typed value may name one user by username and another by e-mail or
// phone: the username wins, then the e-mail, so nobody can capture another
// user's login by making it their own e-mail or phone.
inline constexpr std::string_view kLoginUser =
    "SELECT id, username, display_name, role, password_hash, status FROM users WHERE username = ?1 OR email = ?1 OR "
    "phone = ?1 ORDER BY CASE WHEN username = ?1 THEN 0 WHEN email = ?1 THEN 1 ELSE 2 END LIMIT 1";
}  // namespace sql

inline constexpr std::string_view kFinancialYearNotFound = "Financial year not found";

// ---- rows read in a fixed form ----

struct LoginUserRow {
  std::string id, username, display_name, role, password_hash, status;
};
KORVA_RECORD(LoginUserRow, FIELD(id), FIELD(username), FIELD(display_name), FIELD(role), FIELD(password_hash),
             FIELD(status))

// ---- named queries ----

// Master. Returns the rows deleted (0 or 1).
Result<int64_t> delete_active_company_setting(const Connection& master);
// Master. None when no company is marked active; any other error (a NULL
// value included) is Db.
Result<std::optional<std::string>> query_active_company_setting(const Connection& master);

// Master. The identifier typed at login matches the user name, the e-mail
// or the phone (one value for all three), in that order of precedence. None:
// the login fails (the caller writes its audit row and answers "Invalid
// username or password").
Result<std::optional<LoginUserRow>> query_login_user(const Connection& master, std::string_view identifier);

// ---- record readers ----

// Master. None for an unknown or deactivated company.
template <class F>
Result<std::optional<MappedValue<F>>> query_active_company(const Connection& master, std::string_view company_id,
                                                                F&& mapper) {
  return none_if_no_rows(master.query_one(sql::kActiveCompanyById, {company_id}, std::forward<F>(mapper)));
}

// Master. Missing row: Db.
template <class F>
MappedResult<F> query_financial_year(const Connection& master, std::string_view financial_year_id, F&& mapper) {
  return master.query_one(sql::kFinancialYearById, {financial_year_id}, std::forward<F>(mapper));
}

}  // namespace korva::db
