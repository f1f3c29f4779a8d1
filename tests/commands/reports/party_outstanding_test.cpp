// The outstanding of the parties a screen shows, through the dispatcher: each
// party's figure is what its rows of the receivables and the payables add up
// to, for the parties asked alone; the limit, the unknown ids, the grant.
#include "commands/reports/party_outstanding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "db/company_connections.h"
#include "engine/engine_fixture.h"
#include "reports/bill_ageing.h"
#include "support/big_bills_company.h"
#include "support/permission_fixture.h"
#include "support/query_plans.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;
using Owed = std::map<std::string, int64_t>;

class OutstandingOfParties : public EngineTest {
 protected:
  // A posted invoice of the type for the party, with its entries and its bill
  // as the invoice posting writes them: the bill's id.
  std::string invoice(const std::string& type, const std::string& party, int64_t amount, const std::string& date) {
    const std::string voucher = add_voucher(type, new_uuid_v4(), date);
    const bool sale = type == "SALES";
    add_entry(voucher, party, sale ? amount : 0, sale ? 0 : amount);
    add_entry(voucher, ledger_id(sale ? "Sales" : "Purchase"), sale ? 0 : amount, sale ? amount : 0, std::nullopt, 1);
    const std::string id = new_uuid_v4();
    exec("INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference, bill_date,"
         " due_date, source_voucher_id, amount_paise, created_at) VALUES (?1, ?2, ?3, 'NEW_REF', ?1, ?4, ?4, ?5, ?6,"
         " ?7)",
         {id, company_id, party, date, voucher, amount, now_rfc3339()});
    return id;
  }

  // A receipt from the party or a payment to it through its command, with
  // the allocations given (none: on account): the voucher's id.
  std::string pay(const std::string& type, const std::string& party, int64_t amount, const std::string& date,
                  json allocations = json::array()) {
    const bool in = type == "RECEIPT";
    const json entries = {{{"ledger_id", cash}, {"debit_paise", in ? amount : 0}, {"credit_paise", in ? 0 : amount}},
                          {{"ledger_id", party}, {"debit_paise", in ? 0 : amount}, {"credit_paise", in ? amount : 0}}};
    return ok("create_simple_voucher", {{"input",
                                         {{"voucher_type", type},
                                          {"financial_year_id", year_id},
                                          {"voucher_date", date},
                                          {"entries", entries},
                                          {"allocations", std::move(allocations)}}}})["id"];
  }

  Owed outstanding(const std::string& as_of, const std::vector<std::string>& ids) {
    Owed owed;
    for (const json& row : ok("get_party_outstanding", {{"asOfDate", as_of}, {"ids", ids}}))
      EXPECT_TRUE(owed.emplace(row["party_ledger_id"].get<std::string>(), row["outstanding_paise"].get<int64_t>()).second);
    return owed;
  }

  // What the parties list summed before it asked for its parties alone: both
  // whole reports, added up per party.
  Owed from_the_reports(const std::string& as_of, const std::vector<std::string>& ids) {
    Owed owed;
    for (const char* report : {"get_receivables", "get_payables"})
      for (const json& row : ok(report, {{"asOfDate", as_of}})) {
        const std::string party = row["party_ledger_id"];
        if (std::ranges::find(ids, party) != ids.end()) owed[party] += row["outstanding_paise"].get<int64_t>();
      }
    return owed;
  }
};

