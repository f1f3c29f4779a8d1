// The financial report commands through the dispatcher, as the reports
// screen calls them: trial balance, profit and loss, balance sheet, day book
// and ledger report, with their exact records, their figures on small
// planted books, and their refusals in order.
#include "commands/reports/financial_reports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/books_fixture.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// Plants vouchers, openings and ledger states straight into the company's tables, then reads them
// back through the report commands. Because no posting command stands between, a test can plant
// what it likes: a voucher without lines, a one-sided entry, an opening side spelled wrongly.
// Amounts are whole paise, so 100000 is 1000.00.
class FinancialReports : public BooksTest {
 protected:
  // One side of the entry stays at its default 0. line_order is 0 unless given, so lines tie on
  // it; tests that depend on the order of entries have to set it.
  struct Line {
    std::string ledger;
    int64_t debit = 0;
    int64_t credit = 0;
    int line_order = 0;
  };

  // A voucher with its lines, planted as rows.
  std::string voucher(const std::string& type, const std::string& number, const std::string& date,
                      const std::vector<Line>& lines, const std::string& status = "POSTED",
                      const std::optional<std::string>& reference = std::nullopt) {
    const std::string id = add_voucher(type, number, date, status, reference);
    // Entries are inserted in list order but carry their own line_order, so a test can make the
    // two disagree and see which one a report follows.
    for (const Line& l : lines) add_entry(id, l.ledger, l.debit, l.credit, std::nullopt, l.line_order);
    return id;
  }

  // The amount goes in unsigned and the side is the text alone. The text is stored as given, which
  // lets tests plant "debit" or "Dr" as sides.
  void opening(const std::string& ledger, int64_t paise, const std::string& type) {
    exec("UPDATE ledgers SET opening_balance_paise = ?2, opening_balance_type = ?3 WHERE id = ?1",
         {ledger, paise, type});
  }

  // The ledger's entries stay in place, so their counterparts on active ledgers still count in the
  // reports.
  void deactivate(const std::string& ledger) { exec("UPDATE ledgers SET status = 'INACTIVE' WHERE id = ?1", {ledger}); }

  // The reply text exactly as the page receives it.
  std::string body(std::string_view command, json args) {
    // Kept as raw text because parsing into nlohmann::json sorts an object's keys; a comparison of
    // parsed values could not show a change in field order.
    Reply r = app.call(command, with_company(std::move(args)));
    // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which a function
    // returning a string cannot do. After a refusal the caller still gets the error body and its
    // own comparison fails too.
    EXPECT_TRUE(r.ok) << r.body;
    return r.body;
  }

  // Trial balance rows as "name dr cr".
  static std::vector<std::string> tb_rows(const json& tb) {
    // Rows keep the reply's order, so comparing the vectors checks the sorting as well as the
    // figures.
    std::vector<std::string> out;
    for (const json& r : tb["rows"])
      out.push_back(r["ledger_name"].get<std::string>() + " " + std::to_string(r["debit_paise"].get<int64_t>()) + " " +
                    std::to_string(r["credit_paise"].get<int64_t>()));
    return out;
  }

  // Writes balance sheet lines as "name balance", with " abnormal" added when the flag is set. The
  // sign is kept, so a line on the wrong side of its section shows as a negative figure.
  static std::vector<std::string> bs_lines(const json& lines) {
    std::vector<std::string> out;
    for (const json& l : lines)
      out.push_back(l["ledger_name"].get<std::string>() + " " + std::to_string(l["balance_paise"].get<int64_t>()) +
                    (l["is_abnormal_balance"].get<bool>() ? " abnormal" : ""));
    return out;
  }
};

// ---- trial balance ----

TEST_F(FinancialReports, AFreshCompanyHasAnEmptyBalancedTrialBalance) {
  // Cash and Sales already exist in the fixture's company, yet rows is empty: ledgers at zero are
  // left out. Totals of zero on both sides count as balanced.
  EXPECT_EQ(body("get_trial_balance", {{"asOfDate", nullptr}}),
            R"({"rows":[],"total_debit_paise":0,"total_credit_paise":0,"is_balanced":true,"opening_stock_paise":0,)"
            R"("opening_debit_paise":0,"opening_credit_paise":0,"opening_difference_paise":0})");
}

