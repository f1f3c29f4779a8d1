// Printable documents through the dispatcher: a voucher's document as exact
// compact JSON, the totals its entries give, party, lines and bill, the
// company images and the default bank ledger, the quotation and purchase-order
// documents, and who may print what.
#include "commands/printing/printable_document.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <tuple>

#include "core/base64.h"
#include "support/books_fixture.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Uses the program's own encoder, so the image tests check which bytes are sent and not the
// encoding itself.
std::string b64(std::string_view text) {
  return base64_encode(std::vector<unsigned char>(text.begin(), text.end()));
}


// Plants vouchers, lines and bills straight into the tables, which lets a test choose any entries,
// even unbalanced ones, and then reads the finished document through doc(). Statements on
// companies and financial_years go through app.exec, those on the company's books through exec.
class PrintableDocuments : public BooksTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because the statements below already need company_id.
    BooksTest::SetUp();
    // The state is in lower case while the invoice's place of supply is " Maharashtra ", so a
    // correct "interstate": false depends on trimming and on ignoring case.
    app.exec(
        "UPDATE companies SET address = '12 MG Road', state = 'maharashtra', gstin = '27AAACA1234A1Z5',"
        " pan = 'AAACA1234A', phone = '020-555', email = 'acc@acme.test' WHERE id = ?1",
        {company_id});
    customer = add_ledger("Asha Stores");
    // The blank address is skipped when the address is put together, which leaves "Pune, 411001"
    // without a leading comma. The state code 27 matches the first two digits of the GSTIN, and
    // credit_days 30 prints as "30 Days".
    exec("UPDATE ledgers SET address = '  ', city = 'Pune', state = 'Maharashtra', pincode = '411001',"
         " gstin = '27AAACR5055K1Z5', credit_days = 30 WHERE id = ?1",
         {customer});
    // Has no GSTIN and no credit days, so a document printed for this party shows null for the
    // state code and the credit period.
    supplier = add_ledger("Bharat Supplies", "Sundry Creditors", "SUPPLIER");
    freight = add_ledger("Freight Outward", "Indirect Incomes", "NONE");
    // No rate is given here, so the item takes the one create_item sets. Tests whose result hangs
    // on another rate change it themselves or create their own items.
    tea = create_item("Tea", {{"hsn_sac", "0902"}})["id"];
  }

  // ---- planting ----

  // A voucher with its entries as (ledger, debit, credit), in line order.
  std::string voucher(const std::string& type, std::vector<std::tuple<std::string, int64_t, int64_t>> entries,
                      const std::string& status = "POSTED") {
    // The running number keeps voucher numbers apart within a test: the first sale is "SALES/1", a
    // receipt after it "RECEIPT/2".
    const std::string id = add_voucher(type, type + "/" + std::to_string(++numbered), "2025-04-10", status);
    int order = 0;
    // The position in the list becomes line_order. That matters to the document, which takes the
    // first party entry as the party and counts only the first round-off entry.
    for (const auto& [ledger, dr, cr] : entries) add_entry(id, ledger, dr, cr, std::nullopt, order++);
    return id;
  }
  // Stores the amount as given and computes nothing, so the caller must keep quantity, rate,
  // discount and amount consistent. Quantities are in thousandths: 1000 is one unit. line_order is
  // fixed at 0, so a second line on the same voucher would have no defined place.
  void inventory_line(const std::string& voucher_id, int64_t qty, int64_t rate, int64_t discount, int64_t amount) {
    exec("INSERT INTO voucher_inventory_lines (id, voucher_id, item_id, quantity_scaled, rate_paise, discount_paise,"
         " amount_paise, line_order, godown_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 0,"
         " (SELECT id FROM godowns ORDER BY id LIMIT 1))",
         {new_uuid_v4(), voucher_id, tea, qty, rate, discount, amount});
  }
  // Opens a bill for the customer, with the given voucher as its source. The returned id is what
  // settle() needs to set payments against it.
  std::string bill(const std::string& voucher_id, int64_t amount, const std::string& due) {
    const std::string id = new_uuid_v4();
    exec("INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference, bill_date,"
         " due_date, source_voucher_id, amount_paise, created_at)"
         " VALUES (?1, ?2, ?3, 'NEW_REF', 'B1', '2025-04-10', ?4, ?5, ?6, ?7)",
         {id, company_id, customer, due, voucher_id, amount, now_rfc3339()});
    return id;
  }
  // By a receipt (none: not named), or by the invoice itself from an advance.
  void settle(const std::string& bill_id, int64_t amount, std::optional<std::string> by = std::nullopt) {
    // The amount is stored as a positive number; it is the AGAINST_REF type and against_bill_id
    // that make it reduce the bill. source_voucher_id tells a later receipt from an advance the
    // invoice applied itself.
    exec("INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference,"
         " against_bill_id, source_voucher_id, amount_paise, created_at)"
         " VALUES (?1, ?2, ?3, 'AGAINST_REF', 'B1', ?4, ?5, ?6, ?7)",
         {new_uuid_v4(), company_id, customer, bill_id, by, amount, now_rfc3339()});
  }

  // The sales invoice of the worked example: ten units of tea less a discount,
  // freight of 100.00 with 18.00 GST, and the total rounded down by 0.30.
  std::string sales_invoice() {
    // The cost centre must exist before the Sales entry below refers to it by id.
    const std::string retail = new_uuid_v4();
    exec("INSERT INTO cost_centres (id, company_id, name, created_at) VALUES (?1, ?2, 'Retail', ?3)",
         {retail, company_id, now_rfc3339()});
    const std::string id = add_voucher("SALES", "SI/25-26/00001", "2025-04-10");
    // The spaces around the place of supply must come out in the document unchanged, although the
    // interstate check ignores them.
    exec("UPDATE vouchers SET place_of_supply = ' Maharashtra ', buyer_order_number = 'PO-77', narration = 'Thanks'"
         " WHERE id = ?1",
         {id});
    // Written out of order: the document follows line_order.
    add_entry(id, ledger_id("Round Off"), 30, 0, std::nullopt, 5);
    // The entries balance: debits of 129770 and 30 make 129800, and so do the credits of 100000,
    // 10000, 9900 and 9900.
    add_entry(id, customer, 129770, 0, std::nullopt, 0);
    add_entry(id, ledger_id("Sales"), 0, 100000, retail, 1);
    add_entry(id, freight, 0, 10000, std::nullopt, 2);
    // 9900 is 9% of both taxable amounts: 9000 on the tea and 900 on the freight. Output SGST
    // below is made up the same way.
    add_entry(id, ledger_id("Output CGST"), 0, 9900, std::nullopt, 3);
    add_entry(id, ledger_id("Output SGST"), 0, 9900, std::nullopt, 4);
    // Ten units at 105.00 are 1,050.00, less the discount of 50.00 gives 1,000.00, the amount
    // credited to Sales.
    inventory_line(id, 10000, 10500, 5000, 100000);
    // The freight entry above only carries the 100.00. This row adds that it is a freight charge,
    // its rate and its share of the tax, which the document needs to keep freight apart from the
    // goods.
    exec("INSERT INTO voucher_charges (id, voucher_id, charge_type, ledger_id, amount_paise, taxable,"
         " gst_rate_basis_points, cgst_paise, sgst_paise) VALUES (?1, ?2, 'FREIGHT', ?3, 10000, 1, 1800, 900, 900)",
         {new_uuid_v4(), id, freight});
    // Nothing is settled against the bill, so the balance due equals the grand total, and the due
    // date printed is the bill's.
    bill(id, 129770, "2025-05-10");
    return id;
  }

  // Without a party the key is still sent, as null, and the document picks the party from the
  // voucher's entries.
  json doc(const std::string& voucher_id, json party = nullptr) {
    return ok("get_printable_document", {{"voucherId", voucher_id}, {"partyLedgerId", party}});
  }

  std::string customer, supplier, freight, tea;
  // Shared by all the types voucher() creates within a test.
  int numbered = 0;
};

// ---- the voucher document ----

