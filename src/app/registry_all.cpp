// Builds the registry: every feature adds its own rows.
#include "dispatch/dispatcher.h"
#include "commands/masters/account_group.h"
#include "commands/companies/active_company.h"
#include "commands/users/audit_views.h"
#include "commands/backup/backup.h"
#include "commands/backup/backup_upload.h"
#include "commands/backup/recovery_backups.h"
#include "commands/masters/bank_details.h"
#include "commands/imports/bank_import.h"
#include "commands/inventory/batch.h"
#include "commands/inventory/godown.h"
#include "commands/backup/integrity.h"
#include "commands/gst/gst_reports.h"
#include "commands/gst/gstr_workings.h"
#include "commands/inventory/item.h"
#include "commands/tax/income_tax_adjustments.h"
#include "commands/tax/tax_challans.h"
#include "commands/tax/tds_statement.h"
#include "commands/gst/itc.h"
#include "commands/gst/itc_period_status.h"
#include "commands/masters/ledger.h"
#include "commands/purchase/goods_note.h"
#include "commands/purchase/goods_note_conversion.h"
#include "commands/sales/presales_conversion.h"
#include "commands/inventory/price_list.h"
#include "commands/lists/list_pages.h"
#include "commands/purchase/purchase_invoice.h"
#include "commands/purchase/purchase_order.h"
#include "commands/purchase/purchase_order_conversion.h"
#include "commands/sales/quotation.h"
#include "commands/companies/company.h"
#include "commands/users/company_access.h"
#include "commands/backup/company_export.h"
#include "commands/backup/company_import.h"
#include "commands/companies/company_images.h"
#include "commands/companies/company_settings.h"
#include "commands/masters/cost_centre.h"
#include "commands/reports/dashboard_reports.h"
#include "commands/imports/data_import.h"
#include "commands/reports/financial_reports.h"
#include "commands/companies/financial_year.h"
#include "commands/users/first_owner.h"
#include "commands/help/support.h"
#include "commands/help/about.h"
#include "commands/help/update_settings.h"
#include "commands/users/local_sessions.h"
#include "commands/companies/lock_date.h"
#include "commands/sales/note.h"
#include "commands/reports/party_outstanding.h"
#include "commands/reports/party_reports.h"
#include "commands/users/roles.h"
#include "commands/sales/sales_invoice.h"
#include "commands/sales/sales_order.h"
#include "commands/users/screen_lock.h"
#include "commands/vouchers/simple_voucher.h"
#include "commands/users/session.h"
#include "commands/backup/startup_recovery.h"
#include "commands/inventory/stock_inputs.h"
#include "commands/inventory/stock_reports.h"
#include "commands/team_client/team_config.h"
#include "team/team_connection.h"
#include "team/team_server.h"
#include "team/team_sessions.h"
#include "commands/users/users.h"
#include "commands/vouchers/voucher.h"
#include "commands/companies/year_closing.h"
#include "commands/printing/print_template_settings.h"
#include "commands/printing/document_pdf.h"
#include "commands/printing/printable_document.h"
#include "commands/imports/file_save.h"
#include "commands/compliance/compliance_eligibility.h"
#include "commands/compliance/compliance_jobs.h"
#include "commands/compliance/compliance_settings.h"
#include "commands/compliance/einvoice_records.h"
#include "commands/compliance/einvoice_document.h"
#include "commands/compliance/integration_config.h"
#include "commands/notifications/notification_providers.h"
#include "commands/notifications/notification_queue.h"
#include "commands/notifications/notification_sending.h"
#include "commands/notifications/notification_settings.h"
#include "commands/tax/tax_sections.h"
#include "commands/tax/tax_deductions.h"
#include "commands/tax/tax_profile.h"
#include "commands/compliance/eway_bill_records.h"
#include "commands/tax/tax_filing_work.h"
#include "commands/tally/tally_export.h"
#include "commands/tax/tax_return_registry.h"
#include "commands/gst/gstr_reconciliation.h"
#include "commands/tally/tally_full_import.h"
#include "commands/tally/tally_import.h"
#include "commands/imports/voucher_import.h"
#include "commands/tally/tally_repair.h"
#include "commands/ecommerce/ecommerce.h"
#include "commands/ecommerce/marketplace_file.h"
#include "commands/ecommerce/amazon.h"
#include "commands/ecommerce/flipkart.h"
#include "commands/ecommerce/mtr_import.h"
#include "commands/ecommerce/mtr_posting.h"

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
