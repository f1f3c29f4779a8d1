#include "reports/financial_statements.h"

#include <string_view>

#include "reports/ledger_balances.h"

namespace korva {

namespace {

// Summed per ledger over the period's posted vouchers (found by status and
// date), then joined to the few ledgers: one statement for both totals.
// OPENING vouchers carry earlier years' results into the books (year
// closing); they are no income or expense of the period.
constexpr std::string_view kPeriodSums =
    "SELECT g.nature AS nature, s.debit_paise AS debit_paise, s.credit_paise AS credit_paise"
    " FROM (SELECT e.ledger_id AS ledger_id, SUM(e.debit_paise) AS debit_paise, SUM(e.credit_paise) AS credit_paise"
    " FROM vouchers v JOIN voucher_entries e ON e.voucher_id = v.id"
    " WHERE v.status = 'POSTED' AND v.voucher_date BETWEEN ?1 AND ?2 AND v.voucher_type <> 'OPENING'"
    " GROUP BY e.ledger_id) s"
    " JOIN ledgers l ON l.id = s.ledger_id JOIN account_groups g ON g.id = l.group_id"
    " WHERE g.nature IN ('INCOME', 'EXPENSE')";

constexpr std::string_view kPlTooLarge = "Profit and loss totals are too large to report";
constexpr std::string_view kBsTooLarge = "Balance sheet totals are too large to report";

struct NatureSums {
  std::string nature;
  Money debit_paise;
  Money credit_paise;
};
KORVA_RECORD(NatureSums, FIELD(nature), FIELD(debit_paise), FIELD(credit_paise))

}  // namespace

Result<ProfitAndLoss> income_expense_totals(const db::Connection& conn, const std::string& from_date,
                                            const std::string& to_date) {
  const auto sums = TRY(conn.query_all<NatureSums>(kPeriodSums, {from_date, to_date}));
  MoneySum income, expense;
  for (const NatureSums& s : sums) {
    if (s.nature == "INCOME") {
      income += s.credit_paise;
      income -= s.debit_paise;
    } else {
      expense += s.debit_paise;
      expense -= s.credit_paise;
    }
  }
  ProfitAndLoss pl{from_date, to_date, TRY(income.total(kPlTooLarge)), TRY(expense.total(kPlTooLarge)), Money(0)};
  pl.profit_or_loss_paise = TRY(checked_sub(pl.income_paise, pl.expense_paise, kPlTooLarge));
  return pl;
}

Result<BalanceSheet> compute_balance_sheet(const db::Connection& conn, const std::string& as_of_date,
                                           const std::string& period_from_date) {
  const auto balances = TRY(ledger_balances(conn, as_of_date));
  BalanceSheet bs;
  bs.as_of_date = as_of_date;
  MoneySum assets, liabilities, equity;
  for (const LedgerBalance& b : balances) {
    if (b.net_paise == Money(0)) continue;
    // Natures compare exactly; any other nature has no place here.
    if (b.nature == "ASSET") {
      bs.assets.push_back({b.ledger_id, b.ledger_name, b.net_paise, b.group_name, b.net_paise < Money(0)});
      assets += b.net_paise;
    } else if (b.nature == "LIABILITY" || b.nature == "EQUITY") {
      const Money shown = TRY(checked_negate(b.net_paise, kBsTooLarge));
      auto& side = b.nature == "LIABILITY" ? bs.liabilities : bs.equity;
      side.push_back({b.ledger_id, b.ledger_name, shown, b.group_name, b.net_paise > Money(0)});
      (b.nature == "LIABILITY" ? liabilities : equity) += shown;
    }
  }
  bs.total_assets_paise = TRY(assets.total(kBsTooLarge));
  bs.total_liabilities_paise = TRY(liabilities.total(kBsTooLarge));
  bs.total_equity_paise = TRY(equity.total(kBsTooLarge));
  bs.current_period_result_paise = TRY(income_expense_totals(conn, period_from_date, as_of_date)).profit_or_loss_paise;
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
