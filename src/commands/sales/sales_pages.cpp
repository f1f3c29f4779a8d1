/*
 * Serves sales invoices, credit and debit notes, quotations and sales orders one page at a time,
 * and registers a command for each list. The list functions hold no SQL of their own: they pass a
 * constant built from shared query text to voucher_page for the two voucher lists, or to
 * document_page for the two trade documents. Three commands are bound with a fixed SALES VIEW
 * grant, while the notes command is bound with a function that picks the grant from the requested
 * voucher type.
 */
#include "commands/sales/sales_pages.h"

#include "commands/sales/register.h"
#include "commands/vouchers/voucher_list_sql.h"
#include "dispatch/command_binding.h"
#include "engine/voucher_records.h"

namespace korva {

namespace {

const VoucherPageSql kSalesInvoicePage = voucher_page_sqls(kSalesInvoiceRowsFrom);
const VoucherPageSql kNoteSummaryPage = voucher_page_sqls(kNoteSummariesFrom);

// The date and number columns named for the SQL and the two member pointers stand for the same
// pair of fields, so a change to one needs the same change to the other.
const DocumentList<Quotation> kQuotationList{
    document_page_sql("quotations", "quotation_date", "quotation_number", "customer_ledger_id"),
    &Quotation::quotation_date, &Quotation::quotation_number, codec::enum_names<QuotationStatus>()};
const DocumentList<SalesOrder> kSalesOrderList{
    document_page_sql("sales_orders", "order_date", "order_number", "customer_ledger_id"), &SalesOrder::order_date,
    &SalesOrder::order_number, codec::enum_names<SalesOrderStatus>()};

// The notes' page lists only the two note types, each under its own VIEW.
Result<std::optional<Grant>> note_page_grant(const db::Connection&, std::string_view, const std::string& voucher_type,
                                             const VoucherListFilter&, const PageRequest&) {
  // An unknown name decodes to an empty optional, which differs from both note types, so the test
  // below refuses it along with the other voucher types.
  const std::optional<VoucherType> type = codec::enum_from_name<VoucherType>(voucher_type);
  if (type != VoucherType::CreditNote && type != VoucherType::DebitNote)
    return validation_error("Voucher type must be CREDIT_NOTE or DEBIT_NOTE");
  return TRY(voucher_type_grant(voucher_type, Action::View));
}

}  // namespace

Result<SalesInvoicePage> list_sales_invoices_page(const db::Connection& conn, std::string_view company_id,
                                                  const VoucherListFilter& filter, const PageRequest& page) {
  return voucher_page<SalesInvoiceRow>(conn, company_id, kSalesInvoicePage, "SALES", filter, page);
}

Result<VoucherSummaryPage> list_notes_page(const db::Connection& conn, std::string_view company_id,
                                           const std::string& voucher_type, const VoucherListFilter& filter,
                                           const PageRequest& page) {
  return voucher_page<VoucherSummary>(conn, company_id, kNoteSummaryPage, voucher_type, filter, page);
}

Result<QuotationPage> list_quotations_page(const db::Connection& conn, std::string_view company_id,
                                           const DocumentListFilter& filter, const PageRequest& page) {
  return document_page(conn, company_id, kQuotationList, filter, page);
}

Result<SalesOrderPage> list_sales_orders_page(const db::Connection& conn, std::string_view company_id,
                                              const DocumentListFilter& filter, const PageRequest& page) {
  return document_page(conn, company_id, kSalesOrderList, filter, page);
}

void register_sales_pages(Registry& registry) {
  const CompanyCommand sales_view{.grant = Grant{Module::Sales, Action::View}};
  bind_company_command(registry, "list_sales_invoices_page", &list_sales_invoices_page, sales_view);
  // The options stay empty because no single grant fits both note types; note_page_grant works it
  // out per request.
  bind_company_command(registry, "list_notes_page", &list_notes_page, {}, &note_page_grant);
  bind_company_command(registry, "list_quotations_page", &list_quotations_page, sales_view);
  bind_company_command(registry, "list_sales_orders_page", &list_sales_orders_page, sales_view);
}

}  // namespace korva
