// The CSV voucher import through the dispatcher: the template, the run's
// errors in their order, grouping, one error per voucher at its first row,
// the duplicate check, the template committed and committed again, the whole
// file posted or none of it, the note discount, and who may commit.
#include "commands/imports/voucher_import.h"

#include <gtest/gtest.h>

#include "commands/imports/import_road.h"
#include "commands/team_client/team_config.h"
#include "core/decimal.h"
#include "support/books_fixture.h"
#include "support/permission_fixture.h"
#include "support/query_plans.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// The same text is compared with what the template command returns and is fed to validate and
// commit further down, so it has to stay postable in this fixture: Acme Traders, HDFC Bank, Widget
// and Gadget are names SetUp creates. It holds two vouchers in four data rows, the sale at rows 2
// and 3 and the receipt at rows 4 and 5.
constexpr const char* kTemplate =
    "voucher_type,voucher_number,date,party,reference,place_of_supply,item,qty,rate,discount,ledger,debit,credit,"
    "narration\n"
    "SALES,INV-1001,2026-06-01,Acme Traders,INV-1001,Maharashtra,Widget,10,250.00,0,,,,First line\n"
    "SALES,INV-1001,2026-06-01,Acme Traders,INV-1001,Maharashtra,Gadget,5,500.00,0,,,,Second line same invoice\n"
    "RECEIPT,RCT-1,2026-06-02,,RCT-1,,,,,,HDFC Bank,10000.00,,Payment received\n"
    "RECEIPT,RCT-1,2026-06-02,,RCT-1,,,,,,Acme Traders,,10000.00,\n";

// The columns of the files below, in this order.
constexpr const char* kHead =
    "voucher_type,voucher_number,date,party,place_of_supply,item,qty,rate,discount,ledger,debit,credit,narration\n";
// Compared as the tail of the unknown-type message, so the order of the names counts as well as
// the names.
constexpr const char* kTypes = "SALES, PURCHASE, CREDIT_NOTE, DEBIT_NOTE, RECEIPT, PAYMENT, CONTRA, JOURNAL";
constexpr const char* kDuplicate = "Duplicate: a voucher with this type and reference already exists";

// The defaults make a sale that validates and posts. Designated initialisers must follow
// declaration order, so a case writes .item before .party and .party before .date. The empty place
// is accepted because SetUp gives the usual parties a state to default from.
struct Line {
  std::string item = "Widget", qty = "1", rate = "100.00", discount = "";
  std::string party = "Acme Traders", date = "2026-06-01", place = "";
};

// An item row of an invoice-kind voucher.
std::string inv(const std::string& type, const std::string& number, const Line& l = {}) {
  // The nine values run from voucher_type to discount. The four commas after them leave ledger,
  // debit, credit and narration empty, which makes the 13 columns of kHead; a column added there
  // needs one here too.
  return type + "," + number + "," + l.date + "," + l.party + "," + l.place + "," + l.item + "," + l.qty + "," +
         l.rate + "," + l.discount + ",,,,\n";
}
// An entry row of a ledger-kind voucher.
std::string led(const std::string& type, const std::string& number, const std::string& ledger,
                const std::string& debit, const std::string& credit, const std::string& date = "2026-06-02") {
  // Seven commas after the date skip party, place, item, qty, rate and discount, so the next value
  // falls under ledger. The last comma leaves narration empty.
  return type + "," + number + "," + date + ",,,,,,," + ledger + "," + debit + "," + credit + ",\n";
}
// The row with a value beyond the header's last column.
std::string wider(std::string row) { return row.insert(row.size() - 1, ",surplus"); }
// A receipt that passes every check.
std::string good_receipt(const std::string& number) {
  // Takes two rows, so a voucher placed after one of these at the top of a file starts at row 4.
  return led("RECEIPT", number, "HDFC Bank", "100", "") + led("RECEIPT", number, "Acme Traders", "", "100");
}

// Rows are counted with the header as row 1 and blank lines left out. An error that belongs to no
// single column has an empty field and carries the voucher's number as its value, as with a row
// that is too wide or a refusal at posting.
json row_error(int row, const std::string& field, const std::string& value, const std::string& reason) {
  return {{"row", row}, {"field", field}, {"value", value}, {"reason", reason}};
}

