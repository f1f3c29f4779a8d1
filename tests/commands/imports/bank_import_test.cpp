// Bank statements through the dispatcher: the import with its row refusals in
// rule order, the duplicate keys, the size limit and statement files as banks
// write them; the listing; the matching run over its cases; confirming and
// ignoring lines with the entries they hold; who may do what; and one
// transaction per command.
#include "commands/imports/bank_import.h"

#include <gtest/gtest.h>

#include "reports/itc_import.h"
#include "support/books_fixture.h"
#include "support/permission_fixture.h"
#include "support/query_plans.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// The import takes the first line that is not blank as the header and does not check its names, so
// the first row after this one is row 2 in the messages.
constexpr const char* kHeader = "Date,Description,Reference,Debit,Credit\n";

// Each test starts with one company and one empty bank ledger. The command helpers go through the
// dispatcher, the plain ones expecting success and the refuse_ ones returning the error text. The
// add_ helpers plant rows by SQL, so matching tests do not depend on the import, and the _state
// helpers fold a row into one string that a single comparison can check.
class BankImport : public BooksTest {
 protected:
  void SetUp() override {
    BooksTest::SetUp();
    bank = add_ledger("HDFC Current", "Bank Accounts", "NONE");
  }

  // An empty ledger stands for the fixture's own bank, here and in the helpers below, so a test of
  // an unknown ledger has to pass a made-up id.
  json import(const std::string& csv, const std::string& ledger = "") {
    return ok("import_bank_statement", {{"bankLedgerId", ledger.empty() ? bank : ledger}, {"csvContent", csv}});
  }
  std::string refuse_import(const std::string& csv, const std::string& ledger = "") {
    return err("import_bank_statement", {{"bankLedgerId", ledger.empty() ? bank : ledger}, {"csvContent", csv}});
  }
  json lines(const std::string& ledger = "") {
    return ok("list_bank_statement_lines", {{"bankLedgerId", ledger.empty() ? bank : ledger}});
  }
  json run(const std::string& ledger = "") {
    return ok("run_bank_reconciliation_suggestions", {{"bankLedgerId", ledger.empty() ? bank : ledger}});
  }
  json confirm(const std::string& line, const std::string& entry) {
    return ok("confirm_bank_match", {{"statementLineId", line}, {"voucherEntryId", entry}});
  }
  std::string refuse_confirm(const std::string& line, const std::string& entry) {
    return err("confirm_bank_match", {{"statementLineId", line}, {"voucherEntryId", entry}});
  }
  json ignore(const std::string& line) { return ok("ignore_bank_statement_line", {{"statementLineId", line}}); }

  int64_t line_count() { return count("SELECT COUNT(*) FROM bank_statement_lines"); }

  // A line planted with its amounts, for the matching tests.
  std::string add_line(const std::string& date, int64_t debit, int64_t credit, const std::string& ledger = "",
                       const std::string& status = "UNMATCHED") {
    // The id also serves as the fingerprint (?1 is used twice), so two planted lines with the same
    // date and amounts still differ in their key.
    const std::string id = new_uuid_v4();
    exec("INSERT INTO bank_statement_lines (id, company_id, bank_ledger_id, txn_date, description, debit_paise,"
         " credit_paise, fingerprint, import_batch_id, status, created_at)"
         " VALUES (?1, ?2, ?3, ?4, 'line', ?5, ?6, ?1, 'batch', ?7, ?8)",
         {id, company_id, ledger.empty() ? bank : ledger, date, debit, credit, status, now_rfc3339()});
    return id;
  }
  // A voucher with one entry on `ledger`.
  std::string add_bank_entry(const std::string& type, const std::string& date, int64_t debit, int64_t credit,
                             const std::string& ledger = "", const std::string& status = "POSTED") {
    // The counter runs across the voucher types and starts again with each test: the first receipt
    // is RECEIPT/1, and a payment planted after it would be PAYMENT/2. Tests that expect a number
    // rely on this order.
    const std::string voucher = add_voucher(type, type + "/" + std::to_string(++vouchers), date, status);
    return add_entry(voucher, ledger.empty() ? bank : ledger, debit, credit);
  }

  // "STATUS suggested matched" of a line, "-" for NULL.
  std::string line_state(const std::string& id) {
    // In SQL a NULL operand makes the whole || chain NULL, so each optional id needs its IFNULL. A
    // suggested line reads "SUGGESTED <entry> -", a confirmed one "CONFIRMED <entry> <entry>".
    return text("SELECT status || ' ' || IFNULL(suggested_voucher_entry_id, '-') || ' ' ||"
                " IFNULL(matched_voucher_entry_id, '-') FROM bank_statement_lines WHERE id = ?1",
                {id})
        .value_or("no line");
  }
  // "STATUS bank-date" of an entry, "-" for no bank date.
  std::string entry_state(const std::string& id) {
    return text("SELECT reconciliation_status || ' ' || IFNULL(bank_date, '-') FROM voucher_entries WHERE id = ?1",
                {id})
        .value_or("no entry");
  }

  // The four counts cover the lines a run has worked on. Lines already confirmed or ignored appear
  // in none of them, so a run can return four zeros while lines exist.
  static json summary(int autos, int suggested, int ambiguous, int unmatched) {
    return {{"auto_confirmed", autos}, {"suggested", suggested}, {"ambiguous", ambiguous}, {"unmatched", unmatched}};
  }

  // Not fixed for the whole test: the matching cases point it at a new ledger each time, and the
  // helpers called without a ledger follow it.
  std::string bank;
  int vouchers = 0;
};

// ---- import ----

