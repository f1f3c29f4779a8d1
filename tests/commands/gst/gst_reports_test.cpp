// The GST report commands through the dispatcher: the four registers with
// the classification rules of a register row, the HSN/SAC summary's rounding
// and split, the liability summary, the GSTR-1 portal preview with its checks
// in order, and the permission each command needs.
#include "commands/gst/gst_reports.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/books_fixture.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;

// Shared by the customer and the supplier, and by the company in the portal tests, so a GSTIN in a
// reply does not by itself tell whose it is.
constexpr const char* kGstin = "27AAACR5055K1Z5";

// One ledger entry of a voucher, in paise. The cases fill one side and leave the other at 0, and
// nothing here checks that a voucher's lines balance.
struct Line {
  std::string ledger;
  int64_t debit = 0;
  int64_t credit = 0;
};

class GstReports : public BooksTest {
 protected:
  // The base set-up goes first because the ledgers are looked up by name in the books it prepares.
  // The customer sits in Maharashtra and the supplier in Karnataka, which gives tests one party on
  // each side of the state border once the company's state is set to Maharashtra.
  void SetUp() override {
    BooksTest::SetUp();
    sales = ledger_id("Sales");
    purchase = ledger_id("Purchase");
    out_cgst = ledger_id("Output CGST");
    out_sgst = ledger_id("Output SGST");
    out_igst = ledger_id("Output IGST");
    in_cgst = ledger_id("Input CGST");
    in_sgst = ledger_id("Input SGST");
    in_igst = ledger_id("Input IGST");
    round_off = ledger_id("Round Off");
    cash = ledger_id("Cash");
    customer = add_party("Kaveri Stores", "CUSTOMER", kGstin, "Maharashtra");
    supplier = add_party("Deccan Supplies", "SUPPLIER", kGstin, "Karnataka", "Sundry Creditors");
  }

  // GSTIN and state are written straight into the row, so values such as a GSTIN of three spaces
  // can be stored. A missing optional is stored as NULL.
  std::string add_party(const std::string& name, const std::string& type, const std::optional<std::string>& gstin,
                        const std::optional<std::string>& state, const std::string& group = "Sundry Debtors") {
    const std::string id = add_ledger(name, group, type);
    exec("UPDATE ledgers SET gstin = ?2, state = ?3 WHERE id = ?1", {id, gstin, state});
    return id;
  }

  // A voucher with its entries in line order.
  std::string doc(const std::string& type, const std::string& number, const std::vector<Line>& lines,
                  const std::optional<std::string>& place = std::nullopt, const std::string& date = "2024-05-10",
                  const std::string& status = "POSTED") {
    const std::string v = add_voucher(type, number, date, status);
    exec("UPDATE vouchers SET place_of_supply = ?2 WHERE id = ?1", {v, place});
    // The position in the vector becomes the entry's line order. Tests depend on it where two
    // party lines have equal amounts and the earlier one must win.
    for (size_t i = 0; i < lines.size(); ++i)
      add_entry(v, lines[i].ledger, lines[i].debit, lines[i].credit, std::nullopt, static_cast<int>(i));
    return v;
  }

  // Each case of a table starts from books without vouchers.
  void clear_vouchers() {
    // Lines and entries refer to their voucher, so they are deleted first and the vouchers last.
    exec("DELETE FROM voucher_inventory_lines");
    exec("DELETE FROM voucher_entries");
    exec("DELETE FROM vouchers");
  }

  // A plain intrastate invoice of 1,000.00 + 18% to the customer.
  std::string sale(const std::string& number, const std::string& date = "2024-05-10") {
    // In paise, 118000 = 100000 + 9000 + 9000. No place of supply is set, so reports have to take
    // it from the customer.
    return doc("SALES", number,
               {{customer, 118000, 0}, {sales, 0, 100000}, {out_cgst, 0, 9000}, {out_sgst, 0, 9000}}, std::nullopt,
               date);
  }

  // The default range is the financial year 2024-25, which contains the default voucher date of
  // 2024-05-10.
  json range(const std::string& from = "2024-04-01", const std::string& to = "2025-03-31") {
    return {{"fromDate", from}, {"toDate", to}};
  }
  json register_of(const std::string& command, const std::string& from = "2024-04-01",
                   const std::string& to = "2025-03-31") {
    return ok(command, range(from, to));
  }
  // ASSERT cannot be used in a function that returns a value, so a wrong count is recorded with
  // EXPECT. Without any row an empty object is returned in place of reading past the end.
  json only_row(const std::string& command) {
    const json rows = register_of(command);
    EXPECT_EQ(rows.size(), 1u) << rows.dump();
    return rows.empty() ? json::object() : rows[0];
  }

  std::string sales, purchase, out_cgst, out_sgst, out_igst, in_cgst, in_sgst, in_igst, round_off, cash;
  std::string customer, supplier;
};

// ---- registers ----

TEST_F(GstReports, SalesRegisterRowCarriesItsSeventeenFieldsInOrder) {
  // The customer owes 1,180.40: 1,000.00 of goods, 90.00 of each tax and 0.40 of round-off. The
  // round-off is shown as debit less credit, so a credit of 40 appears as -40 in the row although
  // it raises the total.
  const std::string v = doc("SALES", "SI/1",
                            {{customer, 118040, 0}, {sales, 0, 100000}, {out_cgst, 0, 9000}, {out_sgst, 0, 9000},
                             {round_off, 0, 40}},
                            "Maharashtra");
  const Reply reply = app.call("get_gst_sales_register", with_company(range()));
  ASSERT_TRUE(reply.ok) << reply.body;
  // The reply is compared as text because parsing it would lose the order of the keys, which is
  // part of what is checked.
  EXPECT_EQ(reply.body, R"([{"voucher_id":")" + v +
                            R"(","voucher_number":"SI/1","voucher_date":"2024-05-10","party_name":"Kaveri Stores",)"
                            R"("gstin":"27AAACR5055K1Z5","place_of_supply":"Maharashtra","taxable_paise":100000,)"
                            R"("non_taxable_paise":0,)"
                            R"("cgst_paise":9000,"sgst_paise":9000,"igst_paise":0,"round_off_paise":-40,)"
                            R"("total_paise":118040,"classification":"B2B","is_intrastate":true,)"
                            R"("is_interstate":false,"is_purchase_side":false}])");
}

