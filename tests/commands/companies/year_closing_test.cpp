// The year-end summary, closing and reopening through the dispatcher, as the
// financial-years screen calls them: the summary's figures as of the end
// date, the closing's refusals in their order and its warnings, the
// following year found or created, failures injected at every write (nothing
// may be left half-done), and who may close and reopen.
#include "commands/companies/year_closing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "core/date.h"
#include "core/timestamp.h"
#include "db/storage_problem.h"
#include "engine/kept_balances.h"
#include "reports/data_integrity.h"
#include "support/books_fixture.h"
#include "support/damaged_index.h"

namespace korva::testing {
namespace {

const std::string kFileCheckFailed =
    "Cannot close: SQLite integrity check failed on the company database. " + std::string(db::kDamagedFileMessage);

using json = nlohmann::json;

constexpr const char* kDraftWarning =
    " draft voucher(s) in this financial year will not be reflected in closing figures until posted or discarded";
constexpr const char* kReopenWarning =
    "The following financial year already has posted vouchers. Reopening this year is safe — balances are always "
    "computed from dated movements, never copied openings — but review any adjustments made after the original "
    "closing.";

class YearClosing : public BooksTest {
 protected:
  // A year of the company, written straight into the master database.
  std::string add_year(const std::string& start, const std::string& end, bool current = false, bool closed = false,
                       const std::optional<std::string>& company = std::nullopt) {
    const std::string id = new_uuid_v4();
    app.exec("INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, is_closed, created_at)"
             " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
             {id, company.value_or(company_id), start, end, current, closed, now_rfc3339()});
    return id;
  }

  // A voucher of the year with two lines: Cash debit, Sales credit.
  std::string voucher(const std::string& fy, const std::string& number, const std::string& date, int64_t debit,
                      int64_t credit, const std::string& status = "POSTED", const std::string& type = "JOURNAL") {
    const std::string id = add_voucher(type, number, date, status);
    exec("UPDATE vouchers SET financial_year_id = ?2 WHERE id = ?1", {id, fy});
    add_entry(id, ledger_id("Cash"), debit, 0);
    add_entry(id, ledger_id("Sales"), 0, credit);
    return id;
  }

  json fy_args(const std::string& fy) { return {{"fyId", fy}}; }

  // A journal of the year through the command, as the page posts one.
  void post_journal(const std::string& fy, const std::string& number) {
    ok("create_simple_voucher", {{"input",
                                  {{"voucher_type", "JOURNAL"},
                                   {"voucher_number", number},
                                   {"financial_year_id", fy},
                                   {"voucher_date", "2024-05-01"},
                                   {"entries",
                                    {{{"ledger_id", ledger_id("Cash")}, {"debit_paise", 300}, {"credit_paise", 0}},
                                     {{"ledger_id", ledger_id("Sales")}, {"debit_paise", 0}, {"credit_paise", 300}}}}}}});
  }

