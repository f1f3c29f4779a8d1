// The printable document: the one record the core hands the interface for
// every print, whether of a voucher, a quotation or a purchase order. It is
// built afresh for each call, already resolved to names, texts and amounts
// (letterhead with its images, party block, goods lines, ledger entries,
// totals, bill balance, print settings), and never stored. Printing only
// reads: drafts and cancelled documents come back with their status.
//
// A voucher's totals are read back from its posted ledger entries, never
// recomputed from rates: tax by the name of its ledger (CGST before SGST
// before IGST), the grand total the larger side, the round-off from the
// first "Round Off" entry (for sales and purchases only), and the taxable
// value whatever is left (the freight charge included). Every sum is formed
// in 128 bits; a total outside 64 bits is refused. Each line's tax, the tax
// summary by HSN/SAC and the rows of the totals table are worked out here
// once, so that the HTML preview and the PDF print the same figures under the
// same words.
//
// The totals table counts every amount once, so its rows before the grand
// total add up to the amount before round-off: the taxable value of the
// goods, the freight charge and its GST ("Shipping / Freight", "Shipping
// GST"), and the goods' CGST, SGST and IGST. The discount is already off the
// goods' taxable value (each line shows its own), so it has no row. The tax
// summary has a row for the freight under its SAC and rate, so its rows add
// up to the invoice's taxable value and tax.
//
// Who may print: PRINT_PDF VIEW, and VIEW of the module that guards the
// document's own reading, so the print centre never shows what its user could
// not open: a voucher of the eight accounting types its own module, a
// delivery note and a quotation SALES, a receipt note and a purchase order
// PURCHASE; a stock journal or manufacturing entry PRINT_PDF alone.
//
// Refusals, first failure first (the voucher form; the other two alike), the
// first five the company gate's:
//   NotFound "Company <id> not found", "Authentication required.", "You do
//   not have access to this company.", "You do not have permission to VIEW
//   PRINT_PDF.", the company's books missing from the data folder; the
//   module's "You do not have permission to VIEW <module>."; NotFound
//   "Company not found" (its row cannot be read); NotFound "Voucher not
//   found" for a voucher the company's file does not hold ("Quotation not
//   found" / "Purchase order not found" for the other two); NotFound "Ledger
//   <id> not found" for a party that cannot be read; Db for an item that
//   cannot be read and for a failed settings, freight or bill read.
// Quiet: a missing image, default bank ledger, cost centre, credit period or
// bill balance leaves its value null (or the stored bank details) and the
// document is still built.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "commands/printing/print_template_settings.h"
#include "core/app_error.h"
#include "core/money.h"
#include "db/app_state.h"
#include "db/permission_catalogue.h"
#include "db/queries_compliance.h"
#include "engine/voucher_records.h"