TEST_F(PrintableDocuments, SalesInvoiceIsCompactJsonWithEveryFieldInOrder) {
  const std::string id = sales_invoice();
  // Leaves partyLedgerId out altogether, which must work like the null that doc() sends.
  const Reply reply = app.call("get_printable_document", with_company({{"voucherId", id}}));
  ASSERT_TRUE(reply.ok) << reply.body;
  // Compared as raw text, because key order and compactness are lost once the JSON is parsed. The
  // rows before the round-off add up: 100000 + 10000 + 1800 + 9000 + 9000 = 129800. The CGST and
  // SGST rows hold the goods' tax only, since Shipping GST already carries the freight's 1800,
  // while "totals" holds 9900 of each.
  EXPECT_EQ(
      reply.body,
      R"({"voucher_type":"SALES","document_type":"SALES_INVOICE","document_title":"Tax Invoice",)"
      R"("document_number":"SI/25-26/00001","document_date":"2025-04-10","status":"POSTED","reference_number":null,)"
      R"("reference_date":null,"buyer_order_number":"PO-77","buyer_order_date":null,"delivery_note_number":null,)"
      R"("dispatch_doc_number":null,"dispatched_through":null,"destination":null,"payment_terms":null,)"
      R"("credit_period":"30 Days","due_date":"2025-05-10","delivery_terms":null,"other_reference":null,)"
      R"("place_of_supply":" Maharashtra ","interstate":false,)"
      R"("company":{"name":"Acme Traders","address":"12 MG Road","state":"maharashtra","gstin":"27AAACA1234A1Z5",)"
      R"("pan":"AAACA1234A","phone":"020-555","email":"acc@acme.test","logo_base64":null,"logo_mime":null,)"
      R"("signature_base64":null,"signature_mime":null},)"
      R"("party":{"name":"Asha Stores","address":"Pune, 411001","state":"Maharashtra","gstin":"27AAACR5055K1Z5",)"
      R"("state_code":"27","phone":null,"email":null,"shipping_address":"Pune, 411001"},)"
      R"("lines":[{"description":"Tea","hsn_sac":"0902","quantity_scaled":10000,"unit_code":"NOS",)"
      R"("rate_paise":10500,"discount_paise":5000,"taxable_paise":100000,"gst_rate_basis_points":1800,)"
      R"("cgst_paise":9000,"sgst_paise":9000,"igst_paise":0}],)"
      R"("entries":[{"ledger_name":"Asha Stores","debit_paise":129770,"credit_paise":0,"cost_centre_name":null},)"
      R"({"ledger_name":"Sales","debit_paise":0,"credit_paise":100000,"cost_centre_name":"Retail"},)"
      R"({"ledger_name":"Freight Outward","debit_paise":0,"credit_paise":10000,"cost_centre_name":null},)"
      R"({"ledger_name":"Output CGST","debit_paise":0,"credit_paise":9900,"cost_centre_name":null},)"
      R"({"ledger_name":"Output SGST","debit_paise":0,"credit_paise":9900,"cost_centre_name":null},)"
      R"({"ledger_name":"Round Off","debit_paise":30,"credit_paise":0,"cost_centre_name":null}],)"
      R"("totals":{"taxable_paise":110000,"discount_paise":5000,"cgst_paise":9900,"sgst_paise":9900,)"
      R"("igst_paise":0,"grand_total_paise":129770,"amount_before_round_off_paise":129800,"round_off_paise":-30,)"
      R"("shipping_freight_paise":10000,"shipping_gst_paise":1800},"balance_due_paise":129770,)"
      R"("advance_applied_paise":null,"tax_summary":[{"hsn_sac":"0902","gst_rate_basis_points":1800,)"
      R"("taxable_paise":100000,"cgst_paise":9000,"sgst_paise":9000,"igst_paise":0},)"
      R"({"hsn_sac":"9965","gst_rate_basis_points":1800,)"
      R"("taxable_paise":10000,"cgst_paise":900,"sgst_paise":900,"igst_paise":0}],)"
      R"("tax_summary_total":{"hsn_sac":null,"gst_rate_basis_points":0,"taxable_paise":110000,)"
      R"("cgst_paise":9900,"sgst_paise":9900,"igst_paise":0},)"
      R"("lines_total":{"hsn_sac":null,"gst_rate_basis_points":0,"taxable_paise":100000,)"
      R"("cgst_paise":9000,"sgst_paise":9000,"igst_paise":0},"summary_rows":[)"
      R"({"label":"Taxable Amount","amount_paise":100000,"grand":false},)"
      R"({"label":"Shipping / Freight","amount_paise":10000,"grand":false},)"
      R"({"label":"Shipping GST","amount_paise":1800,"grand":false},)"
      R"({"label":"CGST Amount","amount_paise":9000,"grand":false},)"
      R"({"label":"SGST Amount","amount_paise":9000,"grand":false},)"
      R"({"label":"Amount Before Round Off","amount_paise":129800,"grand":false},)"
      R"({"label":"Round Off","amount_paise":-30,"grand":false},)"
      R"({"label":"Grand Total","amount_paise":129770,"grand":true}],)"
      R"("narration":"Thanks","document_terms":null,)"
      R"("settings":{"bank_name":null,"bank_account_number":null,"bank_ifsc":null,"bank_branch":null,)"
      R"("show_bank_details":false,"terms_and_conditions":null,"footer_note":null}})");
}

TEST_F(PrintableDocuments, TotalsComeFromTheEntries) {
  // The entries are given in paise as (ledger, debit, credit), and nothing else about the voucher
  // affects the expected figures.
  struct Case {
    const char* name;
    std::string type;
    std::vector<std::tuple<std::string, int64_t, int64_t>> entries;
    // cgst, sgst, igst, grand, round off, taxable
    std::array<int64_t, 6> expected;
  };
  const std::string sales = ledger_id("Sales"), purchase = ledger_id("Purchase"), round = ledger_id("Round Off");
  // Tax entries are recognised by the ledger's name, so these ledgers differ in wording and case
  // while sharing one group.
  const std::string both = add_ledger("CGST and SGST payable", "Duties & Taxes", "NONE");
  const std::string lower = add_ledger("igst out", "Duties & Taxes", "NONE");
  const std::string mixed = add_ledger("cgst on services", "Duties & Taxes", "NONE");
  // Contains "Round Off" but is not that exact name, so its amount must stay in the taxable value.
  const std::string longer = add_ledger("Round Off Charges", "Indirect Expenses", "NONE");
  // In each case the taxable value is the total less the three taxes and less the signed
  // round-off. For the first purchase: 11760 - 900 - 900 + 40 = 10000. In the last case the 7 and
  // the second round-off of 50 are not taken out, so 1000 - 20 leaves 980, which is 923 + 7 + 50.
  const std::vector<Case> cases = {
      {"purchase with round-off credited 0.40", "PURCHASE",
       {{purchase, 10000, 0}, {ledger_id("Input CGST"), 900, 0}, {ledger_id("Input SGST"), 900, 0},
        {round, 0, 40}, {supplier, 0, 11760}},
       {900, 900, 0, 11760, -40, 10000}},
      {"purchase with round-off debited 0.30", "PURCHASE",
       {{purchase, 10000, 0}, {ledger_id("Input IGST"), 1770, 0}, {round, 30, 0}, {supplier, 0, 11800}},
       {0, 0, 1770, 11800, 30, 10000}},
      // The customer's 16,934.00 is the total; the 0.40 debited to Round Off
      // is neither total nor taxable value.
      {"sale with round-off debited 0.40", "SALES",
       {{customer, 1693400, 0}, {sales, 0, 1552000}, {ledger_id("Output CGST"), 0, 70720},
        {ledger_id("Output SGST"), 0, 70720}, {round, 40, 0}},
       {70720, 70720, 0, 1693400, -40, 1552000}},
      {"sale with round-off credited 0.02", "SALES",
       {{customer, 59000, 0}, {sales, 0, 49998}, {ledger_id("Output IGST"), 0, 9000}, {round, 0, 2}},
       {0, 0, 9000, 59000, 2, 49998}},
      {"no tax ledgers", "SALES", {{customer, 5000, 0}, {sales, 0, 5000}}, {0, 0, 0, 5000, 0, 5000}},
      {"a name with both CGST and SGST counts as CGST, any case counts", "SALES",
       {{customer, 1300, 0}, {sales, 0, 1000}, {both, 0, 100}, {mixed, 0, 100}, {lower, 0, 100}},
       {200, 0, 100, 1300, 0, 1000}},
      {"an entry both debited and credited counts its larger side", "JOURNAL",
       {{ledger_id("Output IGST"), 70, 500}, {sales, 500, 70}}, {0, 0, 500, 570, 0, 70}},
      {"unbalanced entries give the larger side", "SALES", {{customer, 900, 0}, {sales, 0, 1000}},
       {0, 0, 0, 1000, 0, 1000}},
      // A credit note is rounded as the invoices are, on the customer's side:
      // its total is the customer's credit, not the larger side with the round-off.
      {"credit note rounded up 0.30", "CREDIT_NOTE",
       {{sales, 1000, 0}, {round, 30, 0}, {customer, 0, 1030}}, {0, 0, 0, 1030, 30, 1000}},
      {"credit note rounded down 0.40", "CREDIT_NOTE",
       {{sales, 10040, 0}, {round, 0, 40}, {customer, 0, 10000}}, {0, 0, 0, 10000, -40, 10040}},
      {"round-off on a debit note counts nothing", "DEBIT_NOTE",
       {{customer, 1030, 0}, {round, 0, 30}, {purchase, 0, 1000}}, {0, 0, 0, 1030, 0, 1030}},
      {"only the first round-off entry, and only that exact name", "SALES",
       {{customer, 1000, 0}, {longer, 0, 7}, {round, 0, 20}, {round, 0, 50}, {sales, 0, 923}},
       {0, 0, 0, 1000, 20, 980}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a voucher of its own, so no entry carries over from one to the next.
    const json t = doc(voucher(c.type, c.entries))["totals"];
    EXPECT_EQ(t["cgst_paise"], c.expected[0]);
    EXPECT_EQ(t["sgst_paise"], c.expected[1]);
    EXPECT_EQ(t["igst_paise"], c.expected[2]);
    EXPECT_EQ(t["grand_total_paise"], c.expected[3]);
    // The sign says what rounding did to the total, not which side was posted. A debit of 30 on a
    // purchase raises the total and reads +30; a debit of 40 on a sale lowers it and reads -40.
    EXPECT_EQ(t["round_off_paise"], c.expected[4]);
    EXPECT_EQ(t["taxable_paise"], c.expected[5]);
    // Taking the signed round-off back out gives the exact sum: 1693400 - (-40) = 1693440.
    EXPECT_EQ(t["amount_before_round_off_paise"], c.expected[3] - c.expected[4]);
    // Freight and discount come from charge rows and inventory lines, not from entries, and these
    // vouchers have neither.
    EXPECT_EQ(t["shipping_freight_paise"], 0);
    EXPECT_EQ(t["discount_paise"], 0);
  }
}

TEST_F(PrintableDocuments, TotalsOutsideSixtyFourBitsAreRefused) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // Each amount fits in 64 bits by itself, but the two debits together do not. The sum has to be
  // checked as it is built, since signed overflow is undefined behaviour in C++.
  const std::string id = voucher("SALES", {{customer, kMax, 0}, {customer, kMax, 0}, {ledger_id("Sales"), 0, 1}});
  EXPECT_EQ(err("get_printable_document", {{"voucherId", id}}), "Document total is too large");
}

