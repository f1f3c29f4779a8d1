// Conversions of quotations and sales orders: a quotation becomes a sales
// order or a sales invoice, once; a sales order is invoiced line by line
// until nothing is pending.
//
// Each conversion is one unit of work. The order made from a quotation is
// written with the quotation's mark in one transaction; an invoice is posted
// through the sales invoice core (create_sales_invoice_impl) with the
// source's update as an extra hook inside the posting's own transaction, so
// a failure at any step leaves neither the invoice nor the source's change.
// The source is updated only when it is still convertible inside that
// transaction (a quotation not yet CONVERTED, order lines with the quantity
// still pending), so two conversions of one source cannot both succeed.
//
// Conversions post only: a draft invoice can never be posted later, so it
// would use up its source for nothing. An invoice is dated with its source's
// date, carries the source's number as its reference and is priced afresh
// from the items' current tax data; an order made from a quotation copies its
// figures unchanged. Cancelling an invoice does not give its quantities back
// to the order.
//
// Refusals in order, after the company gate ("Company <id> not found",
// "Authentication required.", "You do not have access to this company."):
// convert_quotation_to_sales_order: "You do not have permission to CREATE
//   SALES.", NotFound "Quotation not found", NotFound "Financial year not
//   found", "This quotation has already been converted".
// convert_quotation_to_sales_invoice: "You do not have permission to POST
//   SALES.", "Converted invoices must be posted", NotFound "Quotation not
//   found", NotFound "Financial year not found", "This quotation has already
//   been converted", then the invoice core's.
// convert_sales_order_to_invoice: "You do not have permission to POST SALES.",
//   "Converted invoices must be posted", NotFound "Sales order not found",
//   NotFound "Financial year not found", "Cannot invoice a cancelled sales
//   order", "At least one line must be selected to invoice", then per entry in
//   request order: NotFound "Sales order line not found", "Sales order line
//   <id> is listed more than once", "Invoiced quantity must be positive",
//   "Cannot invoice <q> — only <pending> remains pending for this line
//   (ordered <n>, already invoiced <m>)" (thousandths); then the invoice
//   core's.
#pragma once

#include <string>
#include <vector>

#include "codec/record.h"
#include "core/money.h"

namespace korva {

// One order line to invoice now, and how much of it.
struct FulfillmentLineInput {
  std::string sales_order_line_id;
  Quantity quantity_scaled;
};
KORVA_RECORD(FulfillmentLineInput, FIELD(sales_order_line_id), FIELD(quantity_scaled))

}  // namespace korva
