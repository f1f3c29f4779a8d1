// Receivables, payables, a party's open bills and its available advance
// through the dispatcher: the records as the screens read them, what counts
// as settled as of a date, the age and its buckets, the grants, and the
// query plans over large books.
#include "commands/reports/party_reports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <random>
#include <tuple>
#include <set>

#include "auth/company_gate.h"
#include "db/company_connections.h"
#include "db/search_index_hold.h"
#include "dispatch/dispatcher.h"
#include "engine/billing.h"
#include "engine/engine_fixture.h"
#include "engine/kept_balances.h"
#include "reports/bill_ageing.h"
#include "reports/party_bills.h"
#include "support/big_bills_company.h"
#include "support/permission_fixture.h"
#include "support/query_plans.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

json with(json in, const json& extra) {
  in.update(extra);
  return in;
}

class PartyReports : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    bank = add_ledger("HDFC Current", "Bank Accounts", "NONE");
    ravi = add_ledger("Ravi Stores");
    mehta = add_ledger("Mehta & Sons", "Sundry Creditors", "SUPPLIER");
  }

  // A posted invoice of the type with its entries and its bill, planted as
  // rows the way the invoice posting and its hook write them.
  std::string bill(const std::string& type, const std::string& party, const std::string& number, int64_t amount,
                   const std::string& bill_date, const std::string& due_date) {
    const std::string invoice = add_voucher(type, number, bill_date);
    exec("UPDATE vouchers SET financial_year_id = ?1 WHERE id = ?2", {year_id, invoice});
    const bool sale = type != "PURCHASE";
    add_entry(invoice, party, sale ? amount : 0, sale ? 0 : amount);
    add_entry(invoice, ledger_id(sale ? "Sales" : "Purchase"), sale ? 0 : amount, sale ? amount : 0, std::nullopt, 1);
    const std::string id = new_uuid_v4();
    exec("INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference, bill_date,"
         " due_date, source_voucher_id, amount_paise, created_at) VALUES (?1, ?2, ?3, 'NEW_REF', ?4, ?5, ?6, ?7, ?8, ?9)",
         {id, company_id, party, number, bill_date, due_date, invoice, amount, now_rfc3339()});
    return id;
  }
  std::string sales_bill(const std::string& number, int64_t amount, const std::string& bill_date = "2024-05-01",
                         const std::string& due_date = "2024-05-01") {
    return bill("SALES", ravi, number, amount, bill_date, due_date);
  }

  // A receipt from Ravi settling `bill`, posted through its command.
  void receive(const std::string& bill, int64_t amount, const std::string& date) {
    json in = {{"voucher_type", "RECEIPT"},
               {"financial_year_id", year_id},
               {"voucher_date", date},
               {"entries", {{{"ledger_id", bank}, {"debit_paise", amount}, {"credit_paise", 0}},
                            {{"ledger_id", ravi}, {"debit_paise", 0}, {"credit_paise", amount}}}},
               {"allocations", {{{"against_bill_id", bill}, {"amount_paise", amount}}}}};
    ok("create_simple_voucher", {{"input", in}});
  }

  // A settlement row written by a voucher of any type (none: no voucher).
  void settle(const std::string& bill, int64_t amount, const std::optional<std::string>& voucher_type,
              const std::string& date = "2024-05-05") {
    std::optional<std::string> voucher;
    if (voucher_type) voucher = add_voucher(*voucher_type, new_uuid_v4(), date);
    exec("INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference,"
         " source_voucher_id, against_bill_id, amount_paise, created_at)"
         " SELECT ?1, company_id, party_ledger_id, 'AGAINST_REF', bill_reference, ?2, id, ?3, ?4"
         " FROM bill_allocations WHERE id = ?5",
         {new_uuid_v4(), voucher, amount, now_rfc3339(), bill});
  }

  // A receipt (from a customer) or payment (to a supplier) through its
  // command, with the allocations given (none: on account).
  std::string pay(const std::string& type, const std::string& party, int64_t amount, const std::string& date,
                  json allocations = json::array()) {
    const bool receipt = type == "RECEIPT";
    json in = {{"voucher_type", type},
               {"financial_year_id", year_id},
               {"voucher_date", date},
               {"entries", {{{"ledger_id", bank}, {"debit_paise", receipt ? amount : 0}, {"credit_paise", receipt ? 0 : amount}},
                            {{"ledger_id", party}, {"debit_paise", receipt ? 0 : amount}, {"credit_paise", receipt ? amount : 0}}}},
               {"allocations", std::move(allocations)}};
    return ok("create_simple_voucher", {{"input", in}})["id"];
  }

  // A posted credit note crediting the customer (a debit note debiting the
  // supplier), planted as the note's posting writes its party entry.
  void note(const std::string& type, const std::string& party, int64_t amount, const std::string& date) {
    const bool credit = type == "CREDIT_NOTE";
    const std::string v = add_voucher(type, new_uuid_v4(), date);
    add_entry(v, party, credit ? 0 : amount, credit ? amount : 0);
    add_entry(v, ledger_id(credit ? "Sales" : "Purchase"), credit ? amount : 0, credit ? 0 : amount, std::nullopt, 1);
  }

  // A posted journal debiting (positive) or crediting (negative) the party
  // against Sales, planted as its posting writes it.
  void journal(const std::string& party, int64_t debit, const std::string& date,
               const std::string& number = new_uuid_v4()) {
    const std::string v = add_voucher("JOURNAL", number, date);
    add_entry(v, party, debit > 0 ? debit : 0, debit > 0 ? 0 : -debit);
    add_entry(v, ledger_id("Sales"), debit > 0 ? 0 : -debit, debit > 0 ? debit : 0, std::nullopt, 1);
  }

  void opening(const std::string& party, int64_t amount, const std::string& side) {
    exec("UPDATE ledgers SET opening_balance_paise = ?2, opening_balance_type = ?3 WHERE id = ?1", {party, amount, side});
  }

  // The outstanding rows of one party as "reference outstanding settled".
  static std::vector<std::string> of_party(const json& rows, const std::string& party) {
    std::vector<std::string> out;
    for (const auto& r : rows)
      if (r["party_ledger_id"] == party)
        out.push_back(r["bill_reference"].get<std::string>() + " " + std::to_string(r["outstanding_paise"].get<int64_t>()) +
                      " " + std::to_string(r["settled_paise"].get<int64_t>()));
    return out;
  }

  json receivables(const std::string& as_of) { return ok("get_receivables", {{"asOfDate", as_of}}); }
  json payables(const std::string& as_of) { return ok("get_payables", {{"asOfDate", as_of}}); }
  json open_bills(const std::string& party) { return ok("get_outstanding_bills_for_party", {{"partyLedgerId", party}}); }

  static std::vector<std::string> references(const json& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r["bill_reference"]);
    return out;
  }

  std::string bank, ravi, mehta;
};

// ---- the ageing reports ----

TEST_F(PartyReports, ASettlementCountsOnlyOnceItsReceiptIsDated) {
  const std::string id = sales_bill("INV/1", 1000000);
  receive(id, 400000, "2024-06-10");
  receive(id, 600000, "2024-08-20");
  const Reply reply = app.call("get_receivables", with_company({{"asOfDate", "2024-07-01"}}));
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(reply.body, R"([{"bill_id":")" + id + R"(","party_ledger_id":")" + ravi +
                            R"(","party_name":"Ravi Stores","bill_reference":"INV/1","bill_date":"2024-05-01",)"
                            R"("due_date":"2024-05-01","original_amount_paise":1000000,"settled_paise":400000,)"
                            R"("outstanding_paise":600000,"days_outstanding":61,"ageing_bucket":"61-90"}])");
  EXPECT_EQ(receivables("2024-08-19")[0]["outstanding_paise"], 600000);
  EXPECT_EQ(receivables("2024-08-20"), json::array());
}

TEST_F(PartyReports, TheAgeRunsFromTheDueDateInWholeDays) {
  sales_bill("INV/1", 5000, "2024-01-15", "2024-02-28");
  struct Case {
    const char* as_of;
    int64_t days;
    const char* bucket;
  };
  const Case cases[] = {
      {"2024-02-01", 0, "0-30"},     // not yet due
      {"2024-02-28", 0, "0-30"},     // on the due date
      {"2024-03-01", 2, "0-30"},     // across 29 February
      {"2024-03-29", 30, "0-30"},    {"2024-03-30", 31, "31-60"},  {"2024-04-28", 60, "31-60"},
      {"2024-04-29", 61, "61-90"},   {"2024-05-28", 90, "61-90"},  {"2024-05-29", 91, "91-180"},
      {"2024-08-26", 180, "91-180"}, {"2024-08-27", 181, "180+"},  {"2027-02-28", 1096, "180+"},
      // Not a date: it still bounds the bill date as text, and ages nothing.
      {"2024-13-01", 0, "0-30"},     {"2024-3-29", 0, "0-30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.as_of);
    const json rows = receivables(c.as_of);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["days_outstanding"], c.days);
    EXPECT_EQ(rows[0]["ageing_bucket"], c.bucket);
  }
  // A due date that is no date ages only its own bill.
  sales_bill("INV/2", 5000, "2024-01-20", "soon");
  const json rows = receivables("2024-08-27");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1]["bill_reference"], "INV/2");
  EXPECT_EQ(rows[1]["days_outstanding"], 0);
  EXPECT_EQ(rows[1]["ageing_bucket"], "0-30");
  EXPECT_EQ(rows[0]["ageing_bucket"], "180+");
}

TEST_F(PartyReports, WhichBillsAndSettlementsCountAsOfADate) {
  const std::string late = sales_bill("INV/LATE", 1000, "2024-07-02", "2024-07-02");
  settle(late, 100, "RECEIPT", "2024-05-05");
  const std::string over = sales_bill("INV/OVER", 1000, "2024-05-02");
  settle(over, 700, "RECEIPT");
  settle(over, 400, "RECEIPT");
  const std::string any_type = sales_bill("INV/ANY", 1000, "2024-05-03");
  settle(any_type, 300, "JOURNAL");
  settle(any_type, 200, "SALES");
  const std::string no_voucher = sales_bill("INV/NONE", 1000, "2024-05-03");
  settle(no_voucher, 1000, std::nullopt);
  const std::string later = sales_bill("INV/LATER", 1000, "2024-05-04");
  settle(later, 1000, "RECEIPT", "2024-07-02");
  bill("PURCHASE", mehta, "PUR/1", 2000, "2024-05-01", "2024-05-01");

  const json rows = receivables("2024-07-01");
  // Ordered by bill date: a tie keeps the order the bills were written.
  EXPECT_EQ(references(rows), (std::vector<std::string>{"INV/ANY", "INV/NONE", "INV/LATER"}));
  EXPECT_EQ(rows[0]["settled_paise"], 500);
  EXPECT_EQ(rows[0]["outstanding_paise"], 500);
  EXPECT_EQ(rows[1]["settled_paise"], 0);
  EXPECT_EQ(rows[2]["settled_paise"], 0);
  EXPECT_EQ(references(receivables("2024-07-02")),
            (std::vector<std::string>{"INV/ANY", "INV/NONE", "INV/LATE"}));
}

TEST_F(PartyReports, APartyThatBuysAndSellsHasBothBillsInItsOpenList) {
  const std::string kiran = add_ledger("Kiran Traders", "Sundry Debtors", "BOTH");
  const std::string purchase = bill("PURCHASE", kiran, "PUR/7", 30000, "2024-05-02", "2024-06-01");
  const std::string sale = bill("SALES", kiran, "INV/7", 50000, "2024-05-03", "2024-05-18");
  EXPECT_EQ(references(receivables("2024-06-30")), std::vector<std::string>{"INV/7"});
  EXPECT_EQ(references(payables("2024-06-30")), std::vector<std::string>{"PUR/7"});
  const Reply reply = app.call("get_outstanding_bills_for_party", with_company({{"partyLedgerId", kiran}}));
  ASSERT_TRUE(reply.ok) << reply.body;
  const std::string expected = R"([{"bill_id":")" + purchase +
                               R"(","bill_reference":"PUR/7","due_date":"2024-06-01","outstanding_paise":30000},)"
                               R"({"bill_id":")" + sale +
                               R"(","bill_reference":"INV/7","due_date":"2024-05-18","outstanding_paise":50000}])";
  EXPECT_EQ(reply.body, expected);
  // Team Mode's value-tree form of the same list is the same text.
  auto bills = party_outstanding_bills(conn, kiran);
  ASSERT_TRUE(bills);
  EXPECT_EQ(codec::encode_value_tree(*bills), expected);
}

