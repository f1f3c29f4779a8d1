// Import of supplier (2B) records through the dispatcher: the CSV and JSON
// readers, the record checks with their texts, duplicates, and that a file
// refused or failing at any record stores nothing.
#include "reports/itc_import.h"

#include <gtest/gtest.h>

#include "reports/itc_fixture.h"

namespace korva::testing {
namespace {

// Runs imports against the company file and reads the table back with SQL, so that the tests see
// what was stored and not only what the command replied.
class ItcImport : public ItcBooks {
 protected:
  int64_t record_count() { return count("SELECT COUNT(*) FROM itc_reconciliation_records"); }
  // The stored columns of the only record, as one text.
  std::string stored() {
    // Amounts come back in paise. Only one row is read, so a test must clear the table between
    // imports for this to show the record it means.
    return text("SELECT supplier_gstin || '|' || invoice_number || '|' || invoice_date || '|' || taxable_value_paise"
                " || '|' || igst_paise || '|' || cgst_paise || '|' || sgst_paise || '|' || document_type || '|' ||"
                " match_status FROM itc_reconciliation_records")
        .value_or("none");
  }
};

// IGST comes before CGST and SGST in the file, and stored() lists the amounts in the same order.
constexpr const char* kHeader = "gstin,invoice,date,taxable,igst,cgst,sgst,type\n";

// The header's names are not checked: the first line that is not blank is dropped whatever it
// holds, which is why a file without a header loses its first record.
TEST_F(ItcImport, CsvReaderTakesColumnsByPositionAfterTheHeader) {
  struct Case {
    const char* name;
    std::string content;
    int64_t imported;
    // Amounts are cut, not rounded, to the paisa: 100.999 is stored as 10099, and -50 as -5000.
    // The grouped "1,00,800.50" becomes 10080050. Columns that are absent take 0 and B2B, but an
    // eighth column that is present and empty stays an empty type. MISSING_IN_BOOKS is the status
    // a record has before any reconciliation.
    std::string stored;  // the only record, or "none"
  } cases[] = {
      {"header only", kHeader, 0, "none"},
      {"blank lines only", "\n  \r\n\t\n", 0, "none"},
      {"no header: the first record is taken as one", "27AAACR5055K1Z5,INV-1,2026-06-01,100\n", 0, "none"},
      {"four columns take the defaults", std::string(kHeader) + "27AAACR5055K1Z5, INV-1 ,2026-06-01,100\n", 1,
       "27AAACR5055K1Z5|INV-1|2026-06-01|10000|0|0|0|B2B|MISSING_IN_BOOKS"},
      {"eight columns, CRLF, blank lines and a ninth column",
       "\r\n" + std::string(kHeader) + "\r\n\r\n27aaacr5055k1z5,INV-2,05/04/2026,100.999,-50,9,9,CDN,extra\r\n", 1,
       "27AAACR5055K1Z5|INV-2|2026-04-05|10099|-5000|900|900|CDN|MISSING_IN_BOOKS"},
      {"an empty eighth column is an empty type", std::string(kHeader) + "27AAACR5055K1Z5,INV-3,2026-06-01,1,0,0,0,\n",
       1, "27AAACR5055K1Z5|INV-3|2026-06-01|100|0|0|0||MISSING_IN_BOOKS"},
      {"last line without a line feed", std::string(kHeader) + "27AAACR5055K1Z5,INV-4,2026-06-01,1", 1,
       "27AAACR5055K1Z5|INV-4|2026-06-01|100|0|0|0|B2B|MISSING_IN_BOOKS"},
      // Split at every comma, a quoted value holding one shifted the row; a
      // spreadsheet's byte-order mark and grouped amounts are read as every
      // import reads them.
      {"quoted values, grouped amounts and a byte-order mark",
       "\xEF\xBB\xBF" + std::string(kHeader) +
           "\"27AAACR5055K1Z5\",\"INV/7, A\",01-06-2026,\"1,120.00\",0,\"1,00,800.50\",\"100.80\",\"B2B\","
           "\"Mehta \"\"Tea\"\", Sons\"\n",
       1, "27AAACR5055K1Z5|INV/7, A|2026-06-01|112000|0|10080050|10080|B2B|MISSING_IN_BOOKS"},
      {"a record over two lines", std::string(kHeader) + "27AAACR5055K1Z5,\"INV\n8\",2026-06-01,1\n", 1,
       "27AAACR5055K1Z5|INV\n8|2026-06-01|100|0|0|0|B2B|MISSING_IN_BOOKS"},
  };
  for (const Case& c : cases) {
    // Without this the previous case's record would remain, and stored() could return it instead
    // of the new one.
    exec("DELETE FROM itc_reconciliation_records");
    const json result = import("CSV", c.content);
    // The extra parentheses keep the preprocessor from splitting the braced JSON at its commas
    // into several macro arguments.
    EXPECT_EQ(result, (json{{"imported", c.imported}, {"skipped_duplicates", 0}})) << c.name;
    EXPECT_EQ(stored(), c.stored) << c.name;
  }
}

// Each case fails for one reason and names its exact text, so the cases also fix which check
// speaks first: a row of empty columns is reported for its GSTIN, not for its invoice number or
// amount.
TEST_F(ItcImport, RefusalsStoreNothingOfTheFile) {
  const std::string good = "27AAACR5055K1Z5,INV-1,2026-06-01,100\n";
  struct Case {
    // Row numbers count the header as row 1 and leave out blank lines: a short row after the
    // header and two blank lines is still row 2. The format is not trimmed, so " CSV" is refused.
    // In 13/13/2026 the day comes first, so the month is at fault. An empty tax column is refused
    // although an absent one means 0, and "1,00" is refused because its last group lacks three
    // digits.
    std::string format, content, period, message;
  } cases[] = {
      {"CSV", std::string(kHeader) + good, " \t", "Source period is required"},
      {"XML", "", "062026", "Unsupported import format: XML"},
      {" CSV", "", "062026", "Unsupported import format:  CSV"},
      {"CSV", std::string(kHeader) + "a,b,c\n" + good, "062026", "CSV row 2 has too few columns"},
      {"CSV", std::string(kHeader) + "\n  \n" + "a,b,c\n", "062026", "CSV row 2 has too few columns"},
      {"CSV", std::string(kHeader) + good + "\n" + "a,b\n", "062026", "CSV row 3 has too few columns"},
      {"CSV", std::string(kHeader) + good + "27AAACR5055K1Z5,\"INV-2,2026-06-01,100\n", "062026",
       "Row 3 has a quoted value with no closing quote"},
      {"CSV", std::string(kHeader) + "27AAACR5055K1Z5,INV-1,2026-06-01,\"1,00\"\n", "062026",
       "invalid decimal amount: '1,00'"},
      {"CSV", std::string(kHeader) + ",,,,\n", "062026", "Invalid supplier GSTIN: ''"},
      {"CSV", std::string(kHeader) + "27AAACR5055K1Z,INV-1,2026-06-01,100\n", "062026",
       "Invalid supplier GSTIN: '27AAACR5055K1Z'"},
      {"CSV", std::string(kHeader) + "27AAACR5055K1Z5,  ,2026-06-01,100\n", "062026", "Invoice number is required"},
      {"CSV", std::string(kHeader) + "27AAACR5055K1Z5,I,2026-02-30,100\n", "062026",
       "Invalid day in date '2026-02-30'"},
      {"CSV", std::string(kHeader) + "27AAACR5055K1Z5,I,13/13/2026,100\n", "062026",
       "Invalid month in date '13/13/2026'"},
      {"CSV", std::string(kHeader) + "27AAACR5055K1Z5,I,5 June 2026,100\n", "062026",
       "Unrecognised date '5 June 2026' (expected YYYY-MM-DD or DD-MM-YYYY)"},
      {"CSV", std::string(kHeader) + "27AAACR5055K1Z5,I,2026-06-01,1.5.0\n", "062026",
       "invalid decimal amount: '1.5.0'"},
      {"CSV", std::string(kHeader) + "27AAACR5055K1Z5,I,2026-06-01,100,,0,0,B2B\n", "062026", "amount is empty"},
      // The first failing record decides, however many good ones precede it.
      {"CSV", std::string(kHeader) + good + "27AAACR5055K1Z5,INV-2,2026-06-01,x\n", "062026",
       "invalid decimal amount: 'x'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refuse_import(c.format, c.content, c.period), c.message) << c.content;
    // No clearing is needed between cases, since a single stored record would already fail this
    // check.
    EXPECT_EQ(record_count(), 0) << c.content;
  }
}

// Dates not led by the year are read day first, so 05/04/2026 is 5 April. Single digits are padded
// to the stored YYYY-MM-DD form, and blanks around the date are dropped.
TEST_F(ItcImport, DatesAndFormatsAreReadAsWritten) {
  struct Case {
    const char* written;
    const char* stored;
  } cases[] = {{"05/04/2026", "2026-04-05"}, {"5-4-2026", "2026-04-05"}, {"2026/4/5", "2026-04-05"},
               {" 2028-02-29 ", "2028-02-29"}};
  for (const Case& c : cases) {
    // The cases share one supplier and invoice number, so a record left behind would make the next
    // import skip its own as a duplicate.
    exec("DELETE FROM itc_reconciliation_records");
    import_json(json::array({record(kGstin, "D", c.written, "1")}));
    EXPECT_EQ(text("SELECT invoice_date FROM itc_reconciliation_records"), c.stored) << c.written;
  }
  // The format name is matched without regard to case. Each format gets its own form of a file
  // with no records, which is accepted and imports nothing.
  for (const char* format : {"csv", "Json", "JSON"}) {
    const std::string content = std::string(format) == "csv" ? std::string(kHeader) : "[]";
    EXPECT_EQ(import(format, content), (json{{"imported", 0}, {"skipped_duplicates", 0}})) << format;
  }
}

TEST_F(ItcImport, JsonReaderIsStrictAndSaysWhere) {
  const std::string ok_record =
      R"({"supplier_gstin":"27AAACR5055K1Z5","invoice_number":"A",)"
      R"("invoice_date":"2026-06-01","taxable_value":"1"})";
  struct Case {
    // The reason is matched as the start of the message and the position anywhere after it. An
    // empty reason accepts any wording, and a position ending in "column " leaves the column open.
    // Columns count from 1 and point at the last character read: in the duplicate field case, 39
    // is the closing quote of the second key.
    std::string content, reason, position;
  } cases[] = {
      {"", "", "line 1 column 0"},
      {"{}", "invalid type: map, expected a sequence", "line 1 column 1"},
      {"[\"x\"]", "invalid type: string \"x\", expected struct ImportRecordJson", "line 1 column 4"},
      {"[\n" + ok_record + ",\n{\"supplier_gstin\":\"27AAACR5055K1Z5\",\"taxable_value\":5}]",
       "invalid type: integer `5`, expected a string", "line 3 column "},
      {"[{\"invoice_number\":\"A\",\"invoice_number\":\"B\"}]", "duplicate field `invoice_number`",
       "line 1 column 39"},
      {R"([{"supplier_gstin":"27AAACR5055K1Z5","invoice_number":"A","invoice_date":"2026-06-01"}])",
       "missing field `taxable_value`", "line 1 column "},
      {R"([["27AAACR5055K1Z5","A","2026-06-01"]])",
       "invalid length 3, expected struct ImportRecordJson with 8 elements", "line 1 column "},
      {R"([["27AAACR5055K1Z5","A","2026-06-01","1","0","0","0","B2B","x"]])",
       "invalid length 9, expected fewer elements in array", "line 1 column "},
      {R"([["27AAACR5055K1Z5","A","2026-06-01",{}]])", "invalid type: map, expected a string", "line 1 column "},
      {"[] x", "trailing characters", "line 1 column "},
      {"[" + ok_record, "", "line 1 column "},
  };
  for (const Case& c : cases) {
    const std::string message = refuse_import("JSON", c.content);
    EXPECT_TRUE(message.starts_with("Invalid JSON: " + c.reason)) << c.content << "\n" << message;
    EXPECT_NE(message.find(" at " + c.position), std::string::npos) << c.content << "\n" << message;
    EXPECT_EQ(record_count(), 0) << c.content;
  }
}

// A record may be an object or an array. The array form goes by position and may stop after the
// fourth value, the taxable amount; the rest then take the same defaults as absent keys.
TEST_F(ItcImport, JsonRecordsTakeDefaultsAndIgnoreOtherKeys) {
  const std::string content = R"([
    {"supplier_gstin":"27AAACR5055K1Z5","invoice_number":"A","invoice_date":"2026-06-01","taxable_value":"1",
     "note":{"nested":[1,{"deep":true}]},"igst":"2"},
    {"supplier_gstin":"27AAACR5055K1Z5","invoice_number":"B","invoice_date":"2026-06-01","taxable_value":"1",
     "document_type":""},
    ["27AAACR5055K1Z5","C","2026-06-01","3"],
    ["27AAACR5055K1Z5","D","2026-06-01","4","1","2","3","CDN"]
  ])";
  EXPECT_EQ(import("JSON", content), (json{{"imported", 4}, {"skipped_duplicates", 0}}));
  const auto list = records();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0]["igst_paise"], 200);
  EXPECT_EQ(list[0]["document_type"], "B2B");
  // Only an absent type becomes B2B; an empty one is kept, as in the CSV reader.
  EXPECT_EQ(list[1]["document_type"], "");
  EXPECT_EQ(list[2]["taxable_value_paise"], 300);
  EXPECT_EQ(list[2]["document_type"], "B2B");
  // The array holds 4, 1, 2, 3 from its fourth place on, so CGST is the 2, after IGST, and is
  // stored as 200 paise.
  EXPECT_EQ(list[3]["cgst_paise"], 200);
  EXPECT_EQ(list[3]["document_type"], "CDN");
}

