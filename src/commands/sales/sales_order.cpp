/*
 * Keeps sales orders: prices an order's lines, stores the header and its lines, and reads, lists
 * and cancels them. A create reads the company scope, has check_document judge and total the
 * draft, passes the priced lines to insert_sales_order and answers with what load_sales_order
 * reads back. The pricing, insert and load steps work on plain records and a connection, without
 * application state. An order posts no voucher here; it is only rows in sales_orders and
 * sales_order_lines, tied by the order's id.
 */
#include "commands/sales/sales_order.h"
#include "commands/sales/register.h"

#include "auth/company_gate.h"
#include "commands/masters/ledger.h"
#include "commands/sales/sales_invoice.h"
#include "core/date.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "dispatch/command_binding.h"
#include "engine/place_of_supply.h"
#include "engine/voucher_numbering.h"

namespace korva {

namespace {

// The refusal when taxable value and taxes together do not fit a money amount.
constexpr std::string_view kTotalTooLarge = "Document total is too large";

// A new order starts as CONFIRMED, and ?17 fills both created_at and updated_at, so the two are
// equal until a later write such as a cancel.
constexpr std::string_view kInsertOrder =
    "INSERT INTO sales_orders (id, company_id, financial_year_id, order_number, order_date, customer_ledger_id,"
    " expected_delivery_date, place_of_supply, status, terms, narration, source_quotation_id, taxable_paise,"
    " cgst_paise, sgst_paise, igst_paise, grand_total_paise, created_at, updated_at)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'CONFIRMED', ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?17)";
// The literal 0 is invoiced_quantity_scaled: nothing of a new line has been invoiced yet.
constexpr std::string_view kInsertOrderLine =
    "INSERT INTO sales_order_lines (id, sales_order_id, item_id, quantity_scaled, invoiced_quantity_scaled,"
    " rate_paise, discount_paise, taxable_paise, gst_rate_basis_points, cgst_paise, sgst_paise, igst_paise,"
    " line_order) VALUES (?1, ?2, ?3, ?4, 0, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)";

constexpr std::string_view kOrder = "SELECT * FROM sales_orders WHERE id = ?1";
constexpr std::string_view kOrderLines =
    "SELECT * FROM sales_order_lines WHERE sales_order_id = ?1 ORDER BY line_order";
// Newest date first, the higher number first within a date; numbers are
// unique in the company file.
constexpr std::string_view kOrders = "SELECT * FROM sales_orders ORDER BY order_date DESC, order_number DESC";

constexpr std::string_view kOrderStatus = "SELECT status FROM sales_orders WHERE id = ?1 AND company_id = ?2";
// Matches on id alone, so kOrderStatus must first have shown that the order belongs to the
// company.
constexpr std::string_view kCancelOrder = "UPDATE sales_orders SET status = 'CANCELLED', updated_at = ?1 WHERE id = ?2";

Result<db::Rows<SalesOrder>> query_sales_orders(const db::Connection& conn, std::string_view) {
  return conn.query_rows<SalesOrder>(kOrders);
}

Result<SalesOrderDetail> get_sales_order(const db::Connection& conn, std::string_view, const std::string& id) {
  return load_sales_order(conn, id);
}

// Refuses only a fulfilled order. A partly invoiced one can be cancelled, and cancelling twice
// succeeds, the second time only renewing updated_at.
Status cancel_sales_order(const db::Connection& conn, std::string_view company_id, const std::string& id) {
  const auto status =
      TRY(conn.query_opt(kOrderStatus, {id, company_id}, [](const db::Row& r) { return r.text(0); }));
  if (!status) return not_found_error("Sales order not found");
  // A stored status that names no known value compares unequal to Fulfilled, so such an order can
  // still be cancelled.
  if (codec::enum_from_name<SalesOrderStatus>(*status) == SalesOrderStatus::Fulfilled)
    return validation_error("A fully fulfilled sales order cannot be cancelled");
  TRY(conn.execute(kCancelOrder, {now_rfc3339(), id}));
  return {};
}

}  // namespace

// ---- document lines ----

Result<PricedDocumentLine> compute_document_line(const db::Connection& conn, const DocumentLineInput& line,
                                                 bool inter_state) {
  // Documents take exclusive rates only.
  const PricedLine priced = TRY(price_document_line(
      conn, {line.item_id, line.quantity_scaled, line.rate_paise, line.discount_paise, false, false}, inter_state));
  const Rate rate = priced.rate;
  const GstLineAmounts& amounts = priced.amounts;
  // The input's quantity, rate and discount travel with the computed amounts, so the insert needs
  // no second look at the draft.
  return PricedDocumentLine{line.item_id,     line.quantity_scaled, line.rate_paise, line.discount_paise,
                            amounts.taxable, rate,                 amounts.split};
}

// Refuses in a fixed order: date, party, place of supply, then the lines in input order, the first
// failure winning. It accepts an empty draft and totals it to zero, so the caller must refuse
// missing lines itself. Nothing is stored here.
Result<PricedDocument> check_document(const db::Connection& conn, std::string_view company_state,
                                      const DocumentDraft& draft, std::string_view bad_date) {
  if (!Date::parse(draft.date)) return validation_error(std::string(bad_date));
  if (!party_trades_as(TRY(ledger_party_type(conn, draft.customer_ledger_id)), PartyType::Customer))
    return validation_error("Selected ledger is not a Customer/Both party");
  PricedDocument doc;
  doc.place_of_supply =
      TRY(place_of_supply_or_state(conn, company_state, draft.customer_ledger_id, draft.place_of_supply));
  // Decided once for the whole document, so every line splits its tax the same way.
  const bool inter_state = is_inter_state(company_state, doc.place_of_supply);
  LineSums sums;
  for (const DocumentLineInput& line : draft.lines) {
    PricedDocumentLine priced = TRY(compute_document_line(conn, line, inter_state));
    sums.taxable += priced.taxable_paise;
    sums.add_tax(priced.tax);
    doc.lines.push_back(std::move(priced));
  }
  const GstTotals totals = TRY(totals_of(sums));
  DocumentTotals& t = doc.totals;
  t.taxable_paise = totals.taxable;
  t.cgst_paise = totals.cgst;
  t.sgst_paise = totals.sgst;
  t.igst_paise = totals.igst;
  // The grand total is the plain sum, with no rounding to the rupee as on an invoice: 99,950
  // taxable + 8,996 CGST + 8,996 SGST + 0 IGST gives 117,942 paise, kept as Rs. 1,179.42.
  MoneySum grand;
  grand += t.taxable_paise;
  grand += t.cgst_paise;
  grand += t.sgst_paise;
  grand += t.igst_paise;
  t.grand_total_paise = TRY(grand.total(kTotalTooLarge));
  return doc;
}

// ---- shared operations ----

Result<std::string> insert_sales_order(const db::Connection& conn, std::string_view company_id,
                                       std::string_view year_start, const SalesOrderHeader& header,
                                       const std::vector<PricedDocumentLine>& lines, const DocumentTotals& totals) {
  // Made before the insert because each line row refers to it.
  const std::string id = new_uuid_v4();
  const std::string now = now_rfc3339();
  const std::string number =
      TRY(next_document_number(conn, company_id, header.financial_year_id, "SALES_ORDER", "SO", year_start));
  // The header goes in before its lines. A failing line returns with the header already written,
  // so the caller must hold a transaction that undoes both.
  TRY(conn.execute(kInsertOrder, {id, company_id, header.financial_year_id, number, header.order_date,
                                  header.customer_ledger_id, header.expected_delivery_date, header.place_of_supply,
                                  header.terms, header.narration, header.source_quotation_id, totals.taxable_paise,
                                  totals.cgst_paise, totals.sgst_paise, totals.igst_paise, totals.grand_total_paise,
                                  now}));
  // Counts from 0 in input order; kOrderLines sorts by it, so lines read back as they were
  // entered.
  int64_t line_order = 0;
  for (const PricedDocumentLine& l : lines)
    TRY(conn.execute(kInsertOrderLine, {new_uuid_v4(), id, l.item_id, l.quantity_scaled, l.rate_paise,
                                        l.discount_paise, l.taxable_paise, l.gst_rate_basis_points, l.tax.cgst,
                                        l.tax.sgst, l.tax.igst, line_order++}));
  return id;
}

// Looks up by id alone and reads the lines only once the header is found.
Result<SalesOrderDetail> load_sales_order(const db::Connection& conn, std::string_view id) {
  auto order = TRY(conn.query_opt<SalesOrder>(kOrder, {id}));
  if (!order) return not_found_error("Sales order not found");
  SalesOrderDetail detail{std::move(*order), {}};
  detail.lines = TRY(conn.query_all<SalesOrderLine>(kOrderLines, {id}));
  return detail;
}

// ---- commands ----

Result<SalesOrderDetail> create_sales_order(AppState& state, const db::Connection& conn, std::string_view company_id,
                                            NewSalesOrderInput input) {
  // Comes first because it supplies the state for the tax split and the year start for the order
  // number; an unknown financial year is therefore refused before an empty order.
  const DocumentScope scope = TRY(read_document_scope(state, company_id, input.financial_year_id));
  if (input.lines.empty()) return validation_error("Sales order must have at least one line");
  const PricedDocument doc =
      TRY(check_document(conn, scope.company_state,
                         {input.order_date, input.customer_ledger_id, input.place_of_supply, input.lines},
                         "Invalid order date"));
  // Takes the place of supply from the checked document, not the input, so the stored place is the
  // one the tax was split for. The last field is the source quotation, absent for an order entered
  // directly.
  const SalesOrderHeader header{input.financial_year_id, input.order_date,  input.customer_ledger_id,
                                input.expected_delivery_date, doc.place_of_supply, input.terms,
                                input.narration,       std::nullopt};
  const std::string id = TRY(insert_sales_order(conn, company_id, scope.year_start, header, doc.lines, doc.totals));
  return load_sales_order(conn, id);
}

// The two changing commands are bound with writes, which gives the several inserts of a create one
// transaction. Cancelling needs the Edit grant, not Create.
void register_sales_order(Registry& registry) {
  bind_company_command(registry, "create_sales_order", &create_sales_order,
                       {.grant = Grant{Module::Sales, Action::Create}, .writes = true});
  const CompanyCommand view{.grant = Grant{Module::Sales, Action::View}};
  bind_company_list(registry, "list_sales_orders", &query_sales_orders, view);
  bind_company_command(registry, "get_sales_order", &get_sales_order, view);
  bind_company_command(registry, "cancel_sales_order", &cancel_sales_order,
                       {.grant = Grant{Module::Sales, Action::Edit}, .writes = true});
}

}  // namespace korva