TEST_F(GstReports, PartyLineIsChosenByTypeThenAmountThenLineOrder) {
  const std::string second = add_party("Second Customer", "CUSTOMER", std::nullopt, "Goa");
  struct Case {
    const char* name;
    std::vector<Line> lines;
    std::string party;
    int64_t total;
  };
  // The total is the amount of the chosen party line, not the sum of the voucher. In the second
  // case the debits come to 318000, but the customer's line is chosen over the larger cash line,
  // and so the total is 118000.
  const std::vector<Case> cases = {
      {"a cash sale takes the cash ledger", {{cash, 11800, 0}, {sales, 0, 10000}, {out_igst, 0, 1800}}, "Cash", 11800},
      {"a party ledger beats a larger non-party one",
       {{cash, 200000, 0}, {customer, 118000, 0}, {sales, 0, 300000}, {out_igst, 0, 18000}},
       "Kaveri Stores",
       118000},
      {"the larger of two parties", {{customer, 100, 0}, {second, 900, 0}, {sales, 0, 1000}}, "Second Customer", 900},
      {"equal amounts keep the earlier entry", {{second, 500, 0}, {customer, 500, 0}, {sales, 0, 1000}},
       "Second Customer", 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case uses the number SI/1 again and expects exactly one row, so the vouchers of the
    // case before must go first.
    clear_vouchers();
    doc("SALES", "SI/1", c.lines);
    const json row = only_row("get_gst_sales_register");
    EXPECT_EQ(row["party_name"], c.party);
    EXPECT_EQ(row["total_paise"], c.total);
  }
}

TEST_F(GstReports, EarlierEntryIsTheLowerLineOrderNotTheFirstInserted) {
  const std::string second = add_party("Second Customer", "CUSTOMER", std::nullopt, "Goa");
  const std::string v = add_voucher("SALES", "SI/1", "2024-05-10");
  // The customer is inserted first but has line order 2, and the other party is inserted last with
  // line order 1. Both owe 500, so the amount cannot decide, and a choice by insertion would give
  // the wrong name.
  add_entry(v, customer, 500, 0, std::nullopt, 2);
  add_entry(v, sales, 0, 1000, std::nullopt, 0);
  add_entry(v, second, 500, 0, std::nullopt, 1);
  EXPECT_EQ(only_row("get_gst_sales_register")["party_name"], "Second Customer");
}

TEST_F(GstReports, EntriesAreClassifiedInOrderAndOnlyTheLineSideCounts) {
  // A tax ledger under Duties & Taxes whose name holds "cgst" in lower case
  // joins the CGST set; a debit on the sales ledger is not subtracted.
  const std::string payable = add_ledger("cgst payable", "Duties & Taxes", "NONE");
  // CGST is 9000 although nothing is on Output CGST: it comes from the added ledger. The voucher
  // carries IGST as well, so both state flags are true; they do not exclude each other. The
  // round-off is a debit here and gives +40, where a credit gives a negative figure.
  doc("SALES", "SI/1",
      {{customer, 120000, 0}, {sales, 0, 100000}, {sales, 500, 0}, {payable, 0, 9000}, {out_sgst, 0, 9000},
       {out_igst, 0, 2500}, {round_off, 40, 0}});
  const json row = only_row("get_gst_sales_register");
  EXPECT_EQ(row["taxable_paise"], 100000);
  EXPECT_EQ(row["cgst_paise"], 9000);
  EXPECT_EQ(row["sgst_paise"], 9000);
  EXPECT_EQ(row["igst_paise"], 2500);
  EXPECT_EQ(row["round_off_paise"], 40);
  EXPECT_EQ(row["is_intrastate"], true);
  EXPECT_EQ(row["is_interstate"], true);
}

TEST_F(GstReports, ClassificationAndPlaceOfSupplyFollowThePartyWhenTheVoucherHasNone) {
  const std::string spaces = add_party("Spaces Gstin", "CUSTOMER", "   ", std::nullopt);
  struct Case {
    const char* name;
    std::string party;
    std::optional<std::string> place;
    json gstin, classification, place_of_supply;
  };
  // Trimming is used to decide but not to change what is returned. A GSTIN of spaces counts as
  // none, hence B2C, yet comes back as three spaces. A place of only spaces falls back to the
  // party's state, while " Goa " is a real place and keeps its spaces.
  const std::vector<Case> cases = {
      {"GSTIN of spaces is B2C, kept as stored", spaces, "Goa", "   ", "B2C", "Goa"},
      {"blank place of supply takes the party's state", customer, "  ", kGstin, "B2B", "Maharashtra"},
      {"no place of supply and a party without state", spaces, std::nullopt, "   ", "B2C", nullptr},
      {"the voucher's place is returned untrimmed", customer, " Goa ", kGstin, "B2B", " Goa "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear_vouchers();
    doc("SALES", "SI/1", {{c.party, 1000, 0}, {sales, 0, 1000}}, c.place);
    const json row = only_row("get_gst_sales_register");
    EXPECT_EQ(row["gstin"], c.gstin);
    EXPECT_EQ(row["classification"], c.classification);
    EXPECT_EQ(row["place_of_supply"], c.place_of_supply);
    // Both flags are false in all four cases, even where the place is another state than the
    // customer's: they follow the tax entries, and these vouchers have none.
    EXPECT_EQ(row["is_intrastate"], false);
    EXPECT_EQ(row["is_interstate"], false);
  }
}

TEST_F(GstReports, OnlyPostedVouchersWithAPartyLineInTheRangeMakeRowsInDateNumberIdOrder) {
  // SI/2 has the earlier date and the higher number, so the expected order below shows that the
  // date is compared before the number.
  sale("SI/2", "2024-06-01");
  sale("SI/1", "2024-06-30");  // on the to date
  sale("SI/3", "2024-07-01");  // after it
  sale("SI/0", "2024-05-31");  // before the from date
  doc("SALES", "SI/9", {{customer, 1000, 0}, {sales, 0, 1000}}, std::nullopt, "2024-06-10", "DRAFT");
  doc("SALES", "SI/8", {{customer, 1000, 0}, {sales, 0, 1000}}, std::nullopt, "2024-06-10", "CANCELLED");
  // SI/7 is posted and within the range, but it has no entry on a party or cash ledger, so no row
  // can be built from it.
  doc("SALES", "SI/7", {{sales, 1000, 0}, {out_cgst, 0, 500}, {round_off, 0, 500}}, std::nullopt, "2024-06-10");
  doc("JOURNAL", "JV/1", {{customer, 1000, 0}, {sales, 0, 1000}}, std::nullopt, "2024-06-10");
  std::vector<std::string> numbers;
  for (const json& r : register_of("get_gst_sales_register", "2024-06-01", "2024-06-30"))
    numbers.push_back(r["voucher_number"]);
  EXPECT_EQ(numbers, (std::vector<std::string>{"SI/2", "SI/1"}));
  // A reversed or malformed range matches nothing and is not an error.
  EXPECT_EQ(register_of("get_gst_sales_register", "2024-07-01", "2024-06-01"), json::array());
  // The from date is not parsed. As text, "n" sorts after "2", so no voucher date lies between the
  // two bounds and the list is empty.
  EXPECT_EQ(register_of("get_gst_sales_register", "not a date", "2024-06-30"), json::array());
}

TEST_F(GstReports, PurchaseRegisterFallsBackToExpensesOnlyForATaxedVoucher) {
  // Both ledgers are in the same group, so the group is not what tells freight from rent. Here the
  // freight is a bare ledger entry; freight entered as a charge of a purchase invoice does count,
  // as a later test shows.
  const std::string rent = add_ledger("Office Rent", "Indirect Expenses", "NONE");
  const std::string freight = add_ledger("Freight Inward", "Indirect Expenses", "NONE");
  struct Case {
    const char* name;
    std::vector<Line> lines;
    int64_t taxable;
  };
  // The rent of 10000 counts in the first case because 900 + 900 of input tax stands beside it. In
  // the last case the tax of 5400 is 18% of 30000, yet the taxable value is just the 20000 on the
  // purchase ledger: the expense is a fallback and is not added on top.
  const std::vector<Case> cases = {
      {"an expense with tax", {{rent, 10000, 0}, {in_cgst, 900, 0}, {in_sgst, 900, 0}, {supplier, 0, 11800}}, 10000},
      {"the same without tax", {{rent, 10000, 0}, {supplier, 0, 10000}}, 0},
      {"freight never counts", {{freight, 10000, 0}, {in_cgst, 900, 0}, {in_sgst, 900, 0}, {supplier, 0, 11800}}, 0},
      {"a purchase line wins over the expense",
       {{purchase, 20000, 0}, {rent, 10000, 0}, {in_igst, 5400, 0}, {supplier, 0, 35400}},
       20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear_vouchers();
    doc("PURCHASE", "PI/1", c.lines);
    const json row = only_row("get_gst_purchase_register");
    EXPECT_EQ(row["taxable_paise"], c.taxable);
    EXPECT_EQ(row["party_name"], "Deccan Supplies");
    EXPECT_EQ(row["is_purchase_side"], true);
  }
}

TEST_F(GstReports, CreditNotesTakeTheirDebitsAndTheCustomersCredit) {
  // The sides are the reverse of a sale: sales and tax are debited and the customer is credited.
  // The register still shows positive figures, and whoever adds up the registers must subtract
  // credit notes.
  doc("CREDIT_NOTE", "CN/1", {{sales, 10000, 0}, {out_igst, 1800, 0}, {customer, 0, 11800}});
  const json row = only_row("get_gst_credit_notes");
  EXPECT_EQ(row["taxable_paise"], 10000);
  EXPECT_EQ(row["igst_paise"], 1800);
  EXPECT_EQ(row["total_paise"], 11800);
  EXPECT_EQ(row["is_purchase_side"], false);
}

TEST_F(GstReports, DebitNoteSideIsTheLargerOfItsSalesAndPurchaseCredits) {
  struct Case {
    const char* name;
    int64_t on_sales, on_purchase, taxable;
    bool purchase_side;
  };
  // One side is taken whole and the other is left out: 50000 against 20000 gives 50000, not 70000,
  // and 20000 on each gives 20000, not 40000. A tie goes to the purchase side, and so does a note
  // with nothing on either.
  const std::vector<Case> cases = {
      {"more on sales", 50000, 20000, 50000, false},
      {"equal: the purchase side", 20000, 20000, 20000, true},
      {"no taxable line: the purchase side", 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear_vouchers();
    // The supplier's debit is both credits plus the 100 of tax, so the note balances in each case.
    // In the last case the sales and purchase entries are still there, with an amount of 0.
    doc("DEBIT_NOTE", "DN/1",
        {{supplier, c.on_sales + c.on_purchase + 100, 0}, {sales, 0, c.on_sales}, {purchase, 0, c.on_purchase},
         {in_igst, 0, 100}});
    const json row = only_row("get_gst_debit_notes");
    EXPECT_EQ(row["taxable_paise"], c.taxable);
    EXPECT_EQ(row["is_purchase_side"], c.purchase_side);
  }
}

TEST_F(GstReports, TotalsBeyondSixtyFourBitsAreRefusedNotWrapped) {
  // A signed 64-bit number ends at 9,223,372,036,854,775,807. One half fits, but two make
  // 10,000,000,000,000,000,000 and do not.
  constexpr int64_t kHalf = 5'000'000'000'000'000'000;
  doc("SALES", "SI/1", {{customer, 100, 0}, {sales, 0, kHalf}, {sales, 0, kHalf}});
  EXPECT_EQ(err("get_gst_sales_register", range()), "GST register totals are too large to report");
  clear_vouchers();
  // Here each voucher holds a single half and fits on its own. The sum passes the limit when the
  // summary adds the two vouchers together, and the text is that of the summary, not of the
  // register.
  doc("SALES", "SI/1", {{customer, 100, 0}, {sales, 0, 100}, {out_igst, 0, kHalf}});
  doc("SALES", "SI/2", {{customer, 100, 0}, {sales, 0, 100}, {out_igst, 0, kHalf}});
  EXPECT_EQ(err("get_gst_liability_summary", range()), "GST liability totals are too large to report");
}

// ---- HSN/SAC summary ----

class HsnSummary : public GstReports {
 protected:
  void set_company_state(const std::optional<std::string>& state) {
    // The state is kept in the master database, not in the company's own file. The lock is held
    // until this function returns, so it is free again before the test calls a command.
    auto m = app.state().master.lock();
    ASSERT_TRUE(m->execute("UPDATE companies SET state = ?2 WHERE id = ?1", {company_id, state}));
  }
  std::string item(const std::string& name, const std::optional<std::string>& hsn, std::optional<int64_t> rate) {
    // Made with the defaults, then given codes and rates the item form
    // might not accept (a blank code, no rate).
    const std::string id = create_item(name)["id"];
    exec("UPDATE items SET hsn_sac = ?2, gst_rate_basis_points = ?3 WHERE id = ?1", {id, hsn, rate});
    return id;
  }
  // An invoice or note of one inventory line, with a party ledger entry.
  void line(const std::string& type, const std::string& item_id, int64_t milli, int64_t amount,
            const std::optional<std::string>& place, const std::string& party = "") {
    // The party entry has no amount on either side: it is there to supply a state when the voucher
    // has no place of supply. The serial gives each voucher its own number.
    const std::string v = doc(type, "N/" + std::to_string(++serial), {{party.empty() ? customer : party, 0, 0}},
                              place);
    // The unit rate is stored as 0 and the amount is given directly, so the expected taxable
    // values and taxes come from amount_paise alone. Quantities are in thousandths: 1000 is one
    // unit.
    exec("INSERT INTO voucher_inventory_lines (id, voucher_id, item_id, quantity_scaled, rate_paise, amount_paise,"
         " line_order) VALUES (?1, ?2, ?3, ?4, 0, ?5, 0)",
         {new_uuid_v4(), v, item_id, milli, amount});
  }
  json summary() { return ok("get_hsn_summary", range()); }
  // The year the invoices posted through their commands fall in.
  std::string year_2024_25() {
    // The invoice commands are given a financial year by id, so one that covers the voucher dates
    // has to exist before they are called.
    const std::string year = new_uuid_v4();
    app.exec("INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, created_at)"
             " VALUES (?1, ?2, '2024-04-01', '2025-03-31', 1, ?3)",
             {year, company_id, now_rfc3339()});
    return year;
  }
  int serial = 0;
};

TEST_F(HsnSummary, LineTaxIsRoundedAndSplitPerTheCaseTable) {
  set_company_state("Maharashtra");
  struct Case {
    const char* name;
    int64_t amount, rate;
    std::optional<std::string> place;
    int64_t cgst, sgst, igst;
    std::string rate_type = "TAXABLE";
  };
  // The tax is amount x rate / 10000, rounded half up, and is then split with CGST as the lower
  // half and SGST as the rest. For 1010 at 500 it is 50.5, rounded to 51 and split into 25 and 26.
  // For 1009 it is 50.45, rounded to 50 and split into 25 and 25. The tax is rounded before the
  // split, so the two halves add up to it exactly.
  const std::vector<Case> cases = {
      {"1,000.00 at 18%", 100000, 1800, "Maharashtra", 9000, 9000, 0},
      {"10.10 at 5%: 50.5 rounds up, odd paisa to SGST", 1010, 500, "Maharashtra", 25, 26, 0},
      {"10.09 at 5%: 50.45 rounds down", 1009, 500, "Maharashtra", 25, 25, 0},
      {"a tax of 3 paise", 60, 500, "Maharashtra", 1, 2, 0},
      {"case and spaces do not make another state", 100000, 1800, "  maharashtra ", 9000, 9000, 0},
      {"no place of supply and a party without state", 100000, 1800, std::nullopt, 9000, 9000, 0},
      {"interstate: IGST only", 100000, 1800, "Goa", 0, 0, 18000},
      {"a free line carries no tax", 0, 1800, "Goa", 0, 0, 0},
      // Taxed as on the invoice, not at the rate the item keeps (these used
      // to show 18% tax the invoices never charged).
      {"an exempt item's stored 18% is not charged", 100000, 1800, "Maharashtra", 0, 0, 0, "EXEMPT"},
      {"nor a nil-rated item's, between states", 100000, 1800, "Goa", 0, 0, 0, "NIL_RATED"},
  };
  // A party without a state leaves the case with no place of supply nothing to fall back on, and
  // such a line counts as intrastate.
  const std::string stateless = add_party("No State", "CUSTOMER", std::nullopt, std::nullopt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear_vouchers();
    // The serial goes up with each line made, so every case gets an item name of its own.
    const std::string it = item(std::string("Case ") + std::to_string(serial), "8471", c.rate);
    exec("UPDATE items SET gst_rate_type = ?2 WHERE id = ?1", {it, c.rate_type});
    line("SALES", it, 2000, c.amount, c.place, stateless);
    const json rows = summary();
    ASSERT_EQ(rows.size(), 1u);
    // For exempt and nil-rated items the row reports a rate of 0 and not the stored 1800, so rate
    // and tax agree.
    EXPECT_EQ(rows[0]["gst_rate_basis_points"], c.rate_type == "TAXABLE" ? c.rate : 0);
    EXPECT_EQ(rows[0]["cgst_paise"], c.cgst);
    EXPECT_EQ(rows[0]["sgst_paise"], c.sgst);
    EXPECT_EQ(rows[0]["igst_paise"], c.igst);
    EXPECT_EQ(rows[0]["total_paise"], c.amount + c.cgst + c.sgst + c.igst);
  }
}

TEST_F(HsnSummary, RowsGroupByCodeAndRateInByteOrderAndCreditNotesSubtract) {
  set_company_state("Maharashtra");
  // Pen and Pencil share a code but not a rate, and Loose Paper and Scrap share a rate but have no
  // usable code. The first pair must stay apart and the second must merge. Ink has a code that is
  // the start of another and no rate at all.
  const std::string pen = item("Pen", "9608", 1800);
  const std::string pencil = item("Pencil", "9608", 500);
  const std::string no_code = item("Loose Paper", std::nullopt, 1200);
  const std::string blank_code = item("Scrap", "", 1200);
  const std::string prefix = item("Ink", "96", std::nullopt);
  // For the Pen the sale gives 5400 of tax, 2700 on each side, and the credit note takes back
  // 1800, or 900 on each side. What remains is 2000 of quantity, 20000 of value and 1800 each of
  // CGST and SGST.
  line("SALES", pen, 3000, 30000, "Maharashtra");
  line("CREDIT_NOTE", pen, 1000, 10000, "Maharashtra");
  line("SALES", pencil, 1000, 1000, "Goa");
  line("SALES", no_code, 1000, 500, "Maharashtra");
  line("SALES", blank_code, 1000, 500, "Maharashtra");
  line("SALES", prefix, 5000, 2500, "Maharashtra");
  line("PURCHASE", pen, 9000, 90000, "Maharashtra");  // purchases never count
  const Reply reply = app.call("get_hsn_summary", with_company(range()));
  ASSERT_TRUE(reply.ok) << reply.body;
  // The ordered type keeps the keys as the reply had them, so the dump of the first row below also
  // checks their order.
  const ordered rows = ordered::parse(reply.body);
  ASSERT_EQ(rows.size(), 4u) << reply.body;
  // The empty code first, holding the item without a code and the blank one.
  EXPECT_EQ(rows[0].dump(), R"({"hsn_sac":"","description":"Loose Paper","unit_code":"NOS","quantity_scaled":2000,)"
                            R"("taxable_paise":1000,"gst_rate_basis_points":1200,"cgst_paise":60,"sgst_paise":60,)"
                            R"("igst_paise":0,"total_paise":1120})");
  // "96" is the beginning of "9608" and sorts before it, as the empty code sorts before both. A
  // missing rate is reported as 0 and bears no tax.
  EXPECT_EQ(rows[1]["hsn_sac"], "96");
  EXPECT_EQ(rows[1]["gst_rate_basis_points"], 0);
  EXPECT_EQ(rows[1]["cgst_paise"], 0);
  // One code at two rates: two rows, the lower rate first.
  EXPECT_EQ(rows[2]["description"], "Pencil");
  // The Pencil went to Goa, so its tax is all IGST: 5% of 1000 is 50.
  EXPECT_EQ(rows[2]["igst_paise"], 50);
  EXPECT_EQ(rows[3]["description"], "Pen");
  EXPECT_EQ(rows[3]["quantity_scaled"], 2000);
  EXPECT_EQ(rows[3]["taxable_paise"], 20000);
  EXPECT_EQ(rows[3]["cgst_paise"], 2700 - 900);
  EXPECT_EQ(rows[3]["sgst_paise"], 2700 - 900);
}

TEST_F(HsnSummary, WithoutACompanyStateEveryLineWithAPlaceOfSupplyIsInterstate) {
  // Three lines of 1,000.00 at 18% follow. "Maharashtra" differs from the absent state and gives
  // 18000 of IGST. The empty place and the missing one give 9000 + 9000 each, and both sides come
  // to 18000. The empty place does not fall back to the customer's state here, unlike in the
  // registers, where a blank place does.
  set_company_state(std::nullopt);
  const std::string pen = item("Pen", "9608", 1800);
  line("SALES", pen, 1000, 100000, "Maharashtra");
  line("SALES", pen, 1000, 100000, "");
  const std::string stateless = add_party("No State", "CUSTOMER", std::nullopt, std::nullopt);
  line("SALES", pen, 1000, 100000, std::nullopt, stateless);
  const json rows = summary();
  ASSERT_EQ(rows.size(), 1u);
  // The empty place is a value and matches the empty state; a missing one
  // is intrastate.
  EXPECT_EQ(rows[0]["igst_paise"], 18000);
  EXPECT_EQ(rows[0]["cgst_paise"], 18000);
  EXPECT_EQ(rows[0]["sgst_paise"], 18000);
}

TEST_F(HsnSummary, ALineWithoutPlaceTakesItsFirstPartyEntrysStateByLineOrder) {
  set_company_state("Maharashtra");
  const std::string pen = item("Pen", "9608", 1800);
  const std::string goa = add_party("Goa Buyer", "CUSTOMER", std::nullopt, "Goa");
  const std::string v = add_voucher("SALES", "SI/1", "2024-05-10");
  // The customer's state equals the company's and would make the line intrastate. It is inserted
  // first but is second by line order, so the state of the Goa buyer decides and the whole 18000
  // is IGST.
  add_entry(v, customer, 0, 0, std::nullopt, 1);  // Maharashtra, second by line order
  add_entry(v, goa, 0, 0, std::nullopt, 0);
  exec("INSERT INTO voucher_inventory_lines (id, voucher_id, item_id, quantity_scaled, rate_paise, amount_paise,"
       " line_order) VALUES ('l1', ?1, ?2, 1000, 0, 100000, 0)",
       {v, pen});
  EXPECT_EQ(summary()[0]["igst_paise"], 18000);
}

// What was wrong: the registers took only the lines on "Sales Accounts" (and
// purchase ledgers), so an invoice's freight left its taxable value while its
// tax stayed in: the returns understated the value of supply.
TEST_F(HsnSummary, FreightIsTaxableValueInTheRegistersSummariesAndWorkings) {
  set_company_state("Maharashtra");
  const std::string year = year_2024_25();
  const std::string widget = item("Widget", "8471", 1800);
  const std::string outward = add_ledger("Freight Outward", "Indirect Incomes", "NONE");
  const std::string inward = add_ledger("Freight Inward", "Indirect Expenses", "NONE");
  // Adds what both invoices have in common to the fields that differ, so the sale and the purchase
  // carry the same goods and the same freight and can be compared figure by figure.
  auto with_freight = [&](json input, const std::string& ledger) {
    input["financial_year_id"] = year;
    input["voucher_date"] = "2024-05-10";
    input["status"] = "POSTED";
    input["lines"] = {{{"item_id", widget}, {"quantity_scaled", 1000}, {"rate_paise", 72034}}};
    input["freight"] = {{"amount_paise", 50000}, {"ledger_id", ledger}, {"taxable", true}, {"gst_rate_basis_points", 1800}};
    return input;
  };
  // Goods 720.34 + freight 500.00, 18% on both: 1,220.34 + 219.66 = 1,440.00.
  ok("create_sales_invoice",
     {{"input", with_freight({{"customer_ledger_id", customer}, {"place_of_supply", "Maharashtra"}}, outward)}});
  // Karnataka is not the company's state, so this tax is IGST in one sum: 12966 on the goods and
  // 9000 on the freight make 21966.
  ok("create_purchase_invoice",
     {{"input", with_freight({{"supplier_ledger_id", supplier},
                              {"place_of_supply", "Karnataka"},
                              {"supplier_invoice_number", "DS-1"},
                              {"supplier_invoice_date", "2024-05-09"}},
                             inward)}});

  // From here on the local name hides the fixture's method `sale`, as `purchase` below hides the
  // ledger id of that name.
  const json sale = only_row("get_gst_sales_register");
  EXPECT_EQ(sale["taxable_paise"], 122034);
  // Goods and freight are taxed apart: 18% of 72034 is 12966.12, rounded to 12966 and split into
  // 6483 twice, and 18% of 50000 is 9000, split into 4500 twice. Each side is then 6483 + 4500 =
  // 10983.
  EXPECT_EQ(sale["cgst_paise"], 10983);
  EXPECT_EQ(sale["sgst_paise"], 10983);
  EXPECT_EQ(sale["total_paise"], 144000);
  const json purchase = only_row("get_gst_purchase_register");
  EXPECT_EQ(purchase["taxable_paise"], 122034);
  EXPECT_EQ(purchase["igst_paise"], 21966);

  // The freight is a row of its own: goods transport's SAC, no quantity, its
  // own rate.
  const json hsn = json::parse(R"J([
    {"hsn_sac": "8471", "description": "Widget", "unit_code": "NOS", "quantity_scaled": 1000, "taxable_paise": 72034,
     "gst_rate_basis_points": 1800, "cgst_paise": 6483, "sgst_paise": 6483, "igst_paise": 0, "total_paise": 85000},
    {"hsn_sac": "9965", "description": "Shipping / Freight", "unit_code": "", "quantity_scaled": 0, "taxable_paise": 50000,
     "gst_rate_basis_points": 1800, "cgst_paise": 4500, "sgst_paise": 4500, "igst_paise": 0, "total_paise": 59000}])J");
  // The quantity is 1000 and not 2000, and there is no IGST: the purchase invoice of the same
  // widget and freight adds nothing, since the summary covers outward supplies.
  EXPECT_EQ(summary(), hsn);

  const json gstr1 = ok("get_gstr1_working", range());
  ASSERT_EQ(gstr1["b2b"].size(), 1u);
  EXPECT_EQ(gstr1["b2b"][0]["taxable_paise"], 122034);
  // The return embeds the same rows as the summary command gives, so the two must not drift apart
  // in codes, order or rounding.
  EXPECT_EQ(gstr1["hsn_summary"], hsn);
  const json gstr3b = ok("get_gstr3b_working", range());
  EXPECT_EQ(gstr3b["outward_intrastate_taxable_paise"], 122034);
  EXPECT_EQ(gstr3b["output_cgst_paise"], 10983);
  EXPECT_EQ(gstr3b["input_igst_paise"], 21966);
  const json liability = ok("get_gst_liability_summary", range());
  EXPECT_EQ(liability["output_cgst_paise"], 10983);
  EXPECT_EQ(liability["input_igst_paise"], 21966);
}

// What was wrong: freight marked Non-Taxable was added to the B2C taxable
// value of GSTR-1 and was a 9965 row at 0% of the HSN summary. It is a supply
// that bears no GST: in the party's total, in no taxable value, and in the
// returns where such supplies go (GSTR-1's nil rated, exempted and non-GST
// table, GSTR-3B's other outward supplies).
TEST_F(HsnSummary, FreightWithoutGstIsInNoTaxableValueAndInTheNilRatedTable) {
  set_company_state("Maharashtra");
  const std::string year = year_2024_25();
  const std::string widget = item("Widget", "8471", 1800);
  const std::string outward = add_ledger("Freight Outward", "Indirect Incomes", "NONE");
  const std::string walk_in = add_party("Walk-in Buyer", "CUSTOMER", std::nullopt, "Karnataka");
  // The freight is given a rate of 1800 but no "taxable" key. Leaving the key out makes the charge
  // non-taxable, and its rate is then not used. The lambda also hides the fixture's method of the
  // same name.
  auto sale = [&](const std::string& party, const std::string& place, int64_t freight,
                  const std::string& ledger, const std::string& date = "2024-05-10") {
    return ok("create_sales_invoice",
              {{"input",
                {{"financial_year_id", year},
                 {"voucher_date", date},
                 {"status", "POSTED"},
                 {"customer_ledger_id", party},
                 {"place_of_supply", place},
                 {"lines", {{{"item_id", widget}, {"quantity_scaled", 1000}, {"rate_paise", 72034}}}},
                 {"freight", {{"amount_paise", freight}, {"ledger_id", ledger}, {"gst_rate_basis_points", 1800}}}}}});
  };
  // Goods 720.34 + 129.66 GST; freight 500.00 to a registered buyer in the
  // state and 200.00 to an unregistered one in another.
  const json b2b = sale(customer, "Maharashtra", 50000, outward);
  // The grand totals checked below are goods, tax and freight: 72034 + 12966 + 50000 = 135000 for
  // the first buyer and 72034 + 12966 + 20000 = 105000 for this one. The freight adds nothing to
  // the tax.
  const json b2c = sale(walk_in, "Karnataka", 20000, outward);
  EXPECT_EQ(b2b["taxable_paise"], 72034);
  EXPECT_EQ(b2b["grand_total_paise"], 135000);
  EXPECT_EQ(b2c["taxable_paise"], 72034);
  EXPECT_EQ(b2c["igst_paise"], 12966);
  EXPECT_EQ(b2c["grand_total_paise"], 105000);

  const json rows = register_of("get_gst_sales_register");
  ASSERT_EQ(rows.size(), 2u);
  // The two invoices have the same date, so the register puts them in number order and the first
  // one posted comes first.
  for (const auto& [row, freight, total] : {std::tuple{rows[0], 50000, 135000}, std::tuple{rows[1], 20000, 105000}}) {
    EXPECT_EQ(row["taxable_paise"], 72034);
    EXPECT_EQ(row["non_taxable_paise"], freight);
    EXPECT_EQ(row["total_paise"], total);
  }

  // The goods alone: no row for the freight, at 0% or any rate.
  const json hsn = summary();
  ASSERT_EQ(hsn.size(), 1u);
  EXPECT_EQ(hsn[0]["hsn_sac"], "8471");
  // Both sales fall into one row, 2 x 72034 = 144068, although one is within the state and the
  // other is not: rows are divided by code and rate, not by place.
  EXPECT_EQ(hsn[0]["taxable_paise"], 144068);

  const json gstr1 = ok("get_gstr1_working", range());
  EXPECT_EQ(gstr1["b2b"][0]["taxable_paise"], 72034);
  EXPECT_EQ(gstr1["b2c"][0]["taxable_paise"], 72034);
  EXPECT_EQ(gstr1["hsn_summary"], hsn);
  // All four kinds of supply are listed, with 0 where there was none. The customer has a GSTIN and
  // the company's state, so 50000 goes to INTRA_B2B. The walk-in buyer has no GSTIN and is in
  // Karnataka, so 20000 goes to INTER_B2C.
  EXPECT_EQ(gstr1["nil_exempt"], json::parse(R"([
    {"supply_type": "INTER_B2B", "non_taxable_paise": 0}, {"supply_type": "INTRA_B2B", "non_taxable_paise": 50000},
    {"supply_type": "INTER_B2C", "non_taxable_paise": 20000}, {"supply_type": "INTRA_B2C", "non_taxable_paise": 0}])"));
  const json gstr3b = ok("get_gstr3b_working", range());
  EXPECT_EQ(gstr3b["outward_intrastate_taxable_paise"], 72034);
  EXPECT_EQ(gstr3b["outward_interstate_taxable_paise"], 72034);
  // The two freights together, 50000 + 20000. This figure is not divided by state as the taxable
  // ones above it are.
  EXPECT_EQ(gstr3b["outward_non_taxable_paise"], 70000);

  // The e-Invoice carries it as other charges, so its figures add up.
  const json document = ok("build_einvoice_payload", {{"voucherId", b2b["id"]}});
  EXPECT_EQ(document["taxable_paise"], 72034);
  EXPECT_EQ(document["other_charges_paise"], 50000);
  // 72034 of goods, 12966 of tax and 50000 of other charges. Without the charges the parts would
  // fall 50000 short of the total.
  EXPECT_EQ(document["total_paise"], 135000);

  // Booked to the sales ledger beside the goods, the freight is still the
  // charge's amount and the goods still their own.
  sale(customer, "Maharashtra", 50000, sales, "2024-06-10");
  const json june = register_of("get_gst_sales_register", "2024-06-01", "2024-06-30");
  ASSERT_EQ(june.size(), 1u);
  EXPECT_EQ(june[0]["taxable_paise"], 72034);
  EXPECT_EQ(june[0]["non_taxable_paise"], 50000);
}

// What was wrong: the freight's row of the HSN summary and of GSTR-1 had an
// empty code, which no return's HSN table takes. The charge carries a SAC:
// "9965" (goods transport services) unless its form names another, which
// must be 4 to 8 digits like any HSN/SAC; an old charge reads as "9965".
TEST_F(HsnSummary, TheFreightChargeCarriesItsSac) {
  set_company_state("Maharashtra");
  const std::string year = year_2024_25();
  const std::string widget = item("Widget", "8471", 1800);
  const std::string outward = add_ledger("Freight Outward", "Indirect Incomes", "NONE");
  // Builds the arguments without calling the command, so the same invoice serves the refusals and
  // the successes. A null SAC leaves the key out, which is a different input from an empty text.
  auto sale = [&](json sac) {
    json freight = {{"amount_paise", 10000}, {"ledger_id", outward}, {"taxable", true}, {"gst_rate_basis_points", 1800}};
    if (!sac.is_null()) freight["sac_code"] = sac;
    return json{{"input",
                 {{"financial_year_id", year},
                  {"voucher_date", "2024-05-10"},
                  {"status", "POSTED"},
                  {"customer_ledger_id", customer},
                  {"place_of_supply", "Maharashtra"},
                  {"lines", {{{"item_id", widget}, {"quantity_scaled", 1000}, {"rate_paise", 10000}}}},
                  {"freight", freight}}}};
  };
  // One with a letter among its digits, one of 3 digits and one of 9, just below and just above
  // the allowed length.
  for (const char* bad : {"99A5", "996", "123456789"})
    EXPECT_EQ(err("create_sales_invoice", sale(bad)), "Shipping / Freight SAC must be 4-8 digits") << bad;
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);

  // The spaces around the code are removed before it is checked and stored, as the read-back below
  // shows.
  const std::string named = ok("create_sales_invoice", sale(" 996791 "))["id"];
  ok("create_sales_invoice", sale(""));
  ok("create_sales_invoice", sale(nullptr));
  EXPECT_EQ(ok("get_voucher_freight_charge", {{"voucherId", named}})["sac_code"], "996791");
  std::vector<std::pair<std::string, int64_t>> rows;
  for (const json& r : summary()) rows.emplace_back(r["hsn_sac"], r["taxable_paise"]);
  // Three invoices of 10000 in goods make 30000. An empty SAC and a missing one both become "9965"
  // and share a row of 20000. That row comes before "996791" because codes are compared as text,
  // where "5" is less than "7", and not as numbers of different length.
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, int64_t>>{{"8471", 30000}, {"9965", 20000}, {"996791", 10000}}));
  EXPECT_EQ(ok("get_gstr1_working", range())["hsn_summary"], summary());
}

