// The ITC review commands, their grants and audit rows, the CSV export and
// the GST exception dashboard, through the dispatcher as the screen calls
// them.
#include "commands/gst/itc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <limits>

#include "reports/itc_fixture.h"
#include "reports/itc_reconciliation.h"
#include "support/permission_fixture.h"
#include "support/temp_dir.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// Calls the review, export and dashboard commands by name over books filled through the ItcBooks
// helpers, then compares answers, stored records and audit rows with literal values. ItcReview
// starts from one purchase and one imported record that agree but are not reconciled, so a review
// command that moved the match would show. ItcCsv starts without data of its own, and its tests
// call reconcile() only once both vouchers and records are in place, because the match statuses
// they expect come from that step. Refusals and failed writes are checked by comparing
// table_text() before and after.
constexpr const char* kNotFound = "ITC reconciliation record not found";

class ItcReview : public ItcBooks {
 protected:
  // The order matters: the base fixture comes first, the voucher needs the supplier's ledger, and
  // record_id() can find INV-1 only after the import.
  void SetUp() override {
    ItcBooks::SetUp();
    acme = supplier("Acme Supplies", kGstin);
    // Voucher amounts are in paise while the imported record carries rupee text, so 100000 and
    // 9000 here are the same money as "1000" and "90" in the import. There is no reconcile() call,
    // which is why the record still reads MISSING_IN_BOOKS in the tests.
    voucher = purchase("P1", "2026-06-01", "INV-1", acme, {100000, 9000, 9000, 0});
    import_json(json::array({record(kGstin, "INV-1", "2026-06-01", "1000", "90", "90")}));
    id = record_id("INV-1");
  }
  // Keeps the log's own order and drops rows of other entity types, so a test can compare the
  // complete list of ITC rows without depending on what else was audited.
  std::vector<AuditRow> itc_audit() {
    std::vector<AuditRow> out;
    for (const AuditRow& r : audit_rows())
      if (r.entity_type == "ITC_RECORD") out.push_back(r);
    return out;
  }
  std::string acme, voucher, id;
};

TEST_F(ItcReview, ReviewStateIsKeptOnTheRecord) {
  // All four actions go to the same record before it is read, so the checks also show that a later
  // action does not wipe what an earlier one stored.
  ok("mark_itc_record_reviewed", {{"recordId", id}, {"reviewed", true}});
  // An empty note is a valid value and comes back as an empty string, unlike the ignore reason,
  // which may not be blank.
  ok("add_itc_record_review_note", {{"recordId", id}, {"note", ""}});
  ok("link_itc_record_to_voucher", {{"recordId", id}, {"voucherId", voucher}});
  ok("ignore_itc_record", {{"recordId", id}, {"reason", "  credit note due  "}});
  json r = records()[0];
  EXPECT_EQ(r["reviewed"], true);
  EXPECT_EQ(r["review_note"], "");
  EXPECT_EQ(r["linked_voucher_id"], voucher);
  EXPECT_EQ(r["ignored_reason"], "  credit note due  ");
  EXPECT_EQ(r["match_status"], "MISSING_IN_BOOKS");  // review never moves the match

  // The second round replaces the first: the flag goes back to false and the new note overwrites
  // the empty one, again with its outer spaces kept.
  ok("mark_itc_record_reviewed", {{"recordId", id}, {"reviewed", false}});
  ok("add_itc_record_review_note", {{"recordId", id}, {"note", " asked supplier "}});
  ok("unlink_itc_record_voucher", {{"recordId", id}});
  ok("unlink_itc_record_voucher", {{"recordId", id}});  // no link left still finds the record
  r = records()[0];
  EXPECT_EQ(r["reviewed"], false);
  EXPECT_EQ(r["review_note"], " asked supplier ");
  EXPECT_TRUE(r["linked_voucher_id"].is_null());
}

