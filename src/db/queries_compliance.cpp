/*
 * Runs the fixed statements declared in the header and turns each row into a typed value, by
 * column name for records and by position for the small tuples. Look-ups by name and the round-off
 * ledger answer none for a missing row. The party, print header and GSTR-1 queries replace every
 * error with one NotFound message, and the others pass the connection's error on. Nothing is kept
 * between calls.
 */
#include "db/queries_compliance.h"

#include "core/text.h"

namespace korva::db {

namespace {

// Present and with a character other than Unicode white space. The value is
// kept as stored, untrimmed.
bool has_text(const std::optional<std::string>& s) { return s && !trim_unicode_space(*s).empty(); }

// The GST state code: the GSTIN's first two bytes, when there are two and
// they end on a character boundary.
std::optional<std::string> state_code_of(const std::optional<std::string>& gstin) {
  // The size is tested first so that the index and the cut below stay in range.
  if (!gstin || gstin->size() < 2) return std::nullopt;
  // A UTF-8 continuation byte has the top bits 10, so a match means that a cut after two bytes
  // would split a character. For "27ABC" the third byte is 'A', 0x41 & 0xC0 is 0x40, and the code
  // is "27".
  if (gstin->size() > 2 && (static_cast<unsigned char>((*gstin)[2]) & 0xC0) == 0x80) return std::nullopt;
  return gstin->substr(0, 2);
}

// A party ledger's address columns as stored, read by name.
struct PartyAddressRow {
  std::string name;
  std::optional<std::string> address, city, state, pincode, gstin, shipping_address, phone, email;
};
// Fields are matched to columns by name, so a column renamed in sql::kPartyAddress must be renamed
// here too.
KORVA_RECORD(PartyAddressRow, FIELD(name), FIELD_OPTIONAL(address), FIELD_OPTIONAL(city), FIELD_OPTIONAL(state),
             FIELD_OPTIONAL(pincode), FIELD_OPTIONAL(gstin), FIELD_OPTIONAL(shipping_address), FIELD_OPTIONAL(phone),
             FIELD_OPTIONAL(email))

Result<PrintableParty> printable_party_from_row(const Row& row) {
  PartyAddressRow r = TRY(read_record<PartyAddressRow>(row));
  PrintableParty party;
  // Only fields that are not read from r again are moved out; the address parts and the shipping
  // address stay for the steps below.
  party.name = std::move(r.name);
  party.state = std::move(r.state);
  party.gstin = std::move(r.gstin);
  party.phone = std::move(r.phone);
  party.email = std::move(r.email);

  std::string joined;
  // State is left out because the party carries it in its own field. "Plot 4", a NULL city and
  // pincode "560001" give "Plot 4, 560001": a blank part is skipped together with its separator.
  for (const auto* part : {&r.address, &r.city, &r.pincode}) {
    if (!has_text(*part)) continue;
    if (!joined.empty()) joined += ", ";
    joined += **part;
  }
  // With no usable part the address stays none instead of becoming an empty string.
  if (!joined.empty()) party.address = joined;
  // Must follow the address step, since a missing or blank shipping address falls back to the
  // joined one, which may itself be none.
  party.shipping_address = has_text(r.shipping_address) ? r.shipping_address : party.address;
  // Reads party.gstin because r.gstin has already been moved from.
  party.state_code = state_code_of(party.gstin);
  return party;
}

// Reads by position, so it depends on the column order of the statement it is used with.
Result<TextOptTextText> text_opt_text_text(const Row& r) {
  return TextOptTextText{TRY(r.text(0)), TRY(r.opt_text(1)), TRY(r.text(2))};
}

Result<TextOptText3> text_opt_text3(const Row& r) {
  return TextOptText3{TRY(r.text(0)), TRY(r.opt_text(1)), TRY(r.opt_text(2)), TRY(r.opt_text(3))};
}

}  // namespace

Result<std::optional<std::string>> query_round_off_ledger_id(const Connection& company) {
  return none_if_no_rows(company.query_text(sql::kRoundOffLedgerId));
}

Result<std::optional<std::string>> query_item_id_by_name(const Connection& company, std::string_view company_id,
                                                         std::string_view name) {
  return company.query_opt(sql::kItemIdByName, {company_id, name}, [](const Row& r) { return r.text(0); });
}

Result<std::optional<LedgerSystemFlag>> query_ledger_system_flag_by_name(const Connection& company,
                                                                        std::string_view company_id,
                                                                        std::string_view name) {
  // The lambda names its return type so that the flag and an early error from TRY leave through
  // the same Result.
  return company.query_opt(sql::kLedgerSystemFlagByName, {company_id, name},
                           [](const Row& r) -> Result<LedgerSystemFlag> {
                             return LedgerSystemFlag{TRY(r.text(0)), TRY(r.boolean(1))};
                           });
}

Result<std::optional<ItemHsnRow>> query_item_hsn_by_name(const Connection& company, std::string_view company_id,
                                                         std::string_view name) {
  return company.query_opt<ItemHsnRow>(sql::kItemHsnByName, {company_id, name});
}

Result<std::optional<LedgerGstRow>> query_ledger_gst_by_name(const Connection& company, std::string_view company_id,
                                                             std::string_view name) {
  return company.query_opt<LedgerGstRow>(sql::kLedgerGstByName, {company_id, name});
}

Result<PrintableParty> query_party_address(const Connection& company, std::string_view ledger_id) {
  // The cause is dropped here: a failing statement or an unreadable column looks the same to the
  // caller as an unknown ledger id.
  return message_on_any_error(company.query_one(sql::kPartyAddress, {ledger_id}, printable_party_from_row),
                              [&] { return AppError::not_found("Ledger " + std::string(ledger_id) + " not found"); });
}

Result<CompanyPrintHeaderRow> query_company_print_header(const Connection& master, std::string_view company_id) {
  return message_on_any_error(master.query_one<CompanyPrintHeaderRow>(sql::kCompanyPrintHeader, {company_id}),
                              [] { return AppError::not_found("Company not found"); });
}

Result<PrintItemRow> query_print_item(const Connection& company, std::string_view item_id) {
  // The statement inner-joins the unit, so an item whose unit_id matches no unit gives no row,
  // just like an unknown item.
  return company.query_one<PrintItemRow>(sql::kPrintItem, {item_id});
}

Result<TextOptTextText> query_note_line_item(const Connection& company, std::string_view item_id) {
  return company.query_one(sql::kNoteLineItem, {item_id}, text_opt_text_text);
}

Result<TextOptText3> query_company_tax_identity(const Connection& master, std::string_view company_id) {
  return master.query_one(sql::kCompanyTaxIdentity, {company_id}, text_opt_text3);
}

Result<TextOptText3> query_bank_ledger_details(const Connection& company, std::string_view bank_ledger_id) {
  return company.query_one(sql::kBankLedgerDetails, {bank_ledger_id}, text_opt_text3);
}

Result<Gstr1WorkRow> query_gstr1_work(const Connection& company, std::string_view work_id) {
  // source_changed is worked out by the statement at each read. A window with no posted vouchers
  // gives "v1:0:", so a working stored with that text turns true once a voucher is posted in it.
  return message_on_any_error(company.query_one<Gstr1WorkRow>(sql::kGstr1Work, {work_id}),
                              [] { return AppError::not_found("GSTR-1 working not found"); });
}

}  // namespace korva::db
