#include "reports/ledger_report.h"

#include "core/date.h"
#include "db/closed_sets.h"
#include "db/row_source.h"

namespace korva {

namespace {

constexpr std::string_view kOpening =
    "SELECT opening_balance_paise, opening_balance_type FROM ledgers WHERE id = ?1";

// Two ways to the ledger's postings, with the same rows in the same order:
// from all of the ledger's entries (idx_voucher_entries_ledger_lines, which
// holds each entry's voucher) to their vouchers, or from its posted entries of
// the dates alone (idx_voucher_entries_ledger_posted, by the entries' copy of
// their voucher's status and date, which holds each entry's voucher and line
// too) to their vouchers. The first reads each of the ledger's entries once,
// the second only the entries of the dates: the first for a ledger of a few
// thousand entries over any span, the second for a month of a ledger with a
// million. The second reads each voucher from idx_vouchers_id_listing, which
// holds what a posting shows and orders by under the voucher's id, so neither
// an entry's row nor a voucher's is read: a seek per entry, not three.
// CROSS JOIN keeps the planner to the way chosen.
#define KORVA_POSTINGS(FROM, WHERE)                                                                \
  "SELECT v.id AS voucher_id, v.voucher_date AS voucher_date, v.voucher_number AS voucher_number," \
  " v.voucher_type AS particulars, e.debit_paise AS debit_paise, e.credit_paise AS credit_paise,"  \
  " 0 AS running_balance_paise" FROM " WHERE e.ledger_id = ?1" WHERE                               \
  " AND v.status = 'POSTED' AND v.voucher_date BETWEEN ?2 AND ?3"                                  \
  " ORDER BY v.voucher_date, v.created_at, v.voucher_number, v.id, e.line_order, e.rowid"
constexpr std::string_view kPostingsByLedger =
    KORVA_POSTINGS(" FROM voucher_entries e CROSS JOIN vouchers v ON v.id = e.voucher_id", "");
constexpr std::string_view kPostingsOfDates = KORVA_POSTINGS(
    " FROM voucher_entries e INDEXED BY idx_voucher_entries_ledger_posted"
    " CROSS JOIN vouchers v INDEXED BY idx_vouchers_id_listing ON v.id = e.voucher_id",
    " AND e.voucher_status = 'POSTED' AND e.voucher_date BETWEEN ?2 AND ?3");
#undef KORVA_POSTINGS

// The ledger's posted debits and credits dated before ?2, a real date, from
// the kept balances: the calendar years before its year, the months of its
// year before its month and the days of its month before it (as text, which
// is how the dates compare). Each kind is read key by key: the next year,
// month or day the kept rows hold (one seek: the key leads its table), then
// the ledger's rows under it, so the reading follows the periods of the
// books, never their vouchers or the other ledgers.
constexpr std::string_view kKeptBroughtForward =
    "WITH RECURSIVE"
    " y(k) AS (SELECT MIN(year) FROM kept_ledger_years WHERE year < substr(?2, 1, 4) UNION ALL"
    "  SELECT (SELECT MIN(year) FROM kept_ledger_years WHERE year > y.k AND year < substr(?2, 1, 4))"
    "  FROM y WHERE y.k IS NOT NULL),"
    " m(k) AS (SELECT MIN(month) FROM kept_ledger_months WHERE month >= substr(?2, 1, 4)"
    "  AND month < substr(?2, 1, 7) UNION ALL"
    "  SELECT (SELECT MIN(month) FROM kept_ledger_months WHERE month > m.k AND month < substr(?2, 1, 7))"
    "  FROM m WHERE m.k IS NOT NULL),"
    " d(k) AS (SELECT MIN(day) FROM kept_ledger_days WHERE day >= substr(?2, 1, 7) AND day < ?2 UNION ALL"
    "  SELECT (SELECT MIN(day) FROM kept_ledger_days WHERE day > d.k AND day < ?2) FROM d WHERE d.k IS NOT NULL)"
    " SELECT COALESCE(SUM(debit_paise), 0) AS debit_paise, COALESCE(SUM(credit_paise), 0) AS credit_paise FROM ("
    "  SELECT r.debit_paise, r.credit_paise FROM y CROSS JOIN kept_ledger_years r ON r.year = y.k AND r.ledger_id = ?1"
    "  UNION ALL SELECT r.debit_paise, r.credit_paise FROM m CROSS JOIN kept_ledger_months r"
    "  ON r.month = m.k AND r.ledger_id = ?1"
    "  UNION ALL SELECT r.debit_paise, r.credit_paise FROM d CROSS JOIN kept_ledger_days r"
    "  ON r.day = d.k AND r.ledger_id = ?1)";

// The same walked from the ledger's entries: for a ledger of few entries,
// whose entries are fewer reads than the kept rows' periods, and for a
// from-date that is not a real date (the kept rows are cut by real years,
// months and days).
constexpr std::string_view kEntriesBroughtForward =
    "SELECT COALESCE(SUM(e.debit_paise), 0) AS debit_paise, COALESCE(SUM(e.credit_paise), 0) AS credit_paise"
    " FROM voucher_entries e CROSS JOIN vouchers v ON v.id = e.voucher_id"
    " WHERE e.ledger_id = ?1 AND v.status = 'POSTED' AND v.voucher_date < ?2";

// A ledger with fewer posted entries than this is read by all its entries,
// its balance brought forward too: at most this many look-ups of a voucher,
// whatever the dates.
constexpr int64_t kFewEntries = 2000;
constexpr std::string_view kPostedEntries =
    "SELECT COALESCE(SUM(entry_count), 0) FROM kept_ledger_totals WHERE ledger_id = ?1";

constexpr std::string_view kLedgerTooLarge = "Ledger balance is too large to report";

struct Opening {
  Money opening_balance_paise;
  StoredEnum<BalanceSide> opening_balance_type;
};
KORVA_RECORD(Opening, FIELD(opening_balance_paise), FIELD(opening_balance_type))

struct Sums {
  Money debit_paise;
  Money credit_paise;
};
KORVA_RECORD(Sums, FIELD(debit_paise), FIELD(credit_paise))

}  // namespace

Result<LedgerStatementRows> ledger_statement_rows(const db::Connection& conn, std::string_view,
                                                  const std::string& ledger_id, const std::string& from_date,
                                                  const std::string& to_date) {
  const auto opening = TRY(conn.query_opt<Opening>(kOpening, {ledger_id}));
  if (!opening) return not_found_error("Ledger " + ledger_id + " not found");
  const bool few = TRY(conn.query_i64(kPostedEntries, {ledger_id})) < kFewEntries;
  const auto from = Date::parse(from_date);
  const bool real_date = from && from->to_string() == from_date;
  const std::string_view brought_forward = real_date && !few ? kKeptBroughtForward : kEntriesBroughtForward;
  const Sums before = TRY(conn.query_one<Sums>(brought_forward, {ledger_id, from_date}));

  MoneySum balance;
  // Exactly "DEBIT": every other text is a credit opening.
  if (opening->opening_balance_type == BalanceSide::Debit)
    balance += opening->opening_balance_paise;
  else
    balance -= opening->opening_balance_paise;
  balance += before.debit_paise;
  balance -= before.credit_paise;

  LedgerStatement statement;
  statement.opening_balance_paise = TRY(balance.total(kLedgerTooLarge));
  const db::Value params[] = {ledger_id, from_date, to_date};
  auto rows = TRY(conn.query_rows<LedgerStatementRow>(few ? kPostingsByLedger : kPostingsOfDates, params));
  return LedgerStatementRows(std::move(statement), balance, std::move(rows));
}

Result<bool> LedgerStatementRows::next(LedgerStatementRow& row) {
  if (!TRY(rows_.next(row))) {
    statement_.closing_balance_paise = TRY(balance_.total(kLedgerTooLarge));
    return false;
  }
  balance_ += row.debit_paise;
  balance_ -= row.credit_paise;
  row.running_balance_paise = TRY(balance_.total(kLedgerTooLarge));
  return true;
}

Result<LedgerStatement> ledger_statement(const db::Connection& conn, std::string_view company_id,
                                         const std::string& ledger_id, const std::string& from_date,
                                         const std::string& to_date) {
  auto rows = TRY(ledger_statement_rows(conn, company_id, ledger_id, from_date, to_date));
  return read_whole_object(rows);
}

}  // namespace korva
