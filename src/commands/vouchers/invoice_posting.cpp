/*
 * Carries a built invoice to the engine. invoice_posting pairs the draft with a hook and its
 * context, and post_invoice sends the voucher through create_voucher and reports whether that hook
 * ran.
 */
#include "commands/vouchers/invoice_posting.h"

namespace korva {

InvoiceHookContext invoice_hook_context(const DocumentScope& scope, std::string_view party_ledger_id,
                                        const InvoiceBuild& build, Money advance) {
  InvoiceHookContext ctx;
  ctx.company_id = scope.company_id;
  ctx.freight = build.freight_input;
  ctx.freight_charge = build.freight;
  ctx.party_ledger_id = std::string(party_ledger_id);
  ctx.credit_days = build.party_credit_days;
  ctx.grand_total = build.grand_total_paise;
  ctx.advance = advance;
  return ctx;
}

InvoicePosting invoice_posting(const DocumentScope& scope, std::string_view party_ledger_id, Money advance,
                               InvoiceBuild build, std::optional<std::string> voucher_number, InvoiceHook hook) {
  // Shared between the bound hook and the returned InvoicePosting, so what the hook writes into it
  // can be read after posting.
  auto ctx = std::make_shared<InvoiceHookContext>(invoice_hook_context(scope, party_ledger_id, build, advance));
  PostSaveHook bound = [ctx, hook](const db::Connection& c, const Voucher& v) { return hook(*ctx, c, v); };
  // Taken out before the build itself is moved below; the totals stay behind in the build.
  VoucherDraft draft = std::move(build.draft);
  return InvoicePosting{BulkVoucher{std::move(draft), std::move(voucher_number), std::move(bound)}, std::move(build),
                        std::move(ctx)};
}

Result<PostedInvoice> post_invoice(const db::Connection& conn, const DocumentScope& scope, BulkVoucher voucher) {
  bool ran = false;
  // The wrapper holds a reference to the local flag, so it must not be called after this function
  // returns.
  voucher.hook = [&ran, inner = std::move(voucher.hook)](const db::Connection& c, const Voucher& v) {
    ran = true;
    return inner(c, v);
  };
  Voucher posted = TRY(create_voucher(conn, document_posting_scope(scope), voucher));
  return PostedInvoice{std::move(posted), ran};
}

}  // namespace korva
