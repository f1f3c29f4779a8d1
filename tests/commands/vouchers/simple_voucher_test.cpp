// Receipts, payments, contras and journals through the dispatcher: posting
// with numbers, audit rows and bill-wise rows; every refusal in order with
// nothing left behind; editing; the reads and their VIEW checks; cancelling
// with its gates in order and the change guards; the input records' texts.
#include "commands/vouchers/simple_voucher.h"

#include <gtest/gtest.h>

#include <functional>

#include "commands/team_client/team_config.h"
#include "engine/engine_fixture.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// The base object is taken by value, so the caller's copy stays as it was. The update replaces
// whole top-level keys and does not merge nested ones: passing "entries" in extra would swap the
// full list, not add to it.
json with(json in, const json& extra) {
  in.update(extra);
  return in;
}

// Fixture for the dispatcher tests below. It adds four ledgers to the books of the engine fixture,
// builds the command inputs and plants rows by SQL where a test needs a state that the simple
// voucher commands do not produce. The year, the company and the cash and sales ledgers come from
// the base class.
class SimpleVouchers : public EngineTest {
 protected:
  // The base fixture is set up first, since the ledgers are added to the books it prepares. Rent
  // sits under Current Liabilities on purpose: it can take a journal or payment line without
  // counting as a cash or bank account.
  void SetUp() override {
    EngineTest::SetUp();
    bank = add_ledger("HDFC Current", "Bank Accounts", "NONE");
    ravi = add_ledger("Ravi Stores");
    mehta = add_ledger("Mehta & Sons");
    rent = add_ledger("Rent", "Current Liabilities", "NONE");
  }

  // Both amounts are written even when one is zero, because the input record refuses an entry that
  // lacks either key.
  static json entry(const std::string& ledger, int64_t debit, int64_t credit) {
    return {{"ledger_id", ledger}, {"debit_paise", debit}, {"credit_paise", credit}};
  }
  // No status is set here, and the command takes a missing status as POSTED. The fixed date lies
  // inside the 2024-25 year, and the lock date tests count from it, so changing it would shift
  // their boundaries.
  json input(const std::string& type, json entries, json extra = json::object()) {
    json in = {{"voucher_type", type},
               {"financial_year_id", year_id},
               {"voucher_date", "2024-05-10"},
               {"entries", std::move(entries)}};
    // The extras are applied last, so they can add keys such as allocations or replace the
    // defaults above.
    in.update(extra);
    return in;
  }
  // Ravi pays into the bank.
  json receipt(int64_t paise, json allocations = json::array(), const std::string& party = "") {
    // A default argument cannot name the member ravi, so an empty party stands for him. The debit
    // comes first and the credit second, which the tests rely on when they read entries[0] as the
    // bank and entries[1] as the party. With an empty allocations list the command puts the full
    // amount on account.
    return input("RECEIPT", {entry(bank, paise, 0), entry(party.empty() ? ravi : party, 0, paise)},
                 {{"allocations", std::move(allocations)}});
  }
  // The whole voucher as one string, so that comparing two of them catches a change in any field
  // the read returns. The JSON objects keep their keys sorted, which makes the text stable between
  // calls.
  std::string get_body(const std::string& id) { return ok("get_simple_voucher", {{"id", id}}).dump(); }
  json create(json in) { return ok("create_simple_voucher", {{"input", std::move(in)}}); }
  // Returns the refusal's text, so that a test can compare the exact wording and thereby tell
  // which check answered.
  std::string refuse(json in) { return err("create_simple_voucher", {{"input", std::move(in)}}); }
  json update(const std::string& id, json in) { return ok("update_simple_voucher", {{"id", id}, {"input", std::move(in)}}); }
  std::string refuse_update(const std::string& id, json in) {
    return err("update_simple_voucher", {{"id", id}, {"input", std::move(in)}});
  }

  // A posted sales invoice of the party with its open bill, planted as rows.
  std::string sales_bill(const std::string& party, int64_t amount, const std::string& number = "INV/1") {
    // The rows go in by SQL, past the posting code, so no receipt or payment number is used up and
    // the first receipt of a test still gets 00001. The function returns the id of the bill row,
    // not of the invoice: that is what against_bill_id expects. Tests that need the invoice look
    // it up through source_voucher_id.
    const std::string invoice = add_voucher("SALES", number, "2024-05-01");
    // Cancelling looks up the voucher's financial year and refuses one it cannot find, so the
    // planted invoice has to point at the fixture's year.
    exec("UPDATE vouchers SET financial_year_id = ?1 WHERE id = ?2", {year_id, invoice});
    add_entry(invoice, party, amount, 0);
    add_entry(invoice, sales, 0, amount, std::nullopt, 1);
    const std::string bill = new_uuid_v4();
    // A NEW_REF row is what opens a bill. What is still outstanding is its amount less the rows
    // that settle it: a bill of 1000 with 600 set against it has 400 left.
    exec("INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference, bill_date,"
         " due_date, source_voucher_id, amount_paise, created_at) VALUES (?1, ?2, ?3, 'NEW_REF', ?4, '2024-05-01',"
         " '2024-05-01', ?5, ?6, ?7)",
         {bill, company_id, party, number, invoice, amount, now_rfc3339()});
    return bill;
  }

  // Adds the bill rows that settle or stay unmatched to the base fixture's count, so a refused
  // command that left an allocation behind shows up as a difference. The NEW_REF rows of planted
  // bills are left out.
  int64_t book_rows() {
    return written_rows() + count("SELECT COUNT(*) FROM bill_allocations WHERE reference_type <> 'NEW_REF'");
  }

  // Ledger ids, filled in SetUp. The bank may stand on the cash side of a voucher; ravi and mehta
  // are two parties, so that one can be offered the other's bill; rent is neither.
  std::string bank, ravi, mehta, rent;
};

// ---- posting ----

