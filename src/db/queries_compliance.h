// Named queries of document printing, the GST registers and returns, TDS/TCS
// and tax filing, e-Invoice and e-Way Bill, the Tally and CSV imports, the
// marketplaces, the Team Mode server and the notifications: each runs one
// fixed statement and reads its row in one fixed way, with its own treatment
// of a missing row (see queries_common.h).
//
// Which connection: the company print header and the company's tax identity
// read `companies` and take the master connection under its mutex;
// everything else reads the company file.
//
// Two readers build more than their columns: the party-address reader builds
// the printable party, and the Team Mode replay reader the result of an
// earlier write. Record readers hand the row to the owning feature's mapper.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "codec/record.h"
#include "db/queries_common.h"
#include "db/sqlite.h"

namespace korva::db {

namespace sql {
inline constexpr std::string_view kRoundOffLedgerId = "SELECT id FROM ledgers WHERE name = 'Round Off'";
inline constexpr std::string_view kNotificationJobById = "SELECT * FROM notification_jobs WHERE id = ?1";
inline constexpr std::string_view kCompanyNotificationJob =
    "SELECT * FROM notification_jobs WHERE id = ?1 AND company_id = ?2";
inline constexpr std::string_view kBillReferenceAmount =
    "SELECT bill_reference, amount_paise FROM bill_allocations WHERE id = ?1";
inline constexpr std::string_view kSumBillSettlements =
    "SELECT COALESCE(SUM(amount_paise), 0) FROM bill_allocations WHERE against_bill_id = ?1";
inline constexpr std::string_view kItemIdByName =
    "SELECT id FROM items WHERE company_id = ?1 AND name = ?2 COLLATE NOCASE";
inline constexpr std::string_view kEwayBillRecordById = "SELECT * FROM eway_bill_records WHERE id = ?1";
inline constexpr std::string_view kGeneratedEwayBillRecord =
    "SELECT * FROM eway_bill_records WHERE company_id = ?1 AND source_voucher_id = ?2 AND status = 'GENERATED'";
inline constexpr std::string_view kLedgerSystemFlagByName =
    "SELECT id, is_system FROM ledgers WHERE company_id = ?1 AND name = ?2 COLLATE NOCASE";
inline constexpr std::string_view kPartyAddress =
    "SELECT name, address, city, state, pincode, gstin, shipping_address, phone, email FROM ledgers WHERE id = ?1";
inline constexpr std::string_view kCompanyPrintHeader =
    "SELECT name, address, gstin, pan, state, phone, email, logo_asset, signature_asset, default_bank_ledger_id FROM "
    "companies WHERE id = ?1";
inline constexpr std::string_view kPrintSettings =
    "SELECT bank_name, bank_account_number, bank_ifsc, bank_branch, show_bank_details, terms_and_conditions, "
    "footer_note\n"
    "       FROM print_template_settings WHERE company_id = ?1";
inline constexpr std::string_view kPrintItem =
    "SELECT i.name, i.hsn_sac, u.code, i.gst_rate_basis_points FROM items i JOIN units_of_measure u ON u.id = "
    "i.unit_id WHERE i.id = ?1";
inline constexpr std::string_view kNoteLineItem =
    "SELECT i.name, i.hsn_sac, u.code FROM items i JOIN units_of_measure u ON u.id = i.unit_id WHERE i.id = ?1";
inline constexpr std::string_view kTeamToken =
    "SELECT token_hash, user_id, device_id FROM team_sessions\n"
    "       WHERE id = ?1 AND company_id = ?2 AND revoked_at IS NULL";
inline constexpr std::string_view kCompanyTaxIdentity =
    "SELECT COALESCE(legal_name,name),pan,gstin,state FROM companies WHERE id=?1";
inline constexpr std::string_view kBankLedgerDetails =
    "SELECT COALESCE(bank_name,name), bank_account_number, bank_ifsc, bank_branch FROM ledgers WHERE id=?1";
// Column 3 is true when the working's stored fingerprint differs from the
// one the posted vouchers of its window give now (the same text the tax
// filing feature computes: "v1:" + count + ":" + latest updated_at).
inline constexpr std::string_view kGstr1Work =
    "SELECT company_id,return_form,period,source_fingerprint!=(SELECT "
    "'v1:'||COUNT(*)||':'||COALESCE(MAX(updated_at),'') FROM vouchers WHERE status='POSTED' AND voucher_date BETWEEN "
    "source_from AND source_to),summary_json FROM tax_filing_work WHERE id=?1";
// The first and last numbers of a period's posted vouchers of one type.
// Numbers are ordered by length and then by text, so ".../100000" comes
// after ".../99999" (a plain MIN/MAX of the text would put it first).
inline constexpr std::string_view kVoucherNumberRange =
    "SELECT COUNT(*),\n"
    "       (SELECT voucher_number FROM vouchers WHERE voucher_type = ?1 AND status = 'POSTED' AND voucher_date "
    "BETWEEN ?2 AND ?3 ORDER BY LENGTH(voucher_number), voucher_number LIMIT 1),\n"
    "       (SELECT voucher_number FROM vouchers WHERE voucher_type = ?1 AND status = 'POSTED' AND voucher_date "
    "BETWEEN ?2 AND ?3 ORDER BY LENGTH(voucher_number) DESC, voucher_number DESC LIMIT 1)\n"
    "       FROM vouchers\n"
    "       WHERE voucher_type = ?1 AND status = 'POSTED' AND voucher_date BETWEEN ?2 AND ?3";
inline constexpr std::string_view kTaxSectionTerms =
    "SELECT tax_type, rate_basis_points, effective_from, effective_to, status FROM tax_sections WHERE id = ?1";
inline constexpr std::string_view kItemHsnByName =
    "SELECT id, hsn_sac FROM items WHERE company_id = ?1 AND name = ?2 COLLATE NOCASE";
inline constexpr std::string_view kLedgerGstByName =
    "SELECT id, gstin, gst_registered, state FROM ledgers WHERE company_id = ?1 AND name = ?2 COLLATE NOCASE";
inline constexpr std::string_view kConnectorConfig =
    "SELECT company_id, provider, connector_base_url, updated_at FROM marketplace_connector_config WHERE company_id = "
    "?1 AND provider = ?2";
inline constexpr std::string_view kTeamReplay =
    "SELECT v.id, v.voucher_number, v.version\n"
    "       FROM team_idempotency_requests r JOIN vouchers v ON v.id = r.voucher_id\n"
    "       WHERE r.company_id = ?1 AND r.idempotency_key = ?2";
inline constexpr std::string_view kPartyContact =
    "SELECT name, phone, email, whatsapp_notifications_enabled, email_notifications_enabled, payment_reminder_enabled "
    "FROM ledgers WHERE id = ?1";
inline constexpr std::string_view kInvoiceBill =
    "SELECT id, party_ledger_id, bill_reference, bill_date, due_date, amount_paise FROM bill_allocations\n"
    "       WHERE source_voucher_id = ?1 AND reference_type = 'NEW_REF'";
inline constexpr std::string_view kNoteBill =
    "SELECT id, party_ledger_id, bill_reference, bill_date, amount_paise FROM bill_allocations WHERE "
    "source_voucher_id = ?1";

// Record readers. The callers of the three shared column lists append their
// own constant condition.
inline constexpr std::string_view kTaxFilingWorkSelect =
    "SELECT id,company_id,tax_type,return_form,financial_year,assessment_year,period,form_version,status,source_from,"
    "source_to,source_voucher_count,source_fingerprint,summary_json,prepared_at,reviewed_by,reviewed_at,review_note,"
    "filed_at,acknowledgement_reference,provider_id,last_error_category,statement_kind,original_filing_id FROM "
    "tax_filing_work";
inline constexpr std::string_view kTaxProfile =
    "SELECT company_id,legal_name,trade_name,pan,gstin,tan,assessee_type,state,gst_registration,gst_taxpayer_type,"
    "gst_return_frequency,responsible_person,deductor_type,updated_at FROM company_tax_profile WHERE company_id=?1";
inline constexpr std::string_view kTaxSection =
    "SELECT id, tax_type, section_code, display_name, rate_basis_points, effective_from, effective_to, status FROM "
    "tax_sections WHERE id = ?1";
inline constexpr std::string_view kIncomeTaxAdjustmentSelect =
    "SELECT id,company_id,financial_year,assessment_year,category,amount_paise,direction,reason,source_reference,"
    "source,is_manual,review_status,created_at,updated_at FROM income_tax_adjustment";
inline constexpr std::string_view kTaxChallanSelect =
    "SELECT c.id,c.company_id,c.tax_type,c.challan_reference,c.bsr_code,c.payment_date,c.amount_paise,c.tax_paise,"
    "c.interest_paise,c.fee_paise,c.other_paise,c.financial_year,c.quarter,COALESCE((SELECT SUM(a.amount_paise) FROM "
    "tax_challan_allocation a WHERE a.challan_id=c.id),0) FROM tax_challan_working c";
inline constexpr std::string_view kEinvoiceRecordById = "SELECT * FROM e_invoice_records WHERE id = ?1";
inline constexpr std::string_view kGeneratedEinvoiceRecord =
    "SELECT * FROM e_invoice_records WHERE company_id = ?1 AND source_voucher_id = ?2 AND status = 'GENERATED'";
// Never the access token: it is not kept in the company file.
inline constexpr std::string_view kGstIntegrationConfig =
    "SELECT company_id, purpose, environment, provider, gateway_base_url, client_id, credential_source, updated_at\n"
    "       FROM gst_integration_config WHERE company_id = ?1 AND purpose = ?2";
inline constexpr std::string_view kGstinAuthorization =
    "SELECT company_id, purpose, gstin, status, message, updated_at FROM gst_gstin_authorization WHERE company_id = "
    "?1 AND purpose = ?2 AND gstin = ?3";
inline constexpr std::string_view kNotificationSettings =
    "SELECT * FROM company_notification_settings WHERE company_id = ?1";
inline constexpr std::string_view kProviderConfig =
    "SELECT company_id,provider_type,provider_id,environment,account_identifier,sender_name,sender_address,"
    "secret_reference,status,updated_at FROM integration_provider_config WHERE company_id=?1 AND provider_type=?2";
inline constexpr std::string_view kMarketplaceAccount = "SELECT * FROM marketplace_accounts WHERE id = ?1";
inline constexpr std::string_view kItemMapping = "SELECT * FROM item_external_mappings WHERE id = ?1";
}  // namespace sql

// ---- records built by the readers ----

// The customer or supplier printed on a document.
struct PrintableParty {
  std::string name;
  std::optional<std::string> address;
  std::optional<std::string> state;
  std::optional<std::string> gstin;
  std::optional<std::string> state_code;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::optional<std::string> shipping_address;
};
KORVA_RECORD(PrintableParty, FIELD(name), FIELD_OPTIONAL(address), FIELD_OPTIONAL(state), FIELD_OPTIONAL(gstin),
             FIELD_OPTIONAL(state_code), FIELD_OPTIONAL(phone), FIELD_OPTIONAL(email), FIELD_OPTIONAL(shipping_address))

// The answer to a Team Mode client asking about an earlier write.
struct TeamVoucherWriteResult {
  std::string status;  // always "SAVED"
  std::string voucher_id;
  std::string voucher_number;
  int64_t version = 0;
};
KORVA_RECORD(TeamVoucherWriteResult, FIELD(status), FIELD(voucher_id), FIELD(voucher_number), FIELD(version))

// ---- rows read in a fixed form ----

struct BillReferenceAmount {
  std::string bill_reference;
  int64_t amount_paise = 0;
};

struct LedgerSystemFlag {
  std::string id;
  int64_t is_system = 0;
};

struct CompanyPrintHeaderRow {
  std::string name;
  std::optional<std::string> address, gstin, pan, state, phone, email, logo_asset, signature_asset,
      default_bank_ledger_id;
};

struct PrintSettingsRow {
  std::optional<std::string> bank_name, bank_account_number, bank_ifsc, bank_branch;
  int64_t show_bank_details = 0;
  std::optional<std::string> terms_and_conditions, footer_note;
};

struct PrintItemRow {
  std::string name;
  std::optional<std::string> hsn_sac;
  std::string unit_code;
  std::optional<int64_t> gst_rate_basis_points;
};

// One shape for two statements: a note line's item (name, HSN/SAC, unit
// code) and a live team session's token (token hash, user id, device id).
struct TextOptTextText {
  std::string first;
  std::optional<std::string> second;
  std::string third;
};

// One shape for two statements: the company's tax identity (legal name or
// name, PAN, GSTIN, state) and a bank ledger's details (bank name or ledger
// name, account number, IFSC, branch).
struct TextOptText3 {
  std::string first;
  std::optional<std::string> second, third, fourth;
};

struct Gstr1WorkRow {
  std::string company_id;
  std::string return_form;
  std::optional<std::string> period;
  bool source_changed = false;
  std::string summary_json;
};

struct VoucherNumberRange {
  int64_t count = 0;
  std::optional<std::string> first, last;
};

struct TaxSectionTerms {
  std::string tax_type;
  int64_t rate_basis_points = 0;
  std::string effective_from;
  std::optional<std::string> effective_to;
  std::string status;
};

struct ItemHsn {
  std::string id;
  std::optional<std::string> hsn_sac;
};

struct LedgerGst {
  std::string id;
  std::optional<std::string> gstin;
  int64_t gst_registered = 0;
  std::optional<std::string> state;
};

struct ConnectorConfigRow {
  std::string company_id, provider;
  std::optional<std::string> connector_base_url;
  std::string updated_at;
};

struct PartyContact {
  std::string name;
  std::optional<std::string> phone, email;
  int64_t whatsapp_notifications_enabled = 0;
  int64_t email_notifications_enabled = 0;
  int64_t payment_reminder_enabled = 0;
};

struct InvoiceBill {
  std::string id, party_ledger_id, bill_reference;
  std::optional<std::string> bill_date, due_date;
  int64_t amount_paise = 0;
};

struct NoteBill {
  std::string id, party_ledger_id, bill_reference;
  std::optional<std::string> bill_date;
  int64_t amount_paise = 0;
};

// ---- named queries ----

// Company. None when the file has no "Round Off" ledger.
Result<std::optional<std::string>> query_round_off_ledger_id(const Connection& company);
// Company. Missing row: Db.
Result<BillReferenceAmount> query_bill_reference_amount(const Connection& company, std::string_view bill_id);
// Company. Always a row: 0 when nothing settles the bill.
Result<int64_t> sum_bill_settlements(const Connection& company, std::string_view bill_id);
// Company. Name compared regardless of case; none when no item has it.
Result<std::optional<std::string>> query_item_id_by_name(const Connection& company, std::string_view company_id,
                                                         std::string_view name);
// Company. Name compared regardless of case; none when no ledger has it.
Result<std::optional<LedgerSystemFlag>> query_ledger_system_flag_by_name(const Connection& company,
                                                                         std::string_view company_id,
                                                                         std::string_view name);

// Company. Any error: NotFound "Ledger <id> not found".
Result<PrintableParty> query_party_address(const Connection& company, std::string_view ledger_id);
// Master. Any error: NotFound "Company not found".
Result<CompanyPrintHeaderRow> query_company_print_header(const Connection& master, std::string_view company_id);
// Company. None when no settings are saved (the defaults apply).
Result<std::optional<PrintSettingsRow>> query_print_settings(const Connection& company,
                                                                  std::string_view company_id);
// Company. Missing row: Db.
Result<PrintItemRow> query_print_item(const Connection& company, std::string_view item_id);
// Company. A delivery or receipt note line's item. Missing row: Db.
Result<TextOptTextText> query_note_line_item(const Connection& company, std::string_view item_id);
// Company. A live (not revoked) session of the company. None: the request is
// not authenticated; the server refuses on any error as well.
Result<std::optional<TextOptTextText>> query_team_token(const Connection& company, std::string_view session_id,
                                                             std::string_view company_id);
// Master. Missing row: Db.
Result<TextOptText3> query_company_tax_identity(const Connection& master, std::string_view company_id);
// Company. Missing row: Db.
Result<TextOptText3> query_bank_ledger_details(const Connection& company, std::string_view bank_ledger_id);
// Company. Any error: NotFound "GSTR-1 working not found".
Result<Gstr1WorkRow> query_gstr1_work(const Connection& company, std::string_view work_id);
// Company. Always a row: 0 and none, none for a period without vouchers.
Result<VoucherNumberRange> query_voucher_number_range(const Connection& company, std::string_view voucher_type,
                                                           std::string_view from_date, std::string_view to_date);
// Company. Any error: NotFound "Tax section not found".
Result<TaxSectionTerms> query_tax_section_terms(const Connection& company, std::string_view section_id);
// Company, names compared regardless of case. None: no such item / ledger.
Result<std::optional<ItemHsn>> query_item_hsn_by_name(const Connection& company, std::string_view company_id,
                                                           std::string_view name);
Result<std::optional<LedgerGst>> query_ledger_gst_by_name(const Connection& company, std::string_view company_id,
                                                               std::string_view name);
// Company. None: the connector is not configured.
Result<std::optional<ConnectorConfigRow>> query_connector_config(const Connection& company,
                                                                      std::string_view company_id,
                                                                      std::string_view provider);
// Company. The earlier write under this key, as the client is answered
// ("SAVED", the voucher's id, number and current version); none when the key
// was never used.
Result<std::optional<TeamVoucherWriteResult>> query_team_replay(const Connection& company,
                                                                     std::string_view company_id,
                                                                     std::string_view idempotency_key);
// Company. Missing row: Db.
Result<PartyContact> query_party_contact(const Connection& company, std::string_view ledger_id);
// Company. None: the voucher opened no bill, nothing is queued.
Result<std::optional<InvoiceBill>> query_invoice_bill(const Connection& company, std::string_view voucher_id);
Result<std::optional<NoteBill>> query_note_bill(const Connection& company, std::string_view voucher_id);

// ---- record readers (company) ----

// The working select with the caller's condition; one value. Missing row: Db.
template <class F>
MappedResult<F> query_tax_filing_work(const Connection& company, SqlTail condition, const Value& value,
                                           F&& mapper) {
  return company.query_one(std::string(sql::kTaxFilingWorkSelect) + " " + std::string(condition.text), {value},
                           std::forward<F>(mapper));
}
// None: no profile saved yet.
template <class F>
Result<std::optional<MappedValue<F>>> query_tax_profile(const Connection& company, std::string_view company_id,
                                                             F&& mapper) {
  return none_if_no_rows(company.query_one(sql::kTaxProfile, {company_id}, std::forward<F>(mapper)));
}
// Missing row: Db.
template <class F>
MappedResult<F> query_tax_section(const Connection& company, std::string_view section_id, F&& mapper) {
  return company.query_one(sql::kTaxSection, {section_id}, std::forward<F>(mapper));
}
// The adjustment select with the caller's condition; one value. Missing
// row: Db (creation reads back what it wrote).
template <class F>
MappedResult<F> query_income_tax_adjustment(const Connection& company, SqlTail condition, const Value& value,
                                                 F&& mapper) {
  return company.query_one(std::string(sql::kIncomeTaxAdjustmentSelect) + " " + std::string(condition.text), {value},
                           std::forward<F>(mapper));
}
// The same for review and update: any error is NotFound "Adjustment not
// found".
template <class F>
MappedResult<F> query_income_tax_adjustment_or_not_found(const Connection& company, SqlTail condition,
                                                              const Value& value, F&& mapper) {
  return message_on_any_error(query_income_tax_adjustment(company, condition, value, std::forward<F>(mapper)),
                              [] { return AppError::not_found("Adjustment not found"); });
}
// The challan select (with its allocated total) and the caller's condition;
// two values. Missing row: Db.
template <class F>
MappedResult<F> query_tax_challan(const Connection& company, SqlTail condition, const Value& first,
                                       const Value& second, F&& mapper) {
  return company.query_one(std::string(sql::kTaxChallanSelect) + " " + std::string(condition.text), {first, second},
                           std::forward<F>(mapper));
}
// Missing row: Db.
template <class F>
MappedResult<F> query_einvoice_record(const Connection& company, std::string_view record_id, F&& mapper) {
  return company.query_one(sql::kEinvoiceRecordById, {record_id}, std::forward<F>(mapper));
}
// The voucher's generated e-Invoice, none when it has none (a new one is
// generated).
template <class F>
Result<std::optional<MappedValue<F>>> query_generated_einvoice_record(const Connection& company,
                                                                           std::string_view company_id,
                                                                           std::string_view voucher_id, F&& mapper) {
  return none_if_no_rows(
      company.query_one(sql::kGeneratedEinvoiceRecord, {company_id, voucher_id}, std::forward<F>(mapper)));
}
// Missing row: Db.
template <class F>
MappedResult<F> query_eway_bill_record(const Connection& company, std::string_view record_id, F&& mapper) {
  return company.query_one(sql::kEwayBillRecordById, {record_id}, std::forward<F>(mapper));
}
// The voucher's generated e-Way Bill, none when it has none.
template <class F>
Result<std::optional<MappedValue<F>>> query_generated_eway_bill_record(const Connection& company,
                                                                            std::string_view company_id,
                                                                            std::string_view voucher_id, F&& mapper) {
  return none_if_no_rows(
      company.query_one(sql::kGeneratedEwayBillRecord, {company_id, voucher_id}, std::forward<F>(mapper)));
}
// None: the caller uses its default configuration.
template <class F>
Result<std::optional<MappedValue<F>>> query_gst_integration_config(const Connection& company,
                                                                        std::string_view company_id,
                                                                        std::string_view purpose, F&& mapper) {
  return none_if_no_rows(company.query_one(sql::kGstIntegrationConfig, {company_id, purpose}, std::forward<F>(mapper)));
}
// None: the caller uses its default.
template <class F>
Result<std::optional<MappedValue<F>>> query_gstin_authorization(const Connection& company,
                                                                     std::string_view company_id,
                                                                     std::string_view purpose, std::string_view gstin,
                                                                     F&& mapper) {
  return none_if_no_rows(
      company.query_one(sql::kGstinAuthorization, {company_id, purpose, gstin}, std::forward<F>(mapper)));
}
// Missing row: Db.
template <class F>
MappedResult<F> query_notification_job(const Connection& company, std::string_view job_id, F&& mapper) {
  return company.query_one(sql::kNotificationJobById, {job_id}, std::forward<F>(mapper));
}
// A job of the given company. Any error: NotFound "Notification job not
// found".
template <class F>
MappedResult<F> query_company_notification_job(const Connection& company, std::string_view job_id,
                                                    std::string_view company_id, F&& mapper) {
  return message_on_any_error(
      company.query_one(sql::kCompanyNotificationJob, {job_id, company_id}, std::forward<F>(mapper)),
      [] { return AppError::not_found("Notification job not found"); });
}
// None: the default settings apply.
template <class F>
Result<std::optional<MappedValue<F>>> query_notification_settings(const Connection& company,
                                                                       std::string_view company_id, F&& mapper) {
  return none_if_no_rows(company.query_one(sql::kNotificationSettings, {company_id}, std::forward<F>(mapper)));
}
// None: no provider configured.
template <class F>
Result<std::optional<MappedValue<F>>> query_provider_config(const Connection& company, std::string_view company_id,
                                                                 std::string_view provider_type, F&& mapper) {
  return none_if_no_rows(company.query_one(sql::kProviderConfig, {company_id, provider_type}, std::forward<F>(mapper)));
}
// Missing row: Db.
template <class F>
MappedResult<F> query_marketplace_account(const Connection& company, std::string_view account_id, F&& mapper) {
  return company.query_one(sql::kMarketplaceAccount, {account_id}, std::forward<F>(mapper));
}
// Missing row: Db.
template <class F>
MappedResult<F> query_item_mapping(const Connection& company, std::string_view mapping_id, F&& mapper) {
  return company.query_one(sql::kItemMapping, {mapping_id}, std::forward<F>(mapper));
}

}  // namespace korva::db