// On books with bills of both sides, receipts and payments that settle them,
// advances and amounts on account, an opening with its settlement, a journal,
// a cancelled invoice and bills dated after some of the dates, each party's
// figure is its rows of the two reports together, at every date.
TEST_F(OutstandingOfParties, EachPartyOwesWhatItsRowsOfBothReportsAddUpTo) {
  const std::string ravi = add_ledger("Ravi Stores");
  const std::string mehta = add_ledger("Mehta & Sons", "Sundry Creditors", "SUPPLIER");
  const std::string ishan = add_ledger("Ishan Trading", "Sundry Debtors", "BOTH");
  const std::string asha = add_ledger("Asha Retail");
  const std::string idle = add_ledger("Idle Traders");
  const std::string unasked = add_ledger("Not On The Page");

  // Ravi: two sales, one half settled, an advance on no bill, a journal
  // debit, and a sale dated after the earlier dates.
  const std::string s1 = invoice("SALES", ravi, 100000, "2024-04-10");
  invoice("SALES", ravi, 50000, "2024-05-15");
  pay("RECEIPT", ravi, 40000, "2024-05-01", {{{"against_bill_id", s1}, {"amount_paise", 40000}}});
  pay("RECEIPT", ravi, 30000, "2024-05-20", {{{"amount_paise", 30000}, {"unmatched_reference_type", "ADVANCE"}}});
  const std::string jv = add_voucher("JOURNAL", "JV/1", "2024-05-25");
  add_entry(jv, ravi, 20000, 0);
  add_entry(jv, ledger_id("Sales"), 0, 20000, std::nullopt, 1);
  invoice("SALES", ravi, 90000, "2024-06-20");
  // Mehta: an opening owed to him, partly settled, a purchase and a payment
  // on account.
  exec("UPDATE ledgers SET opening_balance_paise = 80000, opening_balance_type = 'CREDIT' WHERE id = ?1", {mehta});
  invoice("PURCHASE", mehta, 60000, "2024-04-12");
  pay("PAYMENT", mehta, 10000, "2024-05-05");
  const std::string paid = add_voucher("PAYMENT", "PMT/O", "2024-05-06");
  add_entry(paid, mehta, 25000, 0);
  add_entry(paid, cash, 0, 25000, std::nullopt, 1);
  exec("INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference,"
       " source_voucher_id, amount_paise, created_at) VALUES (?1, ?2, ?3, 'AGAINST_REF', 'Opening Balance', ?4, 25000,"
       " ?5)",
       {new_uuid_v4(), company_id, mehta, paid, now_rfc3339()});
  // Ishan buys and sells: rows on both sides, and a receipt on account.
  invoice("SALES", ishan, 100000, "2024-04-20");
  invoice("PURCHASE", ishan, 40000, "2024-04-22");
  pay("RECEIPT", ishan, 30000, "2024-05-10");
  // Asha's only sale is cancelled after the first dates.
  const std::string cancelled = invoice("SALES", asha, 70000, "2024-04-15");
  exec("UPDATE vouchers SET status = 'CANCELLED' WHERE id = (SELECT source_voucher_id FROM bill_allocations"
       " WHERE id = ?1)",
       {cancelled});
  // A party not asked for still has its rows in the reports.
  invoice("SALES", unasked, 12300, "2024-04-30");

  const std::vector<std::string> ids = {ravi, mehta, ishan, asha, idle, cash, "no-such-ledger"};
  for (const char* as_of : {"2024-03-31", "2024-04-12", "2024-05-01", "2024-05-20", "2024-06-01", "2024-12-31"}) {
    SCOPED_TRACE(as_of);
    EXPECT_EQ(outstanding(as_of, ids), from_the_reports(as_of, ids));
  }
  // The figures themselves, so an empty answer on both sides cannot pass:
  // Ravi his ledger balance, 600.00 + 500.00 + 900.00 - 300.00 + 200.00;
  // Mehta his, 800.00 + 600.00 - 100.00 - 250.00; Ishan 700.00 receivable
  // and, on the other side, 100.00 of the purchase and the 300.00 received.
  const Owed year_end = outstanding("2024-12-31", ids);
  EXPECT_EQ(year_end, (Owed{{ravi, 190000}, {mehta, 105000}, {ishan, 110000}}));
  // One party asked alone has the same figure.
  EXPECT_EQ(outstanding("2024-12-31", {ishan}), (Owed{{ishan, 110000}}));
  EXPECT_EQ(outstanding("2024-12-31", {}), Owed{});
}