// Sets up a company whose year, ledgers and stock let the sample files post, so that a refusal in
// a test comes from the one thing the test changed. The helpers go through the commands, while
// book_counts reads the tables directly to show what a run left behind.
class VoucherImport : public BooksTest {
 protected:
  // The base set-up has to run first: the statements after it use the company it provides.
  void SetUp() override {
    BooksTest::SetUp();
    // Covers every date the importable files use, April 2026 to March 2027.
    app.exec("INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, created_at)"
             " VALUES (?1, ?2, '2026-04-01', '2027-03-31', 1, ?3)",
             {year_id, company_id, now_rfc3339()});
    // Company and parties share a state, so a sale that names no other place is taxed as CGST plus
    // SGST. The exact amounts checked in the template test depend on it.
    app.exec("UPDATE companies SET state = 'Maharashtra' WHERE id = ?1", {company_id});
    acme = add_ledger("Acme Traders");
    supplier = add_ledger("Bharat Supplies", "Sundry Creditors", "SUPPLIER");
    // This state is also what an empty place_of_supply falls back to. Without it the rows inv()
    // builds by default would fail with a missing place.
    exec("UPDATE ledgers SET state = 'Maharashtra' WHERE id IN (?1, ?2)", {acme, supplier});
    hdfc = add_ledger("HDFC Bank", "Bank Accounts", "NONE");
    widget = stocked_item("Widget");
    gadget = stocked_item("Gadget");
  }

  std::string stocked_item(const std::string& name) {
    // 1,000,000 thousandths is 1,000 units. That covers the small sales of most tests, and it is
    // the figure the stock refusal test counts on, where two sales of 600 cannot both be met.
    return create_item(name, {{"track_inventory", true}, {"opening_qty_milli", 1000000}})["id"];
  }

  json args(const std::string& csv) { return {{"financialYearId", year_id}, {"csvContent", csv}}; }
  json validate(const std::string& csv) { return ok("validate_voucher_import", args(csv)); }
  // Without a name the fileName key is left out of the call altogether; the history then shows
  // null for it.
  json commit(const std::string& csv, const json& file_name = nullptr) {
    json a = args(csv);
    if (!file_name.is_null()) a["fileName"] = file_name;
    return ok("commit_voucher_import", a);
  }
  json history() { return ok("list_import_history"); }
  std::string next_number(const std::string& type) {
    return ok("peek_next_voucher_number", {{"financialYearId", year_id}, {"voucherType", type}});
  }
  // Rows of every table a posting writes into.
  json book_counts() {
    // Compares numbers of rows, so it shows rows added or removed but not a value changed inside
    // an existing row. A test that cares about the next voucher number has to ask for it as well.
    json out = json::object();
    for (const char* table : {"vouchers", "voucher_entries", "voucher_inventory_lines", "inventory_movements",
                              "bill_allocations", "voucher_charges", "voucher_sequences", "audit_log"})
      out[table] = count(std::string("SELECT COUNT(*) FROM ") + table);
    return out;
  }

  std::string year_id = "fy-2026";
  std::string acme, supplier, hdfc, widget, gadget;
};

// ---- the template ----

TEST_F(VoucherImport, TemplateIsExactAndNeedsNoSession) {
  app.log_out();
  // The whole string is compared, so a changed column, line end or final newline fails here.
  EXPECT_EQ(app.ok("get_voucher_import_template"), kTemplate);
}

// ---- errors that end the run ----

TEST_F(VoucherImport, RunErrorsComeInTheirOrderAndLeaveNoHistory) {
  // With the blank line left out, 'reciept' is row 3 and the row without a type is row 4. The
  // unknown type is the one reported because it comes first, and the message shows it in upper
  // case.
  const std::string bad_type = std::string("voucher_type,voucher_number\nSALES,A\n\nreciept,B\n,C\n");
  for (const char* command : {"validate_voucher_import", "commit_voucher_import"}) {
    SCOPED_TRACE(command);
    // Each pass starts without a session. All the errors before the authentication one are
    // therefore given to a caller who is not logged in, which shows that they are checked ahead of
    // it.
    app.log_out();
    const auto run = [&](const std::string& company, const std::string& year, const std::string& csv) {
      return app.err(command, {{"companyId", company}, {"financialYearId", year}, {"csvContent", csv}});
    };
    // The calls move the fault one step further along each time. Here the year is right and the
    // file is empty, yet the company is what gets reported.
    EXPECT_EQ(run("nowhere", year_id, ""), "Company nowhere not found");
    // The file is still empty, so this shows the year is looked up before the content is read.
    EXPECT_EQ(run(company_id, "fy-other", ""), "Financial year not found");
    EXPECT_EQ(run(company_id, year_id, ""), "File is empty");
    EXPECT_EQ(run(company_id, year_id, std::string(kHead)), "No data rows found");
    // Two words are no column name, so the type is missing on the first row.
    EXPECT_EQ(run(company_id, year_id, "Voucher Type,voucher_number\nSALES,A\n"),
              "Row 2 is missing voucher_type or voucher_number");
    // Row 3 lacks its number and row 4 has an unknown type. Both kinds of fault are found in one
    // walk down the rows, so the earlier row wins whatever its fault.
    EXPECT_EQ(run(company_id, year_id, "voucher_type,voucher_number\nSALES,A\n\nSALES,\nRECIEPT,B\n"),
              "Row 3 is missing voucher_type or voucher_number");
    // Blank lines are not counted; the first offending row ends the run.
    EXPECT_EQ(run(company_id, year_id, bad_type),
              std::string("Row 3: unknown voucher_type 'RECIEPT' — must be one of ") + kTypes);
    // Nothing is wrong with the company, the year or the file any more, so the missing session is
    // finally what stops the run.
    EXPECT_EQ(run(company_id, year_id, kTemplate), "Authentication required.");
    // Brings back the session for the history read after the loop; the next pass drops it again.
    app.log_in(owner_id);
  }
  EXPECT_EQ(history(), json::array());
}

