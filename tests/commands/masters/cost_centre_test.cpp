// Cost centres through the dispatcher: listing, creation with its refusals
// in order, and the income and expense report.
#include "commands/masters/cost_centre.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/books_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// Fixture for the cost centre commands. Here the new record travels inside an `input` object with
// snake_case keys, while the report takes its two dates as top-level camelCase arguments.
class CostCentres : public BooksTest {
 protected:
  // The default sends `parent_id` as an explicit null. The first creation test leaves the key out
  // instead, and both give a centre without a parent.
  json create(const std::string& name, json parent = nullptr) {
    return ok("create_cost_centre", {{"input", {{"name", name}, {"parent_id", parent}}}});
  }
  std::string refuse(const std::string& name, json parent = nullptr) {
    return err("create_cost_centre", {{"input", {{"name", name}, {"parent_id", parent}}}});
  }
  json report(const std::string& from, const std::string& to) {
    return ok("cost_centre_report", {{"fromDate", from}, {"toDate", to}});
  }
  // Keeps the order of the reply, so the comparison tests the sorting too.
  std::vector<std::string> listed() {
    std::vector<std::string> names;
    for (const auto& c : ok("list_cost_centres")) names.push_back(c["name"]);
    return names;
  }
};

// Trimming covers the no-break space as well as ASCII blanks and tabs. The reply is compared as
// text, which fixes the key order and the initial status ACTIVE.
TEST_F(CostCentres, CreateTrimsTheNameAndAnswersTheStoredRow) {
  Reply reply = app.call("create_cost_centre", with_company({{"input", {{"name", "\u00A0 Stores \t"}}}}));
  ASSERT_TRUE(reply.ok) << reply.body;
  const std::string id = json::parse(reply.body)["id"];
  EXPECT_EQ(reply.body, R"({"id":")" + id + R"(","name":"Stores","parent_id":null,"status":"ACTIVE"})");
  // The reply does not carry the company, so the column is read from the database.
  EXPECT_EQ(text("SELECT company_id FROM cost_centres WHERE id = ?1", {id}), company_id);
  // Any depth of parents is accepted; no audit row is written.
  const std::string child = create("Stores North", id)["id"];
  EXPECT_EQ(create("Stores North Bay 1", child)["parent_id"], child);
  EXPECT_TRUE(audit_rows().empty());
}

// Ignores case: by bytes "Beta" would come before "alpha". Children are sorted in with the others
// and not placed under their parent.
TEST_F(CostCentres, ListIsByNameIgnoringAsciiCase) {
  const std::string beta = create("Beta")["id"];
  create("gamma", beta);
  create("alpha");
  EXPECT_EQ(listed(), (std::vector<std::string>{"alpha", "Beta", "gamma"}));
  // Index 2 is "gamma", the one centre here that was given a parent.
  EXPECT_EQ(ok("list_cost_centres")[2]["parent_id"], beta);
}

// The name is checked first, then the parent, then the duplicate. "STORES" under an unknown parent
// is wrong on two counts and must report the parent.
TEST_F(CostCentres, RefusalsComeInTheirOrderAndWriteNothing) {
  // "Stores" is created below "Branches", yet the cases further down are refused without a parent.
  // Names are therefore unique across levels here, unlike those of account groups.
  create("Stores", create("Branches")["id"]);
  struct Case {
    std::string name;
    json parent;
    const char* message;
  } cases[] = {
      {"   ", "no-such-centre", "Cost centre name is required"},
      {"\u3000", nullptr, "Cost centre name is required"},
      {"STORES", "no-such-centre", "Parent cost centre not found"},
      {"Other", "", "Parent cost centre not found"},
      {" STORES ", nullptr, "A cost centre named 'STORES' already exists"},
      {"stores", nullptr, "A cost centre named 'stores' already exists"},
  };
  for (const auto& c : cases) EXPECT_EQ(refuse(c.name, c.parent), c.message) << c.name;
  // The two rows are "Branches" and "Stores" from the first line, so none of the refused calls
  // left one behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM cost_centres"), 2);
}

