// Purchase orders: what a company has ordered from a supplier before the
// supplier's bills arrive.
//
// An order books nothing: no voucher, no ledger entry, no stock movement. It
// lives in purchase_orders and purchase_order_lines, takes its number from
// the per-year sequence "PURCHASE_ORDER" ("PO/25-26/00001"), and prices each
// line like an invoice line with a tax-exclusive rate and no discount, the
// applied GST rate stored on the line. Totals are the sums of the lines, not
// rounded to the rupee. Afterwards only an invoice made from the order
// (purchase_order_conversion.h) changes a line, by raising its received
// quantity.
//
// The number, the header and the lines are written in one transaction after
// every check, so a refused or failed order leaves no row and uses no number.
//
// create_purchase_order, refusals in order:
//   "Company <id> not found", "Authentication required.", "You do not have access to this company.",
//   "You do not have permission to CREATE PURCHASE.", NotFound "Financial year not found";
//   "Purchase order must have at least one line", "Invalid order date",
//   NotFound "Ledger <id> not found", "Selected ledger is not a Supplier/Both party",
//   then per line in input order: "Quantity must be positive", "Rate cannot be negative",
//   NotFound "Item <id> not found".
// cancel_purchase_order (PURCHASE EDIT): NotFound "Purchase order not found",
//   "A fully received purchase order cannot be cancelled"; a cancelled order
//   may be cancelled again, which only renews updated_at. The received
//   quantities stay as they are.
// list_purchase_orders and get_purchase_order need PURCHASE VIEW; an unknown
// id is NotFound "Purchase order not found".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "core/app_error.h"
#include "core/money.h"
#include "db/app_state.h"
#include "db/sqlite.h"

namespace korva {

// ---- records ----

// One ordered line as sent; signs are judged by the command, not the decoder.
struct PurchaseOrderLineInput {
  std::string item_id;
  Quantity quantity_scaled;
  Money rate_paise;  // tax-exclusive, per unit
};
KORVA_RECORD(PurchaseOrderLineInput, FIELD(item_id), FIELD(quantity_scaled), FIELD(rate_paise))

struct NewPurchaseOrderInput {
  std::string financial_year_id;
  std::string order_date;
  std::string supplier_ledger_id;
  std::string place_of_supply;
  std::optional<std::string> expected_delivery_date;
  std::optional<std::string> terms;
  std::optional<std::string> narration;
  std::vector<PurchaseOrderLineInput> lines;
};
KORVA_RECORD(NewPurchaseOrderInput, FIELD(financial_year_id), FIELD(order_date), FIELD(supplier_ledger_id),
             FIELD(place_of_supply, ONE_LINE), FIELD_DEFAULT_NONE(expected_delivery_date, ONE_LINE),
             FIELD_DEFAULT_NONE(terms), FIELD_DEFAULT_NONE(narration), FIELD(lines))

// The statuses a purchase order moves through: CONFIRMED when made, the two
// received ones as invoices take its lines, CANCELLED by hand. The table
// does not hold the column to this set, so the record keeps the stored text
// and the commands decode it where they decide.
enum class PurchaseOrderStatus { Confirmed, PartiallyReceived, Received, Cancelled };
KORVA_ENUM_NAMES(PurchaseOrderStatus, {PurchaseOrderStatus::Confirmed, "CONFIRMED"},
                 {PurchaseOrderStatus::PartiallyReceived, "PARTIALLY_RECEIVED"},
                 {PurchaseOrderStatus::Received, "RECEIVED"}, {PurchaseOrderStatus::Cancelled, "CANCELLED"})

// A purchase_orders row as the screens see it (no company, year or timestamps).
struct PurchaseOrder {
  std::string id;
  std::string order_number;
  std::string order_date;
  std::string supplier_ledger_id;
  std::optional<std::string> expected_delivery_date;
  std::optional<std::string> place_of_supply;
  std::string status;  // a PurchaseOrderStatus name, as stored
  std::optional<std::string> terms;
  std::optional<std::string> narration;
  Money taxable_paise;
  Money cgst_paise;
  Money sgst_paise;
  Money igst_paise;
  Money grand_total_paise;
};
KORVA_RECORD(PurchaseOrder, FIELD(id), FIELD(order_number), FIELD(order_date), FIELD(supplier_ledger_id),
             FIELD_OPTIONAL(expected_delivery_date), FIELD_OPTIONAL(place_of_supply), FIELD(status),
             FIELD_OPTIONAL(terms), FIELD_OPTIONAL(narration), FIELD(taxable_paise), FIELD(cgst_paise),
             FIELD(sgst_paise), FIELD(igst_paise), FIELD(grand_total_paise))

struct PurchaseOrderLine {
  std::string id;
  std::string item_id;
  Quantity quantity_scaled;           // ordered
  Quantity received_quantity_scaled;  // invoiced so far
  Money rate_paise;
  Money taxable_paise;
  Money cgst_paise;
  Money sgst_paise;
  Money igst_paise;
};
KORVA_RECORD(PurchaseOrderLine, FIELD(id), FIELD(item_id), FIELD(quantity_scaled), FIELD(received_quantity_scaled),
             FIELD(rate_paise), FIELD(taxable_paise), FIELD(cgst_paise), FIELD(sgst_paise), FIELD(igst_paise))

struct PurchaseOrderDetail {
  PurchaseOrder order;
  std::vector<PurchaseOrderLine> lines;  // in input order
};
KORVA_RECORD(PurchaseOrderDetail, FIELD_FLATTEN(order), FIELD(lines))

// ---- shared operations ----

// The order and its lines in line order; NotFound "Purchase order not found".
// Printing reads orders through this too.
Result<PurchaseOrderDetail> load_purchase_order(const db::Connection& conn, std::string_view id);

// ---- commands ----

Result<PurchaseOrderDetail> create_purchase_order(AppState& state, const db::Connection& conn,
                                                  std::string_view company_id, NewPurchaseOrderInput input);

}  // namespace korva