  // A commit to the company's file by another process.
  void commit_from_another_process() {
    const std::string command = "sqlite3 '" + app.company_file(company_id).string() +
                                "' 'CREATE TABLE IF NOT EXISTS outside_note(x); INSERT INTO outside_note VALUES (1)' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }

  // The company's years as "start end [current] [closed]", latest first.
  std::vector<std::string> years(const std::optional<std::string>& company = std::nullopt) {
    std::vector<std::string> out;
    for (const json& y : app.ok("list_financial_years", {{"companyId", company.value_or(company_id)}}))
      out.push_back(y["start_date"].get<std::string>() + " " + y["end_date"].get<std::string>() +
                    (y["is_current"] == true ? " current" : "") + (y["is_closed"] == true ? " closed" : ""));
    return out;
  }

  // Everything a failed closing or reopening must leave as it was.
  std::pair<std::vector<std::string>, std::vector<std::string>> snapshot() {
    return {years(), app.audit(company_id)};
  }
};

// ---- the year-end summary ----

TEST_F(YearClosing, SummaryFiguresAreCumulativeToTheEndDateAndDraftsOfTheYear) {
  const std::string before = add_year("2023-04-01", "2024-03-31");
  const std::string fy = add_year("2024-04-01", "2025-03-31", true);
  const std::string after = add_year("2025-04-01", "2026-03-31");
  voucher(before, "J/1", "2023-06-01", 1000, 1000);   // an earlier year counts
  voucher(fy, "J/2", "2025-03-31", 200, 200);         // on the end date counts
  voucher(after, "J/3", "2025-04-01", 7000, 7000);    // after it does not
  voucher(fy, "D/1", "2024-05-01", 5, 5, "DRAFT");
  voucher(fy, "D/2", "2024-05-02", 5, 5, "DRAFT");
  voucher(before, "D/3", "2023-05-02", 5, 5, "DRAFT");  // another year's draft
  // Open bills: one sales bill of an earlier year still open, one purchase bill.
  const std::string party = add_ledger("Party");
  auto bill = [&](const std::string& type, const std::string& number, const std::string& date, int64_t amount) {
    // An invoice posts the party's side of its bill.
    const std::string v = add_voucher(type, number, date);
    exec("UPDATE vouchers SET financial_year_id = ?2 WHERE id = ?1", {v, before});
    const bool sale = type == "SALES";
    add_entry(v, party, sale ? amount : 0, sale ? 0 : amount);
    add_entry(v, ledger_id(sale ? "Sales" : "Purchase"), sale ? 0 : amount, sale ? amount : 0);
    exec("INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference, bill_date,"
         " due_date, source_voucher_id, amount_paise, created_at)"
         " VALUES (?1, ?2, ?3, 'NEW_REF', ?4, ?5, ?5, ?6, ?7, 'x')",
         {new_uuid_v4(), company_id, party, number, date, v, amount});
  };
  bill("SALES", "S/1", "2023-12-01", 40000);
  bill("PURCHASE", "P/1", "2024-06-01", 25000);
  bill("SALES", "S/2", "2025-04-02", 99999);  // billed after the end date
  // Stock: 3 units at 1.50 in hand, brought in as capital (the trial balance
  // carries it as "Opening Stock"); a second item below zero is a MEDIUM
  // finding and never counts.
  create_item("Widget", {{"track_inventory", true}, {"opening_qty_milli", 3000}, {"opening_rate_paise", 150}});
  exec("UPDATE ledgers SET opening_balance_paise = 450, opening_balance_type = 'CREDIT' WHERE id = ?1",
       {add_ledger("Capital", "Capital Account", "NONE")});
  const std::string short_item =
      create_item("Short", {{"track_inventory", true}, {"opening_qty_milli", 0}})["id"];
  const std::string out = voucher(fy, "J/4", "2024-07-01", 0, 0);
  exec("INSERT INTO inventory_movements (id, voucher_id, item_id, movement_type, quantity_scaled, movement_date,"
       " created_at) VALUES (?1, ?2, ?3, 'SALE_OUT', 1000, '2024-07-01', 'x')",
       {new_uuid_v4(), out, short_item});

  Reply r = app.call("get_year_end_summary", with_company(fy_args(fy)));
  ASSERT_TRUE(r.ok) << r.body;
  EXPECT_EQ(r.body, R"({"fy_id":")" + fy +
                        R"(","is_balanced":true,"total_debit_paise":41650,"total_credit_paise":41650,)"
                        R"("receivables_paise":40000,"payables_paise":25000,"stock_value_paise":450,)"
                        R"("draft_voucher_count":2,"high_severity_issue_count":0,"opening_stock_paise":450,)"
                        R"("opening_debit_paise":0,"opening_credit_paise":450,"opening_difference_paise":0})");
}

TEST_F(YearClosing, SummaryBalanceIsExact) {
  const std::string fy = add_year("2024-04-01", "2025-03-31", true);
  struct Case {
    const char* name;
    int64_t debit, credit;
    bool balanced;
  } cases[] = {{"no vouchers: zero totals", 0, 0, true}, {"equal", 500, 500, true}, {"one paisa out", 501, 500, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM voucher_entries");
    exec("DELETE FROM vouchers");
    if (c.debit || c.credit) voucher(fy, "J/1", "2024-05-01", c.debit, c.credit);
    const json s = ok("get_year_end_summary", fy_args(fy));
    EXPECT_EQ(s["is_balanced"], c.balanced);
    EXPECT_EQ(s["total_debit_paise"], c.debit);
    EXPECT_EQ(s["total_credit_paise"], c.credit);
  }
  // The unbalanced posted voucher is itself a high-severity finding.
  EXPECT_EQ(ok("get_year_end_summary", fy_args(fy))["high_severity_issue_count"], 1);
}

TEST_F(YearClosing, SummaryLooksTheYearUpBeforeTheCompanyGate) {
  const std::string fy = add_year("2024-04-01", "2025-03-31", true);
  const std::string other = app.add_company({.name = "Other", .with_file = true, .owner = owner_id});
  const std::string foreign = add_year("2024-04-01", "2025-03-31", true, false, other);
  EXPECT_EQ(err("get_year_end_summary", fy_args(foreign)), "Financial year not found");
  app.log_out();
  EXPECT_EQ(err("get_year_end_summary", fy_args(foreign)), "Financial year not found");
  EXPECT_EQ(err("get_year_end_summary", fy_args(fy)), "Authentication required.");
  // Any member may read it.
  log_in_new_user("viewer", "VIEWER");
  EXPECT_EQ(ok("get_year_end_summary", fy_args(fy))["fy_id"], fy);
}

// ---- closing ----

TEST_F(YearClosing, ClosingCreatesTheFollowingYearAndMakesItCurrent) {
  const std::string fy = add_year("2024-04-01", "2025-03-31", true);
  Reply r = app.call("close_financial_year", with_company(fy_args(fy)));
  ASSERT_TRUE(r.ok) << r.body;
  const json result = json::parse(r.body);
  const std::string next = result["next_fy_id"];
  EXPECT_EQ(r.body, R"({"closed_fy_id":")" + fy + R"(","next_fy_id":")" + next + R"(","warnings":[]})");
  EXPECT_EQ(years(), (std::vector<std::string>{"2025-04-01 2026-03-31 current", "2024-04-01 2025-03-31 closed"}));
  EXPECT_EQ(app.text("SELECT id FROM financial_years WHERE start_date = '2025-04-01'"), next);
  EXPECT_EQ(app.audit(company_id),
            (std::vector<std::string>{"CLOSED|Financial year 2024-04-01 to 2025-03-31 closed"}));
  // A second close changes nothing.
  const auto before = snapshot();
  EXPECT_EQ(err("close_financial_year", fy_args(fy)), "This financial year is already closed");
  EXPECT_EQ(snapshot(), before);
}

// What was wrong: closing left the year's income and expense in their
// ledgers, so the next year's trial balance opened with last year's sales and
// its balance sheet did not balance on its first day. Closing now carries the
// result into "Reserves / Retained Earnings"; reopening takes it back out.
TEST_F(YearClosing, ClosingCarriesTheResultAndReopeningTakesItBack) {
  struct Case {
    const char* name;
    int64_t income, expense;
    const char* narration;
  } cases[] = {
      {"a profit", 100000, 30000, "Profit of FY 2024-25 carried to Reserves / Retained Earnings"},
      {"a loss", 10000, 30000, "Loss of FY 2024-25 carried to Reserves / Retained Earnings"},
  };
  const std::string rent = add_ledger("Rent", "Indirect Expenses", "NONE");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string fy = add_year("2024-04-01", "2025-03-31", true);
    voucher(fy, "J/1", "2024-06-01", c.income, c.income);  // Cash to Sales
    const std::string paid = add_voucher("PAYMENT", "P/1", "2025-03-31");
    exec("UPDATE vouchers SET financial_year_id = ?2 WHERE id = ?1", {paid, fy});
    add_entry(paid, rent, c.expense, 0);
    add_entry(paid, ledger_id("Cash"), 0, c.expense);
    const json tb_args = {{"asOfDate", "2025-04-01"}};
    const json first_day = {{"asOfDate", "2025-04-01"}, {"periodFromDate", "2025-04-01"}};
    const json year_pl = {{"fromDate", "2024-04-01"}, {"toDate", "2025-03-31"}};
    const json year_bs = {{"asOfDate", "2025-03-31"}, {"periodFromDate", "2024-04-01"}};
    const json tb_before = ok("get_trial_balance", tb_args);
    const json bs_before = ok("get_balance_sheet", first_day);
    const json pl_before = ok("get_profit_and_loss", year_pl);
    const json year_bs_before = ok("get_balance_sheet", year_bs);
    // The next year's first day balances before the close already, the
    // year's result on a line of its own; the close moves it into the reserves.
    EXPECT_EQ(bs_before["is_balanced"], true);
    EXPECT_EQ(bs_before["equity"].back()["ledger_name"], "Profit & Loss brought forward");
    EXPECT_EQ(bs_before["total_equity_paise"], c.income - c.expense);

    const std::string next = ok("close_financial_year", fy_args(fy))["next_fy_id"];
    const int64_t result = c.income - c.expense;
    // The next year opens with cash and the carried result only.
    json rows = json::array();
    const json tb = ok("get_trial_balance", tb_args);
    for (const json& r : tb["rows"])
      rows.push_back({r["ledger_name"], r["debit_paise"], r["credit_paise"]});
    const json reserves = result > 0 ? json{"Reserves / Retained Earnings", 0, result}
                                     : json{"Reserves / Retained Earnings", -result, 0};
    const json cash = result > 0 ? json{"Cash", result, 0} : json{"Cash", 0, -result};
    EXPECT_EQ(rows, json::array({cash, reserves}));
    EXPECT_EQ(count_kept_balance_differences(company_db()).value_or(-1), 0);  // the carry came in
    const json bs = ok("get_balance_sheet", first_day);
    EXPECT_EQ(bs["is_balanced"], true);
    EXPECT_EQ(bs["current_period_result_paise"], 0);
    EXPECT_EQ(bs["total_equity_paise"], result);
    EXPECT_EQ(bs["total_assets_paise"], result);
    // The closed year's own statements do not move, nor does the next year's result.
    EXPECT_EQ(ok("get_profit_and_loss", year_pl), pl_before);
    EXPECT_EQ(ok("get_balance_sheet", year_bs), year_bs_before);
    EXPECT_EQ(ok("get_profit_and_loss", {{"fromDate", "2025-04-01"}, {"toDate", "2026-03-31"}})["profit_or_loss_paise"],
              0);
    // The carry is a system OPENING voucher of the next year, on its first day.
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_type = 'OPENING' AND source = 'SYSTEM'"
                    " AND voucher_number = 'OPN/25-26/00001' AND voucher_date = '2025-04-01' AND status = 'POSTED'"
                    " AND financial_year_id = ?1 AND narration = ?2",
                    {next, c.narration}),
              1);