// ---- liability ----

TEST_F(GstReports, LiabilityNetsOutputLessInputAcrossTheFourRowSets) {
  // Output CGST and SGST are each 9000 less the credit note's 90, or 8910. Output IGST is 1800
  // from SI/2 and 900 from DN/2, or 2700. Input IGST is 3600 less the 360 of DN/1, or 3240. The
  // net is 8910 + 8910 + 2700 - 3240 = 17280.
  sale("SI/1");                                                                           // out 9000 + 9000
  doc("SALES", "SI/2", {{customer, 11800, 0}, {sales, 0, 10000}, {out_igst, 0, 1800}});  // out IGST 1800
  doc("CREDIT_NOTE", "CN/1", {{sales, 1000, 0}, {out_cgst, 90, 0}, {out_sgst, 90, 0}, {customer, 0, 1180}});
  doc("PURCHASE", "PI/1", {{purchase, 20000, 0}, {in_igst, 3600, 0}, {supplier, 0, 23600}});
  // The two debit notes differ in the ledger they credit. A credit on Purchase gives goods back
  // and lowers the input tax, while a credit on Sales charges more and raises the output tax.
  doc("DEBIT_NOTE", "DN/1", {{supplier, 2360, 0}, {purchase, 0, 2000}, {in_igst, 0, 360}});   // input side
  doc("DEBIT_NOTE", "DN/2", {{customer, 5900, 0}, {sales, 0, 5000}, {out_igst, 0, 900}});     // output side
  const Reply reply = app.call("get_gst_liability_summary", with_company(range("2024-04-01", "2024-12-31")));
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(reply.body, R"({"from_date":"2024-04-01","to_date":"2024-12-31","output_cgst_paise":8910,)"
                        R"("output_sgst_paise":8910,"output_igst_paise":2700,"input_cgst_paise":0,)"
                        R"("input_sgst_paise":0,"input_igst_paise":3240,"net_liability_paise":17280})");
}

