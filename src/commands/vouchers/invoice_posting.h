// What a sales and a purchase invoice share between their builder and the
// engine: the hook's context made from the build, the build made ready for
// the engine with its hook bound to a context of its own, the single post of
// a prepared invoice, and the reply's totals read from the build.
//
// Each feature keeps its own checks (and their order), its builder, its hook
// and its reply record; only the steps that are the same for both live here.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands/vouchers/document_gate.h"
#include "core/app_error.h"
#include "core/money.h"
#include "db/sqlite.h"
#include "engine/invoice_pricing.h"
#include "engine/voucher_engine.h"
#include "engine/voucher_hooks.h"
#include "engine/voucher_records.h"

namespace korva {

using InvoiceHook = Status (*)(InvoiceHookContext&, const db::Connection&, const Voucher&);

// What an invoice's hook needs from its build: the freight row and the
// party's bill (its credit period and the grand total); `advance` is the
// customer's advance a sale applies, 0 for a purchase.
InvoiceHookContext invoice_hook_context(const DocumentScope& scope, std::string_view party_ledger_id,
                                        const InvoiceBuild& build, Money advance);

// An invoice made ready for the engine: checked and built, with its hook
// bound to a context of its own. The feature's create posts one at once
// (post_invoice); an import gathers many and posts them through the engine's
// batch (create_vouchers), which makes no result.
struct InvoicePosting {
  BulkVoucher voucher;                          // the draft, the caller's number, the hook
  InvoiceBuild build;                           // the totals; its draft is moved into `voucher`
  std::shared_ptr<InvoiceHookContext> context;  // the hook's own: the bill it opened, once written
};
InvoicePosting invoice_posting(const DocumentScope& scope, std::string_view party_ledger_id, Money advance,
                               InvoiceBuild build, std::optional<std::string> voucher_number, InvoiceHook hook);

// A prepared invoice's voucher through the engine's single entry (the
// caller keeps the build and the context). `hook_ran` is false when the
// engine wrote nothing new: a Team Mode replay is answered with the stored
// voucher, and its hook does not run again.
struct PostedInvoice {
  Voucher voucher;
  bool hook_ran = false;
};
Result<PostedInvoice> post_invoice(const db::Connection& conn, const DocumentScope& scope, BulkVoucher voucher);

// The stored invoice and the build's totals, as both replies begin.
template <class Reply>
Reply invoice_reply(Voucher voucher, const InvoiceBuild& build, std::optional<std::string> bill_id) {
  Reply r;
  r.voucher = std::move(voucher);
  r.taxable_paise = build.taxable_paise;
  r.cgst_paise = build.cgst_paise;
  r.sgst_paise = build.sgst_paise;
  r.igst_paise = build.igst_paise;
  r.grand_total_paise = build.grand_total_paise;
  r.freight_paise = build.freight ? build.freight->amount_paise : Money(0);
  r.freight_gst_paise = freight_gst(build.freight);
  r.bill_id = std::move(bill_id);
  return r;
}

}  // namespace korva
