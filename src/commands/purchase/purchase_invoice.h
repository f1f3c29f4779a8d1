// Purchase invoices: create, edit (posted only), read, list; the one way a
// purchase invoice comes into the books, so that a supplier's bill is never
// recorded twice.
//
// create_purchase_invoice_impl refuses a supplier invoice already recorded,
// lets the builder (purchase_invoice_builder.h) compute the voucher and posts
// it through the engine with the purchase hook, which writes the freight row
// and, for a posted invoice, the supplier's bill inside the posting's
// transaction: the invoice stands with both or not at all. Negative stock is
// never allowed here. The purchase-order and receipt-note conversions and the
// imports call the impl, not the command.
//
// A supplier invoice counts as recorded when a PURCHASE voucher of the same
// financial year credits the same supplier and carries the same number, both
// sides trimmed of Unicode white space and then compared exactly (letter case
// counts). Drafts count, cancelled invoices do not; an edit leaves itself out.
// A check that cannot read the books refuses with the storage error.
//
// create_purchase_invoice, refusals in order:
//   "Company <id> not found", "Authentication required.", "You do not have access to this company.",
//   "You do not have permission to <POST|CREATE> PURCHASE." (POST only for status exactly "POSTED"),
//   "Financial year not found"; the company file's opening; then the impl:
//   "Supplier invoice '<trimmed number>' is already recorded for this supplier in this financial year",
//   the builder's, the engine's and the hook's own.
// update_purchase_invoice: the same with EDIT, always posting; the engine
// refuses a draft or another type's voucher ("Posted voucher <id> not found",
// "Voucher type cannot be changed while editing").
// The reads need VIEW of PURCHASE; a voucher of another type, or none, is
// NotFound "Voucher not found". The list names the supplier by the invoice's
// last credit entry, so a "Round Off" credit never makes a row of its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "commands/purchase/purchase_invoice_builder.h"
#include "commands/vouchers/document_gate.h"
#include "commands/vouchers/invoice_posting.h"
#include "core/app_error.h"
#include "db/app_state.h"
#include "engine/voucher_engine.h"
#include "engine/voucher_hooks.h"
#include "engine/voucher_records.h"

namespace korva {

// The stored invoice, then its totals, in one flat object.
struct PurchaseInvoiceResult {
  Voucher voucher;
  Money taxable_paise;  // the lines' taxable values plus a taxed freight's amount
  Money cgst_paise;
  Money sgst_paise;
  Money igst_paise;
  Money grand_total_paise;
  Money freight_paise;
  Money freight_gst_paise;
  std::optional<std::string> bill_id;  // none for a draft
};
KORVA_RECORD(PurchaseInvoiceResult, FIELD_FLATTEN(voucher), FIELD(taxable_paise), FIELD(cgst_paise),
             FIELD(sgst_paise), FIELD(igst_paise), FIELD(grand_total_paise), FIELD(freight_paise),
             FIELD(freight_gst_paise), FIELD_OPTIONAL(bill_id))

// One invoice of the list. The supplier and the total are the voucher's last
// credit entry; taxable is the "Purchase" debit (freight left out).
struct PurchaseInvoiceRow {
  std::string id;
  std::string voucher_number;
  std::string voucher_date;
  std::string supplier_name;
  std::optional<std::string> supplier_invoice_number;
  std::string status;
  Money taxable_paise;
  Money gst_paise;
  Money grand_total_paise;
};
KORVA_RECORD(PurchaseInvoiceRow, FIELD(id), FIELD(voucher_number), FIELD(voucher_date), FIELD(supplier_name),
             FIELD_OPTIONAL(supplier_invoice_number), FIELD(status), FIELD(taxable_paise), FIELD(gst_paise),
             FIELD(grand_total_paise))

// The candidates of the duplicate check: the same supplier's live purchase
// invoices of the year whose number contains the wanted one (?1 supplier
// ledger, ?2 year, ?3 the trimmed number, ?4 the voucher left out or NULL).
// The exact comparison of the trimmed numbers follows in code, since SQLite
// trims only ASCII spaces. Found through the entries' ledger index.
inline constexpr std::string_view kSupplierInvoiceCandidates =
    "SELECT v.reference_number FROM vouchers v"
    " JOIN voucher_entries e ON e.voucher_id = v.id AND e.credit_paise > 0 AND e.ledger_id = ?1"
    " WHERE v.voucher_type = 'PURCHASE' AND v.financial_year_id = ?2"
    " AND instr(v.reference_number, ?3) > 0 AND v.status != 'CANCELLED' AND v.id IS NOT ?4";

// ---- shared operations ----

// Whether the supplier's invoice `number` is already recorded in the year,
// leaving `leave_out` aside. A failed read is an error, never "no".
Result<bool> supplier_invoice_already_recorded(const db::Connection& conn, std::string_view supplier_ledger_id,
                                               std::string_view financial_year_id, std::string_view number,
                                               std::optional<std::string_view> leave_out = std::nullopt);

// A purchase invoice made ready for the engine with the purchase hook: the
// checks of create_purchase_invoice_impl before the engine, in its order, and
// the build; nothing of the invoice is written. An import that gathers
// several must not let two of one supplier's number into one batch: the
// recorded-invoice check sees only what is already written.
Result<InvoicePosting> prepare_purchase_invoice(const db::Connection& conn, const DocumentScope& scope,
                                                const NewPurchaseInvoiceInput& input,
                                                std::optional<std::string> voucher_number_override);

// A caller's own write that must stand or fall with the invoice (a
// conversion recording it against its source) follows this call in the
// caller's transaction; the posting is a savepoint inside it.
Result<PurchaseInvoiceResult> create_purchase_invoice_impl(const db::Connection& conn,
                                                           const DocumentScope& scope,
                                                           const NewPurchaseInvoiceInput& input,
                                                           std::optional<std::string> voucher_number_override);
Result<PurchaseInvoiceResult> update_purchase_invoice_impl(const db::Connection& conn,
                                                           const DocumentScope& scope,
                                                           std::string_view voucher_id, NewPurchaseInvoiceInput input);
Result<std::vector<PurchaseInvoiceRow>> list_purchase_invoices_impl(const db::Connection& conn);

// ---- commands ----

// Bound with `.writes`: the posting runs in the binding's transaction.
Result<PurchaseInvoiceResult> create_purchase_invoice(AppState& state, const db::Connection& conn,
                                                      std::string_view company_id, NewPurchaseInvoiceInput input,
                                                      std::optional<std::string> voucher_number_override);
Result<PurchaseInvoiceResult> update_purchase_invoice(AppState& state, const db::Connection& conn,
                                                      std::string_view company_id, const std::string& id,
                                                      NewPurchaseInvoiceInput input);

}  // namespace korva