TEST_F(GstReports, LiabilityGoesNegativeWhenInputExceedsOutput) {
  doc("PURCHASE", "PI/1", {{purchase, 20000, 0}, {in_cgst, 1800, 0}, {in_sgst, 1800, 0}, {supplier, 0, 23600}});
  // The dates are echoed as they were given and are not checked. No voucher falls between "x" and
  // "y", so the net is 0 even though a purchase is posted.
  const json s = ok("get_gst_liability_summary", range("x", "y"));
  EXPECT_EQ(s["net_liability_paise"], 0);
  EXPECT_EQ(s["from_date"], "x");
  // The net is not cut off at 0: with no output tax, 0 - 1800 - 1800 gives -3600.
  EXPECT_EQ(ok("get_gst_liability_summary", range())["net_liability_paise"], -3600);
}

// ---- argument and access refusals ----

TEST_F(GstReports, ArgumentsAreRefusedBeforeTheCommandRuns) {
  for (const char* command : {"get_gst_sales_register", "get_gst_purchase_register", "get_gst_credit_notes",
                              "get_gst_debit_notes", "get_hsn_summary", "get_gst_liability_summary"}) {
    SCOPED_TRACE(command);
    // The text names the command twice, so it is built from the loop variable. With toDate left
    // out, this message is expected whatever the books hold.
    EXPECT_EQ(err(command, {{"fromDate", "2024-04-01"}}),
              "invalid args `toDate` for command `" + std::string(command) + "`: command " + command +
                  " missing required key toDate");
    EXPECT_NE(err(command, {{"fromDate", 20240401}, {"toDate", "2024-04-30"}}).find("invalid args `fromDate`"),
              std::string::npos);
    // Calls the app directly because the fixture's helper would add the real company. The dates
    // are not dates at all, yet the reply is about the company.
    EXPECT_EQ(app.err(command, {{"companyId", "no-such-company"}, {"fromDate", "a"}, {"toDate", "b"}}),
              "Company no-such-company not found");
  }
}