TEST_F(BankImport, WorkedExampleIsStoredNormalisedUnderItsBatch) {
  // Sent with app.call rather than ok() because the raw body is needed: the order of the reply's
  // keys is checked, and plain json would sort them.
  Reply reply = app.call("import_bank_statement",
                         with_company({{"bankLedgerId", bank},
                                       {"csvContent", std::string(kHeader) + "05/03/2024,NEFT ACME Ltd,UTR123,,2.50\n"}}));
  ASSERT_TRUE(reply.ok) << reply.body;
  const auto result = nlohmann::ordered_json::parse(reply.body);
  std::vector<std::string> keys;
  for (const auto& [key, value] : result.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"batch_id", "imported", "skipped_duplicates"}));
  EXPECT_EQ(result["imported"], 1);
  EXPECT_EQ(result["skipped_duplicates"], 0);
  // One missing value would turn the whole concatenation into NULL, so this also proves that each
  // listed column is filled. The day-first 05/03/2024 is stored as 2024-03-05, and 2.50 as 250
  // paise.
  EXPECT_EQ(text("SELECT company_id || '|' || bank_ledger_id || '|' || txn_date || '|' || description || '|' ||"
                 " reference || '|' || debit_paise || '|' || credit_paise || '|' || status || '|' || import_batch_id"
                 " FROM bank_statement_lines"),
            company_id + "|" + bank + "|2024-03-05|NEFT ACME Ltd|UTR123|0|250|UNMATCHED|" +
                result["batch_id"].get<std::string>());
  // The key is date, description, debit, credit and reference, built from the normalised values
  // with the texts in lower case. The description column itself keeps its capitals.
  EXPECT_EQ(text("SELECT fingerprint FROM bank_statement_lines"), "2024-03-05|neft acme ltd|0|250|utr123");
}

// The import fills the lines' search index once, after its last line: each
// line is found by a search of its reference, and no hold is left behind.
TEST_F(BankImport, ImportedLinesAreFoundBySearch) {
  ASSERT_EQ(import(std::string(kHeader) + "2024-03-05,NEFT ACME Ltd,UTR7001,,2.50\n"
                                          "2024-03-06,IMPS Beta,UTR7002,4.00,\n2024-03-06,Charges,,1.00,\n")["imported"],
            3);
  // The second reference is searched in lower case though it was imported in capitals, so the
  // search must ignore case. One row each also shows that the other lines of the batch do not
  // match.
  for (const char* reference : {"UTR7001", "utr7002"}) {
    const json page = ok("list_bank_statement_lines_page",
                         {{"bankLedgerId", bank}, {"filter", {{"search", reference}}}, {"page", {{"limit", 10}}}});
    EXPECT_EQ(page["rows"].size(), 1u) << reference;
  }
  EXPECT_EQ(count("SELECT (SELECT COUNT(*) FROM search_index_holds) + (SELECT COUNT(*) FROM search_index_pending)"),
            0);
  // This is the FTS5 self-check, which raises an error when the index is damaged. With rank 1 it
  // also compares an index over an external content table with that table's rows.
  exec("INSERT INTO bank_line_search (bank_line_search, rank) VALUES ('integrity-check', 1)");
}

TEST_F(BankImport, StatementFilesInTheFiveColumnFormImport) {
  // A hand-converted download: CR LF line ends, blank lines, padded fields,
  // the three date forms, an empty reference, an amount with extra decimals
  // (cut, not rounded) and a negative debit (kept as written).
  const std::string csv =
      "Txn Date,Narration,Chq/Ref No,Withdrawal,Deposit\r\n"
      "\r\n"
      "2024-04-01, NEFT-ACME LTD ,UTR0001,,15000.00\r\n"
      "02-04-2024,ATM WDL,,2000,\r\n"
      "   \r\n"
      "3/4/2024,CHQ 000123,000123,10.999,\r\n"
      "04/04/2024,REVERSAL,,-50,\r\n";
  // The header, the empty line and the line of spaces are not counted, which leaves four rows.
  EXPECT_EQ(import(csv)["imported"], 4);
  json expected = json::array();
  // Listed newest first, so the reverse of the file's order. The amounts are in paise: 2000
  // becomes 200000, 10.999 is cut to 1099, and -50 stays a debit of -5000 instead of turning into
  // a credit.
  for (const auto& [date, description, reference, debit, credit] :
       std::vector<std::tuple<std::string, std::string, json, int64_t, int64_t>>{
           {"2024-04-04", "REVERSAL", nullptr, -5000, 0},
           {"2024-04-03", "CHQ 000123", "000123", 1099, 0},
           {"2024-04-02", "ATM WDL", nullptr, 200000, 0},
           {"2024-04-01", "NEFT-ACME LTD", "UTR0001", 0, 1500000}}) {
    expected.push_back({{"txn_date", date}, {"description", description}, {"reference", reference},
                        {"debit_paise", debit}, {"credit_paise", credit}});
  }
  // Only the five imported fields are compared, as the listing also carries ids that differ from
  // run to run.
  json got = json::array();
  for (const auto& line : lines())
    got.push_back({{"txn_date", line["txn_date"]}, {"description", line["description"]},
                   {"reference", line["reference"]}, {"debit_paise", line["debit_paise"]},
                   {"credit_paise", line["credit_paise"]}});
  EXPECT_EQ(got, expected);
}

// A statement saved from a spreadsheet quotes its amounts ("1,500.00") and
// any narration holding a comma; both were refused.
TEST_F(BankImport, AStatementSavedFromASpreadsheetImports) {
  // Inside a quoted field a doubled quote stands for one quote, and a comma does not split.
  // Separators are dropped whatever their grouping, so 1,25,000 is 125000 rupees or 12500000
  // paise. The sixth column, Balance, is ignored.
  const std::string csv = "Date,Narration,Ref,Debit,Credit,Balance\r\n"
                          "01/04/2024,\"NEFT, ACME \"\"LTD\"\"\",UTR0001,\"1,500.00\",,\"10,000.00\"\r\n"
                          "02/04/2024,UPI RENT,R2,,\"1,25,000\",\"1,35,000.00\"\r\n";
  EXPECT_EQ(import(csv)["imported"], 2);
  const json got = lines();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1]["description"], "NEFT, ACME \"LTD\"");
  EXPECT_EQ(got[1]["debit_paise"], 150000);
  EXPECT_EQ(got[0]["credit_paise"], 12500000);
}