// The second record is a duplicate of the first within the same file, although its amount differs,
// while inv-1 counts as another invoice because numbers are compared with their case.
TEST_F(ItcImport, ExistingRecordsAreSkippedAndLeftUntouched) {
  const json file = json::array({record(kGstin, "INV-1", "2026-06-01", "100"),
                                 record(kGstin, "INV-1", "2026-06-01", "999"),
                                 record(kGstin, "inv-1", "2026-06-01", "100")});
  EXPECT_EQ(import_json(file), (json{{"imported", 2}, {"skipped_duplicates", 1}}));
  // Moves the rows away from their freshly imported state, so that an import which rewrote them
  // would show in table_text().
  exec("UPDATE itc_reconciliation_records SET reviewed = 1, match_status = 'EXACT_MATCH'");
  const std::string before = table_text();
  // A corrected amount is not applied by importing again; another period is new.
  EXPECT_EQ(import_json(file), (json{{"imported", 0}, {"skipped_duplicates", 3}}));
  EXPECT_EQ(table_text(), before);
  // table_text() does not list amounts, so the value is checked here: 10000 paise is the first
  // record's 100 rupees, not the 999 of its duplicate.
  EXPECT_EQ(count("SELECT taxable_value_paise FROM itc_reconciliation_records WHERE invoice_number = 'INV-1'"), 10000);
  EXPECT_EQ(import_json(file, "072026"), (json{{"imported", 2}, {"skipped_duplicates", 1}}));
}