TEST_F(ItcReview, RefusalsInTheirOrderChangeNothing) {
  const std::string cancelled = purchase("P2", "2026-06-01", "INV-2", acme, {1, 0, 0, 0}, "CANCELLED");
  // Taken after the cancelled voucher is added, the last step of the setup, so a difference found
  // later can only come from the commands under test.
  const std::string before = table_text();
  // Cases with two bad arguments pin the order of the checks. An unknown record with a blank
  // reason gets the reason's error, so the reason is checked before the record is looked up. An
  // unknown record with an unknown voucher gets the voucher's error, so the voucher is looked up
  // first.
  struct Case {
    const char* command;
    json args;
    std::string message;
  } cases[] = {
      {"mark_itc_record_reviewed", {{"recordId", "nope"}, {"reviewed", true}}, kNotFound},
      {"add_itc_record_review_note", {{"recordId", "nope"}, {"note", "x"}}, kNotFound},
      {"unlink_itc_record_voucher", {{"recordId", "nope"}}, kNotFound},
      {"ignore_itc_record", {{"recordId", "nope"}, {"reason", "x"}}, kNotFound},
      {"ignore_itc_record", {{"recordId", "nope"}, {"reason", " \t "}}, "An ignore reason is required"},
      {"ignore_itc_record", {{"recordId", id}, {"reason", ""}}, "An ignore reason is required"},
      {"link_itc_record_to_voucher", {{"recordId", "nope"}, {"voucherId", voucher}}, kNotFound},
      {"link_itc_record_to_voucher", {{"recordId", "nope"}, {"voucherId", "nope"}},
       "Voucher not found in this company"},
      {"link_itc_record_to_voucher", {{"recordId", id}, {"voucherId", "nope"}}, "Voucher not found in this company"},
  };
  for (const Case& c : cases) EXPECT_EQ(err(c.command, c.args), c.message) << c.command << " " << c.args;
  EXPECT_EQ(table_text(), before);
  // A refused command must leave no audit row either. The import in SetUp writes none of type
  // ITC_RECORD, so the list starts out empty.
  EXPECT_TRUE(itc_audit().empty());
  // Any voucher of the company can be linked, a cancelled one included.
  ok("link_itc_record_to_voucher", {{"recordId", id}, {"voucherId", cancelled}});
}

TEST_F(ItcReview, IgnoreLinkAndUnlinkAreAudited) {
  ok("link_itc_record_to_voucher", {{"recordId", id}, {"voucherId", voucher}});
  ok("unlink_itc_record_voucher", {{"recordId", id}});
  ok("ignore_itc_record", {{"recordId", id}, {"reason", "duplicate upload"}});
  // Marking as reviewed succeeds but has no row in the expected list below, so adding an audit row
  // for it would fail this test.
  ok("mark_itc_record_reviewed", {{"recordId", id}, {"reviewed", true}});
  // The shared start of each audit text names the record by GSTIN and invoice number, so a reader
  // of the log can tell the document without its id. The link text adds the voucher's number and
  // id, the unlink text only the id.
  const std::string names = std::string("ITC record ") + kGstin + " invoice INV-1 ";
  EXPECT_EQ(itc_audit(), (std::vector<AuditRow>{
                             {"ITC_RECORD", id, "LINKED", names + "linked to voucher P1 (" + voucher + ")", "asha"},
                             {"ITC_RECORD", id, "UNLINKED", names + "unlinked from voucher " + voucher, "asha"},
                             {"ITC_RECORD", id, "IGNORED", names + "ignored: duplicate upload", "asha"}}));
}

TEST_F(ItcReview, AFailedAuditRowUndoesTheChange) {
  // The trigger aborts every insert into audit_log, so the command fails at its audit row. The
  // record's change has to share a transaction with that row, otherwise it would stay behind
  // without a trace in the log. SetUp has already run by now, so the fixture's own writes are not
  // affected.
  exec("CREATE TRIGGER inject BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ABORT, 'injected'); END");
  const std::string before = table_text();
  EXPECT_EQ(err("ignore_itc_record", {{"recordId", id}, {"reason", "x"}}), kDbText);
  EXPECT_EQ(err("link_itc_record_to_voucher", {{"recordId", id}, {"voucherId", voucher}}), kDbText);
  EXPECT_EQ(table_text(), before);
}

