// Balances kept as the books are written, and how reports read them.
//
// The company file keeps, per day, month and calendar year, the posted
// debits and credits of every ledger by voucher type (kept_ledger_days,
// kept_ledger_months, kept_ledger_years), with the years summed over all dates
// (kept_ledger_totals), and, per month, the posted quantity of every item by
// godown and movement type (kept_stock_months), with those months summed over
// all dates (kept_stock_totals). Triggers on the vouchers, their entries and
// their movements keep them in step inside the statement that writes them,
// whoever writes (see the company migrations that made them), so the engine's
// writes need no call of their own.
//
// A report over a date range reads the calendar years the range covers whole
// from the year rows, the other months it covers whole from the month rows,
// and the days of the months it covers in part from the day rows: never more
// than two partial months of days, whatever the length of the books. The
// figures are the same integer sums as a pass over every entry, so they agree
// to the paisa.
//
// The kept rows are derived data: the integrity scan compares them with a
// recomputation and rebuilds them when they differ.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/app_error.h"
#include "core/money.h"
#include "core/text_hash.h"
#include "db/sqlite.h"

namespace korva {

// A date range split into the kept months it covers whole and the days at
// its two ends. Every bound is inclusive text compared as the dates are; a
// part that is not needed is an empty range ("1".."0").
//
// A range open at its start (a balance as of a date, or of every date) is
// read the other way: the totals of every date, less the calendar years after
// the date's year, the months after its month in that year and the days after
// it in its month. For the dates balances are asked at (today, the end of a
// recent year) that is little beyond a row per ledger and type, however many
// years of books lie before. Likewise a run of months that ends or starts a
// calendar year (April to December of a financial year) reads as that year
// less the months outside the run, when that is fewer months.
struct KeptSpan {
  std::string first_month, last_month;  // "YYYY-MM", before the whole years
  std::string head_from, head_to;       // "YYYY-MM-DD"
  std::string tail_from, tail_to;
  std::string first_year, last_year;    // "YYYY", whole calendar years
  std::string later_first_month, later_last_month;  // "YYYY-MM", after them
  bool totals = false;                  // the totals of every date count
  // Taken off the rest: "YYYY-MM-DD", "YYYY-MM", "YYYY".
  std::string less_from, less_to;
  std::string less_first_month, less_last_month;
  std::string less_first_year, less_last_year;
};

// No bound: that side is open. A bound that is not a real "YYYY-MM-DD" date
// (the text "" included) reads the whole range from the days (or entries), so
// its answer stays what the text comparison gives.
KeptSpan kept_span(const std::optional<std::string>& from, const std::optional<std::string>& to);

// The span's seventeen values in the order the statements below number them.
std::vector<db::Value> kept_span_params(const KeptSpan& span);

// The days from FROM to TO of the rows that meet CONDITION, as a SELECT of
// (ledger_id, debit_paise, credit_paise, entry_count), each figure with SIGN
// ("" or "-") before it: the kept day rows as they lie, a ledger's in a row
// per day and type, in no order. A span's unused range ("1" to "0") is one
// empty seek.
#define KORVA_KEPT_LEDGER_DAYS(SIGN, FROM, TO, CONDITION)                                                    \
  "SELECT ledger_id, " SIGN "debit_paise, " SIGN "credit_paise, " SIGN "entry_count FROM kept_ledger_days"   \
  " WHERE day BETWEEN " FROM " AND " TO CONDITION

// The same summed per ledger from the posted entries' own copy of their
// voucher's status and date (idx_voucher_entries_ledger_posted, covering): a
// seek per ledger, read in the order of their ids, so the sums per ledger
// need no sort; for a CONDITION that names some ledgers, only theirs. A
// span's unused range ("1" to "0") is known empty before any ledger is read.
// Every voucher type.
#define KORVA_POSTED_ENTRIES_BY_LEDGER(SIGN, FROM, TO, CONDITION)                                            \
  "SELECT e.ledger_id, " SIGN "SUM(e.debit_paise), " SIGN "SUM(e.credit_paise), " SIGN "COUNT(*)"            \
  " FROM ledgers l CROSS JOIN voucher_entries e ON e.ledger_id = l.id"                                       \
  " WHERE " FROM " <= " TO " AND e.voucher_status = 'POSTED' AND e.voucher_date BETWEEN " FROM " AND " TO    \
  CONDITION " GROUP BY l.id"

// The rows of a span (parameters ?1..?17 from kept_span_params) as
// (ledger_id, debit_paise, credit_paise, entry_count), each ledger's in several
// rows and in no order: the kept rows and the days' rows or sums, what is
// taken off negated. CONDITION is more of the WHERE clause on the column
// voucher_type, which every kept row carries: "" for every voucher. DAYS is
// one of the readings of the days above.
#define KORVA_KEPT_LEDGER_ROWS_READING(DAYS, CONDITION)                                                      \
  "SELECT ledger_id, debit_paise, credit_paise, entry_count FROM kept_ledger_months"                         \
  " WHERE month BETWEEN ?1 AND ?2" CONDITION                                                                 \
  " UNION ALL " DAYS("", "?3", "?4", CONDITION)                                                              \
  " UNION ALL " DAYS("", "?5", "?6", CONDITION)                                                              \
  " UNION ALL SELECT ledger_id, debit_paise, credit_paise, entry_count FROM kept_ledger_years"               \
  " WHERE year BETWEEN ?7 AND ?8" CONDITION                                                                  \
  " UNION ALL SELECT ledger_id, debit_paise, credit_paise, entry_count FROM kept_ledger_months"              \
  " WHERE month BETWEEN ?9 AND ?10" CONDITION                                                                \
  " UNION ALL SELECT ledger_id, debit_paise, credit_paise, entry_count FROM kept_ledger_totals WHERE ?11"    \
  CONDITION                                                                                                  \
  " UNION ALL " DAYS("-", "?12", "?13", CONDITION)                                                           \
  " UNION ALL SELECT ledger_id, -debit_paise, -credit_paise, -entry_count FROM kept_ledger_months"           \
  " WHERE month BETWEEN ?14 AND ?15" CONDITION                                                               \
  " UNION ALL SELECT ledger_id, -debit_paise, -credit_paise, -entry_count FROM kept_ledger_years"            \
  " WHERE year BETWEEN ?16 AND ?17" CONDITION

// Per ledger, the posted debits and credits of a span as (ledger_id,
// debit_paise, credit_paise), for the ledgers with an entry in the span (what
// is taken off counts its entries off too, so a ledger with nothing left has
// no row, as in a pass over the entries). SQLite groups the rows with a sort
// of every one; kept_ledger_sums below gathers them without.
#define KORVA_KEPT_LEDGER_SUMS_READING(DAYS, CONDITION)                                                      \
  "SELECT ledger_id, SUM(debit_paise) AS debit_paise, SUM(credit_paise) AS credit_paise FROM ("              \
  KORVA_KEPT_LEDGER_ROWS_READING(DAYS, CONDITION) ") GROUP BY ledger_id HAVING SUM(entry_count) <> 0"

#define KORVA_KEPT_LEDGER_SUMS(CONDITION) KORVA_KEPT_LEDGER_SUMS_READING(KORVA_KEPT_LEDGER_DAYS, CONDITION)

// The same over every voucher type, the days read ledger by ledger from the
// entries.
#define KORVA_KEPT_LEDGER_SUMS_EVERY_TYPE KORVA_KEPT_LEDGER_SUMS_READING(KORVA_POSTED_ENTRIES_BY_LEDGER, "")

// The vouchers a span's sums count.
enum class KeptVouchers {
  kEvery,
  kExceptOpening,  // no year-end carry (voucher_records.h): a period's income and expense
};

struct KeptLedgerSum {
  Money debit_paise;
  Money credit_paise;
};
using KeptLedgerSums = TextHashMap<KeptLedgerSum>;

// What KORVA_KEPT_LEDGER_SUMS_READING gives, by ledger id, gathered here as
// the span's rows come rather than grouped by SQLite: its sort of every kept
// row grew with the books' months and ledgers, the map only with the ledgers.
// The days are read from the day rows. A ledger's sum beyond 64 bits is
// refused with `too_large`.
Result<KeptLedgerSums> kept_ledger_sums(const db::Connection& conn, const KeptSpan& span, KeptVouchers vouchers,
                                        std::string_view too_large);

// Per movement type, the posted quantity of an item in a godown over all
// dates: (movement_type, quantity).
inline constexpr std::string_view kKeptItemGodownQuantities =
    "SELECT movement_type, quantity_milli FROM kept_stock_totals WHERE item_id = ?1 AND godown_id = ?2";

// Rows of the kept tables that differ from a recomputation from the entries
// and movements, counted both ways (a row missing, extra or with other sums),
// and entries and movements whose copy of their voucher's status or date
// differs from the voucher's.
Result<int64_t> count_kept_balance_differences(const db::Connection& conn);

// Gives every entry and movement its voucher's status and date again, then
// empties the kept tables and fills them again from the entries and
// movements, in one transaction (a savepoint inside the caller's).
Status rebuild_kept_balances(const db::Connection& conn);

}  // namespace korva