TEST_F(PartyReports, OpenBillsCountEverySettlementWhateverItsDate) {
  const std::string first = sales_bill("INV/1", 1000000);
  receive(first, 400000, "2024-06-10");
  receive(first, 100000, "2025-03-31");
  const std::string paid = sales_bill("INV/2", 2000, "2024-04-20");
  settle(paid, 1500, "RECEIPT");
  settle(paid, 600, std::nullopt);  // over-settled, by a row of no voucher
  sales_bill("INV/3", 700, "2024-04-25");
  EXPECT_EQ(references(open_bills(ravi)), (std::vector<std::string>{"INV/3", "INV/1"}));
  EXPECT_EQ(open_bills(ravi)[1]["outstanding_paise"], 500000);
  // The receivables as of a day before the later receipt still owe it.
  EXPECT_EQ(receivables("2025-03-30").back()["outstanding_paise"], 600000);
  EXPECT_EQ(open_bills("no-such-ledger"), json::array());
}

// A party's open bills are read from the kept open bills when those say
// everything of the party's rows, and whole otherwise; either way the reply is
// the whole reading's, row for row: every bill of the party less every row
// against it, in bill-date order and then as written.
TEST_F(PartyReports, APartysOpenBillsAreItsWholeBillsLessTheirSettlements) {
  // The whole reading of the party's voucher bills, as the reply writes them.
  const auto whole = [&](const std::string& party) {
    json rows = json::array();
    auto bills = conn.query_all(kPartyBills, {party}, [](const db::Row& r) -> Result<json> {
      const int64_t open = TRY(r.i64("amount_paise")) - TRY(r.i64("settled_paise"));
      return json{{"bill_id", TRY(r.text("bill_id"))}, {"bill_reference", TRY(r.text("bill_reference"))},
                  {"due_date", TRY(r.text("due_date"))}, {"outstanding_paise", open}};
    });
    EXPECT_TRUE(bills) << bills.error().debug();
    for (json& row : bills.value_or(std::vector<json>{}))
      if (row["outstanding_paise"] > 0) rows.push_back(std::move(row));
    return rows;
  };
  const auto receipt = [&](const std::string& party, int64_t amount, const std::string& bill) {
    return json{{"voucher_type", "RECEIPT"},
                {"financial_year_id", year_id},
                {"voucher_date", "2024-06-01"},
                {"entries", {{{"ledger_id", bank}, {"debit_paise", amount}, {"credit_paise", 0}},
                             {{"ledger_id", party}, {"debit_paise", 0}, {"credit_paise", amount}}}},
                {"allocations", {{{"against_bill_id", bill}, {"amount_paise", amount}}}}};
  };
  struct Case {
    const char* name;
    // Writes the party's rows; the party is new, a customer and supplier.
    std::function<void(const std::string& party)> write;
    std::vector<std::string> open;  // "reference outstanding", in the reply's order
  };
  const Case cases[] = {
      {"sales bills, settled in part, in full and not at all",
       [&](const std::string& p) {
         const std::string a = bill("SALES", p, "S/2", 5000, "2024-05-02", "2024-06-01");
         const std::string b = bill("SALES", p, "S/1", 3000, "2024-05-01", "2024-05-31");
         bill("SALES", p, "S/3", 2000, "2024-05-02", "2024-06-01");
         pay("RECEIPT", p, 3000, "2024-05-20", {{{"against_bill_id", b}, {"amount_paise", 3000}}});
         pay("RECEIPT", p, 1200, "2025-01-20", {{{"against_bill_id", a}, {"amount_paise", 1200}}});
       },
       {"S/2 3800", "S/3 2000"}},
      {"sales and purchase bills in one list by bill date",
       [&](const std::string& p) {
         bill("SALES", p, "S/9", 4000, "2024-07-01", "2024-07-31");
         const std::string bought = bill("PURCHASE", p, "P/9", 6000, "2024-06-01", "2024-07-01");
         pay("PAYMENT", p, 1000, "2024-06-10", {{{"against_bill_id", bought}, {"amount_paise", 1000}}});
       },
       {"P/9 5000", "S/9 4000"}},
      {"a new reference of a journal and of a receipt",
       [&](const std::string& p) {
         bill("SALES", p, "S/4", 1000, "2024-05-04", "2024-05-04");
         const std::string j = bill("JOURNAL", p, "J/1", 700, "2024-05-03", "2024-05-10");
         bill("RECEIPT", p, "R/1", 900, "2024-05-05", "2024-05-05");
         settle(j, 200, "JOURNAL");
       },
       {"J/1 500", "S/4 1000", "R/1 900"}},
      {"an opening bill settled in part beside a sale",
       [&](const std::string& p) {
         opening(p, 8000, "DEBIT");
         bill("SALES", p, "S/5", 1000, "2024-05-06", "2024-05-06");
         pay("RECEIPT", p, 3000, "2024-05-07", {{{"against_bill_id", p}, {"amount_paise", 3000}}});
       },
       {"Opening Balance 5000", "S/5 1000"}},
      {"a receipt on account beside the bills",
       [&](const std::string& p) {
         bill("SALES", p, "S/6", 1500, "2024-05-06", "2024-05-06");
         pay("RECEIPT", p, 400, "2024-05-08");
       },
       {"S/6 1500"}},
      {"a settlement moved to another bill by an edit of its receipt",
       [&](const std::string& p) {
         const std::string first = bill("SALES", p, "S/7", 1000, "2024-05-01", "2024-05-01");
         const std::string second = bill("SALES", p, "S/8", 2000, "2024-05-02", "2024-05-02");
         const std::string r = ok("create_simple_voucher", {{"input", receipt(p, 600, first)}})["id"];
         ok("update_simple_voucher", {{"id", r}, {"input", receipt(p, 600, second)}});
       },
       {"S/7 1000", "S/8 1400"}},
      {"a cancelled receipt and a cancelled invoice",
       [&](const std::string& p) {
         const std::string kept = bill("SALES", p, "S/10", 1000, "2024-05-01", "2024-05-01");
         const std::string gone = bill("SALES", p, "S/11", 2000, "2024-05-02", "2024-05-02");
         const std::string r = pay("RECEIPT", p, 600, "2024-05-03", {{{"against_bill_id", kept}, {"amount_paise", 600}}});
         ok("cancel_voucher", {{"id", r}});
         ok("cancel_voucher", {{"id", text("SELECT source_voucher_id FROM bill_allocations WHERE id = ?1", {gone}).value()}});
       },
       {"S/10 1000"}},
      {"an invoice whose voucher is no longer a sale",
       [&](const std::string& p) {
         const std::string b = bill("SALES", p, "S/12", 1000, "2024-05-01", "2024-05-01");
         settle(b, 100, "RECEIPT");
         exec("UPDATE vouchers SET voucher_type = 'JOURNAL' WHERE id ="
              " (SELECT source_voucher_id FROM bill_allocations WHERE id = ?1)", {b});
       },
       {"S/12 900"}},
      {"a settlement written by no voucher",
       [&](const std::string& p) {
         const std::string b = bill("SALES", p, "S/13", 1000, "2024-05-01", "2024-05-01");
         settle(b, 250, std::nullopt);
       },
       {"S/13 750"}},
      {"a settlement written by no voucher in another party's name",
       [&](const std::string& p) {
         const std::string b = bill("SALES", p, "S/14", 1000, "2024-05-01", "2024-05-01");
         exec("INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference,"
              " against_bill_id, amount_paise, created_at) VALUES (?1, ?2, ?3, 'AGAINST_REF', 'S/14', ?4, 250, ?5)",
              {new_uuid_v4(), company_id, ravi, b, now_rfc3339()});
       },
       {"S/14 750"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string party = add_ledger("Party " + std::to_string(++n), "Sundry Debtors", "BOTH");
    c.write(party);
    const json reply = open_bills(party);
    std::vector<std::string> open;
    json bills = json::array();
    for (const json& row : reply) {
      open.push_back(row["bill_reference"].get<std::string>() + " " + std::to_string(row["outstanding_paise"].get<int64_t>()));
      if (row["bill_reference"] != "Opening Balance") bills.push_back(row);
    }
    EXPECT_EQ(open, c.open);
    EXPECT_EQ(bills, whole(party));
  }
}

// What was wrong: the outstanding reports took only the bills of invoices
// and the receipts allocated to them. A party's opening balance, its credit
// and debit notes and its receipts or payments on account were left out, so a
// supplier paid in full without allocations still showed the whole bill, and
// a customer's outstanding was not its ledger balance. Now what the ledger
// does not owe is taken off the open bills, oldest first, and the opening
// balance is a bill of its own.
TEST_F(PartyReports, OutstandingFollowsThePartysLedger) {
  const std::string asha = add_ledger("Asha Retail");
  const std::string bina = add_ledger("Bina Mart");
  const std::string chetan = add_ledger("Chetan Supply", "Sundry Creditors", "SUPPLIER");
  const std::string dev = add_ledger("Dev Metals", "Sundry Creditors", "SUPPLIER");
  // Asha: an opening of 500.00 owed, a sale of 1,000.00, 300.00 received on
  // account and a credit note of 200.00: she owes her ledger balance, 1,000.00,
  // all of it on the sale, since the opening is the older bill.
  opening(asha, 50000, "DEBIT");
  bill("SALES", asha, "INV/A1", 100000, "2024-04-10", "2024-04-10");
  pay("RECEIPT", asha, 30000, "2024-05-10");
  note("CREDIT_NOTE", asha, 20000, "2024-05-12");
  // Bina: two sales and an advance of 150.00 that settled neither: the older
  // one goes first.
  bill("SALES", bina, "INV/B1", 10000, "2024-04-15", "2024-04-15");
  bill("SALES", bina, "INV/B2", 20000, "2024-05-15", "2024-05-15");
  pay("RECEIPT", bina, 15000, "2024-05-20", {{{"amount_paise", 15000}, {"unmatched_reference_type", "ADVANCE"}}});
  // Chetan: a purchase paid in full without allocations owes nothing.
  bill("PURCHASE", chetan, "PUR/C1", 100000, "2024-04-20", "2024-04-20");
  pay("PAYMENT", chetan, 100000, "2024-05-01");
  // Dev: a purchase, a debit note of 100.00 and a payment of 50.00 on account.
  bill("PURCHASE", dev, "PUR/D1", 40000, "2024-04-25", "2024-04-25");
  note("DEBIT_NOTE", dev, 10000, "2024-05-02");
  pay("PAYMENT", dev, 5000, "2024-05-03");
  // Farah: a sale, a journal debit of 200.00 and a receipt on account of the
  // sale's amount: the receipt clears the older sale, the journal is owed.
  const std::string farah = add_ledger("Farah Traders");
  bill("SALES", farah, "INV/F1", 100000, "2024-04-10", "2024-04-10");
  journal(farah, 20000, "2024-05-05", "JV/F1");
  pay("RECEIPT", farah, 100000, "2024-05-25");
  // Gita: no bill at all, a refund of 50.00 paid to her.
  const std::string gita = add_ledger("Gita Foods");
  pay("PAYMENT", gita, 5000, "2024-05-06");
  // Hari: a supplier with no bill, a journal credit of 80.00 and a refund of
  // 30.00 received from him; then 20.00 paid on account.
  const std::string hari = add_ledger("Hari Agencies", "Sundry Creditors", "SUPPLIER");
  journal(hari, -8000, "2024-05-07", "JV/H1");
  pay("RECEIPT", hari, 3000, "2024-05-08");
  pay("PAYMENT", hari, 2000, "2024-05-09");

  struct Case {
    const char* name;
    std::string party;
    bool receivable;
    std::string as_of;
    std::vector<std::string> rows;  // "reference outstanding settled"
  } cases[] = {
      {"opening, sale, receipt on account, credit note", asha, true, "2024-06-30", {"INV/A1 100000 0"}},
      {"before the receipt and the note", asha, true, "2024-05-01", {"Opening Balance 50000 0", "INV/A1 100000 0"}},
      {"after the receipt only", asha, true, "2024-05-10", {"Opening Balance 20000 30000", "INV/A1 100000 0"}},
      {"an advance takes off the oldest bill first", bina, true, "2024-06-30", {"INV/B2 15000 5000"}},
      {"a supplier paid in full without allocations", chetan, false, "2024-06-30", {}},
      {"the same, before the payment", chetan, false, "2024-04-30", {"PUR/C1 100000 0"}},
      {"a debit note and a payment on account", dev, false, "2024-06-30", {"PUR/D1 25000 15000"}},
      {"a journal debit outlives an older sale", farah, true, "2024-06-30", {"On Account (JV/F1) 20000 0"}},
      {"the same, before the receipt", farah, true, "2024-05-20", {"INV/F1 100000 0", "On Account (JV/F1) 20000 0"}},
      {"nothing to pay back on a sale", farah, false, "2024-06-30", {}},
      {"a refund paid to a customer", gita, true, "2024-06-30", {"On Account (PMT/24-25/00003) 5000 0"}},
      {"the same, before it", gita, true, "2024-05-05", {}},
      {"credits of a supplier without a bill", hari, false, "2024-06-30", {"On Account (JV/H1) 6000 2000", "On Account (RCT/24-25/00004) 3000 0"}},
      {"the same, before the payment", hari, false, "2024-05-08", {"On Account (JV/H1) 8000 0", "On Account (RCT/24-25/00004) 3000 0"}},
      {"nothing owed by the supplier", hari, true, "2024-06-30", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(of_party(c.receivable ? receivables(c.as_of) : payables(c.as_of), c.party), c.rows);
  }
  // Each customer's outstanding is its ledger balance.
  for (const auto& [party, balance] :
       {std::pair{asha, 100000}, std::pair{bina, 15000}, std::pair{farah, 20000}, std::pair{gita, 5000}}) {
    int64_t owed = 0;
    for (const json& r : receivables("2024-06-30"))
      if (r["party_ledger_id"] == party) owed += r["outstanding_paise"].get<int64_t>();
    EXPECT_EQ(owed, balance);
  }
  // An amount without a bill is dated and aged by its voucher, named by it.
  const json refund = receivables("2024-06-30");
  for (const json& r : refund)
    if (r["party_ledger_id"] == gita) {
      EXPECT_EQ(r["bill_date"], "2024-05-06");
      EXPECT_EQ(r["days_outstanding"], 55);
      EXPECT_EQ(r["ageing_bucket"], "31-60");
    }
  // The dashboard and the year-end summary add up the same rows.
  const json dashboard = ok("get_dashboard_summary", {{"fromDate", "2024-04-01"}, {"toDate", "2024-06-30"}});
  EXPECT_EQ(dashboard["receivables_paise"], 140000);
  EXPECT_EQ(dashboard["payables_paise"], 34000);
}

// What is taken off a party's rows follows its ledger whoever writes the
// voucher: a receipt on account cancelled or moved in date by a direct write
// stops counting from then, on both sides of a party that buys and sells.
TEST_F(PartyReports, TheRowsFollowAVoucherCancelledOrMovedByAnyWriter) {
  const std::string both = add_ledger("Ishan Trading", "Sundry Debtors", "BOTH");
  bill("SALES", both, "INV/I1", 100000, "2024-04-10", "2024-04-10");
  bill("PURCHASE", both, "PUR/I1", 40000, "2024-04-12", "2024-04-12");
  // The receipt on account is also a payable row of its own, and the party
  // owes only its ledger balance on that side: the older purchase gives way.
  const std::string receipt = pay("RECEIPT", both, 30000, "2024-05-10");
  const std::vector<std::string> with_receipt = {"PUR/I1 10000 30000", "On Account (RCT/24-25/00001) 30000 0"};
  struct Case {
    const char* name;
    const char* change;  // applied to the receipt before the rows are read
    std::string as_of;
    std::vector<std::string> receivable, payable;
  } cases[] = {
      {"the receipt taken off the sale", "", "2024-06-30", {"INV/I1 70000 30000"}, with_receipt},
      {"before the receipt", "", "2024-05-01", {"INV/I1 100000 0"}, {"PUR/I1 40000 0"}},
      {"the receipt cancelled", "UPDATE vouchers SET status = 'CANCELLED' WHERE id = ?1", "2024-06-30",
       {"INV/I1 100000 0"}, {"PUR/I1 40000 0"}},
      {"posted again", "UPDATE vouchers SET status = 'POSTED' WHERE id = ?1", "2024-06-30", {"INV/I1 70000 30000"},
       with_receipt},
      {"moved after the date", "UPDATE vouchers SET voucher_date = '2024-07-15' WHERE id = ?1", "2024-06-30",
       {"INV/I1 100000 0"}, {"PUR/I1 40000 0"}},
      {"and read after it", "", "2024-07-31", {"INV/I1 70000 30000"}, with_receipt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (*c.change) exec(c.change, {receipt});
    EXPECT_EQ(of_party(receivables(c.as_of), both), c.receivable);
    EXPECT_EQ(of_party(payables(c.as_of), both), c.payable);
  }
}

// The total the dashboard and the year-end summary read, formed without the
// rows, is what the rows add up to, on books that move every party every
// way: bills of both sides, settlements with and without entries (and
// beyond their bill), notes, journals, receipts and payments on account,
// openings, a cancelled invoice; at dates before, among and after them.
TEST_F(PartyReports, TheOutstandingTotalIsWhatTheRowsAddUpTo) {
  const std::vector<std::string> parties = {ravi, mehta, add_ledger("Asha Retail"),
                                            add_ledger("Dev Metals", "Sundry Creditors", "SUPPLIER")};
  opening(parties[2], 50000, "DEBIT");
  opening(parties[3], 30000, "CREDIT");
  std::mt19937 rng(63);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  std::vector<std::string> bills;
  auto expect_totals = [&](int step) {
    for (const char* as_of : {"2024-03-31", "2024-05-01", "2024-05-20", "2024-06-15", "2024-12-31"}) {
      auto totals = outstanding_totals(conn, as_of);
      ASSERT_TRUE(totals) << totals.error().debug();
      for (const char* side : {"SALES", "PURCHASE"}) {
        auto rows = bill_ageing_rows(conn, side, as_of);
        ASSERT_TRUE(rows) << rows.error().debug();
        int64_t sum = 0;
        for (const OutstandingBillRow& row : *rows) sum += row.outstanding_paise.paise();
        const Money total = std::string_view(side) == "SALES" ? totals->receivables_paise : totals->payables_paise;
        EXPECT_EQ(total.paise(), sum) << "step " << step << " " << side << " as of " << as_of;
      }
    }
  };
  for (int step = 0; step < 160; ++step) {
    const std::string& party = parties[pick(parties.size())];
    const int64_t amount = 1000 * static_cast<int64_t>(1 + pick(60));
    const std::string date = "2024-0" + std::to_string(4 + pick(3)) + "-" + (pick(2) ? "1" : "2") +
                             std::to_string(1 + pick(8));
    const bool sale = pick(2) == 0;
    switch (pick(8)) {
      case 0:
      case 1:
        bills.push_back(bill(sale ? "SALES" : "PURCHASE", party, "B/" + std::to_string(step), amount, date, date));
        break;
      case 2:
        if (!bills.empty())
          settle(bills[pick(bills.size())], amount / 3,
                 pick(3) == 0 ? std::optional<std::string>() : std::optional<std::string>(sale ? "RECEIPT" : "JOURNAL"),
                 date);
        break;
      case 3:
        note(sale ? "CREDIT_NOTE" : "DEBIT_NOTE", party, amount, date);
        break;
      case 4:
        journal(party, sale ? amount : -amount, date);
        break;
      case 5:
        pay(sale ? "RECEIPT" : "PAYMENT", party, amount, date);
        break;
      case 6:
        if (!bills.empty())
          exec("UPDATE vouchers SET status = 'CANCELLED' WHERE id ="
               " (SELECT source_voucher_id FROM bill_allocations WHERE id = ?1)",
               {bills[pick(bills.size())]});
        break;
      default:
        // A settlement of a party's opening, with a receipt's voucher.
        exec("INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference,"
             " source_voucher_id, amount_paise, created_at) VALUES (?1, ?2, ?3, 'AGAINST_REF', 'Opening Balance',"
             " ?4, ?5, ?6)",
             {new_uuid_v4(), company_id, party, add_voucher("RECEIPT", "O/" + std::to_string(step), date), amount / 5,
              now_rfc3339()});
    }
    if (step % 16 == 15) expect_totals(step);
    if (HasFatalFailure() || HasFailure()) return;
  }
  // A bill settled by a voucher with no entry on the party, and a journal
  // debit: the party's balance is above its open bill by more than the
  // journal, so its rows are read voucher by voucher.
  const std::string kiran = add_ledger("Kiran Textiles");
  settle(bill("SALES", kiran, "K/1", 100000, "2024-05-02", "2024-05-02"), 30000, "RECEIPT", "2024-05-03");
  journal(kiran, 20000, "2024-05-04", "JV/K1");
  expect_totals(160);
  EXPECT_EQ(of_party(receivables("2024-05-20"), kiran),
            (std::vector<std::string>{"K/1 70000 30000", "On Account (JV/K1) 20000 0"}));
}

// An opening balance is a bill dated the books' start (the company's first
// year's start here, as it has no books-beginning date of its own): listed
// among the party's open bills, settled by a receipt or payment like any
// bill, aged from that day.
TEST_F(PartyReports, AnOpeningBalanceIsABillToSettle) {
  const std::string ekta = add_ledger("Ekta Steels", "Sundry Creditors", "SUPPLIER");
  opening(ekta, 70000, "CREDIT");
  opening(bank, 99900, "DEBIT");  // no party: no bill
  bill("SALES", ravi, "INV/1", 1000, "2024-04-05", "2024-04-05");  // the books' first voucher

  const Reply reply = app.call("get_outstanding_bills_for_party", with_company({{"partyLedgerId", ekta}}));
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(reply.body, R"([{"bill_id":")" + ekta +
                            R"(","bill_reference":"Opening Balance","due_date":"2024-04-01","outstanding_paise":70000}])");
  EXPECT_EQ(of_party(payables("2024-05-05"), ekta), std::vector<std::string>{"Opening Balance 70000 0"});
  EXPECT_EQ(payables("2024-05-05")[0]["bill_date"], "2024-04-01");
  EXPECT_EQ(payables("2024-05-05")[0]["days_outstanding"], 34);
  EXPECT_EQ(of_party(receivables("2024-05-05"), bank), std::vector<std::string>{});

  // Settled in part by a payment that names it.
  const std::string paid = pay("PAYMENT", ekta, 20000, "2024-05-10", {{{"against_bill_id", ekta}, {"amount_paise", 20000}}});
  EXPECT_EQ(open_bills(ekta)[0]["outstanding_paise"], 50000);
  EXPECT_EQ(of_party(payables("2024-05-10"), ekta), std::vector<std::string>{"Opening Balance 50000 20000"});
  EXPECT_EQ(of_party(payables("2024-05-09"), ekta), std::vector<std::string>{"Opening Balance 70000 0"});
  const json own = ok("get_voucher_allocations", {{"voucherId", paid}});
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0]["against_bill_id"], ekta);
  EXPECT_EQ(own[0]["bill_reference"], "Opening Balance");
  // No more than is open on it; nothing is written.
  const int64_t rows = count("SELECT COUNT(*) FROM bill_allocations");
  json too_much = {{"voucher_type", "PAYMENT"},
                   {"financial_year_id", year_id},
                   {"voucher_date", "2024-05-11"},
                   {"entries", {{{"ledger_id", ekta}, {"debit_paise", 60000}, {"credit_paise", 0}},
                                {{"ledger_id", bank}, {"debit_paise", 0}, {"credit_paise", 60000}}}},
                   {"allocations", {{{"against_bill_id", ekta}, {"amount_paise", 60000}}}}};
  EXPECT_EQ(err("create_simple_voucher", {{"input", too_much}}),
            "Allocation exceeds outstanding bill amount (outstanding 50000, requested 60000)");
  EXPECT_EQ(count("SELECT COUNT(*) FROM bill_allocations"), rows);
  // Another party's opening bill is no bill of this party.
  json foreign = too_much;
  foreign["entries"][0]["ledger_id"] = mehta;
  foreign["allocations"][0]["amount_paise"] = 100;
  foreign["entries"][0]["debit_paise"] = 100;
  foreign["entries"][1]["credit_paise"] = 100;
  EXPECT_EQ(err("create_simple_voucher", {{"input", foreign}}), "Bill " + ekta + " not found");
  // Cancelling the payment gives the settlement back.
  ok("cancel_voucher", {{"id", paid}});
  EXPECT_EQ(open_bills(ekta)[0]["outstanding_paise"], 70000);
}

