// Posting MTR sessions through the dispatcher: the vouchers a session makes,
// its parties, the failures that end a group and those that end the call,
// exactly-once posting when a write fails after the voucher, re-attempts,
// and the history and error lists read from the group rows.
#include "commands/ecommerce/mtr_posting.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>


#include "auth/company_gate.h"
#include "engine/engine_fixture.h"
#include "support/mtr_files.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;


// Each test imports, maps and commits through the commands, then checks both the returned outcomes
// and the rows in the books. The edits made directly in SQL set up states that the files alone
// would not give.
class MtrPosting : public EngineTest {
 protected:
  // The company's state decides the tax split: goods shipped to MAHARASHTRA are charged CGST and
  // SGST, goods shipped elsewhere IGST. The base set-up has to run first because the update needs
  // company_id.
  void SetUp() override {
    EngineTest::SetUp();
    app.exec("UPDATE companies SET state = 'MAHARASHTRA' WHERE id = ?1", {company_id});
  }

  // The fixture's name also serves as the file label, which the history test reads back. The same
  // fixture can be imported again only after forget_imports, since its bytes would otherwise be a
  // duplicate.
  std::string import(const std::string& fixture) {
    return ok("import_mtr_file", {{"fileLabel", fixture}, {"content", mtr_fixture(fixture)}})["session_id"];
  }
  // An item with stock mapped to each SKU.
  void map(std::initializer_list<std::string> skus) {
    // Each SKU gets an item of its own. Quantities have three decimals, so 100000 is a stock of
    // 100 units, enough for the fixtures' sales unless a test asks for more.
    for (const std::string& sku : skus) {
      const std::string item = add_item("Item " + sku, 100000);
      ok("create_item_mapping", {{"input", {{"item_id", item}, {"source", "AMAZON_MTR"}, {"external_sku", sku}}}});
    }
  }
  // Every successful commit in these tests passes through here, so the counts are always checked
  // against each other: each group ends in exactly one of the four states, for example 3 posted +
  // 0 already posted + 1 unmapped + 0 failed = 4.
  json commit(const std::string& session) {
    json r = ok("commit_mtr_import", {{"financialYearId", year_id}, {"sessionId", session}});
    EXPECT_EQ(r["group_count"].get<int64_t>(), r["posted_count"].get<int64_t>() +
                                                   r["already_posted_count"].get<int64_t>() +
                                                   r["unmapped_items_count"].get<int64_t>() +
                                                   r["failed_count"].get<int64_t>());
    return r;
  }
  // For failures that end the whole call. A group that fails alone is reported inside a successful
  // result and has to be read through commit and outcome_of.
  std::string refuse(const std::string& session) {
    return err("commit_mtr_import", {{"financialYearId", year_id}, {"sessionId", session}});
  }
  // Finds an outcome by its group key, so the tests do not depend on the order of the list. A
  // missing key is recorded as a failure that names it.
  static json outcome_of(const json& result, const std::string& key) {
    for (const json& o : result["outcomes"])
      if (o["group_key"] == key) return o;
    ADD_FAILURE() << "no outcome " << key;
    return {};
  }
  // A fresh start for the same file: its session, records and group rows go.
  void forget_imports() {
    // The rows that name a session go before the session itself. Vouchers, ledgers, items and
    // mappings stay, so a test that calls this between rounds must compare vouchers with a count
    // taken beforehand.
    exec("DELETE FROM mtr_voucher_groups");
    exec("DELETE FROM ecommerce_normalized_records");
    exec("DELETE FROM ecommerce_import_sessions");
  }
  int64_t vouchers() { return count("SELECT COUNT(*) FROM vouchers"); }
  int64_t group_rows() { return count("SELECT COUNT(*) FROM mtr_voucher_groups"); }
};

// ---- posting ----

