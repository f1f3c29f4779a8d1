// A purchase order invoiced as its supplier's bills arrive: each bill books
// a purchase invoice for chosen quantities of chosen order lines, until
// nothing is pending.
//
// The invoice is posted through the purchase invoice core
// (create_purchase_invoice_impl), so it follows every purchase invoice rule,
// the duplicate supplier-invoice check included, and takes its goods into
// stock. The order's side (the received quantities raised, the status taken
// from all the lines) runs as an extra hook inside the posting's own
// transaction, judged again against the order as it then stands: a failure at
// any step leaves neither the invoice nor the order's change, and two
// conversions cannot both take the same pending quantity.
//
// Conversions post only: a draft invoice can never be posted later, so it
// would use up the order's quantities for nothing. The invoice is dated with
// the order's date and carries the supplier's invoice number and date; the
// order's lines are priced afresh from the items' current tax data, at the
// order's rate, with no discount and no freight. Cancelling the invoice does
// not give its quantities back to the order.
//
// convert_purchase_order_to_invoice, refusals in order:
//   "Company <id> not found", "Authentication required.", "You do not have
//   access to this company.", "You do not have permission to POST PURCHASE.",
//   "Converted invoices must be posted", NotFound "Purchase order not found",
//   NotFound "Financial year not found", "Cannot invoice a cancelled purchase
//   order", "At least one line must be selected to invoice", then per entry in
//   request order: NotFound "Purchase order line not found", "Purchase order
//   line <id> is listed more than once", "Received quantity must be
//   positive", "Cannot invoice <q> — only <pending> remains pending for this
//   line (ordered <n>, already invoiced <m>)" (thousandths); then the invoice
//   core's.
#pragma once

#include <string>

#include "codec/record.h"
#include "core/money.h"

namespace korva {

// One order line to invoice now, and how much of it.
struct ReceiptLineInput {
  std::string purchase_order_line_id;
  Quantity quantity_scaled;
};
KORVA_RECORD(ReceiptLineInput, FIELD(purchase_order_line_id), FIELD(quantity_scaled))

}  // namespace korva