// An opening made of named bills (brought over from another program): each
// is listed, aged from its own date and due its credit period later, and
// settled by name; a settlement of the opening as a whole goes to its bills
// oldest first; an opening changed so that they no longer add up to it is
// one bill again.
TEST_F(PartyReports, AnOpeningMadeOfNamedBillsListsAgesAndSettlesThemEach) {
  const std::string ekta = add_ledger("Ekta Steels", "Sundry Creditors", "SUPPLIER");
  opening(ekta, 70000, "CREDIT");
  for (const auto& [name, date, days, amount] : std::vector<std::tuple<std::string, std::optional<std::string>,
                                                                       std::optional<int64_t>, int64_t>>{
           {"EK/7", "2024-02-01", 30, -50000}, {"EK/9", std::nullopt, std::nullopt, -20000}})
    ASSERT_TRUE(insert_opening_bill_part(conn, company_id, ekta, name, date, days, Money(amount)));
  bill("SALES", ravi, "INV/1", 1000, "2024-04-05", "2024-04-05");  // the books begin with the year, 2024-04-01

  const auto listed = [&] {
    std::vector<std::string> out;
    for (const json& b : open_bills(ekta))
      out.push_back(std::string(b["bill_reference"]) + " " + std::string(b["due_date"]) + " " +
                    b["outstanding_paise"].dump());
    return out;
  };
  EXPECT_EQ(listed(), (std::vector<std::string>{"EK/7 2024-03-02 50000", "EK/9 2024-04-01 20000"}));
  EXPECT_EQ(of_party(payables("2024-05-05"), ekta), (std::vector<std::string>{"EK/7 50000 0", "EK/9 20000 0"}));

  // By name.
  std::string part;
  for (const json& b : open_bills(ekta))
    if (b["bill_reference"] == "EK/7") part = b["bill_id"];
  pay("PAYMENT", ekta, 30000, "2024-05-10", {{{"against_bill_id", part}, {"amount_paise", 30000}}});
  EXPECT_EQ(listed(), (std::vector<std::string>{"EK/7 2024-03-02 20000", "EK/9 2024-04-01 20000"}));
  EXPECT_EQ(err("create_simple_voucher",
                {{"input", {{"voucher_type", "PAYMENT"}, {"financial_year_id", year_id}, {"voucher_date", "2024-05-11"},
                            {"entries", {{{"ledger_id", ekta}, {"debit_paise", 30000}, {"credit_paise", 0}},
                                         {{"ledger_id", bank}, {"debit_paise", 0}, {"credit_paise", 30000}}}},
                            {"allocations", {{{"against_bill_id", part}, {"amount_paise", 30000}}}}}}}),
            "Allocation exceeds outstanding bill amount (outstanding 20000, requested 30000)");
  // As a whole: the oldest bill first (the one without a date is dated the
  // books' start, after EK/7).
  pay("PAYMENT", ekta, 25000, "2024-05-12", {{{"against_bill_id", ekta}, {"amount_paise", 25000}}});
  EXPECT_EQ(listed(), (std::vector<std::string>{"EK/9 2024-04-01 15000"}));
  EXPECT_EQ(of_party(payables("2024-05-11"), ekta), (std::vector<std::string>{"EK/7 20000 30000", "EK/9 20000 0"}));

  // The opening changed: one bill again, what was settled kept.
  opening(ekta, 80000, "CREDIT");
  EXPECT_EQ(count("SELECT COUNT(*) FROM party_opening_bills"), 0);
  EXPECT_EQ(listed(), (std::vector<std::string>{"Opening Balance 2024-04-01 25000"}));
}

