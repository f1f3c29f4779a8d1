// The marketplace order file through the dispatcher: the positional layout
// (blank lines, quoted values as spreadsheets write them, dates year first
// or day first, optional trailing fields, truncating parsers),
// the refusals in their order with nothing written, the duplicate rule per
// source, a failure at any insert leaving nothing behind, and the record
// list with its mapping state.
#include "commands/ecommerce/marketplace_file.h"

#include <gtest/gtest.h>

#include "auth/company_gate.h"
#include "core/fnv1a.h"
#include "support/books_fixture.h"
#include "support/query_plans.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

constexpr const char* kDuplicate =
    "This file has already been imported (identical content, possibly a different file name)";
// Names the eight required columns; the optional record type and invoice reference come after
// them. It ends in a newline, so a test can append rows directly, and it counts as row 1 in the
// error texts.
constexpr const char* kHeader = "order_reference,order_date,sku,quantity,taxable_value,cgst,sgst,igst\n";

// Import, refusal and list go through the dispatcher, while the two counters read the tables
// directly, so a test can tell what a refused import left behind.
class MarketplaceFile : public BooksTest {
 protected:
  json import(const std::string& content, const std::string& source = "AMAZON_FILE",
              const std::string& label = "orders.csv") {
    return ok("import_marketplace_file", {{"source", source}, {"fileLabel", label}, {"content", content}});
  }
  // The label is the same in each refused call, so a refusal depends on the content and the source
  // alone.
  std::string refuse(const std::string& content, const std::string& source = "AMAZON_FILE") {
    return err("import_marketplace_file", {{"source", source}, {"fileLabel", "orders.csv"}, {"content", content}});
  }
  json list(const std::string& session) { return ok("list_normalized_records", {{"sessionId", session}}); }
  int64_t sessions() { return count("SELECT COUNT(*) FROM ecommerce_import_sessions"); }
  int64_t records() { return count("SELECT COUNT(*) FROM ecommerce_normalized_records"); }
};

