// The paged lists of the purchase side for the screens: the purchase
// invoices (a page of the voucher lists, voucher_page.h), the purchase
// orders and the goods notes, delivery and receipt (a page of the trade
// documents, list_page_documents.h). Each whole list stays as its callers
// know it.
#pragma once

#include <string_view>

#include "codec/record.h"
#include "commands/purchase/goods_note.h"
#include "commands/purchase/purchase_invoice.h"
#include "commands/purchase/purchase_order.h"
#include "commands/vouchers/voucher_page.h"
#include "db/list_page_documents.h"

namespace korva {

using PurchaseInvoicePage = Page<PurchaseInvoiceRow>;
KORVA_RECORD(PurchaseInvoicePage, FIELD(rows), FIELD_OPTIONAL(next_cursor))
using PurchaseOrderPage = Page<PurchaseOrder>;
KORVA_RECORD(PurchaseOrderPage, FIELD(rows), FIELD_OPTIONAL(next_cursor))
using DeliveryNotePage = Page<DeliveryNote>;
KORVA_RECORD(DeliveryNotePage, FIELD(rows), FIELD_OPTIONAL(next_cursor))
using ReceiptNotePage = Page<ReceiptNote>;
KORVA_RECORD(ReceiptNotePage, FIELD(rows), FIELD_OPTIONAL(next_cursor))

Result<PurchaseInvoicePage> list_purchase_invoices_page(const db::Connection& conn, std::string_view company_id,
                                                        const VoucherListFilter& filter, const PageRequest& page);
Result<PurchaseOrderPage> list_purchase_orders_page(const db::Connection& conn, std::string_view company_id,
                                                    const DocumentListFilter& filter, const PageRequest& page);
Result<DeliveryNotePage> list_delivery_notes_page(const db::Connection& conn, std::string_view company_id,
                                                  const DocumentListFilter& filter, const PageRequest& page);
Result<ReceiptNotePage> list_receipt_notes_page(const db::Connection& conn, std::string_view company_id,
                                                const DocumentListFilter& filter, const PageRequest& page);

}  // namespace korva