    // Reopening takes the carry back out: the books are as before.
    EXPECT_EQ(ok("reopen_financial_year", fy_args(fy))["warning"], nullptr);
    EXPECT_EQ(ok("get_trial_balance", tb_args), tb_before);
    EXPECT_EQ(ok("get_balance_sheet", first_day), bs_before);
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_type = 'OPENING'"), 0);
    EXPECT_EQ(count_kept_balance_differences(company_db()).value_or(-1), 0);  // and went out again
    // Closing again carries it afresh, once.
    ok("close_financial_year", fy_args(fy));
    EXPECT_EQ(ok("get_balance_sheet", first_day)["is_balanced"], true);
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_type = 'OPENING'"), 1);

    exec("DELETE FROM voucher_entries");
    exec("DELETE FROM vouchers");
    app.exec("DELETE FROM financial_years WHERE company_id = ?1", {company_id});
  }
}

// A year is closed only once its last day is over, by the machine's own
// calendar: a year ending today or later is refused, and nothing changes.
TEST_F(YearClosing, AYearNotYetEndedIsNotClosed) {
  const std::string today = local_today();
  const Date day = *Date::parse(today);
  struct Case {
    std::string start, end, error;
  } cases[] = {
      {"2099-04-01", "2100-03-31", "FY 2099-00 ends on 31-03-2100; close it after that date."},
      {"2099-01-01", "2099-12-31", "FY 2099 ends on 31-12-2099; close it after that date."},
      {day.plus_days(-364)->to_string(), today,
       "FY " + day.plus_days(-364)->to_string().substr(0, 4) +
           (day.plus_days(-364)->year() == day.year() ? "" : "-" + today.substr(2, 2)) + " ends on " +
           today.substr(8, 2) + "-" + today.substr(5, 2) + "-" + today.substr(0, 4) + "; close it after that date."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    const std::string fy = add_year(c.start, c.end, true);
    const auto before = snapshot();
    EXPECT_EQ(err("close_financial_year", fy_args(fy)), c.error);
    EXPECT_EQ(snapshot(), before);
    app.exec("DELETE FROM financial_years WHERE id = ?1", {fy});
  }
  // Yesterday's year end may close.
  const std::string fy = add_year(day.plus_days(-365)->to_string(), day.plus_days(-1)->to_string(), true);
  ok("close_financial_year", fy_args(fy));
}

TEST_F(YearClosing, TheFollowingYearsDates) {
  struct Case {
    std::string start, end, next;
  } cases[] = {
      {"2024-04-01", "2025-03-31", "2025-04-01 2026-03-31"},
      {"2023-03-01", "2024-02-28", "2024-02-29 2025-02-27"},
      {"2022-03-01", "2023-02-28", "2023-03-01 2024-02-29"},
      {"2024-01-01", "2024-12-31", "2025-01-01 2025-12-31"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    const std::string company = app.add_company({.name = "Co " + c.end, .with_file = true, .owner = owner_id});
    const std::string fy = add_year(c.start, c.end, true, false, company);
    app.ok("close_financial_year", {{"companyId", company}, {"fyId", fy}});
    EXPECT_EQ(years(company), (std::vector<std::string>{c.next + " current", c.start + " " + c.end + " closed"}));
  }
}

TEST_F(YearClosing, ALaterYearBecomesCurrentAndNothingIsCreated) {
  add_year("2022-04-01", "2023-03-31");
  const std::string fy = add_year("2024-04-01", "2025-03-31", true);
  const std::string later = add_year("2026-04-01", "2027-03-31");
  add_year("2027-04-01", "2028-03-31");
  EXPECT_EQ(ok("close_financial_year", fy_args(fy))["next_fy_id"], later);
  EXPECT_EQ(years(), (std::vector<std::string>{"2027-04-01 2028-03-31", "2026-04-01 2027-03-31 current",
                                               "2024-04-01 2025-03-31 closed", "2022-04-01 2023-03-31"}));
}

TEST_F(YearClosing, ClosingRefusesInOrderAndChangesNothing) {
  const std::string fy = add_year("2024-04-01", "2025-03-31", true, true);
  // Every fault at once; each step mends the one that was reported.
  const std::string bravo = add_ledger("Bravo");
  exec("UPDATE ledgers SET opening_balance_paise = 100, opening_balance_type = 'DEBIT' WHERE id = ?1", {bravo});
  voucher(fy, "J/1", "2024-05-01", 300, 300);
  exec("INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date, status,"
       " created_at, updated_at) VALUES ('twin', 'other-co', ?1, 'JOURNAL', 'J/1', '2024-05-01', 'DRAFT', 'x', 'x')",
       {fy});
  damage_an_index(company_db());
  const auto before_all = snapshot();

  struct Step {
    std::string error;
    std::function<void()> mend;
  } steps[] = {
      {"This financial year is already closed",
       [&] { app.exec("UPDATE financial_years SET is_closed = 0 WHERE id = ?1", {fy}); }},
      {"Cannot close: trial balance is not balanced as of the financial year end date: the opening balances differ "
       "by ₹1.00 Dr (the items' opening stock ₹0.00, the ledgers' openings ₹1.00 Dr / ₹0.00 Cr): enter the capital "
       "that includes the opening stock",
       [&] { exec("UPDATE ledgers SET opening_balance_paise = 0 WHERE id = ?1", {bravo}); }},
      {"Cannot close: 1 high-severity data integrity issue(s) found — resolve them first (see Audit & Integrity)",
       [&] { exec("DELETE FROM vouchers WHERE id = 'twin'"); }},
      {kFileCheckFailed,
       [&] {
         exec("DROP TABLE damaged_t");
         app.exec("UPDATE financial_years SET end_date = '2025-02-30' WHERE id = ?1", {fy});
       }},
      {"Invalid date", [&] {}},
  };
  for (const Step& s : steps) {
    const auto before = snapshot();
    EXPECT_EQ(err("close_financial_year", fy_args(fy)), s.error);
    EXPECT_EQ(snapshot(), before);
    s.mend();
  }
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM financial_years"), 1);
  EXPECT_EQ(app.audit(company_id), before_all.second);
}

// The summary and the closing count high-severity findings from what the
// writes keep, not from the whole tables. Each fault is written by plain SQL
// with foreign keys off, as an import or a repair by hand could: the count
// read from the kept rows is the full scan's, the full scan finds the kept
// rows in step, and once the fault is mended the count is back to zero.
TEST_F(YearClosing, HighFindingsFollowEveryWriteThatMakesOrMendsThem) {
  const std::string fy = add_year("2024-04-01", "2025-03-31", true);
  const std::string v = voucher(fy, "J/1", "2024-05-01", 300, 300);
  const std::string w = voucher(fy, "J/2", "2024-05-02", 700, 700);
  const std::string draft = voucher(fy, "D/1", "2024-05-03", 100, 90, "DRAFT");
  const std::string entry_of_v = *text("SELECT id FROM voucher_entries WHERE voucher_id = ?1 AND debit_paise > 0", {v});
  const std::string item = create_item("Widget")["id"];
  exec("INSERT INTO inventory_movements (id, voucher_id, item_id, movement_type, quantity_scaled, movement_date,"
       " created_at) VALUES ('mv', ?1, ?2, 'SALE_OUT', 1000, '2024-05-01', 'x')",
       {v, item});
  exec("INSERT INTO voucher_inventory_lines (id, voucher_id, item_id, quantity_scaled, rate_paise, amount_paise)"
       " VALUES ('line', ?1, ?2, 1000, 100, 100)",
       {w, item});
  const std::string spare = add_ledger("Spare");
  add_entry(w, spare, 5, 0);
  add_entry(w, spare, 0, 5);
  const std::string cash_group = *text("SELECT group_id FROM ledgers WHERE name = 'Cash'");
  auto raw = [&](const std::string& sql) {
    db::Connection conn = company_db();
    auto r = conn.exec_script("PRAGMA foreign_keys = OFF; " + sql);
    ASSERT_TRUE(r.has_value()) << sql << ": " << r.error().debug();
  };
  // The full scan's HIGH findings, and whether it found the kept rows out of step.
  auto full_scan = [&]() -> std::pair<int64_t, bool> {
    int64_t high = 0;
    bool kept_differed = false;
    for (const json& i : ok("data_integrity_check")) {
      high += i["severity"] == "HIGH";
      kept_differed |= i["reference"] == "kept structure checks";
    }
    return {high, kept_differed};
  };

  struct Case {
    const char* name;
    std::string fault;
    int64_t high;
    std::string mend;
  } cases[] = {
      {"an entry's amount changed", "UPDATE voucher_entries SET debit_paise = 301 WHERE id = '" + entry_of_v + "'", 1,
       "UPDATE voucher_entries SET debit_paise = 300 WHERE id = '" + entry_of_v + "'"},
      {"an unbalanced draft posted", "UPDATE vouchers SET status = 'POSTED' WHERE id = '" + draft + "'", 1,
       "UPDATE vouchers SET status = 'DRAFT' WHERE id = '" + draft + "'"},
      {"an entry moved to another voucher",
       "UPDATE voucher_entries SET voucher_id = '" + w + "' WHERE id = '" + entry_of_v + "'", 2,
       "UPDATE voucher_entries SET voucher_id = '" + v + "' WHERE id = '" + entry_of_v + "'"},
      {"an entry naming no voucher",
       "INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise, credit_paise)"
       " VALUES ('stray', 'no-voucher', '" + spare + "', 5, 0)",
       1, "DELETE FROM voucher_entries WHERE id = 'stray'"},
      {"a voucher deleted under its entries and movement", "DELETE FROM vouchers WHERE id = '" + v + "'", 3,
       "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date,"
       " status, created_at, updated_at) VALUES ('" + v + "', '" + company_id + "', '" + fy +
           "', 'JOURNAL', 'J/1', '2024-05-01', 'POSTED', 'x', 'x')"},
      {"a voucher's id changed", "UPDATE vouchers SET id = 'renamed' WHERE id = '" + v + "'", 3,
       "UPDATE vouchers SET id = '" + v + "' WHERE id = 'renamed'"},
      {"a ledger deleted under its entries", "DELETE FROM ledgers WHERE name = 'Cash'", 3,
       "INSERT INTO ledgers (id, company_id, name, group_id, created_at, updated_at)"
       " SELECT ledger_id, '" + company_id + "', 'Cash', '" + cash_group +
           "', 'x', 'x' FROM voucher_entries WHERE id = '" + entry_of_v + "'"},
      {"a ledger's id changed", "UPDATE ledgers SET id = 'moved' WHERE id = '" + spare + "'", 2, "UPDATE ledgers SET id = '" + spare + "' WHERE id = 'moved'"},
      {"an item deleted under its line", "DELETE FROM items WHERE id = '" + item + "'", 1,
       "DELETE FROM voucher_inventory_lines WHERE id = 'line'"},
      {"a number given twice in a year and type",
       "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date, status,"
       " created_at, updated_at) VALUES ('twin', 'other-co', '" + fy + "', 'JOURNAL', 'J/9', '2024-05-01', 'DRAFT',"
       " 'x', 'x'); UPDATE vouchers SET voucher_number = 'J/2' WHERE id = 'twin'",
       1, "DELETE FROM vouchers WHERE id = 'twin'"},
  };
  ASSERT_EQ(ok("get_year_end_summary", fy_args(fy))["high_severity_issue_count"], 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    raw(c.fault);
    const json summary = ok("get_year_end_summary", fy_args(fy));
    EXPECT_EQ(summary["high_severity_issue_count"], c.high);
    // An unbalanced trial balance is reported first.
    EXPECT_EQ(err("close_financial_year", fy_args(fy)),
              summary["is_balanced"] == false
                  ? "Cannot close: trial balance is not balanced as of the financial year end date"
                  : "Cannot close: " + std::to_string(c.high) +
                        " high-severity data integrity issue(s) found — resolve them first (see Audit & Integrity)");
    EXPECT_EQ(full_scan(), std::make_pair(c.high, false));
    raw(c.mend);
    EXPECT_EQ(ok("get_year_end_summary", fy_args(fy))["high_severity_issue_count"], 0);
  }
  EXPECT_EQ(full_scan(), std::make_pair(int64_t{0}, false));
  ok("close_financial_year", fy_args(fy));
}

// The kept rows are derived data: rows lost from them hide a fault from the
// summary only until the full scan, which finds them out of step, says so and
// rebuilds them.
TEST_F(YearClosing, TheFullScanRebuildsKeptStructureRowsThatDiffer) {
  const std::string fy = add_year("2024-04-01", "2025-03-31", true);
  voucher(fy, "J/1", "2024-05-01", 300, 200);
  voucher(fy, "J/2", "2024-05-02", 50, 50);
  exec("INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date, status,"
       " created_at, updated_at) VALUES ('twin', 'other-co', ?1, 'JOURNAL', 'J/2', '2024-05-01', 'DRAFT', 'x', 'x')",
       {fy});
  EXPECT_EQ(ok("get_year_end_summary", fy_args(fy))["high_severity_issue_count"], 2);
  exec("DELETE FROM kept_voucher_nets");
  exec("DELETE FROM integrity_suspects");
  EXPECT_EQ(ok("get_year_end_summary", fy_args(fy))["high_severity_issue_count"], 0);

  std::vector<std::string> found;
  for (const json& i : ok("data_integrity_check"))
    found.push_back(i["severity"].get<std::string>() + "|" + i["issue"].get<std::string>());
  EXPECT_EQ(found, (std::vector<std::string>{"HIGH|Posted voucher is unbalanced (Dr 300 vs Cr 200)",
                                             "HIGH|2 vouchers share the same number",
                                             "MEDIUM|Kept structure checks differed from the books in 3 places"}));
  EXPECT_EQ(ok("get_year_end_summary", fy_args(fy))["high_severity_issue_count"], 2);
  EXPECT_EQ(ok("data_integrity_check").size(), 2u);
}

// SQLite's check of the file is not read again while the file is as the last
// check that found it sound left it; a file damaged since is checked afresh
// and blocks the closing.
TEST_F(YearClosing, AFileDamagedAfterItsLastCheckStillBlocksTheClosing) {
  const std::string fy = add_year("2024-04-01", "2025-03-31", true);
  voucher(fy, "J/1", "2024-05-01", 300, 300);
  EXPECT_EQ(ok("sqlite_integrity_check")["ok"], true);
  damage_an_index(company_db());
  EXPECT_EQ(err("close_financial_year", fy_args(fy)),
            kFileCheckFailed);
  exec("DROP TABLE damaged_t");
  ok("close_financial_year", fy_args(fy));
}

// A posting after the file was found sound used to send the closing through
// SQLite's whole check again (minutes on large books): the program's own
// commits now carry the verdict, and only a write by someone else (another
// process through SQLite, or bytes written through a handle of their own)
// makes the closing read the file again.
TEST_F(YearClosing, OnlyAWriteByAnotherHandAfterTheCheckIsCheckedAgain) {
  const std::filesystem::path file = app.company_file(company_id);
  // Elsewhere the verdict cannot be carried, and the closing reads the file.
  if (!folder_stamps_every_write(file.parent_path())) GTEST_SKIP() << "the file system's clock is coarse";
  const std::string fy = add_year("2024-04-01", "2025-03-31", true);
  int posted = 0;
  const auto post = [&] { post_journal(fy, "J/" + std::to_string(++posted)); };
  const auto same_bytes_written_again = [&] {
    const int fd = ::open(file.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    char byte = 0;
    EXPECT_EQ(::pread(fd, &byte, 1, 100), 1);
    EXPECT_EQ(::pwrite(fd, &byte, 1, 100), 1);
    ::close(fd);
  };
  const auto another_process_commits = [&] { commit_from_another_process(); };
  struct Case {
    std::string name;
    std::function<void()> after_posting;
    int64_t checks;  // SQLite's checks the closing runs
  } cases[] = {
      {"a posting only", [] {}, 0},
      {"another process's commit", another_process_commits, 1},
      {"the same bytes written through another handle", same_bytes_written_again, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ok("sqlite_integrity_check")["ok"], true);
    post();
    c.after_posting();
    const int64_t before = sqlite_integrity_checks_run();
    ok("close_financial_year", fy_args(fy));
    EXPECT_EQ(sqlite_integrity_checks_run() - before, c.checks);
    ok("reopen_financial_year", fy_args(fy));
    ok("set_current_financial_year", {{"id", fy}});
  }
}

// The first closing after each start of the program read the whole file
// with SQLite's check (55 s on a book of 500k vouchers), though the file had
// been found sound and nobody but the program had written it: the verdict now
// outlives the process, written down beside the file, and a file written by
// anyone else is still read again.
TEST_F(YearClosing, TheFileCheckOutlivesARestartUntilAnotherHandWritesTheFile) {
  const std::filesystem::path file = app.company_file(company_id);
  if (!folder_stamps_every_write(file.parent_path())) GTEST_SKIP() << "the file system's clock is coarse";
  const std::string fy = add_year("2024-04-01", "2025-03-31", true);
  int posted = 0;
  const auto post = [&] { post_journal(fy, "J/" + std::to_string(++posted)); };
  const auto touched = [&] { ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), nullptr, 0), 0); };
  const auto another_process_commits = [&] { commit_from_another_process(); };
  struct Case {
    std::string name;
    std::function<void()> after_start;
    int64_t checks;  // SQLite's checks the closing after the start runs
  } cases[] = {
      {"a restart only", [] {}, 0},
      {"another process's commit", another_process_commits, 1},
      {"the file's times set", touched, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ok("sqlite_integrity_check")["ok"], true);
    post();  // the program's own commit keeps the verdict, and so does its last closing
    app.restart();
    c.after_start();
    app.log_in(owner_id);
    const int64_t before = sqlite_integrity_checks_run();
    ok("close_financial_year", fy_args(fy));
    EXPECT_EQ(sqlite_integrity_checks_run() - before, c.checks);
    ok("reopen_financial_year", fy_args(fy));
    ok("set_current_financial_year", {{"id", fy}});
  }
  // A file damaged since is found so by the first closing after the start.
  EXPECT_EQ(ok("sqlite_integrity_check")["ok"], true);
  app.restart();
  damage_an_index(company_db());
  app.log_in(owner_id);
  EXPECT_EQ(err("close_financial_year", fy_args(fy)),
            kFileCheckFailed);
}

