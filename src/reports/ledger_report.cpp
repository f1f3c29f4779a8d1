#include "reports/ledger_report.h"

namespace korva {

namespace {

constexpr std::string_view kOpening =
    "SELECT opening_balance_paise, opening_balance_type FROM ledgers WHERE id = ?1";

// Both statements find the ledger's entries in the covering
// idx_voucher_entries_ledger_lines and each entry's voucher by its key.
constexpr std::string_view kBroughtForward =
    "SELECT COALESCE(SUM(e.debit_paise), 0) AS debit_paise, COALESCE(SUM(e.credit_paise), 0) AS credit_paise"
    " FROM voucher_entries e JOIN vouchers v ON v.id = e.voucher_id"
    " WHERE e.ledger_id = ?1 AND v.status = 'POSTED' AND v.voucher_date < ?2";

constexpr std::string_view kPostings =
    "SELECT v.id AS voucher_id, v.voucher_date AS voucher_date, v.voucher_number AS voucher_number,"
    " v.voucher_type AS particulars, e.debit_paise AS debit_paise, e.credit_paise AS credit_paise,"
    " 0 AS running_balance_paise"
    " FROM voucher_entries e JOIN vouchers v ON v.id = e.voucher_id"
    " WHERE e.ledger_id = ?1 AND v.status = 'POSTED' AND v.voucher_date BETWEEN ?2 AND ?3"
    " ORDER BY v.voucher_date, v.created_at, v.voucher_number, v.id, e.line_order, e.rowid";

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

Result<LedgerStatement> ledger_statement(const db::Connection& conn, std::string_view, const std::string& ledger_id,
                                         const std::string& from_date, const std::string& to_date) {
  const auto opening = TRY(conn.query_opt<Opening>(kOpening, {ledger_id}));
  if (!opening) return not_found_error("Ledger " + ledger_id + " not found");
  const Sums before = TRY(conn.query_one<Sums>(kBroughtForward, {ledger_id, from_date}));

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
  statement.rows = TRY(conn.query_all<LedgerStatementRow>(kPostings, {ledger_id, from_date, to_date}));
  for (LedgerStatementRow& row : statement.rows) {
    balance += row.debit_paise;
    balance -= row.credit_paise;
    row.running_balance_paise = TRY(balance.total(kTooLarge));
  }
  statement.closing_balance_paise = TRY(balance.total(kTooLarge));
  return statement;
}

}  // namespace korva
