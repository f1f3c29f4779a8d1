// The ledger report: the statement of one ledger over a date range.
//
// The balance brought forward is the ledger's signed opening (positive only
// for the type exactly "DEBIT"; undated, so it always counts) plus the
// debits less the credits of its entries in POSTED vouchers dated strictly
// before the from-date. Then one row per entry in the range (a voucher with
// two entries on the ledger gives two adjacent rows), each with the running
// balance after it, in order of voucher date, creation time and number
// (then id, line order and insertion, so the order is the same every time);
// the closing balance is the last running balance, or the brought-forward
// one when there are no rows. Dates compare as text and are not checked.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/record.h"
#include "core/money.h"
#include "db/sqlite.h"

namespace korva {

struct LedgerStatementRow {
  std::string voucher_id;
  std::string voucher_date;
  std::string voucher_number;
  std::string particulars;  // the voucher's type as stored
  Money debit_paise;
  Money credit_paise;
  Money running_balance_paise;
};
KORVA_RECORD(LedgerStatementRow, FIELD(voucher_id), FIELD(voucher_date), FIELD(voucher_number), FIELD(particulars),
             FIELD(debit_paise), FIELD(credit_paise), FIELD(running_balance_paise))

struct LedgerStatement {
  Money opening_balance_paise;
  std::vector<LedgerStatementRow> rows;
  Money closing_balance_paise;
};
KORVA_RECORD(LedgerStatement, FIELD(opening_balance_paise), FIELD(rows), FIELD(closing_balance_paise))

// The statement read one row at a time, for a reply written as its rows are
// read: the brought-forward balance is settled when it is made, each row
// takes its running balance as it is read, and the closing balance is set
// once the last row has been.
class LedgerStatementRows {
 public:
  static constexpr auto kRows = &LedgerStatement::rows;

  LedgerStatementRows(LedgerStatement statement, MoneySum balance, db::Rows<LedgerStatementRow> rows)
      : statement_(std::move(statement)), balance_(balance), rows_(std::move(rows)) {}

  Result<bool> next(LedgerStatementRow& row);
  const LedgerStatement& object() const { return statement_; }

 private:
  LedgerStatement statement_;  // its rows stay empty
  MoneySum balance_;
  db::Rows<LedgerStatementRow> rows_;
};

// NotFound "Ledger <id> not found" for an id that names no ledger.
Result<LedgerStatementRows> ledger_statement_rows(const db::Connection& conn, std::string_view company_id,
                                                  const std::string& ledger_id, const std::string& from_date,
                                                  const std::string& to_date);

// The same statement whole.
Result<LedgerStatement> ledger_statement(const db::Connection& conn, std::string_view company_id,
                                         const std::string& ledger_id, const std::string& from_date,
                                         const std::string& to_date);

}  // namespace korva
