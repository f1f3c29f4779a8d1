// The paged forms of the voucher and master lists, for the screens.
//
// Each whole list (`list_sales_invoices`, `list_ledgers`, …) stays as its
// callers know it; the screens read these instead, a page at a time through
// the shared keyset of list_page.h, with a search text and their filters:
//   list_sales_invoices_page, list_purchase_invoices_page,
//   list_notes_page, list_simple_vouchers_page   (VoucherListFilter)
//   list_ledgers_page                             (LedgerFilter)
//   list_parties_page                             (PartyListFilter)
//   list_items_page                               (ItemFilter)
//   list_quotations_page, list_sales_orders_page, list_purchase_orders_page,
//   list_delivery_notes_page, list_receipt_notes_page   (DocumentListFilter)
//   list_einvoices_page, list_eway_bills_page         (ComplianceDocumentFilter)
//   list_compliance_jobs_page                         (ComplianceJobFilter)
//   list_notification_jobs_page                       (NotificationJobFilter)
//   list_bank_statement_lines_page                    (BankStatementLineFilter)
//   list_itc_records_page                             (ItcRecordFilter)
// A voucher page is in its whole list's order (newest date first, then the
// higher number, then the id) and its search matches the voucher number, the
// reference number or the name of any ledger on the voucher. A trade
// document's page is in the same order by its own date and number, and its
// search matches the document number or the party's name. A master page is
// by name ignoring case, then the id; the party page holds the ledgers of
// every party kind in that one order. A compliance document's page is newest
// first by when it was written, then the id, as its whole list; its search
// matches the document's own numbers or its voucher's number. The compliance
// and notification jobs are in the same order; their search matches the
// voucher's number (and a notification's reference). A bank ledger's
// statement lines are newest date first, then the latest import, then the
// id, as their whole list, and the search matches the description or the
// reference. A period's ITC records are by invoice date, number, supplier
// GSTIN and id, as their whole list, each with its reasons worked out; the
// search matches the invoice number or the supplier's GSTIN.
#pragma once

#include <optional>
#include <string>

#include "codec/record.h"
#include "commands/imports/bank_import.h"
#include "commands/compliance/compliance_records.h"
#include "commands/compliance/einvoice_records.h"
#include "commands/purchase/goods_note.h"
#include "commands/inventory/item.h"
#include "commands/masters/ledger.h"
#include "db/list_page.h"
#include "commands/notifications/notification_queue.h"
#include "commands/purchase/purchase_invoice.h"
#include "commands/purchase/purchase_order.h"
#include "commands/sales/quotation.h"
#include "commands/sales/sales_invoice.h"
#include "commands/sales/sales_order.h"
#include "commands/vouchers/simple_voucher.h"
#include "engine/voucher_records.h"
#include "reports/itc_reconciliation.h"

