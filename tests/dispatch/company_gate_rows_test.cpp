// Every company command of the manifest (its first argument is "companyId",
// or a record argument carries the company's id) against the gate its
// registration row declares: the grant, whether it writes, whether a Team
// Mode client is refused, a global grant and an argument check. A command
// that keeps its own gate fails here unless it is listed below with its
// reason; a new command, a changed trait or a command that slips out of the
// binding fails too, so the gate order cannot drift again.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "codec/record.h"
#include "dispatch/command_binding.h"

namespace korva {
namespace {

// "SALES VIEW", "ITEMS CREATE writes", "grant from call writes team",
// "PRINT_PDF VIEW then grant from call" (the row's grant, then one read from
// the call once the file is open),
// "member" (any member of the company), "global USER_MANAGEMENT EDIT ..." for
// a grant of the global role, "... master" for a command working on the
// master file only, "... checks args" for a row that checks its arguments
// before the gate, "... input" for a company id read from the input record,
// or "own gate" for a command bound without the company binding.
std::string describe(const CompanyGate* gate) {
  // A null gate means the command was not registered through the company binding. The text
  // returned for it is also the marker the first test compares against, so the two spellings must
  // stay equal.
  if (!gate) return "own gate";
  // Joins the module and the action with one space, so the SALES module with the VIEW action reads
  // "SALES VIEW". The same text serves the global grant and the company grant.
  auto grant_text = [](Grant g) {
    return std::string(module_name(g.module)) + " " + std::string(action_name(g.action));
  };
  // The text is built in one fixed order: grants first, then writes, team, master, checks args and
  // input. It is compared as a whole, so a row in kExpected must spell its parts in this order;
  // "SALES POST team writes" would not match a gate that gives "SALES POST writes team".
  std::string d;
  // Plain assignment is enough because nothing has been written yet. The word "global" keeps a
  // grant of the global role apart from the same module and action asked of the company role.
  if (gate->global_grant) d = "global " + grant_text(*gate->global_grant);
  // " then " is added only when a global grant already stands in the text, which gives "global A B
  // then C D" for a gate with both. No row of kExpected has that pair today.
  if (gate->grant) d += (d.empty() ? "" : " then ") + grant_text(*gate->grant);
  // The same joining rule as for the fixed grant. A gate with PRINT_PDF VIEW and a grant read from
  // the call gives "PRINT_PDF VIEW then grant from call", as for get_printable_document; without
  // the fixed grant it is just "grant from call".
  if (gate->grant_from_call) d += d.empty() ? "grant from call" : " then grant from call";
  // Must come after the three grants and before the flags. An empty text here means no grant of
  // any kind is declared; once a flag had been added, the text would no longer be empty and
  // "member" would be lost.
  if (d.empty()) d = "member";
  // Every flag starts with its own space, because by now the text holds at least "member" or a
  // grant. A gate without a grant that writes becomes "member writes", the row of
  // create_cost_centre.
  if (gate->writes) d += " writes";
  // Independent of the write flag: approve_tax_work has both and ends in "writes team", while
  // set_provider_config refuses a Team Mode client without being marked as writing and reads
  // "grant from call team".
  if (gate->refuses_team_client) d += " team";
  // Also separate from writing: list_financial_years gives "member master", and set_tcs_enabled
  // gives "TAX_SETTINGS EDIT writes master".
  if (gate->master_file) d += " master";
  // Shows that a check is bound, not which function it is, so swapping one check for another
  // leaves the row unchanged.
  if (gate->checks_args) d += " checks args";
  // Comes last. update_compliance_settings, which has a grant and no other flag, ends up as
  // "COMPLIANCE_SETTINGS EDIT input".
  if (gate->company_in_input) d += " input";
  return d;
}

// clang-format off
const std::map<std::string, std::string> kExpected = {
    {"add_itc_record_review_note", "GST_RETURN EDIT writes"},
    {"add_price_list_item", "ITEMS CREATE writes"},
    {"allocate_tax_challan", "TDS_TCS EDIT writes team"},
    {"apply_gst_metadata_repair", "PARTIES EDIT checks args"},
    {"apply_hsn_repair", "ITEMS EDIT checks args"},
    {"approve_tax_work", "grant from call writes team"},
    {"build_einvoice_payload", "EINVOICE VIEW"},
    {"cancel_einvoice", "EINVOICE CANCEL"},
    {"cancel_eway_bill", "EWAYBILL CANCEL"},
    {"cancel_purchase_order", "PURCHASE EDIT writes"},
    {"cancel_sales_order", "SALES EDIT writes"},
    {"cancel_voucher", "grant from call writes team"},
    {"change_company_access_role", "global USER_MANAGEMENT EDIT master"},
    {"close_financial_year", "COMPANY_SETTINGS EDIT"},
    {"close_price_list_item", "ITEMS EDIT writes"},
    {"commit_data_import", "grant from call writes checks args"},
    {"commit_mtr_import", "SALES POST team"},
    {"commit_tally_import", "grant from call writes checks args"},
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
    {"data_integrity_check", "member"},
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
    {"generate_tally_export", "TALLY_EXPORT EXPORT"},
    {"get_accounting_lock_date", "member"},
    {"get_amazon_connector_config", "member"},
    {"get_available_advance", "member"},
    {"get_balance_sheet", "BALANCE_SHEET VIEW"},
    {"get_bom_for_item", "member"},
    {"get_cogs_report", "member"},
    {"get_company_image", "member master checks args"},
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
    {"get_last_integrity_scan", "member"},
    {"get_ledger_report", "PARTY_LEDGER VIEW"},
    {"get_marketplace_sales_summary", "member"},
    {"get_note", "grant from call"},
    {"get_notification_settings", "NOTIFICATION_SETTINGS VIEW"},
    {"get_outstanding_bills_for_party", "member"},
    {"get_party_outstanding", "RECEIVABLES VIEW"},
    {"get_payables", "PAYABLES VIEW"},
    {"get_payables_page", "PAYABLES VIEW"},
    {"get_print_template_settings", "member"},
    {"get_printable_document", "PRINT_PDF VIEW then grant from call"},
    {"get_printable_document_pdf", "PRINT_PDF VIEW then grant from call"},
    {"get_profit_and_loss", "PROFIT_LOSS VIEW"},
    {"get_profitability_report", "PROFIT_LOSS VIEW"},
    {"get_provider_config", "grant from call"},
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
    {"get_trial_balance", "TRIAL_BALANCE VIEW"},
    {"get_voucher_allocations", "grant from call"},
    {"get_voucher_freight_charge", "grant from call"},
    {"grant_company_access", "global USER_MANAGEMENT EDIT master"},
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
    {"list_boms_page", "member"},
    {"list_company_access", "global USER_MANAGEMENT VIEW master"},
    {"list_company_audit_log", "member"},
    {"list_company_audit_log_page", "member"},
    {"list_compliance_jobs", "EINVOICE VIEW"},
    {"list_compliance_jobs_page", "EINVOICE VIEW"},
    {"list_cost_centres", "member"},
    {"list_delivery_notes", "SALES VIEW"},
    {"list_delivery_notes_page", "SALES VIEW"},
    {"list_einvoices", "EINVOICE VIEW"},
    {"list_einvoices_page", "EINVOICE VIEW"},
    {"list_eway_bills", "EWAYBILL VIEW"},
    {"list_eway_bills_page", "EWAYBILL VIEW"},
    {"list_financial_years", "member master"},
    {"list_flipkart_accounts", "member"},
    {"list_godowns", "member"},
    {"list_import_history", "member"},
    {"list_income_tax_adjustments", "INCOME_TAX VIEW"},
    {"list_itc_records", "GST_RETURN VIEW"},
    {"list_itc_records_page", "GST_RETURN VIEW"},
    {"list_item_batches", "member"},
    {"list_item_mappings", "member"},
    {"list_item_mappings_page", "member"},
    {"list_items", "member"},
    {"list_items_by_ids", "member"},
    {"list_items_page", "member"},
    {"list_ledgers", "member"},
    {"list_ledgers_by_ids", "member"},
    {"list_ledgers_page", "member"},
    {"list_mtr_import_errors", "member"},
    {"list_mtr_import_history", "member"},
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
    {"list_team_sessions", "global DEVICE_MANAGEMENT VIEW"},
    {"list_units_of_measure", "member"},
    {"list_whatsapp_template_mapping", "NOTIFICATION_SETTINGS VIEW"},
    {"mark_itc_record_reviewed", "GST_RETURN EDIT writes"},
    {"peek_next_voucher_number", "member"},
    {"prepare_tax_work", "grant from call team"},
    {"prepare_tds_statement", "TDS_TCS CREATE writes team"},
    {"preview_gst_metadata_repair", "member checks args"},
    {"preview_gstr1_portal_export", "GST_RETURN EXPORT"},
    {"preview_hsn_repair", "member checks args"},
    {"preview_mtr_import", "member"},
    {"preview_tally_import", "member"},
    {"process_compliance_job", "grant from call"},
    {"reconcile_gstr1_gstr3b", "GST_RETURN VIEW writes"},
    {"reconcile_itc", "GST_RETURN EDIT writes"},
    {"record_manual_tax_filing", "grant from call writes team"},
    {"refresh_einvoice_status", "EINVOICE VIEW"},
    {"refresh_eway_bill_status", "EWAYBILL VIEW"},
    {"remove_company_image", "COMPANY_SETTINGS EDIT writes master checks args"},
    {"reopen_financial_year", "COMPANY_SETTINGS EDIT"},
    {"resolve_customer_item_price", "member"},
    {"resolve_marketplace_mappings", "member writes"},
    {"retry_notification_job", "NOTIFICATIONS CREATE team"},
    {"review_income_tax_adjustment", "INCOME_TAX EDIT writes team"},
    {"review_tax_center_itc_record", "GST_RETURN EDIT writes team"},
    {"revoke_company_access", "global USER_MANAGEMENT EDIT master"},
    {"revoke_team_session", "global DEVICE_MANAGEMENT EDIT"},
    {"run_bank_reconciliation_suggestions", "grant from call writes"},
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
    {"set_provider_config", "grant from call team"},
    {"set_quotation_status", "SALES EDIT writes"},
    {"set_reconciliation", "grant from call"},
    {"set_tcs_enabled", "TAX_SETTINGS EDIT writes master"},
    {"set_tds_enabled", "TAX_SETTINGS EDIT writes master"},
    {"set_whatsapp_template_mapping", "NOTIFICATION_SETTINGS EDIT team"},
    {"sync_amazon_orders", "member"},
    {"sync_flipkart_orders", "member"},
    {"tax_summary", "TDS_TCS VIEW"},
    {"test_provider_connection", "grant from call"},
    {"unlink_itc_record_voucher", "GST_RETURN EDIT writes"},
    {"update_bank_meta", "PARTIES EDIT writes"},
    {"update_compliance_settings", "COMPLIANCE_SETTINGS EDIT input"},
    {"update_credit_note", "CREDIT_NOTE EDIT writes"},
    {"update_debit_note", "DEBIT_NOTE EDIT writes"},
    {"update_income_tax_adjustment", "INCOME_TAX EDIT writes team"},
    {"update_item", "ITEMS EDIT writes"},
    {"update_ledger", "PARTIES EDIT writes"},
    {"update_notification_settings", "NOTIFICATION_SETTINGS EDIT input"},
    {"update_purchase_invoice", "PURCHASE EDIT writes"},
    {"update_sales_invoice", "SALES EDIT writes team"},
    {"update_simple_voucher", "grant from call writes team"},
    {"upload_company_image", "COMPANY_SETTINGS EDIT writes master checks args"},
    {"validate_data_import", "member writes checks args"},
    {"validate_tally_export", "TALLY_EXPORT VIEW"},
};
// clang-format on

// The company commands that are not bound through the company gate, and why:
// one line each.
constexpr std::string_view kVoucherFileFirst =
    "the company and the year are read on the master before the file is looked at and before the session is asked "
    "for (a year of another company is refused even to nobody logged in); an argument check has no master";
// One wording shared by create_financial_year and the two company metadata repair commands. If the
// reason stops holding for one of them, give that command its own text instead of editing this
// one.
constexpr std::string_view kActiveCompanyRow =
    "its rows live on the master file of an active company only: the master-file binding also takes a deactivated "
    "one";
// Shared by export_company and read_company_export_file, so a change here must be true of both.
constexpr std::string_view kPackage =
    "the session first, then \"Company not found\" (no id) before any path is formed, the membership and the "
    "global BACKUP_RESTORE CREATE; it opens no books and pauses Team Mode writes before the master lock";
// The test uses only the keys; the reasons are there for the reader. A name belongs either here or
// in kExpected, not in both: a command found here is skipped before it is counted, so a second
// entry in kExpected would leave the final count one short. The views point at string literals,
// which live as long as the program.
const std::map<std::string, std::string_view> kOwnGate = {
    {"create_financial_year", kActiveCompanyRow},
    {"export_company", kPackage},
    {"read_company_export_file", kPackage},
    {"start_team_server",
     "DEVICE_MANAGEMENT EDIT of the global role, then \"Company not found\" (no id) and the user's access; it opens "
     "no books: the server opens the file for each request"},
    {"get_data_storage_info",
     "the company id is optional and only names the file whose size is shown; nothing of the company is read"},
    {"get_my_company_role_permissions",
     "it tells anyone what they may do in the company: nobody logged in, or no member, gets an empty list, never a "
     "refusal (tested)"},
    {"preview_data_import", "the company id is accepted and not used: the preview reads no database"},
    {"get_year_end_summary",
     "the year is looked up on the master before the company gate (a year of another company is \"Financial year "
     "not found\" even to nobody logged in); an argument check has no master"},
    {"validate_voucher_import", kVoucherFileFirst},
    {"commit_voucher_import", kVoucherFileFirst},
    {"preview_company_metadata_repair", kActiveCompanyRow},
    {"apply_company_metadata_repair", kActiveCompanyRow},
    {"import_full_tally_company_into_current_company",
     "it reports progress on a channel, reads and compares two files first, asks the access and every grant of "
     "what it writes before its year row is written, and posts each voucher in its own transaction"},
    {"sqlite_integrity_check",
     "the gate itself (open_company_db), then a file too damaged for the company's connection to open is checked "
     "on a read-only connection of its own"},
};

// An `input` record that must carry the company's id, found by the name the
// argument's kind gives it ("record:X"). A record whose company id may be
// left out (a support ticket's) names no company the command works on.
bool input_carries_company_id(const ArgSpec& arg) {
  // The prefix is cut off to get the record's name: a kind of "record:X" leaves "X".
  constexpr std::string_view kRecord = "record:";
  // Both conditions are needed: the argument must be called exactly "input" and be of a record
  // kind. The prefix test also guarantees that the substr below starts within the text.
  if (arg.key != "input" || !arg.kind.starts_with(kRecord)) return false;
  // A view into arg.kind, not a copy, so it holds only while arg does, which covers this whole
  // function.
  const std::string_view name = std::string_view(arg.kind).substr(kRecord.size());
  for (const codec::RecordDesc* desc : codec::described_records()) {
    // Compared with the name the codec shows for the record, since that is the form the manifest's
    // kind is matched by.
    if (codec::shown_name(*desc) != name) continue;
    // The field must be there and be Required. An optional company_id does not count, because a
    // call could then name no company at all.
    for (const codec::FieldDesc& field : desc->fields)
      if (field.name == "company_id" && field.presence == codec::Presence::Required) return true;
  }
  // Reached when no described record has this name, and also when the record has no required
  // company_id. Both cases make the command one that needs no company gate row.
  return false;
}

// Decides which of the tests below covers a command: true sends it to the expected rows and the
// own gates, false to the test that demands no gate. It reads the manifest's arguments and not the
// registration, so the gates are judged against something separate from themselves.
bool is_company_command(const CommandSpec& spec) {
  // front() on an empty list is undefined, so a command without arguments is answered first.
  if (spec.args.empty()) return false;
  // Only the first argument is looked at, and the spelling matters: the manifest's key is
  // "companyId", while the field inside a record is "company_id". A companyId in second place does
  // not make a company command.
  if (spec.args.front().key == "companyId") return true;
  return input_carries_company_id(spec.args.front());
}

TEST(CompanyGateRows, EveryCompanyCommandHasTheGateItsRowDeclares) {
  (void)command_registry();  // binds every command, recording the gates
  // Collects ready-made table lines for the commands without a row, so one run reports all of them
  // together instead of stopping at the first.
  std::string missing;
  // Counts the rows of kExpected that a command has matched by name; compared with the table's
  // size after the loop to find rows left over.
  size_t checked = 0;
  for (const CommandSpec& spec : command_manifest()) {
    if (!is_company_command(spec)) continue;
    // Null for a command that recorded no company gate. That is the right answer for the names in
    // kOwnGate and a failure for other company commands.
    const CompanyGate* gate = registered_company_gate(spec.name);
    // Asked before kExpected, so a listed command is judged on one point: it must have no recorded
    // gate. Once such a command moves to the company binding, this fails until its entry is
    // removed and a row is added to kExpected.
    if (kOwnGate.contains(spec.name)) {
      EXPECT_EQ(gate, nullptr) << spec.name << " is bound through the company gate: drop it from the own gates";
      continue;
    }
    const std::string actual = describe(gate);
    // An unlisted command without a gate fails here and, having no row, is also gathered below
    // with the text "own gate". Pasting that line into kExpected does not help, as this check
    // would still fail; it needs the company binding or a reason in kOwnGate.
    EXPECT_NE(actual, "own gate") << spec.name << " keeps its own gate with no reason listed";
    auto it = kExpected.find(spec.name);
    if (it == kExpected.end()) {
      // Formatted like a line of kExpected. For a new command "x" whose gate has no grant and
      // writes, it adds {"x", "member writes"}, with the indent and the comma, ready to be
      // compared with the intended gate and pasted.
      missing += "    {\"" + spec.name + "\", \"" + actual + "\"},\n";
      continue;
    }
    // Counted before the texts are compared, so a row with a changed gate gives one failure for
    // its text and is not reported again as left over.
    ++checked;
    EXPECT_EQ(actual, it->second) << spec.name;
  }
  // The gathered lines are shown once, after the whole manifest has been walked. An empty text
  // means every company command outside kOwnGate has a row.
  EXPECT_EQ(missing, "") << "company commands with no expected row:\n" << missing;
  // Covers the other direction. If list_boms left the manifest, its row would never be found and
  // checked would be one less than the size. The same happens when a command stops being
  // recognised by is_company_command or is also listed in kOwnGate.
  EXPECT_EQ(checked, kExpected.size()) << "a row names no bound company command of the manifest";
}

// Covers the second branch of is_company_command, for commands without a companyId argument. It
// reads argument descriptions only and looks at no gate, so it does not bind the commands first.
TEST(CompanyGateRows, ACompanyIdInsideTheInputRecordIsFound) {
  // These are the two commands whose rows in kExpected end in "input". Should the record lookup
  // stop finding them, this names the cause directly, where the row test would show only a count
  // that is two short.
  for (const char* name : {"update_notification_settings", "update_compliance_settings"}) {
    const CommandSpec* spec = find_command_spec(name);
    // ASSERT rather than EXPECT, because the next line dereferences the pointer.
    ASSERT_NE(spec, nullptr) << name;
    EXPECT_TRUE(is_company_command(*spec)) << name;
  }
  // A record argument without the company's id is no company command.
  const CommandSpec* ticket = find_command_spec("create_support_ticket");
  ASSERT_NE(ticket, nullptr);
  // The opposite case: the command must fall outside the company rows, which places it under the
  // rule of the next test.
  EXPECT_FALSE(is_company_command(*ticket));
}

// The master commands and the rest make their own checks: no gate row.
TEST(CompanyGateRows, OnlyCompanyCommandsCarryAGate) {
  (void)command_registry();  // binds every command, recording the gates
  // Walks the same manifest as the row test and picks commands by the same function with the
  // opposite answer, so each command falls under exactly one of the two tests.
  for (const CommandSpec& spec : command_manifest()) {
    if (!is_company_command(spec)) {
      // Catches a command that slips out of the rows. If the first argument of list_boms were
      // renamed from "companyId", the row test would skip it, but its recorded gate would fail
      // here, and its row in kExpected would be left over there.
      EXPECT_EQ(registered_company_gate(spec.name), nullptr) << spec.name;
    }
  }
}

}  // namespace
}  // namespace korva