// What was wrong: an opening bill was dated the first voucher's date and due
// that same day, so a customer on 30 days with an opening of 50,000.00 whose
// books' first voucher was on 03-04 showed 17 days overdue on 20-04. It is
// dated the company's books-beginning date and due after the party's credit
// days like any bill; a voucher dated before the books begin moves the date
// back to its own, and the first year's start stands in when the company has
// no date of its own.
TEST_F(PartyReports, AnOpeningBillStandsOnTheBooksStartAndFallsDueAfterTheCreditDays) {
  app.exec("UPDATE companies SET books_beginning_date = '2024-04-01' WHERE id = ?1", {company_id});
  const std::string asha = add_ledger("Asha Traders");
  exec("UPDATE ledgers SET credit_days = 30 WHERE id = ?1", {asha});
  opening(asha, 5000000, "DEBIT");
  bill("SALES", ravi, "INV/1", 1000, "2024-04-03", "2024-04-03");  // the books' first voucher

  auto row = [&](const std::string& as_of) {
    for (const json& r : receivables(as_of))
      if (r["party_ledger_id"] == asha)
        return json{r["bill_date"], r["due_date"], r["days_outstanding"], r["ageing_bucket"]};
    return json();
  };
  EXPECT_EQ(row("2024-04-20"), json::array({"2024-04-01", "2024-05-01", 0, "0-30"}));  // not yet due
  EXPECT_EQ(row("2024-06-05"), json::array({"2024-04-01", "2024-05-01", 35, "31-60"}));
  EXPECT_EQ(open_bills(asha)[0]["due_date"], "2024-05-01");

  struct Case {
    const char* name;
    json books_beginning;
    const char* first_voucher;
    const char* bill_date;
    const char* due_date;
  } cases[] = {
      {"a later books-beginning date", "2024-04-02", "2024-04-03", "2024-04-02", "2024-05-02"},
      {"a voucher before the books begin", "2024-04-10", "2024-04-03", "2024-04-03", "2024-05-03"},
      {"no date: the first year's start", nullptr, "2024-04-03", "2024-04-01", "2024-05-01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app.exec("UPDATE companies SET books_beginning_date = ?1 WHERE id = ?2",
             {c.books_beginning.is_null() ? db::Value() : db::Value(c.books_beginning.get<std::string>()), company_id});
    EXPECT_EQ(row("2024-04-20"), json::array({c.bill_date, c.due_date, 0, "0-30"}));
  }
}