TEST_F(OutstandingOfParties, AtMostTwoHundredPartiesAtOnce) {
  std::vector<std::string> ids(200, "no-such-ledger");
  EXPECT_EQ(ok("get_party_outstanding", {{"asOfDate", "2024-06-01"}, {"ids", ids}}), json::array());
  ids.push_back(cash);
  EXPECT_EQ(err("get_party_outstanding", {{"asOfDate", "2024-06-01"}, {"ids", ids}}),
            "At most 200 records can be read at once");
}

TEST_F(OutstandingOfParties, CompanyAndArgumentRefusals) {
  const std::string other = app.add_company({.name = "Not Mine", .with_file = true});
  const json args = {{"asOfDate", "2024-06-01"}, {"ids", json::array()}};
  EXPECT_EQ(app.err("get_party_outstanding", {{"companyId", other}, {"asOfDate", "2024-06-01"}, {"ids", json::array()}}),
            "You do not have access to this company.");
  EXPECT_EQ(app.err("get_party_outstanding", {{"companyId", "nope"}, {"asOfDate", "2024-06-01"}, {"ids", json::array()}}),
            "Company nope not found");
  EXPECT_TRUE(err("get_party_outstanding", {{"asOfDate", "2024-06-01"}, {"ids", cash}})
                  .starts_with("invalid args `ids` for command `get_party_outstanding`: "));
  EXPECT_TRUE(err("get_party_outstanding", {{"ids", json::array()}})
                  .starts_with("invalid args `asOfDate` for command `get_party_outstanding`: "));
  app.log_out();
  EXPECT_EQ(err("get_party_outstanding", args), "Authentication required.");
}

TEST(PartyOutstandingGrant, NeedsViewOfTheReceivables) {
  expect_permission_refusals({{"get_party_outstanding", "RECEIVABLES", "VIEW", Scope::Company,
                               company_args({{"asOfDate", "2024-06-01"}, {"ids", nlohmann::json::array()}})}},
                             company_with_file);
}

// On a large book, a few parties' outstanding reads only their rows: every
// table is searched by the parties' keys, none is walked.
TEST(PartyOutstandingPlans, OnlyTheAskedPartiesRowsAreRead) {
  TestApp app;
  auto conn = big_bills_company(app, {.bills = 20000, .parties = 200});
  ASSERT_TRUE(conn) << conn.error().debug();
  db::refresh_planner_statistics(*conn);
  const std::vector<std::string> ids = {"P000007", "P000100", "P000199"};
  std::map<std::string, PartyOutstanding, std::less<>> owed;
  const std::string run = plans_of(*conn, statements_run(*conn, [&] {
    auto read = outstanding_of_parties(*conn, "2023-03-31", nlohmann::json(ids).dump());
    ASSERT_TRUE(read) << read.error().debug();
    owed = std::move(*read);
  }));
  std::istringstream steps(run);
  // Only the ids and the statements' own subqueries are walked.
  for (std::string step; std::getline(steps, step);) {
    if (!step.starts_with("SCAN ")) continue;
    const std::string what = step.substr(5, step.find(' ', 5) - 5);
    EXPECT_TRUE(what == "json_each" || what == "p" || what.starts_with("(subquery")) << step << "\n" << run;
  }
  // The figures are the reports' rows of those parties.
  ASSERT_EQ(owed.size(), ids.size());
  std::map<std::string, int64_t> both_sides;
  for (const auto& [side, receivable] : {std::pair{"SALES", true}, std::pair{"PURCHASE", false}}) {
    auto rows = bill_ageing_rows(*conn, side, "2023-03-31");
    ASSERT_TRUE(rows) << rows.error().debug();
    for (const std::string& id : ids) {
      int64_t sum = 0;
      for (const OutstandingBillRow& row : *rows)
        if (row.party_ledger_id == id) sum += row.outstanding_paise.paise();
      const Money figure = receivable ? owed[id].receivable_paise : owed[id].payable_paise;
      EXPECT_EQ(figure.paise(), sum) << id << " " << side;
      both_sides[id] += sum;
    }
  }
  for (const std::string& id : ids) EXPECT_GT(both_sides[id], 0) << id;
}

}  // namespace
}  // namespace korva::testing
