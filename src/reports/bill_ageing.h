// The ageing of open bills as of a date: the receivables (bills of SALES
// vouchers) and payables (bills of PURCHASE vouchers) reports, and the one
// definition the dashboard, the party list, the year-end close and the
// payment reminders use.
//
// A bill is a NEW_REF row of bill_allocations, taken when its bill date is on
// or before the as-of date (dates compare as text). A row pointing to it
// through against_bill_id settles it when the voucher that wrote the row is
// dated on or before the as-of date, whatever that voucher's type; a row
// without a source voucher never counts. A party's opening balance is a bill
// of its own side (engine/billing.h): a debit opening among the receivables,
// a credit one among the payables.
//
// What is outstanding follows the party's ledger. An amount that reached the
// ledger without a bill behind it (a journal debit to a customer, a refund
// paid to one; a journal credit to a supplier, a refund received from one) is
// a row of its own, "On Account", dated by its voucher and aged from that
// date; its bill id is the voucher's id. Whatever reached the ledger without
// settling a bill (a receipt or payment on account or in advance, a credit or
// debit note, a journal) is taken off the party's rows of the side it
// reduces, oldest first: so a supplier paid in full without allocations owes
// nothing. Bills of the two sides are never set against each other, so the
// party's receivable rows less its payable rows are its ledger balance as of
// the date (an advance beyond a customer's open bills is among the payables,
// one paid beyond a supplier's among the receivables). Rows left with nothing
// (or less) outstanding are not listed; a listed bill's settled amount counts
// what was taken off it. The age runs from the due date, in whole calendar
// days; a due date or as-of date that is not a valid date ages the bill 0
// days, "0-30".
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "core/money.h"
#include "db/sqlite.h"
#include "engine/kept_balances.h"

