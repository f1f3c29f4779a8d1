// Bill-wise tracking of party accounts: bills, their settlements and the
// amounts that settle no bill.
//
// Everything lives in one table, bill_allocations, written only here:
//   NEW_REF      a bill, opened by a posted sales or purchase invoice;
//   AGAINST_REF  a settlement of one bill, by a receipt or payment, or by an
//                invoice applying the customer's advance to its own bill;
//   ADVANCE,
//   ON_ACCOUNT   the part of a receipt or payment that settles no bill.
// Every row names the voucher that wrote it (source_voucher_id), so editing
// or cancelling a voucher removes exactly its own rows. A bill's outstanding
// is its amount less every row written against it, by whichever voucher.
//
// A party's opening balance is a bill too, though no voucher opened it: the
// opening bill, "Opening Balance", whose id is the party ledger's own id,
// whose amount is the ledger's opening amount (owed to us when the opening is
// a debit, owed by us when it is a credit), whose date is the books' start
// (the company's books-beginning date, or the first voucher date when that is
// earlier or there is none) and which falls due after the party's credit days
// like any bill. It has no row of its own, so that it always follows the
// ledger's opening; its settlements are AGAINST_REF rows of the party without
// a bill id.
//
// Books brought over from another program may know the bills an opening is
// made of: then party_opening_bills holds them, each with its own id, name,
// date, credit period and side, adding up to the opening (a trigger drops
// them when the opening changes so that they no longer do): a debtor's bill
// and the advance it paid against it are two bills of one opening. Such a bill is listed
// and aged in place of the one opening bill; a settlement of it is an
// opening settlement that names it (its bill_reference), and a settlement of
// the opening bill as a whole (by the ledger's id) goes to its bills oldest
// first.
//
// The operations run on the caller's connection and begin no transaction:
// the post-save hooks call them inside the voucher's own, so a refusal here
// rolls the whole posting back.
//
// Refusals, in the order they are met:
//   insert_new_ref_bill     "Invalid date: <text>", "Due date is out of range"
//   apply_bill_allocations  "Allocations (<sum>) must add up to the receipt/payment amount (<amount>)",
//                           then per allocation: "Allocation amount must be positive",
//                           NotFound "Bill <id> not found", "Bill <id> belongs to another party",
//                           "Allocation exceeds outstanding bill amount (outstanding <o>, requested <a>)",
//                           "Unmatched allocation type must be ADVANCE or ON_ACCOUNT"
//   bill_outstanding_paise  NotFound "Bill <id> not found"
//   check_opening_edit      see below (in rupees)
// Amounts in these texts are plain integer paise.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "core/app_error.h"
#include "core/money.h"
#include "db/sqlite.h"