namespace korva {

// ---- records ----

struct PrintableCompany {
  std::string name;
  std::optional<std::string> address;
  std::optional<std::string> state;
  std::optional<std::string> gstin;
  std::optional<std::string> pan;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::optional<std::string> logo_base64;
  std::optional<std::string> logo_mime;
  std::optional<std::string> signature_base64;
  std::optional<std::string> signature_mime;
};
KORVA_RECORD(PrintableCompany, FIELD(name), FIELD_OPTIONAL(address), FIELD_OPTIONAL(state), FIELD_OPTIONAL(gstin),
             FIELD_OPTIONAL(pan), FIELD_OPTIONAL(phone), FIELD_OPTIONAL(email), FIELD_OPTIONAL(logo_base64),
             FIELD_OPTIONAL(logo_mime), FIELD_OPTIONAL(signature_base64), FIELD_OPTIONAL(signature_mime))

// One goods line. Name, HSN/SAC, unit and GST rate are the item's as it is
// now; quantity, rate, discount and taxable value are the line's as stored.
// Its tax is the taxable value at that rate, rounded and split as the
// invoice's own lines are (CGST and SGST within the state, IGST across), so
// the lines' taxes add up to the posted tax while the item's rate is unchanged.
struct PrintableLine {
  std::string description;
  std::optional<std::string> hsn_sac;
  Quantity quantity_scaled;
  std::string unit_code;
  Money rate_paise;
  Money discount_paise;
  Money taxable_paise;
  Rate gst_rate_basis_points;
  Money cgst_paise;
  Money sgst_paise;
  Money igst_paise;
};
KORVA_RECORD(PrintableLine, FIELD(description), FIELD_OPTIONAL(hsn_sac), FIELD(quantity_scaled), FIELD(unit_code),
             FIELD(rate_paise), FIELD(discount_paise), FIELD(taxable_paise), FIELD(gst_rate_basis_points),
             FIELD(cgst_paise), FIELD(sgst_paise), FIELD(igst_paise))

// One row of the tax summary a GST invoice closes with: the lines of one
// HSN/SAC at one rate, in the order the pair first appears; the total row
// has neither.
struct PrintableTaxRow {
  std::optional<std::string> hsn_sac;
  Rate gst_rate_basis_points;
  Money taxable_paise;
  Money cgst_paise;
  Money sgst_paise;
  Money igst_paise;
};
KORVA_RECORD(PrintableTaxRow, FIELD_OPTIONAL(hsn_sac), FIELD(gst_rate_basis_points), FIELD(taxable_paise),
             FIELD(cgst_paise), FIELD(sgst_paise), FIELD(igst_paise))

// One row of the totals table, with the words both the preview and the PDF
// print; `grand` marks the grand total.
struct PrintableSummaryRow {
  std::string label;
  Money amount_paise;
  bool grand = false;
};
KORVA_RECORD(PrintableSummaryRow, FIELD(label), FIELD(amount_paise), FIELD(grand))

struct PrintableEntry {
  std::string ledger_name;
  Money debit_paise;
  Money credit_paise;
  std::optional<std::string> cost_centre_name;
};
KORVA_RECORD(PrintableEntry, FIELD(ledger_name), FIELD(debit_paise), FIELD(credit_paise),
             FIELD_OPTIONAL(cost_centre_name))

struct PrintableTotals {
  Money taxable_paise;
  Money discount_paise;
  Money cgst_paise;
  Money sgst_paise;
  Money igst_paise;
  Money grand_total_paise;
  Money amount_before_round_off_paise;
  Money round_off_paise;
  Money shipping_freight_paise;
  Money shipping_gst_paise;
};
KORVA_RECORD(PrintableTotals, FIELD(taxable_paise), FIELD(discount_paise), FIELD(cgst_paise), FIELD(sgst_paise),
             FIELD(igst_paise), FIELD(grand_total_paise), FIELD(amount_before_round_off_paise),
             FIELD(round_off_paise), FIELD(shipping_freight_paise), FIELD(shipping_gst_paise))

// What a printed document is, which picks its labels and layout: a voucher
// by its type (a type with no layout of its own prints as OTHER), or a
// stored quotation or purchase order.
enum class PrintedDocumentType {
  SalesInvoice,
  PurchaseInvoice,
  Quotation,
  PurchaseOrder,
  CreditNote,
  DebitNote,
  DeliveryNote,
  ReceiptNote,
  Receipt,
  Payment,
  Contra,
  Journal,
  Other
};
KORVA_ENUM_NAMES(PrintedDocumentType, {PrintedDocumentType::SalesInvoice, "SALES_INVOICE"},
                 {PrintedDocumentType::PurchaseInvoice, "PURCHASE_INVOICE"},
                 {PrintedDocumentType::Quotation, "QUOTATION"}, {PrintedDocumentType::PurchaseOrder, "PURCHASE_ORDER"},
                 {PrintedDocumentType::CreditNote, "CREDIT_NOTE"}, {PrintedDocumentType::DebitNote, "DEBIT_NOTE"},
                 {PrintedDocumentType::DeliveryNote, "DELIVERY_NOTE"},
                 {PrintedDocumentType::ReceiptNote, "RECEIPT_NOTE"}, {PrintedDocumentType::Receipt, "RECEIPT"},
                 {PrintedDocumentType::Payment, "PAYMENT"}, {PrintedDocumentType::Contra, "CONTRA"},
                 {PrintedDocumentType::Journal, "JOURNAL"}, {PrintedDocumentType::Other, "OTHER"})

// The record keeps the type's name as text: the print screens lay out any
// type, naming an unknown one a plain document.
struct PrintableDocument {
  std::string voucher_type;
  std::string document_type;
  std::string document_title;
  std::string document_number;
  std::string document_date;
  std::string status;
  std::optional<std::string> reference_number;
  std::optional<std::string> reference_date;
  std::optional<std::string> buyer_order_number;
  std::optional<std::string> buyer_order_date;
  std::optional<std::string> delivery_note_number;
  std::optional<std::string> dispatch_doc_number;
  std::optional<std::string> dispatched_through;
  std::optional<std::string> destination;
  std::optional<std::string> payment_terms;
  std::optional<std::string> credit_period;
  std::optional<std::string> due_date;
  std::optional<std::string> delivery_terms;
  std::optional<std::string> other_reference;
  std::optional<std::string> place_of_supply;
  bool interstate = false;
  PrintableCompany company;
  std::optional<db::PrintableParty> party;
  std::vector<PrintableLine> lines;
  std::vector<PrintableEntry> entries;
  PrintableTotals totals;
  std::optional<Money> balance_due_paise;
  // What the invoice itself settled from the customer's advance; none when
  // nothing was (a bill paid by a later receipt applied no advance).
  std::optional<Money> advance_applied_paise;
  std::vector<PrintableTaxRow> tax_summary;
  PrintableTaxRow tax_summary_total;
  // The sums of the item lines alone, the foot of the items table: the
  // freight is a charge of its own, not an item.
  PrintableTaxRow lines_total;
  std::vector<PrintableSummaryRow> summary_rows;
  std::optional<std::string> narration;
  std::optional<std::string> document_terms;
  PrintTemplateSettings settings;
};
KORVA_RECORD(PrintableDocument, FIELD(voucher_type), FIELD(document_type), FIELD(document_title),
             FIELD(document_number), FIELD(document_date), FIELD(status), FIELD_OPTIONAL(reference_number),
             FIELD_OPTIONAL(reference_date), FIELD_OPTIONAL(buyer_order_number), FIELD_OPTIONAL(buyer_order_date),
             FIELD_OPTIONAL(delivery_note_number), FIELD_OPTIONAL(dispatch_doc_number),
             FIELD_OPTIONAL(dispatched_through), FIELD_OPTIONAL(destination), FIELD_OPTIONAL(payment_terms),
             FIELD_OPTIONAL(credit_period), FIELD_OPTIONAL(due_date), FIELD_OPTIONAL(delivery_terms),
             FIELD_OPTIONAL(other_reference), FIELD_OPTIONAL(place_of_supply), FIELD(interstate), FIELD(company),
             FIELD_OPTIONAL(party), FIELD(lines), FIELD(entries), FIELD(totals), FIELD_OPTIONAL(balance_due_paise),
             FIELD_OPTIONAL(advance_applied_paise), FIELD(tax_summary), FIELD(tax_summary_total), FIELD(lines_total),
             FIELD(summary_rows), FIELD_OPTIONAL(narration), FIELD_OPTIONAL(document_terms), FIELD(settings))

// ---- shared pieces ----

// An image of the company for a document: both none when no name is stored
// or the file cannot be read (never an error). The media type comes from the
// name's extension alone: "jpg"/"jpeg" JPEG, "webp" WebP, anything else PNG.
struct DocumentImage {
  std::optional<std::string> base64;
  std::optional<std::string> mime;
};
DocumentImage image_mime_and_base64(const AppPaths& paths, const std::optional<std::string>& asset_name);

// Whether a supply is inter-state: both the company's state and the place of
// supply are present and differ once trimmed of Unicode white space, ignoring
// ASCII letter case. A blank place of supply is present.
bool is_interstate(const std::optional<std::string>& company_state, const std::optional<std::string>& place_of_supply);

// The totals a voucher's entries give, with the discount of its inventory
// lines and its freight charge laid in.
struct DocumentFreight {
  Money amount_paise;
  Money gst_paise;
  // The charge's SAC, its rate (0 when it is not taxed) and its tax as booked.
  std::string sac_code;
  Rate gst_rate_basis_points;
  Money cgst_paise;
  Money sgst_paise;
  Money igst_paise;
  bool taxable = false;  // charged with GST: part of the taxable value
};
Result<PrintableTotals> voucher_totals(const Voucher& voucher, DocumentFreight freight);

// ---- commands ----

// After the gate (PRINT_PDF and the document's module, on the company's
// opened file); `state` reads the letterhead from the master file.
Result<PrintableDocument> get_printable_document(AppState& state, const db::Connection& conn,
                                                 std::string_view company_id, const std::string& voucher_id,
                                                 const std::optional<std::string>& party_ledger_id);
Result<PrintableDocument> get_quotation_printable_document(AppState& state, const db::Connection& conn,
                                                           std::string_view company_id,
                                                           const std::string& quotation_id);
Result<PrintableDocument> get_purchase_order_printable_document(AppState& state, const db::Connection& conn,
                                                                std::string_view company_id,
                                                                const std::string& purchase_order_id);
// The VIEW grant a voucher's printing needs besides PRINT_PDF: its type's
// module; none for an unknown voucher or a type no module guards.
Result<std::optional<Grant>> printable_voucher_grant(const db::Connection& conn, std::string_view voucher_id);

}  // namespace korva