TEST(GstReportsAccess, EachCommandChecksItsOwnGrant) {
  const auto args = company_args({{"fromDate", "2024-04-01"}, {"toDate", "2025-03-31"}});
  const auto filing = company_args({{"filingId", "none"}});
  // Each row names a command, the resource and action it needs, the scope and the arguments to
  // call it with. The two registers and the HSN summary have resources of their own, so a grant on
  // GST_REPORTS is not what opens them. The portal preview asks for EXPORT and not VIEW, although
  // it produces no file.
  expect_permission_refusals({{"get_gst_sales_register", "SALES_REGISTER", "VIEW", Scope::Company, args},
                              {"get_gst_purchase_register", "PURCHASE_REGISTER", "VIEW", Scope::Company, args},
                              {"get_hsn_summary", "HSN", "VIEW", Scope::Company, args},
                              {"get_gst_credit_notes", "GST_REPORTS", "VIEW", Scope::Company, args},
                              {"get_gst_debit_notes", "GST_REPORTS", "VIEW", Scope::Company, args},
                              {"get_gst_liability_summary", "GST_REPORTS", "VIEW", Scope::Company, args},
                              {"get_gst_portal_schema_status", "GST_RETURN", "VIEW", Scope::Company,
                               company_args(json::object())},
                              {"preview_gstr1_portal_export", "GST_RETURN", "EXPORT", Scope::Company, filing},
                              {"generate_gstr1_portal_json", "GST_RETURN", "EXPORT", Scope::Company, filing}},
                             company_with_file);
}

