// The MTR import and preview through the dispatcher: the stored session and
// records, the duplicate rule on exact bytes, a failure at any insert
// leaving nothing behind, the preview's groups with their mapping and
// posted states, and the indexes the two commands read by.
#include "commands/ecommerce/mtr_import.h"

#include <gtest/gtest.h>


#include "auth/company_gate.h"
#include "commands/ecommerce/ecommerce.h"
#include "core/fnv1a.h"
#include "support/books_fixture.h"
#include "support/mtr_files.h"
#include "support/query_plans.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// The tests compare the whole sentence, so a change of wording in the command shows up where the
// same bytes are imported twice.
constexpr const char* kDuplicate =
    "This MTR file has already been imported (identical content, possibly a different file name)";

class MtrImport : public BooksTest {
 protected:
  json import(const std::string& content, const std::string& label = "mtr.csv") {
    return ok("import_mtr_file", {{"fileLabel", label}, {"content", content}});
  }
  std::string refuse(const std::string& content, const std::string& label = "mtr.csv") {
    return err("import_mtr_file", {{"fileLabel", label}, {"content", content}});
  }
  json preview(const std::string& session) { return ok("preview_mtr_import", {{"sessionId", session}}); }
  int64_t sessions() { return count("SELECT COUNT(*) FROM ecommerce_import_sessions"); }
  int64_t records() { return count("SELECT COUNT(*) FROM ecommerce_normalized_records"); }
  // Every mapping a test makes points at one shared item, because the preview tests ask only
  // whether a SKU is mapped, not to what. The source can be changed so that a test can plant a
  // mapping the preview has to ignore.
  void map_mtr(const std::string& sku, const std::string& source = "AMAZON_MTR") {
    if (item.empty()) item = create_item("Catalogue Item")["id"];
    ok("create_item_mapping", {{"input", {{"item_id", item}, {"source", source}, {"external_sku", sku}}}});
  }
  // Writes the group row directly, so the preview can be tested against a posted or a failed group
  // without running a commit. The number, date and party are fixed fillers; the group key and
  // status are what the tests vary.
  void register_group(const std::string& session, const std::string& key, const std::string& status) {
    exec("INSERT INTO mtr_voucher_groups (id, company_id, import_session_id, source, group_key, voucher_kind,"
         " voucher_number, voucher_date, party_ledger_name, status, created_at)"
         " VALUES (?1, ?2, ?3, 'AMAZON_MTR', ?4, 'SALES', 'N', '2024-04-01', 'P', ?5, ?6)",
         {new_uuid_v4(), company_id, session, key, status, now_rfc3339()});
  }
  // Empty until map_mtr first needs an item, then the id that its later calls reuse.
  std::string item;
};

// The hash is stored with each session and decides what counts as a duplicate. If its output
// changed, files already imported would no longer match their stored hashes.
TEST(MtrContentHash, PublishedFnv1a64Vectors) {
  EXPECT_EQ(fnv1a64_hex(""), "cbf29ce484222325");
  EXPECT_EQ(fnv1a64_hex("a"), "af63dc4c8601ec8c");
  EXPECT_EQ(fnv1a64_hex("abc"), "e71fa2190541574b");
}

TEST_F(MtrImport, StoresOneSessionAndOneRecordPerShipmentOrRefund) {
  const std::string content = mtr_fixture("b2c.csv");
  const json result = import(content, "april.csv");
  // The five values checked below and session_id; the size catches a key added to the result
  // without a test.
  EXPECT_EQ(result.size(), 6u);
  EXPECT_EQ(result["detected_kind"], "B2C");
  EXPECT_EQ(result["record_count"], 5);
  // Every data row is accounted for: 5 stored + 1 cancelled + 0 of an unknown type = 6.
  EXPECT_EQ(result["total_rows"], 6);
  EXPECT_EQ(result["skipped_cancel"], 1);
  EXPECT_EQ(result["skipped_unknown_type"], 0);
  const std::string session = result["session_id"];

  // All the columns are matched in one query, so a count of 1 shows that a single row holds them
  // together, with the hash taken over the exact bytes passed in.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ecommerce_import_sessions WHERE id = ?1 AND company_id = ?2"
                  " AND source = 'AMAZON_MTR' AND file_label = 'april.csv' AND content_hash = ?3 AND record_count = 5"
                  " AND skipped_cancel_count = 1 AND skipped_unknown_type_count = 0 AND total_row_count = 6",
                  {session, company_id, fnv1a64_hex(content)}),
            1);
  // The join also compares the times: the records carry the very imported_at of their session, so
  // 5 means that none of them was stamped separately.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ecommerce_normalized_records r JOIN ecommerce_import_sessions s"
                  " ON s.id = r.import_session_id WHERE r.status = 'UNMAPPED' AND r.source = 'AMAZON_MTR'"
                  " AND r.created_at = s.imported_at AND r.company_id = ?1 AND r.source_kind = 'B2C'",
                  {company_id}),
            5);
  // The row without a SKU or ASIN is stored under its mapping key, without an
  // invoice reference, keyed by its order.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ecommerce_normalized_records WHERE external_sku = '9403-Shoe Rack'"
                  " AND invoice_reference IS NULL AND group_key = 'B2C::404-1111111-0000004' AND quantity_scaled = 1000"
                  " AND taxable_value_paise = 100000 AND invoice_amount_paise = 118000 AND buyer_name = ''"),
            1);
  // The refund's amounts are stored as positive paise, 50000 for 500.00 and 4500 for 45.00. What
  // marks them as money going back is record_type, so a reader of these rows must look at it
  // before adding them up.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ecommerce_normalized_records WHERE record_type = 'Refund'"
                  " AND group_key = 'B2C::CN-B2C-001' AND credit_note_date = '2024-04-10'"
                  " AND taxable_value_paise = 50000 AND cgst_paise = 4500"),
            1);
}

