/*
 * Reads and saves the one settings row of a company. A save first runs check_settings on the whole
 * input, then upserts the row, writes its audit row and reads the row back, all in one
 * transaction. Reading goes through load_compliance_settings in both commands, so a company
 * without a row gets the defaults and no row is created by looking.
 */
#include "commands/compliance/compliance_settings.h"
#include "commands/compliance/register.h"

#include "auth/audit_log.h"
#include "core/date.h"
#include "core/text.h"
#include "core/timestamp.h"
#include "db/queries_common.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace {

constexpr std::string_view kSettingsRow = "SELECT * FROM company_compliance_settings WHERE company_id = ?1";

// A new row gets both times; a known one keeps its created_at.
constexpr std::string_view kUpsertSettings =
    "INSERT INTO company_compliance_settings (company_id, einvoice_status, einvoice_effective_from, einvoice_exempt, "
    "einvoice_exemption_reason, einvoice_mode, ewaybill_mode, ewaybill_threshold_paise, ewaybill_effective_from, "
    "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10) "
    "ON CONFLICT(company_id) DO UPDATE SET einvoice_status = excluded.einvoice_status, einvoice_effective_from = "
    "excluded.einvoice_effective_from, einvoice_exempt = excluded.einvoice_exempt, einvoice_exemption_reason = "
    "excluded.einvoice_exemption_reason, einvoice_mode = excluded.einvoice_mode, ewaybill_mode = "
    "excluded.ewaybill_mode, ewaybill_threshold_paise = excluded.ewaybill_threshold_paise, ewaybill_effective_from "
    "= excluded.ewaybill_effective_from, updated_at = excluded.updated_at";

// An absent date passes, since both effective dates are optional; a present one must parse, so an
// empty text is not a way to clear it.
bool valid_optional_date(const std::optional<std::string>& text) { return !text || Date::parse(*text).has_value(); }

// The checks in their order; the first failure ends the save.
Status check_settings(const CompanyComplianceSettings& s) {
  // The names match exactly and case-sensitively, so "manual" is refused where "MANUAL" passes.
  // This check is what keeps other texts from being saved, as the record holds plain strings.
  if (!codec::enum_from_name<EinvoiceApplicability>(s.einvoice_status))
    return validation_error("Invalid e-Invoice status: " + s.einvoice_status);
  if (!codec::enum_from_name<EinvoiceMode>(s.einvoice_mode))
    return validation_error("Invalid e-Invoice generation mode: " + s.einvoice_mode);
  if (!codec::enum_from_name<EwaybillMode>(s.ewaybill_mode)) return validation_error("Invalid E-Way Bill mode: " + s.ewaybill_mode);
  // A reason made only of spaces counts as none. The reason is looked at only when the exempt flag
  // is set; without the flag it is stored as sent.
  if (s.einvoice_exempt &&
      (!s.einvoice_exemption_reason || trim_unicode_space(*s.einvoice_exemption_reason).empty()))
    return validation_error("An exemption reason is required when e-Invoice is marked exempt.");
  // The dates are stored and later compared as text, so only real dates.
  if (!valid_optional_date(s.einvoice_effective_from))
    return validation_error("e-Invoice effective date must be a valid date (YYYY-MM-DD)");
  if (!valid_optional_date(s.ewaybill_effective_from))
    return validation_error("E-Way Bill effective date must be a valid date (YYYY-MM-DD)");
  return {};
}

}  // namespace

Result<CompanyComplianceSettings> load_compliance_settings(const db::Connection& conn, std::string_view company_id) {
  // Only the absence of a row becomes none and leads to the defaults; any other failure returns
  // from here, so a broken read is never mistaken for a company that has not saved yet.
  auto row = TRY(db::none_if_no_rows(conn.query_one<CompanyComplianceSettings>(kSettingsRow, {company_id})));
  if (row) return std::move(*row);
  return default_compliance_settings(std::string(company_id));
}

Result<CompanyComplianceSettings> get_compliance_settings_op(const db::Connection& conn,
                                                             std::string_view company_id) {
  return load_compliance_settings(conn, company_id);
}

Result<CompanyComplianceSettings> update_compliance_settings(const db::Connection& conn, std::string_view company_id,
                                                             const CompanyComplianceSettings& input) {
  // Checked before the transaction opens, so a refused input writes neither the row nor an audit
  // row.
  TRY_OK(check_settings(input));
  return db::in_transaction(conn, [&]() -> Result<CompanyComplianceSettings> {
    // The row is keyed by the company_id argument; input.company_id is not read here. The time is
    // bound once and used for both created_at and updated_at, so they are equal on a new row.
    TRY(conn.execute(kUpsertSettings,
                     {company_id, input.einvoice_status, input.einvoice_effective_from, input.einvoice_exempt,
                      input.einvoice_exemption_reason, input.einvoice_mode, input.ewaybill_mode,
                      input.ewaybill_threshold_paise, input.ewaybill_effective_from, now_rfc3339()}));
    TRY_OK(write_audit_log(conn, company_id, "COMPLIANCE_SETTINGS", company_id, "COMPLIANCE_SETTINGS_UPDATED",
                           "Compliance applicability settings updated"));
    // Read back inside the transaction, so the caller receives what the table now holds, with the
    // row's own company_id, and not an echo of the input.
    return load_compliance_settings(conn, company_id);
  });
}

void register_compliance_settings(Registry& registry) {
  bind_company_command(registry, "get_compliance_settings", &get_compliance_settings_op,
                       {.grant = Grant{Module::ComplianceSettings, Action::View}});
  bind_company_input_command(registry, "update_compliance_settings", &update_compliance_settings,
                             {.grant = Grant{Module::ComplianceSettings, Action::Edit}});
}

}  // namespace korva