TEST_F(GstReports, BuiltInRolesKeepTheirRegisters) {
  // Logging in as the new user replaces the owner's session, so the next call runs with the rights
  // of the role alone. The second login then does the same for the purchase role.
  log_in_new_user("sam", "SALES_USER");
  EXPECT_TRUE(app.call("get_gst_sales_register", with_company(range())).ok);
  log_in_new_user("pat", "PURCHASE_USER");
  EXPECT_TRUE(app.call("get_gst_purchase_register", with_company(range())).ok);
}

// ---- GSTR-1 portal preview ----

class PortalPreview : public GstReports {
 protected:
  void SetUp() override {
    GstReports::SetUp();
    // The company gets a GSTIN the checks accept, so each test starts past the GSTIN check and
    // those about a bad one have to change it themselves.
    auto m = app.state().master.lock();
    ASSERT_TRUE(m->execute("UPDATE companies SET gstin = ?2 WHERE id = ?1", {company_id, kGstin}));
  }

  // A prepared working of the source period, its fingerprint taken now.
  std::string working(const std::string& summary, const std::optional<std::string>& period = "042024",
                      const std::string& form = "GSTR-1", const std::optional<std::string>& company = std::nullopt) {
    const std::string id = new_uuid_v4();
    // The fingerprint is version, count and latest change of the posted vouchers of April 2024,
    // taken at the moment of the insert. It has to be built exactly as the command builds it, or
    // an untouched working would already be reported as changed. A test must therefore post its
    // vouchers before calling this if they are to belong to the working.
    exec("INSERT INTO tax_filing_work (id, company_id, tax_type, return_form, financial_year, period, form_version,"
         " status, source_from, source_to, source_voucher_count, source_fingerprint, summary_json, prepared_at,"
         " updated_at) VALUES (?1, ?2, 'GST', ?3, '2024-25', ?4, 'v1', 'PREPARED', '2024-04-01', '2024-04-30', 0,"
         " (SELECT 'v1:' || COUNT(*) || ':' || COALESCE(MAX(updated_at), '') FROM vouchers"
         "  WHERE status = 'POSTED' AND voucher_date BETWEEN '2024-04-01' AND '2024-04-30'),"
         " ?5, 'now', 'now')",
         {id, company.value_or(company_id), form, period, summary});
    return id;
  }
  json preview(const std::string& id) { return ok("preview_gstr1_portal_export", {{"filingId", id}}); }
  std::string refusal(const std::string& id) { return err("preview_gstr1_portal_export", {{"filingId", id}}); }
  void set_company_gstin(const std::optional<std::string>& gstin) {
    auto m = app.state().master.lock();
    ASSERT_TRUE(m->execute("UPDATE companies SET gstin = ?2 WHERE id = ?1", {company_id, gstin}));
  }
};

