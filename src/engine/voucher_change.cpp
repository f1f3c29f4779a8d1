/*
 * Cancels or edits a voucher that is already posted. Both paths run in one transaction, read the
 * stored voucher first, and stop at the first refusal, before anything is written if a document,
 * settlement or closed year stands in the way. A cancel drops the voucher's bill allocations and
 * flips its status, leaving its other rows in place. An edit keeps the voucher's id, type, number
 * and financial year but deletes its dependent rows and writes new ones from the draft. Each ends
 * with an audit entry, so a change and its record belong to the same transaction.
 */
#include "engine/voucher_change.h"

#include "auth/audit_log.h"
#include "core/date.h"
#include "core/timestamp.h"
#include "db/closed_years.h"
#include "db/queries_masters.h"
#include "engine/negative_stock.h"
#include "engine/voucher_checks.h"
#include "engine/voucher_store.h"

namespace korva {

namespace {

// Two counts are added into one number because the guard loop reads a single integer and refuses
// above 0. Only GENERATED records count, so one in another status does not hold the voucher.
constexpr std::string_view kStatutoryDocuments =
    "SELECT (SELECT COUNT(*) FROM e_invoice_records WHERE source_voucher_id=?1 AND status='GENERATED')"
    " + (SELECT COUNT(*) FROM eway_bill_records WHERE source_voucher_id=?1 AND status='GENERATED')";
constexpr std::string_view kConvertedNotes =
    "SELECT (SELECT COUNT(*) FROM delivery_notes WHERE converted_voucher_id=?1)"
    " + (SELECT COUNT(*) FROM receipt_notes WHERE converted_voucher_id=?1)";
// Counts what other vouchers settled against the bills this one opened. The last condition leaves
// out the voucher's own settlements, which are deleted along with it: a bill it partly settled
// itself gives 0, and one payment from another voucher makes it 1.
constexpr std::string_view kDependentAllocations =
    "SELECT COUNT(*) FROM bill_allocations a WHERE a.against_bill_id IN (SELECT id FROM bill_allocations WHERE"
    " source_voucher_id=?1 AND reference_type='NEW_REF') AND a.source_voucher_id<>?1";
constexpr std::string_view kReconciledEntries =
    "SELECT COUNT(*) FROM voucher_entries WHERE voucher_id=?1 AND reconciliation_status='RECONCILED'";

// Company and status are part of the lookup, so another company's voucher looks the same as an
// absent one. The column order is the field order read_posted_voucher relies on.
constexpr std::string_view kPostedVoucher =
    "SELECT company_id, voucher_type, voucher_number, financial_year_id, voucher_date FROM vouchers"
    " WHERE id = ?1 AND company_id = ?2 AND status = 'POSTED'";

// One statement: the bills a voucher opened and its own settlements of them
// go together, and the self-reference is checked at the statement's end.
constexpr std::string_view kDeleteOwnAllocations = "DELETE FROM bill_allocations WHERE source_voucher_id=?1";

// Movements and entries of a cancelled voucher stay in their tables, so readers must filter on the
// voucher's status, as the stock replay's query does. Testing the status again here makes the
// changed-row count tell whether the cancel took place.
constexpr std::string_view kCancel =
    "UPDATE vouchers SET status = 'CANCELLED', updated_at = ?1 WHERE id = ?2 AND status = 'POSTED'";

// The voucher's dependent rows, in this order: the children before what
// they could point at.
constexpr std::string_view kDeleteLines[] = {
    "DELETE FROM voucher_charges WHERE voucher_id = ?1",
    kDeleteOwnAllocations,
    "DELETE FROM inventory_movements WHERE voucher_id = ?1",
    "DELETE FROM voucher_inventory_lines WHERE voucher_id = ?1",
    "DELETE FROM voucher_entries WHERE voucher_id = ?1",
};

// Type, number and financial year are absent on purpose of the edit's rules: they never change
// here. The version rises by one with each successful edit.
constexpr std::string_view kUpdateHeader =
    "UPDATE vouchers SET voucher_date = ?1, reference_number = ?2, reference_date = ?3, narration = ?4,"
    " place_of_supply = ?5, buyer_order_number = ?6, buyer_order_date = ?7, delivery_note_number = ?8,"
    " dispatch_doc_number = ?9, dispatched_through = ?10, destination = ?11, payment_terms = ?12,"
    " delivery_terms = ?13, other_reference = ?14, updated_at = ?15, version = version + 1"
    " WHERE id = ?16 AND company_id = ?17 AND status = 'POSTED'";

std::unexpected<AppError> posted_voucher_not_found(std::string_view voucher_id) {
  return not_found_error("Posted voucher " + std::string(voucher_id) + " not found");
}

struct StoredVoucher {
  std::string company_id, voucher_type, voucher_number, financial_year_id, voucher_date;
};

// Absent, draft or cancelled: not found. A failed read is the database's
// own error, not a statement about the voucher.
Result<StoredVoucher> read_posted_voucher(const db::Connection& conn, std::string_view company_id,
                                          std::string_view voucher_id) {
  auto row = TRY(conn.query_opt(kPostedVoucher, {voucher_id, company_id}, [](const db::Row& r) -> Result<StoredVoucher> {
    return StoredVoucher{TRY(r.text(0)), TRY(r.text(1)), TRY(r.text(2)), TRY(r.text(3)), TRY(r.text(4))};
  }));
  if (!row) return posted_voucher_not_found(voucher_id);
  return std::move(*row);
}

// ---- the edit's steps before the transaction ----

Status check_edit_draft(const PostingScope& scope, const VoucherDraft& draft) {
  // Any one of the three lists is enough, so a draft with movements and no ledger entries gets
  // past this test.
  if (draft.entries.empty() && draft.inventory_lines.empty() && draft.movements.empty())
    return validation_error("Voucher must have at least one ledger entry or inventory movement");
  if (draft.status != VoucherStatus::Posted)
    return validation_error("Only a POSTED voucher can be edited through this workflow");
  if (scope.year_closed) return validation_error("Cannot edit a voucher in a closed financial year");
  // Dates are compared as text, which is only sound for real "YYYY-MM-DD" dates.
  if (!Date::parse(draft.voucher_date)) return validation_error("Invalid voucher date");
  // Both ends of the year are allowed: with a year from 2024-04-01 to 2025-03-31, a draft dated
  // 2025-03-31 passes and one dated 2025-04-01 is refused.
  if (draft.voucher_date < scope.year_start || draft.voucher_date > scope.year_end)
    return validation_error("Voucher date is outside the selected financial year");
  return check_entries_balanced(draft.entries, VoucherStatus::Posted);
}

Status update_header(const db::Connection& conn, std::string_view company_id, std::string_view voucher_id,
                     const VoucherDraft& d, const std::string& now) {
  // Bound by position: the first value is ?1, the time is ?15, the voucher ?16 and the company
  // ?17. A column added to kUpdateHeader must take the same place here, or every later value lands
  // in the wrong column.
  const db::Value params[] = {d.voucher_date,         d.reference_number,     d.reference_date,     d.narration,
                              d.place_of_supply,      d.buyer_order_number,   d.buyer_order_date,   d.delivery_note_number,
                              d.dispatch_doc_number,  d.dispatched_through,   d.destination,        d.payment_terms,
                              d.delivery_terms,       d.other_reference,      now,                  voucher_id,
                              company_id};
  if (TRY(conn.execute(kUpdateHeader, params)) == 0) return posted_voucher_not_found(voucher_id);
  return {};
}

}  // namespace

// Shared by cancel and edit. It must run before either deletes anything, since the allocation
// guard finds dependents through the voucher's own bill rows and would count 0 once those are
// gone.
Status check_voucher_unlocked_for_change(const db::Connection& conn, std::string_view voucher_id) {
  struct Guard {
    std::string_view query;
    std::string_view refusal;
  };
  // The order decides which refusal is shown when several apply, as the loop returns at the first.
  // Each query takes the voucher id as its only parameter and yields one count.
  static constexpr Guard guards[] = {
      {kStatutoryDocuments,
       "This voucher has an active statutory document (e-Invoice/e-Way Bill). Cancel that document first."},
      {kConvertedNotes,
       "This voucher was generated from a delivery/receipt note and cannot be changed without breaking that document "
       "link."},
      {kDependentAllocations,
       "This invoice has payment/receipt allocations against it. Cancel/edit those dependent vouchers first."},
      {kReconciledEntries, "This voucher has a bank-reconciled entry. Un-reconcile it before cancelling or editing."},
      {db::sql::kCountVoucherTaxDeductions,
       "This voucher has a linked TDS/TCS deduction and cannot be cancelled or edited directly."},
  };
  for (const Guard& g : guards) {
    // A guard that cannot look refuses: an unreadable table is no proof
    // that nothing depends on the voucher.
    if (TRY(conn.query_i64(g.query, {voucher_id})) > 0) return validation_error(std::string(g.refusal));
  }
  return {};
}

Status cancel_voucher_tx(const db::Connection& conn, std::string_view company_id, std::string_view voucher_id) {
  return db::in_transaction(conn, [&]() -> Status {
    const StoredVoucher v = TRY(read_posted_voucher(conn, company_id, voucher_id));
    TRY_OK(db::check_date_not_in_closed_year(conn, v.voucher_date));
    TRY_OK(check_voucher_unlocked_for_change(conn, voucher_id));
    // Comes after the guards, so no other voucher's settlement still points at these bills. The
    // status update below can still fail, and it is the surrounding transaction that ties the two
    // writes together.
    TRY(conn.execute(kDeleteOwnAllocations, {voucher_id}));
    if (TRY(conn.execute(kCancel, {now_rfc3339(), voucher_id})) == 0) return posted_voucher_not_found(voucher_id);
    return write_audit_log(conn, v.company_id, "VOUCHER", voucher_id, "VOUCHER_CANCELLED",
                           v.voucher_type + " " + v.voucher_number + " cancelled");
  });
}

Result<Voucher> update_posted_voucher(const db::Connection& conn, const PostingScope& scope,
                                      std::string_view voucher_id, const VoucherDraft& draft,
                                      const PostSaveHook& hook) {
  // Needs only the scope and the draft, so a malformed draft is refused before a transaction is
  // opened.
  TRY_OK(check_edit_draft(scope, draft));
  return db::in_transaction(conn, [&]() -> Result<Voucher> {
    const StoredVoucher stored = TRY(read_posted_voucher(conn, scope.company_id, voucher_id));
    // The stored type is text, so the draft's enum is compared by its name. A stored text that
    // matches no enum name can therefore never be edited.
    if (codec::enum_name(draft.voucher_type) != stored.voucher_type)
      return validation_error("Voucher type cannot be changed while editing");
    if (draft.financial_year_id != stored.financial_year_id)
      return validation_error("Voucher cannot be moved to a different financial year while editing");
    TRY_OK(check_voucher_unlocked_for_change(conn, voucher_id));
    // A locked period or a closed year is closed both ways: nothing leaves it
    // and nothing enters it.
    TRY_OK(db::check_date_not_in_closed_year(conn, stored.voucher_date));
    TRY_OK(db::check_date_not_in_closed_year(conn, draft.voucher_date));
    TRY_OK(check_lock_date(conn, stored.voucher_date));
    TRY_OK(check_lock_date(conn, draft.voucher_date));
    // Read once and handed to the checks, the stock check and the line builder, so they all judge
    // the draft against the same masters.
    const VoucherMasters masters = read_voucher_masters(conn, draft);
    TRY_OK(check_ledgers_exist(masters, draft.entries));
    TRY_OK(check_opening_stock_untouched(masters, draft));
    TRY_OK(check_inventory_lines(masters, draft.inventory_lines));
    TRY_OK(check_movements(masters, draft.movements));

    // Every check that does not depend on stock levels comes first. The old movements must be gone
    // before the negative stock check: with 10 received and 8 sold by this voucher, an edit to 9
    // should be measured against 10, not against the 2 left while the old sale still counts.
    for (std::string_view del : kDeleteLines) TRY(conn.execute(del, {voucher_id}));
    if (!scope.allow_negative_stock) TRY_OK(check_negative_stock(conn, scope.company_id, masters, draft.movements));

    const std::string now = now_rfc3339();
    TRY_OK(update_header(conn, scope.company_id, voucher_id, draft, now));
    const VoucherLines lines = TRY(build_voucher_lines(conn, scope.company_id, draft, masters));
    // The new rows take the draft's date, the same one update_header has just stored, so header
    // and lines agree when the voucher moves to another day.
    TRY_OK(insert_voucher_lines(conn, {voucher_id, VoucherStatus::Posted, draft.voucher_date}, lines, now));
    // Loaded back after the writes, so the hook and the caller get the voucher as stored, not as
    // drafted. An error from the hook ends the edit before the audit entry.
    Voucher voucher = TRY(load_voucher(conn, voucher_id));
    if (hook) TRY_OK(hook(conn, voucher));
    // The number comes from the stored voucher, since an edit does not change it.
    TRY_OK(write_audit_log(conn, scope.company_id, "VOUCHER", voucher_id, "VOUCHER_UPDATED",
                           std::string(codec::enum_name(draft.voucher_type)) + " " + stored.voucher_number +
                               " updated"));
    return voucher;
  });
}

// This and the three functions below add no rules of their own; a change to update_posted_voucher
// reaches all four.
Result<Voucher> update_posted_sales_invoice(const db::Connection& conn, const PostingScope& scope,
                                            std::string_view voucher_id, const VoucherDraft& draft,
                                            const PostSaveHook& hook) {
  return update_posted_voucher(conn, scope, voucher_id, draft, hook);
}

Result<Voucher> update_posted_purchase_invoice(const db::Connection& conn, const PostingScope& scope,
                                               std::string_view voucher_id, const VoucherDraft& draft,
                                               const PostSaveHook& hook) {
  return update_posted_voucher(conn, scope, voucher_id, draft, hook);
}

// Passes an empty hook, as the debit note does, so the step after loading is skipped.
Result<Voucher> update_posted_credit_note(const db::Connection& conn, const PostingScope& scope,
                                          std::string_view voucher_id, const VoucherDraft& draft) {
  return update_posted_voucher(conn, scope, voucher_id, draft, {});
}

Result<Voucher> update_posted_debit_note(const db::Connection& conn, const PostingScope& scope,
                                         std::string_view voucher_id, const VoucherDraft& draft) {
  return update_posted_voucher(conn, scope, voucher_id, draft, {});
}

}  // namespace korva
