// Named queries of companies, financial years, users, company transfer and
// support: each runs one fixed statement and reads its row in one fixed way,
// with its own treatment of a missing row (see queries_common.h).
//
// Which connection: `companies`, `financial_years`, `app_settings`, `users`
// and `support_tickets` live in the master file, so their queries take the
// master connection (held under the master mutex); the counts of bank lines,
// ITC records and draft vouchers take a company connection; the recognition
// queries take whatever file is being recognised.
//
// Record readers hand the row to the owning feature's mapper, a function
// `Result<R>(const Row&)` that reads the columns by name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/queries_common.h"
#include "db/sqlite.h"

namespace korva::db {

namespace sql {
inline constexpr std::string_view kDeleteActiveCompanySetting =
    "DELETE FROM app_settings WHERE key = 'active_company_id'";
inline constexpr std::string_view kActiveCompanySetting =
    "SELECT value FROM app_settings WHERE key = 'active_company_id'";
inline constexpr std::string_view kCompanyById = "SELECT * FROM companies WHERE id = ?1";
inline constexpr std::string_view kActiveCompanyById = "SELECT * FROM companies WHERE id = ?1 AND is_active = 1";
inline constexpr std::string_view kTaxProfileLegalName = "SELECT legal_name FROM company_tax_profile LIMIT 1";
inline constexpr std::string_view kMaxSchemaVersion = "SELECT COALESCE(MAX(version), 0) FROM schema_migrations";
inline constexpr std::string_view kTableExists = "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1";
inline constexpr std::string_view kFinancialYearById = "SELECT * FROM financial_years WHERE id = ?1";
inline constexpr std::string_view kCompanyFinancialYear =
    "SELECT * FROM financial_years WHERE id = ?1 AND company_id = ?2";
inline constexpr std::string_view kNextFinancialYearId =
    "SELECT id FROM financial_years WHERE company_id = ?1 AND start_date > ?2 ORDER BY start_date LIMIT 1";
inline constexpr std::string_view kCountOpenBankLines =
    "SELECT COUNT(*) FROM bank_statement_lines WHERE status IN ('UNMATCHED','SUGGESTED','AMBIGUOUS')";
inline constexpr std::string_view kCountUnreviewedItcRecords =
    "SELECT COUNT(*) FROM itc_reconciliation_records WHERE reviewed = 0";
inline constexpr std::string_view kCountDraftVouchersInFy =
    "SELECT COUNT(*) FROM vouchers WHERE financial_year_id = ?1 AND status = 'DRAFT'";
inline constexpr std::string_view kCompanyProfile =
    "SELECT name, legal_name, gstin, pan, address, state, country, currency, fy_start_month FROM companies WHERE id = "
    "?1 AND is_active = 1";
inline constexpr std::string_view kExportManifest =
    "SELECT format_version, app_version, schema_version, company_id, company_name, company_profile_json, "
    "financial_years_json, exported_at FROM export_manifest WHERE id = 1";
// One typed value may name one user by username and another by e-mail or
// phone: the username wins, then the e-mail, so nobody can capture another
// user's login by making it their own e-mail or phone.
inline constexpr std::string_view kLoginUser =
    "SELECT id, username, display_name, role, password_hash, status FROM users WHERE username = ?1 OR email = ?1 OR "
    "phone = ?1 ORDER BY CASE WHEN username = ?1 THEN 0 WHEN email = ?1 THEN 1 ELSE 2 END LIMIT 1";
inline constexpr std::string_view kSupportTicketById = "SELECT * FROM support_tickets WHERE id = ?1";
}  // namespace sql

inline constexpr std::string_view kFinancialYearNotFound = "Financial year not found";
inline constexpr std::string_view kNoExportManifest =
    "This file has no export manifest — it is not a valid company export package";

// ---- rows read in a fixed form ----

struct CompanyProfileRow {
  std::string name;
  std::optional<std::string> legal_name, gstin, pan, address, state;
  std::string country;
  std::string currency;
  int64_t fy_start_month = 0;
};

struct ExportManifestRow {
  int64_t format_version = 0;
  std::string app_version;
  int64_t schema_version = 0;
  std::string company_id, company_name, company_profile_json, financial_years_json, exported_at;
};

struct LoginUserRow {
  std::string id, username, display_name, role, password_hash, status;
};

// ---- named queries ----

// Master. Returns the rows deleted (0 or 1).
Result<int64_t> delete_active_company_setting(const Connection& master);
// Master. None when no company is marked active; any other error (a NULL
// value included) is Db.
Result<std::optional<std::string>> query_active_company_setting(const Connection& master);
// The uploaded file being recognised. None when the profile has no row.
Result<std::optional<std::string>> query_tax_profile_legal_name(const Connection& conn);
// The uploaded file being recognised. 0 for an empty record table; a file
// without the table fails with Db.
Result<int64_t> query_max_schema_version(const Connection& conn);
// Any file: whether a table of that name exists.
Result<bool> query_table_exists(const Connection& conn, std::string_view table);
// Master. The id of the company's earliest year starting after `date`.
Result<std::optional<std::string>> query_next_financial_year_id(const Connection& master, std::string_view company_id,
                                                                std::string_view date);
// Company. Warnings of the year-end close; any error is Db.
Result<int64_t> count_open_bank_lines(const Connection& company);
Result<int64_t> count_unreviewed_itc_records(const Connection& company);
Result<int64_t> count_draft_vouchers_in_fy(const Connection& company, std::string_view financial_year_id);

// Master, active companies only. Any error: NotFound "Company not found".
Result<CompanyProfileRow> query_company_profile(const Connection& master, std::string_view company_id);
// The export package's file. Any error (a file without the table included):
// Validation kNoExportManifest.
Result<ExportManifestRow> query_export_manifest(const Connection& package);
// Master. The identifier typed at login matches the user name, the e-mail
// or the phone (one value for all three), in that order of precedence. None:
// the login fails (the caller writes its audit row and answers "Invalid
// username or password").
Result<std::optional<LoginUserRow>> query_login_user(const Connection& master, std::string_view identifier);

// ---- record readers ----

// Master. Missing row: Db.
template <class F>
MappedResult<F> query_company(const Connection& master, std::string_view company_id, F&& mapper) {
  return master.query_one(sql::kCompanyById, {company_id}, std::forward<F>(mapper));
}
// Master, for setting the default bank ledger. Any error: NotFound
// "Company <id> not found".
template <class F>
MappedResult<F> query_company_or_not_found(const Connection& master, std::string_view company_id, F&& mapper) {
  return message_on_any_error(query_company(master, company_id, std::forward<F>(mapper)),
                              [&] { return AppError::not_found("Company " + std::string(company_id) + " not found"); });
}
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
// Master, a year of the given company. Any error: NotFound
// "Financial year not found".
template <class F>
MappedResult<F> query_company_financial_year(const Connection& master, std::string_view financial_year_id,
                                                  std::string_view company_id, F&& mapper) {
  return message_on_any_error(
      master.query_one(sql::kCompanyFinancialYear, {financial_year_id, company_id}, std::forward<F>(mapper)),
      [] { return AppError::not_found(std::string(kFinancialYearNotFound)); });
}

// Master. Missing row: NotFound "Ticket not found"; other errors Db.
template <class F>
MappedResult<F> query_support_ticket(const Connection& master, std::string_view ticket_id, F&& mapper) {
  return message_if_no_rows(master.query_one(sql::kSupportTicketById, {ticket_id}, std::forward<F>(mapper)),
                            [] { return AppError::not_found("Ticket not found"); });
}

}  // namespace korva::db