// For b2b the taxable value is 1000 + 2000 - 500 = 2500 and the tax 90 + 90 + 360 + 10 = 550, cess
// included. In b2c the text "700" and the fraction 10.5 count as 0, and so does the bare 7, which
// is still one of the three entries. That leaves a taxable value of 300 and a tax of 5.
constexpr const char* kSummary =
    R"({"b2b":[{"taxable_paise":1000,"cgst_paise":90,"sgst_paise":90},{"taxable_paise":2000,"igst_paise":360,)"
    R"("cess_paise":10},{"taxable_paise":-500}],"b2c":[{"taxable_paise":"700","cgst_paise":10.5,"igst_paise":5},)"
    R"(7,{"taxable_paise":300}],"hsn_summary":[{}]})";

TEST_F(PortalPreview, SummarisesTheStoredWorkingWithLenientAmounts) {
  sale("SI/1", "2024-04-10");
  // The period has spaces around it. It passes the check for a blank one and comes back in the
  // reply with its spaces.
  const std::string id = working(kSummary, " 042024 ");
  const Reply reply = app.call("preview_gstr1_portal_export", with_company({{"filingId", id}}));
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(reply.body,
            R"({"return_type":"GSTR-1","gstin":"27AAACR5055K1Z5","period":" 042024 ","b2b_count":3,)"
            R"("b2b_taxable_paise":2500,"b2b_tax_paise":550,"b2c_count":3,"b2c_taxable_paise":300,)"
            R"("b2c_tax_paise":5,"credit_note_count":0,"debit_note_count":0,"export_sez_count":0,"hsn_row_count":0,)"
            R"("errors":[],"warnings":[],"review_required":["Official GSTR-1 schema artifact has not been verified"],)"
            R"("portal_json_status":"SCHEMA_VERIFICATION_REQUIRED"})");
}