TEST_F(SimpleVouchers, PostedReceiptIsNumberedAuditedAndRecordsOneOnAccountRow) {
  // Neither a status nor an allocation is sent, so this covers both defaults: the voucher is
  // posted, and its 100000 becomes a single ON_ACCOUNT row.
  const json v = create(receipt(100000));
  EXPECT_EQ(v["voucher_number"], "RCT/24-25/00001");
  EXPECT_EQ(v["status"], "POSTED");
  EXPECT_EQ(v["source"], "MANUAL");
  ASSERT_EQ(v["entries"].size(), 2u);
  EXPECT_EQ(v["entries"][0]["ledger_name"], "HDFC Current");
  EXPECT_EQ(v["entries"][1]["ledger_id"], ravi);
  EXPECT_EQ(v["entries"][1]["credit_paise"], 100000);
  EXPECT_TRUE(v["inventory_lines"].empty());

  EXPECT_EQ(ok("get_voucher_allocations", {{"voucherId", v["id"]}}),
            json::parse(R"([{"against_bill_id":null,"bill_reference":"ON_ACCOUNT","amount_paise":100000,)"
                        R"("reference_type":"ON_ACCOUNT"}])"));
  // The bill row takes its date from the voucher and its party from the credit entry; the input
  // names neither for the allocation.
  EXPECT_EQ(text("SELECT bill_date FROM bill_allocations"), "2024-05-10");
  EXPECT_EQ(text("SELECT party_ledger_id FROM bill_allocations"), ravi);
  const auto rows = audit_rows();
  // An assertion that stops the test, because back() on an empty list is undefined.
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back().action, "POSTED");
  EXPECT_EQ(rows.back().summary, "RECEIPT RCT/24-25/00001 POSTED");
  // The second receipt takes the next number in the same series, so the first one did use up
  // 00001.
  EXPECT_EQ(create(receipt(500))["voucher_number"], "RCT/24-25/00002");
}

TEST_F(SimpleVouchers, AllocationsSettleBillsAndTheRestStaysUnmatched) {
  // The bill is exactly as large as the first allocation, so that this receipt closes it and the
  // last check can ask for one paisa more.
  const std::string bill = sales_bill(ravi, 60000);
  // The three rows add up to the receipt: 60000 + 30000 + 10000 = 100000. They also cover the ways
  // to leave a row unmatched: a null bill id with a named type, and no bill id or type at all,
  // which falls back to ON_ACCOUNT.
  const json v = create(receipt(100000, {{{"against_bill_id", bill}, {"amount_paise", 60000}},
                                         {{"against_bill_id", nullptr}, {"amount_paise", 30000},
                                          {"unmatched_reference_type", "ADVANCE"}},
                                         {{"amount_paise", 10000}}}));
  // The rows come back in the order they were sent. A settled row shows the bill's own number,
  // while an unmatched row repeats its type as the reference.
  EXPECT_EQ(ok("get_voucher_allocations", {{"voucherId", v["id"]}}),
            (json{{{"against_bill_id", bill}, {"bill_reference", "INV/1"}, {"amount_paise", 60000},
                   {"reference_type", "AGAINST_REF"}},
                  {{"against_bill_id", nullptr}, {"bill_reference", "ADVANCE"}, {"amount_paise", 30000},
                   {"reference_type", "ADVANCE"}},
                  {{"against_bill_id", nullptr}, {"bill_reference", "ON_ACCOUNT"}, {"amount_paise", 10000},
                   {"reference_type", "ON_ACCOUNT"}}}));
  // Settled exactly: nothing is left open, and nothing more can be settled.
  EXPECT_EQ(refuse(receipt(1, {{{"against_bill_id", bill}, {"amount_paise", 1}}})),
            "Allocation exceeds outstanding bill amount (outstanding 0, requested 1)");
}

TEST_F(SimpleVouchers, APaymentSettlesItsPartyWithItsFirstDebit) {
  const std::string supplier = add_ledger("Kumar Traders", "Sundry Creditors", "SUPPLIER");
  // On a payment the money goes to the debit side, so the party is read from the debit entry and
  // not from the credit as on a receipt. The 2500 with no allocations lands on account for the
  // supplier.
  const json v = create(input("PAYMENT", {entry(supplier, 2500, 0), entry(bank, 0, 2500)}));
  EXPECT_EQ(v["voucher_number"], "PMT/24-25/00001");
  EXPECT_EQ(text("SELECT party_ledger_id FROM bill_allocations WHERE source_voucher_id = ?1", {v["id"].get<std::string>()}),
            supplier);
}

TEST_F(SimpleVouchers, DraftsContrasAndJournalsWriteNoBillRows) {
  // An allocation of 7 matches none of the amounts below. A posted receipt would be refused for
  // it, so these vouchers going through shows that drafts, contras and journals skip the
  // allocation check as well as the rows.
  const json some = json::array({{{"amount_paise", 7}}});
  create(with(receipt(100000, some), {{"status", "DRAFT"}}));
  create(input("CONTRA", {entry(bank, 5000, 0), entry(cash, 0, 5000)}, {{"allocations", some}}));
  // The journal balances as 5000 = 2000 + 3000 and credits a party, yet it opens or settles
  // nothing for him: bill rows depend on the voucher type, not on the ledgers used.
  create(input("JOURNAL", {entry(rent, 5000, 0), entry(cash, 0, 2000), entry(ravi, 0, 3000)},
               {{"allocations", some}}));
  // The three vouchers must exist, or the count of zero bill rows below would prove nothing.
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bill_allocations"), 0);
}

// The cash or bank account is found by its side, the debit of a receipt or the credit of a
// payment, and not by its position among the entries. Both vouchers here put the two entries in
// the reverse of the usual order.
TEST_F(SimpleVouchers, ShapeRulesTakeTheCashSideWhereverItStands) {
  // The bank debit second: the first entry is then not checked here.
  EXPECT_EQ(create(input("RECEIPT", {entry(ravi, 0, 700), entry(bank, 700, 0)}))["voucher_number"],
            "RCT/24-25/00001");
  EXPECT_EQ(create(input("PAYMENT", {entry(cash, 0, 700), entry(rent, 700, 0)}))["voucher_number"],
            "PMT/24-25/00001");
}

// ---- refusals ----