// ---- grouping ----

TEST_F(VoucherImport, RowsGroupByTypeAndExactNumberWhereverTheyStand) {
  // Five data rows make three vouchers: SALES INV-1 from rows 2 and 5, JOURNAL INV-1 from rows 3
  // and 6, and SALES inv-1 from row 4. The type is matched without regard to case, the number
  // exactly. The header is padded, in mixed case and in another order than kHead, so columns are
  // found by their trimmed name and not by position.
  const std::string csv =
      " Voucher_Type ,VOUCHER_NUMBER,Date,Party,Item,Qty,Rate,Ledger,Debit,Credit,Reference\n"
      "sales,INV-1,2026-06-01,Acme Traders,Widget,1,100,,,,x\n"
      // The date as an Indian user writes it, day first.
      "JOURNAL,INV-1,03-06-2026,,,,,Cash,100,,\n"
      "Sales,inv-1,2026-06-01,Acme Traders,Gadget,2,100,,,,\n"
      // Joins INV-1 above: only its line columns are read.
      "SALES,INV-1,2026-07-09,Nobody,Gadget,3,100,,,,\n"
      "journal,INV-1,2026-06-03,,,,,Sales,,100,\n";
  // The counts are of vouchers and not of rows: 3 for a file of five data rows.
  EXPECT_EQ(validate(csv), json({{"success_count", 3}, {"failed_count", 0}, {"skipped_count", 0},
                                 {"errors", json::array()}}));
  EXPECT_EQ(commit(csv)["success_count"], 3);
  // Looks vouchers up by reference_number, which is where the import stores the file's
  // voucher_number. The 'x' in the file's own reference column does not end up there, or the
  // counts below would be 0.
  const auto lines = [&](const std::string& type, const std::string& reference) {
    return count("SELECT COUNT(*) FROM voucher_inventory_lines l JOIN vouchers v ON v.id = l.voucher_id"
                 " WHERE v.voucher_type = ?1 AND v.reference_number = ?2",
                 {type, reference});
  };
  EXPECT_EQ(lines("SALES", "INV-1"), 2);
  EXPECT_EQ(lines("SALES", "inv-1"), 1);
  // The date is that of the voucher's first row. The 2026-07-09 of the later row, like its unknown
  // party, is not read.
  EXPECT_EQ(text("SELECT voucher_date FROM vouchers WHERE reference_number = 'INV-1' AND voucher_type = 'SALES'"),
            "2026-06-01");
  EXPECT_EQ(count("SELECT COUNT(*) FROM voucher_entries e JOIN vouchers v ON v.id = e.voucher_id"
                  " WHERE v.voucher_type = 'JOURNAL' AND v.reference_number = 'INV-1'"),
            2);
  // 03-06-2026 is read as 3 June, not 6 March.
  EXPECT_EQ(text("SELECT voucher_date FROM vouchers WHERE reference_number = 'INV-1' AND voucher_type = 'JOURNAL'"),
            "2026-06-03");
}

// ---- one error per voucher ----

