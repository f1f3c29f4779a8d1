// Sales orders: what a customer has ordered before anything is invoiced, and
// the document lines that orders and quotations share.
//
// An order books nothing: no voucher, no ledger entry, no stock movement. It
// lives in sales_orders and sales_order_lines, takes its number from the
// per-year sequence "SALES_ORDER" ("SO/25-26/00001"), and prices each line
// like an invoice line with a tax-exclusive rate (compute_document_line), the
// applied GST rate stored on the line. Totals are the sums of the lines, not
// rounded to the rupee. Afterwards only an invoice made from the order
// (presales_conversion.h) changes a line, by raising its invoiced quantity.
//
// The number, the header and the lines are written in one transaction after
// every check, so a refused or failed order leaves no row and uses no number.
//
// create_sales_order, refusals in order:
//   "Company <id> not found", "Authentication required.", "You do not have access to this company.",
//   "You do not have permission to CREATE SALES.", NotFound "Financial year not found";
//   "Sales order must have at least one line", "Invalid order date",
//   NotFound "Ledger <id> not found", "Selected ledger is not a Customer/Both party",
//   then per line in input order: "Quantity must be positive", "Rate cannot be negative",
//   "Discount cannot be negative", NotFound "Item <id> not found", "Discount cannot exceed the line amount".
// cancel_sales_order (SALES EDIT): NotFound "Sales order not found",
//   "A fully fulfilled sales order cannot be cancelled"; a cancelled order may
//   be cancelled again, which only renews updated_at.
// list_sales_orders and get_sales_order need SALES VIEW; an unknown id is
// NotFound "Sales order not found".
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
#include "engine/gst_line.h"

