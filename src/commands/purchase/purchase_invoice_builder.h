// The purchase invoice's input record and its builder: from what the screen
// (or a purchase-order or receipt-note conversion, or an import) sends to the
// VoucherDraft the engine posts, with the invoice's totals.
//
// The twin of the sales builder: the line arithmetic, the freight and the
// rupee rounding are the engine's document stages (engine/invoice_pricing.h,
// engine/round_off.h); what is a
// purchase's own is decided here: the supplier, the checks made before any
// line is read, the entries' ledgers, sides and order, the movement type and
// the supplier's invoice reference. The builder writes no part of the
// voucher; its only write is the "Round Off" ledger when the company lacks
// one, which commits on its own and stays even when the invoice is refused.
//
// build_purchase_invoice_voucher, refusals in order (first wins):
//   "Invoice must have at least one line",
//   "Supplier invoice number is required" (blank after trimming Unicode white space),
//   NotFound "Ledger <id> not found", "Selected ledger is not a Supplier/Both party"
//   (party type exactly "SUPPLIER" or "BOTH"),
//   the freight's (voucher_freight.h), the lines' (engine/invoice_pricing.h),
//   the Round Off ledger's storage error,
//   NotFound "System ledger '<name>' not found" (only for the entries actually made).
//
// Entries, in this order: "Purchase" Dr the lines' taxable sum (always);
// "Input CGST", "Input SGST", "Input IGST" Dr when above 0; the freight
// ledger Dr "Shipping / Freight"; "Round Off" "Invoice round off" (Cr when
// the total was rounded down, Dr when up); the supplier Cr the grand total,
// last. The number the supplier printed is kept as sent, spaces and all.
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
struct PurchaseLineInput {
  std::string item_id;
  Quantity quantity_scaled;
  Money rate_paise;
  bool already_received = false;  // a receipt note already brought the stock in
  Money discount_paise;
  bool rate_is_inclusive = false;
};
KORVA_RECORD(PurchaseLineInput, FIELD(item_id), FIELD(quantity_scaled), FIELD(rate_paise),
             FIELD_DEFAULT(already_received), FIELD_DEFAULT(discount_paise), FIELD_DEFAULT(rate_is_inclusive))

// A purchase invoice to create or rewrite. In the array form the first six
// fields and `lines` (the last) must stand, so a short array fails at 9.
struct NewPurchaseInvoiceInput {
  std::string financial_year_id;
  std::string voucher_date;
  std::string supplier_ledger_id;
  std::string place_of_supply;
  std::string supplier_invoice_number;
  std::string supplier_invoice_date;
  FreightChargeInput freight;
  std::optional<std::string> narration;
  std::string status = default_voucher_status();
  std::vector<PurchaseLineInput> lines;
};
KORVA_RECORD(NewPurchaseInvoiceInput, FIELD(financial_year_id), FIELD(voucher_date), FIELD(supplier_ledger_id),
             FIELD(place_of_supply, ONE_LINE), FIELD(supplier_invoice_number, ONE_LINE),
             FIELD(supplier_invoice_date, ONE_LINE), FIELD_DEFAULT(freight), FIELD_DEFAULT_NONE(narration), FIELD_DEFAULT(status), FIELD(lines))

// ---- the builder ----

// `conn` is the company connection, outside any transaction; `company_state`
// is "" when it could not be read.
Result<InvoiceBuild> build_purchase_invoice_voucher(const db::Connection& conn, std::string_view company_id,
                                                    std::string_view company_state,
                                                    const NewPurchaseInvoiceInput& input);

}  // namespace korva