// The planted books are lopsided on purpose. Both openings count as credit with no debit against
// them, 100000 in all, and 3000 of debit sits on an inactive ledger. As of 2024-05-10 the credits
// therefore exceed the debits by 200000 - 97000 = 103000.
TEST_F(FinancialReports, TrialBalanceNetsActiveLedgersAsOfTheDate) {
  const std::string cash = ledger_id("Cash"), sales = ledger_id("Sales");
  // Lower-case "debit" is not "DEBIT": the opening counts as credit.
  const std::string bravo = add_ledger("bravo Traders");
  opening(bravo, 50000, "debit");
  // 500.00 CREDIT and 500.00 of debits: nets to zero and is left out.
  const std::string charlie = add_ledger("Charlie & Co");
  opening(charlie, 50000, "CREDIT");
  const std::string old = add_ledger("Alpha Old");
  deactivate(old);

  // Dated on the as-of date itself, which must count. Less the 3000 of J/2, Cash comes to 97000.
  voucher("SALES", "S/1", "2024-05-10", {{cash, 100000, 0}, {sales, 0, 100000}});  // on the as-of date
  // Left out as of 2024-05-10 and counted when no date is given: Cash goes from 97000 to 98000 and
  // Sales from 100000 to 101000.
  voucher("SALES", "S/2", "2024-05-11", {{cash, 1000, 0}, {sales, 0, 1000}});      // the day after
  // The date is within range, so the status alone keeps this voucher and the next one out. Their
  // odd amounts, 7 and 9, would tell which of them had slipped into a total.
  voucher("SALES", "S/3", "2024-05-10", {{cash, 7, 0}, {sales, 0, 7}}, "DRAFT");
  voucher("SALES", "S/4", "2024-05-10", {{cash, 9, 0}, {sales, 0, 9}}, "CANCELLED");
  // The debit cancels Charlie's opening, and the credit doubles bravo's from 50000 to 100000.
  voucher("JOURNAL", "J/1", "2024-05-01", {{charlie, 50000, 0}, {bravo, 0, 50000}});
  voucher("JOURNAL", "J/2", "2024-05-02", {{old, 3000, 0}, {cash, 0, 3000}});  // the inactive side is left out

  // Each case holds the whole expected row list and both totals, because the date changes which
  // ledgers appear as well as their amounts.
  struct Case {
    const char* name;
    json args;
    std::vector<std::string> rows;
    int64_t debit, credit;
  } cases[] = {
      {"as of the date", {{"asOfDate", "2024-05-10"}}, {"bravo Traders 0 100000", "Cash 97000 0", "Sales 0 100000"},
       97000, 200000},
      {"no date (null)", {{"asOfDate", nullptr}}, {"bravo Traders 0 100000", "Cash 98000 0", "Sales 0 101000"}, 98000,
       201000},
      {"no date (absent)", json::object(), {"bravo Traders 0 100000", "Cash 98000 0", "Sales 0 101000"}, 98000, 201000},
      // An empty text sorts before every date: only the openings are left.
      {"empty text", {{"asOfDate", ""}}, {"bravo Traders 0 50000", "Charlie & Co 0 50000"}, 0, 100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json tb = ok("get_trial_balance", c.args);
    EXPECT_EQ(tb_rows(tb), c.rows);
    EXPECT_EQ(tb["total_debit_paise"], c.debit);
    EXPECT_EQ(tb["total_credit_paise"], c.credit);
    // Unbalanced in all four cases: by 103000 in the first three, and by the 100000 of openings
    // when the empty text shuts out the vouchers.
    EXPECT_FALSE(tb["is_balanced"]);
  }
  // Index 1 is Cash because names sort without regard to case: by bytes, "Cash" would come before
  // "bravo Traders".
  const json row = ok("get_trial_balance", {{"asOfDate", "2024-05-10"}})["rows"][1];
  // Comparing dumps is stricter than comparing json values, which treat 97000 and 97000.0 as
  // equal. Both sides have sorted keys, so field order is not tested here.
  EXPECT_EQ(row.dump(), json({{"ledger_id", cash}, {"ledger_name", "Cash"}, {"group_name", "Cash-in-Hand"},
                              {"debit_paise", 97000}, {"credit_paise", 0}})
                            .dump());
}

TEST_F(FinancialReports, BalancedBooksGiveABalancedTrialBalance) {
  // Equal debit and credit on two active ledgers without openings, the counterpart to the lopsided
  // books above.
  voucher("SALES", "S/1", "2024-05-10", {{ledger_id("Cash"), 118000, 0}, {ledger_id("Sales"), 0, 118000}});
  const json tb = ok("get_trial_balance", {{"asOfDate", "2024-05-31"}});
  EXPECT_EQ(tb["total_debit_paise"], 118000);
  EXPECT_EQ(tb["total_credit_paise"], 118000);
  EXPECT_TRUE(tb["is_balanced"]);
}

// ---- profit and loss, balance sheet ----

TEST_F(FinancialReports, AFreshCompanyHasZeroStatements) {
  EXPECT_EQ(body("get_profit_and_loss", {{"fromDate", "2024-04-01"}, {"toDate", "2025-03-31"}}),
            R"({"from_date":"2024-04-01","to_date":"2025-03-31","income_paise":0,"expense_paise":0,)"
            R"("opening_stock_paise":0,"closing_stock_paise":0,"profit_or_loss_paise":0})");
  // The equity list is empty too: a brought-forward result of zero adds no line of its own.
  EXPECT_EQ(body("get_balance_sheet", {{"asOfDate", "2025-03-31"}, {"periodFromDate", "2024-04-01"}}),
            R"({"as_of_date":"2025-03-31","assets":[],"liabilities":[],"equity":[],"total_assets_paise":0,)"
            R"("total_liabilities_paise":0,"total_equity_paise":0,"current_period_result_paise":0,)"
            R"("total_equity_including_current_period_paise":0,"liabilities_plus_equity_paise":0,)"
            R"("balance_difference_paise":0,"is_balanced":true})");
}

TEST_F(FinancialReports, ASaleShowsInBothStatementsAsItsPeriodAllows) {
  const std::string cash = ledger_id("Cash");
  voucher("SALES", "S/1", "2024-05-10", {{cash, 100000, 0}, {ledger_id("Sales"), 0, 100000}});

  // From and to are the same day, and the sale of that day is counted, so both ends of the range
  // are inclusive.
  EXPECT_EQ(body("get_profit_and_loss", {{"fromDate", "2024-05-10"}, {"toDate", "2024-05-10"}}),
            R"({"from_date":"2024-05-10","to_date":"2024-05-10","income_paise":100000,"expense_paise":0,)"
            R"("opening_stock_paise":0,"closing_stock_paise":0,"profit_or_loss_paise":100000})");
  // The sale falls inside the period, so its 100000 is the current result. Assets of 100000 then
  // equal liabilities 0 plus equity 0 plus result 100000.
  const json in_period = ok("get_balance_sheet", {{"asOfDate", "2024-05-10"}, {"periodFromDate", "2024-04-01"}});
  EXPECT_EQ(in_period["assets"][0].dump(), json({{"ledger_id", cash}, {"ledger_name", "Cash"},
                                                 {"balance_paise", 100000}, {"group_name", "Cash-in-Hand"},
                                                 {"is_abnormal_balance", false}})
                                               .dump());
  EXPECT_EQ(in_period["current_period_result_paise"], 100000);
  EXPECT_EQ(in_period["total_equity_including_current_period_paise"], 100000);
  EXPECT_EQ(in_period["balance_difference_paise"], 0);
  EXPECT_TRUE(in_period["is_balanced"]);

  // The period starts after the sale: its income is no part of the period's
  // result and stands in equity as brought forward.
  const json later = ok("get_balance_sheet", {{"asOfDate", "2024-06-30"}, {"periodFromDate", "2024-05-11"}});
  // Cash still holds 100000 while the period's result is 0. Without the brought-forward line
  // below, the sheet would be out by that amount.
  EXPECT_EQ(later["current_period_result_paise"], 0);
  // The line is computed and belongs to no ledger, hence the empty ledger_id. Code that looks a
  // line up by its ledger must allow for that. Comparing the whole array also shows that equity
  // holds nothing else.
  EXPECT_EQ(later["equity"].dump(), json::array({json({{"ledger_id", ""}, {"ledger_name", "Profit & Loss brought forward"},
                                                       {"balance_paise", 100000},
                                                       {"group_name", "Reserves / Retained Earnings"},
                                                       {"is_abnormal_balance", false}})})
                                        .dump());
  EXPECT_EQ(later["balance_difference_paise"], 0);
  EXPECT_TRUE(later["is_balanced"]);

  // As of the day before, the sale is in neither.
  const json before = ok("get_balance_sheet", {{"asOfDate", "2024-05-09"}, {"periodFromDate", "2024-04-01"}});
  // The period covers 2024-05-09, but the as-of date cuts the sale off from the assets and from
  // the result alike.
  EXPECT_TRUE(before["assets"].empty());
  EXPECT_EQ(before["current_period_result_paise"], 0);
}

// Assets are positive in debit, liabilities and equity in credit. A balance on the other side
// stays in its own section as a negative, flagged amount and lowers that section's total, rather
// than moving across.
TEST_F(FinancialReports, BalanceSheetSidesSignsAndAbnormalLines) {
  const std::string bank = add_ledger("HDFC Current", "Bank Accounts", "NONE");
  const std::string supplier = add_ledger("Mehta Supplies", "Sundry Creditors", "SUPPLIER");
  const std::string capital = add_ledger("Owner Capital", "Capital Account", "NONE");
  const std::string gone = add_ledger("Old Deposit", "Current Assets", "NONE");
  // Matched by Cash's debit opening of the same amount, so these two openings balance each other.
  opening(capital, 1000000, "CREDIT");
  // This opening has no counterpart, so the sheet balances only while the ledger is left out.
  opening(gone, 700, "DEBIT");
  deactivate(gone);
  const std::string cash = ledger_id("Cash");
  opening(cash, 1000000, "DEBIT");
  // Paying a supplier who is owed nothing puts him 2000 in debit and the bank 2000 in credit, so
  // both lines come out abnormal.
  voucher("PAYMENT", "P/1", "2024-05-01", {{supplier, 2000, 0}, {bank, 0, 2000}});  // supplier in debit
  // Purchase is an expense and gets no line on the sheet. Its 3000 shows as a current result of
  // -3000, and the bank drops to -5000.
  voucher("PAYMENT", "P/2", "2024-05-02", {{ledger_id("Purchase"), 3000, 0}, {bank, 0, 3000}});

  const json bs = ok("get_balance_sheet", {{"asOfDate", "2024-05-31"}, {"periodFromDate", "2024-04-01"}});
  EXPECT_EQ(bs_lines(bs["assets"]), (std::vector<std::string>{"Cash 1000000", "HDFC Current -5000 abnormal"}));
  EXPECT_EQ(bs_lines(bs["liabilities"]), (std::vector<std::string>{"Mehta Supplies -2000 abnormal"}));
  EXPECT_EQ(bs_lines(bs["equity"]), (std::vector<std::string>{"Owner Capital 1000000"}));
  // 1000000 of Cash less the 5000 overdrawn at the bank.
  EXPECT_EQ(bs["total_assets_paise"], 995000);
  EXPECT_EQ(bs["total_liabilities_paise"], -2000);
  EXPECT_EQ(bs["total_equity_paise"], 1000000);
  EXPECT_EQ(bs["current_period_result_paise"], -3000);
  EXPECT_EQ(bs["total_equity_including_current_period_paise"], 997000);
  // -2000 of liabilities + 1000000 of equity - 3000 of result = 995000, the same as the assets.
  EXPECT_EQ(bs["liabilities_plus_equity_paise"], 995000);
  // The inactive deposit's 7.00 would have unbalanced it; it is left out.
  EXPECT_TRUE(bs["is_balanced"]);
  // Active again, the deposit lifts the assets to 995700 against 995000. The difference is
  // positive when assets are the larger side.
  exec("UPDATE ledgers SET status = 'ACTIVE' WHERE id = ?1", {gone});
  EXPECT_EQ(ok("get_balance_sheet", {{"asOfDate", "2024-05-31"}, {"periodFromDate", "2024-04-01"}})
                ["balance_difference_paise"],
            700);
}

// Income is credits less debits, 50000 - 5000 = 45000. Expense is debits less credits, 8000 - 1000
// = 7000. The profit is 38000.
TEST_F(FinancialReports, ProfitAndLossCountsPostingsOnlyAndIgnoresLedgerStatus) {
  const std::string cash = ledger_id("Cash"), sales = ledger_id("Sales");
  const std::string rent = add_ledger("Rent", "Indirect Expenses", "NONE");
  // Large enough to stand out at once in income_paise if openings were ever added in.
  opening(sales, 999999, "CREDIT");  // openings play no part
  voucher("SALES", "S/1", "2024-05-10", {{cash, 50000, 0}, {sales, 0, 50000}});
  voucher("CREDIT_NOTE", "C/1", "2024-05-11", {{sales, 5000, 0}, {cash, 0, 5000}});  // lowers income
  voucher("PAYMENT", "P/1", "2024-05-12", {{rent, 8000, 0}, {cash, 0, 8000}});
  voucher("RECEIPT", "R/1", "2024-05-13", {{cash, 1000, 0}, {rent, 0, 1000}});  // lowers expense
  voucher("PAYMENT", "P/2", "2024-05-14", {{rent, 111, 0}, {cash, 0, 111}}, "DRAFT");
  voucher("PAYMENT", "P/3", "2024-06-01", {{rent, 222, 0}, {cash, 0, 222}});  // after the period
  // Unlike the trial balance and the balance sheet, this report keeps an inactive ledger's
  // postings: Rent still contributes its 7000.
  deactivate(rent);

  const json pl = ok("get_profit_and_loss", {{"fromDate", "2024-05-01"}, {"toDate", "2024-05-31"}});
  EXPECT_EQ(pl["income_paise"], 45000);
  EXPECT_EQ(pl["expense_paise"], 7000);
  EXPECT_EQ(pl["profit_or_loss_paise"], 38000);
  // A from-date after the to-date matches nothing.
  const json none = ok("get_profit_and_loss", {{"fromDate", "2024-06-30"}, {"toDate", "2024-05-01"}});
  // A reversed range is answered with zeros and not refused.
  EXPECT_EQ(none["income_paise"], 0);
  EXPECT_EQ(none["expense_paise"], 0);
}

// A company file brought in from elsewhere may hold any text in a group's
// nature or a ledger's opening side: no constraint guards them. The reports
// read the masters' sets as enums, and such a text must still read as it
// always did (a nature of no member on no side, a side of no member as
// credit), never as a failed read of the whole report.
TEST_F(FinancialReports, NaturesAndSidesOutsideTheirSetsReadAsBefore) {
  // Inserted by SQL to get the lower-case nature 'asset' into the table, where the match on
  // natures is by exact case.
  exec("INSERT INTO account_groups (id, company_id, name, nature, parent_id, is_system, created_at)"
       " VALUES ('odd-group', ?1, 'Odd Group', 'asset', NULL, 0, ?2)",
       {company_id, now_rfc3339()});
  const std::string odd = add_ledger("Odd Holdings", "Odd Group", "NONE");
  // "Dr" is read as credit despite what it suggests, so the ledger starts at 700 credit.
  opening(odd, 700, "Dr");
  const std::string cash = ledger_id("Cash");
  opening(cash, 700, "DEBIT");
  // The debit of 200 takes Odd Holdings from 700 to 500 credit and Cash from 700 to 500 debit.
  voucher("JOURNAL", "J/1", "2024-05-01", {{odd, 200, 0}, {cash, 0, 200}});

  // The trial balance does not depend on the group's nature, so Odd Holdings is listed here
  // although the balance sheet below has no section for it.
  EXPECT_EQ(tb_rows(ok("get_trial_balance", {{"asOfDate", "2024-05-31"}})),
            (std::vector<std::string>{"Cash 500 0", "Odd Holdings 0 500"}));
  const json bs = ok("get_balance_sheet", {{"asOfDate", "2024-05-31"}, {"periodFromDate", "2024-04-01"}});
  EXPECT_EQ(bs_lines(bs["assets"]), (std::vector<std::string>{"Cash 500"}));
  EXPECT_TRUE(bs["liabilities"].empty());
  EXPECT_TRUE(bs["equity"].empty());
  const json pl = ok("get_profit_and_loss", {{"fromDate", "2024-04-01"}, {"toDate", "2024-05-31"}});
  EXPECT_EQ(pl["income_paise"], 0);
  EXPECT_EQ(pl["expense_paise"], 0);
  const json statement =
      ok("get_ledger_report", {{"ledgerId", odd}, {"fromDate", "2024-05-01"}, {"toDate", "2024-05-31"}});
  // The ledger report gives one signed figure with credit as negative: -700 brought forward, then
  // +200 of debit, leaves -500.
  EXPECT_EQ(statement["opening_balance_paise"], -700);
  EXPECT_EQ(statement["closing_balance_paise"], -500);
}

// ---- day book ----

TEST_F(FinancialReports, DayBookLinesPartiesTotalsAndOrder) {
  // The vouchers are planted out of date and number order, and some with line orders that differ
  // from insertion order, so that the expected order cannot come from insertion alone.
  const std::string cash = ledger_id("Cash"), sales = ledger_id("Sales");
  const std::string ravi = add_ledger("Ravi Stores");
  const std::string rent = add_ledger("Rent", "Indirect Expenses", "NONE");
  const std::string power = add_ledger("Power", "Indirect Expenses", "NONE");
  // The party line comes second by line order but is the party.
  const std::string invoice = voucher("SALES", "S/9", "2024-05-10", {{sales, 0, 100000, 0}, {ravi, 118000, 0, 1},
                                                                    {ledger_id("Output IGST"), 0, 18000, 2}},
                                      "POSTED", "PO-77");
  const std::string invoice10 = voucher("SALES", "S/10", "2024-05-10", {{ravi, 500, 0, 0}, {sales, 0, 500, 1}});
  // No party ledger: the first entry's ledger, by line order.
  const std::string journal = voucher("JOURNAL", "J/1", "2024-05-09", {{power, 0, 300, 1}, {rent, 300, 0, 0}});
  // Has no entries at all, yet must be listed, with an empty party name and zero totals.
  const std::string empty = voucher("JOURNAL", "J/2", "2024-05-11", {});
  voucher("SALES", "S/11", "2024-05-10", {{ravi, 1, 0}, {cash, 0, 1}}, "DRAFT");
  voucher("SALES", "S/12", "2024-05-10", {{ravi, 1, 0}, {cash, 0, 1}}, "CANCELLED");
  // Asked for without a type, the day book leaves out this stock-only voucher and the two after
  // it, though their date is in range. The DELIVERY_NOTE query further down finds this one.
  const std::string delivery = voucher("DELIVERY_NOTE", "D/1", "2024-05-10", {});
  voucher("RECEIPT_NOTE", "G/1", "2024-05-10", {});
  voucher("MANUFACTURING_ENTRY", "M/1", "2024-05-10", {});
  voucher("SALES", "S/13", "2024-05-12", {{ravi, 5, 0}, {cash, 0, 5}});  // after the range

  // The journal lies on the first day and the empty voucher on the last, so the order check below
  // also proves that both ends are included.
  const json book = ok("get_day_book", {{"fromDate", "2024-05-09"}, {"toDate", "2024-05-11"}, {"voucherType", nullptr}});
  std::vector<std::string> ids;
  for (const json& r : book) ids.push_back(r["voucher_id"]);
  // By date, then number as text: "S/10" before "S/9".
  EXPECT_EQ(ids, (std::vector<std::string>{journal, invoice10, invoice, empty}));
  // S/9 shows 118000 on both sides: the debit to Ravi, and the credits of 100000 for sales and
  // 18000 for tax.
  EXPECT_EQ(book[2].dump(), json({{"voucher_id", invoice}, {"voucher_date", "2024-05-10"}, {"voucher_number", "S/9"},
                                  {"voucher_type", "SALES"}, {"party_ledger_name", "Ravi Stores"},
                                  {"reference_number", "PO-77"}, {"debit_paise", 118000}, {"credit_paise", 118000}})
                                .dump());
  // Rent was inserted after Power but has line_order 0, so it is the first entry.
  EXPECT_EQ(book[0]["party_ledger_name"], "Rent");
  // A missing reference is null, whereas a missing party name is an empty string; the page has to
  // handle the two differently.
  EXPECT_TRUE(book[0]["reference_number"].is_null());
  EXPECT_EQ(book[3]["party_ledger_name"], "");
  EXPECT_EQ(book[3]["debit_paise"], 0);
  EXPECT_EQ(book[3]["credit_paise"], 0);

  // A type given picks exactly it, the stock-only types included.
  const json deliveries = ok("get_day_book", {{"fromDate", "2024-05-01"}, {"toDate", "2024-05-31"},
                                              {"voucherType", "DELIVERY_NOTE"}});
  // ASSERT, because the next line indexes the first element and must not run on an empty list.
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0]["voucher_id"], delivery);
  // Types match by exact case, and a text that matches none gives an empty list instead of a
  // refusal.
  EXPECT_TRUE(ok("get_day_book", {{"fromDate", "2024-05-01"}, {"toDate", "2024-05-31"}, {"voucherType", "sales"}})
                  .empty());
  // voucherType is left out altogether here, and the command accepts that.
  EXPECT_EQ(body("get_day_book", {{"fromDate", "2024-05-31"}, {"toDate", "2024-05-01"}}), "[]");
}

