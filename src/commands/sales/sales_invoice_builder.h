// The sales invoice's input record and its builder: from what the screen
// sends to the VoucherDraft the engine posts, with the invoice's totals.
//
// Everything particular to a sales invoice is decided here: the party's
// entry, the movement type and which entries are made on which side in which
// order; the line checks, each line's GST, the totals and the rounding to the
// rupee are the engine's document stages (engine/invoice_pricing.h,
// engine/gst_entries.h, engine/round_off.h). The builder writes no
// part of the voucher; its only write is the "Round Off" ledger when the
// company lacks one, which commits on its own and stays even when the
// invoice is later refused.
//
// build_sales_invoice_voucher, refusals in order (first wins):
//   the freight's (voucher_freight.h), then per line in input order:
//   "Quantity must be positive", "Rate cannot be negative", "Discount cannot be negative",
//   NotFound "Item <id> not found", "Discount cannot exceed the line amount";
//   the Round Off ledger's storage error; "Advance applied cannot exceed the invoice's grand total";
//   NotFound "System ledger '<name>' not found" (only for the entries actually made).
//
// Entries, in this order: customer Dr grand total; "Sales" Cr the lines'
// taxable sum; the freight ledger Cr "Shipping / Freight"; "Output CGST",
// "Output SGST", "Output IGST" Cr when above 0; "Round Off" Dr or Cr
// "Invoice round off" when the total was rounded.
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
#include "engine/voucher_freight.h"
#include "engine/voucher_header.h"
#include "engine/voucher_records.h"

namespace korva {

// ---- records ----

// One invoice line as sent. The decoder checks shape only; the builder
// judges signs and sizes.
struct SalesLineInput {
  std::string item_id;
  Quantity quantity_scaled;
  Money rate_paise;
  bool already_delivered = false;  // a delivery note already moved the stock out
  Money discount_paise;
  bool rate_is_inclusive = false;
};
KORVA_RECORD(SalesLineInput, FIELD(item_id), FIELD(quantity_scaled), FIELD(rate_paise),
             FIELD_DEFAULT(already_delivered), FIELD_DEFAULT(discount_paise), FIELD_DEFAULT(rate_is_inclusive))

// A sales invoice to create or rewrite. In the array form the first four
// fields and `lines` (the last) must stand, so a short array fails at 19.
struct NewSalesInvoiceInput {
  std::string financial_year_id;
  std::string voucher_date;
  std::string customer_ledger_id;
  std::string place_of_supply;
  std::optional<std::string> reference_number;
  std::optional<std::string> reference_date;
  std::optional<std::string> buyer_order_number;
  std::optional<std::string> buyer_order_date;
  std::optional<std::string> delivery_note_number;
  std::optional<std::string> dispatch_doc_number;
  std::optional<std::string> dispatched_through;
  std::optional<std::string> destination;
  std::optional<std::string> payment_terms;
  std::optional<std::string> delivery_terms;
  std::optional<std::string> other_reference;
  Money advance_applied_paise;
  FreightChargeInput freight;
  std::optional<std::string> narration;
  std::string status = default_voucher_status();
  std::vector<SalesLineInput> lines;
};
KORVA_RECORD(NewSalesInvoiceInput, FIELD(financial_year_id), FIELD(voucher_date), FIELD(customer_ledger_id),
             FIELD(place_of_supply, ONE_LINE), FIELD_DEFAULT_NONE(reference_number, ONE_LINE),
             FIELD_DEFAULT_NONE(reference_date, ONE_LINE),
             FIELD_DEFAULT_NONE(buyer_order_number, ONE_LINE), FIELD_DEFAULT_NONE(buyer_order_date, ONE_LINE),
             FIELD_DEFAULT_NONE(delivery_note_number, ONE_LINE), FIELD_DEFAULT_NONE(dispatch_doc_number, ONE_LINE),
             FIELD_DEFAULT_NONE(dispatched_through, ONE_LINE), FIELD_DEFAULT_NONE(destination, ONE_LINE),
             FIELD_DEFAULT_NONE(payment_terms, ONE_LINE), FIELD_DEFAULT_NONE(delivery_terms, ONE_LINE),
             FIELD_DEFAULT_NONE(other_reference, ONE_LINE), FIELD_DEFAULT(advance_applied_paise), FIELD_DEFAULT(freight),
             FIELD_DEFAULT_NONE(narration), FIELD_DEFAULT(status), FIELD(lines))

// ---- the builder ----

// `conn` is the company connection, outside any transaction; `company_state`
// is "" when it could not be read.
Result<InvoiceBuild> build_sales_invoice_voucher(const db::Connection& conn, std::string_view company_id,
                                                 std::string_view company_state,
                                                 const NewSalesInvoiceInput& input);

}  // namespace korva
