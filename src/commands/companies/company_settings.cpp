/*
 * Writes a company's tax, stock and compliance settings to its master row and registers the
 * commands that do so. The switch setters differ only in their SQL, values and audit summary, and
 * share one helper that runs the UPDATE and then records it. The default bank takes its own path:
 * a given ledger is first checked in the company's own file, and the reloaded company is returned.
 * The setters leave the user's grant to the command binding and must run inside the caller's
 * transaction.
 */
#include "commands/companies/company_settings.h"
#include "commands/companies/register.h"

#include "dispatch/command_binding.h"
#include "core/timestamp.h"
#include "auth/audit_log.h"
#include "auth/company_gate.h"
#include "codec/amount_bound.h"

namespace korva {

namespace {

// Spells a flag for the audit summaries, as in "TDS enabled set to true".
std::string_view bool_text(bool v) { return v ? "true" : "false"; }

// One switch: UPDATE (its parameters end with the time and the id) and
// audit, in the caller's transaction.
Status write_switch(const db::Connection& master, std::string_view company_id, std::string_view sql,
                    std::vector<db::Value> values, std::string summary) {
  // The order matters because the SQL numbers its parameters: after one setting value the time is
  // ?2 and the id ?3, after two they are ?3 and ?4.
  values.emplace_back(now_rfc3339());
  values.emplace_back(company_id);
  // No changed row means no company has this id; returning here keeps the audit log free of a
  // change that did not happen.
  if (TRY(master.execute(sql, values)) == 0) return std::unexpected(company_not_found(company_id));
  return write_audit_log(master, company_id, "COMPANY", company_id, "SETTINGS_UPDATED", summary);
}

// The ledger must sit directly in a group named exactly "Bank Accounts". The
// file is opened read-only: a missing file is reported, never created, and
// nothing is migrated or seeded by a look-up.
Status check_bank_ledger(const AppPaths& paths, std::string_view company_id, std::string_view ledger_id) {
  const auto path = TRY(company_db_path(paths, company_id));
  auto conn = TRY(db::Connection::open_configured(path, db::kOpenReadOnly));
  auto group = conn.query_one("SELECT g.name FROM ledgers l JOIN account_groups g ON g.id = l.group_id WHERE l.id = ?1",
                              {ledger_id}, [](const db::Row& r) { return r.text(0); });
  // The inner join gives no row for an unknown ledger, nor for one whose group_id matches no
  // group.
  if (!group) return not_found_error("Selected ledger not found");
  // Only the immediate group counts, case included: a ledger in a subgroup of "Bank Accounts" is
  // refused.
  if (*group != "Bank Accounts") return validation_error("Default invoice bank must be a Bank Accounts ledger");
  return {};
}

}  // namespace

Status set_tds_enabled(const db::Connection& master, std::string_view company_id, bool enabled) {
  return write_switch(master, company_id,
                      "UPDATE companies SET tds_enabled = ?1, updated_at = ?2 WHERE id = ?3", {enabled},
                      "TDS enabled set to " + std::string(bool_text(enabled)));
}

Status set_tcs_enabled(const db::Connection& master, std::string_view company_id, bool enabled) {
  return write_switch(master, company_id,
                      "UPDATE companies SET tcs_enabled = ?1, updated_at = ?2 WHERE id = ?3", {enabled},
                      "TCS enabled set to " + std::string(bool_text(enabled)));
}

Status set_allow_negative_stock(const db::Connection& master, std::string_view company_id, bool allow) {
  return write_switch(master, company_id,
                      "UPDATE companies SET allow_negative_stock = ?1, updated_at = ?2 WHERE id = ?3", {allow},
                      "Allow negative stock set to " + std::string(bool_text(allow)));
}

Status set_einvoice_settings(const db::Connection& master, std::string_view company_id, bool enabled,
                             const std::optional<Money>& min_turnover_paise) {
  // Checked only when given, and before anything is written. An absent minimum still goes into the
  // UPDATE, so it replaces the stored one instead of leaving it as it was.
  if (min_turnover_paise) TRY_OK(codec::check_amount_argument("minTurnoverPaise", min_turnover_paise->paise()));
  return write_switch(
      master, company_id,
      "UPDATE companies SET e_invoice_enabled = ?1, e_invoice_min_turnover_paise = ?2, updated_at = ?3 WHERE id = ?4",
      {enabled, min_turnover_paise}, "e-Invoice enabled set to " + std::string(bool_text(enabled)));
}

Status set_eway_bill_settings(const db::Connection& master, std::string_view company_id, bool enabled,
                              const std::optional<Money>& min_value_paise) {
  // An amount that fails the check returns before the UPDATE, so the switch keeps its old value
  // too.
  if (min_value_paise) TRY_OK(codec::check_amount_argument("minValuePaise", min_value_paise->paise()));
  return write_switch(
      master, company_id,
      "UPDATE companies SET e_way_bill_enabled = ?1, e_way_bill_min_value_paise = ?2, updated_at = ?3 WHERE id = ?4",
      {enabled, min_value_paise}, "e-Way Bill enabled set to " + std::string(bool_text(enabled)));
}

Result<Company> set_default_bank_ledger(AppState& state, const db::Connection& master, std::string_view company_id,
                                        const std::optional<std::string>& ledger_id) {
  // With no ledger both checks are skipped, so the default can be cleared even for a deactivated
  // company.
  if (ledger_id) {
    // A ledger is looked up in the company's file, which a deactivated
    // company no longer opens.
    TRY_OK(ensure_company_active(master, company_id));
    TRY_OK(check_bank_ledger(state.paths, company_id, *ledger_id));
  }
  if (TRY(master.execute("UPDATE companies SET default_bank_ledger_id = ?1, updated_at = ?2 WHERE id = ?3",
                         {ledger_id, now_rfc3339(), company_id})) == 0)
    return std::unexpected(company_not_found(company_id));
  // Read on the connection that made the change, so the answer already holds the new ledger and
  // time.
  return load_company(master, company_id);
}

void register_company_settings(Registry& registry) {
  // The switches live in the company's master row: a deactivated company's
  // stay editable.
  const auto edit = [](Module module) {
    return CompanyCommand{.grant = Grant{module, Action::Edit}, .writes = true, .master_file = true};
  };
  // The setters never see the module, so the one named here alone decides which EDIT grant each
  // command needs.
  bind_company_command(registry, "set_tds_enabled", &set_tds_enabled, edit(Module::TaxSettings));
  bind_company_command(registry, "set_tcs_enabled", &set_tcs_enabled, edit(Module::TaxSettings));
  bind_company_command(registry, "set_allow_negative_stock", &set_allow_negative_stock, edit(Module::CompanySettings));
  bind_company_command(registry, "set_einvoice_settings", &set_einvoice_settings, edit(Module::ComplianceSettings));
  bind_company_command(registry, "set_eway_bill_settings", &set_eway_bill_settings, edit(Module::ComplianceSettings));
  bind_company_command(registry, "set_default_bank_ledger", &set_default_bank_ledger, edit(Module::CompanySettings));
}

}  // namespace korva