TEST_F(VoucherImport, EachVoucherReportsItsFirstProblemAtItsFirstRow) {
  // Needed by the case without a place: every other party here has a state to default from.
  add_ledger("No State Traders");
  // These two take the expected reason from the parser itself, so the test ties the import to the
  // parser's message without fixing its wording. They may only be given text the parser refuses,
  // since error() is read without a check.
  const auto qty_text = [](const char* t) { return parse_quantity_milli(t).error(); };
  const auto amount_text = [](const char* t) { return parse_amount_paise(t).error(); };
  const std::string unknown_item = "Unknown item — bulk import never auto-creates masters";
  struct Case {
    std::string name, rows;
    json error;  // the failing voucher starts at row 4, after a good receipt
  };
  // Where a case breaks two things it fixes the order of the checks: date before party, party
  // before item. Two cases put the fault in a later row of the voucher, for example the unknown
  // item at row 6, and still expect row 4, where the voucher begins.
  const std::vector<Case> cases = {
      {"date missing before the party", inv("SALES", "A", {.party = "", .date = ""}),
       row_error(4, "date", "", "Required")},
      {"date in words", inv("SALES", "A", {.date = "1 June 2026"}),
       row_error(4, "date", "1 June 2026", "Invalid date (expected YYYY-MM-DD or DD-MM-YYYY)")},
      {"day that does not exist", led("JOURNAL", "A", "Cash", "1", "", "2026-09-31"),
       row_error(4, "date", "2026-09-31", "Invalid date (expected YYYY-MM-DD or DD-MM-YYYY)")},
      {"day first, a month that does not exist", led("JOURNAL", "A", "Cash", "1", "", "01-13-2026"),
       row_error(4, "date", "01-13-2026", "Invalid date (expected YYYY-MM-DD or DD-MM-YYYY)")},
      {"party missing", inv("PURCHASE", "A", {.party = ""}), row_error(4, "party", "", "Required")},
      {"party unknown before the item", inv("SALES", "A", {.item = "Sprocket", .party = "Nobody"}),
       row_error(4, "party", "Nobody", "Unknown party ledger — bulk import never auto-creates masters")},
      {"no place and no party state", inv("CREDIT_NOTE", "A", {.party = "No State Traders"}),
       row_error(4, "place_of_supply", "", "Required (and the party ledger has no state on file to default from)")},
      {"unknown item on the third row",
       inv("SALES", "A") + inv("SALES", "A", {.item = "Gadget"}) + inv("SALES", "A", {.item = "Sprocket"}),
       row_error(4, "item", "Sprocket", unknown_item)},
      {"item missing", inv("DEBIT_NOTE", "A", {.item = ""}), row_error(4, "item", "", "Required")},
      {"qty missing", inv("SALES", "A", {.qty = ""}), row_error(4, "qty", "", "Required")},
      {"qty not a number", inv("SALES", "A", {.qty = "ten"}), row_error(4, "qty", "ten", qty_text("ten"))},
      {"rate missing", inv("SALES", "A", {.rate = ""}), row_error(4, "rate", "", "Required")},
      {"a row wider than the header", wider(inv("SALES", "A")),
       row_error(4, "", "A",
                 "This row has more values than the header has columns; put a value holding a comma in double "
                 "quotes")},
      {"rate text", inv("SALES", "A", {.rate = "Rs5"}), row_error(4, "rate", "Rs5", amount_text("Rs5"))},
      {"discount text", inv("SALES", "A", {.discount = "x"}), row_error(4, "discount", "x", amount_text("x"))},
      {"ledger missing", led("PAYMENT", "A", "", "1", ""), row_error(4, "ledger", "", "Required")},
      {"ledger unknown on the second row", led("CONTRA", "A", "Cash", "1", "") + led("CONTRA", "A", "Nowhere", "", "1"),
       row_error(4, "ledger", "Nowhere", "Unknown ledger — bulk import never auto-creates masters")},
      {"debit text", led("JOURNAL", "A", "Cash", "one", ""), row_error(4, "debit", "one", amount_text("one"))},
      {"credit text", led("JOURNAL", "A", "Cash", "", "two"), row_error(4, "credit", "two", amount_text("two"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The header is row 1 and the good receipt takes rows 2 and 3, which is why every expected
    // error says row 4.
    const json r = validate(kHead + good_receipt("R-1") + c.rows);
    // success_count is 0 although the receipt has no fault. One failing voucher means none would
    // be posted, and the result says so.
    EXPECT_EQ(r, json({{"success_count", 0}, {"failed_count", 1}, {"skipped_count", 0}, {"errors", {c.error}}}));
  }
}

TEST_F(VoucherImport, ValidationJudgesShapeAndMastersOnly) {
  // hdfc is used by the receipt below, which must validate all the same.
  exec("UPDATE ledgers SET status = 'INACTIVE' WHERE id = ?1", {hdfc});
  add_ledger("No State Traders");
  // Accepted: names in another ASCII case, an inactive ledger, a place given
  // for a party without a state, a receipt entry of 0 and 0, three receipt
  // rows, an unbalanced journal and a negative quantity: posting judges those.
  const std::string csv = kHead + inv("SALES", "S-1", {.item = "WIDGET", .party = "acme traders"}) +
                          inv("SALES", "S-2", {.qty = "-1", .party = "No State Traders", .place = "Goa"}) +
                          led("RECEIPT", "R-1", "hdfc bank", "", "") + led("RECEIPT", "R-1", "Cash", "", "") +
                          led("RECEIPT", "R-1", "Cash", "", "") + led("JOURNAL", "J-1", "Cash", "5", "");
  // The four are S-1, S-2, R-1 and J-1. Validation succeeding is therefore no promise that the
  // commit will post them.
  EXPECT_EQ(validate(csv)["success_count"], 4);

  // Five vouchers of which two fail: both errors in file order, nothing counted.
  const std::string five = kHead + good_receipt("R-1") + inv("SALES", "S-1", {.party = "Nobody"}) +
                           good_receipt("R-2") + led("JOURNAL", "J-1", "Nowhere", "1", "") + good_receipt("R-3");
  EXPECT_EQ(validate(five), json({{"success_count", 0},
                                  {"failed_count", 2},
                                  {"skipped_count", 0},
                                  {"errors",
                                   {row_error(4, "party", "Nobody",
                                              "Unknown party ledger — bulk import never auto-creates masters"),
                                    row_error(7, "ledger", "Nowhere",
                                              "Unknown ledger — bulk import never auto-creates masters")}}}));
  // Validation writes neither vouchers nor a history entry, whether it passes or fails.
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);
  EXPECT_EQ(history(), json::array());
}

TEST_F(VoucherImport, DuplicatesCountDraftsAndIgnoreCancelledVouchers) {
  // The last argument is the reference, which is what the duplicate check compares with the file's
  // number. The SAL/1 style numbers play no part in it.
  add_voucher("SALES", "SAL/1", "2026-06-01", "DRAFT", std::string("INV-D"));
  add_voucher("SALES", "SAL/2", "2026-06-01", "CANCELLED", std::string("INV-C"));
  add_voucher("RECEIPT", "RCT/1", "2026-06-01", "POSTED", std::string("INV-R"));
  // The duplicate hides the unknown item of its rows.
  const std::string csv = kHead + inv("SALES", "INV-D", {.item = "Sprocket"}) + inv("SALES", "INV-C") +
                          inv("SALES", "INV-R") + inv("SALES", "inv-d");
  // One error for four sales. INV-C matches only a cancelled voucher, INV-R only one of another
  // type, and inv-d differs from INV-D in case, so all three pass.
  EXPECT_EQ(validate(csv)["errors"], json({row_error(2, "voucher_number", "INV-D", kDuplicate)}));
}

// ---- commit ----

TEST_F(VoucherImport, TheTemplateCommitsOnceAndThenReportsDuplicates) {
  // Read before the commit because posting moves the series on. The vouchers must get these
  // numbers from the company's own series, with the file's numbers kept as references.
  const std::string sales_number = next_number("SALES"), receipt_number = next_number("RECEIPT");
  EXPECT_EQ(validate(kTemplate)["success_count"], 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);
  EXPECT_EQ(commit(kTemplate, "vouchers.csv"),
            json({{"success_count", 2}, {"failed_count", 0}, {"skipped_count", 0}, {"errors", json::array()}}));

  const std::string sale = *text("SELECT id FROM vouchers WHERE voucher_type = 'SALES'");
  const std::string receipt = *text("SELECT id FROM vouchers WHERE voucher_type = 'RECEIPT'");
  // In SQLite a null in any part makes the whole joined text null, so a match also shows that all
  // four columns are filled. The narration is the first row's; that of the second row is not used.
  EXPECT_EQ(text("SELECT voucher_number || '|' || reference_number || '|' || status || '|' || narration"
                 " FROM vouchers WHERE id = ?1",
                 {sale}),
            sales_number + "|INV-1001|POSTED|First line");
  EXPECT_EQ(text("SELECT voucher_number || '|' || reference_number || '|' || status || '|' || narration"
                 " FROM vouchers WHERE id = ?1",
                 {receipt}),
            receipt_number + "|RCT-1|POSTED|Payment received");
  EXPECT_EQ(count("SELECT COUNT(*) FROM voucher_inventory_lines WHERE voucher_id = ?1", {sale}), 2);
  // 10 x 250 + 5 x 500 = 5,000.00, taxed within the state at the items' 18%.
  const auto posted = [&](const std::string& voucher, const std::string& ledger) {
    // A positive result is a net debit, a negative one a net credit. A ledger without entries
    // gives 0 instead of null.
    return count("SELECT COALESCE(SUM(e.debit_paise - e.credit_paise), 0) FROM voucher_entries e"
                 " JOIN ledgers l ON l.id = e.ledger_id WHERE e.voucher_id = ?1 AND l.name = ?2",
                 {voucher, ledger});
  };
  // 5,000.00 plus 9% CGST and 9% SGST of 450.00 each is 5,900.00, or 590000 paise.
  EXPECT_EQ(posted(sale, "Acme Traders"), 590000);
  EXPECT_EQ(posted(sale, "Sales"), -500000);
  EXPECT_EQ(posted(sale, "Output CGST"), -45000);
  EXPECT_EQ(posted(sale, "Output SGST"), -45000);
  EXPECT_EQ(posted(receipt, "HDFC Bank"), 1000000);
  EXPECT_EQ(posted(receipt, "Acme Traders"), -1000000);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bill_allocations WHERE reference_type = 'NEW_REF'"), 1);

  json h = history();
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0]["import_type"], "VOUCHERS");
  EXPECT_EQ(h[0]["file_name"], "vouchers.csv");
  EXPECT_EQ(h[0]["performed_by"], "asha");
  // Counts vouchers, as the results do: 2 here, though the file has four data rows.
  EXPECT_EQ(h[0]["row_count"], 2);
  EXPECT_EQ(h[0]["success_count"], 2);
  EXPECT_EQ(h[0]["status"], "COMPLETED");

  // Again, without a file name: every voucher is a duplicate, nothing posts.
  const json again = commit(kTemplate);
  EXPECT_EQ(again, json({{"success_count", 0},
                         {"failed_count", 2},
                         {"skipped_count", 0},
                         {"errors",
                          {row_error(2, "voucher_number", "INV-1001", kDuplicate),
                           row_error(4, "voucher_number", "RCT-1", kDuplicate)}}}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 2);
  h = history();
  ASSERT_EQ(h.size(), 2u);
  // The newest run comes first in the list, so the failed one has taken index 0.
  EXPECT_EQ(h[0]["status"], "FAILED");
  EXPECT_EQ(h[0]["file_name"], nullptr);
  EXPECT_EQ(h[0]["row_count"], 2);
  EXPECT_EQ(h[0]["failed_count"], 2);
}

// INV-1 is row 2, R-1 rows 3 and 4 and P-1 row 5. The first two could be posted by themselves, so
// what is tested is that the refusal of the third takes them back too.
TEST_F(VoucherImport, ARefusedVoucherLeavesNothingOfTheFileBehind) {
  const json before = book_counts();
  const std::string number = next_number("SALES");
  // The second voucher buys from a customer: the purchase operation refuses it.
  const std::string csv = kHead + inv("SALES", "INV-1", {.qty = "2"}) + good_receipt("R-1") +
                          inv("PURCHASE", "P-1", {.item = "Gadget"});
  // Acme Traders exists, which is all validation asks of a party. Whether it may be bought from is
  // decided at posting.
  EXPECT_EQ(validate(csv)["success_count"], 3);
  EXPECT_EQ(commit(csv, "bad.csv"),
            json({{"success_count", 0},
                  {"failed_count", 1},
                  {"skipped_count", 0},
                  {"errors", {row_error(5, "", "P-1", "Selected ledger is not a Supplier/Both party")}}}));
  EXPECT_EQ(book_counts(), before);
  // The row counts would not show a sequence that moved on within its own row, so the number
  // itself is compared.
  EXPECT_EQ(next_number("SALES"), number);
  // The next invoice entered by hand takes the number the first would have had.
  const json manual = ok("create_sales_invoice",
                         {{"input",
                           {{"financial_year_id", year_id},
                            {"voucher_date", "2026-06-01"},
                            {"customer_ledger_id", acme},
                            {"place_of_supply", "Maharashtra"},
                            {"status", "POSTED"},
                            {"lines", {{{"item_id", widget}, {"quantity_scaled", 1000}, {"rate_paise", 100}}}}}}});
  // A number used up by the refused file would leave a gap in the invoice series.
  EXPECT_EQ(manual["voucher_number"], number);

  const json h = history();
  // The failed run is still on record, although all its postings were undone.
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0]["status"], "FAILED");
  EXPECT_EQ(h[0]["row_count"], 3);
  EXPECT_EQ(h[0]["success_count"], 0);
  EXPECT_EQ(h[0]["failed_count"], 1);
}

