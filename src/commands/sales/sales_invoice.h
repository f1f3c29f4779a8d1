// Sales invoices: create, edit (posted only), read, list, the advance an
// invoice applied; the one way a sales invoice comes into the books.
//
// create_sales_invoice_impl checks the party and the advance, lets the
// builder (sales_invoice_builder.h) compute the voucher and posts it through
// the engine with the invoice hook, which writes the freight row, opens the
// invoice's bill and applies the customer's advance inside the posting's
// transaction, re-reading the advance there. Negative stock is never allowed
// for a sales invoice, whatever the company's setting. The Team Mode server,
// the conversions and the imports call the impl, not the command.
//
// create_sales_invoice, refusals in order:
//   "Server connection is required to post this voucher." (Team Mode client)
//   "Company <id> not found", "Authentication required.", "You do not have access to this company.",
//   "You do not have permission to <POST|CREATE> SALES." (POST only for status exactly "POSTED"),
//   "Financial year not found"; the company file's opening; then the impl:
//   "Invoice must have at least one line", NotFound "Ledger <id> not found",
//   "Selected ledger is not a Customer/Both party", "Advance applied cannot be negative",
//   "Advance can only be applied when posting the invoice, not saving a draft",
//   "Advance applied (Rs. <a>) exceeds this customer's available advance (Rs. <b>)",
//   the builder's, the engine's and the hook's own.
// update_sales_invoice: the same with EDIT, always posting, without the draft
// rule; the advance is judged inside the edit's transaction only.
// The reads need VIEW of SALES; a voucher of another type, or none, is
// NotFound "Voucher not found".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "commands/sales/sales_invoice_builder.h"
#include "commands/vouchers/document_gate.h"
#include "commands/vouchers/invoice_posting.h"
#include "core/app_error.h"
#include "db/app_state.h"
#include "db/permission_catalogue.h"
#include "engine/voucher_engine.h"
#include "engine/voucher_hooks.h"
#include "engine/voucher_records.h"

namespace korva {

// The stored invoice, then its totals, in one flat object.
struct SalesInvoiceResult {
  Voucher voucher;
  Money taxable_paise;  // the lines' taxable values plus a taxed freight's amount
  Money cgst_paise;
  Money sgst_paise;
  Money igst_paise;
  Money grand_total_paise;
  Money freight_paise;
  Money freight_gst_paise;
  std::optional<std::string> bill_id;  // none for a draft
  Money advance_applied_paise;
  Money balance_due_paise;
};
KORVA_RECORD(SalesInvoiceResult, FIELD_FLATTEN(voucher), FIELD(taxable_paise), FIELD(cgst_paise), FIELD(sgst_paise),
             FIELD(igst_paise), FIELD(grand_total_paise), FIELD(freight_paise), FIELD(freight_gst_paise),
             FIELD_OPTIONAL(bill_id), FIELD(advance_applied_paise), FIELD(balance_due_paise))

// One invoice of the list. The party and the total are the voucher's first
// debit entry; taxable is the "Sales" credit (freight left out).
struct SalesInvoiceRow {
  std::string id;
  std::string voucher_number;
  std::string voucher_date;
  std::string customer_name;
  std::string status;
  Money taxable_paise;
  Money gst_paise;
  Money grand_total_paise;
};
KORVA_RECORD(SalesInvoiceRow, FIELD(id), FIELD(voucher_number), FIELD(voucher_date), FIELD(customer_name),
             FIELD(status), FIELD(taxable_paise), FIELD(gst_paise), FIELD(grand_total_paise))

// ---- shared operations ----

// A sales invoice made ready for the engine with the invoice hook: the checks
// of create_sales_invoice_impl before the engine, in its order, and the
// build; nothing of the invoice is written. The impl posts one at once; an
// import gathers many and posts them through the engine's batch.
Result<InvoicePosting> prepare_sales_invoice(const db::Connection& conn, const DocumentScope& scope,
                                             const NewSalesInvoiceInput& input,
                                             std::optional<std::string> voucher_number_override,
                                             std::optional<TeamWriteContext> team = std::nullopt);

// A caller's own write that must stand or fall with the invoice (a
// conversion marking its source) follows this call in the caller's
// transaction; the posting is a savepoint inside it.
Result<SalesInvoiceResult> create_sales_invoice_impl(const db::Connection& conn, const DocumentScope& scope,
                                                     const NewSalesInvoiceInput& input,
                                                     std::optional<std::string> voucher_number_override,
                                                     std::optional<TeamWriteContext> team = std::nullopt);
Result<SalesInvoiceResult> update_sales_invoice_impl(const db::Connection& conn, const DocumentScope& scope,
                                                     std::string_view voucher_id, NewSalesInvoiceInput input);
Result<std::vector<SalesInvoiceRow>> list_sales_invoices_impl(const db::Connection& conn);

// The company's GSTIN from the master file; "" for none or any failure.
std::string company_gstin_from_master(AppState& state, std::string_view company_id);

// ---- commands ----

// Bound with `.writes`: the posting and the jobs it queues run in the
// binding's transaction.
Result<SalesInvoiceResult> create_sales_invoice(AppState& state, const db::Connection& conn,
                                                std::string_view company_id, NewSalesInvoiceInput input,
                                                std::optional<std::string> voucher_number_override);
Result<SalesInvoiceResult> update_sales_invoice(AppState& state, const db::Connection& conn,
                                                std::string_view company_id, const std::string& id,
                                                NewSalesInvoiceInput input);

}  // namespace korva