TEST_F(YearClosing, ClosingWarnsAboutDraftsBankLinesAndItcRecords) {
  const std::string fy = add_year("2024-04-01", "2025-03-31", true);
  const std::string other = add_year("2023-04-01", "2024-03-31");
  for (const char* n : {"D/1", "D/2", "D/3"}) voucher(fy, n, "2024-05-01", 5, 5, "DRAFT");
  voucher(other, "D/4", "2023-05-01", 5, 5, "DRAFT");
  int n = 0;
  for (const char* status : {"UNMATCHED", "SUGGESTED", "MATCHED"})
    exec("INSERT INTO bank_statement_lines (id, company_id, bank_ledger_id, txn_date, description, fingerprint,"
         " import_batch_id, status, created_at) VALUES (?1, ?2, ?3, '2020-01-01', 'x', ?4, 'b', ?5, 'x')",
         {new_uuid_v4(), company_id, ledger_id("Cash"), std::to_string(++n), status});
  for (int reviewed : {0, 1})
    exec("INSERT INTO itc_reconciliation_records (id, company_id, supplier_gstin, invoice_number, invoice_date,"
         " taxable_value_paise, source_period, imported_at, reviewed) VALUES (?1, ?2, 'G', ?3, '2024-05-01', 0, 'p',"
         " 'x', ?4)",
         {new_uuid_v4(), company_id, std::to_string(reviewed), reviewed});
  EXPECT_EQ(ok("close_financial_year", fy_args(fy))["warnings"],
            json::array({std::string("3") + kDraftWarning, "2 bank statement line(s) are not yet reconciled",
                         "1 GST/ITC reconciliation record(s) not yet reviewed (informational only — not a filing "
                         "requirement)"}));
}