// These messages come from decoding the record. A wrong type, a missing field and a too short
// array are told apart.
TEST_F(CostCentres, InputIsDecodedBeforeTheCommandRuns) {
  const std::string prefix = "invalid args `input` for command `create_cost_centre`: ";
  EXPECT_EQ(err("create_cost_centre", {{"input", {{"name", nullptr}}}}), prefix + "invalid type: null, expected a string");
  EXPECT_EQ(err("create_cost_centre", {{"input", {{"name", "X"}, {"parent_id", 5}}}}),
            prefix + "invalid type: integer `5`, expected a string");
  // Keys are case-sensitive. "Name" is passed over as an unknown key, so the error is a missing
  // `name`.
  EXPECT_EQ(err("create_cost_centre", {{"input", {{"Name", "X"}}}}), prefix + "missing field `name`");
  EXPECT_EQ(err("create_cost_centre", {{"input", json::array()}}),
            prefix + "invalid length 0, expected struct NewCostCentreInput with 2 elements");
  EXPECT_EQ(create("Other", nullptr)["parent_id"], nullptr);
}

// Adds one ledger each of income, asset and expense, so a report test can choose how a line should
// count.
class CostCentreReport : public CostCentres {
 protected:
  // Runs the inherited set-up first, since the ledgers looked up and added here need its company.
  void SetUp() override {
    CostCentres::SetUp();
    sales = ledger_id("Sales");  // Sales Accounts: INCOME
    cash = ledger_id("Cash");    // Cash-in-Hand: ASSET
    rent = add_ledger("Rent", "Indirect Expenses", "NONE");
  }
  std::string sales, cash, rent;
};

// The nature of the ledger's own group decides where a line counts. Income is credit less debit
// and expense is debit less credit, so reversals may turn either total negative.
TEST_F(CostCentreReport, IncomeAndExpenseComeFromTheLedgersOwnGroupPerCentre) {
  const std::string stores = create("Stores")["id"];
  // The lower-case name must come first in the report, which shows the same case-blind order as
  // the list.
  const std::string admin = create("admin")["id"];
  const std::string branch = create("Branch", stores)["id"];
  const std::string assets_only = create("Assets Only")["id"];
  const std::string ghost = create("Ghost")["id"];
  // A group of nature EXPENSE under the INCOME root: its own nature counts.
  const std::string welfare_group = ok("create_account_group", {{"name", "Staff Welfare"}, {"nature", "EXPENSE"},
                                                               {"parentId", group_id("Income")}})["id"];
  // Inserted with SQL under the fixed id 'welfare', which the entry below uses directly.
  exec("INSERT INTO ledgers (id, company_id, name, group_id, created_at, updated_at)"
       " VALUES ('welfare', ?1, 'Welfare', ?2, 'now', 'now')",
       {company_id, welfare_group});

  const std::string journal = add_voucher("JOURNAL", "J/1", "2025-04-01");
  add_entry(journal, sales, 0, 10000, stores);
  add_entry(journal, cash, 10000, 0, stores);  // ASSET: adds nothing
  // Dated on the last day of the range, as the journal is on the first. Both vouchers count, so
  // both ends are included.
  const std::string expenses = add_voucher("PAYMENT", "P/1", "2025-04-30");
  // The admin centre's expense is 5000 + 3000 - 1000 from rent plus 400 from welfare, which is
  // 7400. With an income of -200 the net is -200 - 7400 = -7600.
  add_entry(expenses, rent, 5000, 0, admin);
  add_entry(expenses, rent, 3000, 0, admin);
  add_entry(expenses, rent, 0, 1000, admin);
  add_entry(expenses, sales, 200, 0, admin);  // a debit to income is negative income
  add_entry(expenses, "welfare", 400, 0, admin);
  // Booked to the child of "Stores". The parent must stay at 10000 and not become 10900.
  add_entry(add_voucher("SALES", "S/1", "2025-04-15"), sales, 0, 900, branch);
  // A posted line inside the range, but to an ASSET ledger. The centre has neither income nor
  // expense and is left out of the report, not shown with zeros.
  add_entry(add_voucher("RECEIPT", "R/1", "2025-04-15"), cash, 900, 0, assets_only);
  // Lines outside the range or of unposted vouchers count for nothing.
  add_entry(add_voucher("SALES", "S/2", "2025-03-31"), sales, 0, 1, ghost);
  add_entry(add_voucher("SALES", "S/3", "2025-05-01"), sales, 0, 1, ghost);
  add_entry(add_voucher("SALES", "S/4", "2025-04-10", "DRAFT"), sales, 0, 1, ghost);
  // This cancelled line goes to a centre that does appear, so a wrong count would show as 10001 in
  // its row.
  add_entry(add_voucher("SALES", "S/5", "2025-04-10", "CANCELLED"), sales, 0, 1, stores);

  Reply reply = app.call("cost_centre_report", with_company({{"fromDate", "2025-04-01"}, {"toDate", "2025-04-30"}}));
  ASSERT_TRUE(reply.ok) << reply.body;
  // Children are not rolled up into their parents.
  EXPECT_EQ(reply.body, R"([{"cost_centre_id":")" + admin +
                            R"(","cost_centre_name":"admin","income_paise":-200,"expense_paise":7400,"net_paise":-7600},)"
                            R"({"cost_centre_id":")" + branch +
                            R"(","cost_centre_name":"Branch","income_paise":900,"expense_paise":0,"net_paise":900},)"
                            R"({"cost_centre_id":")" + stores +
                            R"(","cost_centre_name":"Stores","income_paise":10000,"expense_paise":0,"net_paise":10000}])");
}