TEST_F(MtrPosting, ASessionBecomesInvoicesAndACreditNoteWithTheirRowsAndRecords) {
  // The third SKU of the file is left unmapped on purpose, so one commit shows both results: three
  // groups post and the fourth is held back.
  map({"BOTTLE-1L", "LUNCH-BOX"});
  const std::string session = import("b2c.csv");
  const json r = commit(session);
  EXPECT_EQ(r["session_id"], session);
  EXPECT_EQ(r["group_count"], 4);
  EXPECT_EQ(r["posted_count"], 3);
  EXPECT_EQ(r["unmapped_items_count"], 1);
  EXPECT_EQ(r["already_posted_count"], 0);
  EXPECT_EQ(r["failed_count"], 0);
  // The refund's sale posted in the same commit.
  EXPECT_EQ(r["warnings"], json::array());
  // An unmapped group still reports the number its voucher would have had, here the order id
  // because the row has no invoice, and names the SKU that holds it up.
  EXPECT_EQ(outcome_of(r, "B2C::404-1111111-0000004"),
            json::parse(R"({"group_key": "B2C::404-1111111-0000004", "voucher_number": "404-1111111-0000004",
              "status": "UNMAPPED_ITEMS", "posted_voucher_id": null,
              "error": "SKU '9403-Shoe Rack' has no active item mapping"})"));

  const json sale = outcome_of(r, "B2C::INV-B2C-001");
  // Stops the test if the sale did not post, since the voucher id read below would then be null
  // and not convertible to a string.
  ASSERT_EQ(sale["status"], "POSTED");
  EXPECT_TRUE(sale["error"].is_null());
  const std::string sale_id = sale["posted_voucher_id"];
  // The join to the debit entries shows where the money is owed: one debit, on the pooled consumer
  // ledger. The buyer's own description appears only in the narration, next to the place of
  // supply.
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers v JOIN voucher_entries e ON e.voucher_id = v.id AND e.debit_paise > 0"
                  " JOIN ledgers l ON l.id = e.ledger_id WHERE v.id = ?1 AND v.voucher_type = 'SALES' AND v.status = 'POSTED'"
                  " AND v.reference_number = 'INV-B2C-001' AND v.reference_date = '2024-04-05'"
                  " AND v.voucher_date = '2024-04-05' AND l.name = 'AMAZON_MTR Consumer'"
                  " AND v.narration = 'Amazon sale (B2C, Intrastate) — Amazon Marketplace Consumer"
                  " — Place of Supply: MAHARASHTRA'",
                  {sale_id}),
            1);
  // 500.00 + 800.00 taxable at the items' own 18%, within the state.
  EXPECT_EQ(count("SELECT SUM(e.credit_paise) FROM voucher_entries e JOIN ledgers l ON l.id = e.ledger_id"
                  " WHERE e.voucher_id = ?1 AND l.name IN ('Output CGST', 'Output SGST')",
                  {sale_id}),
            23400);
  // Shipped to another state, so the tax stands in a single IGST entry: 18% of 1500.00 is 270.00,
  // or 27000 paise.
  const json interstate = outcome_of(r, "B2C::INV-B2C-002");
  EXPECT_EQ(count("SELECT COUNT(*) FROM voucher_entries e JOIN ledgers l ON l.id = e.ledger_id"
                  " WHERE e.voucher_id = ?1 AND l.name = 'Output IGST' AND e.credit_paise = 27000",
                  {interstate["posted_voucher_id"].get<std::string>()}),
            1);
  // The refund has a credit-note number of its own, which becomes the reference. The narration is
  // matched only by its beginning, which is enough to tell a return from a sale.
  const json note = outcome_of(r, "B2C::CN-B2C-001");
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE id = ?1 AND voucher_type = 'CREDIT_NOTE'"
                  " AND reference_number = 'CN-B2C-001' AND narration LIKE 'Amazon sales return (B2C, %'",
                  {note["posted_voucher_id"].get<std::string>()}),
            1);

  // Three groups needed the consumer ledger; the first created it and the others found it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ledgers WHERE name = 'AMAZON_MTR Consumer'"), 1);
  // A record and its group must point at the same voucher, hence the join on both key and voucher
  // id. The group row keeps the buyer's description as party_ledger_name, although the ledger
  // behind party_ledger_id has another name.
  EXPECT_EQ(count("SELECT COUNT(*) FROM mtr_voucher_groups g JOIN ecommerce_normalized_records r"
                  " ON r.group_key = g.group_key AND r.posted_voucher_id = g.posted_voucher_id"
                  " WHERE g.status = 'POSTED' AND r.status = 'POSTED' AND g.import_session_id = ?1"
                  " AND g.party_ledger_name = 'Amazon Marketplace Consumer' AND g.is_b2b = 0",
                  {session}),
            4);  // two lines of the first invoice, one of each other
  // The group row keeps the amounts of the file, 1300.00 taxable and 1534.00 in all, beside the
  // voucher made from them.
  EXPECT_EQ(count("SELECT COUNT(*) FROM mtr_voucher_groups WHERE status = 'POSTED' AND source_taxable_paise = 130000"
                  " AND source_invoice_amount_paise = 153400 AND party_ledger_id IS NOT NULL AND error_message IS NULL"),
            1);
  // Missing mappings are found before a party is looked up, so this row has neither a ledger nor a
  // voucher.
  EXPECT_EQ(count("SELECT COUNT(*) FROM mtr_voucher_groups WHERE status = 'UNMAPPED_ITEMS'"
                  " AND party_ledger_id IS NULL AND posted_voucher_id IS NULL"),
            1);
  // Four of the five records; the one of the unmapped group keeps its earlier status.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ecommerce_normalized_records WHERE status = 'POSTED'"), 4);

  const json summary = ok("get_marketplace_sales_summary", {{"fromDate", "2024-04-01"}, {"toDate", "2025-03-31"}});
  EXPECT_NE(summary.dump().find("AMAZON_MTR"), std::string::npos) << summary.dump();
}

