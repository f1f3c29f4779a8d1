/*
 * Records what parties owe and what settles it as rows of bill_allocations: NEW_REF is a bill,
 * AGAINST_REF settles one, and ADVANCE or ON_ACCOUNT is money matched to no bill.
 * apply_bill_allocations splits a receipt or payment into such rows, and settle_bill finds which
 * kind of bill each part names. Open amounts and the available advance are not stored but worked
 * out from the rows on each call. Rows are written as they are checked, so an error part way
 * leaves the earlier ones in place unless the caller rolls back its transaction.
 */
#include "engine/billing.h"

#include <algorithm>

#include "core/date.h"
#include "core/money_text.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/closed_sets.h"

namespace korva {

namespace {

constexpr std::string_view kInsertBill =
    "INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference, bill_date,"
    " due_date, source_voucher_id, against_bill_id, amount_paise, created_at)"
    " VALUES (?1, ?2, ?3, 'NEW_REF', ?4, ?5, ?6, ?7, NULL, ?8, ?9)";

constexpr std::string_view kInsertSettlement =
    "INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference, bill_date,"
    " due_date, source_voucher_id, against_bill_id, amount_paise, created_at)"
    " VALUES (?1, ?2, ?3, 'AGAINST_REF', ?4, NULL, NULL, ?5, ?6, ?7, ?8)";

// ?4 is used twice: the row has no bill to name, so its type also serves as its reference.
constexpr std::string_view kInsertUnmatched =
    "INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference, bill_date,"
    " due_date, source_voucher_id, against_bill_id, amount_paise, created_at)"
    " VALUES (?1, ?2, ?3, ?4, ?4, ?5, NULL, ?6, NULL, ?7, ?8)";

// The type is part of the condition so that the id of a settlement or an advance is not taken for
// a bill.
constexpr std::string_view kBillAmount =
    "SELECT amount_paise FROM bill_allocations WHERE id = ?1 AND reference_type = 'NEW_REF'";
// SUM over no rows is null, so COALESCE makes a bill without settlements read as 0.
constexpr std::string_view kSettledOnBill =
    "SELECT COALESCE(SUM(amount_paise), 0) FROM bill_allocations WHERE against_bill_id = ?1";
constexpr std::string_view kBillPartyAndReference =
    "SELECT party_ledger_id, bill_reference FROM bill_allocations WHERE id = ?1";

// The settlements of an opening bill carry no bill id (it has no row to point
// to); listing them names the party as the bill, as the open-bill list does.
constexpr std::string_view kInsertOpeningSettlement =
    "INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference, bill_date,"
    " due_date, source_voucher_id, against_bill_id, amount_paise, created_at)"
    " VALUES (?1, ?2, ?3, 'AGAINST_REF', ?4, NULL, NULL, ?5, NULL, ?6, ?7)";
// Gives no row for a ledger that is not a party or has no opening balance. The settled sum takes
// in the settlements of named opening bills too, as those rows also carry no bill id.
constexpr std::string_view kOpeningBill =
    "SELECT l.opening_balance_paise, l.opening_balance_type,"
    " (SELECT COALESCE(SUM(s.amount_paise), 0) FROM bill_allocations s WHERE s.party_ledger_id = l.id"
    " AND s.reference_type = 'AGAINST_REF' AND s.against_bill_id IS NULL), l.credit_days"
    " FROM ledgers l WHERE l.id = ?1 AND l.party_type <> 'NONE' AND l.opening_balance_paise > 0";
// Every settlement of the ledger's opening bill, whatever its date, with the
// ledger's current opening side.
constexpr std::string_view kOpeningSettled =
    "SELECT l.opening_balance_type,"
    " (SELECT COALESCE(SUM(s.amount_paise), 0) FROM bill_allocations s WHERE s.party_ledger_id = l.id"
    " AND s.reference_type = 'AGAINST_REF' AND s.against_bill_id IS NULL)"
    " FROM ledgers l WHERE l.id = ?1";
// idx_vouchers_voucher_date answers the first from the index's first entry.
constexpr std::string_view kBooksStart =
    "SELECT (SELECT beginning_date FROM books_beginning WHERE id = 1), MIN(voucher_date) FROM vouchers";

constexpr std::string_view kLedgerOpening =
    "SELECT opening_balance_paise, opening_balance_type FROM ledgers WHERE id = ?1";
// A null ?2 counts every posted entry of the ledger; otherwise the entries of that one voucher are
// left out.
constexpr std::string_view kLedgerTotals =
    "SELECT COALESCE(SUM(e.debit_paise), 0), COALESCE(SUM(e.credit_paise), 0)"
    " FROM voucher_entries e WHERE e.ledger_id = ?1 AND e.voucher_status = 'POSTED'"
    " AND (?2 IS NULL OR e.voucher_id <> ?2)";

// Counts the rows by which a voucher settles a bill that it raised itself. A later receipt against
// the same bill has its own source voucher and is not counted.
constexpr std::string_view kAdvanceAppliedOnInvoice =
    "SELECT COALESCE(SUM(a.amount_paise), 0) FROM bill_allocations a"
    " WHERE a.source_voucher_id = ?1 AND a.reference_type = 'AGAINST_REF'"
    " AND a.against_bill_id IN (SELECT id FROM bill_allocations WHERE source_voucher_id = ?1"
    " AND reference_type = 'NEW_REF')";

// Rows of one call share created_at; the row id keeps them in the order written.
constexpr std::string_view kVoucherAllocations =
    "SELECT COALESCE(against_bill_id, CASE WHEN reference_type = 'AGAINST_REF' THEN party_ledger_id END)"
    " AS against_bill_id,"
    " bill_reference, amount_paise, reference_type FROM bill_allocations"
    " WHERE source_voucher_id = ?1 AND reference_type IN ('AGAINST_REF', 'ADVANCE', 'ON_ACCOUNT')"
    " ORDER BY created_at, rowid";

constexpr std::string_view kOpeningPartsExist = "SELECT EXISTS (SELECT 1 FROM party_opening_bills)";
// Oldest first: a bill without a date is dated the books' start.
#define KORVA_OPENING_PARTS(WHERE)                                                                             \
  "SELECT id, party_ledger_id, bill_reference, bill_date, credit_days, amount_paise FROM party_opening_bills" \
  WHERE " ORDER BY party_ledger_id, COALESCE(bill_date, (SELECT MIN(voucher_date) FROM vouchers), ''), rowid"
// Ordering by party first keeps each party's bills side by side, which opening_bill_parts needs to
// walk them as runs. In a company without vouchers an undated bill sorts as empty text, ahead of
// the dated ones.
constexpr std::string_view kOpeningPartsOfParty = KORVA_OPENING_PARTS(" WHERE party_ledger_id = ?1");
constexpr std::string_view kOpeningParts = KORVA_OPENING_PARTS("");
#undef KORVA_OPENING_PARTS
// The opening settlements by the name they give, per party. With a date, a
// row counts only when its voucher is dated on or before it.
#define KORVA_OPENING_SETTLEMENTS(PARTY)                                                                       \
  "SELECT s.party_ledger_id, s.bill_reference, SUM(s.amount_paise) FROM bill_allocations s"                   \
  " LEFT JOIN vouchers sv ON sv.id = s.source_voucher_id"                                                     \
  " WHERE s.party_ledger_id " PARTY " AND s.reference_type = 'AGAINST_REF' AND s.against_bill_id IS NULL"      \
  " AND (?1 IS NULL OR sv.voucher_date <= ?1) GROUP BY 1, 2"
// The date is ?1 in both forms, which is why the party comes second. When a date is given, a
// settlement whose voucher row is not found has a null date and drops out; without a date it still
// counts.
constexpr std::string_view kOpeningSettlementsOfParty = KORVA_OPENING_SETTLEMENTS("= ?2");
constexpr std::string_view kOpeningSettlements =
    KORVA_OPENING_SETTLEMENTS("IN (SELECT party_ledger_id FROM party_opening_bills)");
#undef KORVA_OPENING_SETTLEMENTS
constexpr std::string_view kOpeningPartById =
    "SELECT party_ledger_id FROM party_opening_bills WHERE id = ?1";
constexpr std::string_view kInsertOpeningPart =
    "INSERT INTO party_opening_bills (id, company_id, party_ledger_id, bill_reference, bill_date, credit_days,"
    " amount_paise, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";

// std::to_string takes no 128-bit value, so the digits are taken one at a time from the right. The
// remainder of a negative number is negative or zero, so each digit is turned positive rather than
// the whole value, whose lowest one has no positive counterpart. For -105 the digits come as 5, 0,
// 1 and the result is "-105".
std::string decimal(__int128 v) {
  if (v == 0) return "0";
  const bool negative = v < 0;
  std::string out;
  while (v != 0) {
    const int digit = static_cast<int>(v % 10);
    out.insert(out.begin(), static_cast<char>('0' + (digit < 0 ? -digit : digit)));
    v /= 10;
  }
  return negative ? "-" + out : out;
}

std::string paise_text(Money m) { return std::to_string(m.paise()); }

// "Rs. 50.05": an amount in a message.
std::string rupees_text(Money m) { return "Rs. " + format_paise_plain(m); }

// Settling exactly what is open is allowed: with 50000 paise outstanding, 50000 passes and 50001
// is refused. Both figures in the message are in paise.
Status check_within_outstanding(Money outstanding, Money amount) {
  if (amount > outstanding)
    return validation_error("Allocation exceeds outstanding bill amount (outstanding " + paise_text(outstanding) +
                            ", requested " + paise_text(amount) + ")");
  return {};
}

// The party's own ledger id names its opening bill. Any receipt or payment
// may settle it, as it may settle any bill of the party.
Result<bool> settle_opening_bill(const db::Connection& conn, std::string_view company_id,
                                 std::string_view party_ledger_id, std::string_view source_voucher_id,
                                 const std::string& bill_id, Money amount, std::string_view created_at) {
  // False means the id names no bill of this kind and the caller should try the next; an error
  // means the bill was found but refuses the amount.
  if (bill_id != party_ledger_id) return false;
  const auto opening = TRY(party_opening_bill(conn, party_ledger_id));
  if (!opening) return false;
  // An opening of 100000 paise with 40000 settled leaves 60000, so an allocation of 70000 fails
  // the check below.
  const Money outstanding = TRY(checked_sub(opening->amount_paise, opening->settled_paise, "Bill amount is too large"));
  TRY_OK(check_within_outstanding(outstanding, amount));
  TRY(conn.execute(kInsertOpeningSettlement, {new_uuid_v4(), company_id, party_ledger_id, kOpeningBillReference,
                                              source_voucher_id, amount, created_at}));
  return true;
}

// A named opening bill (party_opening_bills) is settled like the opening
// bill, the row naming it.
Result<bool> settle_opening_bill_part(const db::Connection& conn, std::string_view company_id,
                                      std::string_view party_ledger_id, std::string_view source_voucher_id,
                                      const std::string& bill_id, Money amount, std::string_view created_at) {
  // The id is looked up alone first, so that an ordinary bill does not cost the work of sharing
  // out the party's opening settlements.
  const auto party = TRY(conn.query_opt(kOpeningPartById, {bill_id}, [](const db::Row& r) { return r.text(0); }));
  if (!party) return false;
  if (*party != party_ledger_id) return validation_error("Bill " + bill_id + " belongs to another party");
  // All of the party's parts are worked out to settle one, because settlements that name no part
  // are spread over them and change what is open on each. No date is passed, so settlements of
  // every date count against the bill.
  for (const OpeningBillPart& part : TRY(opening_bill_parts(conn, party_ledger_id, std::nullopt))) {
    if (part.id != bill_id) continue;
    TRY_OK(check_within_outstanding(
        TRY(checked_sub(part.amount_paise, part.settled_paise, "Bill amount is too large")), amount));
    // The row stores the part's reference and not its id; opening_bill_parts finds the part again
    // by that text.
    TRY(conn.execute(kInsertOpeningSettlement, {new_uuid_v4(), company_id, party_ledger_id, part.bill_reference,
                                                source_voucher_id, amount, created_at}));
    return true;
  }
  return false;
}

// Tries the three kinds of bill in turn: the party's whole opening, a named opening bill, then a
// bill raised by a voucher. The first two write their own row and return true when the id is
// theirs, so exactly one settlement is written on success.
Status settle_bill(const db::Connection& conn, std::string_view company_id, std::string_view party_ledger_id,
                   std::string_view source_voucher_id, const std::string& bill_id, Money amount,
                   std::string_view created_at) {
  if (TRY(settle_opening_bill(conn, company_id, party_ledger_id, source_voucher_id, bill_id, amount, created_at)))
    return {};
  if (TRY(settle_opening_bill_part(conn, company_id, party_ledger_id, source_voucher_id, bill_id, amount, created_at)))
    return {};
  // Run before the next query because it answers an id that is not a NEW_REF row with a not-found
  // error. Past this line the bill's row is known to exist.
  const Money outstanding = TRY(bill_outstanding_paise(conn, bill_id));
  struct Bill {
    std::string party, reference;
  };
  const Bill bill = TRY(conn.query_one(kBillPartyAndReference, {bill_id}, [](const db::Row& r) -> Result<Bill> {
    return Bill{TRY(r.text(0)), TRY(r.text(1))};
  }));
  // A receipt of one customer must not close another's bill.
  if (bill.party != party_ledger_id) return validation_error("Bill " + bill_id + " belongs to another party");
  TRY_OK(check_within_outstanding(outstanding, amount));
  TRY(conn.execute(kInsertSettlement, {new_uuid_v4(), company_id, party_ledger_id, bill.reference, source_voucher_id,
                                       bill_id, amount, created_at}));
  return {};
}

}  // namespace

Result<std::string> insert_new_ref_bill(const db::Connection& conn, std::string_view company_id,
                                        std::string_view party_ledger_id, std::string_view source_voucher_id,
                                        std::string_view bill_reference, std::string_view bill_date,
                                        std::optional<int64_t> credit_days, Money amount) {
  std::string id = new_uuid_v4();
  const std::string created_at = now_rfc3339();
  if (!Date::parse(bill_date)) return validation_error("Invalid date: " + std::string(bill_date));
  const auto due = bill_due_date(bill_date, credit_days);
  // A new bill is refused when its due date leaves the calendar, unlike an opening bill, which
  // falls back to its start date.
  if (!due) return validation_error("Due date is out of range");
  TRY(conn.execute(kInsertBill, {id, company_id, party_ledger_id, bill_reference, bill_date, *due,
                                 source_voucher_id, amount, created_at}));
  return id;
}

// Adds the credit days to the bill date, counting absent days as 0, so the bill is then due on its
// own date. 31 January 2024 with 30 days gives 1 March 2024. Gives nothing when the date does not
// parse or the result is out of range.
std::optional<std::string> bill_due_date(std::string_view bill_date, std::optional<int64_t> credit_days) {
  const auto date = Date::parse(bill_date);
  const int64_t days = credit_days.value_or(0);
  // Beyond an int the date would leave the calendar anyway.
  if (!date || days < INT32_MIN || days > INT32_MAX) return std::nullopt;
  const auto due = date->plus_days(static_cast<int>(days));
  if (!due) return std::nullopt;
  return due->to_string();
}

// Gives a text in every case: when no due date can be worked out, the start date itself is
// returned as it came.
std::string opening_bill_due_date(std::string_view books_start, std::optional<int64_t> credit_days) {
  return bill_due_date(books_start, credit_days).value_or(std::string(books_start));
}

// Writes one row for each allocation of a receipt or payment, after checking that together they
// make up its amount exactly.
Status apply_bill_allocations(const db::Connection& conn, std::string_view company_id,
                              std::string_view party_ledger_id, std::string_view source_voucher_id,
                              std::string_view bill_date, Money amount, std::span<const AllocationInput> allocations) {
  // Without allocations the whole amount goes on account. The span points at this local, so it
  // must stay alive until the loop below ends.
  const AllocationInput whole_amount{std::nullopt, amount, "ON_ACCOUNT"};
  if (allocations.empty()) allocations = std::span<const AllocationInput>(&whole_amount, 1);

  // In 128 bits: allocations that wrap 64 bits must not add up by accident.
  __int128 sum = 0;
  // A receipt of 50000 split as 30000 and 20000 passes; 30000 and 19999 is refused before any row
  // is written.
  for (const auto& a : allocations) sum += a.amount_paise.paise();
  if (sum != amount.paise())
    return validation_error("Allocations (" + decimal(sum) + ") must add up to the receipt/payment amount (" +
                            paise_text(amount) + ")");

  // One time for the whole call; kVoucherAllocations then depends on the row id to give the rows
  // back in this order.
  const std::string created_at = now_rfc3339();
  for (const auto& a : allocations) {
    // The sum alone would let 70000 and -20000 pass for a receipt of 50000, so each part is
    // checked as well.
    if (a.amount_paise < Money(1)) return validation_error("Allocation amount must be positive");
    if (a.against_bill_id) {
      // Each settlement is stored before the next is checked, so two parts naming the same bill
      // are held to it together. On a bill with 50000 open, 30000 passes and a second 30000 is
      // refused because 20000 is left.
      TRY_OK(settle_bill(conn, company_id, party_ledger_id, source_voucher_id, *a.against_bill_id, a.amount_paise,
                         created_at));
      continue;
    }
    // The caller's text goes into reference_type as it is, so it must be one of these two names
    // before the insert.
    const auto type = codec::enum_from_name<BillReferenceType>(a.unmatched_reference_type);
    if (type != BillReferenceType::Advance && type != BillReferenceType::OnAccount)
      return validation_error("Unmatched allocation type must be ADVANCE or ON_ACCOUNT");
    TRY(conn.execute(kInsertUnmatched, {new_uuid_v4(), company_id, party_ledger_id, a.unmatched_reference_type,
                                        bill_date, source_voucher_id, a.amount_paise, created_at}));
  }
  return {};
}

// What is left of a bill is its amount less all rows that point to it, whatever voucher or date
// they come from.
Result<Money> bill_outstanding_paise(const db::Connection& conn, std::string_view bill_id) {
  const auto amount = TRY(conn.query_opt(kBillAmount, {bill_id}, [](const db::Row& r) { return r.i64(0); }));
  if (!amount) return not_found_error("Bill " + std::string(bill_id) + " not found");
  const int64_t settled = TRY(conn.query_i64(kSettledOnBill, {bill_id}));
  return TRY(checked_sub(Money(*amount), Money(settled), "Bill amount is too large"));
}

Result<std::optional<OpeningBill>> party_opening_bill(const db::Connection& conn, std::string_view party_ledger_id) {
  return conn.query_opt(kOpeningBill, {party_ledger_id}, [](const db::Row& r) -> Result<OpeningBill> {
    // A debit opening is money the party owes to the company; a credit one is the other way round.
    return OpeningBill{Money(TRY(r.i64(0))), StoredEnum<BalanceSide>::read(TRY(r.text(1))) == BalanceSide::Debit,
                       Money(TRY(r.i64(2))), TRY(r.opt_i64(3))};
  });
}

// Lists the named opening bills of one party, or of all parties when none is given, with what is
// settled on each. Settled amounts are worked out here in two steps: first settlements that name a
// bill, then the remainder from the oldest bill on.
Result<std::vector<OpeningBillPart>> opening_bill_parts(const db::Connection& conn,
                                                        std::optional<std::string_view> party_ledger_id,
                                                        std::optional<std::string_view> as_of) {
  const auto part_of = [](const db::Row& r) -> Result<OpeningBillPart> {
    // The stored sign carries the side: -25000 becomes an amount of 25000 with owed_to_us false.
    // Nothing is settled yet at this point.
    const int64_t signed_amount = TRY(r.i64(5));
    return OpeningBillPart{TRY(r.text(0)),    TRY(r.text(1)),
                           TRY(r.text(2)),    TRY(r.opt_text(3)),
                           TRY(r.opt_i64(4)), Money(signed_amount < 0 ? -signed_amount : signed_amount),
                           Money(0),          signed_amount > 0};
  };
  std::vector<OpeningBillPart> parts;
  if (party_ledger_id) {
    parts = TRY(conn.query_all(kOpeningPartsOfParty, {*party_ledger_id}, part_of));
  } else if (TRY(conn.query_bool(kOpeningPartsExist))) {  // most books have none: one look
    parts = TRY(conn.query_all(kOpeningParts, {}, part_of));
  }
  if (parts.empty()) return parts;
  struct Named {
    std::string party, reference;
    int64_t amount;
  };
  const auto named = [](const db::Row& r) -> Result<Named> {
    return Named{TRY(r.text(0)), TRY(r.text(1)), TRY(r.i64(2))};
  };
  // A null date switches off the date condition in the query, so every settlement counts.
  const db::Value date = as_of ? db::Value(*as_of) : db::Value();
  const auto settlements = party_ledger_id
                               ? TRY(conn.query_all(kOpeningSettlementsOfParty, {date, *party_ledger_id}, named))
                               : TRY(conn.query_all(kOpeningSettlements, {date}, named));
  // Per party: the settlements naming one of its bills go to that bill, the
  // rest to its bills oldest first.
  for (size_t first = 0; first < parts.size();) {
    // [first, end) is the run of one party's bills. This holds only while the query orders by
    // party.
    size_t end = first;
    while (end < parts.size() && parts[end].party_ledger_id == parts[first].party_ledger_id) ++end;
    MoneySum rest;
    for (const Named& n : settlements) {
      if (n.party != parts[first].party_ledger_id) continue;
      // If two bills of a party share a reference, the first in date order takes all settlements
      // of that name. The amount is added in full here, even when it exceeds the bill.
      auto named = std::find_if(parts.begin() + static_cast<ptrdiff_t>(first),
                                parts.begin() + static_cast<ptrdiff_t>(end),
                                [&](const OpeningBillPart& p) { return p.bill_reference == n.reference; });
      if (named != parts.begin() + static_cast<ptrdiff_t>(end))
        named->settled_paise = TRY(checked_add(named->settled_paise, Money(n.amount), "Bill amount is too large"));
      else
        rest += Money(n.amount);
    }
    // With bills of 30000 and 20000 on the same side and 40000 settled under no bill's name, the
    // first takes 30000 and the second 10000.
    Money left = TRY(rest.total("Bill amount is too large"));
    // Those go to the bills on the opening's own side (the bills add up to
    // it), never to an advance it holds against them.
    MoneySum opening;
    for (size_t i = first; i < end; ++i)
      parts[i].owed_to_us ? (opening += parts[i].amount_paise) : (opening -= parts[i].amount_paise);
    // Bills of 50000 owed to us and 20000 the other way net to 30000, so the remainder goes to the
    // first kind. A net of exactly zero counts as not owed to us.
    const bool owed_to_us = TRY(opening.total("Bill amount is too large")) > Money(0);
    for (size_t i = first; i < end && left > Money(0); ++i) {
      OpeningBillPart& p = parts[i];
      if (p.owed_to_us != owed_to_us) continue;
      // Settlements by name are already in settled_paise, so only the part they left open can take
      // more.
      const Money open = TRY(checked_sub(p.amount_paise, p.settled_paise, "Bill amount is too large"));
      // A bill settled in full or beyond is passed over; otherwise a negative open amount would be
      // taken and left would grow.
      if (open <= Money(0)) continue;
      const Money taken = std::min(open, left);
      p.settled_paise = TRY(checked_add(p.settled_paise, taken, "Bill amount is too large"));
      left = TRY(checked_sub(left, taken, "Bill amount is too large"));
    }
    first = end;
  }
  return parts;
}

std::string opening_bill_due_date(const OpeningBillPart& part, std::string_view books_start) {
  // A bill without a date counts its credit days from the books' start.
  return opening_bill_due_date(part.bill_date.value_or(std::string(books_start)), part.credit_days);
}

Status insert_opening_bill_part(const db::Connection& conn, std::string_view company_id,
                                std::string_view party_ledger_id, std::string_view bill_reference,
                                const std::optional<std::string>& bill_date, std::optional<int64_t> credit_days,
                                Money amount) {
  // A missing date is accepted and stored as null; only a date that is given must parse. The
  // amount is signed, and opening_bill_parts reads the side from it.
  if (bill_date && !Date::parse(*bill_date)) return validation_error("Invalid date: " + *bill_date);
  TRY(conn.execute(kInsertOpeningPart, {new_uuid_v4(), company_id, party_ledger_id, bill_reference, bill_date,
                                        credit_days, amount, now_rfc3339()}));
  return {};
}

// Refuses a change of a ledger's opening that would contradict what is already settled against it.
// The arguments are the new values, while the settled sum and the side come from the stored
// ledger. With nothing settled, every change passes.
Status check_opening_edit(const db::Connection& conn, std::string_view ledger_id, bool party, Money amount,
                          bool owed_to_us) {
  struct Settled {
    StoredEnum<BalanceSide> side;
    Money paise;
  };
  const auto settled = TRY(conn.query_opt(kOpeningSettled, {ledger_id}, [](const db::Row& r) -> Result<Settled> {
    return Settled{StoredEnum<BalanceSide>::read(TRY(r.text(0))), Money(TRY(r.i64(1)))};
  }));
  // An unknown ledger is refused by the update itself.
  if (!settled || settled->paise <= Money(0)) return {};
  // A ledger that is not a party has no opening bill, so its new opening counts as 0 and fails
  // against the settled sum.
  if (!party) amount = Money(0);
  // Equality passes: with 30000 paise settled the opening may go down to 30000 but not to 29999.
  if (amount < settled->paise)
    return validation_error("Opening balance cannot be less than the " + rupees_text(settled->paise) +
                            " already settled against it");
  // The settlements were made against the stored side; on the other side they would add to the
  // balance rather than reduce it.
  if ((settled->side == BalanceSide::Debit) != owed_to_us)
    return validation_error("Opening balance cannot change side while " + rupees_text(settled->paise) +
                            " is settled against it");
  return {};
}

Result<std::string> books_start_date(const db::Connection& conn, std::string_view fallback) {
  struct Start {
    std::optional<std::string> beginning, first_voucher;
  };
  // MIN without GROUP BY gives one row even when there are no vouchers, with a null date, so
  // query_one has a row to read.
  const Start start = TRY(conn.query_one(kBooksStart, {}, [](const db::Row& r) -> Result<Start> {
    return Start{TRY(r.opt_text(0)), TRY(r.opt_text(1))};
  }));
  // The openings stand before every voucher, so an earlier voucher moves the
  // start back to its own date.
  if (start.beginning && start.first_voucher) return std::min(*start.beginning, *start.first_voucher);
  if (start.beginning) return *start.beginning;
  // The fallback is used when there is neither a beginning date nor a voucher.
  return start.first_voucher.value_or(std::string(fallback));
}

// The advance of a party is its credit not yet used: C − D − O, never below 0,
// where C and D are the party ledger's credits and debits on POSTED vouchers
// and O its opening balance (a debit opening counts as owed, a credit one as
// paid in advance).
//
// An invoice enters once, as its debit in D. Its bill is not subtracted
// again: an open bill is exactly the part of that debit not yet met, so
// taking the open bills off as well would count the same invoice twice (a
// receipt of 1000.00 and an unpaid invoice of 400.00 leave 600.00, not
// 200.00). An advance applied on an invoice is an AGAINST_REF row, not an
// entry, so it needs no term of its own: the invoice's debit already uses it.
Result<Money> available_advance_paise(const db::Connection& conn, std::string_view party_ledger_id,
                                      std::optional<std::string_view> leave_out) {
  struct Opening {
    int64_t paise;
    StoredEnum<BalanceSide> side;
  };
  const Opening opening = TRY(conn.query_one(kLedgerOpening, {party_ledger_id}, [](const db::Row& r) -> Result<Opening> {
    return Opening{TRY(r.i64(0)), StoredEnum<BalanceSide>::read(TRY(r.text(1)))};
  }));
  struct Totals {
    int64_t debit, credit;
  };
  // Null when no voucher is to be left out, which makes kLedgerTotals count them all.
  const db::Value leave_out_value = leave_out ? db::Value(*leave_out) : db::Value();
  const Totals totals = TRY(conn.query_one(kLedgerTotals, {party_ledger_id, leave_out_value},
                                           [](const db::Row& r) -> Result<Totals> {
                                             return Totals{TRY(r.i64(0)), TRY(r.i64(1))};
                                           }));
  // The terms are gathered first and total() reports a result that does not fit. Credits of 50000,
  // debits of 15000 and a debit opening of 10000 leave 25000.
  MoneySum advance;
  advance += Money(totals.credit);
  advance -= Money(totals.debit);
  if (opening.side == BalanceSide::Debit)
    advance -= Money(opening.paise);
  else
    advance += Money(opening.paise);
  const Money value = TRY(advance.total("Available advance is too large"));
  // A party that owes more than it has paid has no advance: credits of 40000 against debits of
  // 100000 give 0, not -60000.
  return value < Money(0) ? Money(0) : value;
}

// Using up the whole advance is allowed. Passing a voucher as leave_out checks it as though its
// own entries were not posted, so its debit does not lower the advance it asks for.
Status check_advance_available(const db::Connection& conn, std::string_view party_ledger_id, Money advance,
                               std::optional<std::string_view> leave_out) {
  const Money available = TRY(available_advance_paise(conn, party_ledger_id, leave_out));
  if (advance > available)
    return validation_error("Advance applied (" + rupees_text(advance) + ") exceeds this customer's available advance (" +
                            rupees_text(available) + ")");
  return {};
}

Result<Money> advance_applied_on_invoice(const db::Connection& conn, std::string_view voucher_id) {
  return Money(TRY(conn.query_i64(kAdvanceAppliedOnInvoice, {voucher_id})));
}

// Lists what the voucher settled or left unmatched; bills it raised are not included. A settlement
// of a named opening bill also comes back with the party's ledger id as its bill, and only
// bill_reference tells which one it was.
Result<std::vector<BillAllocation>> query_voucher_allocations(const db::Connection& conn,
                                                              std::string_view voucher_id) {
  return conn.query_all<BillAllocation>(kVoucherAllocations, {voucher_id});
}

}  // namespace korva