TEST_F(SimpleVouchers, EveryRefusalInItsOrderLeavesNothingBehind) {
  const std::string bill = sales_bill(ravi, 1000);
  // A bill of the other party with its own number, for the case where Ravi's receipt tries to
  // settle it.
  const std::string other_bill = sales_bill(mehta, 1000, "INV/2");
  const std::string sub_bank = new_uuid_v4();
  // A group directly below Bank Accounts. The cash side check looks at the ledger's own group and
  // does not climb to the parent, so a ledger in here is refused like one of a party.
  exec("INSERT INTO account_groups (id, company_id, name, nature, parent_id, created_at) VALUES (?1, ?2, 'Escrow',"
       " 'ASSETS', ?3, ?4)",
       {sub_bank, company_id, group_id("Bank Accounts"), now_rfc3339()});
  const std::string escrow = new_uuid_v4();
  exec("INSERT INTO ledgers (id, company_id, name, group_id, created_at, updated_at) VALUES (?1, ?2, 'Escrow A/c', ?3,"
       " ?4, ?4)",
       {escrow, company_id, sub_bank, now_rfc3339()});
  // The cases follow the order in which the checks answer, and several carry two faults so that
  // the text shows which check came first. The unknown year, for example, comes with no entries at
  // all. Permission is checked on the type exactly as sent before the type itself is judged, so
  // "receipt" fails on permission while "SALES" gets as far as "Invalid voucher type".
  struct Case {
    const char* name;
    json input;
    std::string expected;
  } cases[] = {
      {"unknown year before bad entries", with(input("RECEIPT", json::array()), {{"financial_year_id", "nope"}}),
       "Financial year not found"},
      {"lower-case type", input("receipt", json::array()), "You do not have permission to POST receipt."},
      {"not a simple voucher", input("SALES", json::array()), "Invalid voucher type"},
      {"receipt of one entry", input("RECEIPT", {entry(bank, 5, 0)}), "Receipt must have exactly 2 entries"},
      {"receipt of three entries, unknown ledgers", input("RECEIPT", {entry("x", 5, 0), entry("y", 0, 5), entry("z", 0, 0)}),
       "Receipt must have exactly 2 entries"},
      {"receipt without a debit", input("RECEIPT", {entry(bank, 0, 5), entry(ravi, 0, 5)}),
       "Receipt needs a debit (receipt account) entry"},
      {"receipt into a party", input("RECEIPT", {entry(mehta, 5, 0), entry(ravi, 0, 5)}),
       "Ledger must belong to Cash-in-Hand or Bank Accounts"},
      {"receipt into a sub-group of Bank Accounts", input("RECEIPT", {entry(escrow, 5, 0), entry(ravi, 0, 5)}),
       "Ledger must belong to Cash-in-Hand or Bank Accounts"},
      {"receipt into an unknown ledger", input("RECEIPT", {entry("nope", 5, 0), entry(ravi, 0, 5)}),
       "Ledger nope not found"},
      {"payment of three entries", input("PAYMENT", {entry(rent, 5, 0), entry(bank, 0, 3), entry(bank, 0, 2)}),
       "Payment must have exactly 2 entries"},
      {"payment without a credit", input("PAYMENT", {entry(rent, 5, 0), entry(bank, 5, 0)}),
       "Payment needs a credit (paid-from account) entry"},
      {"contra of one entry", input("CONTRA", {entry(bank, 5, 0)}), "Contra must have exactly 2 entries"},
      {"contra, first unknown before second wrong", input("CONTRA", {entry("nope", 5, 0), entry(ravi, 0, 5)}),
       "Ledger nope not found"},
      {"contra to a party", input("CONTRA", {entry(cash, 5, 0), entry(ravi, 0, 5)}),
       "Ledger must belong to Cash-in-Hand or Bank Accounts"},
      {"journal of one entry", input("JOURNAL", {entry(rent, 5, 0)}), "Journal needs at least 2 entries"},
      // The status is read from the input's text after the shape, as the
      // engine read it, so a bad one still answers before the balance.
      {"a cancelled status before the balance",
       with(input("RECEIPT", {entry(bank, 500, 0), entry(ravi, 0, 400)}), {{"status", "CANCELLED"}}),
       "Invalid voucher status"},
      {"a status in lower case", with(receipt(500), {{"status", "posted"}}), "Invalid voucher status"},
      {"engine: unbalanced", input("RECEIPT", {entry(bank, 500, 0), entry(ravi, 0, 400)}),
       "Voucher is not balanced: total debit 500 != total credit 400"},
      {"engine: outside the year", with(receipt(500), {{"voucher_date", "2025-04-01"}}),
       "Voucher date is outside the selected financial year"},
      {"engine: unknown party ledger", input("RECEIPT", {entry(bank, 500, 0), entry("ghost", 0, 500)}),
       "Ledger ghost not found"},
      {"allocations short of the amount", receipt(100000, {{{"amount_paise", 60000}}, {{"amount_paise", 30000}}}),
       "Allocations (90000) must add up to the receipt/payment amount (100000)"},
      // Two allocations that would wrap 64 bits are refused one by one.
      {"allocations wrapping 64 bits",
       receipt(1, {{{"amount_paise", INT64_MAX}}, {{"amount_paise", INT64_MAX}}, {{"amount_paise", 3}}}),
       "invalid args `input` for command `create_simple_voucher`: Amount is too large: `amount_paise` is beyond "
       "₹10,00,000 crore"},
      {"the sum passes, the second row is negative", receipt(100, {{{"amount_paise", 150}}, {{"amount_paise", -50}}}),
       "Allocation amount must be positive"},
      {"lower-case unmatched type", receipt(100, {{{"amount_paise", 100}, {"unmatched_reference_type", "advance"}}}),
       "Unmatched allocation type must be ADVANCE or ON_ACCOUNT"},
      {"unknown bill", receipt(100, {{{"against_bill_id", "nope"}, {"amount_paise", 100}}}), "Bill nope not found"},
      {"another party's bill", receipt(100, {{{"against_bill_id", other_bill}, {"amount_paise", 100}}}),
       "Bill " + other_bill + " belongs to another party"},
      // The first row of the call already counts against the bill.
      {"second row over the outstanding",
       receipt(1200, {{{"against_bill_id", bill}, {"amount_paise", 600}}, {{"against_bill_id", bill}, {"amount_paise", 600}}}),
       "Allocation exceeds outstanding bill amount (outstanding 400, requested 600)"},
  };
  // Counted after the bills and the sub-group ledger are planted, so that they are part of the
  // starting point.
  const int64_t before = book_rows();
  // Some allocation cases are built to get past the sum check. 150 - 50 gives the expected 100, so
  // the negative row must be caught by itself. Two times INT64_MAX plus 3 wraps to 1 in 64 bits,
  // which is the receipt's own amount, so the bound on single amounts has to act before anything
  // is added.
  for (const auto& c : cases) {
    EXPECT_EQ(refuse(c.input), c.expected) << c.name;
    // Compared after each case and not once at the end, so a leftover row is reported under the
    // name of the case that wrote it.
    EXPECT_EQ(book_rows(), before) << c.name;
  }
  // Sent through app directly, because this call has to name a company of its own.
  EXPECT_EQ(app.err("create_simple_voucher", {{"companyId", "nope"}, {"input", receipt(5)}}), "Company nope not found");
}

