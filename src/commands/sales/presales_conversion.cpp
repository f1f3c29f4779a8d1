#include "commands/sales/presales_conversion.h"
#include "commands/sales/register.h"

#include <algorithm>
#include <optional>
#include <set>

#include "commands/sales/quotation.h"
#include "commands/sales/sales_invoice.h"
#include "commands/sales/sales_order.h"
#include "core/timestamp.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace {

constexpr std::string_view kQuotationYear =
    "SELECT financial_year_id FROM quotations WHERE id = ?1 AND company_id = ?2";
constexpr std::string_view kOrderYear = "SELECT financial_year_id FROM sales_orders WHERE id = ?1 AND company_id = ?2";

// The lines with the rate they were priced at, which the quotation's record
// leaves out: an order copies them as they are.
constexpr std::string_view kQuotationLinesAsStored =
    "SELECT item_id, quantity_scaled, rate_paise, discount_paise, taxable_paise, gst_rate_basis_points,"
    " cgst_paise, sgst_paise, igst_paise FROM quotation_lines WHERE quotation_id = ?1 ORDER BY line_order";

// A quotation line as stored, read by column name.
struct QuotationLineRow {
  std::string item_id;
  Quantity quantity_scaled;
  Money rate_paise;
  Money discount_paise;
  Money taxable_paise;
  std::optional<Rate> gst_rate_basis_points;
  Money cgst_paise;
  Money sgst_paise;
  Money igst_paise;
};
KORVA_RECORD(QuotationLineRow, FIELD(item_id), FIELD(quantity_scaled), FIELD(rate_paise), FIELD(discount_paise),
             FIELD(taxable_paise), FIELD_OPTIONAL(gst_rate_basis_points), FIELD(cgst_paise), FIELD(sgst_paise),
             FIELD(igst_paise))

// Only a quotation not yet converted is marked: no row changed means another
// conversion came first, and the whole conversion is refused.
constexpr std::string_view kMarkQuotationOrdered =
    "UPDATE quotations SET status = 'CONVERTED', converted_sales_order_id = ?1, updated_at = ?2"
    " WHERE id = ?3 AND status <> 'CONVERTED'";
constexpr std::string_view kMarkQuotationInvoiced =
    "UPDATE quotations SET status = 'CONVERTED', converted_voucher_id = ?1, updated_at = ?2"
    " WHERE id = ?3 AND status <> 'CONVERTED'";

constexpr std::string_view kAddInvoiced =
    "UPDATE sales_order_lines SET invoiced_quantity_scaled = invoiced_quantity_scaled + ?1 WHERE id = ?2";
constexpr std::string_view kOrderQuantities =
    "SELECT COALESCE(SUM(quantity_scaled), 0), COALESCE(SUM(invoiced_quantity_scaled), 0)"
    " FROM sales_order_lines WHERE sales_order_id = ?1";
constexpr std::string_view kSetOrderStatus = "UPDATE sales_orders SET status = ?1, updated_at = ?2 WHERE id = ?3";

constexpr std::string_view kAlreadyConverted = "This quotation has already been converted";

// Where a conversion books, found in this order behind the binding's gate
// with the SALES grant: for an invoice, that it is to be posted; the source in
// the company (NotFound `missing`), whose year is the new document's; then
// the master side of that year.
constexpr ConversionSource kQuotationSource{kQuotationYear, "Quotation not found"};
constexpr ConversionSource kOrderSource{kOrderYear, "Sales order not found"};

Result<QuotationDetail> load_convertible_quotation(const db::Connection& conn, std::string_view id) {
  QuotationDetail q = TRY(load_quotation(conn, id));
  if (codec::enum_from_name<QuotationStatus>(q.quotation.status) == QuotationStatus::Converted)
    return validation_error(std::string(kAlreadyConverted));
  return q;
}

Status mark_quotation(const db::Connection& conn, std::string_view sql, std::string_view made_id,
                      std::string_view quotation_id) {
  if (TRY(conn.execute(sql, {made_id, now_rfc3339(), quotation_id})) == 0)
    return validation_error(std::string(kAlreadyConverted));
  return {};
}

Result<std::vector<PricedDocumentLine>> quotation_lines_as_stored(const db::Connection& conn, std::string_view id) {
  std::vector<QuotationLineRow> rows = TRY(conn.query_all<QuotationLineRow>(kQuotationLinesAsStored, {id}));
  std::vector<PricedDocumentLine> lines;
  lines.reserve(rows.size());
  for (QuotationLineRow& r : rows)
    lines.push_back(PricedDocumentLine{std::move(r.item_id), r.quantity_scaled, r.rate_paise, r.discount_paise,
                                       r.taxable_paise, r.gst_rate_basis_points,
                                       GstSplit{r.cgst_paise, r.sgst_paise, r.igst_paise}});
  return lines;
}

