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

#include <optional>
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
// The ledger's postings of the dates in the statement's order, without their
// running balances: read as one query orders them, or month by month (each
// month's postings one query's or, for a month the ledger has many of, its
// entries and the month's vouchers put together here). The statements are
// prepared when it is made, so it reads on whichever object then holds the
// connection.
class LedgerPostings {
 public:
  explicit LedgerPostings(db::Rows<LedgerStatementRow> rows) : rows_(std::move(rows)) {}
  // Month by month from FROM_DATE to TO_DATE, both real dates.
  static Result<LedgerPostings> by_month(const db::Connection& conn, std::string ledger_id, std::string from_date,
                                         std::string to_date);

  Result<bool> next(LedgerStatementRow& row);

 private:
  struct Months {
    db::Statement entries_of_month, voucher_count, vouchers, entries, postings;
    db::RecordMapper<LedgerStatementRow> read_posting;
    std::string ledger_id;
    std::string next_from;  // the first date not yet read; empty after the last the dates can hold
    std::string to_date;
  };
  explicit LedgerPostings(Months months) : months_(std::move(months)) {}
  Status read_next_month();

  std::optional<db::Rows<LedgerStatementRow>> rows_;  // the one query's, read as they come
  std::optional<Months> months_;
  bool month_by_seeks_ = false;  // months_->postings holds the month's rows
  std::vector<LedgerStatementRow> month_;
  size_t month_at_ = 0;
};

class LedgerStatementRows {
 public:
  static constexpr auto kRows = &LedgerStatement::rows;

  LedgerStatementRows(LedgerStatement statement, MoneySum balance, LedgerPostings postings)
      : statement_(std::move(statement)), balance_(balance), postings_(std::move(postings)) {}

  Result<bool> next(LedgerStatementRow& row);
  const LedgerStatement& object() const { return statement_; }

 private:
  LedgerStatement statement_;  // its rows stay empty
  MoneySum balance_;
  LedgerPostings postings_;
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