// A one-day range finds the entry of that day. A range that is reversed, or that starts a day
// later, gives an empty list and no error.
TEST_F(CostCentreReport, RangeIsInclusiveAndComparedAsText) {
  const std::string stores = create("Stores")["id"];
  add_entry(add_voucher("SALES", "S/1", "2025-04-15"), sales, 0, 500, stores);
  EXPECT_EQ(report("2025-04-15", "2025-04-15").size(), 1u);
  EXPECT_EQ(report("2025-04-16", "2025-04-14"), json::array());
  EXPECT_EQ(report("2025-04-16", "2025-04-30"), json::array());
}

// Sums are checked against the 64-bit limits, both for the totals and for the net figure worked
// out from them.
TEST_F(CostCentreReport, TotalsThatWouldNotFitAreRefusedNotWrapped) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  const std::string big_income = create("Big Income")["id"];
  const std::string sales_voucher = add_voucher("SALES", "S/1", "2025-04-15");
  add_entry(sales_voucher, sales, 0, kMax, big_income);
  // The largest value itself is still reported, so the refusals below start exactly one step
  // beyond it.
  EXPECT_EQ(report("2025-04-01", "2025-04-30")[0]["net_paise"], kMax);
  // Net beyond the range: the largest income less a negative expense.
  add_entry(sales_voucher, rent, 0, 1, big_income);
  // The rent credit makes the expense -1, so the net would be the largest value plus 1. Income and
  // expense each fit on their own.
  EXPECT_EQ(err("cost_centre_report", {{"fromDate", "2025-04-01"}, {"toDate", "2025-04-30"}}),
            "Cost centre totals are too large to report");
  // A total beyond the range.
  exec("DELETE FROM voucher_entries WHERE ledger_id = ?1", {rent});
  // Income alone is now the largest value plus 1. The rent line had to be deleted first, or the
  // net figure could still have caused the refusal.
  add_entry(sales_voucher, sales, 0, 1, big_income);
  EXPECT_EQ(err("cost_centre_report", {{"fromDate", "2025-04-01"}, {"toDate", "2025-04-30"}}),
            "Cost centre totals are too large to report");
}

}  // namespace
}  // namespace korva::testing
