// The post-save hooks: the rows that belong to a voucher without being part
// of it (its bill-wise rows, an invoice's bill and freight row), written in
// the voucher's own transaction once the engine has stored it.
//
// A feature fills its hook's context, binds the hook into a PostSaveHook and
// hands it to the engine's create or edit form. The engine calls it once,
// after every line is written (on an edit: after the voucher's old bill-wise
// and freight rows were deleted) and before the audit row; an error rolls the
// whole posting back and is returned unchanged.
//
// Bill-wise rows are written only for a voucher whose status is exactly
// "POSTED"; a freight row is written for a draft invoice too.
//
//   hook                        bound into                         writes
//   simple_voucher_allocation   receipts and payments, create/edit the allocations of the party entry
//   sales_invoice_create        a new sales invoice                freight, advance check, bill, advance applied
//   sales_invoice_edit          an edited sales invoice            freight, advance check, bill, advance applied
//   purchase_invoice            a purchase invoice, create/edit    freight, bill
//
// The only refusal of the hooks' own is the advance check of a sales invoice
// (billing.h), made inside the transaction on create as on edit; every other
// comes from the operations they call.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/billing.h"
#include "engine/voucher_engine.h"
#include "engine/voucher_freight.h"

namespace korva {

// The party side of a receipt (its first credit) or payment (its first debit).
struct PartyEntry {
  std::string ledger_id;
  Money amount;
};

struct SimpleVoucherHookContext {
  std::string company_id;
  std::optional<PartyEntry> party;  // none for contras and journals
  std::vector<AllocationInput> allocations;
};

// What an invoice's hook needs; the hook hands the id of the bill it opened
// back through `bill_id`.
struct InvoiceHookContext {
  std::string company_id;
  FreightChargeInput freight;
  std::optional<FreightCharge> freight_charge;  // computed from `freight` by the builder
  std::string party_ledger_id;                  // the customer or supplier
  std::optional<int64_t> credit_days;           // the party ledger's credit period
  Money grand_total;
  Money advance;  // sales only: the customer's advance to apply on this invoice
  std::optional<std::string> bill_id;
};

Status simple_voucher_allocation_hook(const SimpleVoucherHookContext& ctx, const db::Connection& conn,
                                      const Voucher& voucher);
Status sales_invoice_create_hook(InvoiceHookContext& ctx, const db::Connection& conn, const Voucher& voucher);
Status sales_invoice_edit_hook(InvoiceHookContext& ctx, const db::Connection& conn, const Voucher& voucher);
// Creation and edit alike: the bill and freight row of a purchase are written
// in the posting's transaction, never after its commit.
Status purchase_invoice_hook(InvoiceHookContext& ctx, const db::Connection& conn, const Voucher& voucher);

// The hooks bound to their context, which must outlive the engine's call.
PostSaveHook bind_hook(const SimpleVoucherHookContext& ctx);
PostSaveHook bind_hook(InvoiceHookContext& ctx,
                       Status (*hook)(InvoiceHookContext&, const db::Connection&, const Voucher&));

}  // namespace korva