TEST_F(BankImport, TheFirstBadRowRefusesTheWholeTextInRuleOrder) {
  const std::string good = "2024-03-05,Opening,R0,,100\n";
  const std::string unrecognised = "(expected YYYY-MM-DD or DD-MM-YYYY)";
  // Rows with two faults show which check comes first: enough columns, then a date and a
  // description, then readable amounts, then an amount on exactly one side, and the date's own
  // form last. A zero counts as no amount, so "10,0" would pass where "0,0" does not.
  struct Case {
    std::string row;
    std::string message;
  } cases[] = {
      {"2024-03-05,Fee", "Row 3 has too few columns (need date,description,reference,debit,credit)"},
      {",,,,", "Row 3 is missing date or description"},
      {"2024-03-05, ,R1,10,", "Row 3 is missing date or description"},
      {" ,Fee,R1,10,", "Row 3 is missing date or description"},
      {"2024-03-05,Fee,R1,abc,", "Row 3: invalid decimal amount: 'abc'"},
      // The amounts are read before the date.
      {"31-31-2024,Fee,R1,abc,", "Row 3: invalid decimal amount: 'abc'"},
      {"31-31-2024,Fee,R1,,", "Row 3 has neither a debit nor a credit amount"},
      {"2024-03-05,Fee,R1,10,xyz", "Row 3: invalid decimal amount: 'xyz'"},
      {"2024-03-05,Fee,R1,0,", "Row 3 has neither a debit nor a credit amount"},
      {"2024-03-05,Fee,R1,0,0", "Row 3 has neither a debit nor a credit amount"},
      {"2024-03-05,Fee,R1,10,250", "Row 3 has both a debit and a credit amount"},
      // A thousands separator splits the amount into two fields.
      {"2024-03-05,Fee,R1,1,500.00", "Row 3 has both a debit and a credit amount"},
      {"31-04-2024,Fee,R1,10,", "Row 3: Invalid day in date '31-04-2024'"},
      {"2024-13-01,Fee,R1,10,", "Row 3: Invalid month in date '2024-13-01'"},
      {"05.03.2024,Fee,R1,10,", "Row 3: Unrecognised date '05.03.2024' " + unrecognised},
  };
  for (const Case& c : cases) {
    // The header is row 1 and the good row is row 2, so the row under test is always named as 3.
    // The good row ahead of it must not survive the refusal, which the count after the loop
    // checks.
    EXPECT_EQ(refuse_import(kHeader + good + c.row + "\n" + good), c.message) << c.row;
    // Blank lines are skipped and not numbered; a later row keeps its number.
    EXPECT_EQ(refuse_import(std::string("\n") + kHeader + "\n" + good + " \t\n" + c.row), c.message) << c.row;
  }
  EXPECT_EQ(line_count(), 0);
}

// The place of the four-digit year decides the order: 2024/3/5 is read year first and 5/3/2024 day
// first, both as 5 March. Month and day may have one or two digits, but a two-digit year is
// refused because it would not settle the order.
TEST_F(BankImport, StatementDatesAreReadYearFirstOrDayFirst) {
  const std::string unrecognised = "' (expected YYYY-MM-DD or DD-MM-YYYY)";
  // The refused leap days follow the Gregorian rule: 1900 divides by 100 but not by 400 and has no
  // 29 February, while 2000 and the year 0000 have one. Blanks around the text are trimmed, but a
  // blank or a sign inside a part is not accepted.
  struct Case {
    std::string text;
    std::string result;  // the date, or the refusal
  } cases[] = {
      {"5/3/2024", "2024-03-05"},
      {"05-03-2024", "2024-03-05"},
      {"2024/3/5", "2024-03-05"},
      {" 2024-03-05 ", "2024-03-05"},
      {"31-04-2024", "Invalid day in date '31-04-2024'"},
      {"0-04-2024", "Invalid day in date '0-04-2024'"},
      {"29/02/2023", "Invalid day in date '29/02/2023'"},
      {"29/02/2024", "2024-02-29"},
      {"29-02-1900", "Invalid day in date '29-02-1900'"},
      {"29-02-2000", "2000-02-29"},
      {"29-02-0000", "0000-02-29"},
      {"2024-13-01", "Invalid month in date '2024-13-01'"},
      {"2024-00-01", "Invalid month in date '2024-00-01'"},
      {"05.03.2024", "Unrecognised date '05.03.2024" + unrecognised},
      {"05/03/24", "Unrecognised date '05/03/24" + unrecognised},
      {"2024-03-05T10:00", "Unrecognised date '2024-03-05T10:00" + unrecognised},
      // A hyphen anywhere makes "-" the separator.
      {"2024/03-05", "Unrecognised date '2024/03-05" + unrecognised},
      {"2024-003-05", "Unrecognised date '2024-003-05" + unrecognised},
      {"2024- 3-05", "Unrecognised date '2024- 3-05" + unrecognised},
      {"+024-03-05", "Unrecognised date '+024-03-05" + unrecognised},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_statement_date(c.text);
    // Date and refusal are compared as one text, so a case that expects a date also fails, with
    // the message shown, when the parser refuses it.
    EXPECT_EQ(parsed ? *parsed : parsed.error().message(), c.result) << c.text;
  }
}

TEST_F(BankImport, AStatementIsStoredOncePerLedger) {
  const std::string csv = std::string(kHeader) + "2024-03-05,NEFT ACME Ltd,UTR123,,2.50\n" +
                          "2024-03-06,ATM,,500,\n" + "2024-03-07,Charges,,,10\n";
  const json first = import(csv);
  EXPECT_EQ(first["imported"], 3);
  // An import that stores nothing still succeeds and gets a batch id of its own. The lines already
  // there keep the id of the batch that first brought them.
  const json again = import(csv);
  EXPECT_EQ(again["imported"], 0);
  EXPECT_EQ(again["skipped_duplicates"], 3);
  EXPECT_NE(again["batch_id"], first["batch_id"]);
  // Letter case, the way the amount and the date are written: the same line.
  const json variant = import(std::string(kHeader) + "5-3-2024,neft acme LTD,utr123,,2.5\n");
  // Both spellings give the key 2024-03-05|neft acme ltd|0|250|utr123, because the key is built
  // after the date and the amount have been parsed.
  EXPECT_EQ(variant["imported"], 0);
  EXPECT_EQ(variant["skipped_duplicates"], 1);
  // Any other difference is a new line.
  EXPECT_EQ(import(std::string(kHeader) + "2024-03-05,NEFT ACME Ltd,UTR124,,2.50\n")["imported"], 1);
  // Three lines from the first import and one with the new reference; the two repeated imports
  // added nothing.
  EXPECT_EQ(line_count(), 4);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bank_statement_lines WHERE import_batch_id = ?1",
                  {first["batch_id"].get<std::string>()}),
            3);
  // Another ledger of the company keeps its own lines.
  const std::string other = add_ledger("ICICI Savings", "Bank Accounts", "NONE");
  // Duplicates are looked for within one ledger, so the same text is new again here.
  EXPECT_EQ(import(csv, other)["imported"], 3);
}

