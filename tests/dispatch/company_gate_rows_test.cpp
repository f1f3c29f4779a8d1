// Every company command of the manifest (its first argument is "companyId")
// against the gate its registration row declares: the grant, whether it
// writes, and whether a Team Mode client is refused. A command that keeps
// its own gate fails here unless it is listed below with its reason; a new
// command, a changed trait or a command that slips out of the binding fails
// too, so the gate order cannot drift again.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "dispatch/command_binding.h"

namespace korva {
namespace {

// "SALES VIEW", "ITEMS CREATE writes", "grant from call writes team",
// "PRINT_PDF VIEW then grant from call" (the row's grant, then one read from
// the call once the file is open),
// "member" (any member of the company), "... master" for a command working on
// the master file only, or "own gate" for a command bound without the
// company binding.
std::string describe(const CompanyGate* gate) {
  if (!gate) return "own gate";
  std::string d;
  if (gate->grant)
    d = std::string(module_name(gate->grant->module)) + " " + std::string(action_name(gate->grant->action));
  if (gate->grant_from_call) d += d.empty() ? "grant from call" : " then grant from call";
  if (d.empty()) d = "member";
  if (gate->writes) d += " writes";
  if (gate->refuses_team_client) d += " team";
  if (gate->master_file) d += " master";
  return d;
}

// clang-format off
const std::map<std::string, std::string> kExpected = {
    {"add_itc_record_review_note", "GST_RETURN EDIT writes"},
    {"add_price_list_item", "ITEMS CREATE writes"},
    {"allocate_tax_challan", "TDS_TCS EDIT writes team"},
    {"approve_tax_work", "grant from call writes team"},
    {"build_einvoice_payload", "EINVOICE VIEW"},
    {"cancel_einvoice", "EINVOICE CANCEL"},
    {"cancel_purchase_order", "PURCHASE EDIT writes"},
    {"cancel_sales_order", "SALES EDIT writes"},
    {"cancel_voucher", "grant from call writes team"},
    {"close_financial_year", "COMPANY_SETTINGS EDIT"},
    {"close_price_list_item", "ITEMS EDIT writes"},
    {"complete_amazon_connect", "member writes"},
    {"complete_flipkart_connect", "member writes"},
    {"confirm_bank_match", "grant from call writes"},
    {"connect_amazon", "member writes"},
    {"connect_flipkart", "member writes"},
    {"convert_delivery_note_to_sales_invoice", "SALES POST writes"},
    {"convert_purchase_order_to_invoice", "PURCHASE POST writes"},
    {"convert_quotation_to_sales_invoice", "SALES POST writes"},
    {"convert_quotation_to_sales_order", "SALES CREATE writes"},
    {"convert_receipt_note_to_purchase_invoice", "PURCHASE POST writes"},
    {"convert_sales_order_to_invoice", "SALES POST writes"},
    {"cost_centre_report", "member"},
    {"create_account_group", "PARTIES CREATE writes"},
    {"create_cost_centre", "member writes"},
    {"create_credit_note", "grant from call writes"},
    {"create_debit_note", "grant from call writes"},
    {"create_delivery_note", "SALES POST writes"},
    {"create_godown", "ITEMS CREATE writes"},
    {"create_income_tax_adjustment", "INCOME_TAX CREATE writes team"},
    {"create_item", "ITEMS CREATE writes"},
    {"create_item_batch", "ITEMS CREATE writes"},
    {"create_item_mapping", "ITEMS EDIT writes"},
    {"create_ledger", "member writes"},  // the operation asks PARTIES CREATE, or the party type's voucher module
    {"create_manufacturing_entry", "ITEMS CREATE writes"},
    {"create_or_replace_bom", "ITEMS CREATE writes"},
    {"create_price_list", "ITEMS CREATE writes"},
    {"create_purchase_invoice", "grant from call writes"},
    {"create_purchase_order", "PURCHASE CREATE writes"},
    {"create_quotation", "SALES CREATE writes"},
    {"create_receipt_note", "PURCHASE POST writes"},
    {"create_sales_invoice", "grant from call writes team"},
    {"create_sales_order", "SALES CREATE writes"},
    {"create_simple_voucher", "grant from call writes team"},
    {"create_stock_adjustment", "ITEMS CREATE writes"},
    {"create_tax_challan", "TDS_TCS CREATE writes team"},
    {"create_tax_deduction", "TDS_TCS CREATE writes team"},
    {"create_tax_section", "TDS_TCS CREATE writes team"},
    {"delete_income_tax_adjustment", "INCOME_TAX EDIT writes team"},
    {"delete_item", "ITEMS CANCEL writes team"},
    {"delete_ledger", "PARTIES CANCEL"},
    {"disconnect_amazon", "member writes"},
    {"disconnect_flipkart", "member writes"},
    {"evaluate_einvoice_eligibility", "EINVOICE VIEW"},
    {"evaluate_ewaybill_eligibility", "EWAYBILL VIEW"},
    {"export_itc_records_csv", "GST_RETURN EXPORT"},
    {"export_preview_counts", "TALLY_EXPORT VIEW"},
    {"find_item_by_barcode", "member"},
    {"generate_einvoice", "EINVOICE CREATE"},
    {"generate_eway_bill", "EWAYBILL CREATE"},
    {"generate_eway_bill_by_irn", "EWAYBILL CREATE"},
    {"generate_gstr1_portal_json", "GST_RETURN EXPORT"},
    {"get_accounting_lock_date", "member"},
    {"get_amazon_connector_config", "member"},
    {"get_available_advance", "member"},
    {"get_bom_for_item", "member"},
    {"get_cogs_report", "member"},
    {"get_compliance_settings", "COMPLIANCE_SETTINGS VIEW"},
    {"get_dashboard_summary", "member"},
    {"get_day_book", "DAY_BOOK VIEW"},
    {"get_delivery_note", "SALES VIEW"},
    {"get_expiry_report", "member"},
    {"get_flipkart_connector_config", "member"},
    {"get_gst_credit_notes", "GST_REPORTS VIEW"},
    {"get_gst_debit_notes", "GST_REPORTS VIEW"},
    {"get_gst_liability_summary", "GST_REPORTS VIEW"},
    {"get_gst_portal_schema_status", "GST_RETURN VIEW"},
    {"get_gst_purchase_register", "PURCHASE_REGISTER VIEW"},
    {"get_gst_sales_register", "SALES_REGISTER VIEW"},
    {"get_gstin_authorization", "member"},
    {"get_gstr1_working", "GSTR1 VIEW"},
    {"get_gstr3b_working", "GSTR3B VIEW"},
    {"get_gstr_validation_warnings", "GSTR1 VIEW"},
    {"get_hsn_summary", "HSN VIEW"},
    {"get_integration_config", "member"},
    {"get_itc_period_status", "GST_RETURN VIEW"},
    {"get_ledger_report", "PARTY_LEDGER VIEW"},
    {"get_last_integrity_scan", "member"},
    {"get_marketplace_sales_summary", "member"},
    {"get_note", "grant from call"},
    {"get_outstanding_bills_for_party", "member"},
    {"get_party_outstanding", "RECEIVABLES VIEW"},
    {"get_payables", "PAYABLES VIEW"},
    {"get_payables_page", "PAYABLES VIEW"},
    {"get_print_template_settings", "member"},
    {"get_printable_document", "PRINT_PDF VIEW then grant from call"},
    {"get_printable_document_pdf", "PRINT_PDF VIEW then grant from call"},
    {"get_profitability_report", "PROFIT_LOSS VIEW"},
    {"get_purchase_invoice", "PURCHASE VIEW"},
    {"get_purchase_mis", "member"},
    {"get_purchase_order", "PURCHASE VIEW"},
    {"get_purchase_order_printable_document", "PRINT_PDF VIEW then grant from call"},
    {"get_quotation", "SALES VIEW"},
    {"get_quotation_printable_document", "PRINT_PDF VIEW then grant from call"},
    {"get_receipt_note", "PURCHASE VIEW"},
    {"get_receivables", "RECEIVABLES VIEW"},
    {"get_receivables_page", "RECEIVABLES VIEW"},
    {"get_reorder_report", "member"},
    {"get_report_pdf", "PRINT_PDF VIEW"},
    {"get_sales_invoice", "SALES VIEW"},
    {"get_sales_invoice_advance_applied", "SALES VIEW"},
    {"get_sales_mis", "member"},
    {"get_sales_order", "SALES VIEW"},
    {"get_simple_voucher", "grant from call"},
    {"get_stock_ageing_report", "member"},
    {"get_stock_movement_report", "member"},
    {"get_stock_summary", "member"},
    {"get_stock_valuation_report", "member"},
    {"get_tax_profile", "TAX_SETTINGS VIEW"},
    {"get_taxable_income_working", "INCOME_TAX VIEW"},
    {"get_voucher_allocations", "grant from call"},
    {"get_voucher_freight_charge", "grant from call"},
    {"gst_exception_dashboard", "GST_REPORTS VIEW"},
    {"ignore_bank_statement_line", "grant from call writes"},
    {"ignore_itc_record", "GST_RETURN EDIT writes"},
    {"import_bank_statement", "RECEIPT EDIT writes"},
    {"import_itc_records", "GST_RETURN CREATE writes"},
    {"import_marketplace_file", "member writes"},
    {"import_mtr_file", "member writes"},
    {"itc_summary", "GST_RETURN VIEW"},
    {"link_itc_record_to_voucher", "GST_RETURN EDIT writes"},
    {"list_account_groups", "member"},
    {"list_amazon_accounts", "member"},
    {"list_bank_statement_lines", "member"},
    {"list_bank_statement_lines_page", "member"},
    {"list_boms", "member"},
    {"list_company_audit_log", "member"},
    {"list_company_audit_log_page", "member"},
    {"list_compliance_jobs", "EINVOICE VIEW"},
    {"list_compliance_jobs_page", "EINVOICE VIEW"},
    {"list_cost_centres", "member"},
    {"list_delivery_notes", "SALES VIEW"},
    {"list_delivery_notes_page", "SALES VIEW"},
    {"list_einvoices", "EINVOICE VIEW"},
    {"list_einvoices_page", "EINVOICE VIEW"},
    {"list_eway_bills_page", "EWAYBILL VIEW"},
    {"list_financial_years", "member master"},
    {"list_flipkart_accounts", "member"},
    {"list_godowns", "member"},
    {"list_income_tax_adjustments", "INCOME_TAX VIEW"},
    {"list_itc_records", "GST_RETURN VIEW"},
    {"list_itc_records_page", "GST_RETURN VIEW"},
    {"list_item_batches", "member"},
    {"list_import_history", "member"},
    {"list_item_mappings", "member"},
    {"list_item_mappings_page", "member"},
    {"list_mtr_import_errors", "member"},
    {"list_mtr_import_history", "member"},
    {"list_items", "member"},
    {"list_items_by_ids", "member"},
    {"list_items_page", "member"},
    {"list_ledgers", "member"},
    {"list_ledgers_by_ids", "member"},
    {"list_ledgers_page", "member"},
    {"list_normalized_records", "member"},
    {"list_notes", "grant from call"},
    {"list_notes_page", "grant from call"},
    {"list_notification_jobs", "NOTIFICATIONS VIEW"},
    {"list_notification_jobs_page", "NOTIFICATIONS VIEW"},
    {"list_parties_page", "member"},
    {"list_price_list_items", "member"},
    {"list_price_lists", "member"},
    {"list_purchase_invoices", "PURCHASE VIEW"},
    {"list_purchase_invoices_page", "PURCHASE VIEW"},
    {"list_purchase_orders", "PURCHASE VIEW"},
    {"list_purchase_orders_page", "PURCHASE VIEW"},
    {"list_quotations", "SALES VIEW"},
    {"list_quotations_page", "SALES VIEW"},
    {"list_receipt_notes", "PURCHASE VIEW"},
    {"list_receipt_notes_page", "PURCHASE VIEW"},
    {"list_reconciliation", "member"},
    {"list_sales_invoices", "SALES VIEW"},
    {"list_sales_invoices_page", "SALES VIEW"},
    {"list_sales_orders", "SALES VIEW"},
    {"list_sales_orders_page", "SALES VIEW"},
    {"list_simple_vouchers", "grant from call"},
    {"list_simple_vouchers_page", "grant from call"},
    {"list_tax_challans", "TDS_TCS VIEW"},
    {"list_tax_filing_work", "GST_RETURN VIEW"},
    {"list_tax_sections", "TDS_TCS VIEW"},
    {"list_units_of_measure", "member"},
    {"mark_itc_record_reviewed", "GST_RETURN EDIT writes"},
    {"peek_next_voucher_number", "member"},
    {"prepare_tax_work", "grant from call team"},
    {"prepare_tds_statement", "TDS_TCS CREATE writes team"},
    {"preview_gstr1_portal_export", "GST_RETURN EXPORT"},
    {"preview_mtr_import", "member"},
    {"preview_tally_import", "member"},
    {"process_compliance_job", "grant from call"},
    {"reconcile_gstr1_gstr3b", "GST_RETURN VIEW writes"},
    {"reconcile_itc", "GST_RETURN EDIT writes"},
    {"record_manual_tax_filing", "grant from call writes team"},
    {"refresh_einvoice_status", "EINVOICE VIEW"},
    {"reopen_financial_year", "COMPANY_SETTINGS EDIT"},
    {"resolve_customer_item_price", "member"},
    {"resolve_marketplace_mappings", "member writes"},
    {"retry_notification_job", "NOTIFICATIONS CREATE team"},
    {"review_income_tax_adjustment", "INCOME_TAX EDIT writes team"},
    {"review_tax_center_itc_record", "GST_RETURN EDIT writes team"},
    {"run_due_notification_jobs", "NOTIFICATIONS CREATE team"},
    {"save_tax_profile", "TAX_SETTINGS EDIT writes team"},
    {"set_accounting_lock_date", "member writes"},
    {"set_allow_negative_stock", "COMPANY_SETTINGS EDIT writes master"},
    {"set_amazon_connector_base_url", "COMPANY_SETTINGS EDIT writes"},
    {"set_bom_status", "ITEMS EDIT writes"},
    {"set_current_financial_year", "member writes master"},
    {"set_customer_default_price_list", "PARTIES EDIT writes"},
    {"set_default_bank_ledger", "COMPANY_SETTINGS EDIT writes master"},
    {"set_einvoice_settings", "COMPLIANCE_SETTINGS EDIT writes master"},
    {"set_eway_bill_settings", "COMPLIANCE_SETTINGS EDIT writes master"},
    {"set_flipkart_connector_base_url", "COMPANY_SETTINGS EDIT writes"},
    {"set_gstin_authorization", "COMPLIANCE_SETTINGS EDIT writes"},
    {"set_integration_config", "COMPLIANCE_SETTINGS EDIT writes"},
    {"set_price_list_status", "ITEMS EDIT writes"},
    {"set_print_template_settings", "COMPANY_SETTINGS EDIT writes"},
    {"set_quotation_status", "SALES EDIT writes"},
    {"set_reconciliation", "grant from call"},
    {"set_tcs_enabled", "TAX_SETTINGS EDIT writes master"},
    {"set_tds_enabled", "TAX_SETTINGS EDIT writes master"},
    {"sqlite_integrity_check", "member"},
    {"sync_amazon_orders", "member"},
    {"sync_flipkart_orders", "member"},
    {"tax_summary", "TDS_TCS VIEW"},
    {"unlink_itc_record_voucher", "GST_RETURN EDIT writes"},
    {"update_bank_meta", "PARTIES EDIT writes"},
    {"update_credit_note", "CREDIT_NOTE EDIT writes"},
    {"update_debit_note", "DEBIT_NOTE EDIT writes"},
    {"update_income_tax_adjustment", "INCOME_TAX EDIT writes team"},
    {"update_item", "ITEMS EDIT writes"},
    {"update_ledger", "PARTIES EDIT writes"},
    {"update_purchase_invoice", "PURCHASE EDIT writes"},
    {"update_sales_invoice", "SALES EDIT writes team"},
    {"update_simple_voucher", "grant from call writes team"},
    {"validate_tally_export", "TALLY_EXPORT VIEW"},
    {"list_boms_page", "member"},
};
// clang-format on

// The company commands that are not bound through the company gate, and why.
constexpr std::string_view kAccessAdministration =
    "administration of the installation: asked of the user's global role (USER_MANAGEMENT), so an administrator who "
    "is no member manages the company's access, and with no company check first (its tests hold that nobody "
    "logged in hears \"Authentication required.\" for any id)";
constexpr std::string_view kImageFiles =
    "the images live on the master file and in the assets folder: the new file takes its place inside the master "
    "transaction and the old one is deleted only after the commit, work the binding's transaction has no step for";
constexpr std::string_view kGrantBeforeCompany =
    "its tests hold that the grant is asked before the company is found: an unknown company id answers a member of "
    "other companies \"You do not have access to this company.\", where the day book, bound through the one gate, "
    "answers the same caller and id \"Company <id> not found\" (the same test pins both)";
constexpr std::string_view kNotificationSettingsGate =
    "its tests hold that the grant is asked before the company is found (an unknown company id answers \"You do not "
    "have access to this company.\"), of the module the provider type in the call names where there is one; a save "
    "makes its write, read-back and audit row one transaction after its checks";
constexpr std::string_view kEwayGrantFirst =
    "its tests hold that, unlike generation, it asks the grant before the company is found: for the same caller "
    "and unknown company id, generation answers \"Company <id> not found\" and this command does not (the same "
    "test pins both)";
constexpr std::string_view kCsvFileFirst =
    "the import type and the CSV text are checked before the company gate, so a bad file reports itself even to "
    "nobody logged in; a commit's grant depends on the import type and the policy";
constexpr std::string_view kVoucherFileFirst =
    "the year and the CSV text are checked before the session is asked for, so a bad file reports itself even to "
    "nobody logged in; a commit asks POST of every voucher type the file holds and posts in its own transaction";
constexpr std::string_view kTallyRepair =
    "the file is read before the company gate, so a broken file says so whoever asks; an apply asks its grant "
    "once the company is open and scans and writes in its own transaction (the company's state: on the master file)";
constexpr std::string_view kTeamDevices =
    "DEVICE_MANAGEMENT of the user's global role (installation administration, as for the local sessions) is "
    "asked before the company is opened through the gate";
const std::map<std::string, std::string_view> kOwnGate = {
    {"cancel_eway_bill", kEwayGrantFirst},
    {"export_company",
     "the package is the master's record and a SQLite copy of the file: it checks sign-in, membership and "
     "BACKUP_RESTORE CREATE on the master itself and opens no books through the gate"},
    {"read_company_export_file", "reads the package file only, after the same checks as the export"},
    {"data_integrity_check",
     "the negative-stock setting is read from the master before the company is opened through the gate"},
    {"commit_data_import", kCsvFileFirst},
    {"change_company_access_role", kAccessAdministration},
    {"commit_tally_import",
     "the file is read before the company is opened, the two grants are asked after, and the import makes its own "
     "transaction"},
    {"get_balance_sheet", kGrantBeforeCompany},
    {"import_full_tally_company_into_current_company",
     "the files are read and compared first, the access and every grant of what it writes are asked before its "
     "year row is written, and each voucher is its own transaction"},
    {"preview_hsn_repair", kTallyRepair},
    {"apply_hsn_repair", kTallyRepair},
    {"preview_gst_metadata_repair", kTallyRepair},
    {"apply_gst_metadata_repair", kTallyRepair},
    {"preview_company_metadata_repair", kTallyRepair},
    {"apply_company_metadata_repair", kTallyRepair},
    {"get_company_image", kImageFiles},
    {"generate_tally_export",
     "its grant is asked before the company's name is read and its file opened, and its reply is written from the "
     "export's two bodies"},
    {"get_data_storage_info",
     "the company id is optional and only names the file whose size is shown; nothing of the company is read"},
    {"get_my_company_role_permissions",
     "it tells anyone what they may do in the company: nobody logged in, or no member, gets an empty list, never a "
     "refusal (tested)"},
    {"get_profit_and_loss", kGrantBeforeCompany},
    {"get_notification_settings", kNotificationSettingsGate},
    {"get_provider_config", kNotificationSettingsGate},
    {"set_provider_config", kNotificationSettingsGate},
    {"test_provider_connection", kNotificationSettingsGate},
    {"set_whatsapp_template_mapping", kNotificationSettingsGate},
    {"list_whatsapp_template_mapping", kNotificationSettingsGate},
    {"get_trial_balance", kGrantBeforeCompany},
    {"get_year_end_summary",
     "its tests hold that the year is looked up before the company gate (a year of another company is \"Financial "
     "year not found\" even to nobody logged in)"},
    {"grant_company_access", kAccessAdministration},
    {"list_company_access", kAccessAdministration},
    {"preview_data_import", "the company id is accepted and not used: the preview reads no database"},
    {"list_eway_bills", kEwayGrantFirst},
    {"refresh_eway_bill_status", kEwayGrantFirst},
    {"remove_company_image", kImageFiles},
    {"revoke_company_access", kAccessAdministration},
    {"list_team_sessions", kTeamDevices},
    {"revoke_team_session", kTeamDevices},
    {"start_team_server",
     "DEVICE_MANAGEMENT EDIT of the global role, then the company registered and the user's access; it opens no "
     "books: the server opens the file for each request"},
    {"run_bank_reconciliation_suggestions",
     "a run may reconcile entries of receipts, payments and contras: it asks EDIT on all three, in that order, and "
     "the row carries one grant"},
    {"validate_data_import", kCsvFileFirst},
    {"validate_voucher_import", kVoucherFileFirst},
    {"commit_voucher_import", kVoucherFileFirst},
    {"commit_mtr_import",
     "each voucher group is its own transaction; it refuses as a posted sales invoice does, then asks CREDIT_NOTE "
     "POST once for the refund groups"},
    {"upload_company_image", kImageFiles},
};

bool is_company_command(const CommandSpec& spec) {
  return !spec.args.empty() && spec.args.front().key == "companyId";
}

TEST(CompanyGateRows, EveryCompanyCommandHasTheGateItsRowDeclares) {
  (void)command_registry();  // binds every command, recording the gates
  std::string missing;
  size_t checked = 0;
  for (const CommandSpec& spec : command_manifest()) {
    if (!is_company_command(spec)) continue;
    const CompanyGate* gate = registered_company_gate(spec.name);
    if (kOwnGate.contains(spec.name)) {
      EXPECT_EQ(gate, nullptr) << spec.name << " is bound through the company gate: drop it from the own gates";
      continue;
    }
    const std::string actual = describe(gate);
    EXPECT_NE(actual, "own gate") << spec.name << " keeps its own gate with no reason listed";
    auto it = kExpected.find(spec.name);
    if (it == kExpected.end()) {
      missing += "    {\"" + spec.name + "\", \"" + actual + "\"},\n";
      continue;
    }
    ++checked;
    EXPECT_EQ(actual, it->second) << spec.name;
  }
  EXPECT_EQ(missing, "") << "company commands with no expected row:\n" << missing;
  EXPECT_EQ(checked, kExpected.size()) << "a row names no bound company command of the manifest";
}

// The master commands and the rest make their own checks: no gate row.
TEST(CompanyGateRows, OnlyCompanyCommandsCarryAGate) {
  (void)command_registry();  // binds every command, recording the gates
  for (const CommandSpec& spec : command_manifest())
    if (!is_company_command(spec)) EXPECT_EQ(registered_company_gate(spec.name), nullptr) << spec.name;
}

}  // namespace
}  // namespace korva
