// A company's compliance settings: whether e-Invoicing applies to it, from
// when, whether it is exempt and why, and how e-Invoices and e-Way Bills
// are produced after posting. One row per company in its own file; a
// company that never saved them works with the defaults (e-Invoicing needs
// review, nothing is generated on its own) and stays without a row until
// the first save.
//
// update_compliance_settings (COMPLIANCE_SETTINGS EDIT; the input's
// company_id alone names the company) refuses, in order: "Invalid e-Invoice
// status: <v>", "Invalid e-Invoice generation mode: <v>", "Invalid E-Way
// Bill mode: <v>", "An exemption reason is required when e-Invoice is
// marked exempt.", "e-Invoice effective date must be a valid date
// (YYYY-MM-DD)", "E-Way Bill effective date must be a valid date
// (YYYY-MM-DD)". The row and its audit row are written in one transaction.
// get_compliance_settings needs COMPLIANCE_SETTINGS VIEW.
#pragma once

#include <string>
#include <string_view>

#include "commands/compliance/compliance_records.h"
#include "core/app_error.h"
#include "db/app_state.h"
#include "db/sqlite.h"

namespace korva {

// The company's settings, the defaults when it has no row; any other
// failure is the Db error.
Result<CompanyComplianceSettings> load_compliance_settings(const db::Connection& conn, std::string_view company_id);

Result<CompanyComplianceSettings> get_compliance_settings_op(const db::Connection& conn,
                                                             std::string_view company_id);
Result<CompanyComplianceSettings> update_compliance_settings(const db::Connection& conn, std::string_view company_id,
                                                             const CompanyComplianceSettings& input);

}  // namespace korva