TEST_F(BankImport, TwoIdenticalChargesOfADayAreBothKeptAndBothSkippedAgain) {
  // Two equal charges on one day were taken for one line and the second lost.
  const std::string charge = "2024-03-05,SMS CHARGES,,15,\n";
  // Equal rows are numbered within one text: the first has the plain key and the second the same
  // key ending in |2. Importing the text again produces the same two keys, so both are skipped.
  // Three copies produce |3 as well, and only that one is new.
  const std::string csv = kHeader + charge + charge;
  const json first = import(csv);
  EXPECT_EQ(first["imported"], 2);
  EXPECT_EQ(first["skipped_duplicates"], 0);
  const json again = import(csv);
  EXPECT_EQ(again["imported"], 0);
  EXPECT_EQ(again["skipped_duplicates"], 2);
  // A later statement with a third such charge adds only that one.
  const json later = import(kHeader + charge + charge + charge);
  EXPECT_EQ(later["imported"], 1);
  EXPECT_EQ(later["skipped_duplicates"], 2);
  EXPECT_EQ(lines().size(), 3u);
  // 15 rupees are 1500 paise, and the empty reference leaves nothing after the last separator. The
  // copy number follows one more separator, so the second key ends in "||2".
  EXPECT_EQ(count("SELECT COUNT(*) FROM bank_statement_lines WHERE fingerprint IN"
                  " ('2024-03-05|sms charges|1500|0|', '2024-03-05|sms charges|1500|0||2',"
                  " '2024-03-05|sms charges|1500|0||3')"),
            3);
}

TEST_F(BankImport, TextsWithoutDataRowsImportNothing) {
  // None of these is an error: the reply reports zero lines and still carries a batch id, so a
  // caller can read it like the reply of a normal import.
  for (const std::string csv : {"", "\n \r\n\t\n", "Date,Description,Reference,Debit,Credit",
                                // CR alone ends no line: all of it is the header.
                                "Date,Description\r2024-03-05,Fee,,10,\r"}) {
    const json result = import(csv);
    EXPECT_EQ(result["imported"], 0) << csv;
    EXPECT_EQ(result["skipped_duplicates"], 0) << csv;
    EXPECT_EQ(result["batch_id"].get<std::string>().size(), 36u);
  }
  // With no header line the first row is taken for one.
  EXPECT_EQ(import("2024-03-05,Fee,,10,\n2024-03-06,Fee,,10,\n")["imported"], 1);
  // Two rows went in and only the second was stored. A statement without a header loses its first
  // row without a message.
  EXPECT_EQ(text("SELECT txn_date FROM bank_statement_lines"), "2024-03-06");
}

TEST_F(BankImport, RawBankDownloadsAreRefusedNamingWhatIsWrong) {
  // Columns are taken by position, never by name. In the first file "Statement of Account" passes
  // for the header, so the account line becomes row 2 and has a single column. In the second,
  // 2500.00 falls in the debit place and DR in the credit place, which is why DR is the text
  // complained about.
  struct Case {
    std::string name;
    std::string csv;
    std::string message;
  } cases[] = {
      {"preamble lines before the header",
       "Statement of Account\r\nAccount No : 50100012345678\r\nPeriod : 01/04/2024 To 30/04/2024\r\n"
       "Date,Narration,Chq./Ref.No.,Withdrawal Amt.,Deposit Amt.,Closing Balance\r\n"
       "01/04/2024,NEFT-ACME LTD,UTR0001,,15000.00,25000.00\r\n",
       "Row 2 has too few columns (need date,description,reference,debit,credit)"},
      {"one amount column with a Dr/Cr column",
       "Date,Narration,Ref,Amount,Dr/Cr,Balance\n01/04/2024,UPI-RENT,R1,2500.00,DR,10000.00\n",
       "Row 2: invalid decimal amount: 'DR'"},
      {"two-digit years",
       "Date,Narration,Ref,Debit,Credit\n01/04/24,NEFT-ACME LTD,UTR0001,,15000.00\n",
       "Row 2: Unrecognised date '01/04/24' (expected YYYY-MM-DD or DD-MM-YYYY)"},
  };
  for (const Case& c : cases) EXPECT_EQ(refuse_import(c.csv), c.message) << c.name;
  EXPECT_EQ(line_count(), 0);
}

TEST_F(BankImport, TheLedgerIsCheckedBeforeTheSizeAndFiveMebibytesAreRead) {
  const std::string rows = std::string(kHeader) + "2024-03-05,Fee,,10,\n";
  // 5 x 1024 x 1024 is 5242880 bytes. The padding is spaces after the last line end, so it forms
  // one more blank line and the text still holds a single row. The limit itself is accepted, and
  // one byte more is refused.
  std::string exact = rows + std::string(5'242'880 - rows.size(), ' ');
  ASSERT_EQ(exact.size(), 5'242'880u);
  EXPECT_EQ(import(exact)["imported"], 1);
  const std::string over = exact + " ";
  EXPECT_EQ(refuse_import(over), "Bank statement file is too large (5MB limit)");
  // The text is too large and the ledger unknown at once, so the message shows which check runs
  // first.
  EXPECT_EQ(refuse_import(over, "no-such-ledger"), "Bank/Cash ledger not found");
  EXPECT_EQ(refuse_import(rows, "no-such-ledger"), "Bank/Cash ledger not found");
  // Any ledger of the company will do, whatever its group.
  EXPECT_EQ(import(rows, ledger_id("Cash"))["imported"], 1);
  // The same row was imported once into each of two ledgers.
  EXPECT_EQ(line_count(), 2);
}

TEST_F(BankImport, AFailingInsertKeepsNoLineOfTheText) {
  // The good row comes first in the text, so an import writing in that order has already inserted
  // it when BOOM is refused. ABORT undoes only its own statement; the earlier row goes only when
  // the import rolls back.
  exec("CREATE TRIGGER refuse_boom BEFORE INSERT ON bank_statement_lines WHEN NEW.description = 'BOOM'"
       " BEGIN SELECT RAISE(ABORT, 'boom'); END");
  EXPECT_EQ(refuse_import(std::string(kHeader) + "2024-03-05,Fee,,10,\n2024-03-06,BOOM,,10,\n"), kDbText);
  EXPECT_EQ(line_count(), 0);
}