TEST_F(SimpleVouchers, PermissionIsTheTypeAsSentWithPostOnlyForPosted) {
  // A role with CREATE but not POST on receipts saves drafts only.
  log_in_new_user("clerk", insert_role_lacking(app, "RECEIPT", "POST"));
  // With no status the voucher would be posted, so POST is the action asked for. The same input
  // marked DRAFT asks for CREATE, which this role still has.
  EXPECT_EQ(refuse(receipt(500)), "You do not have permission to POST RECEIPT.");
  EXPECT_EQ(create(with(receipt(500), {{"status", "DRAFT"}}))["status"], "DRAFT");
}

TEST(SimpleVoucherGrants, WritesAndListsCheckTheTypeAsSent) {
  // The year id is made up and the entries are empty, so this input could not be posted. The
  // expected permission texts can therefore appear only if the permission check runs before the
  // year and the entries are looked at.
  const json in = {{"voucher_type", "RECEIPT"}, {"financial_year_id", "fy"}, {"voucher_date", "2024-05-10"},
                   {"entries", json::array()}};
  // Each row names the command, the module, the action it must ask for and the arguments. Creating
  // asks for POST or CREATE depending on the status, editing asks for EDIT even though the input
  // has no status, and the list takes its module from the voucherType argument.
  expect_permission_refusals(
      {
          {"create_simple_voucher", "RECEIPT", "POST", Scope::Company, company_args({{"input", in}})},
          {"create_simple_voucher", "RECEIPT", "CREATE", Scope::Company,
           company_args({{"input", with(in, {{"status", "DRAFT"}})}})},
          {"update_simple_voucher", "RECEIPT", "EDIT", Scope::Company, company_args({{"id", "v"}, {"input", in}})},
          {"list_simple_vouchers", "PAYMENT", "VIEW", Scope::Company, company_args({{"voucherType", "PAYMENT"}})},
      },
      company_with_file);
}

TEST_F(SimpleVouchers, ReadsAndCancelCheckTheStoredType) {
  const std::string id = create(receipt(500))["id"];
  // These commands receive an id and no type, so the module they check must come from the stored
  // voucher.
  struct Case {
    const char* command;
    const char* action;
    json args;
  } cases[] = {
      {"get_simple_voucher", "VIEW", {{"id", id}}},
      {"get_voucher_allocations", "VIEW", {{"voucherId", id}}},
      {"get_voucher_freight_charge", "VIEW", {{"voucherId", id}}},
      {"cancel_voucher", "CANCEL", {{"id", id}}},
  };
  for (const auto& c : cases) {
    // A new user for each command, whose role lacks just the action under test, so that a refusal
    // can be put down to that one missing grant.
    log_in_new_user(std::string("user_") + c.command, "OWNER", insert_role_lacking(app, "RECEIPT", c.action));
    EXPECT_EQ(err(c.command, c.args), std::string("You do not have permission to ") + c.action + " RECEIPT.")
        << c.command;
  }
  EXPECT_EQ(text("SELECT status FROM vouchers WHERE id = ?1", {id}), "POSTED");
}

// ---- editing ----

TEST_F(SimpleVouchers, AnEditReplacesTheRowsAndRaisesTheVersion) {
  // The first version puts its 100000 on account. The edit then settles this bill, which shows
  // that the allocations are built again from the new input.
  const std::string bill = sales_bill(ravi, 80000);
  const json first = create(receipt(100000));
  const std::string id = first["id"];
  // Only EDIT is needed, and a draft status in the input is ignored.
  log_in_new_user("editor", insert_role_lacking(app, "RECEIPT", "POST"));
  // 80000 against the bill and 10000 unmatched make up the new amount of 90000.
  json changed = receipt(90000, {{{"against_bill_id", bill}, {"amount_paise", 80000}}, {{"amount_paise", 10000}}});
  changed.update({{"status", "DRAFT"}, {"voucher_date", "2024-06-01"}, {"narration", "part of May"}});
  const json v = update(id, changed);
  EXPECT_EQ(v["id"], id);
  EXPECT_EQ(v["voucher_number"], "RCT/24-25/00001");
  EXPECT_EQ(v["status"], "POSTED");
  EXPECT_EQ(v["version"], 2);
  EXPECT_EQ(v["voucher_date"], "2024-06-01");
  EXPECT_EQ(v["narration"], "part of May");
  EXPECT_EQ(v["created_at"], first["created_at"]);
  // An edit writes new entry rows, so entry ids do not survive it; the voucher's id, number and
  // creation time do. Code that keeps an entry id across an edit would point at nothing.
  EXPECT_NE(v["entries"][0]["id"], first["entries"][0]["id"]);
  EXPECT_EQ(v["entries"][1]["credit_paise"], 90000);
  // Two entries for the receipt and not four: the old pair is gone after the edit.
  EXPECT_EQ(count("SELECT COUNT(*) FROM voucher_entries"), 2 + 2);  // the planted invoice's two
  const json allocations = ok("get_voucher_allocations", {{"voucherId", id}});
  ASSERT_EQ(allocations.size(), 2u);
  EXPECT_EQ(allocations[0]["reference_type"], "AGAINST_REF");
  EXPECT_EQ(allocations[1]["amount_paise"], 10000);
  EXPECT_EQ(audit_rows().back(),
            (AuditRow{"VOUCHER", id, "VOUCHER_UPDATED", "RECEIPT RCT/24-25/00001 updated", "editor"}));
  // This edit sends no allocations and is accepted as well. The version goes up by one with each
  // edit, from 1 to 3 after two of them.
  EXPECT_EQ(update(id, receipt(90000))["version"], 3);
}