// The commit fills the search index once, after its last voucher: each
// imported voucher is found by a search, and no hold is left for later
// writes.
// The vouchers go through the engine's batch: a refusal the engine makes of
// a later voucher (stock the earlier ones of the file took) is still that
// voucher's, at its first row, in the engine's own words, and undoes the file.
TEST_F(VoucherImport, TheEnginesRefusalOfALaterVoucherIsThatVouchersOwn) {
  const json before = book_counts();
  // Widget has 1,000 units. S-1 at row 4 takes 600 and leaves 400, so S-2 at row 5 cannot have its
  // 600. S-3 is of another item and has stock; it is there to show that a voucher after the
  // refused one adds no error and is not posted.
  const std::string csv = kHead + good_receipt("R-1") + inv("SALES", "S-1", {.qty = "600"}) +
                          inv("SALES", "S-2", {.qty = "600"}) + inv("SALES", "S-3", {.item = "Gadget"});
  // Each sale is within the opening stock and validation does not look at stock, so all four pass.
  EXPECT_EQ(validate(csv)["success_count"], 4);
  const json r = commit(csv);
  EXPECT_EQ(r["success_count"], 0);
  ASSERT_EQ(r["errors"].size(), 1u) << r.dump();
  EXPECT_EQ(r["errors"][0]["row"], 5);
  EXPECT_EQ(r["errors"][0]["field"], "");
  EXPECT_EQ(r["errors"][0]["value"], "S-2");
  // Only the start of the message is fixed; what follows "in " is left open.
  EXPECT_TRUE(r["errors"][0]["reason"].get<std::string>().starts_with("Insufficient stock for Widget in "))
      << r.dump();
  EXPECT_EQ(book_counts(), before);
}