// A shipment of two and its refund of one without a credit-note number once
// made one sales invoice of three units: the refund was added to its sale as
// a positive. A refund is now a credit note against the sale, also when it
// comes in a later report, after its sale was posted.
TEST_F(MtrPosting, ARefundWithoutCreditNoteIsACreditNoteAgainstItsSale) {
  map({"SKU-50"});
  const std::string header =
      "Invoice Number,Invoice Date,Transaction Type,Order Id,Sku,Quantity,Tax Exclusive Gross,Cgst Tax,Sgst Tax,"
      "Ship To State\n";
  // The date is day-month-year with a time of day; the voucher is expected under 2024-04-18. Two
  // units at 1000.00 carry 180.00 each of CGST and SGST, 360.00 in all.
  const std::string shipment =
      "KA-B2C-050,18-04-2024 10:15:00,Shipment,O-50,SKU-50,2,2000.00,180.00,180.00,MAHARASHTRA\n";
  // The report writes refund amounts as negatives but the quantity as a positive. The note debits
  // 90.00 + 90.00 = 180.00 of the 360.00 the sale credited, so the tax sum checked further down is
  // 18000 paise.
  const std::string refund =
      "KA-B2C-050,20-04-2024 09:00:00,Refund,O-50,SKU-50,1,-1000.00,-90.00,-90.00,MAHARASHTRA\n";
  const auto import_text = [&](const std::string& label, const std::string& rows) -> std::string {
    return ok("import_mtr_file", {{"fileLabel", label}, {"content", header + rows}})["session_id"];
  };
  // Adds up the units on the voucher's stock lines in thousandths, so 2000 stands for two units.
  const auto quantity_of = [&](const json& outcome) {
    return count("SELECT SUM(quantity_scaled) FROM voucher_inventory_lines WHERE voucher_id = ?1",
                 {outcome["posted_voucher_id"].get<std::string>()});
  };
  const json r = commit(import_text("april.csv", shipment + refund));
  EXPECT_EQ(r["posted_count"], 2);
  const json sale = outcome_of(r, "B2C::KA-B2C-050");
  ASSERT_EQ(sale["status"], "POSTED") << r.dump();
  EXPECT_EQ(quantity_of(sale), 2000);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE id = ?1 AND voucher_type = 'SALES'"
                  " AND voucher_date = '2024-04-18'",
                  {sale["posted_voucher_id"].get<std::string>()}),
            1);
  // The refund shares its invoice number with the sale, and the suffix is what keeps their keys
  // apart. Under one key the two would fall into the same group, and a later refund would look
  // like a sale already posted.
  const json note = outcome_of(r, "B2C::KA-B2C-050::REFUND");
  ASSERT_EQ(note["status"], "POSTED") << r.dump();
  // The suffix belongs to the key only; the voucher shows the plain invoice number.
  EXPECT_EQ(note["voucher_number"], "KA-B2C-050");
  EXPECT_EQ(quantity_of(note), 1000);
  // The note is dated by its own row, 20 April, not by the sale of 18 April.
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE id = ?1 AND voucher_type = 'CREDIT_NOTE'"
                  " AND reference_number = 'KA-B2C-050' AND voucher_date = '2024-04-20'",
                  {note["posted_voucher_id"].get<std::string>()}),
            1);
  // One unit sold in the end, its tax once.
  EXPECT_EQ(count("SELECT SUM(e.credit_paise) - SUM(e.debit_paise) FROM voucher_entries e JOIN ledgers l"
                  " ON l.id = e.ledger_id WHERE l.name IN ('Output CGST', 'Output SGST')"),
            18000);

  // The refund of a sale posted from an earlier report.
  forget_imports();
  EXPECT_EQ(commit(import_text("may.csv", "KA-B2C-051,01-05-2024,Shipment,O-51,SKU-50,1,1000,90,90,MAHARASHTRA\n"))
                ["posted_count"],
            1);
  // This report holds the refund alone. Its key is new although the invoice number is known from
  // the May report, so it must post and not count as already posted.
  const json later =
      commit(import_text("june.csv", "KA-B2C-051,03-05-2024,Refund,O-51,SKU-50,1,-1000,-90,-90,MAHARASHTRA\n"));
  EXPECT_EQ(later["posted_count"], 1) << later.dump();
  EXPECT_EQ(later["already_posted_count"], 0);
  EXPECT_EQ(outcome_of(later, "B2C::KA-B2C-051::REFUND")["status"], "POSTED");
  // Its sale is in the books, posted by the earlier report.
  EXPECT_EQ(later["warnings"], json::array());
  EXPECT_EQ(r["warnings"], json::array());
}

// A refund whose sale is not in the books (a report holding the refund
// alone, a sale that did not post, one cancelled) still posts its credit
// note, and the result says so, naming the invoice. A sale the books hold
// by its reference or by its own number is found.
TEST_F(MtrPosting, ARefundWhoseSaleIsNotInTheBooksPostsWithAWarningNamingTheInvoice) {
  // UNMAPPED is a SKU in the rows below and stays without a mapping, so the shipment of invoice
  // KA-B2C-065 cannot post and its refund finds no sale.
  map({"SKU-60"});
  add_voucher("SALES", "OWN/7", "2024-04-02", "POSTED", "KA-B2C-061");  // entered by hand, Amazon's number kept
  add_voucher("SALES", "KA-B2C-062", "2024-04-02");                     // numbered as Amazon numbered it
  // Two vouchers that hold a matching reference and still must not count as the sale: this one is
  // cancelled, and the next is only an order.
  add_voucher("SALES", "OWN/8", "2024-04-02", "CANCELLED", "KA-B2C-063");
  add_voucher("SALES_ORDER", "OWN/9", "2024-04-02", "POSTED", "KA-B2C-064");
  // Seven rows make seven groups: six refunds of six invoices, and the one shipment. Only the
  // first refund has a credit-note number and date; the others fall back on the invoice number and
  // the row's own date.
  const std::string rows =
      "Invoice Number,Invoice Date,Transaction Type,Order Id,Sku,Quantity,Tax Exclusive Gross,Cgst Tax,Sgst Tax,"
      "Ship To State,Credit Note No,Credit Note Date\n"
      "KA-B2C-060,05-04-2024,Refund,O-60,SKU-60,1,-1000.00,-90.00,-90.00,MAHARASHTRA,CN-60,08-04-2024\n"
      "KA-B2C-061,05-04-2024,Refund,O-61,SKU-60,1,-1000.00,-90.00,-90.00,MAHARASHTRA,,\n"
      "KA-B2C-062,05-04-2024,Refund,O-62,SKU-60,1,-1000.00,-90.00,-90.00,MAHARASHTRA,,\n"
      "KA-B2C-063,05-04-2024,Refund,O-63,SKU-60,1,-1000.00,-90.00,-90.00,MAHARASHTRA,,\n"
      "KA-B2C-064,05-04-2024,Refund,O-64,SKU-60,1,-1000.00,-90.00,-90.00,MAHARASHTRA,,\n"
      "KA-B2C-065,05-04-2024,Shipment,O-65,UNMAPPED,1,1000.00,90.00,90.00,MAHARASHTRA,,\n"
      "KA-B2C-065,06-04-2024,Refund,O-65,SKU-60,1,-1000.00,-90.00,-90.00,MAHARASHTRA,,\n";
  const json r = commit(ok("import_mtr_file", {{"fileLabel", "refunds.csv"}, {"content", rows}})["session_id"]);
  // A missing sale does not hold a refund back: all six refunds post, and only the shipment stays
  // unmapped.
  EXPECT_EQ(r["posted_count"], 6) << r.dump();
  EXPECT_EQ(r["unmapped_items_count"], 1);
  const json note = outcome_of(r, "B2C::CN-60");
  ASSERT_EQ(note["status"], "POSTED");
  EXPECT_TRUE(note["error"].is_null());
  // The credit note's own date, 8 April, is used in place of the row's invoice date, 5 April.
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE id = ?1 AND voucher_type = 'CREDIT_NOTE' AND status = 'POSTED'"
                  " AND reference_number = 'CN-60' AND voucher_date = '2024-04-08'",
                  {note["posted_voucher_id"].get<std::string>()}),
            1);
  const std::string tail = " is not in the books";
  // Four of the six refunds are named. The one of KA-B2C-061 is absent because a posted sale has
  // that reference, the one of KA-B2C-062 because a sale has that number. The text gives the
  // refund's number first and then the invoice, which differ only for CN-60.
  EXPECT_EQ(r["warnings"], json({"Refund CN-60 was posted as a credit note, but its invoice KA-B2C-060" + tail,
                                 "Refund KA-B2C-063 was posted as a credit note, but its invoice KA-B2C-063" + tail,
                                 "Refund KA-B2C-064 was posted as a credit note, but its invoice KA-B2C-064" + tail,
                                 "Refund KA-B2C-065 was posted as a credit note, but its invoice KA-B2C-065" + tail}));
  // A commit that posts nothing new warns of nothing.
  EXPECT_EQ(commit(r["session_id"])["warnings"], json::array());
}