TEST_F(PortalPreview, PostingInsideTheSourcePeriodMarksTheWorkingChanged) {
  sale("SI/1", "2024-04-10");
  const std::string id = working(kSummary);
  // Neither the count nor the latest change of the April vouchers moves, so the fingerprint still
  // matches.
  sale("SI/2", "2024-05-01");  // outside the source period
  EXPECT_EQ(preview(id)["errors"], json::array());
  // The last day of the source period belongs to it. The count of posted vouchers goes from 1 to
  // 2, and the fingerprint no longer matches the stored one.
  sale("SI/3", "2024-04-30");
  const json changed = preview(id);
  EXPECT_EQ(changed["errors"], json::array({"SOURCE_DATA_CHANGED_REPREPARE_REQUIRED"}));
  // The figures are still those of the stored summary. A changed source is reported as an error
  // inside a successful reply and nothing is recalculated.
  EXPECT_EQ(changed["b2b_taxable_paise"], 2500);
  EXPECT_EQ(changed["b2b_count"], 3);
}

TEST_F(PortalPreview, ChecksRunInOrderWithTheirTexts) {
  // The other company really exists, so its working is turned down for belonging elsewhere and not
  // for naming an unknown company. The row is stored in this company's file, which means that the
  // command has to compare the company id itself.
  const std::string other = app.add_company({.name = "Other Co", .with_file = true, .owner = owner_id});
  struct Case {
    const char* name;
    std::function<std::string()> make;  // the working id
    const char* text;
  };
  // The short GSTIN is paired with a missing period and expects the GSTIN text, which puts that
  // check before the one on the period. The last case is JSON that breaks off, and it gets a text
  // of its own instead of a general failure.
  const std::vector<Case> cases = {
      {"unknown id", [] { return std::string("no-such-working"); }, "GSTR-1 working not found"},
      {"a GSTR-3B working", [&] { return working("{}", "042024", "GSTR-3B"); }, "GSTR-1 working not found"},
      {"another company's working", [&] { return working("{}", "042024", "GSTR-1", other); },
       "GSTR-1 working not found"},
      {"a 14-character GSTIN, even with no period",
       [&] {
         set_company_gstin("27AAACR5055K1Z");
         return working("{}", std::nullopt);
       },
       "Valid company GSTIN is required"},
      {"no GSTIN",
       [&] {
         set_company_gstin(std::nullopt);
         return working("{}");
       },
       "Valid company GSTIN is required"},
      {"a blank period", [&] { return working("{}", "   "); }, "Return period is required"},
      {"a summary cut short", [&] { return working("{\"b2b\":["); }, "Prepared GSTR-1 working is malformed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two of the cases change the company's GSTIN, so it is put back before each one. This must
    // come before make(), which may change it again for its own case.
    set_company_gstin(kGstin);
    const std::string id = c.make();
    EXPECT_EQ(refusal(id), c.text);
    // Generating makes the same checks with the same texts before it gives its own refusal, so a
    // caller learns of a bad working from either command.
    EXPECT_EQ(err("generate_gstr1_portal_json", {{"filingId", id}}), c.text);
  }
}

TEST_F(PortalPreview, ATaxProfileGstinIsTheEffectiveOne) {
  set_company_gstin(std::nullopt);
  // The company's own GSTIN has been cleared, so the value in the reply can come from nowhere but
  // this profile, and the check for a valid GSTIN must use it as well.
  exec("INSERT INTO company_tax_profile (company_id, gstin, updated_at) VALUES (?1, '29AAACR5055K1Z7', 'now')",
       {company_id});
  EXPECT_EQ(preview(working("[]"))["gstin"], "29AAACR5055K1Z7");
}

TEST_F(PortalPreview, AnArraySummaryCountsNothingAndGenerateAlwaysRefuses) {
  // An array is valid JSON without the expected keys. It is not malformed, unlike a summary that
  // is cut short, and so the counts and sums are 0.
  const std::string id = working("[]");
  const json p = preview(id);
  EXPECT_EQ(p["b2b_count"], 0);
  EXPECT_EQ(p["b2c_taxable_paise"], 0);
  // This working passes the checks, as the preview above shows, so the refusal here is the one
  // that generating gives to a good working.
  EXPECT_EQ(err("generate_gstr1_portal_json", {{"filingId", id}}), "GST PORTAL JSON: SCHEMA VERIFICATION REQUIRED");
}

TEST_F(PortalPreview, SchemaStatusIsOneConstantRecord) {
  // No working is prepared first, so the record does not depend on one. It is compared as text,
  // which fixes the order of its keys and the two nulls.
  const Reply reply = app.call("get_gst_portal_schema_status", with_company({}));
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(reply.body,
            R"({"return_type":"GSTR-1","referenced_api_version":"v1.1","schema_version":null,"effective_from":null,)"
            R"("effective_to":null,"official_source":"https://developer.gst.gov.in/apiportal/taxpayer/returns2",)"
            R"("verified":false,"status":"SCHEMA_VERIFICATION_REQUIRED",)"
            R"("gstr3b_status":"NOT_IMPLEMENTED_VERIFIED_PORTAL_UPLOAD_SCHEMA_WORKFLOW_REQUIRED",)"
            R"("iff_status":"SCHEMA_VERIFICATION_REQUIRED"})");
}

}  // namespace
}  // namespace korva::testing