TEST_F(PrintableDocuments, ReceiptJournalAndCancelledVoucher) {
  // The cash entry comes first, so finding the customer means passing over a ledger that is not a
  // party.
  const std::string receipt = voucher("RECEIPT", {{ledger_id("Cash"), 5000, 0}, {customer, 0, 5000}});
  const json r = doc(receipt);
  EXPECT_EQ(r["document_type"], "RECEIPT");
  EXPECT_EQ(r["document_title"], "Receipt Voucher");
  // A voucher without lines gives an empty array, not null, so a client can loop over it without a
  // check.
  EXPECT_EQ(r["lines"], json::array());
  EXPECT_EQ(r["totals"]["taxable_paise"], 5000);
  EXPECT_EQ(r["party"]["name"], "Asha Stores");  // the first party entry, after the cash
  // The credit period comes from the customer's ledger and needs no bill. The due date and the
  // balance do come from a bill, and this receipt has none.
  EXPECT_EQ(r["credit_period"], "30 Days");
  EXPECT_EQ(r["due_date"], nullptr);
  EXPECT_EQ(r["balance_due_paise"], nullptr);

  // Neither Sales nor Cash is a party, so the document has none, and with it goes the credit
  // period.
  const json j = doc(voucher("JOURNAL", {{ledger_id("Sales"), 100, 0}, {ledger_id("Cash"), 0, 100}}));
  EXPECT_EQ(j["document_title"], "Journal Voucher");
  EXPECT_EQ(j["party"], nullptr);
  EXPECT_EQ(j["credit_period"], nullptr);

  // Cancelling does not stop a voucher from being printed. The title stays the same, and only the
  // status tells the two apart.
  const json c = doc(voucher("SALES", {{customer, 100, 0}, {ledger_id("Sales"), 0, 100}}, "CANCELLED"));
  EXPECT_EQ(c["status"], "CANCELLED");
  EXPECT_EQ(c["document_title"], "Tax Invoice");

  // Types without a document type of their own print as OTHER but may still have a title.
  // MANUFACTURING_ENTRY has neither and falls back to plain "Voucher".
  for (const auto& [type, document_type, title] :
       std::vector<std::tuple<std::string, std::string, std::string>>{{"STOCK_JOURNAL", "OTHER", "Stock Journal"},
                                                                      {"MANUFACTURING_ENTRY", "OTHER", "Voucher"},
                                                                      {"OPENING", "OTHER", "Year-end Carry"},
                                                                      {"DEBIT_NOTE", "DEBIT_NOTE", "Debit Note"}}) {
    // With no entries at all the document is still produced, and its total is zero.
    const json d = doc(voucher(type, {}));
    EXPECT_EQ(d["voucher_type"], type);
    EXPECT_EQ(d["document_type"], document_type);
    EXPECT_EQ(d["document_title"], title);
    EXPECT_EQ(d["totals"]["grand_total_paise"], 0);
  }
}

TEST_F(PrintableDocuments, GivenPartyIsPrintedWhateverItsTypeAndAnUnreadableOneIsRefused) {
  const std::string id = voucher("SALES", {{customer, 100, 0}, {ledger_id("Sales"), 0, 100}});
  // The supplier has no entry in this voucher: a party named in the call takes precedence over the
  // one found in the entries.
  const json d = doc(id, supplier);
  EXPECT_EQ(d["party"]["name"], "Bharat Supplies");
  EXPECT_EQ(d["party"]["state_code"], nullptr);
  EXPECT_EQ(d["credit_period"], nullptr);
  // An unknown party id is an error. Falling back to the voucher's own customer would print a
  // document for someone the caller did not ask for.
  EXPECT_EQ(err("get_printable_document", {{"voucherId", id}, {"partyLedgerId", "nope"}}), "Ledger nope not found");
}

TEST_F(PrintableDocuments, BillBalanceAndDueDate) {
  const std::string settled = voucher("SALES", {{customer, 500, 0}, {ledger_id("Sales"), 0, 500}});
  // Settling the whole 500 leaves a balance of 0, which is not the same as the null of a voucher
  // without a bill.
  settle(bill(settled, 500, "2025-05-01"), 500);
  const json d = doc(settled);
  EXPECT_EQ(d["balance_due_paise"], 0);
  EXPECT_EQ(d["due_date"], "2025-05-01");

  const std::string part = voucher("SALES", {{customer, 500, 0}, {ledger_id("Sales"), 0, 500}});
  // A part payment leaves 500 - 120 = 380 due.
  settle(bill(part, 500, "2025-06-01"), 120);
  EXPECT_EQ(doc(part)["balance_due_paise"], 380);
}

// Only an advance the invoice itself applied prints "Advance Applied" (with
// what is then due); a bill paid by a later receipt used to print that
// payment as an advance.
TEST_F(PrintableDocuments, OnlyAnAdvanceTheInvoiceAppliedPrintsAsAdvanceApplied) {
  // Reduces the summary rows to label and amount in printed order, so one comparison also catches
  // a row that is extra, missing or out of place.
  auto rows = [](const json& d) {
    std::vector<std::pair<std::string, int64_t>> out;
    for (const json& r : d["summary_rows"]) out.emplace_back(r["label"], r["amount_paise"]);
    return out;
  };
  using Rows = std::vector<std::pair<std::string, int64_t>>;
  const std::string paid_later = voucher("SALES", {{customer, 500, 0}, {ledger_id("Sales"), 0, 500}});
  const std::string receipt = voucher("RECEIPT", {{ledger_id("Cash"), 500, 0}, {customer, 0, 500}});
  // The receipt is the source of this settlement, so it brings the balance to zero without adding
  // a row to the invoice's summary.
  settle(bill(paid_later, 500, "2025-05-01"), 500, receipt);
  const json later = doc(paid_later);
  EXPECT_EQ(later["balance_due_paise"], 0);
  EXPECT_TRUE(later["advance_applied_paise"].is_null());
  EXPECT_EQ(rows(later), (Rows{{"Taxable Amount", 500}, {"Grand Total", 500}}));

  const std::string advanced = voucher("SALES", {{customer, 500, 0}, {ledger_id("Sales"), 0, 500}});
  const std::string advanced_bill = bill(advanced, 500, "2025-05-01");
  // The source is the invoice itself, and that is what makes these 200 an advance.
  settle(advanced_bill, 200, advanced);
  // A later payment on the same bill. It must stay out of the rows: Balance Due reads 500 - 200 =
  // 300, as it stood once the advance was applied.
  settle(advanced_bill, 100, receipt);
  const json applied = doc(advanced);
  EXPECT_EQ(applied["advance_applied_paise"], 200);
  EXPECT_EQ(rows(applied),
            (Rows{{"Taxable Amount", 500}, {"Grand Total", 500}, {"Advance Applied", 200}, {"Balance Due", 300}}));
}