TEST_F(YearClosing, AFailureAtAnyWriteLeavesYearsAndLogAsTheyWere) {
  struct Case {
    const char* name;
    const char* trigger;  // on the master database
    bool reopening;
  } cases[] = {
      {"creating the following year", "BEFORE INSERT ON financial_years", false},
      {"closing the year", "BEFORE UPDATE ON financial_years WHEN NEW.is_closed = 1", false},
      {"making the following year current", "BEFORE UPDATE ON financial_years WHEN NEW.is_current = 1", false},
      {"the closing's audit row", "BEFORE INSERT ON audit_log", false},
      {"reopening the year", "BEFORE UPDATE ON financial_years WHEN NEW.is_closed = 0", true},
      {"the reopening's audit row", "BEFORE INSERT ON audit_log", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string fy = add_year("2024-04-01", "2025-03-31", true, c.reopening);
    app.exec(std::string("CREATE TRIGGER injected ") + c.trigger + " BEGIN SELECT RAISE(ABORT, 'injected'); END");
    const auto before = snapshot();
    EXPECT_EQ(err(c.reopening ? "reopen_financial_year" : "close_financial_year", fy_args(fy)), kDbText);
    EXPECT_EQ(snapshot(), before);
    app.exec("DROP TRIGGER injected");
    app.exec("DELETE FROM financial_years WHERE company_id = ?1", {company_id});
  }
}

// ---- reopening ----

TEST_F(YearClosing, ReopeningClearsOnlyTheClosedMark) {
  const std::string fy = add_year("2024-04-01", "2025-03-31", true);
  EXPECT_EQ(err("reopen_financial_year", fy_args(fy)), "This financial year is not closed");
  EXPECT_TRUE(app.audit(company_id).empty());

  ok("close_financial_year", fy_args(fy));
  Reply r = app.call("reopen_financial_year", with_company(fy_args(fy)));
  ASSERT_TRUE(r.ok) << r.body;
  EXPECT_EQ(r.body, R"({"warning":null})");  // the following year holds no voucher
  EXPECT_EQ(years(), (std::vector<std::string>{"2025-04-01 2026-03-31 current", "2024-04-01 2025-03-31"}));
  EXPECT_EQ(app.audit(company_id), (std::vector<std::string>{"CLOSED|Financial year 2024-04-01 to 2025-03-31 closed",
                                                             "REOPENED|Financial year 2024-04-01 to 2025-03-31 reopened"}));
}

TEST_F(YearClosing, ReopeningWarnsWhenTheFollowingYearHoldsAnyVoucher) {
  const std::string latest = add_year("2025-04-01", "2026-03-31", false, true);
  EXPECT_EQ(ok("reopen_financial_year", fy_args(latest))["warning"], nullptr);  // no following year

  for (const std::string status : {"DRAFT", "CANCELLED"}) {
    SCOPED_TRACE(status);
    const std::string fy = add_year("2024-04-01", "2025-03-31", false, true);
    exec("DELETE FROM voucher_entries");
    exec("DELETE FROM vouchers");
    voucher(latest, "J/1", "2025-05-01", 5, 5, status);
    EXPECT_EQ(ok("reopen_financial_year", fy_args(fy))["warning"], kReopenWarning);
    app.exec("DELETE FROM financial_years WHERE id = ?1", {fy});
  }
}

TEST_F(YearClosing, ReopeningChecksTheCompanyBeforeTheYear) {
  const std::string other = app.add_company({.name = "Other", .with_file = true, .owner = owner_id});
  const std::string foreign = add_year("2024-04-01", "2025-03-31", false, true, other);
  EXPECT_EQ(err("reopen_financial_year", fy_args(foreign)), "Financial year not found");
  EXPECT_EQ(err("close_financial_year", fy_args(foreign)), "Financial year not found");
  app.log_out();
  EXPECT_EQ(err("reopen_financial_year", fy_args(foreign)), "Authentication required.");
}

// Closing and reopening need COMPANY_SETTINGS EDIT: a member without it
// must not close a year, nor reopen one and so open it for posting again.
TEST_F(YearClosing, OnlyASettingsEditorClosesAndReopens) {
  const std::string open = add_year("2024-04-01", "2025-03-31", true);
  const std::string closed = add_year("2023-04-01", "2024-03-31", false, true);
  log_in_new_user("accountant", "ACCOUNTANT");
  const auto before = snapshot();
  const std::string refused = "You do not have permission to EDIT COMPANY_SETTINGS.";
  EXPECT_EQ(err("close_financial_year", fy_args(open)), refused);
  EXPECT_EQ(err("reopen_financial_year", fy_args(closed)), refused);
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(ok("get_year_end_summary", fy_args(open))["fy_id"], open);
  // A company admin may, whatever their own global role.
  log_in_new_user("admin", "VIEWER", "ADMIN");
  ok("close_financial_year", fy_args(open));
  ok("reopen_financial_year", fy_args(closed));
}

}  // namespace
}  // namespace korva::testing