TEST_F(MtrPosting, ASecondCommitPostsNothingAndARetriedGroupTakesItsRowOver) {
  map({"BOTTLE-1L", "LUNCH-BOX"});
  const std::string session = import("b2c.csv");
  commit(session);
  // Taken after the first commit, so the checks below measure only what the later commits add.
  const int64_t before = vouchers();

  json again = commit(session);
  EXPECT_EQ(again["already_posted_count"], 3);
  // An unmapped group is not closed by its row: every commit tries it again.
  EXPECT_EQ(again["unmapped_items_count"], 1);
  // The outcome of a group posted earlier gives no voucher id; a caller that needs it has to look
  // at the group row.
  EXPECT_EQ(outcome_of(again, "B2C::INV-B2C-001"),
            json::parse(R"({"group_key": "B2C::INV-B2C-001", "voucher_number": "INV-B2C-001",
              "status": "ALREADY_POSTED", "posted_voucher_id": null, "error": null})"));
  EXPECT_EQ(vouchers(), before);
  // Still four rows: the repeated attempt on the unmapped group reused its row and did not add a
  // second one.
  EXPECT_EQ(group_rows(), 4);

  // The unmapped group, once mapped, posts on the next commit; its row moves
  // to POSTED in place.
  map({"9403-Shoe Rack"});
  again = commit(session);
  EXPECT_EQ(again["posted_count"], 1);
  EXPECT_EQ(again["already_posted_count"], 3);
  EXPECT_EQ(group_rows(), 4);
  // The old error text must be cleared when the row turns POSTED, or the group would carry a
  // reason for a failure it no longer has.
  EXPECT_EQ(count("SELECT COUNT(*) FROM mtr_voucher_groups WHERE status = 'POSTED' AND error_message IS NULL"), 4);
  EXPECT_EQ(vouchers(), before + 1);
  EXPECT_EQ(commit(session)["already_posted_count"], 4);
}

TEST_F(MtrPosting, AGroupPostedFromAnotherSessionIsAlreadyPosted) {
  map({"BOTTLE-1L", "LUNCH-BOX", "9403-Shoe Rack"});
  const std::string first = import("b2c.csv");
  commit(first);
  const int64_t before = vouchers();
  // The extra newline gives the file another hash, so the import accepts it, and the new session
  // holds the same group keys as the first.
  const std::string second =
      ok("import_mtr_file", {{"fileLabel", "again.csv"}, {"content", mtr_fixture("b2c.csv") + "\n"}})["session_id"];
  const json r = commit(second);
  EXPECT_EQ(r["already_posted_count"], 4);
  EXPECT_EQ(vouchers(), before);
  // The register row stays with the session that posted the group. The second session gets none,
  // so joining vouchers to group rows still finds each voucher once.
  EXPECT_EQ(count("SELECT COUNT(*) FROM mtr_voucher_groups WHERE import_session_id = ?1", {second}), 0);
}

TEST_F(MtrPosting, B2bBuyersAreFoundByGstinThenNameOrCreated) {
  map({"DESK-LAMP", "CHAIR-STD"});
  // This ledger has the buyer's GSTIN under another name. If the name were tried first, nothing
  // would match and a second ledger for the same buyer would be created.
  const std::string known = add_ledger("Sharma Old Name");
  exec("UPDATE ledgers SET gstin = '27AAACS1234A1Z5', gst_registered = 1 WHERE id = ?1", {known});
  const std::string session = import("b2b.csv");
  const json r = commit(session);
  EXPECT_EQ(r["failed_count"], 0) << r.dump();
  EXPECT_EQ(r["posted_count"], r["group_count"]);

  // Every Sharma group went to the ledger holding the GSTIN, whatever its name.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ledgers WHERE name = 'Sharma Traders Pvt Ltd'"), 0);
  // Counts the groups by the buyer's name in the file. The same number must then be found on the
  // known ledger, so that no Sharma group went anywhere else.
  const int64_t sharma =
      count("SELECT COUNT(*) FROM mtr_voucher_groups WHERE party_ledger_name = 'Sharma Traders Pvt Ltd'");
  // Without this, the comparison below would also hold for 0 = 0.
  EXPECT_GE(sharma, 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM mtr_voucher_groups WHERE party_ledger_id = ?1 AND is_b2b = 1"
                  " AND party_ledger_name = 'Sharma Traders Pvt Ltd'",
                  {known}),
            sharma);
  // No ledger matched this buyer, so one was created. It is placed under Sundry Debtors as a
  // customer, because the voucher rules refuse a party of another type, and it takes its GSTIN,
  // state and city along.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ledgers l JOIN account_groups g ON g.id = l.group_id"
                  " WHERE l.name = 'B2B Buyer (29AABCK5678B1Z2)' AND g.name = 'Sundry Debtors'"
                  " AND l.party_type = 'CUSTOMER' AND l.gst_registered = 1 AND l.gstin = '29AABCK5678B1Z2'"
                  " AND l.state = 'KARNATAKA' AND l.city = 'Bengaluru'"),
            1);
  // A buyer without a GSTIN gets no ledger of its own, even in the B2B file: the group goes to the
  // pooled ledger and keeps its description in the row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM mtr_voucher_groups g JOIN ledgers l ON l.id = g.party_ledger_id"
                  " WHERE g.is_b2b = 0 AND l.name = 'AMAZON_MTR Consumer'"
                  " AND g.party_ledger_name = 'Amazon B2B-no-GSTIN Marketplace Consumer'"),
            1);
}