// Regression: a credit note rounded down counted its round-off credit into
// its total, and a stock adjustment (a stock journal without entries) must
// still be listed.
TEST_F(FinancialReports, DayBookShowsEachDocumentsOwnTotal) {
  const std::string ravi = add_ledger("Ravi Stores");
  const std::string sales = ledger_id("Sales"), purchase = ledger_id("Purchase"), round = ledger_id("Round Off");
  struct Case {
    const char* name;
    std::string type;
    std::vector<Line> lines;
    int64_t total;
  };
  // In the cases with a party, the expected total is the party's own amount, not the sum of one
  // side. For the credit note rounded down, both sides add up to 10040, 40 of it round-off, but
  // the document is worth 10000. Rounded up, the 30 is part of what the party gets: 1000 + 30 =
  // 1030.
  const std::vector<Case> cases = {
      {"sale rounded down", "SALES", {{ravi, 1693400, 0}, {sales, 0, 1693440}, {round, 40, 0}}, 1693400},
      {"sale rounded up", "SALES", {{ravi, 59000, 0}, {sales, 0, 58998}, {round, 0, 2}}, 59000},
      {"purchase rounded down", "PURCHASE", {{purchase, 11800, 0}, {round, 0, 40}, {ravi, 0, 11760}}, 11760},
      {"credit note rounded down", "CREDIT_NOTE", {{sales, 10040, 0}, {round, 0, 40}, {ravi, 0, 10000}}, 10000},
      {"credit note rounded up", "CREDIT_NOTE", {{sales, 1000, 0}, {round, 30, 0}, {ravi, 0, 1030}}, 1030},
      {"stock adjustment", "STOCK_JOURNAL", {}, 0},
  };
  int n = 0;
  // The cases share one date, so the book sorts them by number as text. That matches the order of
  // the list for up to nine cases; an "X/10" would land between X/1 and X/2 and break the pairing
  // by index below.
  for (const Case& c : cases) voucher(c.type, "X/" + std::to_string(++n), "2024-06-01", c.lines);
  const json book = ok("get_day_book", {{"fromDate", "2024-06-01"}, {"toDate", "2024-06-01"}, {"voucherType", nullptr}});
  // The loop below indexes both lists together, so a difference in size has to stop the test here.
  ASSERT_EQ(book.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(book[i]["voucher_type"], cases[i].type);
    EXPECT_EQ(book[i]["debit_paise"], cases[i].total);
    EXPECT_EQ(book[i]["credit_paise"], cases[i].total);
  }
}