namespace korva {

// The voucher lists' filter: a search text, an inclusive date range and one
// status; each is absent for none.
struct VoucherListFilter {
  std::optional<std::string> search;
  std::optional<std::string> from_date;
  std::optional<std::string> to_date;
  std::optional<VoucherStatus> status;
};
KORVA_RECORD(VoucherListFilter, FIELD_DEFAULT_NONE(search), FIELD_DEFAULT_NONE(from_date),
             FIELD_DEFAULT_NONE(to_date), FIELD_DEFAULT_NONE(status))

// The parties screen's filter: a search over the name, GSTIN and phone; the
// customers (customers and parties of both kinds) or the suppliers (likewise);
// registered for GST or not; one status. Each is absent for none.
enum class PartyKind { Customers, Suppliers };
KORVA_ENUM_NAMES(PartyKind, {PartyKind::Customers, "CUSTOMERS"}, {PartyKind::Suppliers, "SUPPLIERS"})

struct PartyListFilter {
  std::optional<std::string> search;
  std::optional<PartyKind> kind;
  std::optional<bool> gst_registered;
  std::optional<std::string> status;
};
KORVA_RECORD(PartyListFilter, FIELD_DEFAULT_NONE(search), FIELD_DEFAULT_NONE(kind), FIELD_DEFAULT_NONE(gst_registered),
             FIELD_DEFAULT_NONE(status))

// The trade documents' filter: as the vouchers', with the document's own
// status text (each document has its own set; another is refused).
struct DocumentListFilter {
  std::optional<std::string> search;
  std::optional<std::string> from_date;
  std::optional<std::string> to_date;
  std::optional<std::string> status;
};
KORVA_RECORD(DocumentListFilter, FIELD_DEFAULT_NONE(search), FIELD_DEFAULT_NONE(from_date),
             FIELD_DEFAULT_NONE(to_date), FIELD_DEFAULT_NONE(status))

// The e-Invoice and e-Way Bill lists' filter: a search text and one status
// ("GENERATED" or "CANCELLED"); each is absent for none.
struct ComplianceDocumentFilter {
  std::optional<std::string> search;
  std::optional<std::string> status;
};
KORVA_RECORD(ComplianceDocumentFilter, FIELD_DEFAULT_NONE(search), FIELD_DEFAULT_NONE(status))

// The compliance jobs' filter: a search text, the document type ("EINVOICE"
// or "EWAYBILL") and one job status; each is absent for none.
struct ComplianceJobFilter {
  std::optional<std::string> search;
  std::optional<std::string> compliance_type;
  std::optional<std::string> status;
};
KORVA_RECORD(ComplianceJobFilter, FIELD_DEFAULT_NONE(search), FIELD_DEFAULT_NONE(compliance_type),
             FIELD_DEFAULT_NONE(status))

// The notification jobs' filter: a search text, the event type, the channel
// ("WHATSAPP" or "EMAIL") and one job status; each is absent for none.
struct NotificationJobFilter {
  std::optional<std::string> search;
  std::optional<std::string> event_type;
  std::optional<std::string> channel;
  std::optional<std::string> status;
};
KORVA_RECORD(NotificationJobFilter, FIELD_DEFAULT_NONE(search), FIELD_DEFAULT_NONE(event_type),
             FIELD_DEFAULT_NONE(channel), FIELD_DEFAULT_NONE(status))

// A bank ledger's statement lines' filter: a search text and one status.
struct BankStatementLineFilter {
  std::optional<std::string> search;
  std::optional<BankLineStatus> status;
};
KORVA_RECORD(BankStatementLineFilter, FIELD_DEFAULT_NONE(search), FIELD_DEFAULT_NONE(status))

// A period's ITC records' filter: a search text and one match status.
struct ItcRecordFilter {
  std::optional<std::string> search;
  std::optional<std::string> match_status;
};
KORVA_RECORD(ItcRecordFilter, FIELD_DEFAULT_NONE(search), FIELD_DEFAULT_NONE(match_status))

using SalesInvoicePage = Page<SalesInvoiceRow>;
KORVA_RECORD(SalesInvoicePage, FIELD(rows), FIELD_OPTIONAL(next_cursor))
using PurchaseInvoicePage = Page<PurchaseInvoiceRow>;
KORVA_RECORD(PurchaseInvoicePage, FIELD(rows), FIELD_OPTIONAL(next_cursor))
using VoucherSummaryPage = Page<VoucherSummary>;
KORVA_RECORD(VoucherSummaryPage, FIELD(rows), FIELD_OPTIONAL(next_cursor))
using LedgerPage = Page<Ledger>;
KORVA_RECORD(LedgerPage, FIELD(rows), FIELD_OPTIONAL(next_cursor))
using ItemPage = Page<Item>;
KORVA_RECORD(ItemPage, FIELD(rows), FIELD_OPTIONAL(next_cursor))
using QuotationPage = Page<Quotation>;
KORVA_RECORD(QuotationPage, FIELD(rows), FIELD_OPTIONAL(next_cursor))
using SalesOrderPage = Page<SalesOrder>;
KORVA_RECORD(SalesOrderPage, FIELD(rows), FIELD_OPTIONAL(next_cursor))
using PurchaseOrderPage = Page<PurchaseOrder>;
KORVA_RECORD(PurchaseOrderPage, FIELD(rows), FIELD_OPTIONAL(next_cursor))
using DeliveryNotePage = Page<DeliveryNote>;
KORVA_RECORD(DeliveryNotePage, FIELD(rows), FIELD_OPTIONAL(next_cursor))
using ReceiptNotePage = Page<ReceiptNote>;
KORVA_RECORD(ReceiptNotePage, FIELD(rows), FIELD_OPTIONAL(next_cursor))
using EinvoicePage = Page<EinvoiceRecord>;
KORVA_RECORD(EinvoicePage, FIELD(rows), FIELD_OPTIONAL(next_cursor))
using EwayBillPage = Page<EwayBillRecord>;
KORVA_RECORD(EwayBillPage, FIELD(rows), FIELD_OPTIONAL(next_cursor))
using ComplianceJobPage = Page<ComplianceJob>;
KORVA_RECORD(ComplianceJobPage, FIELD(rows), FIELD_OPTIONAL(next_cursor))
using NotificationJobPage = Page<NotificationJob>;
KORVA_RECORD(NotificationJobPage, FIELD(rows), FIELD_OPTIONAL(next_cursor))
using BankStatementLinePage = Page<BankStatementLine>;
KORVA_RECORD(BankStatementLinePage, FIELD(rows), FIELD_OPTIONAL(next_cursor))
using ItcRecordPage = Page<ItcRecord>;
KORVA_RECORD(ItcRecordPage, FIELD(rows), FIELD_OPTIONAL(next_cursor))

// ---- the paged commands, bound as they are named ----

Result<SalesInvoicePage> list_sales_invoices_page(const db::Connection& conn, std::string_view company_id,
                                                  const VoucherListFilter& filter, const PageRequest& page);
Result<PurchaseInvoicePage> list_purchase_invoices_page(const db::Connection& conn, std::string_view company_id,
                                                        const VoucherListFilter& filter, const PageRequest& page);
Result<VoucherSummaryPage> list_notes_page(const db::Connection& conn, std::string_view company_id,
                                           const std::string& voucher_type, const VoucherListFilter& filter,
                                           const PageRequest& page);
Result<VoucherSummaryPage> list_simple_vouchers_page(const db::Connection& conn, std::string_view company_id,
                                                     const std::string& voucher_type,
                                                     const VoucherListFilter& filter, const PageRequest& page);
Result<LedgerPage> list_ledgers_page(const db::Connection& conn, std::string_view company_id,
                                     const LedgerFilter& filter, const PageRequest& page);
Result<LedgerPage> list_parties_page(const db::Connection& conn, std::string_view company_id,
                                     const PartyListFilter& filter, const PageRequest& page);
Result<ItemPage> list_items_page(const db::Connection& conn, std::string_view company_id, const ItemFilter& filter,
                                 const PageRequest& page);
Result<QuotationPage> list_quotations_page(const db::Connection& conn, std::string_view company_id,
                                           const DocumentListFilter& filter, const PageRequest& page);
Result<SalesOrderPage> list_sales_orders_page(const db::Connection& conn, std::string_view company_id,
                                              const DocumentListFilter& filter, const PageRequest& page);
Result<PurchaseOrderPage> list_purchase_orders_page(const db::Connection& conn, std::string_view company_id,
                                                    const DocumentListFilter& filter, const PageRequest& page);
Result<DeliveryNotePage> list_delivery_notes_page(const db::Connection& conn, std::string_view company_id,
                                                  const DocumentListFilter& filter, const PageRequest& page);
Result<ReceiptNotePage> list_receipt_notes_page(const db::Connection& conn, std::string_view company_id,
                                                const DocumentListFilter& filter, const PageRequest& page);

Result<EinvoicePage> list_einvoices_page(const db::Connection& conn, std::string_view company_id,
                                         const ComplianceDocumentFilter& filter, const PageRequest& page);
Result<EwayBillPage> list_eway_bills_page(const db::Connection& conn, std::string_view company_id,
                                          const ComplianceDocumentFilter& filter, const PageRequest& page);
Result<ComplianceJobPage> list_compliance_jobs_page(const db::Connection& conn, std::string_view company_id,
                                                    const ComplianceJobFilter& filter, const PageRequest& page);
Result<NotificationJobPage> list_notification_jobs_page(const db::Connection& conn, std::string_view company_id,
                                                        const NotificationJobFilter& filter, const PageRequest& page);
Result<BankStatementLinePage> list_bank_statement_lines_page(const db::Connection& conn, std::string_view company_id,
                                                             const std::string& bank_ledger_id,
                                                             const BankStatementLineFilter& filter,
                                                             const PageRequest& page);
Result<ItcRecordPage> list_itc_records_page(const db::Connection& conn, std::string_view company_id,
                                            const std::string& source_period, const ItcRecordFilter& filter,
                                            const PageRequest& page);

}  // namespace korva