// Posting a batch gives what posting one at a time gives: a purchase that
// repeats the supplier's number of one before it in the same batch is
// refused, as the recorded-invoice check refuses it alone.
TEST_F(VoucherImport, ABatchRefusesASuppliersNumberTwiceAsOneAtATimeDoes) {
  // Builds the input directly and not from a file, since this test calls the batch function below
  // the command. One unit at 100.00: 1000 thousandths and 10000 paise.
  const auto purchase = [&](const std::string& number) {
    NewPurchaseInvoiceInput in;
    in.financial_year_id = year_id;
    in.voucher_date = "2026-06-01";
    in.supplier_ledger_id = supplier;
    in.supplier_invoice_number = number;
    in.supplier_invoice_date = "2026-06-01";
    in.status = "POSTED";
    in.lines.push_back({widget, Quantity(1000), Money(10000), false, Money(0), false});
    return ImportInput(std::move(in));
  };
  // The third number has a leading space. It must still count as a repeat of B-7, so numbers are
  // compared trimmed, and the message shows the trimmed form.
  const std::vector<ImportInput> inputs = {purchase("B-7"), purchase("B-8"), purchase(" B-7")};
  // The state and the year's dates repeat what SetUp wrote to the database and must be kept in
  // step with it.
  const DocumentScope scope{company_id, "Maharashtra", "2026-04-01", "2027-03-31", false};
  const db::Connection conn = company_db();
  // The caller owns the transaction: the batch function posts inside it and neither commits nor
  // undoes it. The connection is declared first so that it outlives the transaction.
  db::Transaction txn = db::Transaction::begin(conn).value();
  const auto refused = post_import_inputs(conn, scope, inputs);
  ASSERT_TRUE(refused);
  // The index counts from 0 in the list of inputs, so 2 is the third purchase. It is not a row of
  // a file.
  EXPECT_EQ(refused->index, 2u);
  EXPECT_EQ(refused->error.message(), "Supplier invoice 'B-7' is already recorded for this supplier in this financial year");
  // The two earlier purchases are still visible on this connection after the refusal. Undoing them
  // is left to whoever holds the transaction.
  EXPECT_EQ(conn.query_i64("SELECT COUNT(*) FROM vouchers WHERE voucher_type = 'PURCHASE'"), 2);
}