// What an invoice made from a quotation or an order takes from its source's
// header: the source's date and number, no freight, no advance.
NewSalesInvoiceInput invoice_header(std::string financial_year_id, const std::string& date,
                                    std::string customer_ledger_id, const std::optional<std::string>& place_of_supply,
                                    std::string number, std::optional<std::string> narration, std::string status) {
  NewSalesInvoiceInput in;
  in.financial_year_id = std::move(financial_year_id);
  in.voucher_date = date;
  in.customer_ledger_id = std::move(customer_ledger_id);
  in.place_of_supply = place_of_supply.value_or("");
  in.reference_number = std::move(number);
  in.reference_date = date;
  in.narration = std::move(narration);
  in.status = std::move(status);
  return in;
}

SalesLineInput invoice_line(std::string item_id, Quantity quantity, Money rate, Money discount) {
  return {std::move(item_id), quantity, rate, /*already_delivered=*/false, discount, /*rate_is_inclusive=*/false};
}

// ---- fulfilment ----

std::string pending_refusal(int64_t wanted, int64_t pending, int64_t ordered, int64_t invoiced) {
  return "Cannot invoice " + std::to_string(wanted) + " \u2014 only " + std::to_string(pending) +
         " remains pending for this line (ordered " + std::to_string(ordered) + ", already invoiced " +
         std::to_string(invoiced) + ")";
}

// The line's discount in proportion to the quantity invoiced now, rounded
// down each time, so invoicing in parts can leave a few paise of it unused.
Money discount_share(Quantity quantity, const SalesOrderLine& line) {
  if (line.quantity_scaled < Quantity(1)) return Money(0);
  const __int128 share = static_cast<__int128>(quantity.milli()) * line.discount_paise.paise() /
                         line.quantity_scaled.milli();
  return Money(static_cast<int64_t>(share));  // quantity <= ordered: never above the discount
}

// The invoice lines of a request, in request order, judged against the order
// as it stands; the first refusal wins.
Result<std::vector<SalesLineInput>> fulfilment_lines(const SalesOrderDetail& order,
                                                     const std::vector<FulfillmentLineInput>& request) {
  if (codec::enum_from_name<SalesOrderStatus>(order.order.status) == SalesOrderStatus::Cancelled)
    return validation_error("Cannot invoice a cancelled sales order");
  if (request.empty()) return validation_error("At least one line must be selected to invoice");
  std::vector<SalesLineInput> lines;
  std::set<std::string> named;
  for (const FulfillmentLineInput& entry : request) {
    const auto line = std::ranges::find(order.lines, entry.sales_order_line_id, &SalesOrderLine::id);
    if (line == order.lines.end()) return not_found_error("Sales order line not found");
    // Each entry is judged against the stored quantities alone, so a line
    // named twice could be invoiced beyond what was ordered.
    if (!named.insert(entry.sales_order_line_id).second)
      return validation_error("Sales order line " + entry.sales_order_line_id + " is listed more than once");
    if (entry.quantity_scaled < Quantity(1)) return validation_error("Invoiced quantity must be positive");
    const int64_t ordered = line->quantity_scaled.milli();
    const int64_t invoiced = line->invoiced_quantity_scaled.milli();
    const int64_t pending = ordered - invoiced;
    if (entry.quantity_scaled.milli() > pending)
      return validation_error(pending_refusal(entry.quantity_scaled.milli(), pending, ordered, invoiced));
    const Money discount = discount_share(entry.quantity_scaled, *line);
    lines.push_back(invoice_line(line->item_id, entry.quantity_scaled, line->rate_paise, discount));
  }
  return lines;
}

// The order's side of a fulfilment, in the conversion's transaction: the
// request judged again against the order as it now stands (a conversion
// committed since the first look counts), the invoiced quantities raised,
// and the status taken from all the lines.
Status record_fulfilment(const db::Connection& conn, std::string_view order_id,
                         const std::vector<FulfillmentLineInput>& request) {
  const SalesOrderDetail order = TRY(load_sales_order(conn, order_id));
  TRY(fulfilment_lines(order, request));
  for (const FulfillmentLineInput& entry : request)
    TRY(conn.execute(kAddInvoiced, {entry.quantity_scaled, entry.sales_order_line_id}));
  const auto [ordered, invoiced] =
      TRY(conn.query_one(kOrderQuantities, {order_id}, [](const db::Row& r) -> Result<std::pair<int64_t, int64_t>> {
        return std::pair(TRY(r.i64(0)), TRY(r.i64(1)));
      }));
  const SalesOrderStatus status =
      invoiced < ordered ? SalesOrderStatus::PartiallyFulfilled : SalesOrderStatus::Fulfilled;
  TRY(conn.execute(kSetOrderStatus, {codec::enum_name(status), now_rfc3339(), order_id}));
  return {};
}

