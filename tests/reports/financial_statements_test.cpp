// The pieces of the financial statements that other parts of the system call
// directly: the cash-and-bank figure of the dashboard and the value-tree form
// the tax workings store.
#include <gtest/gtest.h>

#include "reports/financial_statements.h"
#include "reports/ledger_balances.h"

namespace korva {
namespace {

TEST(CashAndBank, CountsOnlyLedgersDirectlyInTheTwoGroups) {
  auto row = [](const char* group, int64_t debit, int64_t credit) {
    return TrialBalanceRow{"id", "name", group, Money(debit), Money(credit)};
  };
  struct Case {
    const char* name;
    std::vector<TrialBalanceRow> rows;
    int64_t expected;
  } cases[] = {
      {"cash less an overdrawn bank", {row("Cash-in-Hand", 100000, 0), row("Bank Accounts", 0, 30000)}, 70000},
      {"other groups add nothing",
       {row("Sundry Debtors", 5000, 0), row("Cash-in-Hand", 100, 0), row("Petty Cash", 900, 0)},
       100},
      {"the group names compare exactly", {row("bank accounts", 5000, 0), row("Cash-In-Hand", 5000, 0)}, 0},
      {"no rows", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto total = cash_and_bank_total(c.rows);
    ASSERT_TRUE(total) << total.error().debug();
    EXPECT_EQ(total->paise(), c.expected);
  }
  const auto too_large = cash_and_bank_total({row("Cash-in-Hand", INT64_MAX, 0), row("Bank Accounts", 1, 0)});
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error().message(), "Cash and bank balance is too large to report");
}

TEST(StatementValueTree, KeysComeInByteOrderAtEveryLevel) {
  const ProfitAndLoss pl{"2024-04-01", "2025-03-31", Money(500), Money(200), Money(70), Money(90), Money(320)};
  EXPECT_EQ(value_tree(pl), R"({"closing_stock_paise":90,"expense_paise":200,"from_date":"2024-04-01",)"
                            R"("income_paise":500,"opening_stock_paise":70,"profit_or_loss_paise":320,)"
                            R"("to_date":"2025-03-31"})");
  BalanceSheet bs;
  bs.as_of_date = "2025-03-31";
  bs.assets.push_back({"c", "Cash", Money(100), "Cash-in-Hand", false});
  const auto tree = value_tree(bs);
  ASSERT_TRUE(tree);
  EXPECT_TRUE(tree->starts_with(R"({"as_of_date":"2025-03-31","assets":[{"balance_paise":100,"group_name":)"
                                R"("Cash-in-Hand","is_abnormal_balance":false,"ledger_id":"c","ledger_name":"Cash"}],)"
                                R"("balance_difference_paise":0,)"))
      << *tree;
  EXPECT_EQ(value_tree(bs.assets[0]),
            R"({"balance_paise":100,"group_name":"Cash-in-Hand","is_abnormal_balance":false,"ledger_id":"c",)"
            R"("ledger_name":"Cash"})");
}

}  // namespace
}  // namespace korva