TEST_F(MarketplaceFile, ReadsEachFieldByPositionAndListsTheRecordsInDateThenReferenceOrder) {
  // Blank lines anywhere, CRLF endings, quoted values holding commas, a
  // grouped quantity and amount, day-first dates and a date with its time,
  // optional ninth and tenth fields, and extra fields ignored.
  const std::string content =
      "\r\n  \n" + std::string(kHeader) +
      "\n"
      "ORD-2 , 02-06-2026 , SKU-B , 2.5 , 12.345 , 1.1 , 1.1 , 0 , , \r\n"
      "\n"
      "ORD-1,2026-06-01,SKU-A,1,100,9,9,0,Refund,INV-7,ignored,also\n"
      "\"Q, 9\",09/06/2026,SKU-Q,\"1,000\",\"1,250.50\",0,0,0.18\n"
      "ORD-1,2026-06-01 10:30:00,SKU-C,3,0,0,0,0\n";
  const json result = import(content, "AMAZON_FILE", "june orders.csv");
  // The reply holds just the session id and the record count. Header, blank lines and ignored
  // extra fields do not add to the 4.
  ASSERT_EQ(result.size(), 2u);
  EXPECT_EQ(result["record_count"], 4);
  const std::string session = result["session_id"];
  // The hash is taken over the text exactly as sent, with its blank lines and CRLF endings, which
  // is why the expected value is computed from content.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ecommerce_import_sessions WHERE id = ?1 AND company_id = ?2"
                  " AND source = 'AMAZON_FILE' AND file_label = 'june orders.csv' AND content_hash = ?3"
                  " AND record_count = 4 AND total_row_count = 0",
                  {session, company_id, fnv1a64_hex(content)}),
            1);
  // Every order-sync and MTR column stays empty on a file row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ecommerce_normalized_records r JOIN ecommerce_import_sessions s"
                  " ON s.id = r.import_session_id WHERE r.company_id = ?1 AND r.created_at = s.imported_at"
                  " AND r.external_order_id IS NULL AND r.marketplace_account_id IS NULL AND r.asin IS NULL"
                  " AND r.normalized_order_status IS NULL AND r.group_key IS NULL AND r.posted_voucher_id IS NULL",
                  {company_id}),
            4);

  const Reply reply = app.call("list_normalized_records", with_company({{"sessionId", session}}));
  ASSERT_TRUE(reply.ok) << reply.body;
  // ordered_json keeps the order in which the reply wrote its keys; plain json would sort them and
  // hide a change.
  const auto ordered = nlohmann::ordered_json::parse(reply.body);
  std::vector<std::string> keys;
  for (auto it = ordered[0].begin(); it != ordered[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "source", "record_type", "order_reference", "order_date",
                                            "external_sku", "quantity_scaled", "taxable_value_paise", "cgst_paise",
                                            "sgst_paise", "igst_paise", "invoice_reference", "status",
                                            "mapped_item_id"}));
  const json list = this->list(session);
  ASSERT_EQ(list.size(), 4u);
  const json first = list[0];
  // Same date and reference: the order of the file decides.
  EXPECT_EQ(first["external_sku"], "SKU-A");
  // The ninth field is stored as written, not turned into upper case or matched against "SALE".
  EXPECT_EQ(first["record_type"], "Refund");
  EXPECT_EQ(first["invoice_reference"], "INV-7");
  EXPECT_EQ(first["taxable_value_paise"], 10000);
  EXPECT_EQ(first["cgst_paise"], 900);
  EXPECT_EQ(first["status"], "UNMAPPED");
  EXPECT_EQ(first["mapped_item_id"], nullptr);
  EXPECT_EQ(list[1]["external_sku"], "SKU-C");
  // This row ends after its eighth field, so the record type falls back to SALE and the invoice
  // reference to null.
  EXPECT_EQ(list[1]["record_type"], "SALE");
  EXPECT_EQ(list[1]["invoice_reference"], nullptr);
  EXPECT_EQ(list[3]["order_reference"], "Q, 9");
  // 09/06/2026 is read day first, as 9 June. Read month first it would be 6 September.
  EXPECT_EQ(list[3]["order_date"], "2026-06-09");
  // Quantities are kept in thousandths and amounts in paise, with the grouping commas dropped:
  // "1,000" becomes 1000000 and "1,250.50" becomes 125050.
  EXPECT_EQ(list[3]["quantity_scaled"], 1000000);
  EXPECT_EQ(list[3]["taxable_value_paise"], 125050);
  EXPECT_EQ(list[3]["igst_paise"], 18);
  // The time after the date is dropped. Were it kept, this row would sort by a longer text than
  // the other ORD-1 row of the same day.
  EXPECT_EQ(list[1]["order_date"], "2026-06-01");
  // The row with blanks around its fields. They are trimmed, and its empty ninth and tenth fields
  // count as absent, giving SALE and null.
  const json& b = list[2];
  EXPECT_EQ(b["order_reference"], "ORD-2");
  EXPECT_EQ(b["order_date"], "2026-06-02");
  EXPECT_EQ(b["source"], "AMAZON_FILE");
  EXPECT_EQ(b["record_type"], "SALE");
  EXPECT_EQ(b["invoice_reference"], nullptr);
  EXPECT_EQ(b["quantity_scaled"], 2500);
  // 12.345 is 1234.5 paise and is cut to 1234, not rounded up to 1235.
  EXPECT_EQ(b["taxable_value_paise"], 1234);
  EXPECT_EQ(b["sgst_paise"], 110);
  EXPECT_EQ(b["igst_paise"], 0);

  // An unknown session gives an empty list and not an error.
  EXPECT_EQ(this->list(new_uuid_v4()), json::array());
}