namespace korva {

// ---- records ----

// One line of a quotation or an order as sent; signs are judged by
// compute_document_line, not the decoder.
struct DocumentLineInput {
  std::string item_id;
  Quantity quantity_scaled;
  Money rate_paise;  // tax-exclusive, per unit
  Money discount_paise;
};
KORVA_RECORD(DocumentLineInput, FIELD(item_id), FIELD(quantity_scaled), FIELD(rate_paise),
             FIELD_DEFAULT(discount_paise))

struct NewSalesOrderInput {
  std::string financial_year_id;
  std::string order_date;
  std::string customer_ledger_id;
  std::string place_of_supply;
  std::optional<std::string> expected_delivery_date;
  std::optional<std::string> terms;
  std::optional<std::string> narration;
  std::vector<DocumentLineInput> lines;
};
KORVA_RECORD(NewSalesOrderInput, FIELD(financial_year_id), FIELD(order_date), FIELD(customer_ledger_id),
             FIELD(place_of_supply, ONE_LINE), FIELD_DEFAULT_NONE(expected_delivery_date, ONE_LINE),
             FIELD_DEFAULT_NONE(terms), FIELD_DEFAULT_NONE(narration), FIELD(lines))

// The statuses a sales order moves through: CONFIRMED when made, the two
// fulfilled ones as invoices take its lines, CANCELLED by hand. The table
// does not hold the column to this set, so the record keeps the stored text
// and the commands decode it where they decide.
enum class SalesOrderStatus { Confirmed, PartiallyFulfilled, Fulfilled, Cancelled };
KORVA_ENUM_NAMES(SalesOrderStatus, {SalesOrderStatus::Confirmed, "CONFIRMED"},
                 {SalesOrderStatus::PartiallyFulfilled, "PARTIALLY_FULFILLED"},
                 {SalesOrderStatus::Fulfilled, "FULFILLED"}, {SalesOrderStatus::Cancelled, "CANCELLED"})

// A sales_orders row as the screens see it (no company, year or timestamps).
struct SalesOrder {
  std::string id;
  std::string order_number;
  std::string order_date;
  std::string customer_ledger_id;
  std::optional<std::string> expected_delivery_date;
  std::optional<std::string> place_of_supply;
  std::string status;  // a SalesOrderStatus name, as stored
  std::optional<std::string> terms;
  std::optional<std::string> narration;
  std::optional<std::string> source_quotation_id;
  Money taxable_paise;
  Money cgst_paise;
  Money sgst_paise;
  Money igst_paise;
  Money grand_total_paise;
};
KORVA_RECORD(SalesOrder, FIELD(id), FIELD(order_number), FIELD(order_date), FIELD(customer_ledger_id),
             FIELD_OPTIONAL(expected_delivery_date), FIELD_OPTIONAL(place_of_supply), FIELD(status),
             FIELD_OPTIONAL(terms), FIELD_OPTIONAL(narration), FIELD_OPTIONAL(source_quotation_id),
             FIELD(taxable_paise), FIELD(cgst_paise), FIELD(sgst_paise), FIELD(igst_paise),
             FIELD(grand_total_paise))

struct SalesOrderLine {
  std::string id;
  std::string item_id;
  Quantity quantity_scaled;           // ordered
  Quantity invoiced_quantity_scaled;  // invoiced so far
  Money rate_paise;
  Money discount_paise;
  Money taxable_paise;
  Money cgst_paise;
  Money sgst_paise;
  Money igst_paise;
};
KORVA_RECORD(SalesOrderLine, FIELD(id), FIELD(item_id), FIELD(quantity_scaled), FIELD(invoiced_quantity_scaled),
             FIELD(rate_paise), FIELD(discount_paise), FIELD(taxable_paise), FIELD(cgst_paise), FIELD(sgst_paise),
             FIELD(igst_paise))

struct SalesOrderDetail {
  SalesOrder order;
  std::vector<SalesOrderLine> lines;  // in input order
};
KORVA_RECORD(SalesOrderDetail, FIELD_FLATTEN(order), FIELD(lines))

// ---- document lines, shared with quotations ----

// A line as quotations and orders store it: the input's figures and what
// they came to.
struct PricedDocumentLine {
  std::string item_id;
  Quantity quantity_scaled;
  Money rate_paise;
  Money discount_paise;
  Money taxable_paise;
  std::optional<Rate> gst_rate_basis_points;  // the rate applied; 0 when none
  GstSplit tax;
};

// The header figures: the sums of the lines, the total not rounded.
struct DocumentTotals {
  Money taxable_paise, cgst_paise, sgst_paise, igst_paise, grand_total_paise;
};

// One line, checked in this order: "Quantity must be positive", "Rate cannot
// be negative", "Discount cannot be negative", the item ("Item <id> not
// found"), "Discount cannot exceed the line amount". Then the invoice's
// arithmetic with a tax-exclusive rate.
Result<PricedDocumentLine> compute_document_line(const db::Connection& conn, const DocumentLineInput& line,
                                                 bool inter_state);

// Every line in input order (the first refusal wins), with their totals.
struct PricedDocument {
  std::vector<PricedDocumentLine> lines;
  DocumentTotals totals;
  std::string place_of_supply;  // as given, else the customer's or the company's state
};

// The checks of a new quotation or order once it has lines, in order: the
// date (`bad_date` when it is not YYYY-MM-DD), the customer (NotFound "Ledger
// <id> not found", "Selected ledger is not a Customer/Both party"), the
// place of supply (kPlaceOfSupplyRequired), then every line; the lines priced
// for the company's state.
struct DocumentDraft {
  std::string_view date;
  std::string_view customer_ledger_id;
  std::string_view place_of_supply;
  const std::vector<DocumentLineInput>& lines;
};
Result<PricedDocument> check_document(const db::Connection& conn, std::string_view company_state,
                                      const DocumentDraft& draft, std::string_view bad_date);

// ---- shared operations ----

// What an order's header holds besides its number and figures.
struct SalesOrderHeader {
  std::string financial_year_id;
  std::string order_date;
  std::string customer_ledger_id;
  std::optional<std::string> expected_delivery_date;
  std::optional<std::string> place_of_supply;
  std::optional<std::string> terms;
  std::optional<std::string> narration;
  std::optional<std::string> source_quotation_id;  // set by the conversion of a quotation
};

// Takes the next "SO" number of the year and writes a CONFIRMED order with its
// lines; returns the new id. Runs inside the caller's transaction.
Result<std::string> insert_sales_order(const db::Connection& conn, std::string_view company_id,
                                       std::string_view year_start, const SalesOrderHeader& header,
                                       const std::vector<PricedDocumentLine>& lines, const DocumentTotals& totals);

// The order and its lines in line order; NotFound "Sales order not found".
Result<SalesOrderDetail> load_sales_order(const db::Connection& conn, std::string_view id);

// ---- commands ----

Result<SalesOrderDetail> create_sales_order(AppState& state, const db::Connection& conn, std::string_view company_id,
                                            NewSalesOrderInput input);

}  // namespace korva
