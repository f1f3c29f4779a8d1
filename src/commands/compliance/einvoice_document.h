// The e-Invoice document: the one picture of a posted sales invoice or
// credit note as it is reported for an IRN. It is built from the books each
// time it is needed and never stored; the preview command returns it, and
// the providers take it (the offline mock derives its test numbers from it,
// a gateway sends its JSON text).
//
// Invariants kept here:
// - The JSON text is compact, keys in the declared order of the records,
//   every key present and null for an absent value. The text is the
//   contract: the request fingerprint and a gateway's body are these bytes.
// - The build does no arithmetic: every amount is one the books or the GST
//   register hold (the round-off only takes the sign of what it added to the
//   total). Whether they add up is the validation's question.
// - Validation never fails; it lists the problems in the order of its
//   checks, and the callers decide.
//
// Refusals of the build, in order: "Posted voucher not found" (missing, not
// POSTED, or unreadable), "e-Invoice is only supported for Sales/Credit
// Note, not <type>", "Voucher not found in GST register".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "core/app_error.h"
#include "core/fnv1a.h"  // fnv1a64_hex, for the callers that hash a document
#include "core/money.h"
#include "db/app_state.h"
#include "db/sqlite.h"

namespace korva {

struct EinvoiceLineItem {
  std::string item_name;
  std::optional<std::string> hsn_sac;
  Quantity quantity_scaled;
  std::string unit_code;
  Money rate_paise;
  Money taxable_paise;
  std::optional<Rate> gst_rate_basis_points;
};
KORVA_RECORD(EinvoiceLineItem, FIELD(item_name), FIELD_OPTIONAL(hsn_sac), FIELD(quantity_scaled), FIELD(unit_code),
             FIELD(rate_paise), FIELD(taxable_paise), FIELD_OPTIONAL(gst_rate_basis_points))

struct EinvoiceDocument {
  std::string source_voucher_id;
  std::string document_type;  // "INV" or "CRN"
  std::string document_number;
  std::string document_date;
  std::string supplier_gstin;  // the company's, as given; "" when it has none
  std::optional<std::string> recipient_gstin;
  std::optional<std::string> place_of_supply;
  Money taxable_paise;
  Money cgst_paise;
  Money sgst_paise;
  Money igst_paise;
  // What the document charges beyond its taxable value and tax (a freight
  // charged without GST): the value details' OthChrg.
  Money other_charges_paise;
  // What rounding to the rupee added to the total (negative when it took
  // away): the value details' RndOffAmt of the public e-Invoice schema.
  Money round_off_paise;
  Money total_paise;  // the party's amount as booked, round-off included
  std::vector<EinvoiceLineItem> line_items;
};
KORVA_RECORD(EinvoiceDocument, FIELD(source_voucher_id), FIELD(document_type), FIELD(document_number),
             FIELD(document_date), FIELD(supplier_gstin), FIELD_OPTIONAL(recipient_gstin),
             FIELD_OPTIONAL(place_of_supply), FIELD(taxable_paise), FIELD(cgst_paise), FIELD(sgst_paise),
             FIELD(igst_paise), FIELD(other_charges_paise), FIELD(round_off_paise), FIELD(total_paise),
             FIELD(line_items))

// The compact JSON text of the document: the bytes every consumer hashes or
// sends.
std::string einvoice_document_json(const EinvoiceDocument& doc);

// The document of a posted SALES or CREDIT_NOTE voucher; reads only.
Result<EinvoiceDocument> build_einvoice_document(const db::Connection& conn, std::string_view supplier_gstin,
                                                 std::string_view voucher_id);

// The problem texts, in the order of the checks; empty when the document may
// be sent.
std::vector<std::string> validate_einvoice_document(const EinvoiceDocument& doc);

// Taxable value + CGST + SGST + IGST + other charges + round-off equals the
// total exactly (no tolerance; summed in 128 bits, so extreme stored values
// cannot wrap).
bool einvoice_totals_add_up(const EinvoiceDocument& doc);

// True when some line's HSN/SAC is blank.
bool any_line_missing_text(const std::vector<EinvoiceLineItem>& lines);

// build_einvoice_payload (EINVOICE VIEW): the unvalidated document.
Result<EinvoiceDocument> build_einvoice_payload(AppState& state, const db::Connection& conn, std::string_view company_id,
                                                const std::string& voucher_id);

}  // namespace korva