// An import used to store each record on its own, so a failure part-way left
// the first records stored; now the file is stored whole or not at all.
TEST_F(ItcImport, AFailureAtAnyRecordLeavesTheTableAsItWas) {
  // An older record is already stored, so the check covers leaving existing rows alone and not
  // just ending with an empty table.
  import_json(json::array({record(kGstin, "OLD", "2026-05-01", "1")}), "052026");
  const std::string before = table_text();
  json file = json::array();
  for (int i = 1; i <= 4; ++i) file.push_back(record(kGstin, "INV-" + std::to_string(i), "2026-06-01", "1"));
  // The later the failure, the more there is to undo: at n = 4 three records have already gone in
  // before the fourth is refused.
  for (int n = 1; n <= 4; ++n) {
    // ABORT undoes only the failing INSERT and leaves the transaction open, so the rows before it
    // disappear only if the import itself rolls back.
    exec("CREATE TRIGGER inject BEFORE INSERT ON itc_reconciliation_records WHEN NEW.invoice_number = 'INV-" +
         std::to_string(n) + "' BEGIN SELECT RAISE(ABORT, 'injected'); END");
    EXPECT_EQ(refuse_import("JSON", file.dump()), kDbText) << n;
    // The next round creates a trigger of the same name, which would fail if this one were still
    // there.
    exec("DROP TRIGGER inject");
    EXPECT_EQ(table_text(), before) << n;
  }
}

}  // namespace
}  // namespace korva::testing
