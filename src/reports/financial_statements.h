// The profit and loss of a period and the balance sheet as of a date.
//
// Income and expense: income is credit less debit, expense debit less
// credit, of the entries of POSTED vouchers dated from..to (text comparison,
// both included) on ledgers whose own group is of nature INCOME or EXPENSE.
// Openings play no part and the ledger's status is not looked at. Either
// total can be negative.
//
// Profit and loss: income and expense as above, and the stock as a trading
// account carries it: the result is income less expense less the opening
// stock (the stock's value at the end of the day before the from-date) plus
// the closing stock (its value at the end of the to-date), so goods bought
// and still held are not a loss. Stock is valued by weighted average, as the
// dashboard and the year-end summary value it, over the stock valuation
// report's items.
//
// Balance sheet: every ACTIVE ledger of nature ASSET, LIABILITY or EQUITY
// with a non-zero net as of the as-of date (the net of ledger_balances). An
// asset shows its debit net; a liability or equity ledger its credit net, so
// a line in its normal direction is positive and one running the other way
// is negative and marked abnormal. The closing stock as of the as-of date is
// one more asset line ("Closing Stock", the stock valuation's), when it is
// not zero. The current-period result is the profit and loss from the
// period-from date to the as-of date (from the stock at the period's start
// to the stock at its end). The items' opening stock is the system ledger
// "Opening Stock" (nature EXPENSE: a cost of the trading account, never a
// line here), which year closing moves on to each closed year's closing
// stock while it carries the year's whole result into the reserves. What
// the books made before the period that no carry has taken yet (an earlier
// year not yet closed, or the part of the period's own year before it) is
// one more equity line, "Profit & Loss brought forward" (no ledger), when it
// is not zero: what the ACTIVE income and expense ledgers hold as of the
// as-of date (their openings included) less the period's own income and
// expense, plus the stock at the period's start less that ledger's balance.
// So the balance sheet balances whenever the opening position and the
// trial balance do, whether or not the earlier years are closed, and a close
// moves that line into the reserves without changing any total.
//
// The tax workings embed both records in their stored summaries through the
// value-tree form (every object's keys in ascending byte order).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "codec/record.h"
#include "core/money.h"
#include "db/sqlite.h"

namespace korva {

struct ProfitAndLoss {
  std::string from_date;
  std::string to_date;
  Money income_paise;
  Money expense_paise;
  Money opening_stock_paise;
  Money closing_stock_paise;
  Money profit_or_loss_paise;  // income less expense, less opening plus closing stock: positive a profit
};
KORVA_RECORD(ProfitAndLoss, FIELD(from_date), FIELD(to_date), FIELD(income_paise), FIELD(expense_paise),
             FIELD(opening_stock_paise), FIELD(closing_stock_paise), FIELD(profit_or_loss_paise))

struct BalanceSheetLine {
  std::string ledger_id;
  std::string ledger_name;
  Money balance_paise;
  std::string group_name;  // the ledger's own group
  bool is_abnormal_balance = false;
};
KORVA_RECORD(BalanceSheetLine, FIELD(ledger_id), FIELD(ledger_name), FIELD(balance_paise), FIELD(group_name),
             FIELD(is_abnormal_balance))

struct BalanceSheet {
  std::string as_of_date;
  std::vector<BalanceSheetLine> assets;
  std::vector<BalanceSheetLine> liabilities;
  std::vector<BalanceSheetLine> equity;
  Money total_assets_paise;
  Money total_liabilities_paise;
  Money total_equity_paise;
  Money current_period_result_paise;
  Money total_equity_including_current_period_paise;
  Money liabilities_plus_equity_paise;
  Money balance_difference_paise;  // assets less liabilities plus equity
  bool is_balanced = true;
};
KORVA_RECORD(BalanceSheet, FIELD(as_of_date), FIELD(assets), FIELD(liabilities), FIELD(equity),
             FIELD(total_assets_paise), FIELD(total_liabilities_paise), FIELD(total_equity_paise),
             FIELD(current_period_result_paise), FIELD(total_equity_including_current_period_paise),
             FIELD(liabilities_plus_equity_paise), FIELD(balance_difference_paise), FIELD(is_balanced))

// The ledgers' income and expense alone (both stock figures 0). The dates
// are echoed unchanged and not checked: a from-date after the to-date
// matches nothing and gives zeros.
Result<ProfitAndLoss> income_expense_totals(const db::Connection& conn, const std::string& from_date,
                                            const std::string& to_date);

// Income and expense with the opening and closing stock. A from-date that is
// not a date cannot say where the opening stock stands: Validation
// "Invalid date".
Result<ProfitAndLoss> profit_and_loss(const db::Connection& conn, const std::string& from_date,
                                      const std::string& to_date);

// Lines keep the ledger-name order of ledger_balances.
Result<BalanceSheet> compute_balance_sheet(const db::Connection& conn, const std::string& as_of_date,
                                           const std::string& period_from_date);

// The value-tree form for embedding in another JSON document; nullopt only
// for text that is not UTF-8.
std::optional<std::string> value_tree(const ProfitAndLoss& pl);
std::optional<std::string> value_tree(const BalanceSheet& bs);
std::optional<std::string> value_tree(const BalanceSheetLine& line);

}  // namespace korva
