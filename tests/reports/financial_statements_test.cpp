// The pieces of the financial statements that other parts of the system call
// directly: the cash-and-bank figure of the dashboard and the value-tree form
// the tax workings store.
#include <gtest/gtest.h>

#include "reports/financial_statements.h"
#include "reports/ledger_balances.h"
#include "support/company_file_fixture.h"

namespace korva {
namespace {

// Plants groups and ledgers straight into the company file by SQL, so a test fixes each ledger's
// opening balance, side, status and group itself. Posted sums are not written to the file; the
// tests pass them in as a map keyed by the ids that ledger() returns.
class CashAndBank : public testing::CompanyFileTest {
 protected:
  // An ACTIVE ledger (unless `status` says otherwise) in the group of that
  // name under the group `parent` (none: the top-level group of the name),
  // made when missing.
  std::string ledger(const std::string& group, int64_t opening, const char* side, const char* parent = nullptr,
                     const char* status = "ACTIVE") {
    if (parent) {
      // The group's name doubles as its id, and its nature is copied from the parent. The SELECT
      // inserts nothing when no group bears the parent's name, so the parent must exist
      // beforehand.
      EXPECT_TRUE(file->execute("INSERT OR IGNORE INTO account_groups (id, company_id, name, nature, parent_id,"
                                " created_at) SELECT ?1, ?2, ?1, nature, id, 'x' FROM account_groups WHERE name = ?3",
                                {group, company, std::string(parent)}));
    }
    // The counter keeps ids distinct within a test, so two ledgers can share one group; the id
    // also serves as the ledger's name.
    const std::string id = "L" + std::to_string(++made);
    EXPECT_TRUE(file->execute("INSERT INTO ledgers (id, company_id, name, group_id, opening_balance_paise,"
                              " opening_balance_type, status, created_at, updated_at)"
                              " VALUES (?1, ?2, ?1, (SELECT id FROM account_groups WHERE name = ?3), ?4, ?5, ?6,"
                              " 'x', 'x')",
                              {id, company, group, opening, std::string(side), std::string(status)}));
    return id;
  }
  int made = 0;
};

TEST_F(CashAndBank, CountsOnlyActiveLedgersDirectlyInTheTwoGroups) {
  const std::string cash = ledger("Cash-in-Hand", 100000, "DEBIT");
  const std::string bank = ledger("Bank Accounts", 20000, "DEBIT");
  const std::string lower = ledger("bank accounts", 5000, "DEBIT", "Indirect Expenses");
  const std::string petty = ledger("Petty Cash", 900, "DEBIT", "Cash-in-Hand");
  const std::string debtor = ledger("Sundry Debtors", 5000, "DEBIT");
  const std::string closed = ledger("Cash-in-Hand", 7000, "DEBIT", nullptr, "INACTIVE");
  // The posted sums as of the date, as the dashboard reads them once.
  KeptLedgerSums posted;
  posted[bank] = {Money(0), Money(50000)};  // overdrawn: 20,000 less 50,000
  posted[cash] = {Money(300), Money(0)};
  // These four must stay out of the total. Each has a non-zero opening and posted sum, so one let
  // in by mistake shows: petty alone would add 900 + 111 = 1011.
  for (const std::string& other : {lower, petty, debtor, closed}) posted[other] = {Money(111), Money(0)};
  const auto total = cash_and_bank_balance(*file, posted);
  ASSERT_TRUE(total) << total.error().debug();
  // Cash gives 100000 + 300 and bank 20000 - 50000, so an overdrawn bank lowers the total, here to
  // 70300.
  EXPECT_EQ(total->paise(), 100300 - 30000);

  // A ledger without posted sums still counts with its opening balance: 100000 + 20000.
  const auto none = cash_and_bank_balance(*file, {});
  ASSERT_TRUE(none) << none.error().debug();
  EXPECT_EQ(none->paise(), 120000);

  // Added to the opening 100000 this passes the int64 range, and bank's -30000 is too small to
  // bring it back. The result must be an error, not a wrapped figure.
  posted[cash] = {Money(INT64_MAX), Money(0)};
  const auto too_large = cash_and_bank_balance(*file, posted);
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error().message(), "Cash and bank balance is too large to report");
}

TEST(StatementValueTree, KeysComeInByteOrderAtEveryLevel) {
  // The amounts all differ, so a value written under the wrong key fails the comparison. They also
  // agree: 500 - 200 + 90 - 70 = 320.
  const ProfitAndLoss pl{"2024-04-01", "2025-03-31", Money(500), Money(200), Money(70), Money(90), Money(320)};
  EXPECT_EQ(value_tree(pl), R"({"closing_stock_paise":90,"expense_paise":200,"from_date":"2024-04-01",)"
                            R"("income_paise":500,"opening_stock_paise":70,"profit_or_loss_paise":320,)"
                            R"("to_date":"2025-03-31"})");
  BalanceSheet bs;
  bs.as_of_date = "2025-03-31";
  bs.assets.push_back({"c", "Cash", Money(100), "Cash-in-Hand", false});
  const auto tree = value_tree(bs);
  ASSERT_TRUE(tree);
  // Only the start of the text is compared, enough to show that rows nested in a list have their
  // keys sorted too.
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