// ---- listing ----

TEST_F(BankImport, LinesAreListedNewestFirstWithTheSuggestedVoucherNumber) {
  import(std::string(kHeader) + "2024-03-05,Early,,,100\n2024-03-09,Late,,,200\n2024-03-07,Middle,,,300\n");
  // A second import of the same day is newer.
  import(std::string(kHeader) + "2024-03-09,Later import,,,400\n");
  // Two imports in quick succession may carry the same time, which would leave the order of the
  // two lines of 9 March open. A far later time makes it certain.
  exec("UPDATE bank_statement_lines SET created_at = '2099-01-01T00:00:00Z' WHERE description = 'Later import'");
  const std::string entry = add_bank_entry("RECEIPT", "2024-03-06", 100, 0);
  exec("UPDATE bank_statement_lines SET status = 'SUGGESTED', suggested_voucher_entry_id = ?1"
       " WHERE description = 'Early'",
       {entry});
  // The id points at no entry. The listing must still return the line, with an empty voucher
  // number, rather than drop it for want of a partner.
  exec("UPDATE bank_statement_lines SET suggested_voucher_entry_id = 'gone' WHERE description = 'Middle'");

  Reply reply = app.call("list_bank_statement_lines", with_company({{"bankLedgerId", bank}}));
  ASSERT_TRUE(reply.ok) << reply.body;
  const auto listed = nlohmann::ordered_json::parse(reply.body);
  ASSERT_EQ(listed.size(), 4u);
  std::vector<std::string> keys;
  for (const auto& [key, value] : listed[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "txn_date", "description", "reference", "debit_paise",
                                            "credit_paise", "status", "suggested_voucher_entry_id",
                                            "suggested_voucher_number", "matched_voucher_entry_id"}));
  std::vector<std::string> order;
  for (const auto& line : listed) order.push_back(line["description"]);
  // The date decides first and the import time only between equal dates: 9 March twice, then the
  // 7th, then the 5th.
  EXPECT_EQ(order, (std::vector<std::string>{"Later import", "Late", "Middle", "Early"}));
  EXPECT_EQ(listed[3]["status"], "SUGGESTED");
  EXPECT_EQ(listed[3]["suggested_voucher_entry_id"], entry);
  EXPECT_EQ(listed[3]["suggested_voucher_number"], "RECEIPT/1");
  EXPECT_TRUE(listed[3]["matched_voucher_entry_id"].is_null());
  EXPECT_TRUE(listed[3]["reference"].is_null());
  // A suggested entry that no longer exists has no number.
  EXPECT_EQ(listed[2]["suggested_voucher_entry_id"], "gone");
  EXPECT_TRUE(listed[2]["suggested_voucher_number"].is_null());

  // An unknown ledger gives an empty list here, whereas the import refuses it.
  EXPECT_EQ(lines("no-such-ledger"), json::array());
}

// ---- matching ----

TEST_F(BankImport, AMatchingRunSettlesEachCaseAsSpecified) {
  // The defaults describe an entry that may be matched: posted, on the bank under test and not
  // reconciled. A case sets only what should rule its entry out.
  struct Entry {
    std::string type;
    std::string date;
    int64_t debit;
    int64_t credit;
    std::string voucher_status = "POSTED";
    bool other_ledger = false;
    bool reconciled = false;
  };
  // A candidate has the line's exact amount on the opposite side and lies at most three days away:
  // a statement credit of 50000 needs a bank debit of 50000 dated 7 to 13 March. A single
  // candidate of the same day is confirmed and a single one on another day only suggested. With
  // two, the line is AMBIGUOUS, even when just one of them shares its date.
  struct Case {
    std::string name;
    int64_t line_debit;
    int64_t line_credit;
    std::vector<Entry> entries;
    std::string status;     // of the line dated 2024-03-10 after the run
    int suggested = -1;     // the entry suggested (or confirmed), by its place
    json summary;
  } cases[] = {
      {"same day, one candidate", 0, 50000, {{"RECEIPT", "2024-03-10", 50000, 0}}, "CONFIRMED", 0,
       summary(1, 0, 0, 0)},
      {"three days before", 0, 50000, {{"RECEIPT", "2024-03-07", 50000, 0}}, "SUGGESTED", 0, summary(0, 1, 0, 0)},
      {"three days after", 0, 50000, {{"RECEIPT", "2024-03-13", 50000, 0}}, "SUGGESTED", 0, summary(0, 1, 0, 0)},
      {"four days away", 0, 50000, {{"RECEIPT", "2024-03-06", 50000, 0}}, "UNMATCHED", -1, summary(0, 0, 0, 1)},
      {"same day and two days away", 0, 50000,
       {{"RECEIPT", "2024-03-10", 50000, 0}, {"CONTRA", "2024-03-12", 50000, 0}}, "AMBIGUOUS", -1,
       summary(0, 0, 1, 0)},
      {"a statement debit is a payment out", 50000, 0, {{"PAYMENT", "2024-03-10", 0, 50000}}, "CONFIRMED", 0,
       summary(1, 0, 0, 0)},
      {"a statement debit never matches a debit of the bank", 50000, 0, {{"RECEIPT", "2024-03-10", 50000, 0}},
       "UNMATCHED", -1, summary(0, 0, 0, 1)},
      {"a statement credit never matches a credit of the bank", 0, 50000, {{"PAYMENT", "2024-03-10", 0, 50000}},
       "UNMATCHED", -1, summary(0, 0, 0, 1)},
      {"a contra", 0, 50000, {{"CONTRA", "2024-03-10", 50000, 0}}, "CONFIRMED", 0, summary(1, 0, 0, 0)},
      {"another amount", 0, 50000, {{"RECEIPT", "2024-03-10", 50001, 0}}, "UNMATCHED", -1, summary(0, 0, 0, 1)},
      {"never candidates", 0, 50000,
       {{"JOURNAL", "2024-03-10", 50000, 0},
        {"SALES", "2024-03-10", 50000, 0},
        {"PURCHASE", "2024-03-10", 50000, 0},
        {"CREDIT_NOTE", "2024-03-10", 50000, 0},
        {"DEBIT_NOTE", "2024-03-10", 50000, 0},
        {"RECEIPT", "2024-03-10", 50000, 0, "DRAFT"},
        {"RECEIPT", "2024-03-10", 50000, 0, "CANCELLED"},
        {"RECEIPT", "2024-03-10", 50000, 0, "POSTED", true},
        {"RECEIPT", "2024-03-10", 50000, 0, "POSTED", false, true}},
       "UNMATCHED", -1, summary(0, 0, 0, 1)},
      {"a negative debit compares with a negative credit", -5000, 0, {{"PAYMENT", "2024-03-10", 0, 5000}},
       "UNMATCHED", -1, summary(0, 0, 0, 1)},
      // A negative credit with no debit compared 0 with the entries' credits,
      // so any receipt of the day (crediting the bank by 0) was confirmed.
      {"a negative credit matches nothing", 0, -5000, {{"RECEIPT", "2024-03-10", 700, 0}}, "UNMATCHED", -1,
       summary(0, 0, 0, 1)},
  };
  const std::string other = add_ledger("Other Bank", "Bank Accounts", "NONE");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new ledger for each case keeps entries and lines of earlier cases out of the run, so the
    // summary counts exactly one line.
    bank = add_ledger("Bank for " + c.name, "Bank Accounts", "NONE");
    std::vector<std::string> entries;
    for (const Entry& e : c.entries) {
      entries.push_back(add_bank_entry(e.type, e.date, e.debit, e.credit, e.other_ledger ? other : bank,
                                       e.voucher_status));
      // Only the status is set and the bank date stays NULL. The state check below leaves such an
      // entry out, since it never reads UNRECONCILED.
      if (e.reconciled) exec("UPDATE voucher_entries SET reconciliation_status = 'RECONCILED' WHERE id = ?1",
                             {entries.back()});
    }
    const std::string line = add_line("2024-03-10", c.line_debit, c.line_credit);
    EXPECT_EQ(run(), c.summary);
    // A suggestion fills only the suggested id, while a confirmation puts the same entry in both
    // places. AMBIGUOUS names none, so the user is not steered to one of several.
    const std::string picked = c.suggested < 0 ? "-" : entries[c.suggested];
    EXPECT_EQ(line_state(line),
              c.status + " " + picked + " " + (c.status == "CONFIRMED" ? picked : std::string("-")));
    // Entries that were not picked must be left as planted. The reconciled one takes the line's
    // date as its bank date.
    for (size_t i = 0; i < entries.size(); ++i) {
      const bool reconciled_here = c.status == "CONFIRMED" && static_cast<int>(i) == c.suggested;
      if (reconciled_here) {
        EXPECT_EQ(entry_state(entries[i]), "RECONCILED 2024-03-10");
      } else if (!c.entries[i].reconciled) {
        EXPECT_EQ(entry_state(entries[i]), "UNRECONCILED -") << i;
      }
    }
  }
}

