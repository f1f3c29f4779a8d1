#include "reports/financial_statements.h"

#include <string_view>

#include "core/date.h"
#include "engine/kept_balances.h"
#include "engine/voucher_records.h"
#include "reports/ledger_balances.h"
#include "reports/stock_reports.h"

namespace korva {

namespace {

// The ledgers whose sums are income or expense, with their sums over the
// period's posted vouchers (whole months from the kept months, the rest from
// the kept days; parameters from kept_span_params). Each kept reading takes
// these ledgers' rows alone, so the other ledgers' rows of the period (the
// parties', most of them) are never added up.
// The year-end carry is no income or expense of the period.
#define KORVA_INCOME_EXPENSE_LEDGERS \
  "SELECT l.id FROM ledgers l JOIN account_groups g ON g.id = l.group_id WHERE g.nature IN ('INCOME', 'EXPENSE')"
constexpr std::string_view kIncomeExpenseSums =
    "SELECT s.ledger_id, g.nature, s.debit_paise, s.credit_paise FROM ("
    KORVA_KEPT_LEDGER_SUMS(KORVA_NOT_YEAR_END_CARRY("voucher_type")
                               " AND ledger_id IN (" KORVA_INCOME_EXPENSE_LEDGERS ")")
    ") s JOIN ledgers l ON l.id = s.ledger_id JOIN account_groups g ON g.id = l.group_id";
#undef KORVA_INCOME_EXPENSE_LEDGERS

// The statements value stock as the dashboard and the year-end summary do.
constexpr std::string_view kStockMethod = "WEIGHTED_AVERAGE";
constexpr std::string_view kClosingStock = "Closing Stock";
constexpr std::string_view kClosingStockGroup = "Current Assets";
constexpr std::string_view kBroughtForward = "Profit & Loss brought forward";
constexpr std::string_view kReservesGroup = "Reserves / Retained Earnings";
// Before every movement: the stock the books began with (items' openings).
constexpr std::string_view kBeforeAnyMovement = "0001-01-01";

constexpr std::string_view kPlTooLarge = "Profit and loss totals are too large to report";
constexpr std::string_view kBsTooLarge = "Balance sheet totals are too large to report";

struct LedgerNatureSums {
  std::string ledger_id;
  StoredEnum<GroupNature> nature;
  Money debit_paise;
  Money credit_paise;
};
KORVA_RECORD(LedgerNatureSums, FIELD(ledger_id), FIELD(nature), FIELD(debit_paise), FIELD(credit_paise))

// The value of the stock at the end of `as_of`: the stock valuation
// report's total.
Result<Money> stock_value(const db::Connection& conn, std::string_view as_of, std::string_view too_large) {
  MoneySum total;
  for (const StockValuationRow& row : TRY(stock_valuation_rows(conn, kStockMethod, as_of))) total += row.valuation_paise;
  return total.total(too_large);
}

}  // namespace

Result<ProfitAndLoss> income_expense_totals(const db::Connection& conn, const std::string& from_date,
                                            const std::string& to_date) {
  const std::vector<db::Value> params = kept_span_params(kept_span(from_date, to_date));
  MoneySum income, expense;
  for (const LedgerNatureSums& l : TRY(conn.query_all<LedgerNatureSums>(kIncomeExpenseSums, params))) {
    if (l.nature == GroupNature::Income) {
      income += l.credit_paise;
      income -= l.debit_paise;
    } else {
      expense += l.debit_paise;
      expense -= l.credit_paise;
    }
  }
  ProfitAndLoss pl{from_date, to_date, TRY(income.total(kPlTooLarge)), TRY(expense.total(kPlTooLarge)), Money(0)};
  pl.profit_or_loss_paise = TRY(checked_sub(pl.income_paise, pl.expense_paise, kPlTooLarge));
  return pl;
}

namespace {

// The period's result with the stock at its two ends already valued.
Result<ProfitAndLoss> profit_and_loss_with_stock(const db::Connection& conn, const std::string& from_date,
                                                 const std::string& to_date, Money opening_stock,
                                                 Money closing_stock) {
  ProfitAndLoss pl = TRY(income_expense_totals(conn, from_date, to_date));
  pl.opening_stock_paise = opening_stock;
  pl.closing_stock_paise = closing_stock;
  MoneySum result;
  result += pl.income_paise;
  result -= pl.expense_paise;
  result -= pl.opening_stock_paise;
  result += pl.closing_stock_paise;
  pl.profit_or_loss_paise = TRY(result.total(kPlTooLarge));
  return pl;
}

}  // namespace

Result<ProfitAndLoss> profit_and_loss(const db::Connection& conn, const std::string& from_date,
                                      const std::string& to_date) {
  const auto from = Date::parse(from_date);
  const auto day_before = from ? from->plus_days(-1) : std::nullopt;
  if (!day_before) return validation_error("Invalid date");
  const Money opening_stock = TRY(stock_value(conn, day_before->to_string(), kPlTooLarge));
  return profit_and_loss_with_stock(conn, from_date, to_date, opening_stock,
                                    TRY(stock_value(conn, to_date, kPlTooLarge)));
}

Result<BalanceSheet> compute_balance_sheet(const db::Connection& conn, const std::string& as_of_date,
                                           const std::string& period_from_date) {
  const auto balances = TRY(ledger_balances(conn, as_of_date));
  BalanceSheet bs;
  bs.as_of_date = as_of_date;
  MoneySum assets, liabilities, equity;
  std::optional<Money> carried_stock;  // the "Opening Stock" ledger's balance
  // What the income and expense ledgers hold as of the as-of date, a credit
  // positive: the period's result and whatever earlier result no carry has
  // taken yet.
  MoneySum income_expense_held;
  for (const LedgerBalance& b : balances) {
    if (b.is_opening_stock) {
      carried_stock = b.net_paise;
      continue;
    }
    if (b.nature == GroupNature::Income || b.nature == GroupNature::Expense) income_expense_held -= b.net_paise;
    if (b.net_paise == Money(0)) continue;
    // A nature stored as no member of the set (another text or case) has no
    // place here.
    if (b.nature == GroupNature::Asset) {
      bs.assets.push_back({b.ledger_id, b.ledger_name, b.net_paise, b.group_name, b.net_paise < Money(0)});
      assets += b.net_paise;
    } else if (b.nature == GroupNature::Liability || b.nature == GroupNature::Equity) {
      const Money shown = TRY(checked_negate(b.net_paise, kBsTooLarge));
      const bool liability = b.nature == GroupNature::Liability;
      auto& side = liability ? bs.liabilities : bs.equity;
      side.push_back({b.ledger_id, b.ledger_name, shown, b.group_name, b.net_paise > Money(0)});
      (liability ? liabilities : equity) += shown;
    }
  }
  const Money stock = TRY(stock_value(conn, as_of_date, kBsTooLarge));
  if (stock != Money(0)) {
    bs.assets.push_back({"", std::string(kClosingStock), stock, std::string(kClosingStockGroup), stock < Money(0)});
    assets += stock;
  }
  // The period's result starts from the stock at its start. What the books
  // made before the period and no carry has taken into the reserves yet (a
  // year before it not yet closed, or the part of its own year before it)
  // stands in equity on one line of its own, so that the balance sheet
  // balances whether or not the earlier years are closed, and closing them
  // moves that line into the reserves with no total changing. It is what the
  // income and expense ledgers hold less the period's own result, and the
  // stock at the period's start less the stock the open part of the books
  // began with (the "Opening Stock" ledger's balance: the items' opening,
  // moved on by each closed year's carry).
  const auto period_start = Date::parse(period_from_date);
  const auto day_before = period_start ? period_start->plus_days(-1) : std::nullopt;
  if (!day_before) return validation_error("Invalid date");
  // Each date's stock is valued once: the period's result reads the same two.
  const Money stock_before_period = TRY(stock_value(conn, day_before->to_string(), kBsTooLarge));
  if (!carried_stock) carried_stock = TRY(stock_value(conn, kBeforeAnyMovement, kBsTooLarge));
  const ProfitAndLoss period =
      TRY(profit_and_loss_with_stock(conn, period_from_date, as_of_date, stock_before_period, stock));
  MoneySum brought;
  brought += TRY(income_expense_held.total(kBsTooLarge));
  brought -= period.income_paise;
  brought += period.expense_paise;
  brought += stock_before_period;
  brought -= *carried_stock;
  const Money brought_forward = TRY(brought.total(kBsTooLarge));
  if (brought_forward != Money(0)) {
    bs.equity.push_back({"", std::string(kBroughtForward), brought_forward, std::string(kReservesGroup),
                         brought_forward < Money(0)});
    equity += brought_forward;
  }
  bs.total_assets_paise = TRY(assets.total(kBsTooLarge));
  bs.total_liabilities_paise = TRY(liabilities.total(kBsTooLarge));
  bs.total_equity_paise = TRY(equity.total(kBsTooLarge));
  bs.current_period_result_paise = period.profit_or_loss_paise;
  bs.total_equity_including_current_period_paise =
      TRY(checked_add(bs.total_equity_paise, bs.current_period_result_paise, kBsTooLarge));
  bs.liabilities_plus_equity_paise =
      TRY(checked_add(bs.total_liabilities_paise, bs.total_equity_including_current_period_paise, kBsTooLarge));
  bs.balance_difference_paise = TRY(checked_sub(bs.total_assets_paise, bs.liabilities_plus_equity_paise, kBsTooLarge));
  bs.is_balanced = bs.total_assets_paise == bs.liabilities_plus_equity_paise;
  return bs;
}

std::optional<std::string> value_tree(const ProfitAndLoss& pl) { return codec::encode_value_tree(pl); }
std::optional<std::string> value_tree(const BalanceSheet& bs) { return codec::encode_value_tree(bs); }
std::optional<std::string> value_tree(const BalanceSheetLine& line) { return codec::encode_value_tree(line); }

}  // namespace korva