namespace korva {

struct OutstandingBillRow {
  std::string bill_id;
  std::string party_ledger_id;
  std::string party_name;
  std::string bill_reference;
  std::string bill_date;
  std::string due_date;
  Money original_amount_paise;
  Money settled_paise;
  Money outstanding_paise;
  int64_t days_outstanding = 0;
  std::string ageing_bucket;
};
KORVA_RECORD(OutstandingBillRow, FIELD(bill_id), FIELD(party_ledger_id), FIELD(party_name), FIELD(bill_reference),
             FIELD(bill_date), FIELD(due_date), FIELD(original_amount_paise), FIELD(settled_paise),
             FIELD(outstanding_paise), FIELD(days_outstanding), FIELD(ageing_bucket))

// The ageing buckets, youngest first.
inline constexpr std::array<std::string_view, 5> kAgeingBuckets = {"0-30", "31-60", "61-90", "91-180", "180+"};

struct BillAge {
  int64_t days_outstanding = 0;  // days past due, 0 when not yet due
  std::string ageing_bucket;     // "0-30", "31-60", "61-90", "91-180" or "180+"
  bool operator==(const BillAge&) const = default;
};

// One pass over the bills in bill-date order (idx_bill_allocations_new_ref_bill_date,
// with the row id as the tie-break), each grouped with its settlements through
// idx_bill_allocations_against_bill_id. A settlement whose voucher is later
// than the as-of date, or missing, joins no voucher and adds nothing.
// Grouping by (bill_date, rowid) is grouping by bill in the index's own order,
// so neither the grouping nor the order needs a sort. Bills settled in full
// are dropped here; bill_ageing_rows makes the subtraction again, checked. The
// unary + on the voucher type keeps the planner on the bills' date index
// rather than walking every voucher of the type first.
#define KORVA_OPEN_BILLS_AS_OF(MORE_COLUMNS, TYPE_CONDITION, AS_OF)                                            \
  "SELECT b.id AS bill_id, b.party_ledger_id, l.name AS party_name, b.bill_reference, b.bill_date, b.due_date,"     \
  " b.amount_paise AS original_amount_paise,"                                                                        \
  " COALESCE(SUM(CASE WHEN sv.id IS NOT NULL THEN s.amount_paise END), 0) AS settled_paise" MORE_COLUMNS           \
  " FROM bill_allocations b"                                                                                         \
  " JOIN ledgers l ON l.id = b.party_ledger_id"                                                                      \
  " JOIN vouchers v ON v.id = b.source_voucher_id"                                                                   \
  " LEFT JOIN bill_allocations s ON s.against_bill_id = b.id"                                                        \
  " LEFT JOIN vouchers sv ON sv.id = s.source_voucher_id AND sv.voucher_date <= " AS_OF                             \
  " WHERE b.reference_type = 'NEW_REF' AND " TYPE_CONDITION " AND b.bill_date <= " AS_OF                            \
  " GROUP BY b.bill_date, b.rowid"                                                                                   \
  " HAVING original_amount_paise - settled_paise > 0"                                                                \
  " ORDER BY b.bill_date, b.rowid"
inline constexpr std::string_view kOpenBillsAsOf = KORVA_OPEN_BILLS_AS_OF("", "+v.voucher_type = ?1", "?2");

// The rows of a kept table whose date column COLUMN sorts after the date
// AS_OF within the date's own month (its first seven characters): with the
// month sums of the months after it, every row after the date. The range on
// COLUMN keeps a read on its index to the month.
#define KORVA_OWN_MONTH_AFTER(COLUMN, AS_OF)                                                                   \
  COLUMN " > " AS_OF " AND " COLUMN " < substr(" AS_OF ", 1, 6) || char(unicode(substr(" AS_OF ", 7, 1)) + 1)"   \
  " AND substr(" COLUMN ", 1, 7) = substr(" AS_OF ", 1, 7)"
// The same of a kept table of months whose month column COLUMN sorts after
// the date AS_OF's month within the date's own year (its first four
// characters): with the year sums of the years after its own, every month
// after the date's own (a month sorts after it exactly when its year does,
// or its year is the date's and the month sorts after).
#define KORVA_OWN_YEAR_AFTER(COLUMN, AS_OF)                                                                    \
  COLUMN " > substr(" AS_OF ", 1, 7) AND " COLUMN " < substr(" AS_OF ", 1, 3) || char(unicode(substr(" AS_OF    \
  ", 4, 1)) + 1) AND substr(" COLUMN ", 1, 4) = substr(" AS_OF ", 1, 4)"

// The open bills of both party sides as of ?1, in bill-date order and the
// order they were written, each marked `sale` when its voucher is a sale:
// the kept open amount of every bill whose last settlement (or its own date)
// is on or before the date, and the bills with a later one (a bill or
// settlement dated after an as-of date in the past) as they stood on the
// date, from their kept steps (the step after the date whose previous one is
// not holds what was open before it; the steps are read first, by date, and
// the bills by id). A settlement whose voucher is missing adds nothing, as
// in kOpenBillsAsOf.
#define KORVA_LATE_OPEN_BILLS_BY(STEP_DATE, AS_OF, MORE)                                                          \
  "SELECT k.bill_id, k.party_ledger_id, l.name AS party_name, k.bill_reference, k.bill_date, k.due_date,"     \
  " k.amount_paise AS original_amount_paise, k.amount_paise - s.open_before AS settled_paise, k.sale,"          \
  " k.bill_rowid FROM kept_open_steps s CROSS JOIN kept_open_bills k ON k.bill_id = s.bill_id"                 \
  " JOIN ledgers l ON l.id = k.party_ledger_id"                                                               \
  " WHERE " STEP_DATE " > " AS_OF " AND s.prev_date <= " AS_OF " AND s.open_before > 0" MORE
#define KORVA_LATE_OPEN_BILLS(AS_OF, MORE) KORVA_LATE_OPEN_BILLS_BY("s.step_date", AS_OF, MORE)
#define KORVA_KEPT_OPEN_BILLS_AS_OF(AS_OF, MORE_KEPT, MORE_LATE)                                              \
  "SELECT k.bill_id, k.party_ledger_id, l.name AS party_name, k.bill_reference, k.bill_date, k.due_date,"     \
  " k.amount_paise AS original_amount_paise, k.settled_paise, k.sale, k.bill_rowid"                             \
  " FROM kept_open_bills k JOIN ledgers l ON l.id = k.party_ledger_id"                                        \
  " WHERE k.amount_paise > k.settled_paise AND k.bill_date <= " AS_OF " AND k.last_date <= " AS_OF MORE_KEPT  \
  " UNION ALL " KORVA_LATE_OPEN_BILLS(AS_OF, MORE_LATE) " ORDER BY bill_date, bill_rowid"
inline constexpr std::string_view kKeptOpenPartyBillsAsOf = KORVA_KEPT_OPEN_BILLS_AS_OF("?1", "", "");
// The same of side ?1 alone, as of ?2. The unary + on the kept bills' side
// keeps them on their index in the report's order (no sort of every open
// bill); on the steps it keeps the read on the dates after ?2.
inline constexpr std::string_view kKeptOpenSideBillsAsOf =
    KORVA_KEPT_OPEN_BILLS_AS_OF("?2", " AND +k.sale = ?1", " AND +s.sale = ?1");
#undef KORVA_KEPT_OPEN_BILLS_AS_OF

// The same bills' open amounts and number as of ?1 per party and side,
// unsummed: the kept sums of today, less what the steps after the date
// changed (the years after its own from their sums, the months of its own
// year after its own month from theirs, its own month's steps one by one).
inline constexpr std::string_view kKeptPartyOpenAsOf =
    "SELECT party_ledger_id, sale, open_paise, bill_count FROM kept_party_open_bills"
    " UNION ALL SELECT party_ledger_id, sale, open_change, count_change FROM kept_open_party_years"
    " WHERE step_year > substr(?1, 1, 4)"
    " UNION ALL SELECT party_ledger_id, sale, open_change, count_change FROM kept_open_party_months"
    " WHERE " KORVA_OWN_YEAR_AFTER("step_month", "?1")
    " UNION ALL SELECT party_ledger_id, sale, open_before - open_after, (open_before > 0) - (open_after > 0)"
    " FROM kept_open_steps WHERE " KORVA_OWN_MONTH_AFTER("step_date", "?1");

// Per party and kind (kept_bill_rows), what its bills and settlements come to
// as of ?1, unsummed: the kept sums less the rows dated after the date (the
// years after its own and the months of its year after its own from their
// sums, its own month's rows one by one). The ledger's opening side comes
// from the ledgers already read, not a look-up per row.
inline constexpr std::string_view kKeptPartyBilledAsOf =
    "SELECT party_ledger_id, kind, amount_paise FROM kept_party_billed"
    " UNION ALL SELECT party_ledger_id, kind, -amount_paise FROM kept_billed_years WHERE row_year > substr(?1, 1, 4)"
    " UNION ALL SELECT party_ledger_id, kind, -amount_paise FROM kept_billed_months"
    " WHERE " KORVA_OWN_YEAR_AFTER("row_month", "?1")
    " UNION ALL SELECT party_ledger_id, kind, -amount_paise FROM kept_bill_rows"
    " WHERE " KORVA_OWN_MONTH_AFTER("voucher_date", "?1");

// Per ledger, what kKeptPartyBilledAsOf, kKeptPartyOpenAsOf and the kept
// ledger sums of every voucher give as of ?1, a real date, side by side from
// kept_party_sums, unsummed: (party_ledger_id, debit_paise, credit_paise,
// entry_count, sale_bills, purchase_bills, sale_settlements,
// other_settlements, opening_settlements, sale_open, sale_open_count,
// purchase_open, purchase_open_count). The sums of every date less the
// years after its own and the months of its year after its own, then its
// own month's days, bill rows and steps after it one by one.
#define KORVA_PARTY_SUMS_NEGATED                                                                              \
  "party_ledger_id, -debit_paise, -credit_paise, -entry_count, -sale_bills, -purchase_bills,"                 \
  " -sale_settlements, -other_settlements, -opening_settlements, -sale_open, -sale_open_count,"               \
  " -purchase_open, -purchase_open_count FROM kept_party_sums"
#define KORVA_SIDE_OPEN(SALE, FIGURE) "CASE WHEN " SALE " THEN " FIGURE " ELSE 0 END"
inline constexpr std::string_view kKeptPartySumsAsOf =
    "SELECT party_ledger_id, debit_paise, credit_paise, entry_count, sale_bills, purchase_bills,"
    " sale_settlements, other_settlements, opening_settlements, sale_open, sale_open_count, purchase_open,"
    " purchase_open_count FROM kept_party_sums WHERE span = 0"
    " UNION ALL SELECT " KORVA_PARTY_SUMS_NEGATED " WHERE span = 1 AND period > substr(?1, 1, 4)"
    " UNION ALL SELECT " KORVA_PARTY_SUMS_NEGATED " WHERE span = 2 AND " KORVA_OWN_YEAR_AFTER("period", "?1")
    " UNION ALL SELECT ledger_id, -debit_paise, -credit_paise, -entry_count, 0, 0, 0, 0, 0, 0, 0, 0, 0"
    " FROM kept_ledger_days WHERE " KORVA_OWN_MONTH_AFTER("day", "?1")
    " UNION ALL SELECT party_ledger_id, 0, 0, 0, -(kind = 'NS') * amount_paise, -(kind = 'NP') * amount_paise,"
    " -(kind = 'AS') * amount_paise, -(kind = 'AN') * amount_paise,"
    " -(kind NOT IN ('NS', 'NP', 'AS', 'AN')) * amount_paise, 0, 0, 0, 0"
    " FROM kept_bill_rows WHERE " KORVA_OWN_MONTH_AFTER("voucher_date", "?1")
    " UNION ALL SELECT party_ledger_id, 0, 0, 0, 0, 0, 0, 0, 0,"
    " " KORVA_SIDE_OPEN("sale <> 0", "open_before - open_after") ","
    " " KORVA_SIDE_OPEN("sale <> 0", "(open_before > 0) - (open_after > 0)") ","
    " " KORVA_SIDE_OPEN("sale = 0", "open_before - open_after") ","
    " " KORVA_SIDE_OPEN("sale = 0", "(open_before > 0) - (open_after > 0)")
    " FROM kept_open_steps WHERE " KORVA_OWN_MONTH_AFTER("step_date", "?1");
#undef KORVA_PARTY_SUMS_NEGATED
#undef KORVA_SIDE_OPEN

// What the steps of side ?1 after ?2 changed per due date, and of how many
// bills, unsummed: the kept sums of today less these are the sums as of the
// date.
inline constexpr std::string_view kKeptDueChangesAfterOfSide =
    "SELECT due_date, open_change, count_change FROM kept_open_due_years"
    " WHERE step_year > substr(?2, 1, 4) AND sale = ?1"
    " UNION ALL SELECT due_date, open_change, count_change FROM kept_open_due_months"
    " WHERE " KORVA_OWN_YEAR_AFTER("step_month", "?2") " AND sale = ?1"
    " UNION ALL SELECT due_date, open_before - open_after, (open_before > 0) - (open_after > 0)"
    " FROM kept_open_steps WHERE " KORVA_OWN_MONTH_AFTER("step_date", "?2") " AND sale = ?1";
// The bills of side ?1 with a date after ?2 that were open on it, as they
// stood, with their place among the bills of their day. The unary + keeps
// the planner on the range of dates after ?2 rather than a skip over every
// date for the side.
inline constexpr std::string_view kKeptLateOpenBillsOfSide =
    KORVA_LATE_OPEN_BILLS("?2", " AND +s.sale = ?1");
// The same of party ?3 alone.
inline constexpr std::string_view kKeptLateOpenBillsOfParty =
    KORVA_LATE_OPEN_BILLS("?2", " AND s.sale = ?1 AND s.party_ledger_id = ?3");
// The same dated from ?3 to ?4 (to the last when ?4 is null), read by side
// and bill date from the steps that follow an earlier one (such a step's
// previous date is on or before ?2, and a bill's steps are dated on or after
// the bill, so its bill is dated on or before ?2 too): the page's dates
// alone, whatever changed after ?2 on other dates. The unary + keeps the
// planner off the steps' date index.
inline constexpr std::string_view kKeptLateOpenBillsDated = KORVA_LATE_OPEN_BILLS_BY(
    "+s.step_date", "?2", " AND s.sale = ?1 AND s.bill_date >= ?3 AND s.bill_date <= min(COALESCE(?4, ?2), ?2)");
// The same among the bills whose reference search docs' row numbers are the
// JSON array ?3: the steps are read by the bills' ids.
inline constexpr std::string_view kKeptLateOpenBillsAmong = KORVA_LATE_OPEN_BILLS(
    "?2", " AND +s.sale = ?1 AND s.bill_id IN (SELECT d.record_id FROM json_each(?3) j"
          " CROSS JOIN bill_reference_search_docs d ON d.search_row = j.value)");
// Whether party ?3 has such a bill due before ?4.
inline constexpr std::string_view kKeptLateOpenBillDueBefore =
    "SELECT EXISTS (SELECT 1 FROM kept_open_steps WHERE party_ledger_id = ?3 AND step_date > ?2 AND sale = ?1"
    " AND prev_date <= ?2 AND open_before > 0 AND due_date < ?4)";
#undef KORVA_LATE_OPEN_BILLS
#undef KORVA_LATE_OPEN_BILLS_BY
#undef KORVA_OWN_MONTH_AFTER
#undef KORVA_OWN_YEAR_AFTER

// A party's bills and settlements as of the date, by the side they bill:
// its sales bills and its settlements of bills of any other voucher (and of
// its opening bill when that is a credit), and its purchase bills and its
// settlements of sales bills (and of a debit opening bill). A row counts by
// its voucher's date, and only when its voucher (and the bill it settles,
// with that bill's voucher) exists. From the kept sums, for every party with
// such a row whose ledger exists.
struct BilledOnSides {
  Money receivable_paise;
  Money payable_paise;
};
Result<std::map<std::string, BilledOnSides, std::less<>>> billed_on_sides(const db::Connection& conn,
                                                                          std::string_view as_of);

// How far past its due date a bill is on the as-of date.
BillAge bill_age(std::string_view due_date, std::string_view as_of);

// The open bills of vouchers of `voucher_type` as of the date, by bill date
// (opening bills first, by party name) and then in the order the bills were
// written. Only "SALES" and "PURCHASE" have opening bills and take unmatched
// amounts off; any other type lists its bills as settled. A bill whose dates
// are missing is the database error; nothing partial is returned.
Result<std::vector<OutstandingBillRow>> bill_ageing_rows(const db::Connection& conn, std::string_view voucher_type,
                                                         std::string_view as_of);

// bill_ageing_rows' rows of a party side ("SALES" or "PURCHASE"), the same
// rows in the same order, read one at a time: a reply is written as they are
// read. The side's kept open bills are read in the report's order as the
// rows are asked for; only the openings and the rows of the parties worked
// out whole (open_side_slice) are held, merged into their places. Whatever
// refuses (a ledger missing, amounts too large) refuses before the first row,
// except a database error on a later row.
class OpenSideRows {
 public:
  explicit OpenSideRows(std::function<Result<bool>(OutstandingBillRow&)> next) : next_(std::move(next)) {}
  Result<bool> next(OutstandingBillRow& row) { return next_(row); }