// An opening may not drop below what is already settled against it, nor
// change side under its settlements: the bill would be over-settled and drop
// out of every list unnoticed. Nothing is written on a refusal.
TEST_F(PartyReports, AnOpeningIsNotLoweredBelowWhatSettledIt) {
  const std::string ekta = add_ledger("Ekta Steels", "Sundry Creditors", "SUPPLIER");
  opening(ekta, 70000, "CREDIT");
  bill("SALES", ravi, "INV/1", 1000, "2024-04-05", "2024-04-05");
  const std::string paid = pay("PAYMENT", ekta, 20000, "2024-05-10", {{{"against_bill_id", ekta}, {"amount_paise", 20000}}});
  auto edit = [&](int64_t amount, const std::string& side, const std::string& party_type = "SUPPLIER") {
    return json{{"input",
                 {{"id", ekta}, {"name", "Ekta Steels"}, {"group_id", group_id("Sundry Creditors")},
                  {"party_type", party_type}, {"opening_balance_paise", amount}, {"opening_balance_type", side}}}};
  };
  const std::string lower = "Opening balance cannot be less than the Rs. 200.00 already settled against it";
  struct Case {
    const char* name;
    json args;
    std::string message;
  } cases[] = {
      {"below the settled amount", edit(19999, "CREDIT"), lower},
      {"to nothing", edit(0, "CREDIT"), lower},
      {"no longer a party", edit(70000, "CREDIT", "NONE"), lower},
      {"to the other side", edit(70000, "DEBIT"),
       "Opening balance cannot change side while Rs. 200.00 is settled against it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(err("update_ledger", c.args), c.message);
    EXPECT_EQ(count("SELECT opening_balance_paise FROM ledgers WHERE id = ?1", {ekta}), 70000);
  }
  // Down to what is settled is allowed: nothing is left open on it.
  EXPECT_EQ(ok("update_ledger", edit(20000, "CREDIT"))["opening_balance_paise"], 20000);
  EXPECT_EQ(open_bills(ekta), json::array());
  // Once the payment is cancelled nothing holds the opening.
  ok("cancel_voucher", {{"id", paid}});
  ok("update_ledger", edit(0, "DEBIT"));
}

TEST_F(PartyReports, TheAvailableAdvanceIsABareNumberNeverBelowZero) {
  json in = {{"voucher_type", "RECEIPT"},
             {"financial_year_id", year_id},
             {"voucher_date", "2024-05-10"},
             {"entries", {{{"ledger_id", bank}, {"debit_paise", 100000}, {"credit_paise", 0}},
                          {{"ledger_id", ravi}, {"debit_paise", 0}, {"credit_paise", 100000}}}},
             {"allocations", {{{"amount_paise", 100000}, {"unmatched_reference_type", "ADVANCE"}}}}};
  ok("create_simple_voucher", {{"input", in}});
  const Reply reply = app.call("get_available_advance", with_company({{"partyLedgerId", ravi}}));
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(reply.body, "100000");
  // Mehta owes more than he has paid: 0, not a negative figure.
  const std::string invoice = add_voucher("SALES", "INV/9", "2024-05-11");
  add_entry(invoice, mehta, 5000, 0);
  add_entry(invoice, sales, 0, 5000, std::nullopt, 1);
  EXPECT_EQ(ok("get_available_advance", {{"partyLedgerId", mehta}}), 0);
  // Was: the generic database text.
  EXPECT_EQ(err("get_available_advance", {{"partyLedgerId", "no-such-ledger"}}), "Ledger not found");
}

// No constraint guards a ledger's opening side, and a company file brought in
// from elsewhere may hold another text there. The bills, the ageing and the
// advance read the side as an enum now; such a text must still be a credit
// opening, as the ledger balances have it, never a failed read.
TEST_F(PartyReports, AnOpeningSideOutsideItsSetIsACreditOpening) {
  opening(ravi, 40000, "debit");
  sales_bill("INV/1", 1000, "2024-04-05", "2024-04-05");
  EXPECT_EQ(of_party(payables("2024-05-05"), ravi), std::vector<std::string>{"Opening Balance 40000 0"});
  EXPECT_EQ(of_party(receivables("2024-05-05"), ravi), std::vector<std::string>{"INV/1 1000 0"});
  EXPECT_EQ(ok("get_available_advance", {{"partyLedgerId", ravi}}), 39000);
}

// ---- the paged form ----

// Every row of the side's pages walked with `filter`, `limit` rows a page,
// and the totals each page answered (all pages answer the same).
struct WalkedPages {
  json rows = json::array();
  std::vector<json> totals;
  int pages = 0;
};

class OpenBillPages : public PartyReports {
 protected:
  // Two customers and two suppliers, each with what moves a row: bills part
  // settled, an opening of each side, an advance that settled nothing, a
  // credit note, journals off any bill, a party on both sides, and several
  // bills of one day.
  void SetUp() override {
    PartyReports::SetUp();
    const std::string asha = add_ledger("Asha Retail");
    const std::string dev = add_ledger("Dev Metals", "Sundry Creditors", "SUPPLIER");
    opening(asha, 50000, "DEBIT");
    opening(dev, 30000, "CREDIT");
    const std::string r1 = sales_bill("INV/R1", 100000, "2024-04-05", "2024-04-20");
    receive(r1, 40000, "2024-04-25");
    sales_bill("INV/R2", 20000, "2024-05-01", "2024-05-31");
    sales_bill("INV/R3", 30000, "2024-05-01", "2024-06-15");
    bill("SALES", asha, "INV/A1", 70000, "2024-05-01", "2024-05-01");
    bill("SALES", asha, "INV/A2", 15000, "2024-02-01", "2024-02-10");
    pay("RECEIPT", asha, 60000, "2024-05-10", {{{"amount_paise", 60000}, {"unmatched_reference_type", "ADVANCE"}}});
    note("CREDIT_NOTE", ravi, 5000, "2024-05-12");
    journal(ravi, 12000, "2024-05-01", "JV/R1");
    const std::string m1 = bill("PURCHASE", mehta, "PUR/M1", 80000, "2024-04-10", "2024-04-10");
    settle(m1, 30000, "PAYMENT", "2024-04-30");
    bill("PURCHASE", mehta, "PUR/M2", 25000, "2024-05-01", "2024-05-20");
    bill("PURCHASE", dev, "PUR/D1", 40000, "2024-03-01", "2024-03-01");
    pay("PAYMENT", dev, 5000, "2024-05-03");
    journal(dev, -9000, "2024-05-01", "JV/D1");
    // Asha also sells to us: a purchase from her among the payables.
    bill("PURCHASE", asha, "PUR/A1", 11000, "2024-05-01", "2024-05-01");
  }

  WalkedPages walk(const std::string& command, const json& filter, int limit,
                   const std::string& as_of = kAsOf) {
    WalkedPages walked;
    json page = {{"limit", limit}};
    for (;;) {
      const json reply = ok(command, {{"asOfDate", as_of}, {"filter", filter}, {"page", page}});
      ++walked.pages;
      EXPECT_LE(reply["rows"].size(), static_cast<size_t>(limit));
      for (const auto& row : reply["rows"]) walked.rows.push_back(row);
      walked.totals.push_back(reply["totals"]);
      if (!reply.contains("next_cursor") || reply["next_cursor"].is_null()) break;
      page["cursor"] = reply["next_cursor"];
      if (walked.pages > 100) {
        ADD_FAILURE() << "the pages do not end";
        break;
      }
    }
    return walked;
  }

  // The totals the rows add up to, in the reply's shape, those due before
  // `overdue_before` (empty: none) overdue.
  static json totals_of(const json& rows, const std::string& overdue_before = "") {
    std::map<std::string, std::pair<int64_t, int64_t>> buckets;
    std::set<std::string> parties, overdue_parties;
    int64_t outstanding = 0, overdue = 0, overdue_bills = 0;
    for (const auto& r : rows) {
      outstanding += r["outstanding_paise"].get<int64_t>();
      parties.insert(r["party_name"]);
      if (r["due_date"].get<std::string>() < overdue_before) {
        overdue += r["outstanding_paise"].get<int64_t>();
        overdue_parties.insert(r["party_name"]);
        ++overdue_bills;
      }
      auto& [amount, count] = buckets[r["ageing_bucket"]];
      amount += r["outstanding_paise"].get<int64_t>();
      ++count;
    }
    json out = {{"outstanding_paise", outstanding},     {"bill_count", rows.size()},
                {"party_count", parties.size()},        {"buckets", json::array()},
                {"overdue_paise", overdue},             {"overdue_bill_count", overdue_bills},
                {"overdue_party_count", overdue_parties.size()}};
    for (const char* bucket : {"0-30", "31-60", "61-90", "91-180", "180+"})
      out["buckets"].push_back({{"ageing_bucket", bucket},
                                {"outstanding_paise", buckets[bucket].first},
                                {"bill_count", buckets[bucket].second}});
    return out;
  }

  // A row's place in the pages: by day, then party and bill.
  static auto page_key(const json& r) {
    return std::tuple{r["bill_date"].get<std::string>(), r["party_ledger_id"].get<std::string>(),
                      r["bill_id"].get<std::string>()};
  }

  // The whole report's rows in the pages' order.
  static json in_page_order(json rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const json& a, const json& b) { return page_key(a) < page_key(b); });
    return rows;
  }

  // The whole report's rows (of `whole`) whose party or reference holds the
  // search, A-Z folded, in the pages' order.
  json matching_rows(const std::string& whole, const std::string& as_of, const std::string& search) {
    const auto lower = [](std::string text) {
      std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
      return text;
    };
    json rows = json::array();
    for (const json& r : in_page_order(ok(whole, {{"asOfDate", as_of}})))
      for (const char* field : {"party_name", "bill_reference"})
        if (lower(r[field]).find(lower(search)) != std::string::npos) {
          rows.push_back(r);
          break;
        }
    return rows;
  }

  // The searched pages of both sides, walked two rows at a time, are the
  // whole reports' matching rows with their totals.
  void expect_searched_pages(const char* search, const std::string& as_of) {
    for (const auto& [whole, paged] : {std::pair{"get_receivables", "get_receivables_page"},
                                       std::pair{"get_payables", "get_payables_page"}}) {
      SCOPED_TRACE(std::string(paged) + " as of " + as_of + ", search " + search);
      const json expected = matching_rows(whole, as_of, search);
      const WalkedPages walked = walk(paged, {{"search", search}}, 2, as_of);
      EXPECT_EQ(walked.rows, expected);
      EXPECT_EQ(walked.totals.front(), totals_of(expected));
    }
  }

  static constexpr const char* kAsOf = "2024-09-30";
};

TEST_F(OpenBillPages, ThePagesWalkedEndToEndAreTheWholeReport) {
  for (const auto& [whole, paged] : {std::pair{"get_receivables", "get_receivables_page"},
                                     std::pair{"get_payables", "get_payables_page"}}) {
    for (const char* as_of : {"2024-04-30", "2024-05-05", kAsOf}) {
      const json rows = in_page_order(ok(whole, {{"asOfDate", as_of}}));
      ASSERT_GE(rows.size(), 3u) << whole << " " << as_of;
      for (int limit : {1, 2, 3, 500}) {
        SCOPED_TRACE(std::string(paged) + " as of " + as_of + ", " + std::to_string(limit) + " a page");
        const WalkedPages walked = walk(paged, json::object(), limit, as_of);
        EXPECT_EQ(walked.rows, rows);
        for (const json& totals : walked.totals) EXPECT_EQ(totals, totals_of(rows));
        // A page longer than the cap is served the cap.
        const size_t pages = (rows.size() + std::min(limit, 200) - 1) / std::min(limit, 200);
        EXPECT_EQ(static_cast<size_t>(walked.pages), std::max<size_t>(pages, 1));
      }
    }
  }
}

// The reports are written as their rows are read, byte for byte what the
// rows worked out whole give (the same rows, order and fields), as of days
// before, between and after the changes. Kiran is a customer whose rows are
// his open bills as they stand, with bills on a day Ravi (whose rows are
// worked out whole: a journal and a credit note reached his ledger) and Asha
// have bills and an unbilled amount on, written between and after theirs;
// Om's bill is settled before its own date, then beyond its amount, then
// given some back, so on past days it stands as its steps left it.
TEST_F(OpenBillPages, TheReportsWrittenAsRowsAreReadAreTheRowsWorkedOutWhole) {
  const std::string kiran = add_ledger("Kiran Traders");
  const std::string om = add_ledger("Om Agencies");
  bill("SALES", kiran, "INV/K1", 9000, "2024-05-01", "2024-06-01");
  sales_bill("INV/R4", 7000, "2024-05-01", "2024-05-15");
  bill("SALES", kiran, "INV/K2", 6000, "2024-05-01", "2024-04-01");
  const std::string o1 = bill("SALES", om, "INV/O1", 10000, "2024-05-20", "2024-05-20");
  settle(o1, 4000, "RECEIPT", "2024-04-20");
  settle(o1, 8000, "RECEIPT", "2024-06-10");
  settle(o1, -3000, "JOURNAL", "2024-07-05");
  bill("PURCHASE", mehta, "PUR/M3", 5000, "2024-05-01", "2024-05-01");

  size_t most = 0;
  for (const auto& [command, type] : {std::pair{"get_receivables", "SALES"}, std::pair{"get_payables", "PURCHASE"}})
    for (const char* as_of : {"2023-12-31", "2024-04-01", "2024-04-30", "2024-05-01", "2024-05-05", "2024-05-25",
                              "2024-06-15", "2024-07-05", kAsOf}) {
      SCOPED_TRACE(std::string(command) + " as of " + as_of);
      const auto rows = bill_ageing_rows(conn, type, as_of);
      ASSERT_TRUE(rows) << rows.error().debug();
      most = std::max(most, rows->size());
      const Reply reply = *dispatch_invoke_streamed(command_registry(), ManagedState{&app.state(), nullptr}, command,
                                                    Payload::object({{"companyId", company_id}, {"asOfDate", as_of}}));
      EXPECT_EQ(settle_reply(reply).body, codec::encode_json(*rows));
    }
  EXPECT_GE(most, 8u);
}

// A bill settled in part before its own date, then beyond its amount, then
// given some back: as of each date it stands as its settlements up to that
// date leave it, in the whole report, the pages, their totals and the
// party's outstanding, whatever is kept of it today.
TEST_F(OpenBillPages, ABillSettledBeyondItsAmountStandsAsOnEachDate) {
  const std::string kiran = add_ledger("Kiran Traders");
  const std::string bill_id = bill("SALES", kiran, "INV/K1", 10000, "2024-05-01", "2024-05-01");
  settle(bill_id, 4000, "RECEIPT", "2024-04-20");
  settle(bill_id, 8000, "RECEIPT", "2024-05-10");
  settle(bill_id, -3000, "JOURNAL", "2024-05-20");
  struct Case {
    const char* as_of;
    std::vector<std::string> rows;
    int64_t owed;
  };
  const std::vector<Case> cases = {{"2024-04-25", {}, 0},
                                   {"2024-05-01", {"INV/K1 6000 4000"}, 6000},
                                   {"2024-05-15", {}, 0},
                                   {"2024-05-25", {"INV/K1 1000 9000"}, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.as_of);
    const json rows = in_page_order(receivables(c.as_of));
    EXPECT_EQ(of_party(rows, kiran), c.rows);
    const WalkedPages walked = walk("get_receivables_page", json::object(), 2, c.as_of);
    EXPECT_EQ(walked.rows, rows);
    EXPECT_EQ(walked.totals.front(), totals_of(rows));
    const json owed = ok("get_party_outstanding", {{"asOfDate", c.as_of}, {"ids", json::array({kiran})}});
    const json expected = {{{"party_ledger_id", kiran}, {"outstanding_paise", c.owed}}};
    EXPECT_EQ(owed, c.owed == 0 ? json::array() : expected);
  }
}