// A buyer's name from the file becomes a ledger's name: one beyond the
// bound of names fails its group (a 1,000,000-character one was stored).
TEST_F(MtrPosting, ABuyerNameBeyondTheNameBoundFailsItsGroupOnly) {
  map({"DESK-LAMP", "CHAIR-STD"});
  std::string file = mtr_fixture("b2b.csv");
  const std::string name = "Sharma Traders Pvt Ltd";
  // Replaces the name wherever it occurs; the loop ends because the new text does not contain the
  // old name. 256 characters is one more than the bound of 255.
  for (size_t at; (at = file.find(name)) != std::string::npos;) file.replace(at, name.size(), std::string(256, 'S'));
  const json r = commit(ok("import_mtr_file", {{"fileLabel", "b2b.csv"}, {"content", file}})["session_id"]);
  const json sale = outcome_of(r, "B2B::INV-B2B-001");
  EXPECT_EQ(sale["status"], "FAILED");
  EXPECT_EQ(sale["error"], "Text is too long: `name` holds more than 255 characters");
  // The next buyer's group posts in the same commit, so the refusal did not end the call.
  EXPECT_EQ(outcome_of(r, "B2B::INV-B2B-002")["status"], "POSTED");
  EXPECT_EQ(count("SELECT COUNT(*) FROM ledgers WHERE length(name) > 255"), 0);
}

TEST_F(MtrPosting, ThePooledLedgerIsFoundIgnoringCaseAndSpaces) {
  map({"BOTTLE-1L", "LUNCH-BOX"});
  // Other case and four spaces where the pooled name has one; the lookup must treat the two as the
  // same name.
  const std::string pooled = add_ledger("amazon_mtr    consumer");
  const json r = commit(import("b2c.csv"));
  EXPECT_EQ(r["posted_count"], 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM mtr_voucher_groups WHERE status = 'POSTED' AND party_ledger_id = ?1", {pooled}),
            3);
  // LIKE ignores the case of ASCII letters in SQLite, so this counts the planted ledger and would
  // also count a second one created beside it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ledgers WHERE name LIKE 'AMAZON_MTR%'"), 1);
}

// ---- failures of one group ----

