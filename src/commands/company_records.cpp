/*
 * Turns rows of the master companies table into Company records and holds the look-up and
 * permission checks that company commands share. Columns are read by name, so a query that uses
 * the mapper must return each column it asks for, in whatever order. The settings check builds on
 * the registration check, which in turn uses the shared not-found error.
 */
#include "commands/company_records.h"

#include "auth/access.h"
#include "db/queries_company.h"

namespace korva {

// The first column that cannot be read ends the mapping with its error, so a half-filled Company
// is never returned.
Result<Company> company_from_row(const db::Row& row) {
  Company c;
  c.id = TRY(row.text("id"));
  c.name = TRY(row.text("name"));
  // The opt_ readers keep NULL as an empty optional, so an unset value stays distinct from an
  // empty text.
  c.legal_name = TRY(row.opt_text("legal_name"));
  c.gstin = TRY(row.opt_text("gstin"));
  c.pan = TRY(row.opt_text("pan"));
  c.address = TRY(row.opt_text("address"));
  c.state = TRY(row.opt_text("state"));
  c.country = TRY(row.text("country"));
  c.currency = TRY(row.text("currency"));
  c.fy_start_month = TRY(row.i64("fy_start_month"));
  c.is_active = TRY(row.boolean("is_active"));
  c.allow_negative_stock = TRY(row.boolean("allow_negative_stock"));
  c.tds_enabled = TRY(row.boolean("tds_enabled"));
  c.tcs_enabled = TRY(row.boolean("tcs_enabled"));
  c.e_invoice_enabled = TRY(row.boolean("e_invoice_enabled"));
  // Amounts are whole paise, 100 to the rupee: 50,000 rupees is stored as 5000000.
  c.e_invoice_min_turnover_paise = TRY(row.opt_i64("e_invoice_min_turnover_paise"));
  c.e_way_bill_enabled = TRY(row.boolean("e_way_bill_enabled"));
  c.e_way_bill_min_value_paise = TRY(row.opt_i64("e_way_bill_min_value_paise"));
  c.phone = TRY(row.opt_text("phone"));
  c.email = TRY(row.opt_text("email"));
  c.pincode = TRY(row.opt_text("pincode"));
  c.business_type = TRY(row.opt_text("business_type"));
  c.books_beginning_date = TRY(row.opt_text("books_beginning_date"));
  c.website = TRY(row.opt_text("website"));
  c.logo_asset = TRY(row.opt_text("logo_asset"));
  c.signature_asset = TRY(row.opt_text("signature_asset"));
  c.default_bank_ledger_id = TRY(row.opt_text("default_bank_ledger_id"));
  c.created_at = TRY(row.text("created_at"));
  c.updated_at = TRY(row.text("updated_at"));
  c.last_opened_at = TRY(row.opt_text("last_opened_at"));
  return c;
}

Result<Company> load_company(const db::Connection& master, std::string_view company_id) {
  return db::query_company(master, company_id, company_from_row);
}

// Builds the error without returning it as a failure; the caller wraps it in std::unexpected.
AppError company_not_found(std::string_view company_id) {
  return AppError::not_found("Company " + std::string(company_id) + " not found");
}

Status ensure_company_registered(const db::Connection& master, std::string_view company_id) {
  if (!TRY(master.exists("SELECT 1 FROM companies WHERE id = ?1", {company_id})))
    return std::unexpected(company_not_found(company_id));
  return {};
}

// Registration is checked first, so an unknown company is reported as not found and not as a
// refused permission. The caller picks the module; the action is fixed to Edit.
Status require_company_settings_edit(const db::Connection& master, std::string_view company_id, Module module) {
  TRY_OK(ensure_company_registered(master, company_id));
  return require_company_permission(master, company_id, Grant{module, Action::Edit});
}

}  // namespace korva