TEST_F(SimpleVouchers, EditRefusalsLeaveTheVoucherAsItWas) {
  const std::string id = create(receipt(100000))["id"];
  const std::string draft = create(with(receipt(500), {{"status", "DRAFT"}}))["id"];
  // The second year has to exist, and the case that uses it dates the voucher inside it. Otherwise
  // an unknown year or a date outside the year would answer before the rule against moving a
  // voucher.
  const std::string other_year = new_uuid_v4();
  app.exec("INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, created_at)"
           " VALUES (?1, ?2, '2025-04-01', '2026-03-31', 0, ?3)",
           {other_year, company_id, now_rfc3339()});
  struct Case {
    const char* name;
    std::string id;
    json input;
    std::string expected;
  } cases[] = {
      {"a draft", draft, receipt(500), "Posted voucher " + draft + " not found"},
      {"unknown id", "nope", receipt(500), "Posted voucher nope not found"},
      {"another type", id, input("PAYMENT", {entry(rent, 500, 0), entry(bank, 0, 500)}),
       "Voucher type cannot be changed while editing"},
      {"another year", id, with(receipt(500), {{"financial_year_id", other_year}, {"voucher_date", "2025-05-01"}}),
       "Voucher cannot be moved to a different financial year while editing"},
      {"shape first", id, input("RECEIPT", {entry(bank, 5, 0)}), "Receipt must have exactly 2 entries"},
      {"allocations", id, receipt(500, {{{"amount_paise", 400}}}),
       "Allocations (400) must add up to the receipt/payment amount (500)"},
  };
  // The posted voucher is compared after each case, including those aimed at the draft or at an
  // unknown id.
  const std::string before = get_body(id);
  for (const auto& c : cases) {
    EXPECT_EQ(refuse_update(c.id, c.input), c.expected) << c.name;
    EXPECT_EQ(get_body(id), before) << c.name;
  }
  // Marked after the loop, so that the cases above run without this guard in their way.
  exec("UPDATE voucher_entries SET reconciliation_status = 'RECONCILED' WHERE voucher_id = ?1", {id});
  EXPECT_EQ(refuse_update(id, receipt(500)),
            "This voucher has a bank-reconciled entry. Un-reconcile it before cancelling or editing.");
}

TEST_F(SimpleVouchers, AnEditIsRefusedWhenTheOldOrTheNewDateIsLocked) {
  // Regression: only the new date was compared, so a voucher could be moved
  // out of a locked period.
  const std::string id = create(receipt(100000))["id"];  // 2024-05-10
  // The lock date itself counts as locked, so a voucher dated on that day is closed to editing.
  exec("INSERT INTO accounting_settings (id, lock_date) VALUES (1, '2024-05-10')");
  const std::string locked =
      "Voucher date is on or before the accounting lock date (2024-05-10) \u2014 an Owner/Admin must move or clear "
      "the lock date first";
  // The new date is open and the old one is locked, so the refusal must come from the stored date.
  EXPECT_EQ(refuse_update(id, with(receipt(500), {{"voucher_date", "2024-06-01"}})), locked);
  // One day earlier frees the voucher's own date of 2024-05-10. The next edit then fails on its
  // new date alone, which falls on the lock date.
  exec("UPDATE accounting_settings SET lock_date = '2024-05-09'");
  EXPECT_EQ(refuse_update(id, with(receipt(500), {{"voucher_date", "2024-05-09"}})),
            "Voucher date is on or before the accounting lock date (2024-05-09) \u2014 an Owner/Admin must move or "
            "clear the lock date first");
  // Old and new date are both one day after the lock, so the edit passes. Version 2 also shows
  // that the two refused edits did not raise it.
  EXPECT_EQ(update(id, receipt(500))["version"], 2);
}

// ---- reads ----

// A contra list showed only numbers and amounts, so a transfer that ran the
// wrong way could not be seen there: each row names where the money came
// from (the credit) and where it went (the debit), paged or whole.
TEST_F(SimpleVouchers, AContraRowNamesWhereTheMoneyLeftAndWhereItWent) {
  const std::string cash = ledger_id("Cash");
  // The bank is debited and the cash credited, so the money runs from Cash to HDFC Current.
  create(input("CONTRA", {entry(bank, 2000000, 0), entry(cash, 0, 2000000)}));
  const json whole = ok("list_simple_vouchers", {{"voucherType", "CONTRA"}});
  // The paged read wraps its rows in an object while the plain list is a bare array. Taking out
  // "rows" lets the loop below put both through the same checks.
  const json page = ok("list_simple_vouchers_page",
                       {{"voucherType", "CONTRA"}, {"filter", json::object()}, {"page", {{"limit", 10}}}})["rows"];
  for (const json& rows : {whole, page}) {
    ASSERT_EQ(rows.size(), 1u) << rows;
    EXPECT_EQ(rows[0]["from_ledger_name"], "Cash");
    EXPECT_EQ(rows[0]["to_ledger_name"], "HDFC Current");
  }
}