TEST_F(MtrPosting, EachRefusalFailsItsGroupWithItsReasonAndKeepsTheOthers) {
  // Each change is made to the interstate sale alone.
  struct Case {
    // The change is the SET part of an update on the stored records. It is made after the import,
    // so the bad value meets the checks of the posting and not those of the file reader.
    const char* name;
    const char* change;
    const char* reason;  // none: any text of the voucher rules
    bool has_party;      // the voucher rules refused, so the party was settled
  };
  // The first three are refused for their date, before a party is settled, and leave no ledger in
  // the row. 2025-04-01 is the first day after the year's end, and April has no 31st day. The last
  // two get as far as the voucher: 900000000 is 900000 units against a stock of 100.
  const Case cases[] = {
      {"a date after the year", "order_date = '2025-04-01 10:00:00'",
       "Voucher date '2025-04-01' is outside the selected financial year (2024-04-01 to 2025-03-31)", false},
      {"a date not in ISO form", "order_date = '15/04/2024'",
       "Voucher date '15/04/2024' is not a valid date (YYYY-MM-DD)", false},
      {"an impossible day", "order_date = '2024-04-31'", "Voucher date '2024-04-31' is not a valid date (YYYY-MM-DD)",
       false},
      {"a quantity of 0", "quantity_scaled = 0", "Quantity must be positive", true},
      {"not enough stock", "quantity_scaled = 900000000", nullptr, true},
  };
  map({"BOTTLE-1L", "LUNCH-BOX"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round imports the same file anew. The vouchers of earlier rounds remain, so the checks
    // below go by group key and reference and not by totals.
    forget_imports();
    const std::string session = import("b2c.csv");
    exec("UPDATE ecommerce_normalized_records SET " + std::string(c.change) + " WHERE group_key = 'B2C::INV-B2C-002'");
    const json r = commit(session);
    EXPECT_EQ(r["failed_count"], 1) << r.dump();
    const json failed = outcome_of(r, "B2C::INV-B2C-002");
    EXPECT_EQ(failed["status"], "FAILED");
    // For the stock case the exact words are left open here; the query below still requires the
    // row to hold the same text as the outcome.
    if (c.reason) {
      EXPECT_EQ(failed["error"], c.reason);
    }
    // The reason returned to the caller and the one stored in the row must be the same, because
    // the error list shows the stored one later.
    EXPECT_EQ(count("SELECT COUNT(*) FROM mtr_voucher_groups WHERE group_key = 'B2C::INV-B2C-002'"
                    " AND status = 'FAILED' AND posted_voucher_id IS NULL AND error_message = ?1"
                    " AND (party_ledger_id IS NOT NULL) = ?2",
                    {failed["error"].get<std::string>(), int64_t{c.has_party ? 1 : 0}}),
            1);
    // This covers the earlier rounds too: in none of them did the second invoice leave a voucher.
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE reference_number = 'INV-B2C-002'"), 0);
  }
}

// The groups post through the engine's batch: a group refused for the stock
// an earlier group of the same session took fails alone, in the engine's own
// words, and the groups around it post each with its own voucher and row.
TEST_F(MtrPosting, AGroupShortOfTheStockAnEarlierGroupTookFailsAlone) {
  // Mapped by hand and not through map(), which would stock 100 units and leave nothing to run
  // short of.
  const std::string bottle = add_item("Item BOTTLE-1L", 2000);  // the first sale takes 1, the second wants 3
  ok("create_item_mapping", {{"input", {{"item_id", bottle}, {"source", "AMAZON_MTR"}, {"external_sku", "BOTTLE-1L"}}}});
  map({"LUNCH-BOX"});
  const std::string session = import("b2c.csv");
  const json r = commit(session);
  EXPECT_EQ(r["posted_count"], 2) << r.dump();
  EXPECT_EQ(r["failed_count"], 1);
  const json failed = outcome_of(r, "B2C::INV-B2C-002");
  EXPECT_EQ(failed["status"], "FAILED");
  // Only the beginning is compared; the text after "in " is left open.
  EXPECT_TRUE(failed["error"].get<std::string>().starts_with("Insufficient stock for Item BOTTLE-1L in "))
      << failed.dump();
  // The groups before the failed one keep their own results: each outcome's voucher id is the one
  // in its row, and the voucher exists. An outcome shifted to a neighbouring group would be caught
  // here.
  for (const char* key : {"B2C::INV-B2C-001", "B2C::CN-B2C-001"}) {
    const json posted = outcome_of(r, key);
    EXPECT_EQ(posted["status"], "POSTED") << key;
    EXPECT_EQ(count("SELECT COUNT(*) FROM mtr_voucher_groups g JOIN vouchers v ON v.id = g.posted_voucher_id"
                    " WHERE g.group_key = ?1 AND g.status = 'POSTED' AND v.id = ?2",
                    {key, posted["posted_voucher_id"].get<std::string>()}),
              1)
        << key;
  }
  EXPECT_EQ(vouchers(), 2);
  // The two lines of the first invoice and the one of the refund; the records of the failed group
  // are not marked.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ecommerce_normalized_records WHERE status = 'POSTED'"), 3);
}

TEST_F(MtrPosting, AnInactiveLedgerOfThePooledNameIsNotFoundAndBlocksItsCreation) {
  map({"BOTTLE-1L", "LUNCH-BOX"});
  // The lookup passes over an inactive ledger, yet its name is still taken, so creating a new one
  // is refused as well. All three consumer groups fail for that reason and the order without a
  // mapping stays unmapped, which is why 3 and not 4 are expected.
  exec("UPDATE ledgers SET status = 'INACTIVE' WHERE id = ?1", {add_ledger("AMAZON_MTR Consumer")});
  const json r = commit(import("b2c.csv"));
  EXPECT_EQ(r["failed_count"], 3);
  EXPECT_EQ(outcome_of(r, "B2C::INV-B2C-001")["error"], "A ledger named 'AMAZON_MTR Consumer' already exists");
}

TEST_F(MtrPosting, NoSundryDebtorsFailsEveryGroupThatNeedsAParty) {
  map({"BOTTLE-1L", "LUNCH-BOX"});
  // The account group is found by its name, so renaming it is enough to leave new parties without
  // a place.
  exec("UPDATE account_groups SET name = 'Debtors' WHERE name = 'Sundry Debtors'");
  const json r = commit(import("b2c.csv"));
  // The unmapped group is not among the failures, because its missing mapping is reported before a
  // party is needed.
  EXPECT_EQ(r["failed_count"], 3);
  EXPECT_EQ(outcome_of(r, "B2C::INV-B2C-001")["error"], "'Sundry Debtors' account group not found for this company");
}

TEST_F(MtrPosting, AClosedYearFailsAtTheVoucherAndKeepsTheNewLedger) {
  map({"BOTTLE-1L", "LUNCH-BOX"});
  // The year is closed only after the mappings and their stock have been set up, so that the
  // posting alone meets it.
  app.exec("UPDATE financial_years SET is_closed = 1 WHERE id = ?1", {year_id});
  const json r = commit(import("b2c.csv"));
  EXPECT_EQ(r["failed_count"], 3);
  EXPECT_EQ(outcome_of(r, "B2C::INV-B2C-001")["error"], "Cannot post a voucher into a closed financial year");
  // The ledger is created before the voucher is refused and is not undone with it. One ledger
  // after three failures shows that the later groups found the one the first group left.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ledgers WHERE name = 'AMAZON_MTR Consumer'"), 1);
  EXPECT_EQ(vouchers(), 0);
}

TEST_F(MtrPosting, ACustomerWhoIsNoPartyFailsAtTheVoucher) {
  map({"DESK-LAMP", "CHAIR-STD"});
  // The ledger has the buyer's GSTIN but is no customer. The lookup goes by GSTIN and takes it all
  // the same, and the refusal comes from the voucher rules.
  const std::string other = add_ledger("Not A Customer", "Sundry Debtors", "NONE");
  exec("UPDATE ledgers SET gstin = '29AABCK5678B1Z2' WHERE id = ?1", {other});
  const json r = commit(import("b2b.csv"));
  const json o = outcome_of(r, "B2B::INV-B2B-002");
  EXPECT_EQ(o["error"], "Selected ledger is not a Customer/Both party");
  // The party was settled before the refusal, so the failed row still names the ledger that has to
  // be corrected.
  EXPECT_EQ(count("SELECT COUNT(*) FROM mtr_voucher_groups WHERE party_ledger_id = ?1 AND status = 'FAILED'", {other}),
            1);
}

TEST_F(MtrPosting, WithoutCreditNotePostTheRefundFailsAndTheSalesPost) {
  map({"BOTTLE-1L", "LUNCH-BOX"});
  const std::string session = import("b2c.csv");
  // The session is imported before the change of user, so the new role affects only the commit.
  log_in_new_user("sam", "SALES_USER");
  const json r = commit(session);
  const json note = outcome_of(r, "B2C::CN-B2C-001");
  EXPECT_EQ(note["status"], "FAILED");
  // The right is checked for the type of each voucher: the missing right to post credit notes
  // fails the refund alone, and the two sales go through.
  EXPECT_NE(note["error"].get<std::string>().find("CREDIT_NOTE"), std::string::npos) << note.dump();
  EXPECT_EQ(r["posted_count"], 2) << r.dump();
}

// ---- failures of the call ----

TEST_F(MtrPosting, TheGateRefusesBeforeAnyGroup) {
  const std::string session = import("b2c.csv");
  // A wrong year ends the call with an error instead of failing each group.
  EXPECT_EQ(err("commit_mtr_import", {{"financialYearId", "nope"}, {"sessionId", session}}), "Financial year not found");
  log_in_new_user("viewer", "VIEWER");
  EXPECT_EQ(refuse(session), "You do not have permission to POST SALES.");
  // Goes through app.err with a companyId of its own, since the fixture's helper would put in the
  // test's company.
  EXPECT_EQ(app.err("commit_mtr_import", {{"companyId", "nope"}, {"financialYearId", year_id}, {"sessionId", session}}),
            "Company nope not found");
  // None of the three refusals wrote a group row, not even a FAILED one.
  EXPECT_EQ(group_rows(), 0);
}

TEST_F(MtrPosting, AnUnknownSessionPostsNothing) {
  // As in the preview, an unknown session is an empty result and not an error.
  EXPECT_EQ(commit("no-such-session"), json::parse(R"({"session_id": "no-such-session", "group_count": 0,
    "posted_count": 0, "already_posted_count": 0, "unmapped_items_count": 0, "failed_count": 0, "outcomes": [],
    "warnings": []})"));
  EXPECT_EQ(group_rows(), 0);
}

// A write after the voucher that fails took the voucher with it: there is
// never a voucher without its POSTED row, and the next commit posts once.
TEST_F(MtrPosting, AFailedWriteAfterTheVoucherUndoesItAndTheRetryPostsOnce) {
  // Both writes come after the voucher of a group: the first trigger stops its POSTED row, the
  // second the marking of its records. Each must take the voucher down with it.
  const char* triggers[] = {
      "CREATE TRIGGER fail BEFORE INSERT ON mtr_voucher_groups WHEN NEW.status = 'POSTED'"
      " BEGIN SELECT RAISE(ABORT, 'x'); END",
      "CREATE TRIGGER fail BEFORE UPDATE OF status ON ecommerce_normalized_records WHEN NEW.status = 'POSTED'"
      " BEGIN SELECT RAISE(ABORT, 'x'); END",
  };
  map({"BOTTLE-1L", "LUNCH-BOX", "9403-Shoe Rack"});
  for (const char* trigger : triggers) {
    SCOPED_TRACE(trigger);
    forget_imports();
    const std::string session = import("b2c.csv");
    // Counted anew in each round, because forget_imports leaves the four vouchers of the first
    // round in place.
    const int64_t before = vouchers();
    exec(trigger);
    // A failed write is no refusal of one group: it ends the whole call with the database error,
    // and the caller gets no outcomes.
    EXPECT_EQ(refuse(session), kDbText);
    EXPECT_EQ(vouchers(), before);
    EXPECT_EQ(count("SELECT COUNT(*) FROM mtr_voucher_groups WHERE status = 'POSTED'"), 0);
    exec("DROP TRIGGER fail");
    // Nothing of the failed call counts as posted, so the retry posts all four groups and not just
    // the remaining ones.
    EXPECT_EQ(commit(session)["posted_count"], 4);
    EXPECT_EQ(vouchers(), before + 4);
    // Each group row must lead to a voucher that exists; four matches for four groups means that
    // no two rows share one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers v WHERE v.id IN (SELECT posted_voucher_id FROM mtr_voucher_groups"
                    " WHERE import_session_id = ?1 AND status = 'POSTED')",
                    {session}),
              4);
    EXPECT_EQ(commit(session)["already_posted_count"], 4);
    EXPECT_EQ(vouchers(), before + 4);
  }
}

