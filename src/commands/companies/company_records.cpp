/*
 * Reads a company's master row and, before a settings change, checks first that the company is
 * registered and then that the user holds EDIT on the given module.
 */
#include "commands/companies/company_records.h"

#include "auth/access.h"
#include "auth/company_gate.h"

namespace korva {

Result<Company> load_company(const db::Connection& master, std::string_view company_id) {
  return master.query_one("SELECT * FROM companies WHERE id = ?1", {company_id}, db::read_record<Company>);
}

AppError company_not_found(std::string_view company_id) {
  return AppError::not_found("Company " + std::string(company_id) + " not found");
}

Status require_company_settings_edit(const db::Connection& master, std::string_view company_id, Module module) {
  // An unregistered id returns here, before any permission is looked up.
  TRY_OK(ensure_company_registered(master, company_id));
  return require_company_permission(master, company_id, Grant{module, Action::Edit});
}

}  // namespace korva