TEST_F(MtrImport, TheSameBytesAreRefusedUnderAnyNameAndOtherBytesAreNot) {
  const std::string content = mtr_fixture("b2c.csv");
  import(content, "april.csv");
  // Only the label differs from the first import, so this shows that the label plays no part in
  // the duplicate rule.
  EXPECT_EQ(refuse(content, "renamed.csv"), kDuplicate);
  EXPECT_EQ(sessions(), 1);
  EXPECT_EQ(records(), 5);
  // The three copies leave the text of the rows alone and change only bytes around it: CR LF line
  // ends, one more newline at the end, and a byte order mark in front. Each hashes differently and
  // so becomes a session of its own, 1 + 3 = 4.
  std::string crlf;
  for (char c : content) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (const std::string& other : {crlf, content + "\n", "\xEF\xBB\xBF" + content}) import(other);
  EXPECT_EQ(sessions(), 4);
}

TEST_F(MtrImport, KindOfTheFirstRecordOrB2cWhenNoneIsStored) {
  const std::string b2b_header =
      "Invoice Number,Invoice Date,Transaction Type,Order Id,Sku,Quantity,Tax Exclusive Gross,Ship To State,"
      "Buyer Name,Customer Bill To Gstid\n";
  // The only row is a Cancel, so no record is stored. The header has the buyer columns and the row
  // a GSTIN, yet without a first record to take the kind from, the session falls back to B2C.
  const json cancels = import(b2b_header + "I1,2024-04-01,Cancel,O1,S,1,10,GOA,B,27AAACS1234A1Z5\n");
  EXPECT_EQ(cancels["record_count"], 0);
  EXPECT_EQ(cancels["detected_kind"], "B2C");
  EXPECT_EQ(cancels["skipped_cancel"], 1);
  // A session without records still holds its content hash, so the same bytes are refused here
  // too.
  EXPECT_EQ(refuse(b2b_header + "I1,2024-04-01,Cancel,O1,S,1,10,GOA,B,27AAACS1234A1Z5\n", "again.csv"), kDuplicate);
  EXPECT_EQ(import(mtr_fixture("b2b.csv"))["detected_kind"], "B2B");
}

TEST_F(MtrImport, AnUnreadableFileWritesNothing) {
  EXPECT_EQ(refuse(""), "File is empty");
  // The message lists the missing columns by their lower-case underscored names. Sku and Quantity
  // are in the header, so they are not among the five.
  EXPECT_EQ(refuse("Sku,Quantity\nA,1\n"),
            "This doesn't look like an Amazon MTR export — missing required column(s): transaction_type, "
            "invoice_date, order_id, tax_exclusive_gross, ship_to_state");
  // Neither refusal leaves a session row, and so no hash is kept for either content.
  EXPECT_EQ(sessions(), 0);
}

