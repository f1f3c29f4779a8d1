#include "commands/purchase/purchase_order_conversion.h"
#include "commands/purchase/register.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "auth/company_gate.h"
#include "commands/vouchers/document_gate.h"
#include "commands/purchase/purchase_invoice.h"
#include "commands/purchase/purchase_order.h"
#include "core/timestamp.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace {

constexpr std::string_view kOrderYear =
    "SELECT financial_year_id FROM purchase_orders WHERE id = ?1 AND company_id = ?2";
constexpr std::string_view kAddReceived =
    "UPDATE purchase_order_lines SET received_quantity_scaled = received_quantity_scaled + ?1 WHERE id = ?2";
constexpr std::string_view kOrderQuantities =
    "SELECT COALESCE(SUM(quantity_scaled), 0), COALESCE(SUM(received_quantity_scaled), 0)"
    " FROM purchase_order_lines WHERE purchase_order_id = ?1";
constexpr std::string_view kSetOrderStatus = "UPDATE purchase_orders SET status = ?1, updated_at = ?2 WHERE id = ?3";

std::string pending_refusal(int64_t wanted, int64_t pending, int64_t ordered, int64_t invoiced) {
  return "Cannot invoice " + std::to_string(wanted) + " \u2014 only " + std::to_string(pending) +
         " remains pending for this line (ordered " + std::to_string(ordered) + ", already invoiced " +
         std::to_string(invoiced) + ")";
}

// The invoice lines of a request, in request order, judged against the order
// as it stands; the first refusal wins. The cancelled test comes before the
// empty one.
Result<std::vector<PurchaseLineInput>> receipt_lines(const PurchaseOrderDetail& order,
                                                     const std::vector<ReceiptLineInput>& request) {
  if (codec::enum_from_name<PurchaseOrderStatus>(order.order.status) == PurchaseOrderStatus::Cancelled)
    return validation_error("Cannot invoice a cancelled purchase order");
  if (request.empty()) return validation_error("At least one line must be selected to invoice");
  std::vector<PurchaseLineInput> lines;
  std::set<std::string> named;
  for (const ReceiptLineInput& entry : request) {
    const auto line = std::ranges::find(order.lines, entry.purchase_order_line_id, &PurchaseOrderLine::id);
    if (line == order.lines.end()) return not_found_error("Purchase order line not found");
    // Each entry is judged against the stored quantities alone, so a line
    // named twice could be invoiced beyond what was ordered.
    if (!named.insert(entry.purchase_order_line_id).second)
      return validation_error("Purchase order line " + entry.purchase_order_line_id + " is listed more than once");
    if (entry.quantity_scaled < Quantity(1)) return validation_error("Received quantity must be positive");
    const int64_t ordered = line->quantity_scaled.milli();
    const int64_t received = line->received_quantity_scaled.milli();
    const int64_t pending = ordered - received;
    if (entry.quantity_scaled.milli() > pending)
      return validation_error(pending_refusal(entry.quantity_scaled.milli(), pending, ordered, received));
    lines.push_back({line->item_id, entry.quantity_scaled, line->rate_paise, /*already_received=*/false, Money(0),
                     /*rate_is_inclusive=*/false});
  }
  return lines;
}

// The order's side of a conversion, in the conversion's transaction: the
// request judged again against the order as it now stands, the received
// quantities raised, and the status taken from all the lines.
Status record_receipt(const db::Connection& conn, std::string_view order_id,
                      const std::vector<ReceiptLineInput>& request) {
  const PurchaseOrderDetail order = TRY(load_purchase_order(conn, order_id));
  TRY(receipt_lines(order, request));
  for (const ReceiptLineInput& entry : request)
    TRY(conn.execute(kAddReceived, {entry.quantity_scaled, entry.purchase_order_line_id}));
  const auto [ordered, received] =
      TRY(conn.query_one(kOrderQuantities, {order_id}, [](const db::Row& r) -> Result<std::pair<int64_t, int64_t>> {
        return std::pair(TRY(r.i64(0)), TRY(r.i64(1)));
      }));
  const PurchaseOrderStatus status =
      received < ordered ? PurchaseOrderStatus::PartiallyReceived : PurchaseOrderStatus::Received;
  TRY(conn.execute(kSetOrderStatus, {codec::enum_name(status), now_rfc3339(), order_id}));
  return {};
}

// In the binding's write transaction: the order's receipt is recorded after
// the invoice, and a refusal there rolls the whole conversion back.
Result<PurchaseInvoiceResult> convert_purchase_order_to_invoice(AppState& state, const db::Connection& conn,
                                                                std::string_view company_id, const std::string& id,
                                                                const std::string& supplier_invoice_number,
                                                                const std::string& supplier_invoice_date,
                                                                std::vector<ReceiptLineInput> request,
                                                                const std::string& invoice_status) {
  const ConversionScope at = TRY(read_conversion_scope(state, conn, company_id, id,
                                                       {kOrderYear, "Purchase order not found"}, invoice_status));
  const PurchaseOrderDetail order = TRY(load_purchase_order(conn, id));
  const PurchaseOrder& h = order.order;

  NewPurchaseInvoiceInput input;
  input.financial_year_id = at.year;
  input.voucher_date = h.order_date;  // the order's date; the supplier's travels as the reference date
  input.supplier_ledger_id = h.supplier_ledger_id;
  input.place_of_supply = h.place_of_supply.value_or("");
  input.supplier_invoice_number = supplier_invoice_number;
  input.supplier_invoice_date = supplier_invoice_date;
  input.narration = h.narration;
  input.status = invoice_status;
  input.lines = TRY(receipt_lines(order, request));

  PurchaseInvoiceResult invoice = TRY(create_purchase_invoice_impl(conn, at.scope, input, std::nullopt));
  TRY_OK(record_receipt(conn, id, request));
  return invoice;
}

}  // namespace

void register_purchase_order_conversion(Registry& registry) {
  bind_company_command(registry, "convert_purchase_order_to_invoice", &convert_purchase_order_to_invoice,
                       {.grant = Grant{Module::Purchase, Action::Post}, .writes = true});
}

}  // namespace korva