// ---- commands ----

// Each in the binding's write transaction: the source's side (marked, or its
// fulfilment recorded) is written after the new document, and a refusal there
// rolls the whole conversion back.
Result<SalesOrderDetail> convert_quotation_to_sales_order(AppState& state, const db::Connection& conn,
                                                          std::string_view company_id, const std::string& id,
                                                          std::optional<std::string> expected_delivery_date) {
  ConversionScope at = TRY(read_conversion_scope(state, conn, company_id, id, kQuotationSource, std::nullopt));
  const QuotationDetail q = TRY(load_convertible_quotation(conn, id));
  const std::vector<PricedDocumentLine> lines = TRY(quotation_lines_as_stored(conn, id));
  const Quotation& h = q.quotation;
  const SalesOrderHeader header{std::move(at.year), h.quotation_date, h.customer_ledger_id,
                                std::move(expected_delivery_date), h.place_of_supply, h.terms,
                                h.narration, id};
  const DocumentTotals totals{h.taxable_paise, h.cgst_paise, h.sgst_paise, h.igst_paise, h.grand_total_paise};
  const std::string order_id = TRY(insert_sales_order(conn, company_id, at.scope.year_start, header, lines, totals));
  TRY_OK(mark_quotation(conn, kMarkQuotationOrdered, order_id, id));
  return load_sales_order(conn, order_id);
}

Result<SalesInvoiceResult> convert_quotation_to_sales_invoice(AppState& state, const db::Connection& conn,
                                                              std::string_view company_id, const std::string& id,
                                                              const std::string& invoice_status) {
  const ConversionScope at = TRY(read_conversion_scope(state, conn, company_id, id, kQuotationSource, invoice_status));
  const QuotationDetail q = TRY(load_convertible_quotation(conn, id));
  const Quotation& h = q.quotation;
  NewSalesInvoiceInput input = invoice_header(at.year, h.quotation_date, h.customer_ledger_id, h.place_of_supply,
                                              h.quotation_number, h.narration, invoice_status);
  for (const QuotationLine& l : q.lines)
    input.lines.push_back(invoice_line(l.item_id, l.quantity_scaled, l.rate_paise, l.discount_paise));
  SalesInvoiceResult invoice = TRY(create_sales_invoice_impl(conn, at.scope, input, std::nullopt));
  TRY_OK(mark_quotation(conn, kMarkQuotationInvoiced, invoice.voucher.header.id, id));
  return invoice;
}

Result<SalesInvoiceResult> convert_sales_order_to_invoice(AppState& state, const db::Connection& conn,
                                                          std::string_view company_id, const std::string& id,
                                                          std::vector<FulfillmentLineInput> request,
                                                          const std::string& invoice_status) {
  const ConversionScope at = TRY(read_conversion_scope(state, conn, company_id, id, kOrderSource, invoice_status));
  const SalesOrderDetail order = TRY(load_sales_order(conn, id));
  const SalesOrder& h = order.order;
  NewSalesInvoiceInput input = invoice_header(at.year, h.order_date, h.customer_ledger_id, h.place_of_supply,
                                              h.order_number, h.narration, invoice_status);
  input.lines = TRY(fulfilment_lines(order, request));
  SalesInvoiceResult invoice = TRY(create_sales_invoice_impl(conn, at.scope, input, std::nullopt));
  TRY_OK(record_fulfilment(conn, id, request));
  return invoice;
}

}  // namespace

void register_presales_conversion(Registry& registry) {
  bind_company_command(registry, "convert_quotation_to_sales_order", &convert_quotation_to_sales_order,
                       {.grant = Grant{Module::Sales, Action::Create}, .writes = true});
  bind_company_command(registry, "convert_quotation_to_sales_invoice", &convert_quotation_to_sales_invoice,
                       {.grant = Grant{Module::Sales, Action::Post}, .writes = true});
  bind_company_command(registry, "convert_sales_order_to_invoice", &convert_sales_order_to_invoice,
                       {.grant = Grant{Module::Sales, Action::Post}, .writes = true});
}

}  // namespace korva