TEST_F(MtrImport, AFailureAtAnyInsertLeavesNoSessionAndNoRecord) {
  // The session and its records were written one by one: a failure after
  // the session row left it behind, claiming rows never written, and its
  // hash refused the file for ever. Now they stand or fall together.
  const std::string content = mtr_fixture("b2c.csv");
  // One place for the import to fail: the name is shown when a check fails, and the trigger is the
  // statement that makes the insert abort.
  struct Case {
    const char* name;
    const char* trigger;
  };
  // The places move forward through the import. The third trigger waits for one SKU, so records
  // inserted before it have to be rolled back as well as the session row.
  const Case cases[] = {
      {"the session", "CREATE TRIGGER fail BEFORE INSERT ON ecommerce_import_sessions BEGIN SELECT RAISE(ABORT, 'x'); END"},
      {"the first record",
       "CREATE TRIGGER fail BEFORE INSERT ON ecommerce_normalized_records BEGIN SELECT RAISE(ABORT, 'x'); END"},
      {"the last record",
       "CREATE TRIGGER fail BEFORE INSERT ON ecommerce_normalized_records WHEN NEW.external_sku = '9403-Shoe Rack'"
       " BEGIN SELECT RAISE(ABORT, 'x'); END"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exec(c.trigger);
    // The abort has to reach the caller as an error. A success here would mean that the failed
    // insert had been swallowed.
    EXPECT_EQ(refuse(content), kDbText);
    EXPECT_EQ(sessions(), 0);
    EXPECT_EQ(records(), 0);
    // All cases use the same trigger name, so it has to go before the next case creates its own
    // and before the final import.
    exec("DROP TRIGGER fail");
  }
  // The same bytes are accepted after three failed attempts, which shows that none of them left a
  // hash behind to refuse the file.
  EXPECT_EQ(import(content)["record_count"], 5);
}

TEST_F(MtrImport, PreviewGroupsInDateOrderWithTheirMappingAndPostedState) {
  const std::string session = import(mtr_fixture("b2c.csv"))["session_id"];
  // With BOTTLE-1L mapped, the second invoice and the refund are complete, the first invoice still
  // lacks LUNCH-BOX, and the order without an invoice has nothing mapped: 2 + 1 + 1 = 4 groups.
  map_mtr("BOTTLE-1L");
  map_mtr("LUNCH-BOX", "AMAZON_FILE");  // another source does not count
  register_group(session, "B2C::INV-B2C-002", "POSTED");
  register_group(session, "B2C::404-1111111-0000004", "FAILED");

  const json p = preview(session);
  EXPECT_EQ(p["session_id"], session);
  EXPECT_EQ(p["group_count"], 4);
  EXPECT_EQ(p["fully_mapped_count"], 2);
  EXPECT_EQ(p["partially_mapped_count"], 1);
  EXPECT_EQ(p["unmapped_count"], 1);
  // Two groups have a register row, but only the POSTED one counts; a FAILED row leaves its group
  // open for another commit.
  EXPECT_EQ(p["already_posted_count"], 1);
  // Reloaded by date and order: the refund of the first invoice shares its
  // date and order, so its credit note now comes second.
  std::vector<std::string> keys;
  for (const auto& g : p["groups"]) keys.push_back(g["group_key"]);
  EXPECT_EQ(keys, (std::vector<std::string>{"B2C::INV-B2C-001", "B2C::CN-B2C-001", "B2C::INV-B2C-002",
                                            "B2C::404-1111111-0000004"}));
  // The whole object is compared, so a changed key fails too. The amounts belong together: 1300.00
  // taxable with 117.00 each of CGST and SGST gives 130000 + 11700 + 11700 = 153400 paise. Being
  // intrastate, the sale carries no IGST.
  EXPECT_EQ(p["groups"][0], json::parse(R"({
    "group_key": "B2C::INV-B2C-001", "voucher_kind": "SALES", "voucher_number": "INV-B2C-001",
    "voucher_date": "2024-04-05", "is_b2b": false, "party_name": "Amazon Marketplace Consumer",
    "state": "MAHARASHTRA", "gst_nature": "Intrastate", "line_count": 2, "unmapped_skus": ["LUNCH-BOX"],
    "mapping_status": "PARTIAL", "already_posted": false, "source_taxable_paise": 130000,
    "source_cgst_paise": 11700, "source_sgst_paise": 11700, "source_igst_paise": 0,
    "source_invoice_amount_paise": 153400})"));
  EXPECT_EQ(p["groups"][1]["voucher_kind"], "CREDIT_NOTE");
  EXPECT_EQ(p["groups"][1]["mapping_status"], "MAPPED");
  EXPECT_EQ(p["groups"][2]["already_posted"], true);
  EXPECT_EQ(p["groups"][2]["mapping_status"], "MAPPED");
  EXPECT_EQ(p["groups"][2]["gst_nature"], "Interstate");
  EXPECT_EQ(p["groups"][3]["already_posted"], false);  // its register row failed
  EXPECT_EQ(p["groups"][3]["mapping_status"], "UNMAPPED");
  EXPECT_EQ(p["groups"][3]["unmapped_skus"], json::array({"9403-Shoe Rack"}));
}

TEST_F(MtrImport, PreviewNamesThePartiesAndListsAnUnmappedSkuOnce) {
  const std::string session = import(mtr_fixture("b2b.csv"))["session_id"];
  const json p = preview(session);
  // An assertion that stops the test, because the checks below index the groups up to 3.
  ASSERT_EQ(p["groups"].size(), 4u);
  // A buyer with a GSTIN counts as B2B, and the second one's name is built around that GSTIN. The
  // third has none, so it gets a general consumer name and is_b2b is false although it stands in
  // the B2B file.
  const std::pair<const char*, bool> parties[] = {{"Sharma Traders Pvt Ltd", true},
                                                   {"B2B Buyer (29AABCK5678B1Z2)", true},
                                                   {"Amazon B2B-no-GSTIN Marketplace Consumer", false},
                                                   {"Sharma Traders Pvt Ltd", true}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(p["groups"][i]["party_name"], parties[i].first);
    EXPECT_EQ(p["groups"][i]["is_b2b"], parties[i].second);
  }
  EXPECT_EQ(p["groups"][0]["line_count"], 1);
  EXPECT_EQ(p["groups"][0]["unmapped_skus"], json::array({"DESK-LAMP"}));
  // The refund of the first invoice is its own credit note against it.
  EXPECT_EQ(p["groups"][3]["voucher_kind"], "CREDIT_NOTE");
  // The credit note carries the number of the invoice it reverses, so kind and number together
  // tell the two vouchers apart.
  EXPECT_EQ(p["groups"][3]["voucher_number"], "INV-B2B-001");
  // This test creates no mapping, so all four groups are unmapped.
  EXPECT_EQ(p["unmapped_count"], 4);
}

TEST_F(MtrImport, PreviewOfAnUnknownSessionHasNoGroups) {
  // An unknown session is answered with zero counts and an empty list, not with an error.
  EXPECT_EQ(preview("no-such-session"), json::parse(R"({"session_id": "no-such-session", "group_count": 0,
    "fully_mapped_count": 0, "partially_mapped_count": 0, "unmapped_count": 0, "already_posted_count": 0,
    "groups": []})"));
}

TEST_F(MtrImport, PreviewRefusesSumsBeyond64Bits) {
  const std::string session = import(mtr_fixture("b2c.csv"))["session_id"];
  // The update puts the largest 64-bit value on both lines of the first invoice. One such line
  // would still fit; adding the second overflows, and the preview must refuse rather than return a
  // wrapped total.
  exec("UPDATE ecommerce_normalized_records SET taxable_value_paise = 9223372036854775807 WHERE group_key = ?1",
       {"B2C::INV-B2C-001"});
  EXPECT_EQ(err("preview_mtr_import", {{"sessionId", session}}), "MTR amounts are too large to add up");
}

TEST_F(MtrImport, ImportAndPreviewReadByTheKeptIndexes) {
  const std::string session = import(mtr_fixture("b2c.csv"))["session_id"];
  import(mtr_fixture("b2b.csv"));
  auto conn = open_company_db(app.state(), company_id);
  ASSERT_TRUE(conn) << conn.error().debug();
  // The statements are collected while the real functions run and are then explained, so the plans
  // belong to the SQL in use and not to a copy kept in this test.
  const std::string reads = plans_of(*conn, statements_run(*conn, [&] {
                                       ASSERT_TRUE(preview_mtr_session(*conn, company_id, session));
                                       ASSERT_TRUE(resolve_session_mappings(*conn, company_id, session));
                                     }));
  EXPECT_NE(reads.find("USING INDEX idx_ecommerce_records_session (import_session_id=?)"), std::string::npos) << reads;
  // SCAN is SQLite's word for walking a table or index from end to end. Each of these tables grows
  // with the books, so the preview must search them by key.
  EXPECT_EQ(reads.find("SCAN ecommerce_normalized_records"), std::string::npos) << reads;
  EXPECT_EQ(reads.find("SCAN item_external_mappings"), std::string::npos) << reads;
  EXPECT_EQ(reads.find("SCAN mtr_voucher_groups"), std::string::npos) << reads;
  // The records of one voucher group, as its posting marks them.
  const std::string group = plans_of(
      *conn, {"UPDATE ecommerce_normalized_records SET status = 'POSTED' WHERE company_id = 'c' AND source = "
              "'AMAZON_MTR' AND group_key = 'B2C::INV-B2C-001'"});
  // All three columns must be used as equalities. With fewer of them in the search, marking one
  // group would read through the records of other groups too.
  EXPECT_NE(group.find("idx_ecommerce_records_group (company_id=? AND source=? AND group_key=?)"), std::string::npos)
      << group;
}

}  // namespace
}  // namespace korva::testing