TEST_F(MarketplaceFile, RefusalsInTheirOrderWriteNothing) {
  const std::string h = kHeader;
  struct Case {
    const char* name;
    std::string source;
    std::string content;
    std::string error;
  };
  // Blank lines are not counted, so the row after three of them is still row 2. Seven commas make
  // eight empty fields, which pass the column count and fail on the missing reference. Rows are
  // read in order, and within a row the date is checked before the quantity, so 'x' goes
  // unreported when the date is impossible.
  const Case cases[] = {
      {"an unknown source", "AMAZON", h + "O,2026-06-01,S,1,1,0,0,0\n", "Invalid marketplace source"},
      {"a source in lower case", "amazon_file", h, "Invalid marketplace source"},
      {"seven fields, after blank lines", "AMAZON_FILE", h + "\n\n  \nO,2026-06-01,S,1,1,0,0\n", "Row 2 has too few columns"},
      {"a line of commas", "AMAZON_FILE", h + "O,2026-06-01,S,1,1,0,0,0\n,,,,,,,\n", "Row 3 is missing order reference or SKU"},
      {"no SKU", "AMAZON_FILE", h + "O,2026-06-01, ,1,1,0,0,0\n", "Row 2 is missing order reference or SKU"},
      {"the first fault wins", "AMAZON_FILE", h + "O,2026-06-01,S,x,1,0,0,0\nO,2026-06-01\n", "invalid decimal quantity: 'x'"},
      {"an empty CGST", "AMAZON_FILE", h + "O,2026-06-01,S,1,1,,0,0\n", "amount is empty"},
      {"a bad IGST", "AMAZON_FILE", h + "O,2026-06-01,S,1,1,0,0,1.2.3\n", "invalid decimal amount: '1.2.3'"},
      // A date the list could not order by was stored as written.
      {"a date that cannot be read", "AMAZON_FILE", h + "O,2026-06-01,S,1,1,0,0,0\nO,June 2,S,1,1,0,0,0\n",
       "Row 3: Unrecognised date 'June 2' (expected YYYY-MM-DD or DD-MM-YYYY)"},
      {"an impossible date", "AMAZON_FILE", h + "O,31-06-2026,S,1,1,0,0,0\n", "Row 2: Invalid day in date '31-06-2026'"},
      {"no date", "AMAZON_FILE", h + "O, ,S,1,1,0,0,0\n", "Row 2 is missing its order date"},
      {"a date before a bad quantity", "AMAZON_FILE", h + "O,2026/6/31,S,x,1,0,0,0\n",
       "Row 2: Invalid day in date '2026/6/31'"},
      {"a quote never closed", "AMAZON_FILE", h + "\"O,2026-06-01,S,1,1,0,0,0\n", "Row 2 has a quoted value with no closing quote"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refuse(c.content, c.source), c.error);
  }
  // Some cases have a good row ahead of the bad one, so this also shows that the good rows of a
  // refused file are not kept.
  EXPECT_EQ(sessions(), 0);
  EXPECT_EQ(records(), 0);
}

TEST_F(MarketplaceFile, TheSameTextIsRefusedUnderItsSourceOnly) {
  // A file with nothing but its header is accepted: it makes a session with no records, and its
  // hash counts for the duplicate rule like any other.
  const json empty = import(kHeader, "AMAZON_FILE", "a.csv");
  EXPECT_EQ(empty["record_count"], 0);
  EXPECT_EQ(list(empty["session_id"]), json::array());
  // refuse() sends the label "orders.csv" where the first import used "a.csv", so the file name
  // plays no part in the test for duplicates.
  EXPECT_EQ(refuse(kHeader), kDuplicate);
  EXPECT_EQ(import(kHeader, "FLIPKART_FILE")["record_count"], 0);

  // The same lines with other bytes are another file, imported again.
  const std::string lf = std::string(kHeader) + "O,2026-06-01,S,1,1,0,0,0\n";
  std::string crlf;
  // Turns each "\n" into "\r\n", so the rows read the same but the bytes, and with them the hash,
  // differ.
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  import(lf);
  EXPECT_EQ(refuse(lf), kDuplicate);
  import(crlf);
  // Four sessions: the bare header under each of the two sources, then the LF and the CRLF text.
  // Order O is stored twice, because a file import compares whole files and not single orders.
  EXPECT_EQ(sessions(), 4);
  EXPECT_EQ(records(), 2);
}

TEST_F(MarketplaceFile, AFailureAtAnyInsertLeavesNoSessionAndNoRecord) {
  // The session and its records were specified as written one by one: a
  // failure after the session row would leave it behind with rows never
  // written, and its hash would refuse the file for ever.
  const std::string content = std::string(kHeader) + "O1,2026-06-01,S1,1,1,0,0,0\nO2,2026-06-01,S2,1,1,0,0,0\nO3,2026-06-01,S3,1,1,0,0,0\n";
  // The triggers fail the session insert, then the first, the middle and the last record, so there
  // are from none to three rows to undo.
  const char* const triggers[] = {
      "CREATE TRIGGER fail BEFORE INSERT ON ecommerce_import_sessions BEGIN SELECT RAISE(ABORT, 'x'); END",
      "CREATE TRIGGER fail BEFORE INSERT ON ecommerce_normalized_records WHEN NEW.external_sku = 'S1'"
      " BEGIN SELECT RAISE(ABORT, 'x'); END",
      "CREATE TRIGGER fail BEFORE INSERT ON ecommerce_normalized_records WHEN NEW.external_sku = 'S2'"
      " BEGIN SELECT RAISE(ABORT, 'x'); END",
      "CREATE TRIGGER fail BEFORE INSERT ON ecommerce_normalized_records WHEN NEW.external_sku = 'S3'"
      " BEGIN SELECT RAISE(ABORT, 'x'); END",
  };
  for (const char* trigger : triggers) {
    SCOPED_TRACE(trigger);
    // RAISE(ABORT) undoes just the failing statement and leaves an open transaction as it was. The
    // rows written earlier vanish only if the import itself rolls back.
    exec(trigger);
    EXPECT_EQ(refuse(content), kDbText);
    EXPECT_EQ(sessions(), 0);
    EXPECT_EQ(records(), 0);
    // The triggers share one name, so each must go before the next is created.
    exec("DROP TRIGGER fail");
  }
  // The same text now goes in, which shows that no failed attempt left its hash behind to refuse
  // it.
  EXPECT_EQ(import(content)["record_count"], 3);
}

