// Voucher creation: the one road by which a voucher comes into the books.
//
// Every feature that books something builds a VoucherDraft and hands it to
// one of the four create forms below. They differ only in two optional
// inputs, a caller-given number and a post-save hook; the checks, their
// order, the statements and the texts are the same for all.
//
// A trading document (a sales or purchase invoice, a credit or debit note)
// reaches the pipeline through its builder, which makes the draft with the
// document stages, each a named function here in the engine:
//   header          the draft's header copied from the input record (voucher_header.h)
//   place of supply a blank place taken from the party's or the company's state
//                   (place_of_supply.h); the one inter-state rule (gst_line.h)
//   invoice pricing the lines checked and priced into inventory lines and
//                   movements, the freight, the sums (invoice_pricing.h)
//   round off       the invoice total to the rupee (round_off.h)
//   gst entries     the tax entries on the system ledgers (gst_entries.h), then the
//                   "Round Off" entry (round_off.h); the builder places the party's
//                   and the goods' entries around them
// Nothing of these is written; the one exception is the "Round Off" ledger,
// made when missing.
//
// The pipeline, in this order (a failure at any stage returns its error; from
// the transaction on, everything is rolled back, the consumed number too):
//   decode       at least one line; type, status and source are known texts
//   period       the year is open; the date is a real date within the year
//   balance      entry amounts; debits equal credits (POSTED only); totals in 128 bits
//   -- BEGIN IMMEDIATE on the caller's connection, or a SAVEPOINT inside the caller's
//      transaction (the binding's, an importer's): a failure then undoes the
//      engine's work only, and the caller decides about the rest --
//   team request Team Mode only: the key, the live session, then a replay of a
//                recorded key returns the stored voucher and writes nothing
//   closed year  the date inside no closed year, whatever year the draft names
//                (db/closed_years.h)
//   lock date    POSTED only
//   content      ledgers exist, no entry on "Opening Stock" but the year-end
//                carry's, inventory-line rules, movement rules, and the
//                negative-stock check (DRAFT too) unless the caller allows it
//   build        ids, ledger names, line amounts, godowns
//   number       the caller's number (trimmed) or the next of the sequence: last,
//                so no check can fail after a number is taken
//   write        the vouchers row (a constraint failure is the duplicate-number
//                text), its lines, the caller's hook, the audit row, and for
//                Team Mode the idempotency record and the session's last_seen_at
//   -- COMMIT (RELEASE of the savepoint) --
// The voucher id and the creation time are taken once and used everywhere.
//
// Refusals of the engine itself: "Voucher must have at least one ledger entry
// or inventory movement", "Invalid voucher status" (a draft made CANCELLED),
// "Cannot post a voucher into a closed financial
// year", "Invalid voucher date", "Voucher date is outside the selected
// financial year", "Idempotency key is required for Team Mode writes",
// "AUTH_REQUIRED", "Idempotency key was already used for a different
// request", "Invoice number cannot be empty", and "\"<number>\" is already
// used for this voucher type in this financial year. Choose a different
// number."; the checks bring their own (voucher_checks.h, negative_stock.h,
// voucher_numbering.h).
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"
#include "db/sqlite.h"
#include "engine/voucher_checks.h"
#include "engine/voucher_records.h"

namespace korva {

// Where a voucher is booked: the company, the financial year the draft names
// (its callers read the dates and the closed flag themselves) and whether
// the caller lets stock go below zero.
struct PostingScope {
  std::string company_id;
  std::string year_start;  // "YYYY-MM-DD"
  std::string year_end;    // "YYYY-MM-DD"
  bool year_closed = false;
  bool allow_negative_stock = false;
};

// The post-save hook: a feature's own writes that must stand or fall with its
// voucher (bill-wise allocations, an invoice's bill and freight, ...). The
// caller binds its own context into the function. The engine calls it once,
// inside its transaction, after every row of the voucher is written and
// before the audit row, with the voucher as it will be committed; an error
// rolls everything back and is returned unchanged.
using PostSaveHook = std::function<Status(const db::Connection&, const Voucher&)>;

// Stock adjustments, manufacturing, notes, tax deductions: always numbered
// from the sequence, no hook.
Result<Voucher> create_voucher(const db::Connection& conn, const PostingScope& scope, const VoucherDraft& draft);

// Delivery and receipt notes: numbered from the sequence, with the hook that
// writes the note's own rows.
Result<Voucher> create_voucher(const db::Connection& conn, const PostingScope& scope, const VoucherDraft& draft,
                               const PostSaveHook& hook);

// Receipts, payments, contras and journals, with their allocation hook.
Result<Voucher> create_voucher_with_allocations(const db::Connection& conn, const PostingScope& scope,
                                                const VoucherDraft& draft, std::optional<std::string> number,
                                                const PostSaveHook& hook);

// Sales invoices, with the invoice's hook.
Result<Voucher> create_voucher_with_invoice_hook(const db::Connection& conn, const PostingScope& scope,
                                                 const VoucherDraft& draft, std::optional<std::string> number,
                                                 const PostSaveHook& hook);

// Purchase invoices and the Tally import. The hook is optional here: a
// purchase's bill and freight rows belong inside the voucher's transaction
// like a sale's, not after its commit.
Result<Voucher> create_voucher_for_purchase(const db::Connection& conn, const PostingScope& scope,
                                            const VoucherDraft& draft, std::optional<std::string> number,
                                            const PostSaveHook& hook = {});

// Imports: many vouchers posted in one transaction, each through the same
// pipeline as a single create (numbered from the sequence unless given, with
// its hook) inside one savepoint for the whole batch, so a batch pays one
// commit instead of one per voucher. All or nothing: the first refusal rolls every voucher of the batch
// back, and a Validation or NotFound refusal comes back as "Voucher <n>: "
// followed by its own text, n counting from 1. One scope for the batch; a
// caller posting into several years calls once per year inside its own
// transaction, which the batch then joins. Returns the headers as written.
struct BulkVoucher {
  VoucherDraft draft;
  std::optional<std::string> number;
  PostSaveHook hook;
};
Result<std::vector<VoucherHeader>> create_vouchers(const db::Connection& conn, const PostingScope& scope,
                                                   std::span<const BulkVoucher> vouchers);

// One voucher in the batch's form, as a single create: an import posting one
// at a time what it gathered for a batch (after the engine refused the batch)
// gets each refusal in the voucher's own words.
Result<Voucher> create_voucher(const db::Connection& conn, const PostingScope& scope, const BulkVoucher& voucher);

// ---- stages the edit of a posted voucher shares ----

// The content checks in their order: ledgers, inventory lines, movements, then
// the negative-stock check unless allowed. Returns the ledgers and items read
// for them (voucher_checks.h), for the rows' build.
// `known`: ledgers and items already read in the same transaction
// (read_voucher_masters).
Result<VoucherMasters> check_voucher_content(const db::Connection& conn, const PostingScope& scope,
                                             const VoucherDraft& draft, const VoucherMasters* known = nullptr);

}  // namespace korva