// ---- ledger report ----

TEST_F(FinancialReports, LedgerReportBringsForwardStrictlyBeforeTheRange) {
  const std::string ravi = add_ledger("Ravi Stores");
  const std::string cash = ledger_id("Cash");
  // Credit counts as negative, so the ledger starts at -50000.
  opening(ravi, 50000, "CREDIT");
  // The day before the range: it goes into the opening balance, -50000 + 20000 = -30000, and gives
  // no row.
  const std::string before = voucher("SALES", "S/1", "2024-04-30", {{ravi, 20000, 0}, {cash, 0, 20000}});
  // Dated on the from-date, so it is a row and not part of the opening. Its credit takes the
  // balance from -30000 to -40000.
  const std::string on_from = voucher("RECEIPT", "R/1", "2024-05-01", {{cash, 10000, 0}, {ravi, 0, 10000}});
  // A draft before the range would shift the opening balance to -29223 if it were counted; the
  // cancelled voucher below would add a row inside the range.
  voucher("SALES", "S/2", "2024-04-20", {{ravi, 777, 0}, {cash, 0, 777}}, "DRAFT");
  voucher("SALES", "S/3", "2024-05-02", {{ravi, 888, 0}, {cash, 0, 888}}, "CANCELLED");
  (void)before;

  const json args = {{"ledgerId", ravi}, {"fromDate", "2024-05-01"}, {"toDate", "2024-05-31"}};
  EXPECT_EQ(body("get_ledger_report", args),
            R"({"opening_balance_paise":-30000,"rows":[{"voucher_id":")" + on_from +
                R"(","voucher_date":"2024-05-01","voucher_number":"R/1","particulars":"RECEIPT","debit_paise":0,)"
                R"("credit_paise":10000,"running_balance_paise":-40000}],"closing_balance_paise":-40000})");
  // A from-date after the to-date: no rows, closing equals opening.
  const json reversed = ok("get_ledger_report", {{"ledgerId", ravi}, {"fromDate", "2024-06-01"}, {"toDate", "2024-05-01"}});
  EXPECT_TRUE(reversed["rows"].empty());
  // The opening takes in whatever precedes the from-date, even beyond the to-date: R/1 now counts,
  // which gives -40000.
  EXPECT_EQ(reversed["opening_balance_paise"], -40000);
  EXPECT_EQ(reversed["closing_balance_paise"], -40000);
}

