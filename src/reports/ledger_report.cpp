#include "reports/ledger_report.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>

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

// A month in which the ledger has many entries is put together here from a
// pass over each side: its entries of the month (the same index, which holds
// each entry's voucher, line and amounts) and the month's posted vouchers
// (their status-and-date index, then their rows, which lie together as they
// were written), matched by the voucher's id. A seek by a random id into the
// listing index above costs about as much as ten vouchers read in a pass, so
// a month whose vouchers the ledger is in more than one in kVouchersPerEntry
// is read this way; months are read one by one, so what is held is one
// month's vouchers whatever the dates.
constexpr std::string_view kEntriesOfDates =
    "SELECT e.voucher_id, e.debit_paise, e.credit_paise, e.line_order, e.rowid AS entry_rowid"
    " FROM voucher_entries e INDEXED BY idx_voucher_entries_ledger_posted"
    " WHERE e.ledger_id = ?1 AND e.voucher_status = 'POSTED' AND e.voucher_date BETWEEN ?2 AND ?3";
constexpr std::string_view kVouchersOfDates =
    "SELECT id, voucher_date, created_at, voucher_number, voucher_type FROM vouchers"
    " INDEXED BY idx_vouchers_status_date WHERE status = 'POSTED' AND voucher_date BETWEEN ?1 AND ?2";
constexpr std::string_view kVoucherCountOfDates =
    "SELECT COUNT(*) FROM vouchers INDEXED BY idx_vouchers_status_date"
    " WHERE status = 'POSTED' AND voucher_date BETWEEN ?1 AND ?2";
// The ledger's posted entries of a month ("YYYY-MM") from the kept balances.
constexpr std::string_view kEntriesOfMonth =
    "SELECT COALESCE(SUM(entry_count), 0) FROM kept_ledger_months WHERE month = ?1 AND ledger_id = ?2";
// The first and last dates of the ledger's posted entries from ?2 to ?3:
// the months walked are those between, whatever dates were asked for.
constexpr std::string_view kPostedDatesWithin =
    "SELECT (SELECT MIN(voucher_date) FROM voucher_entries INDEXED BY idx_voucher_entries_ledger_posted"
    "  WHERE ledger_id = ?1 AND voucher_status = 'POSTED' AND voucher_date BETWEEN ?2 AND ?3),"
    " (SELECT MAX(voucher_date) FROM voucher_entries INDEXED BY idx_voucher_entries_ledger_posted"
    "  WHERE ledger_id = ?1 AND voucher_status = 'POSTED' AND voucher_date BETWEEN ?2 AND ?3)";
// Below this many entries in its month a ledger's month is read by seeks
// whatever the month holds: a few milliseconds at most.
constexpr int64_t kManyInMonth = 256;
constexpr int64_t kVouchersPerEntry = 8;

struct MonthEntry {
  std::string voucher_id;
  Money debit_paise;
  Money credit_paise;
  int64_t line_order = 0;
  int64_t entry_rowid = 0;
};
KORVA_RECORD(MonthEntry, FIELD(voucher_id), FIELD(debit_paise), FIELD(credit_paise), FIELD(line_order),
             FIELD(entry_rowid))

struct MonthVoucher {
  std::string id;
  std::string voucher_date;
  std::string created_at;
  std::string voucher_number;
  std::string voucher_type;
};
KORVA_RECORD(MonthVoucher, FIELD(id), FIELD(voucher_date), FIELD(created_at), FIELD(voucher_number),
             FIELD(voucher_type))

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
  // Date::parse takes only a day there is, in its one spelling.
  const bool real_date = Date::parse(from_date).has_value();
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
  if (!few && real_date && Date::parse(to_date)) {
    const auto [first, last] = TRY(conn.query_one(
        kPostedDatesWithin, {ledger_id, from_date, to_date},
        [](const db::Row& r) -> Result<std::pair<std::optional<std::string>, std::optional<std::string>>> {
          return std::pair{TRY(r.opt_text(0)), TRY(r.opt_text(1))};
        }));
    // Dates with no posting, or a stored date that is not a real one, are
    // read by the one query below, as it sorts them.
    if (first && last && Date::parse(*first) && Date::parse(*last))
      return LedgerStatementRows(std::move(statement), balance,
                                 TRY(LedgerPostings::by_month(conn, ledger_id, *first, *last)));
  }
  const db::Value params[] = {ledger_id, from_date, to_date};
  auto rows = TRY(conn.query_rows<LedgerStatementRow>(few ? kPostingsByLedger : kPostingsOfDates, params));
  return LedgerStatementRows(std::move(statement), balance, LedgerPostings(std::move(rows)));
}

Result<LedgerPostings> LedgerPostings::by_month(const db::Connection& conn, std::string ledger_id,
                                                std::string from_date, std::string to_date) {
  return LedgerPostings(Months{TRY(conn.prepare(kEntriesOfMonth)), TRY(conn.prepare(kVoucherCountOfDates)),
                               TRY(conn.prepare(kVouchersOfDates)), TRY(conn.prepare(kEntriesOfDates)),
                               TRY(conn.prepare(kPostingsOfDates)), {}, std::move(ledger_id),
                               std::move(from_date), std::move(to_date)});
}