TEST_F(BankImport, TwoLinesOfOneAmountShareTheirOnlyEntryNewestLineFirst) {
  const std::string entry = add_bank_entry("RECEIPT", "2024-03-10", 75000, 0);
  const std::string tenth = add_line("2024-03-10", 0, 75000);
  const std::string twelfth = add_line("2024-03-12", 0, 75000);
  // The line of the 12th is worked first and finds the entry two days away, so it gets a
  // suggestion. A suggestion does not reserve the entry, so the line of the 10th still finds it on
  // its own day and confirms it. In the opposite order the later line would have found nothing.
  EXPECT_EQ(run(), summary(1, 1, 0, 0));
  EXPECT_EQ(line_state(twelfth), "SUGGESTED " + entry + " -");
  EXPECT_EQ(line_state(tenth), "CONFIRMED " + entry + " " + entry);
  EXPECT_EQ(entry_state(entry), "RECONCILED 2024-03-10");
  // The next run drops the suggestion of the reconciled entry and leaves the
  // confirmed line alone.
  EXPECT_EQ(run(), summary(0, 0, 0, 1));
  EXPECT_EQ(line_state(twelfth), "UNMATCHED - -");
  EXPECT_EQ(line_state(tenth), "CONFIRMED " + entry + " " + entry);
}

TEST_F(BankImport, ARunPassesOverConfirmedAndIgnoredLines) {
  // The entry would fit both lines exactly, so it staying UNRECONCILED shows that neither was
  // looked at. The confirmed line is planted without an entry, and the run does not fill that in.
  const std::string entry = add_bank_entry("RECEIPT", "2024-03-10", 100, 0);
  const std::string ignored = add_line("2024-03-10", 0, 100, "", "IGNORED");
  const std::string confirmed = add_line("2024-03-10", 0, 100, "", "CONFIRMED");
  EXPECT_EQ(run(), summary(0, 0, 0, 0));
  EXPECT_EQ(line_state(ignored), "IGNORED - -");
  EXPECT_EQ(line_state(confirmed), "CONFIRMED - -");
  EXPECT_EQ(entry_state(entry), "UNRECONCILED -");
  // A run on an unknown ledger is not refused; it simply finds no lines.
  EXPECT_EQ(run("no-such-ledger"), summary(0, 0, 0, 0));
}

TEST_F(BankImport, AFailingRunKeepsNothingItDid) {
  const std::string first = add_bank_entry("RECEIPT", "2024-03-12", 100, 0);
  add_line("2024-03-12", 0, 100);
  const std::string failing = add_line("2024-03-10", 0, 200);
  // Lines are worked newest first, so the 12th has been confirmed and its entry reconciled before
  // the 10th fails. The 10th has no candidate, yet the trigger still fires, because a run writes
  // the line back even when it stays UNMATCHED.
  exec("CREATE TRIGGER refuse_line BEFORE UPDATE ON bank_statement_lines WHEN NEW.id = '" + failing +
       "' BEGIN SELECT RAISE(ABORT, 'boom'); END");
  EXPECT_EQ(err("run_bank_reconciliation_suggestions", {{"bankLedgerId", bank}}), kDbText);
  EXPECT_EQ(entry_state(first), "UNRECONCILED -");
  EXPECT_EQ(count("SELECT COUNT(*) FROM bank_statement_lines WHERE status = 'UNMATCHED'"), 2);
}