TEST_F(SimpleVouchers, ListsEveryStatusNewestFirstWithDebitTotals) {
  // The first and third receipts share the date 2024-05-10 and the second is dated 2024-07-01. The
  // expected order is therefore the second, then the third, then the first: by date, and on the
  // same date the one created later comes first.
  const std::string a = create(receipt(100))["id"];
  const std::string b = create(with(receipt(200), {{"voucher_date", "2024-07-01"}}))["id"];
  const std::string c = create(with(receipt(300), {{"status", "DRAFT"}}))["id"];
  // Cancelled before the list is read, to show that a cancelled voucher keeps its place there next
  // to the draft.
  ok("cancel_voucher", {{"id", a}});
  const json list = ok("list_simple_vouchers", {{"voucherType", "RECEIPT"}});
  ASSERT_EQ(list.size(), 3u);
  // The whole row is compared, so a field added to the list must be added here too. The total is
  // the debit side alone, 200 and not 400, and the party stands as the source because a receipt
  // credits it.
  EXPECT_EQ(list[0], (json{{"id", b},
                           {"voucher_type", "RECEIPT"},
                           {"voucher_number", "RCT/24-25/00002"},
                           {"voucher_date", "2024-07-01"},
                           {"status", "POSTED"},
                           {"from_ledger_name", "Ravi Stores"},
                           {"to_ledger_name", "HDFC Current"},
                           {"total_paise", 200}}));
  EXPECT_EQ(list[1]["id"], c);
  EXPECT_EQ(list[1]["status"], "DRAFT");
  EXPECT_EQ(list[2]["id"], a);
  EXPECT_EQ(list[2]["status"], "CANCELLED");
  EXPECT_TRUE(ok("list_simple_vouchers", {{"voucherType", "PAYMENT"}}).empty());
}

TEST_F(SimpleVouchers, ReadsCheckViewOfTheVoucherModuleAndRefuseOtherTypes) {
  const std::string id = create(receipt(500))["id"];
  EXPECT_EQ(ok("get_simple_voucher", {{"id", id}})["voucher_number"], "RCT/24-25/00001");
  EXPECT_EQ(err("get_simple_voucher", {{"id", "nope"}}), "Voucher not found");
  EXPECT_EQ(err("list_simple_vouchers", {{"voucherType", "STOCK_JOURNAL"}}),
            "You do not have permission to VIEW STOCK_JOURNAL.");
  // Posted through the engine, since the simple voucher commands do not take this type. The read
  // finds the stored type and refuses it in the same words as the list.
  const std::string stock_id = post(stock("PURCHASE_IN", 1000)).header.id;
  EXPECT_EQ(err("get_simple_voucher", {{"id", stock_id}}), "You do not have permission to VIEW STOCK_JOURNAL.");
  // Nothing to show for an unknown voucher, and nothing to leak either.
  EXPECT_EQ(ok("get_voucher_allocations", {{"voucherId", "nope"}}), json::array());
  // A receipt without a freight charge gives null, not an error.
  EXPECT_TRUE(ok("get_voucher_freight_charge", {{"voucherId", id}}).is_null());
}

// ---- cancelling ----

TEST_F(SimpleVouchers, CancelKeepsTheVoucherAndRemovesItsBillRows) {
  const json v = create(receipt(100000));
  const std::string id = v["id"];
  EXPECT_TRUE(ok("cancel_voucher", {{"id", id}}).is_null());
  const json after = ok("get_simple_voucher", {{"id", id}});
  EXPECT_EQ(after["status"], "CANCELLED");
  EXPECT_EQ(after["voucher_number"], "RCT/24-25/00001");
  // Cancelling leaves the version alone, unlike an edit, which raises it.
  EXPECT_EQ(after["version"], 1);
  EXPECT_EQ(after["entries"].size(), 2u);
  // The on-account row is deleted, while the voucher and its two entries stay readable. Bill
  // balances thus no longer see the cancelled receipt.
  EXPECT_EQ(count("SELECT COUNT(*) FROM bill_allocations"), 0);
  EXPECT_EQ(audit_rows().back(),
            (AuditRow{"VOUCHER", id, "VOUCHER_CANCELLED", "RECEIPT RCT/24-25/00001 cancelled", "asha"}));
  // Twice: the command's checks pass, the transaction does not.
  EXPECT_EQ(err("cancel_voucher", {{"id", id}}), "Posted voucher " + id + " not found");
  // The cancelled voucher keeps 00001, so the next receipt gets 00002 and the number is not given
  // out twice.
  EXPECT_EQ(create(receipt(5))["voucher_number"], "RCT/24-25/00002");
}

TEST_F(SimpleVouchers, CancelGatesInTheirOrder) {
  // From the lock date on, the test works backwards through the gates. Each step adds a fault on
  // top of the earlier ones, and the answer changes to the new one, which proves that its gate is
  // checked earlier. Read from the end, the order is team client, login, permission, year found,
  // year closed, lock date.
  const std::string id = create(receipt(500))["id"];  // 2024-05-10
  const std::string stock_id = post(stock("PURCHASE_IN", 1000)).header.id;
  const std::string draft = create(with(receipt(5), {{"status", "DRAFT"}}))["id"];
  auto cancel = [&](const std::string& v) { return err("cancel_voucher", {{"id", v}}); };

  EXPECT_EQ(cancel("nope"), "Voucher not found");
  // The stored type is the module, whatever the role.
  EXPECT_EQ(cancel(stock_id), "You do not have permission to CANCEL STOCK_JOURNAL.");
  EXPECT_EQ(cancel(draft), "Posted voucher " + draft + " not found");

  exec("INSERT INTO accounting_settings (id, lock_date) VALUES (1, '2024-05-10')");
  EXPECT_EQ(cancel(id), "This voucher cannot be deleted because the accounting period is locked.");
  // The lock date is still in place, so this answer shows that the closed year is checked before
  // it.
  app.exec("UPDATE financial_years SET is_closed = 1 WHERE id = ?1", {year_id});
  EXPECT_EQ(cancel(id), "This voucher cannot be deleted because the financial year is closed.");
  // The voucher now points at a year that does not exist, and the lookup fails before the closed
  // flag can be read.
  exec("UPDATE vouchers SET financial_year_id = 'gone' WHERE id = ?1", {id});
  EXPECT_EQ(cancel(id), "Financial year not found");

  log_in_new_user("viewer", "VIEWER");
  EXPECT_EQ(cancel(id), "You do not have permission to CANCEL RECEIPT.");
  app.log_out();
  EXPECT_EQ(cancel(id), "Authentication required.");

  {
    // The inner block ends the hold on the master database before the next command runs.
    auto m = app.state().master.lock();
    ASSERT_TRUE(write_app_setting(*m, "team.mode", "TEAM"));
  }
  // A team client is refused before anything is looked at.
  EXPECT_EQ(app.err("cancel_voucher", {{"companyId", "nope"}, {"id", "nope"}}),
            "Server connection is required to post this voucher.");
  // The same gate stands in front of creating. Without it, the unknown company would have
  // answered, as it does in the refusal test.
  EXPECT_EQ(app.err("create_simple_voucher", {{"companyId", "nope"}, {"input", receipt(5)}}),
            "Server connection is required to post this voucher.");
}