Result<bool> LedgerPostings::next(LedgerStatementRow& row) {
  if (rows_) return rows_->next(row);
  for (;;) {
    if (month_by_seeks_) {
      if (TRY(months_->postings.step())) {
        row = TRY(months_->read_posting(months_->postings.row()));
        return true;
      }
      month_by_seeks_ = false;
    } else if (month_at_ < month_.size()) {
      row = std::move(month_[month_at_++]);
      return true;
    }
    if (months_->next_from.empty() || months_->next_from > months_->to_date) return false;
    TRY_OK(read_next_month());
  }
}

namespace {

// The rows of a prepared statement run again with PARAMS, as R.
template <class R>
Result<std::vector<R>> rows_of(db::Statement& stmt, std::span<const db::Value> params) {
  TRY_OK(stmt.reset());
  TRY_OK(stmt.bind(params));
  std::vector<R> rows;
  db::RecordMapper<R> read;
  while (TRY(stmt.step())) rows.push_back(TRY(read(stmt.row())));
  return rows;
}

Result<int64_t> count_of(db::Statement& stmt, std::span<const db::Value> params) {
  TRY_OK(stmt.reset());
  TRY_OK(stmt.bind(params));
  if (!TRY(stmt.step())) return std::unexpected(AppError::db_no_rows());
  return stmt.row().i64(0);
}

// The ledger's postings from FROM to TO (one month's dates at most) from its
// entries of the dates and the dates' vouchers, in the statement's order.
std::vector<LedgerStatementRow> joined_postings(const std::vector<MonthVoucher>& vouchers,
                                                const std::vector<MonthEntry>& entries) {
  std::unordered_map<std::string_view, const MonthVoucher*> by_id;
  by_id.reserve(vouchers.size());
  for (const MonthVoucher& v : vouchers) by_id.emplace(v.id, &v);
  struct Joined {
    const MonthVoucher* voucher;
    const MonthEntry* entry;
  };
  std::vector<Joined> joined;
  joined.reserve(entries.size());
  for (const MonthEntry& e : entries)
    if (const auto v = by_id.find(e.voucher_id); v != by_id.end()) joined.push_back({v->second, &e});
  // In the order of kPostingsOfDates' ORDER BY: its texts compare bytewise,
  // as std::string's do.
  std::ranges::sort(joined, {}, [](const Joined& j) {
    return std::tie(j.voucher->voucher_date, j.voucher->created_at, j.voucher->voucher_number, j.voucher->id,
                    j.entry->line_order, j.entry->entry_rowid);
  });
  std::vector<LedgerStatementRow> rows;
  rows.reserve(joined.size());
  for (const Joined& j : joined)
    rows.push_back({j.voucher->id, j.voucher->voucher_date, j.voucher->voucher_number, j.voucher->voucher_type,
                    j.entry->debit_paise, j.entry->credit_paise, Money(0)});
  return rows;
}

}  // namespace

// Reads the postings from next_from to the end of its month or to_date,
// whichever comes first, by seeks or joined as the month's counts say.
Status LedgerPostings::read_next_month() {
  Months& m = *months_;
  const auto from = Date::parse(m.next_from);
  if (!from) return std::unexpected(AppError::db("ledger postings: no date " + m.next_from));
  const Date month_start = *Date::from_ymd(from->year(), from->month(), 1);
  std::optional<Date> month_end;
  for (unsigned day = 31; !month_end; --day) month_end = Date::from_ymd(from->year(), from->month(), day);
  const auto next_month = month_end->plus_days(1);
  // Empty once the last month the dates can hold has been read.
  const std::string first = std::exchange(m.next_from, next_month ? next_month->to_string() : std::string());
  const std::string last = std::min(month_end->to_string(), m.to_date);
  month_.clear();
  month_at_ = 0;

  const db::Value of_month[] = {month_start.to_string().substr(0, 7), m.ledger_id};
  const int64_t entries = TRY(count_of(m.entries_of_month, of_month));
  const db::Value month_dates[] = {month_start.to_string(), month_end->to_string()};
  if (entries >= kManyInMonth && entries >= TRY(count_of(m.voucher_count, month_dates)) / kVouchersPerEntry) {
    const db::Value dates[] = {first, last};
    const db::Value ledger_dates[] = {m.ledger_id, first, last};
    month_ = joined_postings(TRY(rows_of<MonthVoucher>(m.vouchers, dates)),
                             TRY(rows_of<MonthEntry>(m.entries, ledger_dates)));
    return {};
  }
  const db::Value params[] = {m.ledger_id, first, last};
  TRY_OK(m.postings.reset());
  TRY_OK(m.postings.bind(params));
  month_by_seeks_ = true;
  return {};
}

Result<bool> LedgerStatementRows::next(LedgerStatementRow& row) {
  if (!TRY(postings_.next(row))) {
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
