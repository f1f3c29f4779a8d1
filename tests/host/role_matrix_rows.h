// The access rule of every command, as the role matrix checks it through the
// bridge: who may call it, and with which arguments it is called.
//
// Written from what each command is meant to check, never from its code: a
// command whose answer differs from its row is a fault of the command.
#pragma once

#include <array>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace korva::testing::role_matrix {

// Holds the expected access rule of each command as data. kRows pairs a command with the Gate that
// guards it, the module and action that gate asks for, and the arguments of the call;
// builtin_grants gives the module and action pairs of a role. Together they settle who should get
// through: cancel_voucher asks for SALES and CANCEL, which ACCOUNTANT holds and SALES_USER does
// not. All names are plain text and have to match letter for letter. The gates differ in where the
// answer is looked up, from nowhere at all to the role a user has in one company.
enum class Gate {
  // Also the default of Row::gate, so a row written without a gate would be taken as open to
  // everyone. An Open row may still name a company: get_my_company_role_permissions and
  // preview_data_import send {C} and are Open all the same. Nor does Open promise success. login
  // is called with the details of nobody, and the row claims only that the answer is not a refusal
  // of access.
  Open,          // no session needed; no refusal of access
  // Carried by four rows: change_password, list_my_company_access, unlock_session and
  // list_companies. Role and membership play no part, so the six built-in roles should fare alike.
  // change_password and unlock_session answer a logged-out caller in words of their own and
  // therefore fill in logged_out; the other two rely on the usual text.
  Session,       // a logged-in user; nothing more
  // Membership is enough, whatever the role, so these rows leave module and action empty. Many
  // reading commands sit here, list_ledgers and get_stock_summary among them, but so do some that
  // write, such as create_financial_year and set_current_financial_year. A VIEWER who is a member
  // should therefore pass create_financial_year, while update_company, an InCompany row, turns the
  // same user away. Moving a row from here to InCompany narrows who may call, and its module and
  // action must then be filled in.
  Company,       // a logged-in member of the company
  // Used by process_compliance_job, confirm_bank_match and ignore_bank_statement_line. Module and
  // action stay empty in these rows, because no fixed pair can be stated: it depends on the stored
  // row. All three send {X} for the id of that row, so the calls made from this table reach no
  // stored row from which a grant could be read. What they can show is how a stranger to the
  // company and a logged-out caller are met.
  FromRow,       // a member; the grant comes from a stored row that the arguments do not name
  // The role held in a company does not count here, even where the arguments name one:
  // grant_company_access sends {C}, yet asks for USER_MANAGEMENT EDIT in the caller's global role.
  // The modules these rows name are USER_MANAGEMENT, ROLE_MANAGEMENT, DEVICE_MANAGEMENT,
  // BACKUP_RESTORE and, for deactivate_company, COMPANY_SETTINGS. By builtin_grants only OWNER and
  // ADMIN hold any of the five, so the other four built-in roles should be refused by every Global
  // row.
  Global,        // the user's global role holds module + action
  // The same user can get different answers in two companies, since the role that counts is the
  // one held in the company of the call. For example get_receivables asks for RECEIVABLES VIEW:
  // SALES_USER holds it, PURCHASE_USER does not and should be refused. The company is usually sent
  // as companyId, but in some rows, update_company and update_notification_settings among them, it
  // sits inside input.
  InCompany,     // the user's role in the company holds module + action
  // Judged by the role itself, so holding a grant does not open it. Five rows use this gate and
  // all five fill in refusal. Only delete_item names a pair as well, ITEMS CANCEL, which makes two
  // hurdles: SALES_USER already lacks the pair, while ACCOUNTANT holds it and is stopped by the
  // role alone, with the text in refusal. The other four, such as set_accounting_lock_date, leave
  // module and action empty.
  OwnerOrAdmin,  // the session's own role is OWNER or ADMIN (and, when named, holds module + action)
};

// An aggregate filled by designated initialisers, which C++ wants in declaration order: swapping
// two fields, or adding a constructor, would stop kRows from compiling. Fields that a row leaves
// out take the defaults below. list_companies gives just a command and a gate, so it is called
// with an empty object and expects the usual answer when logged out. The fields are views and own
// nothing; they must point at text that lives as long as the table, as string literals do.
struct Row {
  // The key of the row, and the one field without a default of its own. Nothing in the type stops
  // a name from being written twice or misspelt, since kRows is a plain array and not a map. The
  // order of rows carries no meaning: they are grouped by subject, and a few stand apart from
  // their group, such as list_boms_page, which comes last, after the support commands.
  std::string_view command;
  // Decides how the other fields are read. module and action count for Global and InCompany, and
  // for OwnerOrAdmin when they are given; refusal belongs to OwnerOrAdmin alone. The compiler does
  // not check that they fit together. An InCompany row without a module would ask for a pair of
  // empty names, which builtin_grants gives to no role, OWNER included, so the row would expect
  // everyone to be refused.
  Gate gate = Gate::Open;
  // A name from kModules. The subject of a command is no sure guide to it: set_reconciliation and
  // import_bank_statement ask for RECEIPT, and apply_gst_metadata_repair asks for PARTIES. Where a
  // command serves several kinds of voucher, the module fits the kind that the arguments name:
  // create_simple_voucher sends RECEIPT and asks for RECEIPT, list_notes sends CREDIT_NOTE and
  // asks for CREDIT_NOTE. Whoever changes one of the two in such a row has to change the other
  // with it.
  std::string_view module = {};
  // A name from kActions, which the verb in the command does not settle. delete_ledger asks for
  // CANCEL, create_delivery_note for POST, refresh_einvoice_status for VIEW and
  // cancel_purchase_order for EDIT. The choice decides who gets in: PURCHASE_USER holds PURCHASE
  // EDIT and no CANCEL at all, and should still be able to cancel a purchase order.
  std::string_view action = {};
  // The smallest arguments the command accepts. Placeholders, filled by the
  // test: {C} the company, {C2} a second company, {FY} its year, {G} the
  // Sundry Debtors group, {L} a customer, {S} a supplier, {U} a unit, {I} an
  // item, {V} a posted sales invoice, {V2} another one (cancelled by the
  // first role that may), {RV} a posted receipt, {RE} its cash entry, {CN} a
  // posted credit note, {TW} a prepared GST return working, {X} an id that
  // names nothing, and the texts {TALLY}, {LCSV}, {VCSV} and {PNG}. A call
  // that would change something lasting names {X} so it ends at its
  // not-found text after its checks.
  std::string_view args = "{}";
  // OwnerOrAdmin: the text every other role gets once it holds the grant
  // (empty: any refusal).
  std::string_view refusal = {};
  // Logged out, when the answer is not "Authentication required.".
  std::string_view logged_out = {};
};

using Grant = std::pair<std::string, std::string>;
using Grants = std::set<Grant>;

// The second half of a grant. The size is written out: an eleventh name without a larger size does
// not compile, while a size that is too large leaves empty names at the end, and OWNER and ADMIN
// would be given grants for them. Rows ask for seven of the ten. ARCHIVE, PRINT and FILE appear in
// no row, so a wrong grant for one of these shows only when whole sets of grants are compared,
// never in the answer to a call from kRows.
inline constexpr std::array<std::string_view, 10> kActions = {"VIEW",   "CREATE", "EDIT",   "POST",    "CANCEL",
                                                              "ARCHIVE", "PRINT", "EXPORT", "APPROVE", "FILE"};

// The first half of a grant. Eight of the 45 are asked for by no row: DASHBOARD, PAYMENT, CONTRA,
// JOURNAL, INVENTORY, CA_EXPORT, INCOME_TAX_FILE and TDS_TCS_FILE. They are needed all the same,
// since OWNER and ADMIN get each module of this list with each action, and one name left out would
// make both roles ten grants short. The compiler does not hold the names in rows and in grant
// calls against this list, so a misspelt module there becomes a module that no OWNER holds.
inline constexpr std::array<std::string_view, 45> kModules = {
    "DASHBOARD",        "PARTIES",           "ITEMS",           "SALES",           "PURCHASE",
    "CREDIT_NOTE",      "DEBIT_NOTE",        "RECEIPT",         "PAYMENT",         "CONTRA",
    "JOURNAL",          "INVENTORY",         "PARTY_LEDGER",    "DAY_BOOK",        "SALES_REGISTER",
    "PURCHASE_REGISTER", "TRIAL_BALANCE",    "PROFIT_LOSS",     "BALANCE_SHEET",   "RECEIVABLES",
    "PAYABLES",         "GST_REPORTS",       "GSTR1",           "GSTR3B",          "HSN",
    "TALLY_EXPORT",     "CA_EXPORT",         "PRINT_PDF",       "COMPANY_SETTINGS", "USER_MANAGEMENT",
    "ROLE_MANAGEMENT",  "DEVICE_MANAGEMENT", "BACKUP_RESTORE",  "EINVOICE",        "EWAYBILL",
    "COMPLIANCE_SETTINGS", "NOTIFICATIONS",  "NOTIFICATION_SETTINGS", "GST_RETURN", "GST_FILE",
    "INCOME_TAX",       "INCOME_TAX_FILE",   "TDS_TCS",         "TDS_TCS_FILE",    "TAX_SETTINGS"};

// Adds each module paired with each action to what the set already holds. Nothing is taken away,
// so calls can be stacked, and a pair given twice stays one entry. Two modules and two actions
// make four pairs; an empty list on either side adds none. All modules of one call get the same
// actions, which is why a module that needs more than its neighbours takes a second call, as
// EINVOICE does for ACCOUNTANT.
inline void grant(Grants& to, std::initializer_list<std::string_view> modules,
                  std::initializer_list<std::string_view> actions) {
  // Each view is copied into a std::string, so the pairs own their text and the set stays valid
  // after the lists are gone. Passing the lists by value copies only a handle, not the names: an
  // initializer_list refers to an array that the caller keeps alive during the call.
  for (auto m : modules)
    for (auto a : actions) to.emplace(std::string(m), std::string(a));
}