TEST_F(FinancialReports, LedgerReportRowsFollowDateThenCreationThenNumber) {
  const std::string ravi = add_ledger("Ravi Stores");
  const std::string cash = ledger_id("Cash");
  // Created first and with the lower number, so insertion order and number order both put it
  // ahead. The created_at values set below are what must move it behind S/2.
  const std::string later = voucher("SALES", "S/1", "2024-05-10", {{ravi, 100, 0}, {cash, 0, 100}});
  const std::string earlier = voucher("SALES", "S/2", "2024-05-10", {{ravi, 200, 0}, {cash, 0, 200}});
  exec("UPDATE vouchers SET created_at = '2024-05-10T10:00:00Z' WHERE id = ?1", {later});
  exec("UPDATE vouchers SET created_at = '2024-05-10T09:00:00Z' WHERE id = ?1", {earlier});
  // Two entries of one voucher on the ledger give two adjacent rows.
  const std::string split = voucher("JOURNAL", "J/1", "2024-05-31", {{ravi, 0, 30, 0}, {ravi, 0, 20, 1}, {cash, 50, 0, 2}});

  // The running balance goes 200, 300, 270, 250. The split journal is dated on the to-date, which
  // is included, and its two credits of 30 and 20 follow each other by line order.
  const json report = ok("get_ledger_report", {{"ledgerId", ravi}, {"fromDate", "2024-05-01"}, {"toDate", "2024-05-31"}});
  std::vector<std::string> rows;
  for (const json& r : report["rows"])
    rows.push_back(r["voucher_id"].get<std::string>() + " " + std::to_string(r["running_balance_paise"].get<int64_t>()));
  EXPECT_EQ(rows, (std::vector<std::string>{earlier + " 200", later + " 300", split + " 270", split + " 250"}));
  EXPECT_EQ(report["closing_balance_paise"], 250);
}