TEST_F(MarketplaceFile, AFailedDuplicateTestIsTheDbErrorNotANewFile) {
  // With the table renamed, the lookup for an earlier import fails. That must come back as the
  // database error and not be read as "no earlier import".
  exec("ALTER TABLE ecommerce_import_sessions RENAME TO sessions_away");
  EXPECT_EQ(refuse(kHeader), kDbText);
  exec("ALTER TABLE sessions_away RENAME TO ecommerce_import_sessions");
  EXPECT_EQ(sessions(), 0);
}

TEST_F(MarketplaceFile, AMappingResolvesTheRecordsOfItsOwnSourceOnly) {
  const std::string session =
      import(std::string(kHeader) + "O1,2026-06-01,SKU-A,1,1,0,0,0\nO2,2026-06-02,SKU-B,1,1,0,0,0\n")["session_id"];
  const std::string item = create_item("Steel Bottle")["id"];
  ok("create_item_mapping", {{"input", {{"item_id", item}, {"source", "FLIPKART_FILE"}, {"external_sku", "SKU-A"}}}});
  // The mapping has the right SKU but belongs to FLIPKART_FILE, so no record of this Amazon
  // session is resolved.
  EXPECT_EQ(ok("resolve_marketplace_mappings", {{"sessionId", session}}), 0);
  ok("create_item_mapping", {{"input", {{"item_id", item}, {"source", "AMAZON_FILE"}, {"external_sku", " SKU-A "}}}});
  // The mapping was entered as " SKU-A " and still matches SKU-A, so blanks around its SKU do not
  // count. The result is the number of records resolved: SKU-B has no mapping and stays out.
  EXPECT_EQ(ok("resolve_marketplace_mappings", {{"sessionId", session}}), 1);
  const json list = this->list(session);
  EXPECT_EQ(list[0]["status"], "MAPPED");
  EXPECT_EQ(list[0]["mapped_item_id"], item);
  EXPECT_EQ(list[1]["status"], "UNMAPPED");
  EXPECT_EQ(list[1]["mapped_item_id"], nullptr);
}

TEST_F(MarketplaceFile, ImportAndListReadByTheKeptIndexes) {
  const std::string content = std::string(kHeader) + "O1,2026-06-01,SKU-A,1,1,0,0,0\n";
  auto conn = open_company_db(app.state(), company_id);
  ASSERT_TRUE(conn) << conn.error().debug();
  // Runs one import and one list on this connection and gathers the query plans of their
  // statements into a single text. The ASSERTs inside the lambda leave just the lambda, so the
  // checks below run either way.
  const std::string reads = plans_of(*conn, statements_run(*conn, [&] {
                                       const auto imported = import_marketplace_records(*conn, company_id, "AMAZON_FILE",
                                                                                        "a.csv", content);
                                       ASSERT_TRUE(imported) << imported.error().debug();
                                       auto rows = query_normalized_records(*conn, company_id, imported->session_id);
                                       ASSERT_TRUE(rows);
                                       NormalizedMarketplaceRecord r;
                                       // Reading a row makes sure the list query is really
                                       // stepped, and not merely prepared.
                                       ASSERT_TRUE(rows->next(r));
                                     }));
  // The list must reach its records through the session index, and neither table may be scanned
  // from end to end, or imports and lists would slow down as the tables grow. On a failure the
  // plans are printed.
  EXPECT_NE(reads.find("USING INDEX idx_ecommerce_records_session (import_session_id=?)"), std::string::npos) << reads;
  EXPECT_EQ(reads.find("SCAN ecommerce_import_sessions"), std::string::npos) << reads;
  EXPECT_EQ(reads.find("SCAN ecommerce_normalized_records"), std::string::npos) << reads;
}

}  // namespace
}  // namespace korva::testing