// The grants of each built-in role, written out here rather than taken from
// the seeds: the test compares the two.
inline Grants builtin_grants(std::string_view role) {
  // Starts empty, and a role that matches no branch below leaves it empty: "accountant" in small
  // letters gives no grants and no error, so a misspelt role looks like one that is allowed
  // nothing. The branches come to 450 pairs for OWNER and for ADMIN, 177 for ACCOUNTANT, 18 for
  // SALES_USER, 23 for PURCHASE_USER and 64 for VIEWER.
  Grants g;
  // The same ten names as kActions, spelled out again because grant takes an initializer_list and
  // a std::array does not convert to one. The two must be kept in step: an action added only to
  // kActions would reach OWNER and ADMIN through their loop but not ACCOUNTANT, whose full rights
  // on masters and vouchers come from here. A named list like this keeps its array alive until the
  // function returns, so it can be passed to several calls.
  const std::initializer_list<std::string_view> every = {"VIEW", "CREATE", "EDIT", "POST", "CANCEL", "ARCHIVE", "PRINT", "EXPORT", "APPROVE", "FILE"};
  // Shared by ACCOUNTANT, with all ten actions, and VIEWER, with two. SALES_USER and PURCHASE_USER
  // do not use it but name their voucher modules themselves, so a ninth name added here would
  // reach the first two roles and neither of the others. Quotations, orders, delivery notes and
  // receipt notes have no module of their own: their rows ask for SALES or PURCHASE.
  const std::initializer_list<std::string_view> vouchers = {"SALES", "PURCHASE", "CREDIT_NOTE", "DEBIT_NOTE", "RECEIPT", "PAYMENT", "CONTRA", "JOURNAL"};
  // Eleven modules that are read and not edited: no row asks for more than VIEW on any of them.
  // INVENTORY is among them, yet the stock reports, such as get_stock_summary and
  // get_stock_valuation_report, are Company rows and do not ask for it. PRINT_PDF is the module of
  // get_report_pdf only; the PDF of a voucher goes by the voucher's own module, as the SALES in
  // the row of get_printable_document_pdf shows.
  const std::initializer_list<std::string_view> reports = {"PARTY_LEDGER",  "DAY_BOOK",    "SALES_REGISTER", "PURCHASE_REGISTER",
                        "TRIAL_BALANCE", "PROFIT_LOSS", "BALANCE_SHEET",  "RECEIVABLES",
                        "PAYABLES",      "INVENTORY",   "PRINT_PDF"};
  // Eight modules that ACCOUNTANT and VIEWER get as a block. EINVOICE and EWAYBILL receive only
  // reading, printing and exporting rights through it; what creates or cancels has to be granted
  // apart. GST_RETURN and GST_FILE are not in the list, so a role that should work on returns must
  // be given them by name. VIEW on this block is enough for get_gstr1_working, get_hsn_summary and
  // validate_tally_export.
  const std::initializer_list<std::string_view> gst = {"GST_REPORTS", "GSTR1", "GSTR3B", "HSN", "TALLY_EXPORT", "CA_EXPORT", "EINVOICE", "EWAYBILL"};
  // One branch for two roles, so their sets are equal and no Global or InCompany row can tell them
  // apart. They also pass the role test of OwnerOrAdmin alike. Should ADMIN ever lose a grant, it
  // needs a branch of its own, since grants can be added to a set here but there is no helper that
  // takes them away.
  if (role == "OWNER" || role == "ADMIN") {
    // 45 modules by 10 actions. Walking the two arrays means that a new module or action reaches
    // both roles without an edit here. Ten modules are held by these two roles alone:
    // COMPANY_SETTINGS, USER_MANAGEMENT, ROLE_MANAGEMENT, DEVICE_MANAGEMENT, BACKUP_RESTORE,
    // COMPLIANCE_SETTINGS, NOTIFICATION_SETTINGS, GST_FILE, INCOME_TAX_FILE and TDS_TCS_FILE. A
    // row that names one of them, such as update_company with COMPANY_SETTINGS EDIT, therefore
    // expects the other four roles to be refused.
    for (auto m : kModules)
      for (auto a : kActions) g.emplace(std::string(m), std::string(a));
  } else if (role == "ACCOUNTANT") {
    // Each of the four lesser roles starts with this pair, and it is all they get on DASHBOARD. No
    // row asks for it: get_dashboard_summary is a Company row, open to any member. The pair thus
    // matters when sets of grants are compared, and not for the outcome of a call in kRows.
    grant(g, {"DASHBOARD"}, {"VIEW"});
    // Twenty pairs. They open the rows that create, change or delete masters: create_ledger asks
    // for PARTIES CREATE, delete_ledger for PARTIES CANCEL, update_item for ITEMS EDIT. Less
    // plainly they open imports too, since commit_tally_import and commit_data_import ask for
    // PARTIES CREATE. For delete_item the pair ITEMS CANCEL is held here and is still not enough,
    // because that row wants the role of OWNER or ADMIN as well.
    grant(g, {"PARTIES", "ITEMS"}, every);
    // Eighty pairs, so ACCOUNTANT meets each row that names a voucher module, from
    // get_sales_invoice to create_receipt_note. RECEIPT EDIT among them opens the bank work:
    // set_reconciliation, import_bank_statement and run_bank_reconciliation_suggestions.
    // SALES_USER and PURCHASE_USER hold no RECEIPT pair, so those rows part them from ACCOUNTANT.
    // ARCHIVE, APPROVE and FILE come along with the full list, though no row asks for them on a
    // voucher module.
    grant(g, vouchers, every);
    // Thirty-three pairs. EXPORT is what sets ACCOUNTANT apart from VIEWER on these modules, but
    // as the report rows ask only for VIEW, both get the same answer from get_balance_sheet or
    // get_day_book. An EXPORT dropped from this call would go unnoticed by the rows.
    grant(g, reports, {"VIEW", "PRINT", "EXPORT"});
    // Twenty-four pairs, and here EXPORT does decide a call: generate_tally_export asks for
    // TALLY_EXPORT EXPORT, which ACCOUNTANT has and VIEWER has not, while both pass
    // export_preview_counts with VIEW. This call also lays the base for the next one. Without it
    // ACCOUNTANT could generate an e-invoice and yet be refused by list_einvoices.
    grant(g, gst, {"VIEW", "PRINT", "EXPORT"});
    // Adds to the three actions that the gst block has just given these two modules, which makes
    // five on each. CREATE is what generate_einvoice, generate_eway_bill and
    // generate_eway_bill_by_irn ask for, CANCEL what cancel_einvoice and cancel_eway_bill ask for.
    // The settings are a separate matter: set_einvoice_settings and set_eway_bill_settings ask for
    // COMPLIANCE_SETTINGS EDIT, so ACCOUNTANT can issue these documents but not switch them on or
    // off.
    grant(g, {"EINVOICE", "EWAYBILL"}, {"CREATE", "CANCEL"});
    // VIEW opens list_notification_jobs and its paged form, CREATE opens retry_notification_job
    // and run_due_notification_jobs. NOTIFICATION_SETTINGS is a module of its own and is not
    // given, so ACCOUNTANT may run the jobs but should be refused by update_notification_settings,
    // and by get_notification_settings as well, since even reading the settings asks for VIEW on
    // that module.
    grant(g, {"NOTIFICATIONS"}, {"VIEW", "CREATE"});
    // Twelve pairs that allow preparing, correcting and exporting, but not signing off.
    // prepare_tax_work asks for GST_RETURN CREATE and is open; approve_tax_work and
    // record_manual_tax_filing ask for APPROVE and EDIT on GST_FILE, so the next steps need an
    // OWNER or ADMIN. CANCEL is left out and no row misses it: delete_income_tax_adjustment asks
    // for INCOME_TAX EDIT. EXPORT is used on GST_RETURN, by export_itc_records_csv and the two
    // GSTR-1 portal rows.
    grant(g, {"GST_RETURN", "INCOME_TAX", "TDS_TCS"}, {"VIEW", "CREATE", "EDIT", "EXPORT"});
    // Reading only. get_tax_profile asks for VIEW and is open; save_tax_profile, set_tds_enabled
    // and set_tcs_enabled ask for EDIT and are not. ACCOUNTANT can therefore record a deduction,
    // through TDS_TCS CREATE, but cannot turn TDS or TCS on for the company. With this pair the
    // role covers 35 of the 45 modules.
    grant(g, {"TAX_SETTINGS"}, {"VIEW"});
  } else if (role == "SALES_USER") {
    // SALES_USER ends with pairs on eight modules, and ACCOUNTANT holds every one of them too. No
    // row should therefore let SALES_USER in and keep ACCOUNTANT out when both have their role in
    // the same place. An addition to this branch that ACCOUNTANT lacks would end that relation.
    grant(g, {"DASHBOARD"}, {"VIEW"});
    // These pairs open no row of kRows. The rows for PARTIES and ITEMS ask for CREATE, EDIT or
    // CANCEL, and lists such as list_ledgers and list_items are open to any member. SALES_USER can
    // thus pick an existing customer or item for an invoice, but create_ledger and create_item
    // should refuse it, and so should commit_data_import, which asks for PARTIES CREATE.
    grant(g, {"PARTIES", "ITEMS"}, {"VIEW", "PRINT"});
    // Enough to take quotations, orders and invoices from draft to posting. POST also covers
    // create_delivery_note, commit_voucher_import and commit_mtr_import. CANCEL is left out, so a
    // posted invoice cannot be cancelled, although cancel_sales_order is allowed because it asks
    // for EDIT. CREDIT_NOTE is a module of its own and is not given: create_credit_note, and even
    // get_note on a credit note, should refuse this role.
    grant(g, {"SALES"}, {"VIEW", "CREATE", "EDIT", "POST", "PRINT"});
    // VIEW opens get_gst_sales_register, get_ledger_report, get_receivables and get_report_pdf,
    // and also get_party_outstanding, which asks for RECEIVABLES. SALES_REGISTER and RECEIVABLES
    // are what PURCHASE_USER lacks; PARTY_LEDGER and PRINT_PDF are common to both. The reports on
    // the company as a whole, get_trial_balance, get_profit_and_loss and get_balance_sheet, are
    // not in reach.
    grant(g, {"SALES_REGISTER", "PARTY_LEDGER", "RECEIVABLES", "PRINT_PDF"}, {"VIEW", "PRINT"});
  } else if (role == "PURCHASE_USER") {
    // PURCHASE_USER ends with five pairs more than SALES_USER, the whole of the difference being
    // the second voucher module below. Neither set contains the other: SALES VIEW is in one only,
    // PURCHASE VIEW in the other only. A user who should do both jobs therefore cannot be served
    // by picking the larger of the two roles.
    grant(g, {"DASHBOARD"}, {"VIEW"});
    // The same four pairs that SALES_USER has, and again no right to change a master:
    // set_customer_default_price_list asks for PARTIES EDIT, create_price_list for ITEMS CREATE.
    // What a purchase needs from the masters is open by membership, through list_parties_page,
    // list_units_of_measure and find_item_by_barcode, which are all Company rows.
    grant(g, {"PARTIES", "ITEMS"}, {"VIEW", "PRINT"});
    // DEBIT_NOTE goes with PURCHASE here, whereas SALES_USER has no CREDIT_NOTE to match, so the
    // two roles are not mirror images. create_debit_note and update_debit_note use the CREATE and
    // EDIT of that module. PURCHASE POST opens create_receipt_note and both conversions into a
    // purchase invoice. The delivery note commands stand among the purchase rows but ask for
    // SALES, and should refuse this role.
    grant(g, {"PURCHASE", "DEBIT_NOTE"}, {"VIEW", "CREATE", "EDIT", "POST", "PRINT"});
    // VIEW opens get_gst_purchase_register, get_ledger_report, get_payables with its paged form,
    // and get_report_pdf. get_party_outstanding asks for RECEIVABLES whatever party is meant, so
    // PURCHASE_USER should be refused there. get_purchase_mis and get_outstanding_bills_for_party
    // are Company rows and need none of these pairs.
    grant(g, {"PURCHASE_REGISTER", "PARTY_LEDGER", "PAYABLES", "PRINT_PDF"}, {"VIEW", "PRINT"});
  } else if (role == "VIEWER") {
    // VIEWER covers the same 35 modules as ACCOUNTANT, with VIEW on each and PRINT on most, and
    // holds no pair that ACCOUNTANT lacks. A module newly given to one of the two usually comes
    // through a shared list, and so to both; a module granted by name, as here, has to be written
    // into each branch.
    grant(g, {"DASHBOARD"}, {"VIEW"});
    // What VIEWER may see of the masters it sees as a member, but changing them is closed. The
    // repairs of imported data show the split: preview_hsn_repair and preview_gst_metadata_repair
    // are Company rows, so VIEWER can look at what a repair would do, while apply_hsn_repair asks
    // for ITEMS EDIT and apply_gst_metadata_repair for PARTIES EDIT, and both should refuse it.
    grant(g, {"PARTIES", "ITEMS"}, {"VIEW", "PRINT"});
    // VIEWER reads all eight kinds of voucher, which is more than SALES_USER or PURCHASE_USER can:
    // get_sales_invoice, get_purchase_invoice, get_note and get_simple_voucher are open to it
    // alike. The printable forms of a voucher need no more than VIEW either. The rows that create,
    // change, post or cancel a voucher ask for an action that is not in this call.
    grant(g, vouchers, {"VIEW", "PRINT"});
    // VIEW is all that the report rows ask for, so the lack of EXPORT closes none of them.
    // get_balance_sheet, get_profit_and_loss and get_trial_balance are open to VIEWER and closed
    // to SALES_USER and PURCHASE_USER: a role that may write on one side of the books sees less of
    // the whole than one that may only read.
    grant(g, reports, {"VIEW", "PRINT"});
    // VIEW opens build_einvoice_payload, evaluate_einvoice_eligibility and list_einvoices, while
    // generate_einvoice needs CREATE, which only ACCOUNTANT adds to this block.
    // refresh_einvoice_status and refresh_eway_bill_status ask for VIEW too, so VIEWER is expected
    // to pass their access check, unlikely as that may look from their names.
    grant(g, gst, {"VIEW", "PRINT"});
    // VIEW alone; PRINT is left out, unlike in the four calls before. reconcile_gstr1_gstr3b asks
    // for GST_RETURN VIEW and is open, while reconcile_itc asks for EDIT and is not.
    // preview_gstr1_portal_export is closed as well: a preview by name, it asks for EXPORT. Among
    // the open rows are get_taxable_income_working, list_tax_challans, get_tax_profile and
    // list_notification_jobs.
    grant(g, {"NOTIFICATIONS", "GST_RETURN", "INCOME_TAX", "TDS_TCS", "TAX_SETTINGS"}, {"VIEW"});
  }
  // Built afresh on each call and returned by value, so a caller may alter its copy. std::set
  // keeps the pairs sorted by module and then by action; two sets with the same pairs compare
  // equal however they were filled, and the order of the grant calls has no bearing on the result.
  // To look up the pair of a Row, its views must first be made into std::string, as a string_view
  // does not convert to one by itself.
  return g;
}