// Each line's tax and the summary by HSN/SAC and rate add up to the posted
// tax: CGST and SGST within the state (the odd paisa to SGST), IGST across.
TEST_F(PrintableDocuments, LinesCarryTheirTaxAndTheSummaryGroupsThemByHsnAndRate) {
  const std::string year = new_uuid_v4();
  // The invoice below is created by the real command, which is given this year's id, and the
  // year's dates cover the voucher date.
  app.exec("INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, created_at)"
           " VALUES (?1, ?2, '2025-04-01', '2026-03-31', 1, ?3)",
           {year, company_id, now_rfc3339()});
  // Two items with different codes and rates, so the summary has to form two groups.
  const std::string spice = create_item("Spice mix", {{"hsn_sac", "0910"}, {"gst_rate_basis_points", 1200}})["id"];
  const std::string sugar = create_item("Sugar", {{"hsn_sac", "1701"}, {"gst_rate_basis_points", 500}})["id"];
  struct Case {
    const char* place;
    json lines, summary, total;
  };
  // Spice at 12%: 91 gives 10.92, rounded to 11 and split 5 + 6, and 101 gives 12.12, rounded to
  // 12 and split 6 + 6. Their summary row adds the rounded lines: taxable 192, CGST 11, SGST 12.
  // Sugar at 5% of 64000 gives 3200, or 1600 each. For Karnataka the same line taxes, 11, 3200 and
  // 12, go to IGST undivided.
  const Case cases[] = {
      {"Maharashtra",
       {{{"cgst_paise", 5}, {"sgst_paise", 6}, {"igst_paise", 0}},
        {{"cgst_paise", 1600}, {"sgst_paise", 1600}, {"igst_paise", 0}},
        {{"cgst_paise", 6}, {"sgst_paise", 6}, {"igst_paise", 0}}},
       {{{"hsn_sac", "0910"}, {"gst_rate_basis_points", 1200}, {"taxable_paise", 192}, {"cgst_paise", 11},
         {"sgst_paise", 12}, {"igst_paise", 0}},
        {{"hsn_sac", "1701"}, {"gst_rate_basis_points", 500}, {"taxable_paise", 64000}, {"cgst_paise", 1600},
         {"sgst_paise", 1600}, {"igst_paise", 0}}},
       {{"hsn_sac", nullptr}, {"gst_rate_basis_points", 0}, {"taxable_paise", 64192}, {"cgst_paise", 1611},
        {"sgst_paise", 1612}, {"igst_paise", 0}}},
      {"Karnataka",
       {{{"cgst_paise", 0}, {"sgst_paise", 0}, {"igst_paise", 11}},
        {{"cgst_paise", 0}, {"sgst_paise", 0}, {"igst_paise", 3200}},
        {{"cgst_paise", 0}, {"sgst_paise", 0}, {"igst_paise", 12}}},
       {{{"hsn_sac", "0910"}, {"gst_rate_basis_points", 1200}, {"taxable_paise", 192}, {"cgst_paise", 0},
         {"sgst_paise", 0}, {"igst_paise", 23}},
        {{"hsn_sac", "1701"}, {"gst_rate_basis_points", 500}, {"taxable_paise", 64000}, {"cgst_paise", 0},
         {"sgst_paise", 0}, {"igst_paise", 3200}}},
       {{"hsn_sac", nullptr}, {"gst_rate_basis_points", 0}, {"taxable_paise", 64192}, {"cgst_paise", 0},
        {"sgst_paise", 0}, {"igst_paise", 3223}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    // Spice at 0.91 and 1.01 (tax 0.11 and 0.12) around sugar at 640.00.
    const json invoice = ok("create_sales_invoice",
                            {{"input",
                              {{"financial_year_id", year},
                               {"voucher_date", "2025-04-12"},
                               {"customer_ledger_id", customer},
                               {"place_of_supply", c.place},
                               {"status", "POSTED"},
                               {"lines",
                                {{{"item_id", spice}, {"quantity_scaled", 1000}, {"rate_paise", 91}},
                                 {{"item_id", sugar}, {"quantity_scaled", 1000}, {"rate_paise", 64000}},
                                 {{"item_id", spice}, {"quantity_scaled", 1000}, {"rate_paise", 101}}}}}}});
    const json d = doc(invoice["id"]);
    // Stops the test here if a line is missing, because the loop below indexes three lines.
    ASSERT_EQ(d["lines"].size(), 3u);
    for (size_t i = 0; i < 3; ++i)
      for (const char* tax : {"cgst_paise", "sgst_paise", "igst_paise"})
        EXPECT_EQ(d["lines"][i][tax], c.lines[i][tax]) << i << " " << tax;
    // The two spice lines are not next to each other, yet they must end up in one row, so grouping
    // cannot depend on neighbouring lines.
    EXPECT_EQ(d["tax_summary"], c.summary);
    EXPECT_EQ(d["tax_summary_total"], c.total);
    // These totals come from the ledger entries and the expected ones from the lines, so this ties
    // the printed line taxes to what was posted.
    for (const char* tax : {"cgst_paise", "sgst_paise", "igst_paise"})
      EXPECT_EQ(d["totals"][tax], c.total[tax]) << tax;
  }
}

// The lines are split as the voucher's tax was booked: a voucher booked with
// IGST whose place of supply reads as the company's own state used to print
// CGST and SGST on its lines beside an IGST total.
TEST_F(PrintableDocuments, LinesAreSplitAsTheTaxWasBooked) {
  // Fixes the rate at 18%, so the line's tax on 10000 is 1800, the very amount booked to Output
  // IGST below.
  exec("UPDATE items SET gst_rate_basis_points = 1800 WHERE id = ?1", {tea});
  const std::string id =
      voucher("SALES", {{customer, 11800, 0}, {ledger_id("Sales"), 0, 10000}, {ledger_id("Output IGST"), 0, 1800}});
  // By place of supply alone this would be a sale within the state; only the IGST entry says
  // otherwise.
  exec("UPDATE vouchers SET place_of_supply = 'Maharashtra' WHERE id = ?1", {id});
  inventory_line(id, 1000, 10000, 0, 10000);
  const json d = doc(id);
  // The flag follows the booked tax as well, so the header and the lines of the document agree.
  EXPECT_EQ(d["interstate"], true);
  EXPECT_EQ(d["lines"][0]["igst_paise"], 1800);
  EXPECT_EQ(d["lines"][0]["cgst_paise"], 0);
}

// An invoice rounded down to the rupee prints the total it was billed at.
// The round-off debit used to be counted into the total and the taxable value
// (16,934.40 and 15,520.40 here), and the day book showed 16,934.40 too.
TEST_F(PrintableDocuments, AnInvoiceRoundedDownPrintsAndListsItsOwnTotal) {
  const std::string year = new_uuid_v4();
  app.exec("INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, created_at)"
           " VALUES (?1, ?2, '2025-04-01', '2026-03-31', 1, ?3)",
           {year, company_id, now_rfc3339()});
  // Two rates are needed to reach the odd 0.40: 12% of 912000 is 109440 and 5% of 640000 is 32000,
  // together 141440, or 70720 each for CGST and SGST.
  const std::string at12 = create_item("Spice mix", {{"gst_rate_basis_points", 1200}})["id"];
  const std::string at5 = create_item("Sugar", {{"gst_rate_basis_points", 500}})["id"];
  // 9,120.00 at 12% and 6,400.00 at 5%: 15,520.00 + 1,414.40 = 16,934.40, billed 16,934.00.
  const json invoice = ok("create_sales_invoice",
                          {{"input",
                            {{"financial_year_id", year},
                             {"voucher_date", "2025-04-12"},
                             {"customer_ledger_id", customer},
                             {"place_of_supply", "Maharashtra"},
                             {"status", "POSTED"},
                             {"lines",
                              {{{"item_id", at12}, {"quantity_scaled", 1000}, {"rate_paise", 912000}},
                               {{"item_id", at5}, {"quantity_scaled", 1000}, {"rate_paise", 640000}}}}}}});
  // Settles what the command billed before the printed document and the day book are compared with
  // it.
  ASSERT_EQ(invoice["grand_total_paise"], 1693400);

  const json t = doc(invoice["id"])["totals"];
  EXPECT_EQ(t["taxable_paise"], 1552000);
  EXPECT_EQ(t["cgst_paise"], 70720);
  EXPECT_EQ(t["sgst_paise"], 70720);
  // Negative because rounding took 0.40 off: 1693440 - 40 = 1693400.
  EXPECT_EQ(t["round_off_paise"], -40);
  EXPECT_EQ(t["amount_before_round_off_paise"], 1693440);
  EXPECT_EQ(t["grand_total_paise"], 1693400);

  // The invoice is the only voucher on this date, so the day book must hold a single row. The
  // vouchers planted below carry 2025-04-10 and are listed separately.
  const json book = ok("get_day_book", {{"fromDate", "2025-04-12"}, {"toDate", "2025-04-12"}, {"voucherType", nullptr}});
  ASSERT_EQ(book.size(), 1u);
  // Both columns show the billed total, although the ledger sides each add up to 1693440 with the
  // round-off debit included.
  EXPECT_EQ(book[0]["debit_paise"], 1693400);
  EXPECT_EQ(book[0]["credit_paise"], 1693400);

  // The day book's total is the printed one, whichever way the rounding went.
  const std::string purchase = ledger_id("Purchase"), round = ledger_id("Round Off");
  // Purchases rounded down and up, a sale rounded up and a credit note rounded up. Between them
  // the round-off falls on either side of the entries.
  const std::vector<std::tuple<std::string, std::vector<std::tuple<std::string, int64_t, int64_t>>>> planted = {
      {"PURCHASE", {{purchase, 11800, 0}, {round, 0, 40}, {supplier, 0, 11760}}},
      {"PURCHASE", {{purchase, 11770, 0}, {round, 30, 0}, {supplier, 0, 11800}}},
      {"SALES", {{customer, 59000, 0}, {ledger_id("Sales"), 0, 58998}, {round, 0, 2}}},
      {"CREDIT_NOTE", {{ledger_id("Sales"), 1000, 0}, {round, 30, 0}, {customer, 0, 1030}}},
  };
  std::vector<int64_t> totals;
  for (const auto& [type, entries] : planted) {
    const std::string id = voucher(type, entries);
    // Looked up by voucher id, since the day book for this date grows with each voucher planted.
    std::map<std::string, int64_t> listed;
    for (const json& r : ok("get_day_book", {{"fromDate", "2025-04-10"}, {"toDate", "2025-04-10"}}))
      listed[r["voucher_id"]] = r["debit_paise"];
    totals.push_back(listed[id]);
    // Holds the two screens to the same figure, which each of them works out for a voucher on
    // request.
    EXPECT_EQ(listed[id], doc(id)["totals"]["grand_total_paise"]) << type;
  }
  // Pins the actual amounts as well. Comparing the day book with the document alone would pass if
  // both were wrong in the same way.
  EXPECT_EQ(totals, (std::vector<int64_t>{11760, 11800, 59000, 1030}));
}

// What was wrong: with taxable freight the totals table read "Taxable Amount
// 74,275 (freight included) + Shipping / Freight 2,500 + Shipping GST 125 +
// IGST 3,713.75 (freight tax included)", lines summing to 80,613.75 against a
// total of 77,988.75, and the tax summary left the freight out. Each amount
// now stands once, and the freight is a row of the tax summary under its SAC.
TEST_F(PrintableDocuments, AnInvoiceWithFreightAddsUpInTheTotalsAndTheTaxSummary) {
  const std::string year = new_uuid_v4();
  app.exec("INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, created_at)"
           " VALUES (?1, ?2, '2025-04-01', '2026-03-31', 1, ?3)",
           {year, company_id, now_rfc3339()});
  // The goods and the freight below share the 5% rate but not the code, so they must stay two rows
  // in the tax summary.
  const std::string rack = create_item("Steel rack", {{"hsn_sac", "9403"}, {"gst_rate_basis_points", 500}})["id"];
  // 15 racks at 4,785.00 = 71,775.00 and freight 2,500.00, both at 5% IGST
  // (3,588.75 + 125.00): 77,988.75, billed 77,989.00.
  const json invoice = ok("create_sales_invoice",
                          {{"input",
                            {{"financial_year_id", year},
                             {"voucher_date", "2025-04-12"},
                             {"customer_ledger_id", customer},
                             {"place_of_supply", "Karnataka"},
                             {"status", "POSTED"},
                             {"lines", {{{"item_id", rack}, {"quantity_scaled", 15000}, {"rate_paise", 478500}}}},
                             {"freight", {{"amount_paise", 250000}, {"ledger_id", freight}, {"taxable", true},
                                          {"gst_rate_basis_points", 500}}}}}});
  // The exact sum of 7798875 is rounded up by 25 to a whole rupee.
  ASSERT_EQ(invoice["grand_total_paise"], 7798900);
  const json d = doc(invoice["id"]);
  json rows = json::array();
  int64_t before_round_off = 0;
  for (const json& r : d["summary_rows"]) {
    rows.push_back({r["label"], r["amount_paise"]});
    // The subtotal is recorded in rows but not added, so before_round_off holds just the rows that
    // should make it up: 7177500 + 250000 + 12500 + 358875 = 7798875.
    if (r["label"] == "Amount Before Round Off") break;
    before_round_off += r["amount_paise"].get<int64_t>();
  }
  EXPECT_EQ(rows, json::parse(R"([["Taxable Amount", 7177500], ["Shipping / Freight", 250000],
    ["Shipping GST", 12500], ["IGST Amount", 358875], ["Amount Before Round Off", 7798875]])"));
  EXPECT_EQ(before_round_off, 7798875);
  // No SAC was sent with the freight, so it is listed under 9965.
  EXPECT_EQ(d["tax_summary"], json::parse(R"([
    {"hsn_sac": "9403", "gst_rate_basis_points": 500, "taxable_paise": 7177500, "cgst_paise": 0, "sgst_paise": 0,
     "igst_paise": 358875},
    {"hsn_sac": "9965", "gst_rate_basis_points": 500, "taxable_paise": 250000, "cgst_paise": 0, "sgst_paise": 0,
     "igst_paise": 12500}])"));
  // The tax summary adds up to the invoice's taxable value and tax.
  EXPECT_EQ(d["tax_summary_total"]["taxable_paise"], d["totals"]["taxable_paise"]);
  EXPECT_EQ(d["tax_summary_total"]["igst_paise"], d["totals"]["igst_paise"]);
  // The invoice's tax includes the freight's: 358875 + 12500 = 371375.
  EXPECT_EQ(d["totals"]["igst_paise"], 371375);
  // What was wrong: the items table's foot read the invoice's taxable value
  // and tax, the freight's among them, under rows of the items alone. Its
  // foot is the sums of its rows.
  EXPECT_EQ(d["lines_total"], json::parse(R"({"hsn_sac": null, "gst_rate_basis_points": 0, "taxable_paise": 7177500,
    "cgst_paise": 0, "sgst_paise": 0, "igst_paise": 358875})"));

  // Freight not taxed is in the total and in no taxable value (it stood at
  // 0% under its SAC in the tax summary and in the taxable total), and the
  // discount of a line is already off its taxable value: neither is counted
  // twice.
  const json plain = ok("create_sales_invoice",
                        {{"input",
                          {{"financial_year_id", year},
                           {"voucher_date", "2025-04-13"},
                           {"customer_ledger_id", customer},
                           {"place_of_supply", "Maharashtra"},
                           {"status", "POSTED"},
                           {"lines", {{{"item_id", rack}, {"quantity_scaled", 1000}, {"rate_paise", 100000},
                                       {"discount_paise", 10000}}}},
                           {"freight", {{"amount_paise", 5000}, {"ledger_id", freight}, {"sac_code", "996511"}}}}}});
  // One rack at 1,000.00 less 100.00 is taxed on 900.00, which gives 45.00 in two halves of 22.50.
  // The freight was sent without "taxable" and bears no tax.
  const json p = doc(plain["id"]);
  rows = json::array();
  // The sum is already in whole rupees, so neither round-off row appears, and with untaxed freight
  // there is no Shipping GST row.
  for (const json& r : p["summary_rows"]) rows.push_back({r["label"], r["amount_paise"]});
  // 900.00 + 45.00 GST + 50.00 freight = 995.00.
  EXPECT_EQ(rows, json::parse(R"([["Taxable Amount", 90000], ["Shipping / Freight", 5000], ["CGST Amount", 2250],
    ["SGST Amount", 2250], ["Grand Total", 99500]])"));
  // Untaxed freight gets no row here, even though a SAC was sent with it.
  EXPECT_EQ(p["tax_summary"].size(), 1u);
  EXPECT_EQ(p["totals"]["taxable_paise"], 90000);
  EXPECT_EQ(p["tax_summary_total"]["taxable_paise"], 90000);
  EXPECT_EQ(p["totals"]["grand_total_paise"], 99500);
  EXPECT_EQ(p["lines_total"]["taxable_paise"], 90000);
}

TEST_F(PrintableDocuments, NoteVoucherWithoutInventoryLinesPrintsItsNoteLines) {
  const std::string with_note = voucher("DELIVERY_NOTE", {});
  const std::string note = new_uuid_v4();
  // The note is tied to its voucher by voucher_id, and that is how the document finds the lines to
  // print.
  exec("INSERT INTO delivery_notes (id, company_id, financial_year_id, voucher_id, delivery_note_number,"
       " delivery_date, customer_ledger_id, created_at, updated_at)"
       " VALUES (?1, ?2, 'fy', ?3, 'DN/1', '2025-04-10', ?4, ?5, ?5)",
       {note, company_id, with_note, customer, now_rfc3339()});
  // Half a paisa rounds up: 1.5 × 3.33 = 4.995.
  exec("INSERT INTO delivery_note_lines (id, delivery_note_id, item_id, quantity_scaled, rate_paise, line_order)"
       " VALUES (?1, ?2, ?3, 1500, 333, 1), (?4, ?2, ?3, 2000, 100, 0)",
       {new_uuid_v4(), note, tea, new_uuid_v4()});
  // The row with line_order 0 was inserted second and must print first.
  const json lines = doc(with_note)["lines"];
  // The amounts are worked out from quantity and rate: 2000 × 100 / 1000 = 200, and 1500 × 333 /
  // 1000 = 499.5, which becomes 500. The rate and taxes are zero on these lines, since a note
  // charges no tax.
  EXPECT_EQ(lines, json::parse(R"([
      {"description":"Tea","hsn_sac":"0902","quantity_scaled":2000,"unit_code":"NOS","rate_paise":100,
       "discount_paise":0,"taxable_paise":200,"gst_rate_basis_points":0,"cgst_paise":0,"sgst_paise":0,"igst_paise":0},
      {"description":"Tea","hsn_sac":"0902","quantity_scaled":1500,"unit_code":"NOS","rate_paise":333,
       "discount_paise":0,"taxable_paise":500,"gst_rate_basis_points":0,"cgst_paise":0,"sgst_paise":0,"igst_paise":0}])"));

  // A voucher without a note row is not an error: it prints its title with no lines.
  const json missing = doc(voucher("DELIVERY_NOTE", {}));
  EXPECT_EQ(missing["lines"], json::array());
  EXPECT_EQ(missing["document_title"], "Delivery Note");
}

TEST_F(PrintableDocuments, TheItemAsItIsNowDescribesTheLine) {
  const std::string id = voucher("SALES", {{customer, 100, 0}, {ledger_id("Sales"), 0, 100}});
  inventory_line(id, 1000, 100, 0, 100);
  // Changes the item after the line was planted. The line holds only the item's id and its own
  // figures, so name, code and rate are read when the document is made.
  exec("UPDATE items SET name = 'Green Tea', hsn_sac = NULL, gst_rate_basis_points = NULL");
  const json line = doc(id)["lines"][0];
  EXPECT_EQ(line["description"], "Green Tea");
  EXPECT_EQ(line["hsn_sac"], nullptr);
  // A missing rate prints as 0, while a missing code stays null.
  EXPECT_EQ(line["gst_rate_basis_points"], 0);
}

// Was: the generic database text.
TEST_F(PrintableDocuments, UnknownVoucherOrAnotherCompanysIsNotFound) {
  EXPECT_EQ(err("get_printable_document", {{"voucherId", "nope"}}), "Voucher not found");
  // The same user owns this company too, so the refusal below cannot be put down to a lack of
  // access.
  const std::string other = app.add_company({.name = "Other", .with_file = true, .owner = owner_id});
  const std::string theirs = new_uuid_v4();
  // The voucher goes into the other company's own database, and the request below still names the
  // first company.
  auto conn = app.company_db(other);
  ASSERT_TRUE(conn.execute("INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number,"
                           " voucher_date, status, created_at, updated_at)"
                           " VALUES (?1, ?2, 'fy', 'SALES', 'S/1', '2025-04-10', 'POSTED', ?3, ?3)",
                           {theirs, other, now_rfc3339()}));
  // Gives the same text as an id that exists nowhere, so the answer does not reveal that the
  // voucher belongs to another company.
  EXPECT_EQ(err("get_printable_document", {{"voucherId", theirs}}), "Voucher not found");
  // Uses app.err with just the company id, so that voucherId is the key that is missing.
  EXPECT_EQ(app.err("get_printable_document", {{"companyId", company_id}}),
            "invalid args `voucherId` for command `get_printable_document`: command get_printable_document missing "
            "required key voucherId");
}

TEST_F(PrintableDocuments, CompanyChecksInOrder) {
  // No voucher "v" exists in any of these calls, so each answer shows that the company checks come
  // before the voucher is looked up.
  EXPECT_EQ(app.err("get_printable_document", {{"companyId", "nope"}, {"voucherId", "v"}}), "Company nope not found");
  app.log_out();
  EXPECT_EQ(err("get_printable_document", {{"voucherId", "v"}}), "Authentication required.");
  app.log_in(app.add_user({.username = "outsider", .role = "OWNER"}));
  EXPECT_EQ(err("get_printable_document", {{"voucherId", "v"}}), "You do not have access to this company.");
}

// ---- interstate ----

TEST(PrintableInterstate, TrimmedTextsCompareIgnoringAsciiCase) {
  using S = std::optional<std::string>;
  // Both texts may be absent, and absent is not the same as empty: a missing place counts as
  // within the state, an empty one as outside it.
  struct Case {
    S company, place;
    bool expected;
  };
  const Case cases[] = {
      {"Maharashtra", "Maharashtra", false},
      {"Maharashtra", " maharashtra\t", false},
      {"Maharashtra", "\xC2\xA0MAHARASHTRA\xE2\x80\x83", false},  // no-break and em spaces
      {"Maharashtra", "Karnataka", true},
      {"Maharashtra", "", true},
      {"Maharashtra", "   ", true},
      {"Maharashtra", std::nullopt, false},
      {std::nullopt, "Karnataka", false},
      {"\xC3\xA9tat", "\xC3\x89TAT", true},  // case is folded for ASCII letters only
  };
  // Prints the pair on failure, with "null" for an absent text, since dereferencing an empty
  // optional is undefined behaviour.
  for (const Case& c : cases)
    EXPECT_EQ(is_interstate(c.company, c.place), c.expected)
        << (c.company ? *c.company : "null") << " / " << (c.place ? *c.place : "null");
}

// ---- images ----

TEST_F(PrintableDocuments, ImagesByTheirStoredNamesOnly) {
  const fs::path assets = app.paths().company_assets_dir;
  fs::create_directories(assets / "a");
  // Opened in binary mode, because text mode may change line endings on some platforms and the
  // base64 must match byte for byte.
  const auto write = [](const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; };
  // The upper-case extension must still be recognised as JPEG.
  write(assets / "LOGO.JPG", "jpeg-bytes");
  // There is no type of its own for .gif, nor for a name without an extension, so both are
  // reported as image/png.
  write(assets / "sign.gif", "gif-bytes");
  write(assets / "noext", "raw");
  write(assets / "s.WebP", "webp");
  // A real file in a subfolder: the null expected for "a/b.png" comes from the separator in the
  // name, not from a missing file.
  write(assets / "a" / "b.png", "nested");
  // Exists outside the assets folder, so "../x.png" and the absolute path point at a readable file
  // and must still give nothing.
  write(app.data_dir() / "x.png", "outside");
  // The images belong to the company, so one empty voucher serves all the cases.
  const std::string id = voucher("JOURNAL", {});
  struct Case {
    std::optional<std::string> name;
    json base64, mime;
  };
  // A name is used only if it is a plain file name in the assets folder. Otherwise, and when the
  // file is missing, both the data and its type are null and the document still prints.
  const std::vector<Case> cases = {
      {"LOGO.JPG", b64(("jpeg-bytes")), "image/jpeg"},
      {"sign.gif", b64(("gif-bytes")), "image/png"},
      {"noext", b64(("raw")), "image/png"},
      {"s.WebP", b64(("webp")), "image/webp"},
      {"missing.png", nullptr, nullptr},
      {std::nullopt, nullptr, nullptr},
      {"../x.png", nullptr, nullptr},
      {(app.data_dir() / "x.png").string(), nullptr, nullptr},
      {"/etc/passwd", nullptr, nullptr},
      {"a/b.png", nullptr, nullptr},
      {"..", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.value_or("null"));
    // The same name goes into both columns, so each case checks logo and signature together. An
    // absent name is stored as NULL.
    app.exec("UPDATE companies SET logo_asset = ?1, signature_asset = ?1 WHERE id = ?2", {c.name, company_id});
    const json company = doc(id)["company"];
    EXPECT_EQ(company["logo_base64"], c.base64);
    EXPECT_EQ(company["logo_mime"], c.mime);
    EXPECT_EQ(company["signature_base64"], c.base64);
    EXPECT_EQ(company["signature_mime"], c.mime);
  }
}

// ---- bank details ----

TEST_F(PrintableDocuments, DefaultBankLedgerReplacesAllFourBankFields) {
  // Fills all four bank fields and turns the bank block off, so that a field left over from here
  // would show in the document below.
  ok("set_print_template_settings",
     {{"input",
       {{"bank_name", "Stored Bank"}, {"bank_account_number", "111"}, {"bank_ifsc", "STOR0001"},
        {"bank_branch", "Old"}, {"show_bank_details", false}, {"footer_note", "Thank you"}}}});
  // Read back through the command, so the expected settings have the same shape as those in the
  // document.
  const json stored = ok("get_print_template_settings");
  const std::string id = voucher("JOURNAL", {});

  // No default bank ledger, or one that is not there: the stored settings.
  EXPECT_EQ(doc(id)["settings"], stored);
  // An id that leads to no ledger is treated as if no default were set, and the document still
  // prints.
  app.exec("UPDATE companies SET default_bank_ledger_id = 'gone' WHERE id = ?1", {company_id});
  EXPECT_EQ(doc(id)["settings"], stored);

  const std::string bank = add_ledger("HDFC Current", "Bank Accounts", "NONE");
  // The ledger gets no IFSC. The document must then show null and not the stored "STOR0001", which
  // would pair one bank's code with another bank's account.
  exec("UPDATE ledgers SET bank_account_number = '50100123', bank_branch = 'Baner' WHERE id = ?1", {bank});
  app.exec("UPDATE companies SET default_bank_ledger_id = ?1 WHERE id = ?2", {bank, company_id});
  // The ledger's name serves as the bank name and the bank block is switched on. The terms and the
  // footer still come from the stored settings.
  EXPECT_EQ(doc(id)["settings"], json::parse(R"({"bank_name":"HDFC Current","bank_account_number":"50100123",
      "bank_ifsc":null,"bank_branch":"Baner","show_bank_details":true,"terms_and_conditions":null,
      "footer_note":"Thank you"})"));
  // The replacement happens only in the document; the saved settings stay as they were.
  EXPECT_EQ(ok("get_print_template_settings"), stored);
}

// ---- quotations and purchase orders ----

class PrintableOrders : public PrintableDocuments {
 protected:
  std::string quotation(const std::string& mode, const std::string& status = "SENT",
                        std::optional<std::string> valid_until = "2025-05-31") {
    // The id is also part of the quotation number, so several quotations in one test keep distinct
    // numbers.
    const std::string id = new_uuid_v4();
    // The totals match the two lines below: 9500 twice is 19000, 1710 twice is 3420, together
    // 22420. The tax is all IGST, in keeping with Karnataka as the place of supply.
    exec("INSERT INTO quotations (id, company_id, financial_year_id, quotation_number, quotation_date,"
         " customer_ledger_id, valid_until, place_of_supply, document_mode, status, terms, narration, taxable_paise,"
         " cgst_paise, sgst_paise, igst_paise, grand_total_paise, created_at, updated_at)"
         " VALUES (?1, ?2, 'fy', ?3, '2025-04-12', ?4, ?5, 'Karnataka', ?6, ?7, 'Advance 50%', 'Q note',"
         " 19000, 0, 0, 3420, 22420, ?8, ?8)",
         {id, company_id, "QTN/" + id, customer, valid_until, mode, status, now_rfc3339()});
    // One unit at 100.00 and two at 50.00, each less 5.00, both come to 95.00 with 17.10 tax at
    // 18%. The row inserted second has line_order 0 and must print first.
    exec("INSERT INTO quotation_lines (id, quotation_id, item_id, quantity_scaled, rate_paise, discount_paise,"
         " taxable_paise, gst_rate_basis_points, igst_paise, line_order)"
         " VALUES (?1, ?2, ?3, 1000, 10000, 500, 9500, 1800, 1710, 1), (?4, ?2, ?3, 2000, 5000, 500, 9500, 1800, 1710, 0)",
         {new_uuid_v4(), id, tea, new_uuid_v4()});
    return id;
  }
  std::string purchase_order() {
    const std::string id = new_uuid_v4();
    // igst_paise is not given, so the column's default applies. The trailing space in the place of
    // supply must not make the order interstate.
    exec("INSERT INTO purchase_orders (id, company_id, financial_year_id, order_number, order_date,"
         " supplier_ledger_id, place_of_supply, status, terms, taxable_paise, cgst_paise, sgst_paise,"
         " grand_total_paise, created_at, updated_at)"
         " VALUES (?1, ?2, 'fy', 'PO/25-26/00001', '2025-04-15', ?3, 'maharashtra ', 'PARTIALLY_RECEIVED', 'Net 30',"
         " 40000, 3600, 3600, 47200, ?4, ?4)",
         {id, company_id, supplier, now_rfc3339()});
    // Four units ordered and two received, so the two quantities differ and the test can tell
    // which one is printed. 40000 at 18% gives 3600 each of CGST and SGST.
    exec("INSERT INTO purchase_order_lines (id, purchase_order_id, item_id, quantity_scaled,"
         " received_quantity_scaled, rate_paise, taxable_paise, gst_rate_basis_points, cgst_paise, sgst_paise,"
         " line_order) VALUES (?1, ?2, ?3, 4000, 2000, 10000, 40000, 1800, 3600, 3600, 0)",
         {new_uuid_v4(), id, tea});
    return id;
  }
};

TEST_F(PrintableOrders, QuotationTitleByExactModeWithStoredTotalsAndCurrentItemRate) {
  // Only the exact text PROFORMA changes the title. Another case or a trailing space prints as an
  // ordinary quotation, and the document type is QUOTATION throughout.
  for (const auto& [mode, title] : std::vector<std::pair<std::string, std::string>>{
           {"PROFORMA", "Proforma Invoice"}, {"proforma", "Quotation"}, {"PROFORMA ", "Quotation"},
           {"QUOTATION", "Quotation"}}) {
    const json d = ok("get_quotation_printable_document", {{"quotationId", quotation(mode)}});
    EXPECT_EQ(d["document_title"], title) << mode;
    EXPECT_EQ(d["document_type"], "QUOTATION");
    EXPECT_EQ(d["voucher_type"], "QUOTATION");
  }
  // The quotation's lines store 1800, so 1200 in the document shows that the printed rate is the
  // item's, while the tax stays the stored 3420.
  exec("UPDATE items SET gst_rate_basis_points = 1200");
  const json d = ok("get_quotation_printable_document", {{"quotationId", quotation("QUOTATION", "CONVERTED")}});
  EXPECT_EQ(d["status"], "CONVERTED");
  // A quotation has no bill, so its valid_until date fills the due date.
  EXPECT_EQ(d["due_date"], "2025-05-31");
  EXPECT_EQ(d["interstate"], true);
  EXPECT_EQ(d["party"]["name"], "Asha Stores");
  EXPECT_EQ(d["document_terms"], "Advance 50%");
  EXPECT_EQ(d["narration"], "Q note");
  // A quotation posts nothing to the ledgers: it has no entries, and no bill from which a balance
  // could come.
  EXPECT_EQ(d["entries"], json::array());
  EXPECT_EQ(d["balance_due_paise"], nullptr);
  EXPECT_EQ(d["credit_period"], nullptr);
  ASSERT_EQ(d["lines"].size(), 2u);
  EXPECT_EQ(d["lines"][0]["quantity_scaled"], 2000);  // line order
  EXPECT_EQ(d["lines"][0]["gst_rate_basis_points"], 1200);
  // The discount of 1000 is the sum of the two lines, since the quotation's own row was planted
  // without one. The other amounts are those stored with the quotation.
  EXPECT_EQ(d["totals"], json::parse(R"({"taxable_paise":19000,"discount_paise":1000,"cgst_paise":0,"sgst_paise":0,
      "igst_paise":3420,"grand_total_paise":22420,"amount_before_round_off_paise":22420,"round_off_paise":0,
      "shipping_freight_paise":0,"shipping_gst_paise":0})"));

  // A draft can be printed too, and without a valid_until date the due date is null.
  EXPECT_EQ(ok("get_quotation_printable_document", {{"quotationId", quotation("QUOTATION", "DRAFT", std::nullopt)}})
                ["due_date"],
            nullptr);
  EXPECT_EQ(err("get_quotation_printable_document", {{"quotationId", "nope"}}), "Quotation not found");
}

TEST_F(PrintableOrders, PurchaseOrderPrintsTheOrderedQuantity) {
  // Half of this order has been received. The document must still show the order as placed.
  const json d = ok("get_purchase_order_printable_document", {{"purchaseOrderId", purchase_order()}});
  EXPECT_EQ(d["voucher_type"], "PURCHASE_ORDER");
  EXPECT_EQ(d["document_type"], "PURCHASE_ORDER");
  EXPECT_EQ(d["document_title"], "Purchase Order");
  EXPECT_EQ(d["document_number"], "PO/25-26/00001");
  EXPECT_EQ(d["status"], "PARTIALLY_RECEIVED");
  // A purchase order is not given a due date, even though its terms say "Net 30"; the terms are
  // passed on as plain text.
  EXPECT_EQ(d["due_date"], nullptr);
  EXPECT_EQ(d["interstate"], false);
  EXPECT_EQ(d["party"]["name"], "Bharat Supplies");
  EXPECT_EQ(d["document_terms"], "Net 30");
  // The quantity is the 4000 ordered, neither the 2000 received nor what is still open, and the
  // taxable amount belongs to that full quantity.
  EXPECT_EQ(d["lines"], json::parse(R"([{"description":"Tea","hsn_sac":"0902","quantity_scaled":4000,
      "unit_code":"NOS","rate_paise":10000,"discount_paise":0,"taxable_paise":40000,"gst_rate_basis_points":1800,
      "cgst_paise":3600,"sgst_paise":3600,"igst_paise":0}])"));
  EXPECT_EQ(d["totals"]["grand_total_paise"], 47200);
  EXPECT_EQ(d["totals"]["amount_before_round_off_paise"], 47200);
  EXPECT_EQ(d["totals"]["discount_paise"], 0);
  EXPECT_EQ(err("get_purchase_order_printable_document", {{"purchaseOrderId", "nope"}}), "Purchase order not found");
}

// ---- who may print ----

TEST_F(PrintableOrders, PrintingNeedsPrintPdfAndTheDocumentsOwnModule) {
  // Vouchers without entries are enough here, since only their type decides which permission is
  // asked for.
  const std::string sales = voucher("SALES", {});
  const std::string receipt = voucher("RECEIPT", {});
  const std::string delivery = voucher("DELIVERY_NOTE", {});
  const std::string receipt_note = voucher("RECEIPT_NOTE", {});
  const std::string stock = voucher("STOCK_JOURNAL", {});
  const std::string q = quotation("QUOTATION");
  const std::string po = purchase_order();
  // Gives the command's name with its arguments, so voucher, order and PDF requests can share one
  // table.
  const auto of_voucher = [](const std::string& id) {
    return std::pair<std::string, json>{"get_printable_document", {{"voucherId", id}}};
  };
  // The PDF asks what the document's own command asks.
  const auto pdf = [](const std::string& type, const std::string& key, const std::string& id) {
    // Vouchers are passed under "voucherId", quotations and purchase orders under "documentId", so
    // the key is a parameter.
    return std::pair<std::string, json>{"get_printable_document_pdf",
                                        {{"documentType", type}, {key, id}, {"options", json::object()}}};
  };
  // Each case takes one VIEW permission away from an otherwise complete role, so a refusal can be
  // traced to that module alone.
  struct Case {
    std::pair<std::string, json> call;
    std::string lacking;  // the module whose VIEW the role lacks
    bool refused;
  };
  // Printing asks for PRINT_PDF and for the document's own module. A delivery note counts as SALES
  // and a receipt note as PURCHASE, while a receipt has its own module. The rows expected to pass
  // show that lacking an unrelated module does no harm.
  const std::vector<Case> cases = {
      {of_voucher(sales), "PRINT_PDF", true},
      {of_voucher(sales), "SALES", true},
      {of_voucher(sales), "PURCHASE", false},
      {of_voucher(receipt), "RECEIPT", true},
      {of_voucher(receipt), "SALES", false},
      {of_voucher(delivery), "SALES", true},
      {of_voucher(receipt_note), "PURCHASE", true},
      {of_voucher(stock), "PRINT_PDF", true},
      {of_voucher(stock), "SALES", false},
      {{"get_quotation_printable_document", {{"quotationId", q}}}, "PRINT_PDF", true},
      {{"get_quotation_printable_document", {{"quotationId", q}}}, "SALES", true},
      {{"get_quotation_printable_document", {{"quotationId", q}}}, "PURCHASE", false},
      {{"get_purchase_order_printable_document", {{"purchaseOrderId", po}}}, "PURCHASE", true},
      {{"get_purchase_order_printable_document", {{"purchaseOrderId", po}}}, "SALES", false},
      {pdf("SALES_INVOICE", "voucherId", sales), "PRINT_PDF", true},
      {pdf("SALES_INVOICE", "voucherId", sales), "SALES", true},
      {pdf("RECEIPT", "voucherId", receipt), "RECEIPT", true},
      {pdf("QUOTATION", "documentId", q), "SALES", true},
      {pdf("QUOTATION", "documentId", q), "PURCHASE", false},
      {pdf("PURCHASE_ORDER", "documentId", po), "PURCHASE", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call.first + " lacking " + c.lacking);
    const std::string role = insert_role_lacking(app, c.lacking, "VIEW");
    // A new user for each case, with a numbered name to keep user names unique. The OWNER role set
    // here does not lift a refusal: the role given with the membership decides.
    const std::string user = app.add_user({.username = "u" + std::to_string(n++), .role = "OWNER"});
    app.add_membership(user, company_id, role);
    app.log_in(user);
    // Uses app.call and not ok or err, because the expected outcome differs from case to case.
    const Reply reply = app.call(c.call.first, with_company(c.call.second));
    const std::string denial = "You do not have permission to VIEW " + c.lacking + ".";
    // The whole failure body is compared, so the denial must name the module that is lacking and
    // not some other one checked along the way.
    if (c.refused)
      EXPECT_EQ(reply.body, Reply::failure(denial).body);
    else
      EXPECT_TRUE(reply.ok) << reply.body;
  }
}

TEST_F(PrintableDocuments, NoteLookupsUseTheirIndexes) {
  auto conn = company_db();
  // The statements are written out here, so if the lookup of a note by its voucher changes, these
  // texts have to change with it.
  for (const char* sql : {"SELECT id FROM delivery_notes WHERE voucher_id = ?1 ORDER BY created_at, id LIMIT 1",
                          "SELECT id FROM receipt_notes WHERE voucher_id = ?1 ORDER BY created_at, id LIMIT 1"}) {
    // In SQLite's EXPLAIN QUERY PLAN output column 3 is the readable description of a step.
    auto steps = conn.query_all(std::string("EXPLAIN QUERY PLAN ") + sql, {"v"},
                                [](const db::Row& r) { return r.text(3); });
    ASSERT_TRUE(steps) << steps.error().debug();
    // front() on an empty vector is undefined behaviour, so an empty plan has to end the test
    // here.
    ASSERT_FALSE(steps->empty());
    // SQLite writes SEARCH when it reaches rows through an index or key and SCAN when it goes
    // through them all. Only the first step is checked, so a separate sorting step for ORDER BY
    // would not fail the test.
    EXPECT_TRUE(steps->front().starts_with("SEARCH")) << sql << ": " << steps->front();
  }
}

}  // namespace
}  // namespace korva::testing
