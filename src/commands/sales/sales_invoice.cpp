#include "commands/sales/sales_invoice.h"
#include "commands/sales/register.h"

#include "auth/access.h"
#include "auth/company_gate.h"
#include "commands/compliance/compliance_jobs.h"
#include "commands/notifications/notification_hooks.h"
#include "db/queries_masters.h"
#include "dispatch/command_binding.h"
#include "engine/billing.h"
#include "engine/voucher_change.h"
#include "engine/voucher_engine.h"
#include "engine/voucher_hooks.h"
#include "engine/voucher_store.h"
#include "commands/vouchers/voucher_list_sql.h"

namespace korva {

namespace {

constexpr std::string_view kVoucherType = "SELECT voucher_type FROM vouchers WHERE id = ?1 AND company_id = ?2";
constexpr std::string_view kCompanyGstin = "SELECT gstin FROM companies WHERE id = ?1";
// A stored invoice's totals as its builder made them: the goods on "Sales",
// the taxes on the three output ledgers, the customer's entry (the first
// debit), and its freight row.
#define KORVA_SYSTEM_CREDIT(NAME)                                                                 \
  " (SELECT COALESCE(SUM(e.credit_paise), 0) FROM voucher_entries e JOIN ledgers l ON l.id = e.ledger_id" \
  "   WHERE e.voucher_id = ?1 AND l.is_system = 1 AND l.name = '" NAME "'),"
constexpr std::string_view kStoredInvoiceTotals =
    "SELECT" KORVA_SYSTEM_CREDIT("Sales") KORVA_SYSTEM_CREDIT("Output CGST") KORVA_SYSTEM_CREDIT("Output SGST")
        KORVA_SYSTEM_CREDIT("Output IGST")
    " COALESCE((SELECT e.debit_paise FROM voucher_entries e WHERE e.voucher_id = ?1 AND e.debit_paise > 0"
    "   ORDER BY e.line_order, e.id LIMIT 1), 0),"
    " COALESCE(c.amount_paise, 0), COALESCE(c.cgst_paise + c.sgst_paise + c.igst_paise, 0),"
    " COALESCE(c.taxable, 0)"
    " FROM (SELECT 1) LEFT JOIN voucher_charges c ON c.voucher_id = ?1 AND c.charge_type = 'FREIGHT'";
#undef KORVA_SYSTEM_CREDIT

const std::string kSalesInvoiceRows =
    std::string(kSalesInvoiceRowsFrom) + " WHERE v.voucher_type = 'SALES'" + std::string(kVoucherListOrder);

// The party and advance rules the create and the edit share; only the create
// judges the draft rule and the available advance before posting.
Status check_party_and_advance_sign(const db::Connection& conn, const NewSalesInvoiceInput& input) {
  if (input.lines.empty()) return validation_error("Invoice must have at least one line");
  if (!party_trades_as(TRY(ledger_party_type(conn, input.customer_ledger_id)), PartyType::Customer))
    return validation_error("Selected ledger is not a Customer/Both party");
  if (input.advance_applied_paise < Money(0)) return validation_error("Advance applied cannot be negative");
  return {};
}

SalesInvoiceResult result_of(Voucher voucher, const InvoiceBuild& build, std::optional<std::string> bill_id,
                             Money advance) {
  auto r = invoice_reply<SalesInvoiceResult>(std::move(voucher), build, std::move(bill_id));
  r.advance_applied_paise = advance;
  // Both checked: 0 <= advance <= grand total.
  r.balance_due_paise = Money(build.grand_total_paise.paise() - advance.paise());
  return r;
}

// Queues a posted invoice's customer messages. Ignored like the compliance
// jobs: the invoice stands whatever happens to them.
Status queue_invoice_posted_notifications(AppState& state, const db::Connection& conn, std::string_view company_id,
                                          std::string_view voucher_id) {
  TRY(enqueue_invoice_posted_notifications(NotificationActor::command_thread(state), conn, company_id, voucher_id));
  return {};
}

// The work after a posted invoice is written, in the posting's transaction:
// one step after another on the same connection, each in a savepoint of its
// own whose failure is ignored. The invoice stands whatever happens to its
// jobs.
void after_posting(AppState& state, const db::Connection& conn, std::string_view company_id,
                   std::string_view voucher_id) {
  const std::string gstin = company_gstin_from_master(state, company_id);
  for (std::string_view job : {"EINVOICE", "EWAYBILL"})
    (void)db::in_transaction(conn, [&] { return enqueue_compliance_jobs(state, conn, company_id, gstin, voucher_id, job); });
  (void)db::in_transaction(conn, [&] { return queue_invoice_posted_notifications(state, conn, company_id, voucher_id); });
}

// The type check of the reads: another type reads as no such invoice.
Status require_sales_voucher(const db::Connection& conn, std::string_view company_id, std::string_view id) {
  const auto type = TRY(conn.query_opt(kVoucherType, {id, company_id}, [](const db::Row& r) { return r.text(0); }));
  if (!type || codec::enum_from_name<VoucherType>(*type) != VoucherType::Sales) return not_found_error("Voucher not found");
  return {};
}

Result<Voucher> get_sales_invoice(const db::Connection& conn, std::string_view company_id, const std::string& id) {
  TRY_OK(require_sales_voucher(conn, company_id, id));
  return load_voucher(conn, id);
}

Result<int64_t> get_sales_invoice_advance_applied(const db::Connection& conn, std::string_view company_id,
                                                  const std::string& id) {
  TRY_OK(require_sales_voucher(conn, company_id, id));
  return TRY(advance_applied_on_invoice(conn, id)).paise();
}

// The whole list, written to the reply as its rows are read.
Result<db::Rows<SalesInvoiceRow>> query_sales_invoices(const db::Connection& conn, std::string_view) {
  return conn.query_rows<SalesInvoiceRow>(kSalesInvoiceRows);
}

// A Team Mode replay's answer: the invoice as it is stored, its totals read
// from its own rows.
Result<SalesInvoiceResult> stored_sales_invoice_result(const db::Connection& conn, Voucher voucher) {
  SalesInvoiceResult r;
  TRY_OK(conn.query_one(kStoredInvoiceTotals, {voucher.header.id}, [&](const db::Row& row) -> Status {
    const Money freight(TRY(row.i64(5)));
    // A freight charged without GST is in the total, not the taxable value.
    const bool freight_taxed = TRY(row.i64(7)) != 0;
    r.taxable_paise = Money(TRY(row.i64(0)) + (freight_taxed ? freight.paise() : 0));
    r.cgst_paise = Money(TRY(row.i64(1)));
    r.sgst_paise = Money(TRY(row.i64(2)));
    r.igst_paise = Money(TRY(row.i64(3)));
    r.grand_total_paise = Money(TRY(row.i64(4)));
    r.freight_paise = freight;
    r.freight_gst_paise = Money(TRY(row.i64(6)));
    return {};
  }));
  if (voucher.header.status == VoucherStatus::Posted)
    r.bill_id = TRY(db::query_new_ref_bill_id(conn, voucher.header.id));
  r.advance_applied_paise = TRY(advance_applied_on_invoice(conn, voucher.header.id));
  r.balance_due_paise = Money(r.grand_total_paise.paise() - r.advance_applied_paise.paise());
  r.voucher = std::move(voucher);
  return r;
}

}  // namespace

// ---- shared operations ----


Result<InvoicePosting> prepare_sales_invoice(const db::Connection& conn, const DocumentScope& scope,
                                             const NewSalesInvoiceInput& input,
                                             std::optional<std::string> voucher_number_override,
                                             std::optional<TeamWriteContext> team) {
  TRY_OK(check_party_and_advance_sign(conn, input));
  if (input.advance_applied_paise > Money(0)) {
    if (codec::enum_from_name<VoucherStatus>(input.status) != VoucherStatus::Posted)
      return validation_error("Advance can only be applied when posting the invoice, not saving a draft");
    // A first answer before any work; the hook asks again inside the posting.
    TRY_OK(check_advance_available(conn, input.customer_ledger_id, input.advance_applied_paise));
  }
  InvoiceBuild build = TRY(build_sales_invoice_voucher(conn, scope.company_id, scope.company_state, input));
  build.draft.team_context = std::move(team);
  return invoice_posting(scope, input.customer_ledger_id, input.advance_applied_paise, std::move(build),
                         std::move(voucher_number_override), &sales_invoice_create_hook);
}

Result<SalesInvoiceResult> create_sales_invoice_impl(const db::Connection& conn, const DocumentScope& scope,
                                                     const NewSalesInvoiceInput& input,
                                                     std::optional<std::string> voucher_number_override,
                                                     std::optional<TeamWriteContext> team) {
  InvoicePosting p =
      TRY(prepare_sales_invoice(conn, scope, input, std::move(voucher_number_override), std::move(team)));
  PostedInvoice posted = TRY(post_invoice(conn, scope, std::move(p.voucher)));
  // A Team Mode replay returns the stored voucher without running the hook:
  // its answer is the stored invoice's, whatever this input would make now.
  if (!posted.hook_ran) return stored_sales_invoice_result(conn, std::move(posted.voucher));
  return result_of(std::move(posted.voucher), p.build, std::move(p.context->bill_id), input.advance_applied_paise);
}


Result<SalesInvoiceResult> update_sales_invoice_impl(const db::Connection& conn, const DocumentScope& scope,
                                                     std::string_view voucher_id, NewSalesInvoiceInput input) {
  // An edit always yields a posted invoice, whatever the input says.
  input.status = "POSTED";
  TRY_OK(check_party_and_advance_sign(conn, input));
  const InvoiceBuild build = TRY(build_sales_invoice_voucher(conn, scope.company_id, scope.company_state, input));
  InvoiceHookContext ctx = invoice_hook_context(scope, input.customer_ledger_id, build, input.advance_applied_paise);
  Voucher voucher = TRY(update_posted_sales_invoice(conn, document_posting_scope(scope), voucher_id, build.draft,
                                                    bind_hook(ctx, &sales_invoice_edit_hook)));
  return result_of(std::move(voucher), build, std::move(ctx.bill_id), input.advance_applied_paise);
}

Result<std::vector<SalesInvoiceRow>> list_sales_invoices_impl(const db::Connection& conn) {
  return conn.query_all<SalesInvoiceRow>(kSalesInvoiceRows);
}

std::string company_gstin_from_master(AppState& state, std::string_view company_id) {
  auto gstin = with_master(state, [&](const db::Connection& master) {
    return master.query_opt(kCompanyGstin, {company_id}, [](const db::Row& r) { return r.opt_text(0); });
  });
  if (!gstin || !*gstin || !**gstin) return {};
  return ***gstin;
}

// ---- commands ----

Result<SalesInvoiceResult> create_sales_invoice(AppState& state, const db::Connection& conn,
                                                std::string_view company_id, NewSalesInvoiceInput input,
                                                std::optional<std::string> voucher_number_override) {
  const DocumentScope scope = TRY(read_document_scope(state, company_id, input.financial_year_id));
  SalesInvoiceResult result = TRY(create_sales_invoice_impl(conn, scope, input, std::move(voucher_number_override)));
  if (result.voucher.header.status == VoucherStatus::Posted)
    after_posting(state, conn, company_id, result.voucher.header.id);
  return result;
}

Result<SalesInvoiceResult> update_sales_invoice(AppState& state, const db::Connection& conn,
                                                std::string_view company_id, const std::string& id,
                                                NewSalesInvoiceInput input) {
  const DocumentScope scope = TRY(read_document_scope(state, company_id, input.financial_year_id));
  return update_sales_invoice_impl(conn, scope, id, std::move(input));
}

namespace {

Result<std::optional<Grant>> create_grant(const db::Connection&, std::string_view, const NewSalesInvoiceInput& input,
                                          const std::optional<std::string>&) {
  return document_create_grant(Module::Sales, input.status);
}

}  // namespace

void register_sales_invoice(Registry& registry) {
  const CompanyCommand post{.writes = true, .refuses_team_client = true};
  bind_company_command(registry, "create_sales_invoice", &create_sales_invoice, post, &create_grant);
  bind_company_command(registry, "update_sales_invoice", &update_sales_invoice,
                       {.grant = Grant{Module::Sales, Action::Edit}, .writes = true, .refuses_team_client = true});
  const CompanyCommand view{.grant = Grant{Module::Sales, Action::View}};
  bind_company_command(registry, "get_sales_invoice", &get_sales_invoice, view);
  bind_company_list(registry, "list_sales_invoices", &query_sales_invoices, view);
  bind_company_command(registry, "get_sales_invoice_advance_applied", &get_sales_invoice_advance_applied, view);
}

}  // namespace korva