// A run makes one candidate query per open line against a ledger that may
// hold every receipt and payment of years: each must probe the window of the
// ledger's index, and the lines must be read in order through their own.
TEST_F(BankImport, TheRunAndTheListingReadThroughIndexes) {
  add_bank_entry("RECEIPT", "2024-03-10", 100, 0);
  add_line("2024-03-10", 0, 100);
  add_line("2024-03-11", 200, 0);
  auto conn = company_db();
  // Both functions are called directly on the connection so that the SQL they run can be collected
  // and then explained.
  std::vector<std::string> statements = statements_run(conn, [&] {
    ASSERT_TRUE(match_bank_statement_lines(conn, bank));
    ASSERT_TRUE(load_bank_statement_lines(conn, bank));
  });
  std::erase_if(statements, [](const std::string& sql) { return !sql.starts_with("SELECT"); });
  // One query reads the open lines, one looks for candidates for each of the two lines, and one is
  // the listing. Another number means a query was added or lost, and the plan checks below should
  // be looked at again.
  ASSERT_EQ(statements.size(), 4u);
  const std::string plans = plans_of(conn, statements);
  // SCAN in a plan means walking a whole table or index, and TEMP B-TREE means sorting the rows
  // after reading them. Both grow with the years of entries held.
  EXPECT_EQ(plans.find("SCAN"), std::string::npos) << plans;
  EXPECT_EQ(plans.find("TEMP B-TREE"), std::string::npos) << plans;
  EXPECT_NE(plans.find("idx_bank_statement_lines_ledger_order (bank_ledger_id=?)"), std::string::npos) << plans;
  // SQLite prints > and < in a plan for >= and <= as well, so this text does not say that the ends
  // of the window are left out.
  EXPECT_NE(plans.find("idx_voucher_entries_ledger_posted (ledger_id=? AND voucher_status=? AND voucher_date>? AND "
                       "voucher_date<?)"),
            std::string::npos)
      << plans;
}

// ---- confirming and ignoring ----

TEST_F(BankImport, ConfirmingASuggestionReconcilesTheEntryOnTheLinesDate) {
  // The entry is two days older than the line, so the run only suggests it and the confirmation is
  // left to the user. The different dates also show which one becomes the bank date.
  const std::string entry = add_bank_entry("RECEIPT", "2024-03-08", 100, 0);
  const std::string line = add_line("2024-03-10", 0, 100);
  run();
  ASSERT_EQ(line_state(line), "SUGGESTED " + entry + " -");
  EXPECT_EQ(confirm(line, entry), json(nullptr));
  EXPECT_EQ(line_state(line), "CONFIRMED " + entry + " " + entry);
  EXPECT_EQ(entry_state(entry), "RECONCILED 2024-03-10");
  // The suggested id survives the confirmation, so the listing can still show the voucher number.
  EXPECT_EQ(lines()[0]["suggested_voucher_number"], "RECEIPT/1");
}

TEST_F(BankImport, ConfirmationRefusalsComeInOrderAndChangeNothing) {
  // The entries agree in date and amount, and each of the last three differs from this one in a
  // single point: its ledger, its voucher's status or its reconciliation. Each refusal can
  // therefore have only that cause.
  const std::string entry = add_bank_entry("RECEIPT", "2024-03-10", 100, 0);
  const std::string other_ledger = add_bank_entry("RECEIPT", "2024-03-10", 100, 0, ledger_id("Cash"));
  const std::string draft = add_bank_entry("RECEIPT", "2024-03-10", 100, 0, "", "DRAFT");
  const std::string reconciled = add_bank_entry("RECEIPT", "2024-03-10", 100, 0);
  // The bank date is set apart from the line's date, so a refused confirmation that still wrote to
  // the entry would show.
  exec("UPDATE voucher_entries SET reconciliation_status = 'RECONCILED', bank_date = '2024-03-01' WHERE id = ?1",
       {reconciled});
  const std::string line = add_line("2024-03-10", 0, 100);
  const auto cannot = [](const std::string& id) {
    return "Voucher entry " + id +
           " cannot be matched: it is not an unreconciled entry of this bank ledger in a posted voucher";
  };
  struct Case {
    std::string line;
    std::string entry;
    std::string message;
  } cases[] = {
      {"no-such-line", "no-such-entry", "Bank statement line not found"},
      {"no-such-line", entry, "Bank statement line not found"},
      {line, "no-such-entry", "Voucher entry no-such-entry not found"},
      {line, other_ledger, cannot(other_ledger)},
      {line, draft, cannot(draft)},
      {line, reconciled, cannot(reconciled)},
  };
  for (const Case& c : cases) EXPECT_EQ(refuse_confirm(c.line, c.entry), c.message) << c.entry;
  EXPECT_EQ(line_state(line), "UNMATCHED - -");
  // Only the entry planted as reconciled may count.
  EXPECT_EQ(count("SELECT COUNT(*) FROM voucher_entries WHERE reconciliation_status = 'RECONCILED'"), 1);
  EXPECT_EQ(entry_state(reconciled), "RECONCILED 2024-03-01");
}

TEST_F(BankImport, MovingAConfirmedLineOnReleasesItsEntry) {
  // Confirming a line to another entry, or ignoring it, left the first entry
  // RECONCILED, its voucher locked against edits by a match that was gone.
  const std::string first = add_bank_entry("RECEIPT", "2024-03-10", 100, 0);
  const std::string second = add_bank_entry("RECEIPT", "2024-03-11", 100, 0);
  const std::string line = add_line("2024-03-10", 0, 100);
  confirm(line, first);
  confirm(line, second);
  EXPECT_EQ(entry_state(first), "UNRECONCILED -");
  // The bank date is the line's 10 March, not the entry's own 11 March.
  EXPECT_EQ(entry_state(second), "RECONCILED 2024-03-10");
  EXPECT_EQ(line_state(line), "CONFIRMED " + second + " " + second);
  // Confirming it again to its own entry is refused: that entry is reconciled.
  EXPECT_EQ(refuse_confirm(line, second), "Voucher entry " + second +
                                              " cannot be matched: it is not an unreconciled entry of this bank "
                                              "ledger in a posted voucher");

  EXPECT_EQ(ignore(line), json(nullptr));
  EXPECT_EQ(entry_state(second), "UNRECONCILED -");
  // Ignoring clears the suggestion but leaves the matched id behind. That id alone therefore does
  // not mean the line holds the entry; the status has to be CONFIRMED as well.
  EXPECT_EQ(line_state(line), "IGNORED - " + second);
  // An ignored line stays so through every run; only a confirmation moves it.
  EXPECT_EQ(run(), summary(0, 0, 0, 0));
  // The line still carries the id of the second entry, which was released earlier. Confirming it
  // to the first one works all the same.
  confirm(line, first);
  EXPECT_EQ(line_state(line), "CONFIRMED " + first + " " + first);

  // An entry reconciled since on another date (by hand) is not the line's
  // to release.
  exec("UPDATE voucher_entries SET bank_date = '2024-03-20' WHERE id = ?1", {first});
  // An entry is released only while its bank date equals the line's date. Here 20 March stands
  // against the line's 10 March, so the line is ignored and the entry keeps its reconciliation.
  ignore(line);
  EXPECT_EQ(entry_state(first), "RECONCILED 2024-03-20");

  EXPECT_EQ(err("ignore_bank_statement_line", {{"statementLineId", "no-such-line"}}),
            "Bank statement line not found");
}