namespace korva {

enum class BillReferenceType { NewRef, AgainstRef, Advance, OnAccount };
KORVA_ENUM_NAMES(BillReferenceType, {BillReferenceType::NewRef, "NEW_REF"},
                 {BillReferenceType::AgainstRef, "AGAINST_REF"}, {BillReferenceType::Advance, "ADVANCE"},
                 {BillReferenceType::OnAccount, "ON_ACCOUNT"})

// One allocation of a receipt's or payment's party amount, as the screens
// send it. Decoding checks shape only: the amount's sign and the unmatched
// type are judged when the allocation is recorded. In the array form
// `against_bill_id` must stand (null allowed).
struct AllocationInput {
  std::optional<std::string> against_bill_id;  // the bill to settle; none: settles no bill
  Money amount_paise;
  std::string unmatched_reference_type = "ON_ACCOUNT";  // "ADVANCE" or "ON_ACCOUNT", read only without a bill
};
KORVA_RECORD(AllocationInput, FIELD_OPTIONAL(against_bill_id), FIELD(amount_paise),
             FIELD_DEFAULT(unmatched_reference_type))

// One settlement or unmatched row a voucher wrote (get_voucher_allocations).
struct BillAllocation {
  std::optional<std::string> against_bill_id;
  std::optional<std::string> bill_reference;
  Money amount_paise;
  std::string reference_type;
};
KORVA_RECORD(BillAllocation, FIELD_OPTIONAL(against_bill_id), FIELD_OPTIONAL(bill_reference), FIELD(amount_paise),
             FIELD(reference_type))

// Opens a bill for an invoice: its reference is the invoice number, its date
// the invoice date, due `credit_days` later (none: on the bill date; a
// negative count: before it). The new bill's id.
Result<std::string> insert_new_ref_bill(const db::Connection& conn, std::string_view company_id,
                                        std::string_view party_ledger_id, std::string_view source_voucher_id,
                                        std::string_view bill_reference, std::string_view bill_date,
                                        std::optional<int64_t> credit_days, Money amount);

// Records how a party amount splits over the party's bills and unmatched
// rows. No allocations: one ON_ACCOUNT row for the whole amount. The sum is
// checked before any row; each row's outstanding counts the rows this call
// wrote before it. Rows of one call share one creation time.
Status apply_bill_allocations(const db::Connection& conn, std::string_view company_id,
                              std::string_view party_ledger_id, std::string_view source_voucher_id,
                              std::string_view bill_date, Money amount, std::span<const AllocationInput> allocations);

// What is still open on a bill; negative when it was over-settled.
Result<Money> bill_outstanding_paise(const db::Connection& conn, std::string_view bill_id);

inline constexpr std::string_view kOpeningBillReference = "Opening Balance";

// A party's opening bill: its amount and side, and what every row written
// against it settled, whatever the row's date.
struct OpeningBill {
  Money amount_paise;
  bool owed_to_us = true;  // a debit opening; a credit one is owed by us
  Money settled_paise;
  std::optional<int64_t> credit_days;  // the party's
};
// None when the party is no party ledger or its opening is zero.
Result<std::optional<OpeningBill>> party_opening_bill(const db::Connection& conn, std::string_view party_ledger_id);

// One of the named bills a party's opening is made of, with what the opening's
// settlements settled of it.
struct OpeningBillPart {
  std::string id;
  std::string party_ledger_id;
  std::string bill_reference;
  std::optional<std::string> bill_date;  // none: the books' start
  std::optional<int64_t> credit_days;
  Money amount_paise;  // what the bill is for, without its side
  Money settled_paise;
  // The bill's own side: owed to us (a debit). An opening is made of bills on
  // either side (a debtor's bill and the advance it paid), adding up to it.
  bool owed_to_us = true;
};

// The named opening bills of one party, or of every party when none is
// given, by party, then oldest first (a bill without a date is dated the
// books' start), then in the order written. What each is settled by: the opening settlements that
// name it, then those naming none of the party's bills, given to its bills
// on the opening's side oldest first up to what each is for. With `as_of`, only settlements by a
// voucher dated on or before it count; without, every one.
Result<std::vector<OpeningBillPart>> opening_bill_parts(const db::Connection& conn,
                                                        std::optional<std::string_view> party_ledger_id,
                                                        std::optional<std::string_view> as_of);

// A named opening bill's due date: its date (or `books_start`) plus its
// credit period.
std::string opening_bill_due_date(const OpeningBillPart& part, std::string_view books_start);

// Records one named opening bill of a party; `amount` is signed as the
// ledger's opening (positive: a debit opening).
Status insert_opening_bill_part(const db::Connection& conn, std::string_view company_id,
                                std::string_view party_ledger_id, std::string_view bill_reference,
                                const std::optional<std::string>& bill_date, std::optional<int64_t> credit_days,
                                Money amount);

// Refuses an edit of a ledger's opening that would leave its opening bill
// settled beyond its amount, naming what is settled in rupees: "Opening
// balance cannot be less than the Rs. 200.00 already settled against it"
// (the new amount, 0 when the ledger is no longer a party), "Opening balance
// cannot change side while Rs. 200.00 is settled against it".
Status check_opening_edit(const db::Connection& conn, std::string_view ledger_id, bool party, Money amount,
                          bool owed_to_us);

// The books' start: the company's books-beginning date as its file keeps it
// (db/books_beginning.h), or the first voucher date of the books when that is
// earlier or there is no such date; `fallback` when there is neither.
Result<std::string> books_start_date(const db::Connection& conn, std::string_view fallback);

// When a bill dated `bill_date` falls due: `credit_days` after it (none: on
// the bill date; a negative count: before it); none when the bill date is no
// date or the due date would leave the calendar.
std::optional<std::string> bill_due_date(std::string_view bill_date, std::optional<int64_t> credit_days);

// The due date of a party's opening bill dated the books' start: as any
// bill's, or the books' start itself when that cannot be reckoned.
std::string opening_bill_due_date(std::string_view books_start, std::optional<int64_t> credit_days);

// A party's advance not yet used: see the rule in billing.cpp. `leave_out`
// names a voucher whose own entries do not count (the invoice being edited).
Result<Money> available_advance_paise(const db::Connection& conn, std::string_view party_ledger_id,
                                      std::optional<std::string_view> leave_out = std::nullopt);

// Refuses an advance above the party's available advance, with the one text
// in rupees: "Advance applied (Rs. 50.05) exceeds this customer's available
// advance (Rs. 50.00)". An advance equal to it passes.
Status check_advance_available(const db::Connection& conn, std::string_view party_ledger_id, Money advance,
                               std::optional<std::string_view> leave_out = std::nullopt);

// What a sales invoice settled on its own bill from the customer's advance.
Result<Money> advance_applied_on_invoice(const db::Connection& conn, std::string_view voucher_id);

// The settlements and unmatched rows a voucher wrote, in the order written;
// the bill it opened is not one of them.
Result<std::vector<BillAllocation>> query_voucher_allocations(const db::Connection& conn,
                                                              std::string_view voucher_id);

}  // namespace korva