TEST_F(SimpleVouchers, CancelOnTheDayAfterTheLockDate) {
  // The voucher is dated 2024-05-10, the first open day after the lock, so cancelling must pass.
  const std::string id = create(receipt(500))["id"];
  exec("INSERT INTO accounting_settings (id, lock_date) VALUES (1, '2024-05-09')");
  EXPECT_TRUE(ok("cancel_voucher", {{"id", id}}).is_null());
}

TEST_F(SimpleVouchers, ChangeGuardsInTheirOrder) {
  const std::string bill = sales_bill(ravi, 1000);
  const std::string invoice = *text("SELECT source_voucher_id FROM bill_allocations WHERE id = ?1", {bill});
  // A second voucher to own the settling row. The guard looks for allocations made by other
  // vouchers, so a row of the invoice itself would not show it.
  const std::string other = add_voucher("RECEIPT", "R/1", "2024-05-02");
  const std::string now = now_rfc3339();
  // The guards are listed in the order they are checked, each with a function that plants its
  // obstacle and the text it must then give.
  struct Guard {
    const char* name;
    std::function<void()> plant;
    std::string expected;
  } guards[] = {
      {"statutory document",
       [&] {
         // No status is given, so the column's default applies and the record counts as active, in
         // contrast to the cancelled one planted further down.
         exec("INSERT INTO eway_bill_records (id, company_id, source_voucher_id, provider, eway_bill_number,"
              " generated_at, created_at) VALUES ('ew', ?1, ?2, 'P', 'EW1', ?3, ?3)",
              {company_id, invoice, now});
       },
       "This voucher has an active statutory document (e-Invoice/e-Way Bill). Cancel that document first."},
      {"delivery note",
       [&] {
         // The note is tied to the invoice through converted_voucher_id, which marks the invoice
         // as made from it.
         exec("INSERT INTO delivery_notes (id, company_id, financial_year_id, voucher_id, delivery_note_number,"
              " delivery_date, customer_ledger_id, converted_voucher_id, created_at, updated_at)"
              " VALUES ('dn', ?1, 'fy', ?2, 'DN1', '2024-05-01', ?3, ?2, ?4, ?4)",
              {company_id, invoice, ravi, now});
       },
       "This voucher was generated from a delivery/receipt note and cannot be changed without breaking that "
       "document link."},
      {"another voucher settles its bill",
       [&] {
         // Only 100 of the bill's 1000 is settled, so a part payment is enough to block the
         // invoice.
         exec("INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference,"
              " source_voucher_id, against_bill_id, amount_paise, created_at)"
              " VALUES ('ar', ?1, ?2, 'AGAINST_REF', 'INV/1', ?3, ?4, 100, ?5)",
              {company_id, ravi, other, bill, now});
       },
       "This invoice has payment/receipt allocations against it. Cancel/edit those dependent vouchers first."},
      {"reconciled entry",
       [&] { exec("UPDATE voucher_entries SET reconciliation_status = 'RECONCILED' WHERE voucher_id = ?1", {invoice}); },
       "This voucher has a bank-reconciled entry. Un-reconcile it before cancelling or editing."},
  };
  // An e-Way Bill that is no longer GENERATED blocks nothing.
  exec("INSERT INTO eway_bill_records (id, company_id, source_voucher_id, provider, eway_bill_number, generated_at,"
       " created_at, status) VALUES ('old', ?1, ?2, 'P', 'EW0', ?3, ?3, 'CANCELLED')",
       {company_id, invoice, now});
  // Planted last first, so each guard added must win over every later one.
  for (auto g = std::rbegin(guards); g != std::rend(guards); ++g) {
    // The obstacles pile up. The reconciled entry is planted first and answers alone; the
    // settlement comes next and must answer although the entry is still reconciled, and so on up
    // to the statutory document, which wins over the other three.
    g->plant();
    EXPECT_EQ(err("cancel_voucher", {{"id", invoice}}), g->expected) << g->name;
  }
  EXPECT_EQ(text("SELECT status FROM vouchers WHERE id = ?1", {invoice}), "POSTED");
}

TEST_F(SimpleVouchers, AGuardWhoseQueryFailsRefuses) {
  const std::string id = create(receipt(500))["id"];
  // With the table gone, the guard that reads it fails. That must stop the cancellation with the
  // database error and not be taken as "nothing found".
  exec("DROP TABLE tax_deductions");
  EXPECT_EQ(err("cancel_voucher", {{"id", id}}), kDbText);
  EXPECT_EQ(text("SELECT status FROM vouchers WHERE id = ?1", {id}), "POSTED");
  // The receipt's on-account row is still there, so the failed cancel did not leave the voucher
  // posted with its bill rows removed.
  EXPECT_EQ(count("SELECT COUNT(*) FROM bill_allocations"), 1);
}

TEST_F(SimpleVouchers, AnInvoiceSettledByAReceiptCancelsOnceTheReceiptIsCancelled) {
  const std::string bill = sales_bill(ravi, 1000);
  const std::string invoice = *text("SELECT source_voucher_id FROM bill_allocations WHERE id = ?1", {bill});
  // Settles 400 of 1000, this time through the command and not by planted rows.
  const std::string receipt_id = create(receipt(400, {{{"against_bill_id", bill}, {"amount_paise", 400}}}))["id"];
  EXPECT_EQ(err("cancel_voucher", {{"id", invoice}}),
            "This invoice has payment/receipt allocations against it. Cancel/edit those dependent vouchers first.");
  // Cancelling the receipt deletes the row that settles the bill, and with it the invoice's
  // obstacle. The order matters: receipt first, invoice second.
  ok("cancel_voucher", {{"id", receipt_id}});
  EXPECT_TRUE(ok("cancel_voucher", {{"id", invoice}}).is_null());
  // Zero means that the invoice's own NEW_REF row went as well, so a cancelled invoice leaves no
  // open bill to settle.
  EXPECT_EQ(count("SELECT COUNT(*) FROM bill_allocations"), 0);
}

