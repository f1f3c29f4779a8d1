// Named queries of document printing, the GST returns, tax filing, e-Invoice
// and e-Way Bill: each runs one fixed statement and reads its row in one
// fixed way, with its own treatment of a missing row (see queries_common.h).
//
// Which connection: the company print header and the company's tax identity
// read `companies` and take the master connection under its mutex;
// everything else reads the company file.
//
// One reader builds more than its columns: the party-address reader builds
// the printable party. Record readers hand the row to the owning feature's
// mapper.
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
inline constexpr std::string_view kEwayBillRecordById = "SELECT * FROM eway_bill_records WHERE id = ?1";
inline constexpr std::string_view kGeneratedEwayBillRecord =
    "SELECT * FROM eway_bill_records WHERE company_id = ?1 AND source_voucher_id = ?2 AND status = 'GENERATED'";
inline constexpr std::string_view kPartyAddress =
    "SELECT name, address, city, state, pincode, gstin, shipping_address, phone, email FROM ledgers WHERE id = ?1";
inline constexpr std::string_view kCompanyPrintHeader =
    "SELECT name, address, gstin, pan, state, phone, email, logo_asset, signature_asset, default_bank_ledger_id FROM "
    "companies WHERE id = ?1";
inline constexpr std::string_view kPrintItem =
    "SELECT i.name, i.hsn_sac, u.code AS unit_code, i.gst_rate_basis_points FROM items i JOIN units_of_measure u "
    "ON u.id = "
    "i.unit_id WHERE i.id = ?1";
inline constexpr std::string_view kNoteLineItem =
    "SELECT i.name, i.hsn_sac, u.code FROM items i JOIN units_of_measure u ON u.id = i.unit_id WHERE i.id = ?1";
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
    "source_from AND source_to) AS source_changed,summary_json FROM tax_filing_work WHERE id=?1";

// Record readers. The callers of the three shared column lists append their
// own constant condition.
inline constexpr std::string_view kTaxProfile =
    "SELECT company_id,legal_name,trade_name,pan,gstin,tan,assessee_type,state,gst_registration,gst_taxpayer_type,"
    "gst_return_frequency,responsible_person,deductor_type,updated_at FROM company_tax_profile WHERE company_id=?1";
inline constexpr std::string_view kGeneratedEinvoiceRecord =
    "SELECT * FROM e_invoice_records WHERE company_id = ?1 AND source_voucher_id = ?2 AND status = 'GENERATED'";
// Never the access token: it is not kept in the company file.
inline constexpr std::string_view kItemIdByName =
    "SELECT id FROM items WHERE company_id = ?1 AND name = ?2 COLLATE NOCASE";
inline constexpr std::string_view kLedgerSystemFlagByName =
    "SELECT id, is_system FROM ledgers WHERE company_id = ?1 AND name = ?2 COLLATE NOCASE";
inline constexpr std::string_view kItemHsnByName =
    "SELECT id, hsn_sac FROM items WHERE company_id = ?1 AND name = ?2 COLLATE NOCASE";
inline constexpr std::string_view kLedgerGstByName =
    "SELECT id, gstin, gst_registered, state FROM ledgers WHERE company_id = ?1 AND name = ?2 COLLATE NOCASE";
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

// ---- rows read in a fixed form ----

struct CompanyPrintHeaderRow {
  std::string name;
  std::optional<std::string> address, gstin, pan, state, phone, email, logo_asset, signature_asset,
      default_bank_ledger_id;
};
KORVA_RECORD(CompanyPrintHeaderRow, FIELD(name), FIELD_OPTIONAL(address), FIELD_OPTIONAL(gstin), FIELD_OPTIONAL(pan),
             FIELD_OPTIONAL(state), FIELD_OPTIONAL(phone), FIELD_OPTIONAL(email), FIELD_OPTIONAL(logo_asset),
             FIELD_OPTIONAL(signature_asset), FIELD_OPTIONAL(default_bank_ledger_id))

struct PrintItemRow {
  std::string name;
  std::optional<std::string> hsn_sac;
  std::string unit_code;
  std::optional<int64_t> gst_rate_basis_points;
};
KORVA_RECORD(PrintItemRow, FIELD(name), FIELD_OPTIONAL(hsn_sac), FIELD(unit_code),
             FIELD_OPTIONAL(gst_rate_basis_points))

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
KORVA_RECORD(Gstr1WorkRow, FIELD(company_id), FIELD(return_form), FIELD_OPTIONAL(period), FIELD(source_changed),
             FIELD(summary_json))

// An item's HSN/SAC code and a ledger's GST details, as the Tally repairs
// compare them with a file's.
struct ItemHsnRow {
  std::string id;
  std::optional<std::string> hsn_sac;
};
KORVA_RECORD(ItemHsnRow, FIELD(id), FIELD_OPTIONAL(hsn_sac))

struct LedgerGstRow {
  std::string id;
  std::optional<std::string> gstin;
  bool gst_registered = false;
  std::optional<std::string> state;
};
KORVA_RECORD(LedgerGstRow, FIELD(id), FIELD_OPTIONAL(gstin), FIELD(gst_registered), FIELD_OPTIONAL(state))

// ---- named queries ----

// Company. None when the file has no "Round Off" ledger.
Result<std::optional<std::string>> query_round_off_ledger_id(const Connection& company);
// The CSV import's look-ups by name, ignoring ASCII case: an item's id, and a
// ledger's id with its system flag; none when there is no such row.
Result<std::optional<std::string>> query_item_id_by_name(const Connection& company, std::string_view company_id,
                                                         std::string_view name);
struct LedgerSystemFlag {
  std::string id;
  bool is_system = false;
};
Result<std::optional<LedgerSystemFlag>> query_ledger_system_flag_by_name(const Connection& company,
                                                                        std::string_view company_id,
                                                                        std::string_view name);

// The Tally repairs' look-ups by name, ignoring ASCII case: the first item or
// ledger of that name (ledger names are unique that way), none when there is
// none; a failing query is its Db error.
Result<std::optional<ItemHsnRow>> query_item_hsn_by_name(const Connection& company, std::string_view company_id,
                                                         std::string_view name);
Result<std::optional<LedgerGstRow>> query_ledger_gst_by_name(const Connection& company, std::string_view company_id,
                                                             std::string_view name);

// Company. Any error: NotFound "Ledger <id> not found".
Result<PrintableParty> query_party_address(const Connection& company, std::string_view ledger_id);
// Master. Any error: NotFound "Company not found".
Result<CompanyPrintHeaderRow> query_company_print_header(const Connection& master, std::string_view company_id);
// Company. Missing row: Db.
Result<PrintItemRow> query_print_item(const Connection& company, std::string_view item_id);
// Company. A delivery or receipt note line's item. Missing row: Db.
Result<TextOptTextText> query_note_line_item(const Connection& company, std::string_view item_id);
// Master. Missing row: Db.
Result<TextOptText3> query_company_tax_identity(const Connection& master, std::string_view company_id);
// Company. Missing row: Db.
Result<TextOptText3> query_bank_ledger_details(const Connection& company, std::string_view bank_ledger_id);
// Company. Any error: NotFound "GSTR-1 working not found".
Result<Gstr1WorkRow> query_gstr1_work(const Connection& company, std::string_view work_id);

// ---- record readers (company) ----

// None: no profile saved yet.
template <class F>
Result<std::optional<MappedValue<F>>> query_tax_profile(const Connection& company, std::string_view company_id,
                                                             F&& mapper) {
  return none_if_no_rows(company.query_one(sql::kTaxProfile, {company_id}, std::forward<F>(mapper)));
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

}  // namespace korva::db
