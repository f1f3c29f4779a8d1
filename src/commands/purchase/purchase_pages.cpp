/*
 * Serves one page at a time of purchase invoices, purchase orders, delivery notes and receipt
 * notes. The SQL and the field descriptions are built once as namespace constants, and each list
 * function hands its own constant, with the caller's filter and page request, to a shared pager.
 * Invoices go through the voucher pager and take a voucher filter; the other three go through the
 * document pager and take a document filter. Registration ties each function to its command name
 * and the VIEW permission it needs.
 */
#include "commands/purchase/purchase_pages.h"

#include "commands/purchase/register.h"
#include "commands/vouchers/voucher_list_sql.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace {

const VoucherPageSql kPurchaseInvoicePage = voucher_page_sqls(kPurchaseInvoiceRowsFrom);

// The date and number are named twice, as SQL columns and as struct members, and both must mean
// the same field. The status names come from the enum, so a status added there reaches this list
// without an edit here.
const DocumentList<PurchaseOrder> kPurchaseOrderList{
    document_page_sql("purchase_orders", "order_date", "order_number", "supplier_ledger_id"),
    &PurchaseOrder::order_date, &PurchaseOrder::order_number, codec::enum_names<PurchaseOrderStatus>()};
// The party column here is the customer's ledger, where the other two document lists use the
// supplier's; the status names are shared with receipt notes.
const DocumentList<DeliveryNote> kDeliveryNoteList{
    document_page_sql("delivery_notes", "delivery_date", "delivery_note_number", "customer_ledger_id"),
    &DeliveryNote::delivery_date, &DeliveryNote::delivery_note_number, codec::enum_names<GoodsNoteStatus>()};
const DocumentList<ReceiptNote> kReceiptNoteList{
    document_page_sql("receipt_notes", "receipt_date", "receipt_note_number", "supplier_ledger_id"),
    &ReceiptNote::receipt_date, &ReceiptNote::receipt_note_number, codec::enum_names<GoodsNoteStatus>()};

}  // namespace

Result<PurchaseInvoicePage> list_purchase_invoices_page(const db::Connection& conn, std::string_view company_id,
                                                        const VoucherListFilter& filter, const PageRequest& page) {
  // The row type is spelled out because the SQL constant does not carry it, unlike the typed
  // DocumentList constants below.
  return voucher_page<PurchaseInvoiceRow>(conn, company_id, kPurchaseInvoicePage, "PURCHASE", filter, page);
}

Result<PurchaseOrderPage> list_purchase_orders_page(const db::Connection& conn, std::string_view company_id,
                                                    const DocumentListFilter& filter, const PageRequest& page) {
  return document_page(conn, company_id, kPurchaseOrderList, filter, page);
}

Result<DeliveryNotePage> list_delivery_notes_page(const db::Connection& conn, std::string_view company_id,
                                                  const DocumentListFilter& filter, const PageRequest& page) {
  return document_page(conn, company_id, kDeliveryNoteList, filter, page);
}

Result<ReceiptNotePage> list_receipt_notes_page(const db::Connection& conn, std::string_view company_id,
                                                const DocumentListFilter& filter, const PageRequest& page) {
  return document_page(conn, company_id, kReceiptNoteList, filter, page);
}

void register_purchase_pages(Registry& registry) {
  // Neither binding sets writes, as these commands only read.
  const CompanyCommand purchase_view{.grant = Grant{Module::Purchase, Action::View}};
  const CompanyCommand sales_view{.grant = Grant{Module::Sales, Action::View}};
  bind_company_command(registry, "list_purchase_invoices_page", &list_purchase_invoices_page, purchase_view);
  bind_company_command(registry, "list_purchase_orders_page", &list_purchase_orders_page, purchase_view);
  // A delivery note is a sales document, kept beside the receipt note it mirrors.
  bind_company_command(registry, "list_delivery_notes_page", &list_delivery_notes_page, sales_view);
  bind_company_command(registry, "list_receipt_notes_page", &list_receipt_notes_page, purchase_view);
}

}  // namespace korva