TEST_F(VoucherImport, CommittedVouchersAreFoundBySearch) {
  const std::string csv =
      kHead + inv("SALES", "IMP-7001") + inv("SALES", "IMP-7002", {.item = "Gadget"}) + good_receipt("IMP-7003");
  ASSERT_EQ(commit(csv)["success_count"], 3);
  // The second reference is in lower case on purpose: the search must find IMP-7002 regardless of
  // case.
  for (const char* reference : {"IMP-7001", "imp-7002"}) {
    const json page = ok("list_sales_invoices_page", {{"filter", {{"search", reference}}}, {"page", {{"limit", 10}}}});
    EXPECT_EQ(page["rows"].size(), 1u) << reference;
  }
  // The inner double quotes make the text one phrase; without them the full-text query syntax
  // would trip over the hyphen. The index has to give as many hits as a plain LIKE over the
  // vouchers.
  EXPECT_EQ(count("SELECT COUNT(*) FROM voucher_search WHERE voucher_search MATCH '\"IMP-700\"'"),
            count("SELECT COUNT(*) FROM vouchers WHERE reference_number LIKE '%IMP-700%'"
                  " OR voucher_number LIKE '%IMP-700%'"));
  // Both tables are added into one number, which is 0 only when both are empty.
  EXPECT_EQ(count("SELECT (SELECT COUNT(*) FROM search_index_holds) + (SELECT COUNT(*) FROM search_index_pending)"),
            0);
  // With rank 1, FTS5 also compares the index with the content table behind it and raises an error
  // if the two disagree, so the statement succeeding is the check.
  exec("INSERT INTO voucher_search (voucher_search, rank) VALUES ('integrity-check', 1)");
}

TEST_F(VoucherImport, PostingRulesAreTheOperationsOwn) {
  struct Case {
    std::string number, rows, reason;
  };
  // The amounts in the first message are paise: 100.00 against 90.00 gives 10000 and 9000. In the
  // second case the extra receipt row has no amounts, yet it counts as a third entry.
  const std::vector<Case> cases = {
      {"J-1", led("JOURNAL", "J-1", "Cash", "100", "") + led("JOURNAL", "J-1", "Sales", "", "90"),
       "Voucher is not balanced: total debit 10000 != total credit 9000"},
      {"R-1", good_receipt("R-1") + led("RECEIPT", "R-1", "Cash", "", ""), "Receipt must have exactly 2 entries"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const std::string csv = kHead + c.rows;
    // Validation accepts both files, so the reasons below can only come from posting.
    EXPECT_EQ(validate(csv)["success_count"], 1);
    const json r = commit(csv);
    ASSERT_EQ(r["errors"].size(), 1u) << r.dump();
    EXPECT_EQ(r["errors"][0], row_error(2, "", c.number, c.reason));
  }
  // Was: a number longer than any a voucher prints was stored as its
  // reference; it is held to the bound the voucher's own command holds it to.
  const std::string long_number(256, 'J');
  const json r = commit(kHead + led("JOURNAL", long_number, "Cash", "100", "") +
                        led("JOURNAL", long_number, "Sales", "", "100"));
  ASSERT_EQ(r["errors"].size(), 1u) << r.dump();
  EXPECT_EQ(r["errors"][0]["reason"], "Text is too long: `reference_number` holds more than 255 characters");
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);
}