// As of any day of a month (its first, one between its changes, the day of
// a change, its last), the bills changed later that month and in the months
// after stand as on the date: in the whole report, the pages walked a row
// at a time, their totals with an overdue day, and the party's outstanding.
// Nila's bills are all settled today, so no open bill of hers is left to
// name her.
TEST_F(OpenBillPages, AsOfAnyDayOfAMonthTheBillsStandAsOnThatDay) {
  const std::string nila = add_ledger("Nila Stores");
  const std::string n1 = bill("SALES", nila, "INV/N1", 20000, "2024-06-03", "2024-06-10");
  const std::string n2 = bill("SALES", nila, "INV/N2", 30000, "2024-06-28", "2024-07-05");
  const std::string n3 = bill("SALES", nila, "INV/N3", 5000, "2024-07-31", "2024-08-01");
  const auto receipt = [&](const std::string& of, int64_t amount, const std::string& date) {
    pay("RECEIPT", nila, amount, date, {{{"against_bill_id", of}, {"amount_paise", amount}}});
  };
  receipt(n1, 8000, "2024-06-20");
  receipt(n1, 12000, "2024-07-01");
  receipt(n2, 30000, "2024-07-01");
  receipt(n3, 5000, "2025-01-01");
  const std::string m9 = bill("PURCHASE", mehta, "PUR/M9", 45000, "2024-06-15", "2024-06-30");
  pay("PAYMENT", mehta, 45000, "2024-08-31", {{{"against_bill_id", m9}, {"amount_paise", 45000}}});
  EXPECT_EQ(of_party(receivables("2025-01-01"), nila), std::vector<std::string>{});

  const std::map<std::string, std::vector<std::string>> nila_rows = {
      {"2024-06-01", {}},
      {"2024-06-19", {"INV/N1 20000 0"}},
      {"2024-06-20", {"INV/N1 12000 8000"}},
      {"2024-06-30", {"INV/N1 12000 8000", "INV/N2 30000 0"}},
      {"2024-07-01", {}},
      {"2024-07-31", {"INV/N3 5000 0"}},
      {"2024-12-31", {"INV/N3 5000 0"}}};
  for (const auto& [as_of, expected] : nila_rows) {
    const json rows = in_page_order(receivables(as_of));
    EXPECT_EQ(of_party(rows, nila), expected) << as_of;
    int64_t owed = 0;
    for (const auto& r : rows)
      if (r["party_ledger_id"] == nila) owed += r["outstanding_paise"].get<int64_t>();
    const json outstanding = ok("get_party_outstanding", {{"asOfDate", as_of}, {"ids", json::array({nila})}});
    const json expected_owed = {{{"party_ledger_id", nila}, {"outstanding_paise", owed}}};
    EXPECT_EQ(outstanding, owed == 0 ? json::array() : expected_owed) << as_of;
    for (const auto& [whole, paged] : {std::pair{"get_receivables", "get_receivables_page"},
                                       std::pair{"get_payables", "get_payables_page"}})
      for (int limit : {1, 3}) {
        SCOPED_TRACE(std::string(paged) + " as of " + as_of + ", " + std::to_string(limit) + " a page");
        const json side = in_page_order(ok(whole, {{"asOfDate", as_of}}));
        const WalkedPages walked = walk(paged, {{"overdue_before", "2024-07-02"}}, limit, as_of);
        EXPECT_EQ(walked.rows, side);
        for (const json& totals : walked.totals) EXPECT_EQ(totals, totals_of(side, "2024-07-02"));
      }
  }
}

// As of a month's first and last days, with bills and settlements on both
// sides of the date and in the months after, every party's rows stand as on
// the date: the whole report, its pages walked a row at a time with their
// totals, and the parties' outstanding. Zed's journal debit is a row only
// while his ledger's debits exceed the bills he had by then, and Yan's
// advance while his credits exceed what settled his bills by then, so a
// bill or settlement of a later day counted as of the date drops the row.
// Kiran's receipt is then moved across the month's edge by an edit, and
// cancelled.
TEST_F(OpenBillPages, AtAMonthsEdgesWhatCameLaterIsTakenBack) {
  const std::string kiran = add_ledger("Kiran Traders");
  const std::string zed = add_ledger("Zed Mart");
  const std::string yan = add_ledger("Yan Foods");
  const std::string k5 = bill("SALES", kiran, "INV/K5", 2000, "2024-05-31", "2024-05-31");
  pay("RECEIPT", kiran, 2000, "2024-06-01", {{{"against_bill_id", k5}, {"amount_paise", 2000}}});
  const std::string k1 = bill("SALES", kiran, "INV/K1", 8000, "2024-06-30", "2024-06-30");
  bill("SALES", kiran, "INV/K2", 4000, "2024-07-01", "2024-07-31");
  const auto receipt_k1 = [&](const std::string& date) {
    return json{{"voucher_type", "RECEIPT"},
                {"financial_year_id", year_id},
                {"voucher_date", date},
                {"entries", {{{"ledger_id", bank}, {"debit_paise", 3000}, {"credit_paise", 0}},
                             {{"ledger_id", kiran}, {"debit_paise", 0}, {"credit_paise", 3000}}}},
                {"allocations", {{{"against_bill_id", k1}, {"amount_paise", 3000}}}}};
  };
  const std::string rk = ok("create_simple_voucher", {{"input", receipt_k1("2024-07-01")}})["id"];

  journal(zed, 5000, "2024-06-10", "JV/Z1");
  const std::string z1 = bill("SALES", zed, "INV/Z1", 10000, "2024-06-30", "2024-06-30");
  bill("SALES", zed, "INV/Z2", 6000, "2024-07-01", "2024-07-01");
  bill("SALES", zed, "INV/Z4", 7000, "2024-07-31", "2024-07-31");
  bill("SALES", zed, "INV/Z3", 9000, "2024-08-20", "2024-08-20");
  pay("RECEIPT", zed, 4000, "2024-07-01", {{{"against_bill_id", z1}, {"amount_paise", 4000}}});

  bill("SALES", yan, "INV/Y1", 2000, "2024-06-01", "2024-06-01");
  const std::string advance = pay("RECEIPT", yan, 5000, "2024-06-05");
  const std::string y3 = bill("SALES", yan, "INV/Y3", 5000, "2024-07-01", "2024-07-01");
  pay("RECEIPT", yan, 5000, "2024-07-01", {{{"against_bill_id", y3}, {"amount_paise", 5000}}});
  const std::string yan_row =
      "On Account (" + text("SELECT voucher_number FROM vouchers WHERE id = ?1", {advance}).value() + ") 3000 2000";
  const std::string zed_row = "On Account (JV/Z1) 5000 0";

  struct Case {
    const char* as_of;
    std::vector<std::string> kiran, zed;  // their receivables
    std::vector<std::string> yan;         // his payables
  };
  const auto check = [&](const Case& c) {
    SCOPED_TRACE(c.as_of);
    const json receivable = in_page_order(receivables(c.as_of));
    const json payable = in_page_order(payables(c.as_of));
    EXPECT_EQ(of_party(receivable, kiran), c.kiran);
    EXPECT_EQ(of_party(receivable, zed), c.zed);
    EXPECT_EQ(of_party(payable, yan), c.yan);
    for (const auto& [paged, rows] : {std::pair{"get_receivables_page", receivable},
                                      std::pair{"get_payables_page", payable}})
      for (int limit : {1, 50}) {
        SCOPED_TRACE(std::string(paged) + ", " + std::to_string(limit) + " a page");
        const WalkedPages walked = walk(paged, {{"overdue_before", "2024-07-01"}}, limit, c.as_of);
        EXPECT_EQ(walked.rows, rows);
        EXPECT_EQ(walked.totals.front(), totals_of(rows, "2024-07-01"));
      }
    json owed = json::array();
    for (const std::string& party : {kiran, zed, yan}) {
      int64_t receivable_sum = 0, payable_sum = 0;
      for (const auto& r : receivable)
        if (r["party_ledger_id"] == party) receivable_sum += r["outstanding_paise"].get<int64_t>();
      for (const auto& r : payable)
        if (r["party_ledger_id"] == party) payable_sum += r["outstanding_paise"].get<int64_t>();
      if (receivable_sum + payable_sum > 0)
        owed.push_back({{"party_ledger_id", party}, {"outstanding_paise", receivable_sum + payable_sum}});
    }
    const json outstanding =
        ok("get_party_outstanding", {{"asOfDate", c.as_of}, {"ids", json::array({kiran, zed, yan})}});
    EXPECT_EQ(std::set<json>(outstanding.begin(), outstanding.end()), std::set<json>(owed.begin(), owed.end()));
  };
  const Case written[] = {
      {"2024-05-31", {"INV/K5 2000 0"}, {}, {}},
      {"2024-06-01", {}, {}, {}},
      {"2024-06-30", {"INV/K1 8000 0"}, {zed_row, "INV/Z1 10000 0"}, {yan_row}},
      {"2024-07-01", {"INV/K1 5000 3000", "INV/K2 4000 0"}, {zed_row, "INV/Z1 6000 4000", "INV/Z2 6000 0"}, {yan_row}},
      {"2024-07-31",
       {"INV/K1 5000 3000", "INV/K2 4000 0"},
       {zed_row, "INV/Z1 6000 4000", "INV/Z2 6000 0", "INV/Z4 7000 0"},
       {yan_row}},
  };
  for (const Case& c : written) check(c);
  EXPECT_EQ(count_kept_balance_differences(conn).value(), 0);

  ok("update_simple_voucher", {{"id", rk}, {"input", receipt_k1("2024-06-30")}});
  const std::vector<std::string> zed_june = {zed_row, "INV/Z1 10000 0"};
  const std::vector<std::string> zed_july = {zed_row, "INV/Z1 6000 4000", "INV/Z2 6000 0"};
  const Case moved[] = {
      {"2024-06-30", {"INV/K1 5000 3000"}, zed_june, {yan_row}},
      {"2024-07-01", {"INV/K1 5000 3000", "INV/K2 4000 0"}, zed_july, {yan_row}},
  };
  for (const Case& c : moved) check(c);
  EXPECT_EQ(count_kept_balance_differences(conn).value(), 0);

  ok("cancel_voucher", {{"id", rk}});
  const Case cancelled[] = {
      {"2024-06-30", {"INV/K1 8000 0"}, zed_june, {yan_row}},
      {"2024-07-01", {"INV/K1 8000 0", "INV/K2 4000 0"}, zed_july, {yan_row}},
  };
  for (const Case& c : cancelled) check(c);
  EXPECT_EQ(count_kept_balance_differences(conn).value(), 0);
}

// The totals come from sums kept per due date, put right for the parties
// whose rows are worked out whole and for the bills settled after the date:
// each as-of date and overdue day must give what the whole report's rows add
// up to.
TEST_F(OpenBillPages, TheOverdueTotalsAreThoseOfTheWholeReportAsOfAnyDate) {
  for (const auto& [whole, paged] : {std::pair{"get_receivables", "get_receivables_page"},
                                     std::pair{"get_payables", "get_payables_page"}})
    for (const char* as_of : {"2024-04-20", "2024-05-05", kAsOf})
      for (const char* overdue_before : {"2024-04-01", "2024-05-02", "2024-06-01"}) {
        SCOPED_TRACE(std::string(paged) + " as of " + as_of + ", overdue before " + overdue_before);
        const json rows = in_page_order(ok(whole, {{"asOfDate", as_of}}));
        const WalkedPages walked = walk(paged, {{"overdue_before", overdue_before}}, 2, as_of);
        EXPECT_EQ(walked.rows, rows);
        EXPECT_EQ(walked.totals.front(), totals_of(rows, overdue_before));
      }
}