// A ledger of many entries is read from the vouchers of the dates instead of
// from its entries: the same brought-forward balance, rows and order.
TEST_F(FinancialReports, ALedgerOfManyEntriesReportsTheSame) {
  const std::string ravi = add_ledger("Ravi Stores");
  // A debit opening, so it enters the balance as +100.
  opening(ravi, 100, "DEBIT");
  // 24,000 one-paisa debits, voucher i dated day i % 366 of the year.
  exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 23999)"
       " INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date, status,"
       " created_at, updated_at) SELECT printf('bulk%05d', i), ?1, 'fy', 'SALES', printf('B%05d', i),"
       " date('2024-04-01', printf('+%d days', i % 366)), 'POSTED', 'x', 'x' FROM n",
       {company_id});
  // One entry for each bulk voucher and no counter-entry. The books do not balance, which does not
  // matter to a report on a single ledger.
  exec("INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise, credit_paise)"
       " SELECT 'e' || id, id, ?1, 1, 0 FROM vouchers WHERE id LIKE 'bulk%'",
       {ravi});
  // Dated inside the range, so reading by voucher dates must also check the status, or 5000 would
  // be added to the balance.
  voucher("SALES", "B99999", "2024-05-15", {{ravi, 5000, 0}}, "DRAFT");

  // 2024-05-01 is day 30, 2024-05-31 day 60.
  int64_t before = 0, in_range = 0;
  // Counts with the same i % 366 rule as the insert. 24000 is 65 rounds of 366 plus 210, so days 0
  // to 209 have 66 vouchers each: 30 * 66 = 1980 before the range and 31 * 66 = 2046 in it.
  for (int i = 0; i < 24000; ++i) {
    before += i % 366 < 30;
    in_range += i % 366 >= 30 && i % 366 <= 60;
  }
  const json report = ok("get_ledger_report", {{"ledgerId", ravi}, {"fromDate", "2024-05-01"}, {"toDate", "2024-05-31"}});
  EXPECT_EQ(report["opening_balance_paise"], 100 + before);
  // The rows are indexed next, so a wrong count must stop the test.
  ASSERT_EQ(report["rows"].size(), static_cast<size_t>(in_range));
  // The bulk vouchers share one created_at, so within a day the number decides: 30 first, then 30
  // + 366 = 396.
  EXPECT_EQ(report["rows"][0]["voucher_number"], "B00030");  // day 30, the lowest number of that day
  EXPECT_EQ(report["rows"][1]["voucher_number"], "B00396");
  EXPECT_EQ(report["rows"][0]["running_balance_paise"], 100 + before + 1);
  // In numbers, 100 + 1980 + 2046 = 4126. The total agrees only if no entry is lost or read twice.
  EXPECT_EQ(report["closing_balance_paise"], 100 + before + in_range);
}

