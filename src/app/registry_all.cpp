// Builds the registry: every feature adds its own rows.
#include "dispatch/dispatcher.h"
#include "commands/account_group.h"
#include "commands/active_company.h"
#include "commands/audit_views.h"
#include "commands/backup.h"
#include "commands/backup_upload.h"
#include "commands/recovery_backups.h"
#include "commands/bank_details.h"
#include "commands/bank_import.h"
#include "commands/batch.h"
#include "commands/godown.h"
#include "commands/integrity.h"
#include "commands/gst_reports.h"
#include "commands/gstr_workings.h"
#include "commands/item.h"
#include "commands/income_tax_adjustments.h"
#include "commands/tax_challans.h"
#include "commands/tds_statement.h"
#include "commands/itc.h"
#include "commands/itc_period_status.h"
#include "commands/ledger.h"
#include "commands/goods_note.h"
#include "commands/goods_note_conversion.h"
#include "commands/presales_conversion.h"
#include "commands/price_list.h"
#include "commands/list_pages.h"
#include "commands/purchase_invoice.h"
#include "commands/purchase_order.h"
#include "commands/purchase_order_conversion.h"
#include "commands/quotation.h"
#include "commands/company.h"
#include "commands/company_access.h"
#include "commands/company_export.h"
#include "commands/company_import.h"
#include "commands/company_images.h"
#include "commands/company_settings.h"
#include "commands/cost_centre.h"
#include "commands/dashboard_reports.h"
#include "commands/data_import.h"
#include "commands/financial_reports.h"
#include "commands/financial_year.h"
#include "commands/first_owner.h"
#include "commands/support.h"
#include "commands/about.h"
#include "commands/update_settings.h"
#include "commands/local_sessions.h"
#include "commands/lock_date.h"
#include "commands/note.h"
#include "commands/party_outstanding.h"
#include "commands/party_reports.h"
#include "commands/roles.h"
#include "commands/sales_invoice.h"
#include "commands/sales_order.h"
#include "commands/screen_lock.h"
#include "commands/simple_voucher.h"
#include "commands/session.h"
#include "commands/startup_recovery.h"
#include "commands/stock_inputs.h"
#include "commands/stock_reports.h"
#include "commands/team_config.h"
#include "commands/team_connection.h"
#include "team/team_server.h"
#include "team/team_sessions.h"
#include "commands/users.h"
#include "commands/voucher.h"
#include "commands/year_closing.h"
#include "commands/print_template_settings.h"
#include "commands/document_pdf.h"
#include "commands/printable_document.h"
#include "commands/file_save.h"
#include "commands/compliance_eligibility.h"
#include "commands/compliance_jobs.h"
#include "commands/compliance_settings.h"
#include "commands/einvoice_records.h"
#include "commands/einvoice_document.h"
#include "commands/integration_config.h"
#include "commands/notification_providers.h"
#include "commands/notification_queue.h"
#include "commands/notification_sending.h"
#include "commands/notification_settings.h"
#include "commands/tax_sections.h"
#include "commands/tax_deductions.h"
#include "commands/tax_profile.h"
#include "commands/eway_bill_records.h"
#include "commands/tax_filing_work.h"
#include "commands/tally_export.h"
#include "commands/tax_return_registry.h"
#include "commands/gstr_reconciliation.h"
#include "commands/tally_full_import.h"
#include "commands/tally_import.h"
#include "commands/voucher_import.h"
#include "commands/tally_repair.h"
#include "commands/ecommerce.h"
#include "commands/ecommerce/marketplace_file.h"
#include "commands/amazon.h"
#include "commands/flipkart.h"
#include "commands/mtr_import.h"
#include "commands/mtr_posting.h"

namespace korva {

const Registry& command_registry() {
  static const Registry registry = [] {
    Registry r;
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
    register_list_pages(r);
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
    r.require_complete();
    return r;
  }();
  return registry;
}

}  // namespace korva
