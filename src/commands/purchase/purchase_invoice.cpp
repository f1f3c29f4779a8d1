/*
 * Creates, edits, reads and lists purchase invoices. Create and edit follow one pattern: refuse a
 * supplier invoice number already on record, build the voucher draft from the input, pass it to
 * the voucher engine with purchase_invoice_hook bound, and shape the reply, whose bill id comes
 * from the hook's context. The commands first read the document scope from the app state; the
 * _impl functions take a ready scope, which lets a receipt note conversion post through
 * create_purchase_invoice_impl with its own.
 */
#include "commands/purchase/purchase_invoice.h"
#include "commands/purchase/register.h"

#include "auth/access.h"
#include "auth/company_gate.h"
#include "core/text.h"
#include "db/queries_masters.h"
#include "dispatch/command_binding.h"
#include "engine/voucher_change.h"
#include "engine/voucher_engine.h"
#include "engine/voucher_hooks.h"
#include "engine/voucher_store.h"
#include "commands/vouchers/voucher_list_sql.h"

namespace korva {

namespace {

// Matches the company too, so an id that belongs to another company finds no row.
constexpr std::string_view kVoucherType = "SELECT voucher_type FROM vouchers WHERE id = ?1 AND company_id = ?2";

// Joined once at start-up and used by both list functions, so the streamed and the in-memory list
// have the same rows and order.
const std::string kPurchaseInvoiceRows =
    std::string(kPurchaseInvoiceRowsFrom) + " WHERE v.voucher_type = 'PURCHASE'" + std::string(kVoucherListOrder);

// Runs before the build, so a duplicate is refused before anything is looked
// at or written. A blank number is left to the builder, whose refusal says
// what is wrong with it.
Status refuse_recorded_supplier_invoice(const db::Connection& conn, const NewPurchaseInvoiceInput& input,
                                        std::optional<std::string_view> leave_out) {
  // Trimmed before the comparison, so " INV-7 " is looked up, and named in the refusal, as
  // "INV-7".
  const std::string_view number = trim_unicode_space(input.supplier_invoice_number);
  if (number.empty()) return {};
  // leave_out is empty on create. On an edit it is the invoice's own voucher, which would
  // otherwise count as a duplicate of itself whenever the number is kept.
  if (TRY(supplier_invoice_already_recorded(conn, input.supplier_ledger_id, input.financial_year_id, number,
                                            leave_out)))
    return validation_error("Supplier invoice '" + std::string(number) +
                            "' is already recorded for this supplier in this financial year");
  return {};
}

// The type check of the reads: another type reads as no such invoice.
Result<Voucher> get_purchase_invoice(const db::Connection& conn, std::string_view company_id,
                                     const std::string& id) {
  // Has to come before load_voucher, which is given the id alone: this query is what ties the
  // voucher to the company. A missing row and another type get the same answer.
  const auto type = TRY(conn.query_opt(kVoucherType, {id, company_id}, [](const db::Row& r) { return r.text(0); }));
  if (!type || codec::enum_from_name<VoucherType>(*type) != VoucherType::Purchase) return not_found_error("Voucher not found");
  return load_voucher(conn, id);
}

// The whole list, written to the reply as its rows are read.
Result<db::Rows<PurchaseInvoiceRow>> query_purchase_invoices(const db::Connection& conn, std::string_view) {
  return conn.query_rows<PurchaseInvoiceRow>(kPurchaseInvoiceRows);
}

}  // namespace

// ---- shared operations ----

Result<bool> supplier_invoice_already_recorded(const db::Connection& conn, std::string_view supplier_ledger_id,
                                               std::string_view financial_year_id, std::string_view number,
                                               std::optional<std::string_view> leave_out) {
  // The query only narrows the field to candidates; the loop below decides, because it trims the
  // stored text with the same function the caller used on the input.
  const std::vector<std::optional<std::string>> stored =
      TRY(conn.query_all(kSupplierInvoiceCandidates, {supplier_ledger_id, financial_year_id, number, leave_out},
                         [](const db::Row& r) { return r.opt_text(0); }));
  // number must arrive trimmed: a stored "INV-7 " matches "INV-7", but a number passed with its
  // blanks would match nothing. A null reference is skipped.
  for (const auto& reference : stored)
    if (reference && trim_unicode_space(*reference) == number) return true;
  return false;
}

// Checks and builds but posts nothing; create_purchase_invoice_impl does the posting with what
// this returns.
Result<InvoicePosting> prepare_purchase_invoice(const db::Connection& conn, const DocumentScope& scope,
                                                const NewPurchaseInvoiceInput& input,
                                                std::optional<std::string> voucher_number_override) {
  TRY_OK(refuse_recorded_supplier_invoice(conn, input, std::nullopt));
  InvoiceBuild build = TRY(build_purchase_invoice_voucher(conn, scope.company_id, scope.company_state, input));
  // The build moves into the returned posting because the reply is still made from it after the
  // voucher is posted.
  return invoice_posting(scope, input.supplier_ledger_id, Money(0), std::move(build),
                         std::move(voucher_number_override), &purchase_invoice_hook);
}

Result<PurchaseInvoiceResult> create_purchase_invoice_impl(const db::Connection& conn,
                                                           const DocumentScope& scope,
                                                           const NewPurchaseInvoiceInput& input,
                                                           std::optional<std::string> voucher_number_override) {
  InvoicePosting p = TRY(prepare_purchase_invoice(conn, scope, input, std::move(voucher_number_override)));
  // Only the voucher is moved out of p. The build and the hook's context stay behind in it, so p
  // has to live until the reply below has read them.
  PostedInvoice posted = TRY(post_invoice(conn, scope, std::move(p.voucher)));
  return invoice_reply<PurchaseInvoiceResult>(std::move(posted.voucher), p.build, std::move(p.context->bill_id));
}

Result<PurchaseInvoiceResult> update_purchase_invoice_impl(const db::Connection& conn,
                                                           const DocumentScope& scope,
                                                           std::string_view voucher_id, NewPurchaseInvoiceInput input) {
  // An edit always yields a posted invoice, whatever the input says.
  input.status = "POSTED";
  // The status is set before this point because the build below makes the draft from the input;
  // set later, it would not reach the draft.
  TRY_OK(refuse_recorded_supplier_invoice(conn, input, voucher_id));
  const InvoiceBuild build = TRY(build_purchase_invoice_voucher(conn, scope.company_id, scope.company_state, input));
  // A local that must outlive the engine call: the hook is bound to it, and the reply takes the
  // bill id from it afterwards.
  InvoiceHookContext ctx = invoice_hook_context(scope, input.supplier_ledger_id, build, Money(0));
  Voucher voucher = TRY(update_posted_purchase_invoice(conn, document_posting_scope(scope), voucher_id, build.draft,
                                                       bind_hook(ctx, &purchase_invoice_hook)));
  return invoice_reply<PurchaseInvoiceResult>(std::move(voucher), build, std::move(ctx.bill_id));
}

// Collects every row in memory, for callers that want a vector; the list command uses
// query_purchase_invoices instead.
Result<std::vector<PurchaseInvoiceRow>> list_purchase_invoices_impl(const db::Connection& conn) {
  return conn.query_all<PurchaseInvoiceRow>(kPurchaseInvoiceRows);
}

// ---- commands ----

Result<PurchaseInvoiceResult> create_purchase_invoice(AppState& state, const db::Connection& conn,
                                                      std::string_view company_id, NewPurchaseInvoiceInput input,
                                                      std::optional<std::string> voucher_number_override) {
  const DocumentScope scope = TRY(read_document_scope(state, company_id, input.financial_year_id));
  return create_purchase_invoice_impl(conn, scope, input, std::move(voucher_number_override));
}

// Takes the input by value and moves it on, since update_purchase_invoice_impl overwrites its
// status.
Result<PurchaseInvoiceResult> update_purchase_invoice(AppState& state, const db::Connection& conn,
                                                      std::string_view company_id, const std::string& id,
                                                      NewPurchaseInvoiceInput input) {
  // The scope's year is the one named in the input; the stored invoice is not consulted for it
  // here.
  const DocumentScope scope = TRY(read_document_scope(state, company_id, input.financial_year_id));
  return update_purchase_invoice_impl(conn, scope, id, std::move(input));
}

namespace {

// The grant for a create depends on the status in the input, so it is worked out per call. The
// unnamed parameters are there to match the arguments the command is bound with.
Result<std::optional<Grant>> create_grant(const db::Connection&, std::string_view,
                                          const NewPurchaseInvoiceInput& input, const std::optional<std::string>&) {
  return document_create_grant(Module::Purchase, input.status);
}

}  // namespace

void register_purchase_invoice(Registry& registry) {
  // No fixed grant in the options: create_grant supplies it. An edit needs none of this, as it
  // always ends posted and asks for EDIT.
  bind_company_command(registry, "create_purchase_invoice", &create_purchase_invoice, {.writes = true}, &create_grant);
  bind_company_command(registry, "update_purchase_invoice", &update_purchase_invoice,
                       {.grant = Grant{Module::Purchase, Action::Edit}, .writes = true});
  const CompanyCommand view{.grant = Grant{Module::Purchase, Action::View}};
  bind_company_command(registry, "get_purchase_invoice", &get_purchase_invoice, view);
  bind_company_list(registry, "list_purchase_invoices", &query_purchase_invoices, view);
}

}  // namespace korva