// An unknown ledger is an error, not an empty statement, so a wrong id cannot pass for a ledger
// without entries.
TEST_F(FinancialReports, LedgerReportOfAnUnknownLedgerIsRefused) {
  EXPECT_EQ(err("get_ledger_report", {{"ledgerId", "nope"}, {"fromDate", "2024-05-01"}, {"toDate", "2024-05-31"}}),
            "Ledger nope not found");
}

// ---- refusals ----

TEST(FinancialReportGrants, EachReportChecksViewOfItsOwnModule) {
  const json period = {{"fromDate", "2024-04-01"}, {"toDate", "2025-03-31"}};
  // Each row gives a command, the module and action it needs, its scope, and arguments to call it
  // with. The module is not always named after the command: the ledger report is guarded by
  // PARTY_LEDGER.
  expect_permission_refusals(
      {
          {"get_trial_balance", "TRIAL_BALANCE", "VIEW", Scope::Company, company_args({{"asOfDate", nullptr}})},
          {"get_profit_and_loss", "PROFIT_LOSS", "VIEW", Scope::Company, company_args(period)},
          {"get_balance_sheet", "BALANCE_SHEET", "VIEW", Scope::Company,
           company_args({{"asOfDate", "2025-03-31"}, {"periodFromDate", "2024-04-01"}})},
          {"get_day_book", "DAY_BOOK", "VIEW", Scope::Company, company_args(period)},
          {"get_ledger_report", "PARTY_LEDGER", "VIEW", Scope::Company,
           company_args({{"ledgerId", "x"}, {"fromDate", "2024-04-01"}, {"toDate", "2025-03-31"}})},
      },
      company_with_file);
}