// ---- input records ----

// Two receipts of 2^63-1 paise were once accepted, and the trial balance
// failed for good from then on.
TEST_F(SimpleVouchers, AmountsAreBoundedAtTenLakhCroreAndTheBooksStillAddUp) {
  // In paise: 10^15 paise are 10^13 rupees, and ten lakh crore is 10^6 times 10^7, the same
  // figure. The bound itself is accepted and one paisa more is refused.
  constexpr int64_t kMax = 1'000'000'000'000'000;
  const std::string too_large = "invalid args `input` for command `create_simple_voucher`: Amount is too large: ";
  // The bound applies to the size of an amount whatever its sign, so -kMax - 1 is refused as too
  // large. It is checked while the input is decoded, ahead of the balance and the allocation sum,
  // which is why the unbalanced cases give this text.
  struct Case {
    const char* name;
    json input;
    std::string expected;  // empty: accepted
  } cases[] = {
      {"a debit at the bound", receipt(kMax), ""},
      {"a debit one paisa over", input("RECEIPT", {entry(bank, kMax + 1, 0), entry(ravi, 0, kMax + 1)}),
       too_large + "`debit_paise` is beyond ₹10,00,000 crore"},
      {"a credit one paisa over", input("RECEIPT", {entry(bank, kMax, 0), entry(ravi, 0, kMax + 1)}),
       too_large + "`credit_paise` is beyond ₹10,00,000 crore"},
      {"a negative amount over the bound", input("JOURNAL", {entry(rent, -kMax - 1, 0), entry(ravi, 0, 5)}),
       too_large + "`debit_paise` is beyond ₹10,00,000 crore"},
      {"an allocation one paisa over", receipt(kMax, {{{"amount_paise", kMax + 1}}}),
       too_large + "`amount_paise` is beyond ₹10,00,000 crore"},
      {"the largest 64-bit amount", receipt(INT64_MAX), too_large + "`debit_paise` is beyond ₹10,00,000 crore"},
  };
  for (const auto& c : cases) {
    if (c.expected.empty())
      EXPECT_EQ(create(c.input)["status"], "POSTED") << c.name;
    else
      EXPECT_EQ(refuse(c.input), c.expected) << c.name;
  }
  // More of the largest amounts than any business posts on one ledger still
  // add up, in the trial balance and the balance sheet alike.
  for (int i = 0; i < 20; ++i) create(receipt(kMax));
  const json tb = ok("get_trial_balance", {{"asOfDate", nullptr}});
  // One receipt at the bound was accepted in the table and the loop adds 20, which makes 21 times
  // 10^15 paise, or 2.1 * 10^16. A signed 64-bit total holds about 9.2 * 10^18, so there is ample
  // room.
  EXPECT_EQ(tb["total_debit_paise"], 21 * kMax);
  EXPECT_TRUE(tb["is_balanced"]);
  EXPECT_TRUE(ok("get_balance_sheet", {{"asOfDate", "2025-03-31"}, {"periodFromDate", "2024-04-01"}})
                  .contains("total_assets_paise"));
}

TEST_F(SimpleVouchers, InputRecordTextsAndForms) {
  const std::string prefix = "invalid args `input` for command `create_simple_voucher`: ";
  auto decode_refusal = [&](const json& in) { return refuse(in); };
  // The type is sent under a camelCase key. The record knows voucher_type alone, so the field
  // counts as missing and no alias is tried.
  json no_type = receipt(5);
  no_type.erase("voucher_type");
  no_type["voucherType"] = "RECEIPT";
  EXPECT_EQ(decode_refusal(no_type), prefix + "missing field `voucher_type`");
  // A nested missing field is met while taking keys, before the record's own.
  json nested = no_type;
  nested["entries"][1].erase("ledger_id");
  EXPECT_EQ(decode_refusal(nested), prefix + "missing field `ledger_id`");
  // The missing amount would have been zero, but it is still required; the decoder does not fill
  // it in.
  json one_amount = receipt(5);
  one_amount["entries"][0].erase("credit_paise");
  EXPECT_EQ(decode_refusal(one_amount), prefix + "missing field `credit_paise`");
  // The status may be left out, but an explicit null is not the same as leaving it out and is
  // refused. The allocations below follow the same rule.
  json null_status = receipt(5);
  null_status["status"] = nullptr;
  EXPECT_EQ(decode_refusal(null_status), prefix + "invalid type: null, expected a string");
  json null_allocations = receipt(5);
  null_allocations["allocations"] = nullptr;
  EXPECT_EQ(decode_refusal(null_allocations), prefix + "invalid type: null, expected a sequence");
  // Three elements are sent, yet the text says 7. In the array form the places after the date can
  // fall back to defaults up to the status; the entries, at index 7 counted from zero, cannot. The
  // length reported is the index of the first required element that is absent, not the number
  // received.
  EXPECT_EQ(decode_refusal(json::array({"RECEIPT", year_id, "2024-05-10"})),
            prefix + "invalid length 7, expected struct NewSimpleVoucherInput with 9 elements");
  // An empty allocation fails at index 0: the bill id may be left out of an object, but in an
  // array its place must be filled, if only with null.
  EXPECT_EQ(decode_refusal(receipt(5, json::array({json::array()}))),
            prefix + "invalid length 0, expected struct AllocationInput with 3 elements");

  // The array forms, each as short as allowed.
  const json positional = json::array({"RECEIPT", year_id, "2024-05-10", nullptr, nullptr, "by array", "POSTED",
                                       json::array({json::array({bank, 500, 0}), json::array({ravi, 0, 500})}),
                                       json::array({json::array({nullptr, 500})})});
  // The entries and the allocation are arrays too. The allocation gives null and 500 and stops
  // there, so its third element falls back to ON_ACCOUNT, as the last check confirms.
  const json v = create(positional);
  EXPECT_EQ(v["narration"], "by array");
  EXPECT_EQ(ok("get_voucher_allocations", {{"voucherId", v["id"]}})[0]["reference_type"], "ON_ACCOUNT");
}

}  // namespace
}  // namespace korva::testing