// ---- access ----

// The lines are what the reconciliation of the bank's entries works on: a
// viewer could import them, which is a write. Importing asks the right to
// edit receipts, as the matching does first; listing needs only access.
TEST_F(BankImport, ImportingNeedsTheRightToEditReceiptsAndListingOnlyAccess) {
  import(std::string(kHeader) + "2024-03-05,Fee,,10,\n");
  log_in_new_user("vera", "VIEWER");
  // The viewer is refused before anything is stored, and the listing that follows returns the one
  // line imported earlier.
  EXPECT_EQ(refuse_import(std::string(kHeader) + "2024-03-06,Fee,,10,\n"), "You do not have permission to EDIT RECEIPT.");
  EXPECT_EQ(lines().size(), 1u);
  // Every other grant is not enough (the fixture signs its own users in).
  expect_permission_refusals({{"import_bank_statement", "RECEIPT", "EDIT", Scope::Company, [](const std::string& c) {
                                 // The ledger does not exist and the text is empty, so a refusal
                                 // that speaks of permission shows that the right is checked
                                 // before either of them.
                                 return json{{"companyId", c}, {"bankLedgerId", "unknown"}, {"csvContent", ""}};
                               }}});
}

TEST_F(BankImport, MatchingNeedsTheRightToEditTheVouchersItReconciles) {
  // Builds a company whose Cash ledger has a posted payment with two entries of 100 and a
  // statement line that fits either. The ids are fixed texts because the command arguments below
  // have to name them in advance.
  const auto seeded = [](TestApp& a) {
    const std::string company = company_with_file(a);
    auto conn = a.company_db(company);
    // The order matters, as the entries name the voucher. The SELECTs fetch the generated company
    // and ledger ids, and rely on the new company having a ledger called Cash: without one they
    // would insert no row and report no error.
    for (const char* sql : {
             "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date,"
             " status, created_at, updated_at) SELECT 'voucher-1', company_id, 'fy', 'PAYMENT', 'P/1', '2024-03-10',"
             " 'POSTED', 'now', 'now' FROM ledgers LIMIT 1",
             "INSERT INTO voucher_entries (id, voucher_id, ledger_id, credit_paise)"
             " SELECT 'entry-1', 'voucher-1', id, 100 FROM ledgers WHERE name = 'Cash'",
             "INSERT INTO voucher_entries (id, voucher_id, ledger_id, credit_paise)"
             " SELECT 'entry-2', 'voucher-1', id, 100 FROM ledgers WHERE name = 'Cash'",
             "INSERT INTO bank_statement_lines (id, company_id, bank_ledger_id, txn_date, description, debit_paise,"
             " fingerprint, import_batch_id, created_at)"
             " SELECT 'line-1', company_id, id, '2024-03-10', 'line', 100, 'f', 'b', 'now' FROM ledgers"
             " WHERE name = 'Cash'",
         })
      EXPECT_TRUE(conn.execute(sql)) << sql;
    return company;
  };
  const auto with_confirmed_line = [&](TestApp& a) {
    const std::string company = seeded(a);
    auto conn = a.company_db(company);
    // The bank date has to equal the line's date, or the line would not count as holding the entry
    // and ignoring it would have nothing to release.
    EXPECT_TRUE(conn.execute("UPDATE voucher_entries SET reconciliation_status = 'RECONCILED',"
                             " bank_date = '2024-03-10' WHERE id = 'entry-1'"));
    EXPECT_TRUE(conn.execute("UPDATE bank_statement_lines SET status = 'CONFIRMED',"
                             " matched_voucher_entry_id = 'entry-1' WHERE id = 'line-1'"));
    return company;
  };
  const auto cash_run = [](const std::string& company) {
    return json{{"companyId", company}, {"bankLedgerId", "unknown"}};
  };
  // A run may reconcile receipts, payments and contras, so it asks for the right to edit each of
  // the three, even where the ledger is unknown and no line would be touched. A confirmation
  // concerns one voucher and asks only for the right to that voucher's type, here a payment.
  expect_permission_refusals({{"run_bank_reconciliation_suggestions", "RECEIPT", "EDIT", Scope::Company, cash_run},
                              {"run_bank_reconciliation_suggestions", "PAYMENT", "EDIT", Scope::Company, cash_run},
                              {"run_bank_reconciliation_suggestions", "CONTRA", "EDIT", Scope::Company, cash_run},
                              {"confirm_bank_match", "PAYMENT", "EDIT", Scope::Company,
                               company_args({{"statementLineId", "line-1"}, {"voucherEntryId", "entry-2"}})}},
                             seeded);
  // Ignoring the confirmed line would give the payment's entry back, which changes that voucher's
  // reconciliation and so needs the same right as confirming it.
  expect_permission_refusals({{"ignore_bank_statement_line", "PAYMENT", "EDIT", Scope::Company,
                               company_args({{"statementLineId", "line-1"}})}},
                             with_confirmed_line);
  // A line that holds no entry is set aside by any member.
  log_in_new_user("vera", "VIEWER");
  // Planted by SQL, so the viewer's missing rights do not stand in the way. The line is UNMATCHED
  // and no entry changes when it is ignored.
  const std::string line = add_line("2024-03-10", 0, 100);
  EXPECT_EQ(ignore(line), json(nullptr));
}

}  // namespace
}  // namespace korva::testing
