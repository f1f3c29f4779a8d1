#include "reports/ledger_report.h"

#include "db/row_source.h"

namespace korva {

namespace {

constexpr std::string_view kOpening =
    "SELECT opening_balance_paise, opening_balance_type FROM ledgers WHERE id = ?1";

// Two ways to the ledger's postings, with the same rows in the same order:
// from the ledger's entries (idx_voucher_entries_ledger_lines) to their
// vouchers, or from the posted vouchers of the dates (idx_vouchers_status_date)
// to their entries on the ledger. The first is best for a ledger of a few
// thousand entries over any span, the second for a month of a ledger with a
// million; CROSS JOIN keeps the planner to the way chosen.
#define KORVA_BY_LEDGER " FROM voucher_entries e CROSS JOIN vouchers v ON v.id = e.voucher_id"
#define KORVA_BY_DATE " FROM vouchers v CROSS JOIN voucher_entries e ON e.voucher_id = v.id"
#define KORVA_BROUGHT_FORWARD(FROM)                                                                          \
  "SELECT COALESCE(SUM(e.debit_paise), 0) AS debit_paise, COALESCE(SUM(e.credit_paise), 0) AS credit_paise" \
  FROM " WHERE e.ledger_id = ?1 AND v.status = 'POSTED' AND v.voucher_date < ?2"
#define KORVA_POSTINGS(FROM)                                                                       \
  "SELECT v.id AS voucher_id, v.voucher_date AS voucher_date, v.voucher_number AS voucher_number," \
  " v.voucher_type AS particulars, e.debit_paise AS debit_paise, e.credit_paise AS credit_paise,"  \
  " 0 AS running_balance_paise" FROM                                                               \
  " WHERE e.ledger_id = ?1 AND v.status = 'POSTED' AND v.voucher_date BETWEEN ?2 AND ?3"          \
  " ORDER BY v.voucher_date, v.created_at, v.voucher_number, v.id, e.line_order, e.rowid"

struct Way {
  std::string_view brought_forward;
  std::string_view postings;
};
constexpr Way kByLedger{KORVA_BROUGHT_FORWARD(KORVA_BY_LEDGER), KORVA_POSTINGS(KORVA_BY_LEDGER)};
constexpr Way kByDate{KORVA_BROUGHT_FORWARD(KORVA_BY_DATE), KORVA_POSTINGS(KORVA_BY_DATE)};
#undef KORVA_BY_LEDGER
#undef KORVA_BY_DATE
#undef KORVA_BROUGHT_FORWARD
#undef KORVA_POSTINGS

// A ledger with fewer entries than this is read by its entries: at most this
// many look-ups of a voucher, whatever the dates.
constexpr int64_t kFewEntries = 20000;
constexpr std::string_view kEntriesUpTo =
    "SELECT COUNT(*) FROM (SELECT 1 FROM voucher_entries WHERE ledger_id = ?1 LIMIT ?2)";

constexpr std::string_view kTooLarge = "Ledger balance is too large to report";

struct Opening {
  Money opening_balance_paise;
  std::string opening_balance_type;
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
  const bool few = TRY(conn.query_i64(kEntriesUpTo, {ledger_id, kFewEntries})) < kFewEntries;
  const Way& way = few ? kByLedger : kByDate;
  const Sums before = TRY(conn.query_one<Sums>(way.brought_forward, {ledger_id, from_date}));

  MoneySum balance;
  // Exactly "DEBIT": every other text is a credit opening.
  if (opening->opening_balance_type == "DEBIT")
    balance += opening->opening_balance_paise;
  else
    balance -= opening->opening_balance_paise;
  balance += before.debit_paise;
  balance -= before.credit_paise;

  LedgerStatement statement;
  statement.opening_balance_paise = TRY(balance.total(kTooLarge));
  const db::Value params[] = {ledger_id, from_date, to_date};
  auto rows = TRY(conn.query_rows<LedgerStatementRow>(way.postings, params));
  return LedgerStatementRows(std::move(statement), balance, std::move(rows));
}

Result<bool> LedgerStatementRows::next(LedgerStatementRow& row) {
  if (!TRY(rows_.next(row))) {
    statement_.closing_balance_paise = TRY(balance_.total(kTooLarge));
    return false;
  }
  balance_ += row.debit_paise;
  balance_ -= row.credit_paise;
  row.running_balance_paise = TRY(balance_.total(kTooLarge));
  return true;
}

Result<LedgerStatement> ledger_statement(const db::Connection& conn, std::string_view company_id,
                                         const std::string& ledger_id, const std::string& from_date,
                                         const std::string& to_date) {
  auto rows = TRY(ledger_statement_rows(conn, company_id, ledger_id, from_date, to_date));
  return read_whole_object(rows);
}

}  // namespace korva
