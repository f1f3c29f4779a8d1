// Credit and debit notes: their input records and the builder that turns one
// into the VoucherDraft the engine posts, with the note's tax totals.
//
// A credit note gives value back to a customer (goods returned, an invoice
// reduced); a debit note takes value back from a supplier (goods sent back).
// Each reverses the ledger, tax and stock effect of an earlier sale or
// purchase. Line by line the arithmetic is the sales invoice's
// (engine/gst_line.h); a note differs in having no freight, no rounding to
// the rupee (its total is the exact sum of taxable value and taxes), a
// return movement on every stock-tracked goods line, and its own entry
// order. The invoice a note refers to is kept only as the voucher's
// reference text and date; no link to that voucher is made.
//
// The builder reads ledgers and items and writes nothing.
//
// build_credit_note_voucher / build_debit_note_voucher, refusals in order
// (first wins):
//   NotFound "Ledger <id> not found",
//   "Selected ledger is not a Customer/Both party" | "Selected ledger is not a Supplier/Both party"
//   (the party before the lines, unlike an invoice),
//   "Note must have at least one line", then per line in input order:
//   "Quantity must be positive", "Rate cannot be negative", "Discount cannot be negative",
//   NotFound "Item <id> not found", "Discount cannot exceed the line amount";
//   NotFound "System ledger '<name>' not found" (only for the entries actually made).
//
// Entries, in this order, none with a description:
//   credit note: "Sales" Dr taxable (always, even at 0); "Output CGST", "Output SGST",
//                "Output IGST" Dr when above 0; the customer Cr the grand total, last.
//   debit note:  the supplier Dr the grand total, first; "Purchase" Cr taxable (always);
//                "Input CGST", "Input SGST", "Input IGST" Cr when above 0.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "core/app_error.h"
#include "core/money.h"
#include "db/sqlite.h"
#include "engine/invoice_pricing.h"
#include "engine/voucher_header.h"
#include "engine/voucher_records.h"

namespace korva {

// Delivery and receipt notes have a line record of the same short name and
// other fields; the namespace keeps the two apart in C++.
namespace credit_debit_note {

// One note line as sent. Decoding checks shape only; the builder judges
// signs and sizes. In the array form the first three must stand.
struct NoteLineInput {
  std::string item_id;
  Quantity quantity_scaled;
  Money rate_paise;  // per unit, GST-inclusive when rate_is_inclusive
  Money discount_paise;
  bool rate_is_inclusive = false;
};
KORVA_RECORD(NoteLineInput, FIELD(item_id), FIELD(quantity_scaled), FIELD(rate_paise), FIELD_DEFAULT(discount_paise),
             FIELD_DEFAULT(rate_is_inclusive))

}  // namespace credit_debit_note

// A credit note to create or rewrite. In the array form the first four
// fields and `lines` (the last) must stand, so a short array fails at 8.
struct NewCreditNoteInput {
  std::string financial_year_id;
  std::string voucher_date;
  std::string customer_ledger_id;
  std::string place_of_supply;
  std::optional<std::string> original_invoice_reference;  // stored as the voucher's reference_number
  std::optional<std::string> original_invoice_date;       // stored as its reference_date
  std::optional<std::string> narration;
  std::string status = default_voucher_status();
  std::vector<credit_debit_note::NoteLineInput> lines;
};
KORVA_RECORD(NewCreditNoteInput, FIELD(financial_year_id), FIELD(voucher_date), FIELD(customer_ledger_id),
             FIELD(place_of_supply, ONE_LINE), FIELD_DEFAULT_NONE(original_invoice_reference, ONE_LINE),
             FIELD_DEFAULT_NONE(original_invoice_date, ONE_LINE), FIELD_DEFAULT_NONE(narration), FIELD_DEFAULT(status),
             FIELD(lines))

// The same nine fields with the supplier in the third place.
struct NewDebitNoteInput {
  std::string financial_year_id;
  std::string voucher_date;
  std::string supplier_ledger_id;
  std::string place_of_supply;
  std::optional<std::string> original_invoice_reference;
  std::optional<std::string> original_invoice_date;
  std::optional<std::string> narration;
  std::string status = default_voucher_status();
  std::vector<credit_debit_note::NoteLineInput> lines;
};
KORVA_RECORD(NewDebitNoteInput, FIELD(financial_year_id), FIELD(voucher_date), FIELD(supplier_ledger_id),
             FIELD(place_of_supply, ONE_LINE), FIELD_DEFAULT_NONE(original_invoice_reference, ONE_LINE),
             FIELD_DEFAULT_NONE(original_invoice_date, ONE_LINE), FIELD_DEFAULT_NONE(narration), FIELD_DEFAULT(status),
             FIELD(lines))

// ---- the builder ----

// The draft and its totals; the grand total is taken by note_grand_total.
struct NoteBuild {
  VoucherDraft draft;
  Money taxable_paise;
  Money cgst_paise, sgst_paise, igst_paise;
};

// taxable + CGST + SGST + IGST, refused outside 64 bits; a credit note's to
// the nearest rupee, as an invoice's (the difference goes to "Round Off"), a
// debit note's exact.
Result<Money> note_grand_total(const NoteBuild& build);

// Checks and prices the lines in input order into `draft`: one inventory
// line each, a movement of `movement_type` ("SALES_RETURN_IN" or
// "PURCHASE_RETURN_OUT") for each stock-tracked goods line.
Result<GstTotals> price_note_lines(const db::Connection& conn,
                                   const std::vector<credit_debit_note::NoteLineInput>& lines, bool inter_state,
                                   std::string_view movement_type, VoucherDraft& draft);

// `conn` is the company connection; `company_state` is "" when it could not
// be read.
Result<NoteBuild> build_credit_note_voucher(const db::Connection& conn, std::string_view company_state,
                                            const NewCreditNoteInput& input);
Result<NoteBuild> build_debit_note_voucher(const db::Connection& conn, std::string_view company_state,
                                           const NewDebitNoteInput& input);

}  // namespace korva
