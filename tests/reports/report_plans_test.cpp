// The access paths of the financial reports over large books: every
// statement a report runs is captured as it runs and its plan read back, so
// the check is of the reports' own statements. None walks every voucher or
// every entry (SCAN v / SCAN e); the balances and period reports read the
// kept rows down to the days, so no voucher or entry is read; the ledger
// report brings its balance forward from the kept rows and reads the
// ledger's entries of the dates alone.
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

#include "auth/company_gate.h"
#include "reports/day_book.h"
#include "reports/financial_statements.h"
#include "reports/ledger_balances.h"
#include "reports/ledger_report.h"
#include "support/big_books.h"
#include "support/query_plans.h"
#include "support/test_app.h"

namespace korva::testing {
namespace {

TEST(ReportPlans, LargeBooksAreReadByTheReportIndexes) {
  TestApp app;
  const std::string owner = app.log_in_new_owner();
  const std::string company = app.add_company({.name = "Big Books", .with_file = true, .owner = owner});
  {
    auto raw = db::Connection::open_configured(app.company_file(company), db::kOpenReadWrite);
    ASSERT_TRUE(raw);
    auto written = write_big_books(*raw, company, {.vouchers = 100000, .ledgers = 50});
    ASSERT_TRUE(written) << written.error().debug();
    // The ledgers the generated entries name.
    ASSERT_TRUE(raw->execute(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49)"
        " INSERT INTO ledgers (id, company_id, name, group_id, created_at, updated_at)"
        " SELECT printf('L%d', i), ?1, printf('Generated %d', i),"
        " (SELECT id FROM account_groups WHERE name = 'Sundry Debtors'), 'x', 'x' FROM n",
        {company}));
    // One ledger of about fifty thousand entries, the others of four thousand.
    ASSERT_TRUE(raw->execute("UPDATE voucher_entries SET ledger_id = 'L0' WHERE ledger_id < 'L2'"));
  }
  auto conn = open_company_db(app.state(), company);
  ASSERT_TRUE(conn) << conn.error().debug();

  const std::string kKeptDays = "SEARCH kept_ledger_days USING PRIMARY KEY (day>? AND day<?)";
  const std::string kKeptLedgerYears = "SEARCH r USING PRIMARY KEY (year=? AND ledger_id=?)";
  const std::string kLedgerPostedOfDates =
      "COVERING INDEX idx_voucher_entries_ledger_posted (ledger_id=? AND voucher_status=? AND voucher_date>? AND "
      "voucher_date<?)";
  // Each posting's voucher from the index that holds what it shows, not from
  // the voucher's row.
  const std::string kPostingVouchers = "SEARCH v USING COVERING INDEX idx_vouchers_id_listing (id=?";
  struct Case {
    const char* name;
    std::function<void()> run;
    std::vector<std::string> indexes;  // each named by some step
    std::vector<std::string> absent = {};  // steps that must not appear
  };
  const Case cases[] = {
      // The days of a month the date cuts: one range of the kept days, not
      // the entries of those days, nor a sort of the span's rows.
      {"trial balance as of a date",
       [&] { ASSERT_TRUE(trial_balance_rows(*conn, "2022-03-17")); },
       {kKeptDays},
       {"idx_vouchers_status_date", "idx_voucher_entries", "USE TEMP B-TREE FOR GROUP BY"}},
      {"trial balance of every date",
       [&] { ASSERT_TRUE(trial_balance_rows(*conn, std::nullopt)); },
       {kKeptDays}},
      {"balance sheet and its period result",
       [&] { ASSERT_TRUE(compute_balance_sheet(*conn, "2022-03-31", "2021-04-01")); },
       {kKeptDays},
       {"idx_vouchers_status_date", "idx_voucher_entries"}},
      {"day book of a month",
       [&] {
         auto rows = day_book_rows(*conn, company, "2022-05-01", "2022-05-31", std::nullopt);
         ASSERT_TRUE(rows);
         DayBookRow row;
         while (rows->next(row).value_or(false)) {
         }
       },
       {"idx_vouchers_status_date", "idx_voucher_entries_voucher_lines"},
       // the vouchers come in day-book order from the index, unsorted
       {"USE TEMP B-TREE FOR ORDER BY"}},
      // The brought-forward balance from the kept rows, the postings from the
      // ledger's entries of the dates alone, whatever its size.
      {"ledger report of a month",
       [&] { ASSERT_TRUE(ledger_statement(*conn, company, "L7", "2022-05-01", "2022-05-31")); },
       {kLedgerPostedOfDates, kKeptLedgerYears, kPostingVouchers},
       {"idx_vouchers_status_date", "idx_voucher_entries_ledger_lines", "sqlite_autoindex_vouchers_1"}},
      // A month the ledger is in half the vouchers of: its entries of the
      // month and the month's vouchers, each read in one pass, no voucher
      // sought by its id.
      {"ledger report of a month of a large ledger",
       [&] { ASSERT_TRUE(ledger_statement(*conn, company, "L0", "2022-05-01", "2022-05-31")); },
       {kLedgerPostedOfDates, kKeptLedgerYears,
        "SEARCH vouchers USING INDEX idx_vouchers_status_date (status=? AND voucher_date>? AND voucher_date<?)"},
       {"idx_vouchers_id_listing", "idx_voucher_entries_ledger_lines", "sqlite_autoindex_vouchers_1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto statements = statements_run(*conn, c.run);
    ASSERT_FALSE(statements.empty());
    const std::string plans = plans_of(*conn, statements);
    EXPECT_EQ(plans.find("SCAN v\n"), std::string::npos) << plans;
    EXPECT_EQ(plans.find("SCAN e\n"), std::string::npos) << plans;
    EXPECT_EQ(plans.find("SCAN v USING"), std::string::npos) << plans;
    for (const std::string& index : c.indexes) EXPECT_NE(plans.find(index), std::string::npos) << index << "\n" << plans;
    for (const std::string& step : c.absent) EXPECT_EQ(plans.find(step), std::string::npos) << step << "\n" << plans;
  }
}

}  // namespace
}  // namespace korva::testing