// The process killed outright at each write of a posting: after the restart
// the same session is committed again, and every group ends with one voucher
// and its one POSTED row.
class MtrPostingCrash : public MtrPosting, public ::testing::WithParamInterface<const char*> {};

TEST_P(MtrPostingCrash, ACommitKilledAtAnyWriteEndsWithEachGroupPostedOnce) {
  map({"BOTTLE-1L", "LUNCH-BOX", "9403-Shoe Rack"});
  const std::string session = import("b2c.csv");
  const int64_t before = vouchers();
  // The trigger calls an SQL function that only the child defines. The parameter supplies the
  // event and, where there is one, its WHEN condition.
  exec(std::string("CREATE TRIGGER crash ") + GetParam() + " BEGIN SELECT crash(); END");
  // The commit runs in a process of its own, so that it can be killed in the middle of a write
  // while the test lives on to examine the database.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only the child knows the function, so only the child can die of it.
    {
      auto kept = open_company_db(app.state(), company_id);  // the connection the command will use
      // An ordinary exit code, so the parent sees no signal and reports that the write was never
      // reached.
      if (!kept) ::_exit(2);
      // SIGKILL cannot be caught, so no destructor and no rollback runs. What remains on disk is
      // what a sudden death of the program would leave.
      sqlite3_create_function(kept->raw(), "crash", 0, SQLITE_UTF8, nullptr,
                              [](sqlite3_context*, int, sqlite3_value**) { ::raise(SIGKILL); }, nullptr, nullptr);
    }
    // The call is not meant to return. If it does, the child leaves through _exit, so that it does
    // not run on into the rest of the test as a second copy.
    app.ok("commit_mtr_import", with_company({{"financialYearId", year_id}, {"sessionId", session}}));
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the commit never reached its write: " << status;
  // Has to go before the retry, because the parent's connection does not know crash() and the
  // trigger would make its writes fail.
  exec("DROP TRIGGER crash");

  EXPECT_EQ(text("PRAGMA integrity_check"), "ok");
  // Counts the vouchers that no POSTED row points to. Those that existed before the import are
  // taken off, so 0 means that the kill left no voucher without its row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE id NOT IN"
                  " (SELECT posted_voucher_id FROM mtr_voucher_groups WHERE status = 'POSTED')") - before,
            0);
  const json r = commit(session);
  // How many groups were finished before the kill depends on the write it struck, so only the sum
  // is fixed: those posted now and those posted before make 4.
  EXPECT_EQ(r["posted_count"].get<int64_t>() + r["already_posted_count"].get<int64_t>(), 4) << r.dump();
  EXPECT_EQ(vouchers(), before + 4);
  EXPECT_EQ(count("SELECT COUNT(DISTINCT posted_voucher_id) FROM mtr_voucher_groups WHERE status = 'POSTED'"
                  " AND posted_voucher_id IN (SELECT id FROM vouchers)"),
            4);
  // All five records, including those of groups finished before the kill.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ecommerce_normalized_records WHERE status = 'POSTED'"), 5);
  // A kill right after the ledger insert must not lead to a second ledger, whether the first one
  // survived or was rolled back.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ledgers WHERE name = 'AMAZON_MTR Consumer'"), 1);
  EXPECT_EQ(commit(session)["already_posted_count"], 4);
}