TEST_F(VoucherImport, EveryInvoiceKindCarriesTheLineDiscount) {
  // The discount is an amount for the whole line: 2 x 100.00 is 200.00, less 10.00 is 190.00.
  // Taken per unit or as a percentage it would give 180.00, which is why the quantity is 2 and not
  // 1. Purchase and debit note need the supplier as their party.
  const std::string csv = kHead + inv("SALES", "S-1", {.qty = "2", .discount = "10"}) +
                          inv("PURCHASE", "P-1", {.qty = "2", .discount = "10", .party = "Bharat Supplies"}) +
                          inv("CREDIT_NOTE", "C-1", {.qty = "2", .discount = "10"}) +
                          inv("DEBIT_NOTE", "D-1", {.qty = "2", .discount = "10", .party = "Bharat Supplies"});
  ASSERT_EQ(commit(csv)["success_count"], 4);
  for (const char* type : {"SALES", "PURCHASE", "CREDIT_NOTE", "DEBIT_NOTE"}) {
    SCOPED_TRACE(type);
    // 2 x 100.00 less 10.00.
    EXPECT_EQ(text("SELECT l.discount_paise || '|' || l.amount_paise FROM voucher_inventory_lines l"
                   " JOIN vouchers v ON v.id = l.voucher_id WHERE v.voucher_type = ?1",
                   {type}),
              "1000|19000");
  }
}

// ---- who may commit ----

TEST_F(VoucherImport, ACommitNeedsPostOnEveryTypeOfTheFileAndNoTeamClient) {
  // The template holds a sale and a receipt, and this user lacks POST on receipts alone. That is
  // enough to have the whole file refused, while validating it stays allowed.
  log_in_new_user("clerk", insert_role_lacking(app, "RECEIPT", "POST"));
  EXPECT_EQ(validate(kTemplate)["success_count"], 2);
  EXPECT_EQ(err("commit_voucher_import", args(kTemplate)), "You do not have permission to POST RECEIPT.");
  // A file whose rows fail the checks is refused all the same, before them.
  EXPECT_EQ(err("commit_voucher_import", args(kHead + led("RECEIPT", "R", "Nowhere", "1", ""))),
            "You do not have permission to POST RECEIPT.");
  {
    // The braces release the lock on the master database before the next command runs.
    auto m = app.state().master.lock();
    ASSERT_TRUE(write_app_setting(*m, "team.mode", "TEAM"));
  }
  // The user still lacks POST on receipts, so this message also shows that the team client check
  // comes before the permission check.
  EXPECT_EQ(err("commit_voucher_import", args(kTemplate)), "Server connection is required to post this voucher.");
  EXPECT_EQ(validate(kTemplate)["success_count"], 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);
  // A commit refused for permission or for the team client leaves no history entry, unlike one
  // that fails on its vouchers.
  EXPECT_EQ(history(), json::array());
}

TEST(VoucherImportGrants, ACommitAsksPostOfEachTypeInTheFile) {
  // Prepares each app the permission check works on. The year must exist, because an unknown year
  // ends the run before permissions are asked.
  const auto with_year = [](TestApp& app) {
    const std::string company = company_with_file(app);
    app.exec("INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, created_at)"
             " VALUES ('fy-import', ?1, '2026-04-01', '2027-03-31', 1, ?2)",
             {company, now_rfc3339()});
    return company;
  };
  // Each file is a single row with a type and a number and no date. It could never be posted, so
  // getting the permission refusal depends on the permission being asked before the rows are
  // checked.
  std::vector<GuardedCommand> rows;
  for (const char* type : {"SALES", "PURCHASE", "CREDIT_NOTE", "DEBIT_NOTE", "RECEIPT", "PAYMENT", "CONTRA",
                           "JOURNAL"})
    rows.push_back({"commit_voucher_import", type, "POST", Scope::Company,
                    company_args({{"financialYearId", "fy-import"},
                                  {"csvContent", std::string("voucher_type,voucher_number\n") + type + ",1\n"}})});
  expect_permission_refusals(rows, with_year);
}

// ---- the duplicate check's plan ----

TEST_F(VoucherImport, TheDuplicateCheckReadsThroughAnIndex) {
  // The plan is taken of the query as spelled out here, so a change to the duplicate check's own
  // SQL has to be repeated here to stay covered.
  const std::string sql = "SELECT 1 FROM vouchers WHERE company_id = '" + company_id +
                          "' AND voucher_type = 'SALES' AND reference_number = 'INV-1' AND status != 'CANCELLED'";
  const std::string plan = plans_of(company_db(), {sql});
  EXPECT_NE(plan.find("USING INDEX"), std::string::npos) << plan;
  // SQLite also prints SCAN when it walks a whole index, so finding an index named is not enough
  // by itself. Without a SCAN the rows are reached by a lookup, and the check does not slow down
  // with the full size of the table.
  EXPECT_EQ(plan.find("SCAN"), std::string::npos) << plan;
}

}  // namespace
}  // namespace korva::testing