TEST(ItcGrants, EachCommandChecksItsGrant) {
  const auto args = [](json extra) { return company_args(std::move(extra)); };
  // Each row names a command, the module and action of its grant, the scope and a set of
  // arguments. Import needs CREATE, reconciling and the review actions EDIT, reading VIEW and the
  // CSV its own EXPORT. The dashboard is the one command here under GST_REPORTS instead of
  // GST_RETURN. Ids such as "x" name no record, because the refusal expected is about the grant.
  expect_permission_refusals(
      {
          {"import_itc_records", "GST_RETURN", "CREATE", Scope::Company,
           args({{"sourcePeriod", "062026"}, {"format", "JSON"}, {"content", "[]"}})},
          {"reconcile_itc", "GST_RETURN", "EDIT", Scope::Company,
           args({{"sourcePeriod", "062026"}, {"fromDate", "2026-04-01"}, {"toDate", "2027-03-31"}})},
          {"mark_itc_record_reviewed", "GST_RETURN", "EDIT", Scope::Company,
           args({{"recordId", "x"}, {"reviewed", true}})},
          {"add_itc_record_review_note", "GST_RETURN", "EDIT", Scope::Company,
           args({{"recordId", "x"}, {"note", "n"}})},
          {"link_itc_record_to_voucher", "GST_RETURN", "EDIT", Scope::Company,
           args({{"recordId", "x"}, {"voucherId", "v"}})},
          {"unlink_itc_record_voucher", "GST_RETURN", "EDIT", Scope::Company, args({{"recordId", "x"}})},
          {"ignore_itc_record", "GST_RETURN", "EDIT", Scope::Company, args({{"recordId", "x"}, {"reason", "r"}})},
          {"list_itc_records", "GST_RETURN", "VIEW", Scope::Company, args({{"sourcePeriod", "062026"}})},
          {"itc_summary", "GST_RETURN", "VIEW", Scope::Company,
           args({{"sourcePeriod", "062026"}, {"fromDate", "2026-04-01"}, {"toDate", "2027-03-31"}})},
          {"export_itc_records_csv", "GST_RETURN", "EXPORT", Scope::Company, args({{"sourcePeriod", "062026"}})},
          {"gst_exception_dashboard", "GST_REPORTS", "VIEW", Scope::Company, args({{"sourcePeriod", "062026"}})},
      },
      company_with_file);
}

TEST_F(ItcReview, ViewerReadsButCannotChangeOrExport) {
  log_in_new_user("vera", "VIEWER");
  EXPECT_EQ(records().size(), 1u);
  // 90 and 90 rupees of tax make 9000 + 9000 = 18000 paise. The record counts towards this total
  // although it has not been matched to a voucher.
  EXPECT_EQ(summary()["itc_2b_paise"], 18000);
  // An empty dashboard is the right answer for these books: a record that is merely
  // MISSING_IN_BOOKS is not one of its exceptions.
  EXPECT_EQ(ok("gst_exception_dashboard", {{"sourcePeriod", "062026"}}).size(), 0u);
  EXPECT_EQ(err("export_itc_records_csv", {{"sourcePeriod", "062026"}}),
            "You do not have permission to EXPORT GST_RETURN.");
  EXPECT_EQ(err("ignore_itc_record", {{"recordId", id}, {"reason", "x"}}),
            "You do not have permission to EDIT GST_RETURN.");
}

// ---- the CSV ----

class ItcCsv : public ItcBooks {};

TEST(ItcCsvText, FieldsAreQuotedOnlyWhenTheyMustBe) {
  struct Case {
    const char* text;
    const char* field;
  } cases[] = {{"", ""},
               {"27AAACR5055K1Z5", "27AAACR5055K1Z5"},
               {"INV,1", "\"INV,1\""},
               {"say \"hi\"", "\"say \"\"hi\"\"\""},
               {"two\nlines", "\"two\nlines\""},
               // A carriage return alone used to go bare and split the row in spreadsheet readers.
               {"cr\rhere", "\"cr\rhere\""}};
  // A comma, a quote, a line feed or a carriage return makes the field quoted, and a quote inside
  // is doubled: say "hi" becomes "say ""hi""". An empty field stays empty, without quotes.
  for (const Case& c : cases) EXPECT_EQ(csv_escape_field(c.text), c.field) << c.text;
}