TEST_F(OpenBillPages, TheSearchKeepsItsRowsInOrderWithTheirTotals) {
  const json all = in_page_order(receivables(kAsOf));
  struct Case {
    const char* name;
    json filter;
    std::function<bool(const json&)> keeps;
    std::string overdue_before;
  };
  const std::vector<Case> cases = {
      {"search by party, any case", {{"search", "  asha "}},
       [](const json& r) { return r["party_name"] == "Asha Retail"; }},
      {"search by reference", {{"search", "inv/r"}},
       [](const json& r) { return r["bill_reference"].get<std::string>().starts_with("INV/R"); }},
      {"search matching nothing", {{"search", "zzz"}}, [](const json&) { return false; }},
      {"overdue before a day", {{"overdue_before", "2024-05-01"}}, [](const json&) { return true; }, "2024-05-01"},
      {"a search with the overdue", {{"search", "ravi"}, {"overdue_before", "2024-06-01"}},
       [](const json& r) { return r["party_name"] == "Ravi Stores"; }, "2024-06-01"},
      {"empty texts filter nothing", {{"search", ""}, {"overdue_before", ""}}, [](const json&) { return true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json expected = json::array();
    for (const auto& r : all)
      if (c.keeps(r)) expected.push_back(r);
    const WalkedPages walked = walk("get_receivables_page", c.filter, 2);
    EXPECT_EQ(walked.rows, expected);
    EXPECT_EQ(walked.totals.front(), totals_of(expected, c.overdue_before));
  }
}

// A search reads only the rows it may match: each side, at dates before and
// after settlements, must still walk to the whole report's matching rows,
// whether they match by party or by reference, are openings, bills settled
// after the date, or rows of parties worked out whole ("On Account"); texts
// of three characters or more through the references' index, shorter ones
// along the side.
TEST_F(OpenBillPages, SearchedPagesWalkedAreTheWholeReportsMatchingRows) {
  std::map<std::string, bool> found;
  for (const char* as_of : {"2024-04-30", "2024-05-05", kAsOf})
    for (const char* search : {"ASHA", "inv/", "pur/m", "opening", "on account", "zzz", "r1", "/", "M"}) {
      expect_searched_pages(search, as_of);
      found[search] = found[search] || !matching_rows("get_receivables", as_of, search).empty() ||
                      !matching_rows("get_payables", as_of, search).empty();
    }
  // The fixture has rows of each kind the searches look for.
  EXPECT_EQ(found, (std::map<std::string, bool>{{"ASHA", true}, {"inv/", true}, {"pur/m", true}, {"opening", true},
                                                {"on account", true}, {"zzz", false}, {"r1", true}, {"/", true},
                                                {"M", true}}));
}

// The references' index follows the bills whoever writes them: a bill
// renamed, settled after a past as-of date, given its settlement back and
// removed is found (or not) as the whole report lists it, on each date,
// whether searched by its reference, a piece of it or its party.
TEST_F(OpenBillPages, ASearchFollowsABillRenamedSettledAndRemoved) {
  const std::string kiran = add_ledger("Kiran Traders");
  const std::string k1 = bill("SALES", kiran, "INV/K1", 9000, "2024-05-01", "2024-06-01");
  std::string receipt;
  struct Step {
    const char* name;
    std::function<void()> change;
    // The rows a search for "q7" finds as of 2024-06-01 and as of kAsOf.
    size_t before_receipt, after_receipt;
  };
  const std::vector<Step> steps = {
      {"as written", [] {}, 0, 0},
      {"renamed", [&] { exec("UPDATE bill_allocations SET bill_reference = 'INV/Q7' WHERE id = ?1", {k1}); }, 1, 1},
      {"settled after the first date",
       [&] {
         receipt = pay("RECEIPT", kiran, 9000, "2024-06-20", {{{"against_bill_id", k1}, {"amount_paise", 9000}}});
       },
       1, 0},
      {"the receipt taken back",
       [&] {
         exec("DELETE FROM bill_allocations WHERE source_voucher_id = ?1", {receipt});
         exec("DELETE FROM voucher_entries WHERE voucher_id = ?1", {receipt});
       },
       1, 1},
      {"removed", [&] { exec("DELETE FROM bill_allocations WHERE id = ?1", {k1}); }, 0, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    for (const auto& [as_of, q7_rows] :
         {std::pair{"2024-06-01", step.before_receipt}, std::pair{kAsOf, step.after_receipt}}) {
      EXPECT_EQ(matching_rows("get_receivables", as_of, "q7").size(), q7_rows) << as_of;
      for (const char* search : {"inv/q7", "INV/K1", "q7", "kiran"}) expect_searched_pages(search, as_of);
    }
  }
}

// A batch holding the search indexes renames a bill: the reference's index
// has it once the batch fills them. A doc lost from the index's table is
// counted by the data scan, whose rebuild brings the bill back to its search.
TEST_F(OpenBillPages, TheReferencesIndexIsHeldByABatchAndRebuiltByTheDataScan) {
  const std::string kiran = add_ledger("Kiran Traders");
  const std::string k1 = bill("SALES", kiran, "INV/K1", 9000, "2024-05-01", "2024-06-01");
  const auto searched = [&] {
    return walk("get_receivables_page", {{"search", "inv/held"}}, 50).rows.size();
  };
  {
    auto txn = db::Transaction::begin(conn);
    ASSERT_TRUE(txn);
    const Status renamed = db::with_search_indexes_held(conn, [&]() -> Status {
      TRY(conn.execute("UPDATE bill_allocations SET bill_reference = 'INV/HELD' WHERE id = ?1", {k1}));
      return {};
    });
    ASSERT_TRUE(renamed) << renamed.error().debug();
    ASSERT_TRUE(txn->commit());
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM bill_reference_search WHERE bill_reference_search MATCH '\"INV/HELD\"'"), 1);
  EXPECT_EQ(searched(), 1u);

  exec("DELETE FROM bill_reference_search_docs WHERE record_id = ?1", {k1});
  EXPECT_EQ(searched(), 0u);
  std::vector<std::string> issues;
  for (const json& issue : ok("data_integrity_check"))
    if (issue.at("issue").get<std::string>().starts_with("Search indexes")) issues.push_back(issue.at("issue"));
  EXPECT_EQ(issues, std::vector<std::string>{"Search indexes differed from the records in 1 rows"});
  EXPECT_EQ(searched(), 1u);
  expect_searched_pages("inv/held", kAsOf);
}

TEST_F(OpenBillPages, ACursorWhoseRowHasGoneResumesRightAfterIt) {
  // A bill followed by another row of the same day ends the first page; it is
  // settled in full before the next page is asked for, and nothing of that
  // day may be skipped or repeated.
  const json rows = in_page_order(receivables(kAsOf));
  size_t i = 0;
  while (i + 1 < rows.size() && (rows[i]["bill_date"] != rows[i + 1]["bill_date"] ||
                                 rows[i]["bill_reference"].get<std::string>().starts_with("On Account")))
    ++i;
  ASSERT_LT(i + 1, rows.size()) << "the fixture needs a bill followed by a row of its day";
  const json first = ok("get_receivables_page", {{"asOfDate", kAsOf}, {"filter", json::object()},
                                                 {"page", {{"limit", static_cast<int>(i + 1)}}}});
  ASSERT_EQ(first["rows"].back(), rows[i]);
  settle(rows[i]["bill_id"], rows[i]["outstanding_paise"], "RECEIPT", "2024-09-01");
  const json next = ok("get_receivables_page", {{"asOfDate", kAsOf}, {"filter", json::object()},
                                                {"page", {{"limit", 200}, {"cursor", first["next_cursor"]}}}});
  // Every row now open that sorts after the settled bill, and no other.
  const json now = in_page_order(receivables(kAsOf));
  json expected = json::array();
  for (const json& r : now)
    if (page_key(r) > page_key(rows[i])) expected.push_back(r);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(expected.front()["bill_date"], rows[i]["bill_date"]) << "the day's later rows come first";
  EXPECT_EQ(next["rows"], expected);
  EXPECT_EQ(next["totals"], totals_of(now));
}

TEST_F(OpenBillPages, BadPagesAndFiltersAreRefused) {
  const std::string foreign_cursor =
      ok("list_ledgers_page", {{"filter", json::object()}, {"page", {{"limit", 1}}}})["next_cursor"];
  struct Case {
    json filter;
    json page;
    const char* error;
  };
  const std::vector<Case> cases = {
      {json::object(), {{"limit", 0}}, "Page size must be at least 1"},
      {json::object(), {{"cursor", "not a cursor"}}, "The list position is not valid; open the list again from the start"},
      {json::object(), {{"cursor", foreign_cursor}}, "The list position is not valid; open the list again from the start"},
      {{{"overdue_before", "31/05/2024"}}, json::object(), "Overdue before must be a date (YYYY-MM-DD)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(err("get_receivables_page", {{"asOfDate", kAsOf}, {"filter", c.filter}, {"page", c.page}}), c.error);
  }
}

// ---- refusals ----

TEST_F(PartyReports, ABillWithoutADueDateIsADatabaseFaultNotAShortList) {
  sales_bill("INV/1", 1000);
  const std::string broken = sales_bill("INV/2", 1000);
  exec("UPDATE bill_allocations SET due_date = NULL WHERE id = ?1", {broken});
  EXPECT_EQ(err("get_receivables", {{"asOfDate", "2024-06-01"}}), kDbText);
  EXPECT_EQ(err("get_outstanding_bills_for_party", {{"partyLedgerId", ravi}}), kDbText);
}

TEST_F(PartyReports, CompanyAndArgumentRefusals) {
  const std::string other = app.add_company({.name = "Not Mine", .with_file = true});
  for (const char* command : {"get_receivables", "get_payables", "get_outstanding_bills_for_party",
                              "get_available_advance"}) {
    SCOPED_TRACE(command);
    const json args = {{"asOfDate", "2024-06-01"}, {"partyLedgerId", ravi}};
    EXPECT_EQ(app.err(command, with(args, {{"companyId", other}})), "You do not have access to this company.");
    EXPECT_EQ(app.err(command, with(args, {{"companyId", "no-such-company"}})), "Company no-such-company not found");
  }
  EXPECT_EQ(err("get_receivables"),
            "invalid args `asOfDate` for command `get_receivables`: command get_receivables missing required key asOfDate");
  EXPECT_TRUE(err("get_outstanding_bills_for_party", {{"partyLedgerId", 7}})
                  .starts_with("invalid args `partyLedgerId` for command `get_outstanding_bills_for_party`: "));
  app.log_out();
  EXPECT_EQ(err("get_payables", {{"asOfDate", "2024-06-01"}}), "Authentication required.");
}

TEST(PartyReportGrants, TheAgeingReportsNeedViewOfTheirModule) {
  const nlohmann::json as_of = {{"asOfDate", "2024-06-01"}};
  const nlohmann::json page = {{"asOfDate", "2024-06-01"}, {"filter", nlohmann::json::object()}, {"page", nlohmann::json::object()}};
  expect_permission_refusals({{"get_receivables", "RECEIVABLES", "VIEW", Scope::Company, company_args(as_of)},
                              {"get_payables", "PAYABLES", "VIEW", Scope::Company, company_args(as_of)},
                              {"get_receivables_page", "RECEIVABLES", "VIEW", Scope::Company, company_args(page)},
                              {"get_payables_page", "PAYABLES", "VIEW", Scope::Company, company_args(page)}},
                             company_with_file);
}

TEST_F(PartyReports, OpenBillsAndTheAdvanceNeedOnlyMembership) {
  // The receipt and sales screens read these for users who may not see the reports.
  app.state().master.lock()->execute("INSERT INTO roles (id, name, is_builtin, created_at) VALUES ('BARE', 'Bare', 0, ?1)",
                                     {now_rfc3339()});
  const std::string clerk = app.add_user({.username = "clerk", .role = "BARE"});
  app.add_membership(clerk, company_id, "BARE");
  app.log_in(clerk);
  sales_bill("INV/1", 1000);
  EXPECT_EQ(open_bills(ravi).size(), 1u);
  EXPECT_EQ(ok("get_available_advance", {{"partyLedgerId", ravi}}), 0);
  EXPECT_EQ(err("get_receivables", {{"asOfDate", "2024-06-01"}}), "You do not have permission to VIEW RECEIVABLES.");
}

// ---- plans over large books ----

TEST(PartyReportPlans, AgeingAndOpenBillsFollowTheirIndexesWithoutASort) {
  TestApp app;
  auto conn = big_bills_company(app, {.bills = 20000, .parties = 200});
  ASSERT_TRUE(conn) << conn.error().debug();
  auto plan = [&](std::string_view sql, db::Params params) {
    auto rows = conn->query_all("EXPLAIN QUERY PLAN " + std::string(sql), params,
                                [](const db::Row& r) { return r.text(3); });
    EXPECT_TRUE(rows) << rows.error().debug();
    std::string all;
    for (const auto& line : rows.value_or(std::vector<std::string>{})) all += line + "\n";
    return all;
  };
  const std::string ageing = plan(kOpenBillsAsOf, {"SALES", "2023-03-31"});
  EXPECT_NE(ageing.find("b USING INDEX idx_bill_allocations_new_ref_bill_date"), std::string::npos) << ageing;
  EXPECT_NE(ageing.find("SEARCH s USING INDEX idx_bill_allocations_against_bill_id"), std::string::npos) << ageing;
  EXPECT_EQ(ageing.find("TEMP B-TREE"), std::string::npos) << ageing;
  // The kept open amounts: the open bills alone, in order, from their own
  // index; the bills with a later date from their steps after the date.
  const std::string kept = plan(kKeptOpenPartyBillsAsOf, {"2023-03-31"});
  EXPECT_NE(kept.find("k USING COVERING INDEX idx_kept_open_bills_open (bill_date<?)"), std::string::npos) << kept;
  EXPECT_NE(kept.find("s USING COVERING INDEX idx_kept_open_steps_date (step_date>?)"), std::string::npos) << kept;
  // One side's the same, for the reports written as their rows are read.
  const std::string side = plan(kKeptOpenSideBillsAsOf, {1, "2023-03-31"});
  EXPECT_NE(side.find("k USING COVERING INDEX idx_kept_open_bills_open (bill_date<?)"), std::string::npos) << side;
  EXPECT_NE(side.find("s USING COVERING INDEX idx_kept_open_steps_date (step_date>?)"), std::string::npos) << side;
  // The bill rows after the date: the years after its own and the months
  // of its year after its own from their sums, its own month's rows alone.
  const std::string billed = plan(kKeptPartyBilledAsOf, {"2023-03-31"});
  EXPECT_NE(billed.find("USING COVERING INDEX idx_kept_bill_rows_voucher_date (voucher_date>? AND voucher_date<?)"),
            std::string::npos)
      << billed;
  EXPECT_NE(billed.find("kept_billed_years USING PRIMARY KEY (row_year>?)"), std::string::npos) << billed;
  EXPECT_NE(billed.find("kept_billed_months USING PRIMARY KEY (row_month>? AND row_month<?)"), std::string::npos)
      << billed;
  // A page's bills changed after the date: the steps of its bill dates alone.
  const std::string dated = plan(kKeptLateOpenBillsDated, {1, "2023-03-31", "2022-01-01", "2022-01-31"});
  EXPECT_NE(dated.find("s USING COVERING INDEX idx_kept_open_steps_later (sale=? AND bill_date>? AND bill_date<?)"),
            std::string::npos)
      << dated;
  // What the steps changed after the date: the years after its own and the
  // months of its year after its own from their sums, its own month's steps
  // alone.
  const std::string open = plan(kKeptPartyOpenAsOf, {"2023-03-31"});
  EXPECT_NE(open.find("USING COVERING INDEX idx_kept_open_steps_date (step_date>? AND step_date<?)"),
            std::string::npos)
      << open;
  EXPECT_NE(open.find("kept_open_party_years USING PRIMARY KEY (step_year>?)"), std::string::npos) << open;
  EXPECT_NE(open.find("kept_open_party_months USING PRIMARY KEY (step_month>? AND step_month<?)"), std::string::npos)
      << open;
  const std::string due = plan(kKeptDueChangesAfterOfSide, {1, "2023-03-31"});
  EXPECT_NE(due.find("kept_open_due_years USING PRIMARY KEY (step_year>?)"), std::string::npos) << due;
  EXPECT_NE(due.find("kept_open_due_months USING PRIMARY KEY (step_month>? AND step_month<?)"), std::string::npos)
      << due;
  // The parties' kept sums as of the date: a row per party and period after
  // it from their key, its own month's days, bill rows and steps alone.
  const std::string sums = plan(kKeptPartySumsAsOf, {"2023-03-31"});
  EXPECT_NE(sums.find("kept_party_sums USING PRIMARY KEY (span=? AND period>?)"), std::string::npos) << sums;
  EXPECT_NE(sums.find("kept_party_sums USING PRIMARY KEY (span=? AND period>? AND period<?)"), std::string::npos)
      << sums;
  EXPECT_NE(sums.find("kept_ledger_days USING PRIMARY KEY (day>? AND day<?)"), std::string::npos) << sums;
  EXPECT_NE(sums.find("idx_kept_bill_rows_voucher_date (voucher_date>? AND voucher_date<?)"), std::string::npos)
      << sums;
  EXPECT_NE(sums.find("idx_kept_open_steps_date (step_date>? AND step_date<?)"), std::string::npos) << sums;
  EXPECT_EQ(sums.find("SCAN "), std::string::npos) << sums;
  const std::string party = plan(kPartyBills, {"P000007"});
  EXPECT_NE(party.find("SEARCH b USING INDEX idx_bill_allocations_party_ledger_id"), std::string::npos) << party;
  EXPECT_NE(party.find("SEARCH s USING INDEX idx_bill_allocations_against_bill_id"), std::string::npos) << party;
  // A party's open bills, the kept bills answering for it: its open bills
  // from their own index and its rows counted in theirs, no settlement read;
  // the same bills, amounts and order as its bills read whole.
  std::vector<PartyOpenBill> kept_party;
  const std::string open_of_party = plans_of(*conn, statements_run(*conn, [&] {
    auto bills = party_outstanding_bills(*conn, "P000007");
    ASSERT_TRUE(bills) << bills.error().debug();
    kept_party = std::move(*bills);
  }));
  EXPECT_NE(open_of_party.find("USING INDEX idx_kept_open_bills_party_due (party_ledger_id=?)"), std::string::npos)
      << open_of_party;
  EXPECT_NE(open_of_party.find("USING COVERING INDEX idx_bill_allocations_party_ledger_id (party_ledger_id=?)"),
            std::string::npos)
      << open_of_party;
  EXPECT_EQ(open_of_party.find("idx_bill_allocations_against_bill_id"), std::string::npos) << open_of_party;
  auto whole_party = conn->query_all(kPartyBills, {"P000007"}, [](const db::Row& r) -> Result<PartyOpenBill> {
    return PartyOpenBill{TRY(r.text("bill_id")), TRY(r.text("bill_reference")), TRY(r.text("due_date")),
                         Money(TRY(r.i64("amount_paise")) - TRY(r.i64("settled_paise")))};
  });
  ASSERT_TRUE(whole_party) << whole_party.error().debug();
  std::erase_if(*whole_party, [](const PartyOpenBill& b) { return b.outstanding_paise <= Money(0); });
  EXPECT_EQ(codec::encode_json(kept_party), codec::encode_json(*whole_party));
  EXPECT_GT(kept_party.size(), 20u);

  // A page reads the open bills from its cursor on in the pages' own order,
  // and whether a party has a bill due before a day from its own index.
  const std::string page_run = plans_of(*conn, statements_run(*conn, [&] {
    EXPECT_TRUE(open_side_slice(*conn, true, "2023-03-31", PageOrderKey{"2022-01-01", "", ""}, 50,
                                std::string("2023-01-01")));
  }));
  EXPECT_NE(page_run.find("USING COVERING INDEX idx_kept_open_bills_page"
                          " (sale=? AND (bill_date,party_ledger_id,bill_id)>(?,?,?)"),
            std::string::npos)
      << page_run;
  EXPECT_NE(page_run.find("USING INDEX idx_kept_open_bills_party_due (party_ledger_id=? AND sale=? AND due_date<?)"),
            std::string::npos)
      << page_run;
  EXPECT_NE(page_run.find("kept_open_due_years USING PRIMARY KEY (step_year>?)"), std::string::npos) << page_run;
  EXPECT_NE(page_run.find("kept_open_due_months USING PRIMARY KEY (step_month>? AND step_month<?)"), std::string::npos)
      << page_run;
  EXPECT_EQ(page_run.find("SCAN s"), std::string::npos) << page_run;

  // The grouped query gives what one settlement sum per bill gives.
  auto rows = bill_ageing_rows(*conn, "SALES", "2023-03-31");
  ASSERT_TRUE(rows) << rows.error().debug();
  int64_t expected_open = 0;
  auto bills = conn->query_all(
      "SELECT b.id, b.amount_paise - (SELECT COALESCE(SUM(ba.amount_paise), 0) FROM bill_allocations ba"
      " JOIN vouchers sv ON sv.id = ba.source_voucher_id WHERE ba.against_bill_id = b.id"
      " AND sv.voucher_date <= '2023-03-31') FROM bill_allocations b JOIN vouchers v ON v.id = b.source_voucher_id"
      " WHERE b.reference_type = 'NEW_REF' AND v.voucher_type = 'SALES' AND b.bill_date <= '2023-03-31'",
      {}, [](const db::Row& r) { return r.i64(1); });
  ASSERT_TRUE(bills);
  int64_t expected_total = 0, total = 0;
  for (int64_t outstanding : *bills)
    if (outstanding > 0) ++expected_open, expected_total += outstanding;
  for (const auto& row : *rows) total += row.outstanding_paise.paise();
  EXPECT_EQ(static_cast<int64_t>(rows->size()), expected_open);
  EXPECT_EQ(total, expected_total);
  EXPECT_GT(expected_open, 1000);

  // A party's entries are read through the ledger's own index, never by
  // walking every posted voucher up to the date once per party (the books
  // times the parties). Checked under the statistics a sampled ANALYZE left
  // on a large trading book, with which the planner took that walk.
  db::refresh_planner_statistics(*conn);
  ASSERT_TRUE(conn->exec_script(kLargeTradingBookStatistics)) << "statistics";
  const std::string run = plans_of(*conn, statements_run(*conn, [&] {
    for (std::string_view type : {"SALES", "PURCHASE"}) EXPECT_TRUE(bill_ageing_rows(*conn, type, "2023-03-31"));
    EXPECT_TRUE(available_advance_paise(*conn, "P000007"));
  }));
  EXPECT_EQ(run.find("idx_vouchers_status_date (status=?)"), std::string::npos) << run;
  EXPECT_EQ(run.find("idx_vouchers_status_date (status=? AND voucher_date<?)"), std::string::npos) << run;
}

// On a large book, with bills settled after past as-of dates (some in the
// date's own month), the reports written as their rows are read are the
// rows worked out whole, byte for byte.
TEST(PartyReportLargeBook, TheReportsWrittenAsRowsAreReadAreTheRowsWorkedOutWhole) {
  TestApp app;
  auto conn = big_bills_company(app, {.bills = 6000, .parties = 60});
  ASSERT_TRUE(conn) << conn.error().debug();
  const std::string company = conn->query_text("SELECT company_id FROM ledgers LIMIT 1").value_or("");
  for (const auto& [command, type] : {std::pair{"get_receivables", "SALES"}, std::pair{"get_payables", "PURCHASE"}})
    for (const char* as_of : {"2021-06-15", "2023-03-31", "2030-01-01"}) {
      SCOPED_TRACE(std::string(command) + " as of " + as_of);
      const auto rows = bill_ageing_rows(*conn, type, as_of);
      ASSERT_TRUE(rows) << rows.error().debug();
      EXPECT_GT(rows->size(), 100u);
      const Reply reply = *dispatch_invoke_streamed(command_registry(), ManagedState{&app.state(), nullptr}, command,
                                                    Payload::object({{"companyId", company}, {"asOfDate", as_of}}));
      EXPECT_EQ(settle_reply(reply).body, codec::encode_json(*rows));
    }
}

}  // namespace
}  // namespace korva::testing