// Each of the six has its branch in builtin_grants. A seventh added here without one would get an
// empty set, and every Global and InCompany row would expect it to be refused. Some rows send
// VIEWER as a role in their arguments, such as get_role_permissions and grant_company_access, so
// renaming that role reaches into kRows. Three of the roles hold SALES CANCEL, with OWNER first:
// taken in this order, OWNER cancels {V2}, and ADMIN and ACCOUNTANT then meet a voucher that is
// already cancelled.
inline constexpr std::array<std::string_view, 6> kRoles = {"OWNER",      "ADMIN",         "ACCOUNTANT",
                                                           "SALES_USER", "PURCHASE_USER", "VIEWER"};

// One row per manifest command.
inline constexpr Row kRows[] = {
    // Users, sessions and access
    {.command = "bootstrap_owner", .gate = Gate::Open, .args = R"({"fullName":"Nobody","email":"nobody@example.com","phone":"9876500099","password":"Nobody#Pass123","designation":null})"},
    {.command = "change_company_access_role", .gate = Gate::Global, .module = "USER_MANAGEMENT", .action = "EDIT", .args = R"({"companyId":"{C}","userId":"{X}","roleId":"VIEWER"})"},
    {.command = "change_password", .gate = Gate::Session, .args = R"({"userId":"{X}","currentPassword":"wrong","newPassword":"Another#Pass123"})", .logged_out = "You can only change your own password."},
    {.command = "create_custom_role", .gate = Gate::Global, .module = "ROLE_MANAGEMENT", .action = "CREATE", .args = R"({"name":"","description":null,"grants":[]})"},
    {.command = "create_user", .gate = Gate::Global, .module = "USER_MANAGEMENT", .action = "CREATE", .args = R"({"fullName":"","email":"","phone":"","role":"VIEWER","password":"","designation":null})"},
    {.command = "get_action_catalog", .gate = Gate::Open},
    {.command = "get_module_catalog", .gate = Gate::Open},
    {.command = "get_my_company_role_permissions", .gate = Gate::Open, .args = R"({"companyId":"{C}"})"},
    {.command = "get_role_permissions", .gate = Gate::Global, .module = "ROLE_MANAGEMENT", .action = "VIEW", .args = R"({"roleId":"VIEWER"})"},
    {.command = "get_session_info", .gate = Gate::Open},
    {.command = "grant_company_access", .gate = Gate::Global, .module = "USER_MANAGEMENT", .action = "EDIT", .args = R"({"companyId":"{C}","userId":"{X}","roleId":"VIEWER"})"},
    {.command = "list_company_access", .gate = Gate::Global, .module = "USER_MANAGEMENT", .action = "VIEW", .args = R"({"companyId":"{C}"})"},
    {.command = "list_company_audit_log", .gate = Gate::Company, .args = R"({"companyId":"{C}"})"},
    {.command = "list_company_audit_log_page", .gate = Gate::Company, .args = R"({"companyId":"{C}","filter":{},"page":{}})"},
    {.command = "list_local_sessions", .gate = Gate::Global, .module = "DEVICE_MANAGEMENT", .action = "VIEW"},
    {.command = "list_master_audit_log", .gate = Gate::Global, .module = "USER_MANAGEMENT", .action = "VIEW"},
    {.command = "list_master_audit_log_page", .gate = Gate::Global, .module = "USER_MANAGEMENT", .action = "VIEW", .args = R"({"forCompany":"{C}","filter":{},"page":{}})"},
    {.command = "list_my_company_access", .gate = Gate::Session},
    {.command = "list_roles", .gate = Gate::Global, .module = "ROLE_MANAGEMENT", .action = "VIEW"},
    {.command = "list_users", .gate = Gate::Global, .module = "USER_MANAGEMENT", .action = "VIEW"},
    {.command = "lock_session", .gate = Gate::Open},
    {.command = "login", .gate = Gate::Open, .args = R"({"identifier":"nobody@example.com","password":"Wrong#Pass123"})"},
    {.command = "logout", .gate = Gate::Open},
    {.command = "reset_password", .gate = Gate::Global, .module = "USER_MANAGEMENT", .action = "EDIT", .args = R"({"userId":"{X}","newPassword":"Another#Pass123"})"},
    {.command = "revoke_company_access", .gate = Gate::Global, .module = "USER_MANAGEMENT", .action = "EDIT", .args = R"({"companyId":"{C}","userId":"{X}"})"},
    {.command = "revoke_local_session", .gate = Gate::Global, .module = "DEVICE_MANAGEMENT", .action = "EDIT", .args = R"({"sessionId":"{X}"})"},
    {.command = "set_user_role", .gate = Gate::Global, .module = "USER_MANAGEMENT", .action = "EDIT", .args = R"({"userId":"{X}","newRole":"VIEWER"})"},
    {.command = "set_user_status", .gate = Gate::Global, .module = "USER_MANAGEMENT", .action = "EDIT", .args = R"({"userId":"{X}","status":"DISABLED"})"},
    {.command = "unlock_session", .gate = Gate::Session, .args = R"({"password":"Wrong#Pass123"})", .logged_out = "No active session"},
    {.command = "update_role_permissions", .gate = Gate::Global, .module = "ROLE_MANAGEMENT", .action = "EDIT", .args = R"({"roleId":"{X}","grants":[]})"},

    // Companies and financial years
    {.command = "close_financial_year", .gate = Gate::InCompany, .module = "COMPANY_SETTINGS", .action = "EDIT", .args = R"({"companyId":"{C}","fyId":"{X}"})"},
    {.command = "create_company", .gate = Gate::OwnerOrAdmin, .args = R"({"input":{"name":"Spare Books","fy_start_year":2025}})", .refusal = "A logged-in Owner/Admin is required to create a company.", .logged_out = "A logged-in Owner/Admin is required to create a company."},
    {.command = "create_financial_year", .gate = Gate::Company, .args = R"({"input":{"company_id":"{C}","start_date":"2025-04-01","end_date":"2026-03-31"}})"},
    // A global Owner or Admin and a member: of the roles a user can hold
    // globally, only those two hold this grant.
    {.command = "deactivate_company", .gate = Gate::Global, .module = "COMPANY_SETTINGS", .action = "EDIT", .args = R"({"id":"{C2}"})"},
    {.command = "get_accounting_lock_date", .gate = Gate::Company, .args = R"({"companyId":"{C}"})"},
    {.command = "get_active_company", .gate = Gate::Open},
    {.command = "get_company_image", .gate = Gate::Company, .args = R"({"companyId":"{C}","kind":"logo"})"},
    {.command = "get_year_end_summary", .gate = Gate::Company, .args = R"({"companyId":"{C}","fyId":"{FY}"})"},
    {.command = "list_companies", .gate = Gate::Session},
    {.command = "list_financial_years", .gate = Gate::Company, .args = R"({"companyId":"{C}"})"},
    {.command = "remove_company_image", .gate = Gate::InCompany, .module = "COMPANY_SETTINGS", .action = "EDIT", .args = R"({"companyId":"{C}","kind":"logo"})"},
    {.command = "reopen_financial_year", .gate = Gate::InCompany, .module = "COMPANY_SETTINGS", .action = "EDIT", .args = R"({"companyId":"{C}","fyId":"{X}"})"},
    {.command = "set_accounting_lock_date", .gate = Gate::OwnerOrAdmin, .args = R"({"companyId":"{C}","lockDate":null})", .refusal = "Only an Owner or Admin can change the accounting lock date"},
    {.command = "set_active_company", .gate = Gate::Company, .args = R"({"id":"{C}"})"},
    {.command = "set_allow_negative_stock", .gate = Gate::InCompany, .module = "COMPANY_SETTINGS", .action = "EDIT", .args = R"({"companyId":"{C}","allow":false})"},
    {.command = "set_current_financial_year", .gate = Gate::Company, .args = R"({"companyId":"{C}","id":"{FY}"})"},
    {.command = "set_default_bank_ledger", .gate = Gate::InCompany, .module = "COMPANY_SETTINGS", .action = "EDIT", .args = R"({"companyId":"{C}","ledgerId":null})"},
    {.command = "set_einvoice_settings", .gate = Gate::InCompany, .module = "COMPLIANCE_SETTINGS", .action = "EDIT", .args = R"({"companyId":"{C}","enabled":false,"minTurnoverPaise":null})"},
    {.command = "set_eway_bill_settings", .gate = Gate::InCompany, .module = "COMPLIANCE_SETTINGS", .action = "EDIT", .args = R"({"companyId":"{C}","enabled":false,"minValuePaise":null})"},
    {.command = "set_tcs_enabled", .gate = Gate::InCompany, .module = "TAX_SETTINGS", .action = "EDIT", .args = R"({"companyId":"{C}","enabled":false})"},
    {.command = "set_tds_enabled", .gate = Gate::InCompany, .module = "TAX_SETTINGS", .action = "EDIT", .args = R"({"companyId":"{C}","enabled":false})"},
    {.command = "update_company", .gate = Gate::InCompany, .module = "COMPANY_SETTINGS", .action = "EDIT", .args = R"({"input":{"id":"{C}","name":"","country":"India","currency":"INR"}})"},
    {.command = "upload_company_image", .gate = Gate::InCompany, .module = "COMPANY_SETTINGS", .action = "EDIT", .args = R"({"companyId":"{C}","kind":"logo","fileBase64":"{PNG}","extension":"png"})"},

    // Accounting masters
    {.command = "cost_centre_report", .gate = Gate::Company, .args = R"({"companyId":"{C}","fromDate":"2025-04-01","toDate":"2026-03-31"})"},
    {.command = "create_account_group", .gate = Gate::InCompany, .module = "PARTIES", .action = "CREATE", .args = R"({"companyId":"{C}","name":"","nature":"ASSET","parentId":null})"},
    {.command = "create_cost_centre", .gate = Gate::Company, .args = R"({"companyId":"{C}","input":{"name":""}})"},
    {.command = "create_ledger", .gate = Gate::InCompany, .module = "PARTIES", .action = "CREATE", .args = R"({"companyId":"{C}","input":{"name":"","group_id":"{G}"}})"},
    {.command = "delete_ledger", .gate = Gate::InCompany, .module = "PARTIES", .action = "CANCEL", .args = R"({"companyId":"{C}","id":"{X}"})"},
    {.command = "list_account_groups", .gate = Gate::Company, .args = R"({"companyId":"{C}"})"},
    {.command = "list_cost_centres", .gate = Gate::Company, .args = R"({"companyId":"{C}"})"},
    {.command = "list_ledgers", .gate = Gate::Company, .args = R"({"companyId":"{C}","filter":{}})"},
    {.command = "list_ledgers_by_ids", .gate = Gate::Company, .args = R"({"companyId":"{C}","ids":[]})"},
    {.command = "list_ledgers_page", .gate = Gate::Company, .args = R"({"companyId":"{C}","filter":{},"page":{}})"},
    {.command = "list_parties_page", .gate = Gate::Company, .args = R"({"companyId":"{C}","filter":{},"page":{}})"},
    {.command = "list_reconciliation", .gate = Gate::Company, .args = R"({"companyId":"{C}","ledgerId":"{X}","fromDate":"2025-04-01","toDate":"2026-03-31"})"},
    {.command = "set_reconciliation", .gate = Gate::InCompany, .module = "RECEIPT", .action = "EDIT", .args = R"({"companyId":"{C}","entryId":"{RE}","status":"UNRECONCILED","bankDate":null})"},
    {.command = "update_bank_meta", .gate = Gate::InCompany, .module = "PARTIES", .action = "EDIT", .args = R"({"companyId":"{C}","input":{"ledger_id":"{X}"}})"},
    {.command = "update_ledger", .gate = Gate::InCompany, .module = "PARTIES", .action = "EDIT", .args = R"({"companyId":"{C}","input":{"id":"{X}","name":"","group_id":"{G}"}})"},

    // Inventory
    {.command = "add_price_list_item", .gate = Gate::InCompany, .module = "ITEMS", .action = "CREATE", .args = R"({"companyId":"{C}","priceListId":"{X}","itemId":"{I}","ratePaise":100,"effectiveFrom":"2025-04-01","effectiveTo":null})"},
    {.command = "close_price_list_item", .gate = Gate::InCompany, .module = "ITEMS", .action = "EDIT", .args = R"({"companyId":"{C}","id":"{X}","effectiveTo":"2025-04-01"})"},
    {.command = "create_godown", .gate = Gate::InCompany, .module = "ITEMS", .action = "CREATE", .args = R"({"companyId":"{C}","input":{"name":""}})"},
    {.command = "create_item", .gate = Gate::InCompany, .module = "ITEMS", .action = "CREATE", .args = R"({"companyId":"{C}","input":{"name":"","unit_id":"{U}"}})"},
    {.command = "create_item_batch", .gate = Gate::InCompany, .module = "ITEMS", .action = "CREATE", .args = R"({"companyId":"{C}","input":{"item_id":"{X}","batch_number":""}})"},
    {.command = "create_manufacturing_entry", .gate = Gate::InCompany, .module = "ITEMS", .action = "CREATE", .args = R"({"companyId":"{C}","input":{"financial_year_id":"{FY}","voucher_date":"2025-06-10","finished_item_id":"{X}","quantity_to_produce_scaled":0}})"},
    {.command = "create_or_replace_bom", .gate = Gate::InCompany, .module = "ITEMS", .action = "CREATE", .args = R"({"companyId":"{C}","input":{"finished_item_id":"{X}","components":[]}})"},
    {.command = "create_price_list", .gate = Gate::InCompany, .module = "ITEMS", .action = "CREATE", .args = R"({"companyId":"{C}","name":""})"},
    {.command = "create_stock_adjustment", .gate = Gate::InCompany, .module = "ITEMS", .action = "CREATE", .args = R"({"companyId":"{C}","input":{"financial_year_id":"{FY}","voucher_date":"2025-06-10","item_id":"{X}","quantity_scaled":0,"mode":"INCREASE","reason":""}})"},
    {.command = "delete_item", .gate = Gate::OwnerOrAdmin, .module = "ITEMS", .action = "CANCEL", .args = R"({"companyId":"{C}","id":"{X}"})", .refusal = "Only an Owner or Admin can permanently delete an item."},
    {.command = "find_item_by_barcode", .gate = Gate::Company, .args = R"({"companyId":"{C}","barcode":"0000"})"},
    {.command = "get_bom_for_item", .gate = Gate::Company, .args = R"({"companyId":"{C}","finishedItemId":"{I}"})"},
    {.command = "get_cogs_report", .gate = Gate::Company, .args = R"({"companyId":"{C}","method":"FIFO","fromDate":"2025-04-01","toDate":"2026-03-31"})"},
    {.command = "get_expiry_report", .gate = Gate::Company, .args = R"({"companyId":"{C}","asOfDate":"2025-06-30"})"},
    {.command = "get_reorder_report", .gate = Gate::Company, .args = R"({"companyId":"{C}"})"},
    {.command = "get_stock_ageing_report", .gate = Gate::Company, .args = R"({"companyId":"{C}","asOfDate":"2025-06-30"})"},
    {.command = "get_stock_valuation_report", .gate = Gate::Company, .args = R"({"companyId":"{C}","method":"FIFO","asOfDate":"2025-06-30"})"},
    {.command = "list_boms", .gate = Gate::Company, .args = R"({"companyId":"{C}"})"},
    {.command = "list_godowns", .gate = Gate::Company, .args = R"({"companyId":"{C}"})"},
    {.command = "list_item_batches", .gate = Gate::Company, .args = R"({"companyId":"{C}","itemId":"{I}"})"},
    {.command = "list_items", .gate = Gate::Company, .args = R"({"companyId":"{C}","filter":{}})"},
    {.command = "list_items_by_ids", .gate = Gate::Company, .args = R"({"companyId":"{C}","ids":[]})"},
    {.command = "list_items_page", .gate = Gate::Company, .args = R"({"companyId":"{C}","filter":{},"page":{}})"},
    {.command = "list_price_list_items", .gate = Gate::Company, .args = R"({"companyId":"{C}","priceListId":"{X}"})"},
    {.command = "list_price_lists", .gate = Gate::Company, .args = R"({"companyId":"{C}"})"},
    {.command = "list_units_of_measure", .gate = Gate::Company, .args = R"({"companyId":"{C}"})"},
    {.command = "resolve_customer_item_price", .gate = Gate::Company, .args = R"({"companyId":"{C}","customerLedgerId":"{L}","itemId":"{I}","asOfDate":"2025-06-10"})"},
    {.command = "set_bom_status", .gate = Gate::InCompany, .module = "ITEMS", .action = "EDIT", .args = R"({"companyId":"{C}","finishedItemId":"{X}","status":"INACTIVE"})"},
    {.command = "set_customer_default_price_list", .gate = Gate::InCompany, .module = "PARTIES", .action = "EDIT", .args = R"({"companyId":"{C}","ledgerId":"{X}","priceListId":null})"},
    {.command = "set_price_list_status", .gate = Gate::InCompany, .module = "ITEMS", .action = "EDIT", .args = R"({"companyId":"{C}","id":"{X}","status":"INACTIVE"})"},
    {.command = "update_item", .gate = Gate::InCompany, .module = "ITEMS", .action = "EDIT", .args = R"({"companyId":"{C}","input":{"id":"{X}","name":"","unit_id":"{U}"}})"},

    // Vouchers
    {.command = "cancel_voucher", .gate = Gate::InCompany, .module = "SALES", .action = "CANCEL", .args = R"({"companyId":"{C}","id":"{V2}"})"},
    {.command = "create_simple_voucher", .gate = Gate::InCompany, .module = "RECEIPT", .action = "CREATE", .args = R"({"companyId":"{C}","input":{"voucher_type":"RECEIPT","financial_year_id":"{FY}","voucher_date":"2025-06-10","status":"DRAFT","entries":[]}})"},
    {.command = "get_simple_voucher", .gate = Gate::InCompany, .module = "RECEIPT", .action = "VIEW", .args = R"({"companyId":"{C}","id":"{RV}"})"},
    {.command = "get_voucher_allocations", .gate = Gate::InCompany, .module = "SALES", .action = "VIEW", .args = R"({"companyId":"{C}","voucherId":"{V}"})"},
    {.command = "get_voucher_freight_charge", .gate = Gate::InCompany, .module = "SALES", .action = "VIEW", .args = R"({"companyId":"{C}","voucherId":"{V}"})"},
    {.command = "list_simple_vouchers", .gate = Gate::InCompany, .module = "RECEIPT", .action = "VIEW", .args = R"({"companyId":"{C}","voucherType":"RECEIPT"})"},
    {.command = "list_simple_vouchers_page", .gate = Gate::InCompany, .module = "RECEIPT", .action = "VIEW", .args = R"({"companyId":"{C}","voucherType":"RECEIPT","filter":{},"page":{}})"},
    {.command = "update_simple_voucher", .gate = Gate::InCompany, .module = "RECEIPT", .action = "EDIT", .args = R"({"companyId":"{C}","id":"{X}","input":{"voucher_type":"RECEIPT","financial_year_id":"{FY}","voucher_date":"2025-06-10","status":"DRAFT","entries":[]}})"},

    // Sales
    {.command = "cancel_sales_order", .gate = Gate::InCompany, .module = "SALES", .action = "EDIT", .args = R"({"companyId":"{C}","id":"{X}"})"},
    {.command = "convert_quotation_to_sales_invoice", .gate = Gate::InCompany, .module = "SALES", .action = "POST", .args = R"({"companyId":"{C}","id":"{X}","invoiceStatus":"POSTED"})"},
    {.command = "convert_quotation_to_sales_order", .gate = Gate::InCompany, .module = "SALES", .action = "CREATE", .args = R"({"companyId":"{C}","id":"{X}","expectedDeliveryDate":null})"},
    {.command = "convert_sales_order_to_invoice", .gate = Gate::InCompany, .module = "SALES", .action = "POST", .args = R"({"companyId":"{C}","id":"{X}","lines":[],"invoiceStatus":"POSTED"})"},
    {.command = "create_credit_note", .gate = Gate::InCompany, .module = "CREDIT_NOTE", .action = "CREATE", .args = R"({"companyId":"{C}","input":{"financial_year_id":"{FY}","voucher_date":"2025-06-10","customer_ledger_id":"{L}","place_of_supply":"Maharashtra","status":"DRAFT","lines":[]}})"},
    {.command = "create_debit_note", .gate = Gate::InCompany, .module = "DEBIT_NOTE", .action = "CREATE", .args = R"({"companyId":"{C}","input":{"financial_year_id":"{FY}","voucher_date":"2025-06-10","supplier_ledger_id":"{S}","place_of_supply":"Maharashtra","status":"DRAFT","lines":[]}})"},
    {.command = "create_quotation", .gate = Gate::InCompany, .module = "SALES", .action = "CREATE", .args = R"({"companyId":"{C}","input":{"financial_year_id":"{FY}","quotation_date":"2025-06-10","customer_ledger_id":"{L}","place_of_supply":"Maharashtra","lines":[]}})"},
    {.command = "create_sales_invoice", .gate = Gate::InCompany, .module = "SALES", .action = "CREATE", .args = R"({"companyId":"{C}","input":{"financial_year_id":"{FY}","voucher_date":"2025-06-10","customer_ledger_id":"{L}","place_of_supply":"Maharashtra","status":"DRAFT","lines":[]},"voucherNumberOverride":null})"},
    {.command = "create_sales_order", .gate = Gate::InCompany, .module = "SALES", .action = "CREATE", .args = R"({"companyId":"{C}","input":{"financial_year_id":"{FY}","order_date":"2025-06-10","customer_ledger_id":"{L}","place_of_supply":"Maharashtra","lines":[]}})"},
    {.command = "get_note", .gate = Gate::InCompany, .module = "CREDIT_NOTE", .action = "VIEW", .args = R"({"companyId":"{C}","id":"{CN}"})"},
    {.command = "get_quotation", .gate = Gate::InCompany, .module = "SALES", .action = "VIEW", .args = R"({"companyId":"{C}","id":"{X}"})"},
    {.command = "get_sales_invoice", .gate = Gate::InCompany, .module = "SALES", .action = "VIEW", .args = R"({"companyId":"{C}","id":"{V}"})"},
    {.command = "get_sales_invoice_advance_applied", .gate = Gate::InCompany, .module = "SALES", .action = "VIEW", .args = R"({"companyId":"{C}","id":"{V}"})"},
    {.command = "get_sales_order", .gate = Gate::InCompany, .module = "SALES", .action = "VIEW", .args = R"({"companyId":"{C}","id":"{X}"})"},
    {.command = "list_notes", .gate = Gate::InCompany, .module = "CREDIT_NOTE", .action = "VIEW", .args = R"({"companyId":"{C}","voucherType":"CREDIT_NOTE"})"},
    {.command = "list_notes_page", .gate = Gate::InCompany, .module = "CREDIT_NOTE", .action = "VIEW", .args = R"({"companyId":"{C}","voucherType":"CREDIT_NOTE","filter":{},"page":{}})"},
    {.command = "list_quotations", .gate = Gate::InCompany, .module = "SALES", .action = "VIEW", .args = R"({"companyId":"{C}"})"},
    {.command = "list_quotations_page", .gate = Gate::InCompany, .module = "SALES", .action = "VIEW", .args = R"({"companyId":"{C}","filter":{},"page":{}})"},
    {.command = "list_sales_invoices", .gate = Gate::InCompany, .module = "SALES", .action = "VIEW", .args = R"({"companyId":"{C}"})"},
    {.command = "list_sales_invoices_page", .gate = Gate::InCompany, .module = "SALES", .action = "VIEW", .args = R"({"companyId":"{C}","filter":{},"page":{}})"},
    {.command = "list_sales_orders", .gate = Gate::InCompany, .module = "SALES", .action = "VIEW", .args = R"({"companyId":"{C}"})"},
    {.command = "list_sales_orders_page", .gate = Gate::InCompany, .module = "SALES", .action = "VIEW", .args = R"({"companyId":"{C}","filter":{},"page":{}})"},
    {.command = "peek_next_voucher_number", .gate = Gate::Company, .args = R"({"companyId":"{C}","financialYearId":"{FY}","voucherType":"SALES"})"},
    {.command = "set_quotation_status", .gate = Gate::InCompany, .module = "SALES", .action = "EDIT", .args = R"({"companyId":"{C}","id":"{X}","status":"ACCEPTED"})"},
    {.command = "update_credit_note", .gate = Gate::InCompany, .module = "CREDIT_NOTE", .action = "EDIT", .args = R"({"companyId":"{C}","id":"{X}","input":{"financial_year_id":"{FY}","voucher_date":"2025-06-10","customer_ledger_id":"{L}","place_of_supply":"Maharashtra","status":"DRAFT","lines":[]}})"},
    {.command = "update_debit_note", .gate = Gate::InCompany, .module = "DEBIT_NOTE", .action = "EDIT", .args = R"({"companyId":"{C}","id":"{X}","input":{"financial_year_id":"{FY}","voucher_date":"2025-06-10","supplier_ledger_id":"{S}","place_of_supply":"Maharashtra","status":"DRAFT","lines":[]}})"},
    {.command = "update_sales_invoice", .gate = Gate::InCompany, .module = "SALES", .action = "EDIT", .args = R"({"companyId":"{C}","id":"{X}","input":{"financial_year_id":"{FY}","voucher_date":"2025-06-10","customer_ledger_id":"{L}","place_of_supply":"Maharashtra","status":"DRAFT","lines":[]}})"},

    // Purchase
    {.command = "cancel_purchase_order", .gate = Gate::InCompany, .module = "PURCHASE", .action = "EDIT", .args = R"({"companyId":"{C}","id":"{X}"})"},
    {.command = "convert_delivery_note_to_sales_invoice", .gate = Gate::InCompany, .module = "SALES", .action = "POST", .args = R"({"companyId":"{C}","id":"{X}","invoiceStatus":"POSTED"})"},
    {.command = "convert_purchase_order_to_invoice", .gate = Gate::InCompany, .module = "PURCHASE", .action = "POST", .args = R"({"companyId":"{C}","id":"{X}","supplierInvoiceNumber":"S-1","supplierInvoiceDate":"2025-06-10","lines":[],"invoiceStatus":"POSTED"})"},
    {.command = "convert_receipt_note_to_purchase_invoice", .gate = Gate::InCompany, .module = "PURCHASE", .action = "POST", .args = R"({"companyId":"{C}","id":"{X}","supplierInvoiceNumber":"S-1","supplierInvoiceDate":"2025-06-10","invoiceStatus":"POSTED"})"},
    {.command = "create_delivery_note", .gate = Gate::InCompany, .module = "SALES", .action = "POST", .args = R"({"companyId":"{C}","input":{"financial_year_id":"{FY}","delivery_date":"2025-06-10","customer_ledger_id":"{L}","lines":[]}})"},
    {.command = "create_purchase_invoice", .gate = Gate::InCompany, .module = "PURCHASE", .action = "CREATE", .args = R"({"companyId":"{C}","input":{"financial_year_id":"{FY}","voucher_date":"2025-06-10","supplier_ledger_id":"{S}","place_of_supply":"Maharashtra","supplier_invoice_number":"S-1","supplier_invoice_date":"2025-06-10","status":"DRAFT","lines":[]},"voucherNumberOverride":null})"},
    {.command = "create_purchase_order", .gate = Gate::InCompany, .module = "PURCHASE", .action = "CREATE", .args = R"({"companyId":"{C}","input":{"financial_year_id":"{FY}","order_date":"2025-06-10","supplier_ledger_id":"{S}","place_of_supply":"Maharashtra","lines":[]}})"},
    {.command = "create_receipt_note", .gate = Gate::InCompany, .module = "PURCHASE", .action = "POST", .args = R"({"companyId":"{C}","input":{"financial_year_id":"{FY}","receipt_date":"2025-06-10","supplier_ledger_id":"{S}","lines":[]}})"},
    {.command = "get_delivery_note", .gate = Gate::InCompany, .module = "SALES", .action = "VIEW", .args = R"({"companyId":"{C}","id":"{X}"})"},
    {.command = "get_purchase_invoice", .gate = Gate::InCompany, .module = "PURCHASE", .action = "VIEW", .args = R"({"companyId":"{C}","id":"{X}"})"},
    {.command = "get_purchase_order", .gate = Gate::InCompany, .module = "PURCHASE", .action = "VIEW", .args = R"({"companyId":"{C}","id":"{X}"})"},
    {.command = "get_receipt_note", .gate = Gate::InCompany, .module = "PURCHASE", .action = "VIEW", .args = R"({"companyId":"{C}","id":"{X}"})"},
    {.command = "list_delivery_notes", .gate = Gate::InCompany, .module = "SALES", .action = "VIEW", .args = R"({"companyId":"{C}"})"},
    {.command = "list_delivery_notes_page", .gate = Gate::InCompany, .module = "SALES", .action = "VIEW", .args = R"({"companyId":"{C}","filter":{},"page":{}})"},
    {.command = "list_purchase_invoices", .gate = Gate::InCompany, .module = "PURCHASE", .action = "VIEW", .args = R"({"companyId":"{C}"})"},
    {.command = "list_purchase_invoices_page", .gate = Gate::InCompany, .module = "PURCHASE", .action = "VIEW", .args = R"({"companyId":"{C}","filter":{},"page":{}})"},
    {.command = "list_purchase_orders", .gate = Gate::InCompany, .module = "PURCHASE", .action = "VIEW", .args = R"({"companyId":"{C}"})"},
    {.command = "list_purchase_orders_page", .gate = Gate::InCompany, .module = "PURCHASE", .action = "VIEW", .args = R"({"companyId":"{C}","filter":{},"page":{}})"},
    {.command = "list_receipt_notes", .gate = Gate::InCompany, .module = "PURCHASE", .action = "VIEW", .args = R"({"companyId":"{C}"})"},
    {.command = "list_receipt_notes_page", .gate = Gate::InCompany, .module = "PURCHASE", .action = "VIEW", .args = R"({"companyId":"{C}","filter":{},"page":{}})"},
    {.command = "update_purchase_invoice", .gate = Gate::InCompany, .module = "PURCHASE", .action = "EDIT", .args = R"({"companyId":"{C}","id":"{X}","input":{"financial_year_id":"{FY}","voucher_date":"2025-06-10","supplier_ledger_id":"{S}","place_of_supply":"Maharashtra","supplier_invoice_number":"S-1","supplier_invoice_date":"2025-06-10","status":"DRAFT","lines":[]}})"},

    // Reports and dashboard
    {.command = "get_available_advance", .gate = Gate::Company, .args = R"({"companyId":"{C}","partyLedgerId":"{L}"})"},
    {.command = "get_balance_sheet", .gate = Gate::InCompany, .module = "BALANCE_SHEET", .action = "VIEW", .args = R"({"companyId":"{C}","asOfDate":"2026-03-31","periodFromDate":"2025-04-01"})"},
    {.command = "get_dashboard_summary", .gate = Gate::Company, .args = R"({"companyId":"{C}","fromDate":"2025-04-01","toDate":"2026-03-31"})"},
    {.command = "get_day_book", .gate = Gate::InCompany, .module = "DAY_BOOK", .action = "VIEW", .args = R"({"companyId":"{C}","fromDate":"2025-04-01","toDate":"2026-03-31","voucherType":null})"},
    {.command = "get_ledger_report", .gate = Gate::InCompany, .module = "PARTY_LEDGER", .action = "VIEW", .args = R"({"companyId":"{C}","ledgerId":"{L}","fromDate":"2025-04-01","toDate":"2026-03-31"})"},
    {.command = "get_marketplace_sales_summary", .gate = Gate::Company, .args = R"({"companyId":"{C}","fromDate":"2025-04-01","toDate":"2026-03-31"})"},
    {.command = "get_outstanding_bills_for_party", .gate = Gate::Company, .args = R"({"companyId":"{C}","partyLedgerId":"{L}"})"},
    {.command = "get_payables", .gate = Gate::InCompany, .module = "PAYABLES", .action = "VIEW", .args = R"({"companyId":"{C}","asOfDate":"2026-03-31"})"},
    {.command = "get_payables_page", .gate = Gate::InCompany, .module = "PAYABLES", .action = "VIEW", .args = R"({"companyId":"{C}","asOfDate":"2026-03-31","filter":{},"page":{}})"},
    {.command = "get_profit_and_loss", .gate = Gate::InCompany, .module = "PROFIT_LOSS", .action = "VIEW", .args = R"({"companyId":"{C}","fromDate":"2025-04-01","toDate":"2026-03-31"})"},
    {.command = "get_profitability_report", .gate = Gate::InCompany, .module = "PROFIT_LOSS", .action = "VIEW", .args = R"({"companyId":"{C}","method":"FIFO","fromDate":"2025-04-01","toDate":"2026-03-31"})"},
    {.command = "get_purchase_mis", .gate = Gate::Company, .args = R"({"companyId":"{C}","fromDate":"2025-04-01","toDate":"2026-03-31"})"},
    {.command = "get_receivables", .gate = Gate::InCompany, .module = "RECEIVABLES", .action = "VIEW", .args = R"({"companyId":"{C}","asOfDate":"2026-03-31"})"},
    {.command = "get_party_outstanding", .gate = Gate::InCompany, .module = "RECEIVABLES", .action = "VIEW", .args = R"({"companyId":"{C}","asOfDate":"2026-03-31","ids":[]})"},
    {.command = "get_receivables_page", .gate = Gate::InCompany, .module = "RECEIVABLES", .action = "VIEW", .args = R"({"companyId":"{C}","asOfDate":"2026-03-31","filter":{},"page":{}})"},
    {.command = "get_sales_mis", .gate = Gate::Company, .args = R"({"companyId":"{C}","fromDate":"2025-04-01","toDate":"2026-03-31"})"},
    {.command = "get_stock_movement_report", .gate = Gate::Company, .args = R"({"companyId":"{C}","itemId":"{I}","godownId":null,"batchId":null,"fromDate":null,"toDate":null})"},
    {.command = "get_stock_summary", .gate = Gate::Company, .args = R"({"companyId":"{C}","godownId":null})"},
    {.command = "get_trial_balance", .gate = Gate::InCompany, .module = "TRIAL_BALANCE", .action = "VIEW", .args = R"({"companyId":"{C}","asOfDate":null})"},

    // Printing
    {.command = "get_print_template_settings", .gate = Gate::Company, .args = R"({"companyId":"{C}"})"},
    {.command = "get_printable_document", .gate = Gate::InCompany, .module = "SALES", .action = "VIEW", .args = R"({"companyId":"{C}","voucherId":"{V}","partyLedgerId":null})"},
    {.command = "get_printable_document_pdf", .gate = Gate::InCompany, .module = "SALES", .action = "VIEW", .args = R"({"companyId":"{C}","documentType":"VOUCHER","voucherId":"{V}","documentId":null,"partyLedgerId":null,"options":{}})"},
    {.command = "get_report_pdf", .gate = Gate::InCompany, .module = "PRINT_PDF", .action = "VIEW", .args = R"({"companyId":"{C}","report":{"company":{"name":"Matrix Traders"},"title":"Trial Balance","orientation":"portrait","sections":[{"rows":[["Cash"]]}]}})"},
    {.command = "get_purchase_order_printable_document", .gate = Gate::InCompany, .module = "PURCHASE", .action = "VIEW", .args = R"({"companyId":"{C}","purchaseOrderId":"{X}"})"},
    {.command = "get_quotation_printable_document", .gate = Gate::InCompany, .module = "SALES", .action = "VIEW", .args = R"({"companyId":"{C}","quotationId":"{X}"})"},
    {.command = "set_print_template_settings", .gate = Gate::InCompany, .module = "COMPANY_SETTINGS", .action = "EDIT", .args = R"({"companyId":"{C}","input":{"bank_name":null,"bank_account_number":null,"bank_ifsc":null,"bank_branch":null,"show_bank_details":false,"terms_and_conditions":null,"footer_note":null}})"},

    // GST reports, returns and ITC
    {.command = "add_itc_record_review_note", .gate = Gate::InCompany, .module = "GST_RETURN", .action = "EDIT", .args = R"({"companyId":"{C}","recordId":"{X}","note":"checked"})"},
    {.command = "export_itc_records_csv", .gate = Gate::InCompany, .module = "GST_RETURN", .action = "EXPORT", .args = R"({"companyId":"{C}","sourcePeriod":"062025"})"},
    {.command = "generate_gstr1_portal_json", .gate = Gate::InCompany, .module = "GST_RETURN", .action = "EXPORT", .args = R"({"companyId":"{C}","filingId":"{X}"})"},
    {.command = "get_gst_credit_notes", .gate = Gate::InCompany, .module = "GST_REPORTS", .action = "VIEW", .args = R"({"companyId":"{C}","fromDate":"2025-04-01","toDate":"2026-03-31"})"},
    {.command = "get_gst_debit_notes", .gate = Gate::InCompany, .module = "GST_REPORTS", .action = "VIEW", .args = R"({"companyId":"{C}","fromDate":"2025-04-01","toDate":"2026-03-31"})"},
    {.command = "get_gst_liability_summary", .gate = Gate::InCompany, .module = "GST_REPORTS", .action = "VIEW", .args = R"({"companyId":"{C}","fromDate":"2025-04-01","toDate":"2026-03-31"})"},
    {.command = "get_gst_portal_schema_status", .gate = Gate::InCompany, .module = "GST_RETURN", .action = "VIEW", .args = R"({"companyId":"{C}"})"},
    {.command = "get_gst_purchase_register", .gate = Gate::InCompany, .module = "PURCHASE_REGISTER", .action = "VIEW", .args = R"({"companyId":"{C}","fromDate":"2025-04-01","toDate":"2026-03-31"})"},
    {.command = "get_gst_sales_register", .gate = Gate::InCompany, .module = "SALES_REGISTER", .action = "VIEW", .args = R"({"companyId":"{C}","fromDate":"2025-04-01","toDate":"2026-03-31"})"},
    {.command = "get_gstr1_working", .gate = Gate::InCompany, .module = "GSTR1", .action = "VIEW", .args = R"({"companyId":"{C}","fromDate":"2025-06-01","toDate":"2025-06-30"})"},
    {.command = "get_gstr3b_working", .gate = Gate::InCompany, .module = "GSTR3B", .action = "VIEW", .args = R"({"companyId":"{C}","fromDate":"2025-06-01","toDate":"2025-06-30"})"},
    {.command = "get_gstr_validation_warnings", .gate = Gate::InCompany, .module = "GSTR1", .action = "VIEW", .args = R"({"companyId":"{C}","fromDate":"2025-06-01","toDate":"2025-06-30"})"},
    {.command = "get_hsn_summary", .gate = Gate::InCompany, .module = "HSN", .action = "VIEW", .args = R"({"companyId":"{C}","fromDate":"2025-04-01","toDate":"2026-03-31"})"},
    {.command = "gst_exception_dashboard", .gate = Gate::InCompany, .module = "GST_REPORTS", .action = "VIEW", .args = R"({"companyId":"{C}","sourcePeriod":"062025"})"},
    {.command = "ignore_itc_record", .gate = Gate::InCompany, .module = "GST_RETURN", .action = "EDIT", .args = R"({"companyId":"{C}","recordId":"{X}","reason":"not ours"})"},
    {.command = "import_itc_records", .gate = Gate::InCompany, .module = "GST_RETURN", .action = "CREATE", .args = R"({"companyId":"{C}","sourcePeriod":"062025","format":"CSV","content":""})"},
    {.command = "itc_summary", .gate = Gate::InCompany, .module = "GST_RETURN", .action = "VIEW", .args = R"({"companyId":"{C}","sourcePeriod":"062025","fromDate":"2025-06-01","toDate":"2025-06-30"})"},
    {.command = "link_itc_record_to_voucher", .gate = Gate::InCompany, .module = "GST_RETURN", .action = "EDIT", .args = R"({"companyId":"{C}","recordId":"{X}","voucherId":"{X}"})"},
    {.command = "list_itc_records", .gate = Gate::InCompany, .module = "GST_RETURN", .action = "VIEW", .args = R"({"companyId":"{C}","sourcePeriod":"062025"})"},
    {.command = "list_itc_records_page", .gate = Gate::InCompany, .module = "GST_RETURN", .action = "VIEW", .args = R"({"companyId":"{C}","sourcePeriod":"062025","filter":{},"page":{}})"},
    {.command = "mark_itc_record_reviewed", .gate = Gate::InCompany, .module = "GST_RETURN", .action = "EDIT", .args = R"({"companyId":"{C}","recordId":"{X}","reviewed":true})"},
    {.command = "preview_gstr1_portal_export", .gate = Gate::InCompany, .module = "GST_RETURN", .action = "EXPORT", .args = R"({"companyId":"{C}","filingId":"{X}"})"},
    {.command = "reconcile_itc", .gate = Gate::InCompany, .module = "GST_RETURN", .action = "EDIT", .args = R"({"companyId":"{C}","sourcePeriod":"062025","fromDate":"2025-06-01","toDate":"2025-06-30","tolerancePaise":null})"},
    {.command = "unlink_itc_record_voucher", .gate = Gate::InCompany, .module = "GST_RETURN", .action = "EDIT", .args = R"({"companyId":"{C}","recordId":"{X}"})"},

    // TDS, TCS and tax filing
    {.command = "allocate_tax_challan", .gate = Gate::InCompany, .module = "TDS_TCS", .action = "EDIT", .args = R"({"companyId":"{C}","challanId":"{X}","deductionId":"{X}","amountPaise":100})"},
    {.command = "approve_tax_work", .gate = Gate::InCompany, .module = "GST_FILE", .action = "APPROVE", .args = R"({"companyId":"{C}","filingId":"{TW}","reviewNote":null})"},
    {.command = "create_income_tax_adjustment", .gate = Gate::InCompany, .module = "INCOME_TAX", .action = "CREATE", .args = R"({"companyId":"{C}","input":{"financial_year":"2025-26","assessment_year":"2026-27","category":"","amount_paise":0,"direction":"","reason":""}})"},
    {.command = "create_tax_challan", .gate = Gate::InCompany, .module = "TDS_TCS", .action = "CREATE", .args = R"({"companyId":"{C}","input":{"tax_type":"","challan_reference":"","payment_date":"2025-06-10","amount_paise":0,"tax_paise":0,"interest_paise":0,"fee_paise":0,"other_paise":0,"financial_year":"2025-26","quarter":"Q1"}})"},
    {.command = "create_tax_deduction", .gate = Gate::InCompany, .module = "TDS_TCS", .action = "CREATE", .args = R"({"companyId":"{C}","input":{"source_voucher_id":"{X}","party_ledger_id":"{L}","flow":"TDS_PAYABLE","section_id":"{X}","base_amount_paise":0,"voucher_date":"2025-06-10","financial_year_id":"{FY}"}})"},
    {.command = "create_tax_section", .gate = Gate::InCompany, .module = "TDS_TCS", .action = "CREATE", .args = R"({"companyId":"{C}","input":{"tax_type":"","section_code":"","display_name":"","rate_basis_points":0,"effective_from":"2025-04-01"}})"},
    {.command = "delete_income_tax_adjustment", .gate = Gate::InCompany, .module = "INCOME_TAX", .action = "EDIT", .args = R"({"companyId":"{C}","adjustmentId":"{X}"})"},
    {.command = "get_itc_period_status", .gate = Gate::InCompany, .module = "GST_RETURN", .action = "VIEW", .args = R"({"companyId":"{C}","sourcePeriod":"062025","fromDate":"2025-06-01","toDate":"2025-06-30"})"},
    {.command = "get_tax_profile", .gate = Gate::InCompany, .module = "TAX_SETTINGS", .action = "VIEW", .args = R"({"companyId":"{C}"})"},
    {.command = "get_taxable_income_working", .gate = Gate::InCompany, .module = "INCOME_TAX", .action = "VIEW", .args = R"({"companyId":"{C}","financialYear":"2025-26","assessmentYear":"2026-27","fromDate":"2025-04-01","toDate":"2026-03-31"})"},
    {.command = "list_income_tax_adjustments", .gate = Gate::InCompany, .module = "INCOME_TAX", .action = "VIEW", .args = R"({"companyId":"{C}","financialYear":"2025-26","assessmentYear":"2026-27"})"},
    {.command = "list_tax_challans", .gate = Gate::InCompany, .module = "TDS_TCS", .action = "VIEW", .args = R"({"companyId":"{C}","financialYear":"2025-26","quarter":"Q1","taxType":"TDS"})"},
    {.command = "list_tax_filing_work", .gate = Gate::InCompany, .module = "GST_RETURN", .action = "VIEW", .args = R"({"companyId":"{C}"})"},
    {.command = "list_tax_return_registry", .gate = Gate::Open},
    {.command = "list_tax_sections", .gate = Gate::InCompany, .module = "TDS_TCS", .action = "VIEW", .args = R"({"companyId":"{C}"})"},
    {.command = "prepare_tax_work", .gate = Gate::InCompany, .module = "GST_RETURN", .action = "CREATE", .args = R"({"companyId":"{C}","input":{"tax_type":"GST","return_form":"","financial_year":"2025-26","form_version":"","source_from":"2025-06-01","source_to":"2025-06-30"}})"},
    {.command = "prepare_tds_statement", .gate = Gate::InCompany, .module = "TDS_TCS", .action = "CREATE", .args = R"({"companyId":"{C}","taxType":"TDS","financialYear":"2025-26","quarter":"Q1","fromDate":"2025-04-01","toDate":"2025-06-30"})"},
    {.command = "reconcile_gstr1_gstr3b", .gate = Gate::InCompany, .module = "GST_RETURN", .action = "VIEW", .args = R"({"companyId":"{C}","gstr1FilingId":"{X}","gstr3bFilingId":"{X}","fromDate":"2025-06-01","toDate":"2025-06-30"})"},
    {.command = "record_manual_tax_filing", .gate = Gate::InCompany, .module = "GST_FILE", .action = "EDIT", .args = R"({"companyId":"{C}","filingId":"{TW}","acknowledgementReference":null,"filedAt":null})"},
    {.command = "review_income_tax_adjustment", .gate = Gate::InCompany, .module = "INCOME_TAX", .action = "EDIT", .args = R"({"companyId":"{C}","adjustmentId":"{X}"})"},
    {.command = "review_tax_center_itc_record", .gate = Gate::InCompany, .module = "GST_RETURN", .action = "EDIT", .args = R"({"companyId":"{C}","recordId":"{X}"})"},
    {.command = "save_tax_profile", .gate = Gate::InCompany, .module = "TAX_SETTINGS", .action = "EDIT", .args = R"({"companyId":"{C}","input":{"legal_name":"","assessee_type":"","gst_registration":""}})"},
    {.command = "tax_summary", .gate = Gate::InCompany, .module = "TDS_TCS", .action = "VIEW", .args = R"({"companyId":"{C}","taxType":"TDS","fromDate":"2025-04-01","toDate":"2026-03-31"})"},
    {.command = "update_income_tax_adjustment", .gate = Gate::InCompany, .module = "INCOME_TAX", .action = "EDIT", .args = R"({"companyId":"{C}","adjustmentId":"{X}","input":{"financial_year":"2025-26","assessment_year":"2026-27","category":"","amount_paise":0,"direction":"","reason":""}})"},

    // e-Invoice, e-Way Bill and compliance
    {.command = "build_einvoice_payload", .gate = Gate::InCompany, .module = "EINVOICE", .action = "VIEW", .args = R"({"companyId":"{C}","voucherId":"{X}"})"},
    {.command = "cancel_einvoice", .gate = Gate::InCompany, .module = "EINVOICE", .action = "CANCEL", .args = R"({"companyId":"{C}","recordId":"{X}","reason":"1"})"},
    {.command = "cancel_eway_bill", .gate = Gate::InCompany, .module = "EWAYBILL", .action = "CANCEL", .args = R"({"companyId":"{C}","recordId":"{X}","reason":"1"})"},
    {.command = "evaluate_einvoice_eligibility", .gate = Gate::InCompany, .module = "EINVOICE", .action = "VIEW", .args = R"({"companyId":"{C}","voucherId":"{V}"})"},
    {.command = "evaluate_ewaybill_eligibility", .gate = Gate::InCompany, .module = "EWAYBILL", .action = "VIEW", .args = R"({"companyId":"{C}","voucherId":"{V}","transport":null})"},
    {.command = "generate_einvoice", .gate = Gate::InCompany, .module = "EINVOICE", .action = "CREATE", .args = R"({"companyId":"{C}","voucherId":"{X}"})"},
    {.command = "generate_eway_bill", .gate = Gate::InCompany, .module = "EWAYBILL", .action = "CREATE", .args = R"({"companyId":"{C}","voucherId":"{X}","transport":{}})"},
    {.command = "generate_eway_bill_by_irn", .gate = Gate::InCompany, .module = "EWAYBILL", .action = "CREATE", .args = R"({"companyId":"{C}","einvoiceRecordId":"{X}","transport":{}})"},
    {.command = "get_compliance_settings", .gate = Gate::InCompany, .module = "COMPLIANCE_SETTINGS", .action = "VIEW", .args = R"({"companyId":"{C}"})"},
    {.command = "get_gstin_authorization", .gate = Gate::Company, .args = R"({"companyId":"{C}","purpose":"EINVOICE","gstin":"27AAACR5055K1Z5"})"},
    {.command = "get_integration_config", .gate = Gate::Company, .args = R"({"companyId":"{C}","purpose":"EINVOICE"})"},
    {.command = "list_compliance_jobs", .gate = Gate::InCompany, .module = "EINVOICE", .action = "VIEW", .args = R"({"companyId":"{C}"})"},
    {.command = "list_compliance_jobs_page", .gate = Gate::InCompany, .module = "EINVOICE", .action = "VIEW", .args = R"({"companyId":"{C}","filter":{},"page":{}})"},
    {.command = "list_einvoices", .gate = Gate::InCompany, .module = "EINVOICE", .action = "VIEW", .args = R"({"companyId":"{C}"})"},
    {.command = "list_eway_bills", .gate = Gate::InCompany, .module = "EWAYBILL", .action = "VIEW", .args = R"({"companyId":"{C}"})"},
    {.command = "list_einvoices_page", .gate = Gate::InCompany, .module = "EINVOICE", .action = "VIEW", .args = R"({"companyId":"{C}","filter":{},"page":{}})"},
    {.command = "list_eway_bills_page", .gate = Gate::InCompany, .module = "EWAYBILL", .action = "VIEW", .args = R"({"companyId":"{C}","filter":{},"page":{}})"},
    {.command = "process_compliance_job", .gate = Gate::FromRow, .args = R"({"companyId":"{C}","jobId":"{X}"})"},
    {.command = "refresh_einvoice_status", .gate = Gate::InCompany, .module = "EINVOICE", .action = "VIEW", .args = R"({"companyId":"{C}","recordId":"{X}"})"},
    {.command = "refresh_eway_bill_status", .gate = Gate::InCompany, .module = "EWAYBILL", .action = "VIEW", .args = R"({"companyId":"{C}","recordId":"{X}"})"},
    {.command = "set_gstin_authorization", .gate = Gate::InCompany, .module = "COMPLIANCE_SETTINGS", .action = "EDIT", .args = R"({"companyId":"{C}","purpose":"NOPE","gstin":"","status":"NOPE","message":null})"},
    {.command = "set_integration_config", .gate = Gate::InCompany, .module = "COMPLIANCE_SETTINGS", .action = "EDIT", .args = R"({"companyId":"{C}","input":{"purpose":"NOPE","environment":"NOPE"}})"},
    {.command = "update_compliance_settings", .gate = Gate::InCompany, .module = "COMPLIANCE_SETTINGS", .action = "EDIT", .args = R"({"input":{"company_id":"{C}","einvoice_status":"NOPE","einvoice_effective_from":null,"einvoice_exempt":false,"einvoice_exemption_reason":null,"einvoice_mode":"NOPE","ewaybill_mode":"NOPE","ewaybill_threshold_paise":null,"ewaybill_effective_from":null}})"},

    // Tally exchange
    {.command = "apply_company_metadata_repair", .gate = Gate::InCompany, .module = "COMPANY_SETTINGS", .action = "EDIT", .args = R"({"companyId":"{C}","xml":"{TALLY}"})"},
    {.command = "apply_gst_metadata_repair", .gate = Gate::InCompany, .module = "PARTIES", .action = "EDIT", .args = R"({"companyId":"{C}","xml":"{TALLY}"})"},
    {.command = "apply_hsn_repair", .gate = Gate::InCompany, .module = "ITEMS", .action = "EDIT", .args = R"({"companyId":"{C}","xml":"{TALLY}"})"},
    {.command = "commit_tally_import", .gate = Gate::InCompany, .module = "PARTIES", .action = "CREATE", .args = R"({"companyId":"{C}","xml":"{TALLY}","strategy":"SKIP"})"},
    {.command = "export_preview_counts", .gate = Gate::InCompany, .module = "TALLY_EXPORT", .action = "VIEW", .args = R"({"companyId":"{C}","fromDate":"2025-04-01","toDate":"2026-03-31"})"},
    {.command = "generate_tally_export", .gate = Gate::InCompany, .module = "TALLY_EXPORT", .action = "EXPORT", .args = R"({"companyId":"{C}","fromDate":"2025-04-01","toDate":"2026-03-31","options":{}})"},
    {.command = "import_full_tally_company_as_new_company", .gate = Gate::OwnerOrAdmin, .args = R"({"xml":"{TALLY}","newCompanyName":"Tally Books","progress":1})", .refusal = "A logged-in Owner/Admin is required to create a company.", .logged_out = "A logged-in Owner/Admin is required to create a company."},
    {.command = "import_full_tally_company_from_master_and_transactions", .gate = Gate::OwnerOrAdmin, .args = R"({"masterXml":"{TALLY}","transactionsXml":"{TALLY}","newCompanyName":"Tally Books","progress":1})", .refusal = "A logged-in Owner/Admin is required to create a company.", .logged_out = "A logged-in Owner/Admin is required to create a company."},
    {.command = "import_full_tally_company_into_current_company", .gate = Gate::InCompany, .module = "PARTIES", .action = "CREATE", .args = R"({"companyId":"{C}","masterXml":"{TALLY}","transactionsXml":"{TALLY}","progress":1})"},
    {.command = "preview_company_metadata_repair", .gate = Gate::Company, .args = R"({"companyId":"{C}","xml":"{TALLY}"})"},
    {.command = "preview_full_tally_import", .gate = Gate::Open, .args = R"({"xml":"{TALLY}"})"},
    {.command = "preview_gst_metadata_repair", .gate = Gate::Company, .args = R"({"companyId":"{C}","xml":"{TALLY}"})"},
    {.command = "preview_hsn_repair", .gate = Gate::Company, .args = R"({"companyId":"{C}","xml":"{TALLY}"})"},
    {.command = "preview_tally_import", .gate = Gate::Company, .args = R"({"companyId":"{C}","xml":"{TALLY}"})"},
    {.command = "validate_tally_export", .gate = Gate::InCompany, .module = "TALLY_EXPORT", .action = "VIEW", .args = R"({"companyId":"{C}","fromDate":"2025-04-01","toDate":"2026-03-31"})"},

    // Data import and file dialogs
    {.command = "commit_data_import", .gate = Gate::InCompany, .module = "PARTIES", .action = "CREATE", .args = R"({"companyId":"{C}","importType":"LEDGERS","csvContent":"{LCSV}","mapping":{"name":"name","group":"group"},"duplicatePolicy":"SKIP_EXISTING","fileName":null})"},
    {.command = "commit_voucher_import", .gate = Gate::InCompany, .module = "SALES", .action = "POST", .args = R"({"companyId":"{C}","financialYearId":"{FY}","csvContent":"{VCSV}","fileName":null})"},
    {.command = "confirm_bank_match", .gate = Gate::FromRow, .args = R"({"companyId":"{C}","statementLineId":"{X}","voucherEntryId":"{X}"})"},
    {.command = "get_import_template", .gate = Gate::Open, .args = R"({"importType":"LEDGERS"})"},
    {.command = "get_voucher_import_template", .gate = Gate::Open},
    {.command = "ignore_bank_statement_line", .gate = Gate::FromRow, .args = R"({"companyId":"{C}","statementLineId":"{X}"})"},
    {.command = "import_bank_statement", .gate = Gate::InCompany, .module = "RECEIPT", .action = "EDIT", .args = R"({"companyId":"{C}","bankLedgerId":"{X}","csvContent":""})"},
    {.command = "list_bank_statement_lines", .gate = Gate::Company, .args = R"({"companyId":"{C}","bankLedgerId":"{X}"})"},
    {.command = "list_bank_statement_lines_page", .gate = Gate::Company, .args = R"({"companyId":"{C}","bankLedgerId":"{X}","filter":{},"page":{}})"},
    {.command = "list_import_history", .gate = Gate::Company, .args = R"({"companyId":"{C}"})"},
    {.command = "open_text_file_as", .gate = Gate::Open, .args = R"({"filterName":"CSV","filterExtensions":["csv"]})"},
    {.command = "preview_data_import", .gate = Gate::Open, .args = R"({"companyId":"{C}","importType":"LEDGERS","csvContent":"{LCSV}"})"},
    {.command = "run_bank_reconciliation_suggestions", .gate = Gate::InCompany, .module = "RECEIPT", .action = "EDIT", .args = R"({"companyId":"{C}","bankLedgerId":"{X}"})"},
    {.command = "save_file_as", .gate = Gate::Open, .args = R"({"defaultName":"a.csv","filterName":"CSV","filterExtensions":["csv"],"contentBase64":""})"},
    {.command = "validate_data_import", .gate = Gate::Company, .args = R"({"companyId":"{C}","importType":"LEDGERS","csvContent":"{LCSV}","mapping":{"name":"name","group":"group"},"duplicatePolicy":"SKIP_EXISTING"})"},
    {.command = "validate_voucher_import", .gate = Gate::Company, .args = R"({"companyId":"{C}","financialYearId":"{FY}","csvContent":"{VCSV}"})"},

    // Marketplaces
    {.command = "commit_mtr_import", .gate = Gate::InCompany, .module = "SALES", .action = "POST", .args = R"({"companyId":"{C}","financialYearId":"{FY}","sessionId":"{X}"})"},
    {.command = "complete_amazon_connect", .gate = Gate::Company, .args = R"({"companyId":"{C}","accountId":"{X}","stateToken":"x","sellerId":"x","marketplace":"IN"})"},
    {.command = "complete_flipkart_connect", .gate = Gate::Company, .args = R"({"companyId":"{C}","accountId":"{X}","stateToken":"x","sellerId":"x","marketplace":"IN"})"},
    {.command = "connect_amazon", .gate = Gate::Company, .args = R"({"companyId":"{C}"})"},
    {.command = "connect_flipkart", .gate = Gate::Company, .args = R"({"companyId":"{C}"})"},
    {.command = "create_item_mapping", .gate = Gate::InCompany, .module = "ITEMS", .action = "EDIT", .args = R"({"companyId":"{C}","input":{"item_id":"{X}","source":"AMAZON","external_sku":""}})"},
    {.command = "disconnect_amazon", .gate = Gate::Company, .args = R"({"companyId":"{C}","accountId":"{X}"})"},
    {.command = "disconnect_flipkart", .gate = Gate::Company, .args = R"({"companyId":"{C}","accountId":"{X}"})"},
    {.command = "get_amazon_connector_config", .gate = Gate::Company, .args = R"({"companyId":"{C}"})"},
    {.command = "get_flipkart_connector_config", .gate = Gate::Company, .args = R"({"companyId":"{C}"})"},
    {.command = "import_marketplace_file", .gate = Gate::Company, .args = R"({"companyId":"{C}","source":"AMAZON","fileLabel":"a.csv","content":""})"},
    {.command = "import_mtr_file", .gate = Gate::Company, .args = R"({"companyId":"{C}","fileLabel":"a.csv","content":""})"},
    {.command = "list_amazon_accounts", .gate = Gate::Company, .args = R"({"companyId":"{C}"})"},
    {.command = "list_flipkart_accounts", .gate = Gate::Company, .args = R"({"companyId":"{C}"})"},
    {.command = "list_item_mappings", .gate = Gate::Company, .args = R"({"companyId":"{C}","source":"AMAZON"})"},
    {.command = "list_item_mappings_page", .gate = Gate::Company, .args = R"({"companyId":"{C}","filter":{},"page":{}})"},
    {.command = "list_mtr_import_errors", .gate = Gate::Company, .args = R"({"companyId":"{C}","sessionId":"{X}"})"},
    {.command = "list_mtr_import_history", .gate = Gate::Company, .args = R"({"companyId":"{C}"})"},
    {.command = "list_normalized_records", .gate = Gate::Company, .args = R"({"companyId":"{C}","sessionId":"{X}"})"},
    {.command = "preview_mtr_import", .gate = Gate::Company, .args = R"({"companyId":"{C}","sessionId":"{X}"})"},
    {.command = "resolve_marketplace_mappings", .gate = Gate::Company, .args = R"({"companyId":"{C}","sessionId":"{X}"})"},
    {.command = "set_amazon_connector_base_url", .gate = Gate::InCompany, .module = "COMPANY_SETTINGS", .action = "EDIT", .args = R"({"companyId":"{C}","baseUrl":""})"},
    {.command = "set_flipkart_connector_base_url", .gate = Gate::InCompany, .module = "COMPANY_SETTINGS", .action = "EDIT", .args = R"({"companyId":"{C}","baseUrl":""})"},
    {.command = "sync_amazon_orders", .gate = Gate::Company, .args = R"({"companyId":"{C}","accountId":"{X}"})"},
    {.command = "sync_flipkart_orders", .gate = Gate::Company, .args = R"({"companyId":"{C}","accountId":"{X}"})"},

    // Backup, restore, transfer and integrity
    {.command = "commit_company_import", .gate = Gate::Global, .module = "BACKUP_RESTORE", .action = "EDIT", .args = R"({"fileBase64":"","companyName":null})"},
    {.command = "create_automatic_backup", .gate = Gate::Global, .module = "BACKUP_RESTORE", .action = "CREATE", .args = R"({"applicationClose":false})"},
    {.command = "create_backup", .gate = Gate::Global, .module = "BACKUP_RESTORE", .action = "CREATE"},
    {.command = "data_integrity_check", .gate = Gate::Company, .args = R"({"companyId":"{C}"})"},
    {.command = "export_company", .gate = Gate::Global, .module = "BACKUP_RESTORE", .action = "CREATE", .args = R"({"companyId":"{C}"})"},
    {.command = "get_backup_settings", .gate = Gate::Open},
    {.command = "get_data_dir", .gate = Gate::Open},
    {.command = "get_data_storage_info", .gate = Gate::Open, .args = R"({"companyId":null})"},
    {.command = "get_last_integrity_scan", .gate = Gate::Company, .args = R"({"companyId":"{C}"})"},
    {.command = "get_startup_recovery", .gate = Gate::Open},
    {.command = "list_backups", .gate = Gate::Open},
    {.command = "list_leftover_company_files", .gate = Gate::Global, .module = "BACKUP_RESTORE", .action = "VIEW"},
    {.command = "list_recovery_backups", .gate = Gate::Open},
    {.command = "preview_backup_file", .gate = Gate::Global, .module = "BACKUP_RESTORE", .action = "EDIT", .args = R"({"fileBase64":""})"},
    {.command = "preview_company_import", .gate = Gate::Global, .module = "BACKUP_RESTORE", .action = "EDIT", .args = R"({"fileBase64":""})"},
    {.command = "preview_restore", .gate = Gate::Global, .module = "BACKUP_RESTORE", .action = "EDIT", .args = R"({"backupName":"no-such-backup"})"},
    {.command = "read_company_export_file", .gate = Gate::Global, .module = "BACKUP_RESTORE", .action = "CREATE", .args = R"({"companyId":"{C}"})"},
    {.command = "record_exit_without_backup", .gate = Gate::Open},
    {.command = "remove_leftover_company_files", .gate = Gate::Global, .module = "BACKUP_RESTORE", .action = "EDIT", .args = R"({"id":"{X}"})"},
    {.command = "restore_backup", .gate = Gate::Global, .module = "BACKUP_RESTORE", .action = "EDIT", .args = R"({"backupName":"no-such-backup"})"},
    {.command = "restore_backup_file", .gate = Gate::Global, .module = "BACKUP_RESTORE", .action = "EDIT", .args = R"({"fileBase64":"","companyName":null})"},
    {.command = "save_backup_settings", .gate = Gate::Global, .module = "BACKUP_RESTORE", .action = "EDIT", .args = R"({"settings":{"on_application_close":false,"retention_keep_last_n":5}})"},
    {.command = "sqlite_integrity_check", .gate = Gate::Company, .args = R"({"companyId":"{C}"})"},
    {.command = "upload_full_backup_snapshot", .gate = Gate::Global, .module = "BACKUP_RESTORE", .action = "EDIT", .args = R"({"requestedName":"","files":[]})"},

    // Team mode
    {.command = "get_team_config", .gate = Gate::Open},
    {.command = "get_team_server_endpoint", .gate = Gate::Open},
    {.command = "list_team_sessions", .gate = Gate::Global, .module = "DEVICE_MANAGEMENT", .action = "VIEW", .args = R"({"companyId":"{C}"})"},
    {.command = "revoke_team_session", .gate = Gate::Global, .module = "DEVICE_MANAGEMENT", .action = "EDIT", .args = R"({"companyId":"{C}","sessionId":"{X}"})"},
    {.command = "save_team_config", .gate = Gate::Global, .module = "DEVICE_MANAGEMENT", .action = "EDIT", .args = R"({"config":{"mode":"NOPE","server_enabled":false,"port":0,"company_id":null,"server_name":"","server_address":null,"device_id":""}})"},
    {.command = "start_team_server", .gate = Gate::Global, .module = "DEVICE_MANAGEMENT", .action = "EDIT", .args = R"({"companyId":"{X}","port":0})"},
    {.command = "stop_team_server", .gate = Gate::Global, .module = "DEVICE_MANAGEMENT", .action = "EDIT"},
    {.command = "test_team_connection", .gate = Gate::Open, .args = R"({"address":"127.0.0.1:1","expectedCompanyId":"{X}"})"},

    // Notifications
    {.command = "get_notification_settings", .gate = Gate::InCompany, .module = "NOTIFICATION_SETTINGS", .action = "VIEW", .args = R"({"companyId":"{C}"})"},
    {.command = "get_provider_config", .gate = Gate::InCompany, .module = "NOTIFICATION_SETTINGS", .action = "VIEW", .args = R"({"companyId":"{C}","providerType":"WHATSAPP"})"},
    {.command = "list_notification_jobs", .gate = Gate::InCompany, .module = "NOTIFICATIONS", .action = "VIEW", .args = R"({"companyId":"{C}"})"},
    {.command = "list_notification_jobs_page", .gate = Gate::InCompany, .module = "NOTIFICATIONS", .action = "VIEW", .args = R"({"companyId":"{C}","filter":{},"page":{}})"},
    {.command = "list_provider_registry", .gate = Gate::Open},
    {.command = "list_whatsapp_template_mapping", .gate = Gate::InCompany, .module = "NOTIFICATION_SETTINGS", .action = "VIEW", .args = R"({"companyId":"{C}"})"},
    {.command = "retry_notification_job", .gate = Gate::InCompany, .module = "NOTIFICATIONS", .action = "CREATE", .args = R"({"companyId":"{C}","jobId":"{X}"})"},
    {.command = "run_due_notification_jobs", .gate = Gate::InCompany, .module = "NOTIFICATIONS", .action = "CREATE", .args = R"({"companyId":"{C}"})"},
    {.command = "set_provider_config", .gate = Gate::InCompany, .module = "NOTIFICATION_SETTINGS", .action = "EDIT", .args = R"({"companyId":"{C}","input":{"provider_type":"WHATSAPP","provider_id":"","environment":"NOPE"}})"},
    {.command = "set_whatsapp_template_mapping", .gate = Gate::InCompany, .module = "NOTIFICATION_SETTINGS", .action = "EDIT", .args = R"({"companyId":"{C}","input":{"event_type":"NOPE","provider_template_id":""}})"},
    {.command = "test_provider_connection", .gate = Gate::InCompany, .module = "NOTIFICATION_SETTINGS", .action = "EDIT", .args = R"({"companyId":"{C}","providerType":"WHATSAPP"})"},
    {.command = "update_notification_settings", .gate = Gate::InCompany, .module = "NOTIFICATION_SETTINGS", .action = "EDIT", .args = R"({"input":{"company_id":"{C}","whatsapp_mode":"NOPE","email_mode":"NOPE","invoice_posted_whatsapp":false,"invoice_posted_email":false,"payment_due_whatsapp":false,"payment_due_email":false,"payment_overdue_whatsapp":false,"payment_overdue_email":false,"payment_received_whatsapp":false,"payment_received_email":false,"credit_debit_note_whatsapp":false,"credit_debit_note_email":false,"reminder_before_due_days":null,"reminder_on_due_date":false,"reminder_after_due_interval_days":null,"reminder_max_count":0,"quiet_hours_enabled":false,"quiet_hours_start":null,"quiet_hours_end":null}})"},

    // Help, support and updates
    {.command = "create_support_ticket", .gate = Gate::Open, .args = R"({"input":{"category":"","subject":"","description":"","attachments":[]}})"},
    {.command = "get_app_info", .gate = Gate::Open},
    {.command = "get_support_ticket", .gate = Gate::Open, .args = R"({"ticketId":"{X}"})"},
    {.command = "get_update_settings", .gate = Gate::Open},
    {.command = "list_support_tickets", .gate = Gate::Open},
    {.command = "record_update_check", .gate = Gate::Open, .args = R"({"latestKnownVersion":null})"},
    {.command = "set_update_preferences", .gate = Gate::Open, .args = R"({"channel":"stable","autoCheckEnabled":true})"},
    {.command = "support_categories", .gate = Gate::Open},
    {.command = "list_boms_page", .gate = Gate::Company, .args = R"({"companyId":"{C}","filter":{},"page":{}})"},
};

}  // namespace korva::testing::role_matrix