TEST_F(ItcCsv, ExportWritesTheHeaderAndOneLinePerRecord) {
  // A period without records is not an error: the answer is the header line alone, still ended by
  // a line feed.
  EXPECT_EQ(ok("export_itc_records_csv", {{"sourcePeriod", "none"}}),
            "supplier_gstin,invoice_number,invoice_date,taxable_value,cgst,sgst,igst,cess,document_type,match_status,"
            "matched_voucher_id,reviewed,review_note\n");
  const std::string acme = supplier("Acme", kGstin);
  const std::string v = purchase("P1", "2026-06-01", "A,1", acme, {100000, 9000, 9000, 0});
  // The second record has no voucher and carries small and negative amounts, 0.1 and -0.05 rupees.
  // They must come out of the export in the same short form, without padding to two decimals.
  import_json(json::array({record(kGstin, "A,1", "2026-06-01", "1000", "90", "90"),
                           record(kGstin, "B\"2", "2026-06-02", "0.1", "0", "0", "-0.05")}));
  reconcile();
  // Cess, flag and note are written straight to the row, after reconcile(). 250 paise must print
  // as 2.5, and the note holds both a line break and quotes to exercise the quoting inside a full
  // row.
  exec("UPDATE itc_reconciliation_records SET reviewed = 1, review_note = ?1, cess_paise = 250"
       " WHERE invoice_number = 'B\"2'",
       {"line one\r\nline \"two\""});
  // Rows end in a bare line feed, while the carriage return and line feed inside the note are kept
  // as stored. The matched voucher's id fills its column for the first record, and the column
  // stays empty for the second.
  EXPECT_EQ(ok("export_itc_records_csv", {{"sourcePeriod", "062026"}}),
            "supplier_gstin,invoice_number,invoice_date,taxable_value,cgst,sgst,igst,cess,document_type,match_status,"
            "matched_voucher_id,reviewed,review_note\n"
            "27AAACR5055K1Z5,\"A,1\",2026-06-01,1000,90,90,0,0,B2B,EXACT_MATCH," +
                v + ",false,\n" +
                "27AAACR5055K1Z5,\"B\"\"2\",2026-06-02,0.1,0,0,-0.05,2.5,B2B,MISSING_IN_BOOKS,,true,"
                "\"line one\r\nline \"\"two\"\"\"\n");
}

// The text parses back with Python's csv module into the same fields.
TEST_F(ItcCsv, PythonCsvReadsTheFieldsBack) {
  if (std::system("python3 -c 'import csv' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  import_json(json::array({record(kGstin, "A,\"1\"", "2026-06-01", "1000", "90", "90")}));
  // No WHERE is needed, as the import above made the only record.
  exec("UPDATE itc_reconciliation_records SET review_note = ?1", {"a\rb\nc, \"d\""});
  const std::string csv = ok("export_itc_records_csv", {{"sourcePeriod", "062026"}});
  TempDir dir;
  const auto in = dir.path() / "itc.csv";
  const auto out = dir.path() / "fields.json";
  // Binary mode keeps the line breaks byte for byte. The stream is a temporary, so it is flushed
  // and closed at the end of this statement, before Python opens the file.
  std::ofstream(in, std::ios::binary) << csv;
  // Opening with an empty newline argument hands the csv module the raw line breaks. Python's
  // default would turn the lone carriage return in the note into a line feed, and the comparison
  // below would fail.
  const std::string command = "python3 -c 'import csv,json,sys; json.dump(list(csv.reader(open(sys.argv[1], "
                              "newline=\"\"))), open(sys.argv[2], \"w\"))' " +
                              in.string() + " " + out.string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  const json rows = json::parse(std::ifstream(out));
  // Header and one record: the line breaks inside the note have not split the row.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].size(), 13u);
  EXPECT_EQ(rows[1], (json{kGstin, "A,\"1\"", "2026-06-01", "1000", "90", "90", "0", "0", "B2B", "MISSING_IN_BOOKS",
                           "", "false", "a\rb\nc, \"d\""}));
}

// ---- the exception dashboard ----