TEST_F(FinancialReports, StatementsGoThroughTheCompanyGateFirst) {
  const std::string unknown = new_uuid_v4();
  struct Statement {
    const char* command;
    json args;
  } statements[] = {
      {"get_trial_balance", {{"asOfDate", nullptr}}},
      {"get_profit_and_loss", {{"fromDate", "2024-04-01"}, {"toDate", "2025-03-31"}}},
      {"get_balance_sheet", {{"asOfDate", "2025-03-31"}, {"periodFromDate", "2024-04-01"}}},
      {"get_day_book", {{"fromDate", "2024-04-01"}, {"toDate", "2025-03-31"}}},
  };
  // Each round changes the company flag and the session, then puts both back, so the next command
  // starts from an active company and a logged-in owner.
  for (const Statement& s : statements) {
    const std::string command = s.command;
    SCOPED_TRACE(command);
    json args = s.args;
    // The company id is set by hand and sent through app.err, since this test has to choose which
    // company is asked for.
    args["companyId"] = unknown;
    EXPECT_EQ(app.err(command, args), "Company " + unknown + " not found");
    args["companyId"] = company_id;
    // An inactive company gets the same "not found" answer as an unknown id.
    app.exec("UPDATE companies SET is_active = 0 WHERE id = ?1", {company_id});
    EXPECT_EQ(app.err(command, args), "Company " + company_id + " not found");
    // Made active again first, so that the missing session is the one thing wrong in the next
    // call.
    app.exec("UPDATE companies SET is_active = 1 WHERE id = ?1", {company_id});
    app.log_out();
    EXPECT_EQ(app.err(command, args), "Authentication required.");
    // Without this, the next command's first check would meet "Authentication required." in place
    // of the company message.
    app.log_in(owner_id);
  }
}

TEST_F(FinancialReports, RequiredArgumentsAreRefusedByTheBridge) {
  // A missing date is refused, not taken as an open end, and the message names the key as the
  // caller spells it, toDate.
  EXPECT_EQ(err("get_profit_and_loss", {{"fromDate", "2024-04-01"}}),
            "invalid args `toDate` for command `get_profit_and_loss`: command get_profit_and_loss missing required key "
            "toDate");
}

}  // namespace
}  // namespace korva::testing
