// Changing a posted voucher: the guards that protect vouchers other records
// depend on, cancelling, and editing by replacement.
//
// Cancelling keeps the voucher row, its number and its lines: it turns POSTED
// into CANCELLED and removes the bill-wise rows the voucher wrote. Editing
// keeps the voucher's identity (id, type, number, year, source, status,
// creation) and replaces its date, header texts and every line; the owning
// feature's hook writes its bill-wise and freight rows again. Both run in one
// transaction on the caller's connection (a savepoint inside the caller's
// transaction when one is open), and both
// re-read the voucher inside it on condition that it is still POSTED.
//
// The change guards, in order; the first that finds a row refuses, and a
// guard whose query fails refuses with that failure:
//   1 "This voucher has an active statutory document (e-Invoice/e-Way Bill). Cancel that document first."
//   2 "This voucher was generated from a delivery/receipt note and cannot be changed without breaking that
//      document link."
//   3 "This invoice has payment/receipt allocations against it. Cancel/edit those dependent vouchers first."
//      (other vouchers' rows only: an invoice's own advance does not block)
//   4 "This voucher has a bank-reconciled entry. Un-reconcile it before cancelling or editing."
//   5 "This voucher has a linked TDS/TCS deduction and cannot be cancelled or edited directly."
//
// The edit, in order (steps before the transaction touch no database):
//   "Voucher must have at least one ledger entry or inventory movement",
//   "Only a POSTED voucher can be edited through this workflow",
//   "Cannot edit a voucher in a closed financial year", "Invalid voucher date",
//   "Voucher date is outside the selected financial year", the entry checks;
//   -- BEGIN IMMEDIATE --
//   NotFound "Posted voucher <id> not found", "Voucher type cannot be changed while editing",
//   "Voucher cannot be moved to a different financial year while editing", the change guards,
//   a closed year (db/closed_years.h) and then the lock date, each against the stored date and
//   then the new date, ledgers, "Opening Stock" untouched, inventory lines, movements; the
//   deletes (charges, allocations, movements, lines, entries); the negative-stock check (unless
//   allowed), which so no longer counts the voucher's old movements; the header
//   (version + 1), the new lines with new ids, the reloaded voucher, the hook, the audit row
//   "VOUCHER_UPDATED"; -- COMMIT --.
#pragma once

#include <string_view>

#include "engine/voucher_engine.h"

namespace korva {

// The five guards; reads only, in the caller's transaction.
Status check_voucher_unlocked_for_change(const db::Connection& conn, std::string_view voucher_id);

// POSTED → CANCELLED with its own bill-wise rows removed and the audit row
// "VOUCHER_CANCELLED", in a transaction of its own. The caller has checked
// access, permission, the year and the lock date; a voucher dated inside a
// closed year, whatever year it was posted through, is refused here
// (db/closed_years.h). NotFound "Posted voucher
// <id> not found" for a voucher that is not POSTED (any more).
Status cancel_voucher_tx(const db::Connection& conn, std::string_view company_id, std::string_view voucher_id);

// Replaces a POSTED voucher by the draft (the steps above). The voucher as
// stored before the hook ran.
Result<Voucher> update_posted_voucher(const db::Connection& conn, const PostingScope& scope,
                                      std::string_view voucher_id, const VoucherDraft& draft,
                                      const PostSaveHook& hook);

// The edit as each owning feature calls it; the same steps, with that
// feature's hook (sales and purchase bind theirs, notes have none).
Result<Voucher> update_posted_sales_invoice(const db::Connection& conn, const PostingScope& scope,
                                            std::string_view voucher_id, const VoucherDraft& draft,
                                            const PostSaveHook& hook);
Result<Voucher> update_posted_purchase_invoice(const db::Connection& conn, const PostingScope& scope,
                                               std::string_view voucher_id, const VoucherDraft& draft,
                                               const PostSaveHook& hook);
Result<Voucher> update_posted_credit_note(const db::Connection& conn, const PostingScope& scope,
                                          std::string_view voucher_id, const VoucherDraft& draft);
Result<Voucher> update_posted_debit_note(const db::Connection& conn, const PostingScope& scope,
                                         std::string_view voucher_id, const VoucherDraft& draft);

}  // namespace korva