TEST_F(ItcCsv, ExceptionDashboardRunsItsThreeChecksInOrder) {
  const std::string no_gstin = add_ledger("Walk-in Customer");
  const std::string bad = add_ledger("Bad Gstin Customer");
  // One character short of the 15 a GSTIN has, so it is on file but malformed and must be reported
  // as INVALID_GSTIN, not as missing.
  exec("UPDATE ledgers SET gstin = '27AAACR5055K1Z' WHERE id = ?1", {bad});
  const std::string padded = add_ledger("Padded Customer");
  // Spaces around a well-formed GSTIN are forgiven: voucher S3 has no row in the expected list.
  exec("UPDATE ledgers SET gstin = ' 27AAACR5055K1Z5 ' WHERE id = ?1", {padded});
  const std::string both = add_ledger("Both Ways", "Sundry Debtors", "BOTH");
  const std::string acme = supplier("Acme", kGstin);

  // Dated years before the period asked for and still expected in the answer, so the GSTIN check
  // does not filter by period. This voucher also has a reference text, which the answer shows; S2
  // has none and shows its voucher id instead.
  const std::string s1 = add_voucher("SALES", "S1", "2020-01-01", "POSTED", std::string("REF-1"));
  add_entry(s1, no_gstin, 100, 0);
  const std::string s2 = add_voucher("SALES", "S2", "2026-06-02");
  add_entry(s2, ledger_id("Sales"), 0, 100, std::nullopt, 0);
  add_entry(s2, bad, 100, 0, std::nullopt, 1);
  add_entry(s2, no_gstin, 0, 0, std::nullopt, 2);  // a second party: the first by line order decides
  const std::string s3 = add_voucher("SALES", "S3", "2026-06-03");
  add_entry(s3, padded, 100, 0);
  const std::string s4 = add_voucher("SALES", "S4", "2026-06-04");
  add_entry(s4, both, 100, 0);
  // The draft has the same party without a GSTIN as S1, yet no row is expected for it.
  const std::string draft = add_voucher("SALES", "S5", "2026-06-05", "DRAFT");
  add_entry(draft, no_gstin, 100, 0);

  const std::string no_hsn = create_item("Loose Tea")["id"];
  const std::string blank_hsn = create_item("Blank Tea", {{"hsn_sac", "  "}})["id"];
  const std::string with_hsn = create_item("Boxed Tea", {{"hsn_sac", "0902"}})["id"];
  const auto line = [&](const std::string& v, const std::string& item) {
    exec("INSERT INTO voucher_inventory_lines (id, voucher_id, item_id, quantity_scaled, rate_paise, amount_paise)"
         " VALUES (?1, ?2, ?3, 1000, 100, 100)",
         {new_uuid_v4(), v, item});
  };
  // Two lines of this voucher lack an HSN, one with none and one with only spaces, yet a single
  // row is expected: the check reports per voucher, not per line. The credit note below has such a
  // line too and is not reported.
  const std::string p1 = purchase("P1", "2026-06-10", std::nullopt, acme, {100000, 9000, 9000, 0});
  line(p1, no_hsn);
  line(p1, blank_hsn);
  const std::string cn = add_voucher("CREDIT_NOTE", "C1", "2026-06-11");
  line(cn, no_hsn);
  line(s4, with_hsn);

  const std::string p2 = purchase("P2", "2026-06-12", "INV-2", acme, {100000, 9000, 9000, 0});
  // The tax of 91 against the voucher's 90 gives INV-2 a VALUE_MISMATCH. The record inv-2 reaches
  // the same voucher despite its lower case and becomes the duplicate. INV-3 has no voucher and
  // stays off the dashboard.
  import_json(json::array({record(kGstin, "INV-2", "2026-06-12", "1000", "90", "91"),
                           record(kGstin, "inv-2", "2026-06-12", "1000", "90", "90"),
                           record(kGstin, "INV-3", "2026-06-13", "1")}));
  reconcile();
  // Planted after reconcile() so that its status stands as written. It has no matched voucher,
  // which must come out as a null voucher_id and not drop the row.
  exec("INSERT INTO itc_reconciliation_records (id, company_id, supplier_gstin, invoice_number, invoice_date,"
       " taxable_value_paise, source_period, match_status, imported_at) VALUES ('dup', ?1, ?2, 'X-9', '2026-06-30',"
       " 0, '062026', 'DUPLICATE', '2026-06-30T00:00:00Z')",
       {company_id, kGstin});

  // The comparison covers the order too: GSTIN rows first, then HSN, then the rows drawn from the
  // period's records.
  EXPECT_EQ(ok("gst_exception_dashboard", {{"sourcePeriod", "062026"}}),
            (json{{{"category", "MISSING_GSTIN"}, {"voucher_id", s1}, {"reference", "REF-1"},
                   {"detail", "SALES party has no GSTIN on file"}},
                  {{"category", "INVALID_GSTIN"}, {"voucher_id", s2}, {"reference", s2},
                   {"detail", "'27AAACR5055K1Z' is not a structurally valid GSTIN"}},
                  {{"category", "MISSING_HSN"}, {"voucher_id", p1}, {"reference", p1},
                   {"detail", "One or more line items has no HSN/SAC"}},
                  {{"category", "GST_2B_MISMATCH"}, {"voucher_id", p2}, {"reference", "INV-2"},
                   {"detail", "2B record INV-2 is a VALUE_MISMATCH"}},
                  {{"category", "DUPLICATE_DOCUMENT"}, {"voucher_id", p2}, {"reference", "inv-2"},
                   {"detail", "Multiple 2B records point at the same book voucher"}},
                  {{"category", "DUPLICATE_DOCUMENT"}, {"voucher_id", nullptr}, {"reference", "X-9"},
                   {"detail", "Multiple 2B records point at the same book voucher"}}}));
  // Another period keeps the first two checks only.
  EXPECT_EQ(ok("gst_exception_dashboard", {{"sourcePeriod", "072026"}}).size(), 3u);
}

}  // namespace
}  // namespace korva::testing
