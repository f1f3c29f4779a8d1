#include "db/queries_company.h"

namespace korva::db {

Result<int64_t> delete_active_company_setting(const Connection& master) {
  return master.execute(sql::kDeleteActiveCompanySetting);
}

Result<std::optional<std::string>> query_active_company_setting(const Connection& master) {
  return none_if_no_rows(master.query_text(sql::kActiveCompanySetting));
}

Result<std::optional<std::string>> query_tax_profile_legal_name(const Connection& conn) {
  return none_if_no_rows(conn.query_text(sql::kTaxProfileLegalName));
}

Result<int64_t> query_max_schema_version(const Connection& conn) { return conn.query_i64(sql::kMaxSchemaVersion); }

Result<bool> query_table_exists(const Connection& conn, std::string_view table) {
  return conn.exists(sql::kTableExists, {table});
}

Result<std::optional<std::string>> query_next_financial_year_id(const Connection& master, std::string_view company_id,
                                                                std::string_view date) {
  return none_if_no_rows(master.query_text(sql::kNextFinancialYearId, {company_id, date}));
}

Result<int64_t> count_open_bank_lines(const Connection& company) { return company.query_i64(sql::kCountOpenBankLines); }

Result<int64_t> count_unreviewed_itc_records(const Connection& company) {
  return company.query_i64(sql::kCountUnreviewedItcRecords);
}

Result<int64_t> count_draft_vouchers_in_fy(const Connection& company, std::string_view financial_year_id) {
  return company.query_i64(sql::kCountDraftVouchersInFy, {financial_year_id});
}

Result<CompanyProfileRow> query_company_profile(const Connection& master, std::string_view company_id) {
  auto row = master.query_one(sql::kCompanyProfile, {company_id}, [](const Row& r) -> Result<CompanyProfileRow> {
    return CompanyProfileRow{TRY(r.text(0)),     TRY(r.opt_text(1)), TRY(r.opt_text(2)),
                             TRY(r.opt_text(3)), TRY(r.opt_text(4)), TRY(r.opt_text(5)),
                             TRY(r.text(6)),     TRY(r.text(7)),     TRY(r.i64(8))};
  });
  return message_on_any_error(std::move(row), [] { return AppError::not_found("Company not found"); });
}

Result<ExportManifestRow> query_export_manifest(const Connection& package) {
  auto row = package.query_one(sql::kExportManifest, {}, [](const Row& r) -> Result<ExportManifestRow> {
    return ExportManifestRow{TRY(r.i64(0)),  TRY(r.text(1)), TRY(r.i64(2)),  TRY(r.text(3)),
                             TRY(r.text(4)), TRY(r.text(5)), TRY(r.text(6)), TRY(r.text(7))};
  });
  return message_on_any_error(std::move(row), [] { return AppError::validation(std::string(kNoExportManifest)); });
}

Result<std::optional<LoginUserRow>> query_login_user(const Connection& master, std::string_view identifier) {
  return none_if_no_rows(master.query_one(sql::kLoginUser, {identifier}, [](const Row& r) -> Result<LoginUserRow> {
    return LoginUserRow{TRY(r.text(0)), TRY(r.text(1)), TRY(r.text(2)), TRY(r.text(3)), TRY(r.text(4)), TRY(r.text(5))};
  }));
}

}  // namespace korva::db