 private:
  std::function<Result<bool>(OutstandingBillRow&)> next_;
};

Result<OpenSideRows> open_side_rows(const db::Connection& conn, std::string_view voucher_type,
                                    std::string_view as_of);

// The outstanding of bill_ageing_rows' rows added up, for the SALES and
// the PURCHASE side, without forming the rows: per party, the least of its
// open bills and unbilled amounts and what its ledger owes on the side, the
// open bills read from the kept sums per party and the ledger from the kept
// balances. A party's unbilled amounts are read voucher by voucher only when
// their net falls short of what its ledger owes beyond its bills; the cost
// follows the parties, not the bills or the vouchers.
// A party side's rows as of a date, laid out for its pages: the rows after
// a place in the pages' order (bill date, party, bill id), at most `limit`,
// and every row's outstanding added up per due date, with the names of the
// parties that have a row (and a row due before `overdue_before`, when
// given). The rows and sums are bill_ageing_rows' own. They are read from the
// kept open bills: only the parties whose rows are not their open bills as
// they stand (a party with amounts off its bills, or whose ledger owes less
// than its bills) are worked out whole, and the bills with a date after the
// as-of date are read as they stood on it from their kept steps.
struct DueDateTotal {
  std::string due_date;
  Money outstanding_paise;
  int64_t bill_count = 0;
};

struct PageOrderKey {
  std::string bill_date;
  std::string party_ledger_id;
  std::string bill_id;
};

struct OpenSideSlice {
  std::vector<OutstandingBillRow> rows;
  std::vector<DueDateTotal> due_totals;
  std::set<std::string, std::less<>> party_names;
  std::set<std::string, std::less<>> overdue_party_names;
};

Result<OpenSideSlice> open_side_slice(const db::Connection& conn, bool receivable, std::string_view as_of,
                                      const std::optional<PageOrderKey>& after, size_t limit,
                                      const std::optional<std::string>& overdue_before);

// A party side's rows as of a date whose party name or bill reference holds
// LOWERED (holds_lowered), in no set order: bill_ageing_rows' own rows and
// amounts. Read as open_side_slice reads them: only the named parties' kept
// bills, and the kept bills whose reference holds the text. PHRASE, the text
// as an index query when it has three characters or more, has the bills
// whose reference may hold it (and the bills changed after the date among
// them) proposed by the trigram index instead of every bill of the side.
Result<std::vector<OutstandingBillRow>> open_side_rows_holding(const db::Connection& conn, bool receivable,
                                                               std::string_view as_of, std::string_view lowered,
                                                               const std::optional<std::string>& phrase);

struct OutstandingTotals {
  Money receivables_paise;
  Money payables_paise;
};
Result<OutstandingTotals> outstanding_totals(const db::Connection& conn, std::string_view as_of);
// The same with every ledger's posted sums as of the date already read
// (kept_ledger_sums of kept_span(none, as_of), every voucher), as a caller
// that needs them for its other figures reads them once.
Result<OutstandingTotals> outstanding_totals(const db::Connection& conn, std::string_view as_of,
                                             const KeptLedgerSums& posted);

// What outstanding_totals adds up, per party: the outstanding of its rows on
// each side. For the ledgers of PARTY_IDS (a JSON array of ids) alone,
// reading only their rows; an id of no ledger has no entry.
struct PartyOutstanding {
  Money receivable_paise;
  Money payable_paise;
};
Result<std::map<std::string, PartyOutstanding, std::less<>>> outstanding_of_parties(const db::Connection& conn,
                                                                                    std::string_view as_of,
                                                                                    std::string_view party_ids);

}  // namespace korva
