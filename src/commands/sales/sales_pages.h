// The paged lists of the sales side for the screens: the sales invoices and
// the credit and debit notes (a page of the voucher lists, voucher_page.h),
// the quotations and the sales orders (a page of the trade documents,
// list_page_documents.h). Each whole list stays as its callers know it.
#pragma once

#include <string>
#include <string_view>

#include "codec/record.h"
#include "commands/sales/quotation.h"
#include "commands/sales/sales_invoice.h"
#include "commands/sales/sales_order.h"
#include "commands/vouchers/simple_voucher_pages.h"
#include "commands/vouchers/voucher_page.h"
#include "db/list_page_documents.h"

namespace korva {

using SalesInvoicePage = Page<SalesInvoiceRow>;
KORVA_RECORD(SalesInvoicePage, FIELD(rows), FIELD_OPTIONAL(next_cursor))
using QuotationPage = Page<Quotation>;
KORVA_RECORD(QuotationPage, FIELD(rows), FIELD_OPTIONAL(next_cursor))
using SalesOrderPage = Page<SalesOrder>;
KORVA_RECORD(SalesOrderPage, FIELD(rows), FIELD_OPTIONAL(next_cursor))

Result<SalesInvoicePage> list_sales_invoices_page(const db::Connection& conn, std::string_view company_id,
                                                  const VoucherListFilter& filter, const PageRequest& page);
Result<VoucherSummaryPage> list_notes_page(const db::Connection& conn, std::string_view company_id,
                                           const std::string& voucher_type, const VoucherListFilter& filter,
                                           const PageRequest& page);
Result<QuotationPage> list_quotations_page(const db::Connection& conn, std::string_view company_id,
                                           const DocumentListFilter& filter, const PageRequest& page);
Result<SalesOrderPage> list_sales_orders_page(const db::Connection& conn, std::string_view company_id,
                                              const DocumentListFilter& filter, const PageRequest& page);

}  // namespace korva
