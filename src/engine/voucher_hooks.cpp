#include "engine/voucher_hooks.h"

namespace korva {

namespace {

bool is_posted(const Voucher& v) { return v.header.status == VoucherStatus::Posted; }

// The invoice's bill, then the advance it applies as a settlement of that
// same bill; the bill's id goes back to the caller.
Status open_bill_and_apply_advance(InvoiceHookContext& ctx, const db::Connection& conn, const Voucher& v) {
  const VoucherHeader& h = v.header;
  std::string bill_id = TRY(insert_new_ref_bill(conn, ctx.company_id, ctx.party_ledger_id, h.id, h.voucher_number,
                                                h.voucher_date, ctx.credit_days, ctx.grand_total));
  if (ctx.advance > Money(0)) {
    const AllocationInput own_bill{bill_id, ctx.advance, "ON_ACCOUNT"};
    TRY_OK(apply_bill_allocations(conn, ctx.company_id, ctx.party_ledger_id, h.id, h.voucher_date, ctx.advance,
                                  std::span(&own_bill, 1)));
  }
  ctx.bill_id = std::move(bill_id);
  return {};
}

// Create and edit alike re-read the customer's advance inside the posting's
// transaction: a check made before it could be overtaken by another posting
// (the Team Mode server writes on its own connection). The invoice's own
// entries are left out, so its debit (and on an edit, the advance it already
// used) does not count against it.
Status sales_invoice_hook(InvoiceHookContext& ctx, const db::Connection& conn, const Voucher& v) {
  TRY_OK(insert_freight_charge(conn, v.header.id, ctx.freight, ctx.freight_charge));
  if (!is_posted(v)) return {};
  if (ctx.advance > Money(0)) TRY_OK(check_advance_available(conn, ctx.party_ledger_id, ctx.advance, v.header.id));
  return open_bill_and_apply_advance(ctx, conn, v);
}

}  // namespace

Status simple_voucher_allocation_hook(const SimpleVoucherHookContext& ctx, const db::Connection& conn,
                                      const Voucher& v) {
  if (!is_posted(v) || !ctx.party) return {};
  return apply_bill_allocations(conn, ctx.company_id, ctx.party->ledger_id, v.header.id, v.header.voucher_date,
                                ctx.party->amount, ctx.allocations);
}

Status sales_invoice_create_hook(InvoiceHookContext& ctx, const db::Connection& conn, const Voucher& v) {
  return sales_invoice_hook(ctx, conn, v);
}

Status sales_invoice_edit_hook(InvoiceHookContext& ctx, const db::Connection& conn, const Voucher& v) {
  return sales_invoice_hook(ctx, conn, v);
}

Status purchase_invoice_hook(InvoiceHookContext& ctx, const db::Connection& conn, const Voucher& v) {
  TRY_OK(insert_freight_charge(conn, v.header.id, ctx.freight, ctx.freight_charge));
  if (!is_posted(v)) return {};
  const VoucherHeader& h = v.header;
  ctx.bill_id = TRY(insert_new_ref_bill(conn, ctx.company_id, ctx.party_ledger_id, h.id, h.voucher_number,
                                        h.voucher_date, ctx.credit_days, ctx.grand_total));
  return {};
}

PostSaveHook bind_hook(const SimpleVoucherHookContext& ctx) {
  return [&ctx](const db::Connection& conn, const Voucher& v) { return simple_voucher_allocation_hook(ctx, conn, v); };
}

PostSaveHook bind_hook(InvoiceHookContext& ctx,
                       Status (*hook)(InvoiceHookContext&, const db::Connection&, const Voucher&)) {
  return [&ctx, hook](const db::Connection& conn, const Voucher& v) { return hook(ctx, conn, v); };
}

}  // namespace korva
