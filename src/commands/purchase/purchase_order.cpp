/*
 * Prices a supplier order, stores it as one header row and its line rows, and later reads or
 * cancels it. On creation, data passes from the request through check_order, which writes no order
 * rows, into a PricedOrder, then through insert_purchase_order into the tables;
 * load_purchase_order reads the rows back for the reply. The PricedOrder borrows the request's
 * lines, so the request must outlive it. Cancelling only changes the header, and the registration
 * at the end ties each command to its permission.
 */
#include "commands/purchase/purchase_order.h"
#include "commands/purchase/register.h"

#include "auth/company_gate.h"
#include "commands/vouchers/document_gate.h"
#include "commands/masters/ledger.h"
#include "core/date.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "dispatch/command_binding.h"
#include "engine/invoice_pricing.h"
#include "engine/place_of_supply.h"
#include "engine/voucher_numbering.h"

namespace korva {

namespace {

constexpr std::string_view kTotalTooLarge = "Document total is too large";

constexpr std::string_view kInsertOrder =
    "INSERT INTO purchase_orders (id, company_id, financial_year_id, order_number, order_date, supplier_ledger_id,"
    " expected_delivery_date, place_of_supply, status, terms, narration, taxable_paise, cgst_paise, sgst_paise,"
    " igst_paise, grand_total_paise, created_at, updated_at)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'CONFIRMED', ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?16)";
// The received quantity is the literal 0, not a parameter, so the numbering runs on: ?4 is the
// ordered quantity and ?5 already the rate.
constexpr std::string_view kInsertOrderLine =
    "INSERT INTO purchase_order_lines (id, purchase_order_id, item_id, quantity_scaled, received_quantity_scaled,"
    " rate_paise, taxable_paise, gst_rate_basis_points, cgst_paise, sgst_paise, igst_paise, line_order)"
    " VALUES (?1, ?2, ?3, ?4, 0, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";

constexpr std::string_view kOrder = "SELECT * FROM purchase_orders WHERE id = ?1";
// Line ids are random, so only line_order can bring back the order in which the lines were sent.
constexpr std::string_view kOrderLines =
    "SELECT * FROM purchase_order_lines WHERE purchase_order_id = ?1 ORDER BY line_order";
// Newest date first, the higher number first within a date; numbers are
// unique in the company file.
constexpr std::string_view kOrders = "SELECT * FROM purchase_orders ORDER BY order_date DESC, order_number DESC";

// Matching the company as well makes another company's order id read as not found.
constexpr std::string_view kOrderStatus = "SELECT status FROM purchase_orders WHERE id = ?1 AND company_id = ?2";
// Matches by id alone, so it relies on kOrderStatus having found the order under the company
// first.
constexpr std::string_view kCancelOrder =
    "UPDATE purchase_orders SET status = 'CANCELLED', updated_at = ?1 WHERE id = ?2";

// One line as stored: its figures and the GST rate applied (0 when none).
struct PricedOrderLine {
  // Borrowed from the input's `lines`: that vector must neither be resized nor destroyed while
  // this is in use.
  const PurchaseOrderLineInput* input;
  Money taxable_paise;
  Rate rate;
  GstSplit tax;
};

struct PricedOrder {
  std::vector<PricedOrderLine> lines;
  GstTotals totals;
  Money grand_total_paise;
  std::string place_of_supply;  // as given, else the company's state
};

// The checks of a new order once it has lines, in order: the date, the
// supplier, then every line (the first refusal wins); a blank place of supply
// is the supplier's state, else the company's; the lines priced for
// the company's state with tax-exclusive rates and no discount.
Result<PricedOrder> check_order(const db::Connection& conn, std::string_view company_state,
                                const NewPurchaseOrderInput& input) {
  // The order's date becomes its invoices' date, and the list sorts by it.
  if (!Date::parse(input.order_date)) return validation_error("Invalid order date");
  if (!party_trades_as(TRY(ledger_party_type(conn, input.supplier_ledger_id)), PartyType::Supplier))
    return validation_error("Selected ledger is not a Supplier/Both party");
  PricedOrder order;
  order.place_of_supply = TRY(place_of_receipt(conn, company_state, input.supplier_ledger_id, input.place_of_supply));
  // One answer for the whole order: between states the tax is IGST, within a state it is split
  // into CGST and SGST.
  const bool inter_state = is_inter_state(company_state, order.place_of_supply);
  LineSums sums;
  for (const PurchaseOrderLineInput& line : input.lines) {
    // The first line refused ends the check here, before a number is taken or a row written.
    const PricedLine priced = TRY(price_document_line(
        conn, {line.item_id, line.quantity_scaled, line.rate_paise, Money(0), false, false}, inter_state));
    sums.taxable += priced.amounts.taxable;
    sums.add_tax(priced.amounts.split);
    order.lines.push_back({&line, priced.amounts.taxable, priced.rate, priced.amounts.split});
  }
  order.totals = TRY(totals_of(sums));
  // The header's total is built from the summed lines. Lines of 10000 and 5000 paise at 18% within
  // one state give taxable 15000, CGST 1350, SGST 1350 and IGST 0, so 17700. A sum that does not
  // fit is refused with kTotalTooLarge.
  MoneySum grand;
  grand += order.totals.taxable;
  grand += order.totals.cgst;
  grand += order.totals.sgst;
  grand += order.totals.igst;
  order.grand_total_paise = TRY(grand.total(kTotalTooLarge));
  return order;
}

// Takes the next "PO" number of the year and writes a CONFIRMED order with
// its lines; returns the new id. Runs inside the caller's transaction.
Result<std::string> insert_purchase_order(const db::Connection& conn, std::string_view company_id,
                                          std::string_view year_start, const NewPurchaseOrderInput& input,
                                          const PricedOrder& order) {
  const std::string id = new_uuid_v4();
  // Read once, so created_at and updated_at are equal on a new order.
  const std::string now = now_rfc3339();
  const std::string number =
      TRY(next_document_number(conn, company_id, input.financial_year_id, "PURCHASE_ORDER", "PO", year_start));
  const GstTotals& t = order.totals;
  TRY(conn.execute(kInsertOrder, {id, company_id, input.financial_year_id, number, input.order_date,
                                  input.supplier_ledger_id, input.expected_delivery_date, order.place_of_supply,
                                  input.terms, input.narration, t.taxable, t.cgst, t.sgst, t.igst,
                                  order.grand_total_paise, now}));
  // Counts from 0 in input order: three lines are stored as 0, 1 and 2, which kOrderLines sorts
  // by.
  int64_t line_order = 0;
  // A failure at the third line leaves the header and two lines already written; only the caller's
  // rollback removes them, so this must not run outside a transaction.
  for (const PricedOrderLine& l : order.lines)
    TRY(conn.execute(kInsertOrderLine, {new_uuid_v4(), id, l.input->item_id, l.input->quantity_scaled,
                                        l.input->rate_paise, l.taxable_paise, l.rate, l.tax.cgst, l.tax.sgst,
                                        l.tax.igst, line_order++}));
  return id;
}

Result<db::Rows<PurchaseOrder>> query_purchase_orders(const db::Connection& conn, std::string_view) {
  return conn.query_rows<PurchaseOrder>(kOrders);
}

Result<PurchaseOrderDetail> get_purchase_order(const db::Connection& conn, std::string_view, const std::string& id) {
  return load_purchase_order(conn, id);
}

Status cancel_purchase_order(const db::Connection& conn, std::string_view company_id, const std::string& id) {
  const auto status =
      TRY(conn.query_opt(kOrderStatus, {id, company_id}, [](const db::Row& r) { return r.text(0); }));
  if (!status) return not_found_error("Purchase order not found");
  // Only RECEIVED blocks cancelling. An order for 10 with 4 received is PARTIALLY_RECEIVED and
  // passes, and its 4 stay recorded because the update touches no line.
  if (codec::enum_from_name<PurchaseOrderStatus>(*status) == PurchaseOrderStatus::Received)
    return validation_error("A fully received purchase order cannot be cancelled");
  TRY(conn.execute(kCancelOrder, {now_rfc3339(), id}));
  return {};
}

}  // namespace

// ---- shared operations ----

Result<PurchaseOrderDetail> load_purchase_order(const db::Connection& conn, std::string_view id) {
  // The header decides whether the order exists; a header without lines is returned with an empty
  // list, not as an error.
  auto order = TRY(conn.query_opt<PurchaseOrder>(kOrder, {id}));
  if (!order) return not_found_error("Purchase order not found");
  PurchaseOrderDetail detail{std::move(*order), {}};
  detail.lines = TRY(conn.query_all<PurchaseOrderLine>(kOrderLines, {id}));
  return detail;
}

// ---- commands ----

Result<PurchaseOrderDetail> create_purchase_order(AppState& state, const db::Connection& conn,
                                                  std::string_view company_id, NewPurchaseOrderInput input) {
  const DocumentScope scope = TRY(read_document_scope(state, company_id, input.financial_year_id));
  if (input.lines.empty()) return validation_error("Purchase order must have at least one line");
  // `order` points into `input`, which this function holds by value, so the pointers stay good
  // through the insert.
  const PricedOrder order = TRY(check_order(conn, scope.company_state, input));
  const std::string id = TRY(insert_purchase_order(conn, company_id, scope.year_start, input, order));
  // Runs on the same connection, so it sees the new rows before the transaction commits.
  return load_purchase_order(conn, id);
}

void register_purchase_order(Registry& registry) {
  // `.writes` supplies the transaction insert_purchase_order depends on; without it a failed line
  // would leave a partial order behind.
  bind_company_command(registry, "create_purchase_order", &create_purchase_order,
                       {.grant = Grant{Module::Purchase, Action::Create}, .writes = true});
  const CompanyCommand view{.grant = Grant{Module::Purchase, Action::View}};
  bind_company_list(registry, "list_purchase_orders", &query_purchase_orders, view);
  bind_company_command(registry, "get_purchase_order", &get_purchase_order, view);
  bind_company_command(registry, "cancel_purchase_order", &cancel_purchase_order,
                       {.grant = Grant{Module::Purchase, Action::Edit}, .writes = true});
}

}  // namespace korva
