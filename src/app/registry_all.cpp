// Builds the registry: every feature adds its own rows.
#include "dispatch/dispatcher.h"
#include "commands/backup/register.h"
#include "commands/team_client/register.h"
#include "team/register.h"
#include "commands/users/register.h"
#include "commands/help/register.h"
#include "commands/companies/register.h"
#include "commands/masters/register.h"
#include "commands/imports/register.h"
#include "commands/inventory/register.h"
#include "commands/gst/register.h"
#include "commands/vouchers/register.h"
#include "commands/sales/register.h"
#include "commands/reports/register.h"
#include "commands/purchase/register.h"
#include "commands/printing/register.h"
#include "commands/compliance/register.h"
#include "commands/notifications/register.h"
#include "commands/tax/register.h"
#include "commands/tally/register.h"
#include "commands/ecommerce/register.h"

namespace korva {

// Fills the command registry on the first call and hands out the same read-only object on each
// later one. A lambda passes a local Registry through the register functions one after another,
// calls require_complete on it and returns it into a function-local static. C++ runs that
// initialisation once even when several threads make the first call together, the others waiting
// until it ends. If a step throws, the static stays unset and the next call starts over with a
// fresh Registry.
const Registry& command_registry() {
  static const Registry registry = [] {
    Registry r;
    // Nothing is discovered automatically: a new feature needs its header included above and its
    // call in this list. No register function may call command_registry() itself, since
    // re-entering the initialisation of a static that is still running is undefined behaviour.
    register_startup_recovery(r);
    register_backup(r);
    register_backup_upload(r);
    register_recovery_backups(r);
    register_team_config(r);
    register_team_connection(r);
    register_team_sessions(r);
    register_team_server(r);
    register_session(r);
    register_first_owner(r);
    register_roles(r);
    register_users(r);
    register_screen_lock(r);
    register_local_sessions(r);
    register_support(r);
    register_about(r);
    register_update_settings(r);
    register_audit_views(r);
    register_company(r);
    register_active_company(r);
    register_company_access(r);
    register_company_settings(r);
    register_company_images(r);
    register_financial_year(r);
    register_lock_date(r);
    register_account_group(r);
    register_ledger(r);
    register_bank_details(r);
    register_bank_import(r);
    register_cost_centre(r);
    register_item(r);
    register_price_list(r);
    register_sales_pages(r);
    register_purchase_pages(r);
    register_simple_voucher_pages(r);
    register_ledger_pages(r);
    register_item_pages(r);
    register_compliance_pages(r);
    register_notification_job_pages(r);
    register_bank_line_pages(r);
    register_itc_record_pages(r);
    register_godown(r);
    register_batch(r);
    register_stock_inputs(r);
    register_stock_reports(r);
    register_gst_reports(r);
    register_gstr_workings(r);
    register_voucher(r);
    register_simple_voucher(r);
    register_sales_invoice(r);
    register_note(r);
    register_party_reports(r);
    register_party_outstanding(r);
    register_purchase_invoice(r);
    register_financial_reports(r);
    register_dashboard_reports(r);
    register_quotation(r);
    register_sales_order(r);
    register_presales_conversion(r);
    register_goods_note(r);
    register_goods_note_conversion(r);
    register_purchase_order(r);
    register_purchase_order_conversion(r);
    register_year_closing(r);
    register_integrity(r);
    register_company_export(r);
    register_company_import(r);
    register_print_template_settings(r);
    register_printable_document(r);
    register_document_pdf(r);
    register_itc(r);
    register_file_save(r);
    register_einvoice_document(r);
    register_integration_config(r);
    register_notification_settings(r);
    register_notification_providers(r);
    register_notification_queue(r);
    register_notification_sending(r);
    register_compliance_settings(r);
    register_compliance_eligibility(r);
    register_einvoice_records(r);
    register_compliance_jobs(r);
    register_tax_sections(r);
    register_tax_deductions(r);
    register_tax_profile(r);
    register_tax_challans(r);
    register_tds_statement(r);
    register_income_tax_adjustments(r);
    register_itc_period_status(r);
    register_eway_bill_records(r);
    register_tax_filing_work(r);
    register_tally_export(r);
    register_tax_return_registry(r);
    register_gstr_reconciliation(r);
    register_tally_import(r);
    register_tally_full_import(r);
    register_tally_repair(r);
    register_data_import(r);
    register_voucher_import(r);
    register_ecommerce(r);
    register_marketplace_file(r);
    register_amazon(r);
    register_flipkart(r);
    register_mtr_import(r);
    register_mtr_posting(r);
    // Has to stay below the last register call, as it sees only what r holds at this point; a
    // feature added after it would go into the registry without passing through it.
    r.require_complete();
    // r may be moved into the static rather than built in place, so a register function must not
    // keep the address of r for later use.
    return r;
  }();
  // The reference stays valid until static objects are destroyed at exit, so callers can hold on
  // to it and need no copy of the registry.
  return registry;
}

}  // namespace korva