// The points follow a posting from the party's ledger to the marking of its records. The one on
// voucher_entries waits until more than one voucher exists, so it can strike after an earlier
// voucher has been written.
INSTANTIATE_TEST_SUITE_P(
    AtEachWrite, MtrPostingCrash,
    ::testing::Values("AFTER INSERT ON ledgers", "AFTER INSERT ON vouchers",
                      "AFTER INSERT ON voucher_entries WHEN (SELECT COUNT(*) FROM vouchers) > 1",
                      "AFTER INSERT ON mtr_voucher_groups WHEN NEW.status = 'POSTED'",
                      "AFTER UPDATE OF status ON ecommerce_normalized_records WHEN NEW.status = 'POSTED'"));

// ---- history and errors ----

TEST_F(MtrPosting, HistoryCountsEachSessionsRowsNewestFirst) {
  EXPECT_EQ(ok("list_mtr_import_history"), json::array());
  map({"BOTTLE-1L", "LUNCH-BOX"});
  const std::string older = import("b2c.csv");
  const std::string newer = import("b2b.csv");
  // Two imports in one test can fall in the same moment. The old date fixes the order, so that
  // newest first can be told from order of insertion.
  exec("UPDATE ecommerce_import_sessions SET imported_at = '2024-01-01T00:00:00Z' WHERE id = ?1", {older});
  // A session of another source, dated later than both. It would head the list if the history did
  // not keep to AMAZON_MTR.
  exec("INSERT INTO ecommerce_import_sessions (id, company_id, source, file_label, content_hash, record_count,"
       " imported_at) VALUES ('other', ?1, 'AMAZON_FILE', 'f.csv', 'h', 1, '2030-01-01T00:00:00Z')",
       {company_id});
  commit(older);

  const json h = ok("list_mtr_import_history");
  ASSERT_EQ(h.size(), 2u) << h.dump();
  EXPECT_EQ(h[0]["session_id"], newer);
  // A session without group rows still appears, with zeros and not nulls for its counts.
  EXPECT_EQ(h[0]["posted_count"], 0);  // never committed
  EXPECT_EQ(h[0]["failed_count"], 0);
  EXPECT_EQ(h[0]["unmapped_count"], 0);
  // The counts come from the session's group rows: three posted and one unmapped make up its four
  // groups, while record_count is 5 because one invoice has two lines.
  EXPECT_EQ(h[1], json({{"session_id", older},
                        {"file_label", "b2c.csv"},
                        {"imported_at", "2024-01-01T00:00:00Z"},
                        {"record_count", 5},
                        {"skipped_cancel_count", 1},
                        {"skipped_unknown_type_count", 0},
                        {"posted_count", 3},
                        {"failed_count", 0},
                        {"unmapped_count", 1}}));
}

TEST_F(MtrPosting, ErrorsListOnlyUnpostedRowsByNumberAsText) {
  const std::string session = import("b2c.csv");
  // Plants a group row without a commit. A POSTED row gets no error text; the others get one built
  // from their key, so the list can be checked against the right row.
  const auto plant = [&](const std::string& key, const std::string& number, const std::string& status) {
    exec("INSERT INTO mtr_voucher_groups (id, company_id, import_session_id, source, group_key, voucher_kind,"
         " voucher_number, voucher_date, party_ledger_name, status, error_message, created_at)"
         " VALUES (?1, ?2, ?3, 'AMAZON_MTR', ?4, 'SALES', ?5, '2024-04-01', 'P', ?6, ?7, ?8)",
         {new_uuid_v4(), company_id, session, key, number, status,
          status == "POSTED" ? std::optional<std::string>() : std::optional<std::string>("why " + key), now_rfc3339()});
  };
  // Planted in the opposite order to the one expected. As text INV-10 comes before INV-9, because
  // 1 sorts before 9; by number or by order of insertion INV-9 would come first.
  plant("k9", "INV-9", "FAILED");
  plant("k10", "INV-10", "UNMAPPED_ITEMS");
  plant("k1", "INV-1", "POSTED");
  EXPECT_EQ(ok("list_mtr_import_errors", {{"sessionId", session}}), json::parse(R"([
    {"group_key": "k10", "voucher_number": "INV-10", "status": "UNMAPPED_ITEMS", "posted_voucher_id": null,
     "error": "why k10"},
    {"group_key": "k9", "voucher_number": "INV-9", "status": "FAILED", "posted_voucher_id": null,
     "error": "why k9"}])"));
  // A session without rows gives an empty list, so a caller cannot tell an unknown session from
  // one without errors.
  EXPECT_EQ(ok("list_mtr_import_errors", {{"sessionId", "none"}}), json::array());
}

}  // namespace
}  // namespace korva::testing
