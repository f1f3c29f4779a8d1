// The Tally export through the dispatcher: the documents byte for byte over
// one small set of books, the options as the screens send them, the checks
// that block an export, the preview counts, the refusals in their order, and
// the documents read by an XML parser.
#include "commands/tally_export.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>

#include "exchange/tally_xml_writer.h"
#include "support/books_fixture.h"
#include "support/permission_fixture.h"
#include "support/query_plans.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// The bounds of the default range, both inclusive: plant_books() dates SI/9 and SI/10 on the first
// day, R/1 on the last and SI/13 one day later. Moving either bound changes the voucher golden and
// the counts in the summary.
constexpr const char* kFrom = "2024-04-01";
constexpr const char* kTo = "2024-04-30";
// Stops inside the open REPORTNAME element, so the report name must follow at once. It is joined
// by hand rather than through the writer, so an unintended change in the writer's envelope shows
// up as a mismatch.
constexpr const char* kHead =
    "<ENVELOPE><HEADER><TALLYREQUEST>Import Data</TALLYREQUEST></HEADER><BODY><IMPORTDATA><REQUESTDESC><REPORTNAME>";
constexpr const char* kTail = "</REQUESTDATA></IMPORTDATA></BODY></ENVELOPE>";

// Builds the expected document by plain joining and escapes nothing, so a company name with
// special characters must be passed already escaped, as in "A &amp; B" for the company "A & B".
// The LF after REQUESTDATA belongs to the envelope and stays even when the body is empty. The body
// brings its own LF after each record, and nothing follows the closing ENVELOPE tag.
std::string envelope(const std::string& report, const std::string& company, const std::string& body) {
  return kHead + report + "</REPORTNAME><STATICVARIABLES><SVCURRENTCOMPANY>" + company +
         "</SVCURRENTCOMPANY></STATICVARIABLES></REQUESTDESC><REQUESTDATA>\n" + body + kTail;
}

// The records of a body, one per line.
std::vector<std::string> records(const std::string& body) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < body.size()) {
    // Cuts at each LF and carries on just past it, so a body that ends in LF gives no empty last
    // entry and an empty body gives an empty vector. An LF inside a field cuts as well: the
    // customer ledger with its two-line address comes out as two entries.
    const size_t lf = body.find('\n', at);
    out.push_back(body.substr(at, lf - at));
    at = lf + 1;
  }
  return out;
}

// The body of a document: what lies between the LF after <REQUESTDATA> and
// </REQUESTDATA>.
std::string body_of(const std::string& document) {
  // 14 is the length of the search text: 13 characters of tag plus the LF. The end is searched
  // from the back, so the last closing tag bounds the body.
  const size_t start = document.find("<REQUESTDATA>\n") + 14;
  return document.substr(start, document.rfind("</REQUESTDATA>") - start);
}

// Adds to BooksTest the two ways to call the command and the helpers that plant rows by direct
// SQL. Direct SQL lets a test store exact values, such as an HSN code of blanks or an amount that
// was not computed from quantity and rate.
class TallyExport : public BooksTest {
 protected:
  json generate(json options = json::object(), const std::string& from = kFrom, const std::string& to = kTo) {
    // Expects success and hands back the parsed result. With no arguments it asks for the full
    // export of April 2024 with an empty options object, so the defaults of the command apply.
    return ok("generate_tally_export", {{"fromDate", from}, {"toDate", to}, {"options", std::move(options)}});
  }
  std::string refuse(json options = json::object(), const std::string& from = kFrom, const std::string& to = kTo) {
    // Sends the same payload as generate() but expects the command to fail, so a refusal comes
    // from the values passed and not from a differently shaped request.
    return err("generate_tally_export", {{"fromDate", from}, {"toDate", to}, {"options", std::move(options)}});
  }

  // The parent is looked up by name, so it has to be planted first. The nature is fixed to ASSET,
  // so use this only below asset groups such as Sundry Debtors.
  std::string add_group(const std::string& name, const std::string& parent) {
    const std::string id = new_uuid_v4();
    exec("INSERT INTO account_groups (id, company_id, name, nature, parent_id, created_at)"
         " VALUES (?1, ?2, ?3, 'ASSET', ?4, ?5)",
         {id, company_id, name, group_id(parent), now_rfc3339()});
    return id;
  }

  // Quantity is in thousandths of the unit, rate and value are in paise, and the GST rate is in
  // basis points. The opening value is stored as given, not computed, so the caller must keep the
  // three consistent: 12500 at 4000 is 12.500 x 40.00 = 500.00, hence 50000. Left at zero, they
  // give an item without opening elements, as Flour shows in the golden text.
  std::string add_item(const std::string& name, const std::string& unit, const std::optional<std::string>& hsn,
                       const std::string& rate_type, std::optional<int64_t> rate, int64_t qty = 0,
                       int64_t opening_rate = 0, int64_t opening_value = 0) {
    const std::string id = new_uuid_v4();
    // There are twelve columns but eleven parameters, because ?11 fills both created_at and
    // updated_at. A new column needs its own number before the shared timestamp or the timestamp
    // must be renumbered.
    exec("INSERT INTO items (id, company_id, name, hsn_sac, gst_rate_type, gst_rate_basis_points, unit_id,"
         " opening_qty_milli, opening_rate_paise, opening_value_paise, created_at, updated_at)"
         " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?11)",
         {id, company_id, name, hsn, rate_type, rate, unit_id(unit), qty, opening_rate, opening_value, now_rfc3339()});
    return id;
  }

  // The amount is stored as given, so it must match the other two by hand: 2000 thousandths at
  // 50000 paise is 2.000 x 500.00 = 1000.00, or 100000 paise. A godown of nullopt leaves the line
  // without one; the golden export then names Main Location.
  void add_line(const std::string& voucher, const std::string& item, int64_t qty, int64_t rate, int64_t amount,
                const std::optional<std::string>& godown, int line_order) {
    exec("INSERT INTO voucher_inventory_lines (id, voucher_id, item_id, quantity_scaled, rate_paise, amount_paise,"
         " godown_id, line_order) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
         {new_uuid_v4(), voucher, item, qty, rate, amount, godown, line_order});
  }

  // Falls back to an empty id when the godown is not found.
  std::string main_godown() { return text("SELECT id FROM godowns WHERE name = 'Main Location'").value_or(""); }

  // The small books every golden test reads: two sales on one day numbered
  // so that byte order and number order differ, a purchase with stock in a
  // godown, a receipt, a journal with a zero line, and vouchers that must
  // not travel (a draft, a cancelled one, one after the range).
  void plant_books() {
    // Zeta Debtors comes first because Alpha Sub needs it as a parent. The names are chosen so
    // that the child sorts before its parent: the golden text has the four top groups first and
    // then the rest by name, not parent before child.
    add_group("Zeta Debtors", "Sundry Debtors");
    const std::string alpha = add_group("Alpha Sub", "Zeta Debtors");
    // The name holds all five characters that XML escapes. Its group sits two levels below Sundry
    // Debtors, so the export has to walk up through Alpha Sub, Zeta Debtors and Sundry Debtors to
    // Assets.
    const std::string customer = add_ledger("Tom & \"Jerry's\" <Shop>", "Alpha Sub");
    exec("UPDATE ledgers SET opening_balance_paise = 150000, opening_balance_type = 'DEBIT', gstin = ?1,"
         " address = ?2, state = 'Maharashtra', pincode = '400001', phone = '  ', email = '' WHERE id = ?3",
         {"27AAACR5055K1Z5", std::string("Line 1\nLine\x01 2\xEF\xBF\xBF"), customer});
    // The stored name already looks escaped. It must be treated as plain text and escaped once
    // more, to &amp;amp;, or an import would read back a different name. Its credit opening is the
    // mirror of the customer's and comes out as plus 1500.00.
    const std::string supplier = add_ledger("Old &amp; New", "Sundry Creditors", "SUPPLIER");
    exec("UPDATE ledgers SET opening_balance_paise = 150000, opening_balance_type = 'CREDIT' WHERE id = ?1",
         {supplier});
    // Used only by the three vouchers that must not travel, so this ledger is absent from the
    // golden masters. If one of those vouchers slipped in, its ledger would show up there too.
    const std::string outside = add_ledger("Outside Range", "Sundry Debtors");
    // The two items cover both sides of the optional fields. Widget's HSN code keeps its outer
    // blanks in the output, while Flour's code of blanks only gives no HSNCODE element. Flour also
    // has no rate, so GSTRATE is left out and GSTAPPLICABLE reads Not Applicable.
    const std::string widget = add_item("Widget", "PCS", " 8471 ", "TAXABLE", 1800, 12500, 4000, 50000);
    const std::string flour = add_item("Flour", "KG", "  ", "EXEMPT", std::nullopt);

    // Planted before SI/10 but expected after it: both fall on one day, and "1" sorts before "9"
    // byte by byte. Neither insertion order nor numeric order would give the golden text.
    const std::string si9 = add_voucher("SALES", "SI/9", "2024-04-01");
    exec("UPDATE vouchers SET narration = ?1 WHERE id = ?2", {"Paid <cash> & 'card'", si9});
    add_entry(si9, customer, 118000, 0, std::nullopt, 0);
    add_entry(si9, ledger_id("Sales"), 0, 100000, std::nullopt, 1);
    add_entry(si9, ledger_id("Output IGST"), 0, 18000, std::nullopt, 2);
    // No godown is set here, in contrast to the purchase line below, so the Main Location in the
    // golden text comes from the export's default.
    add_line(si9, widget, 2000, 50000, 100000, std::nullopt, 0);

    const std::string si10 = add_voucher("SALES", "SI/10", "2024-04-01", "POSTED", "R-1");
    // Fills the fields that SI/9 leaves blank, so the golden text shows both forms: dates lose
    // their dashes (20240331), and blank voucher fields still appear as empty elements, unlike
    // blank ledger fields.
    exec("UPDATE vouchers SET reference_date = '2024-03-31', place_of_supply = '27-Maharashtra' WHERE id = ?1",
         {si10});
    add_entry(si10, customer, 1180, 0, std::nullopt, 0);
    add_entry(si10, ledger_id("Sales"), 0, 1000, std::nullopt, 1);
    add_entry(si10, ledger_id("Output IGST"), 0, 180, std::nullopt, 2);

    const std::string p1 = add_voucher("PURCHASE", "P/1", "2024-04-02");
    add_entry(p1, ledger_id("Purchase"), 30000, 0, std::nullopt, 0);
    add_entry(p1, supplier, 0, 30000, std::nullopt, 1);
    // 2.500 KG at 120.00 makes 300.00. A purchase line has the opposite sign to a sales line:
    // ISDEEMEDPOSITIVE is Yes and the amount is -300.00, against No and 1000.00 for Widget on
    // SI/9.
    add_line(p1, flour, 2500, 12000, 30000, main_godown(), 0);

    // Planted before the journal but dated after it, so the golden order proves sorting by date.
    const std::string r1 = add_voucher("RECEIPT", "R/1", "2024-04-30");
    add_entry(r1, ledger_id("Cash"), 50000, 0, std::nullopt, 0);
    add_entry(r1, customer, 0, 50000, std::nullopt, 1);

    const std::string j1 = add_voucher("JOURNAL", "J/1", "2024-04-03");
    add_entry(j1, ledger_id("Round Off"), 100, 0, std::nullopt, 0);
    // With debit and credit both zero the line is still written, on the credit side, as No and
    // 0.00. Cash then appears twice in J/1, which shows that lines of one ledger are not merged.
    add_entry(j1, ledger_id("Cash"), 0, 0, std::nullopt, 1);
    add_entry(j1, ledger_id("Cash"), 0, 100, std::nullopt, 2);

    // Each row fails for one reason alone: the first two by status although their date is in
    // range, the third by date although it is posted. Apart from number, date and status the three
    // vouchers are alike.
    for (const auto& [status, number, date] :
         std::vector<std::array<std::string, 3>>{{"DRAFT", "SI/11", "2024-04-05"},
                                                 {"CANCELLED", "SI/12", "2024-04-05"},
                                                 {"POSTED", "SI/13", "2024-05-01"}}) {
      const std::string v = add_voucher("SALES", number, date, status);
      add_entry(v, outside, 500, 0, std::nullopt, 0);
      add_entry(v, ledger_id("Sales"), 0, 500, std::nullopt, 1);
      add_line(v, flour, 1000, 500, 500, std::nullopt, 0);
    }
  }

  void rename_company(const std::string& name) {
    // Company names live in the master database, not in the company's own, so the update goes
    // through the locked master handle.
    auto m = app.state().master.lock();
    ASSERT_TRUE(m->execute("UPDATE companies SET name = ?1 WHERE id = ?2", {name, company_id}));
  }

  // Plants rows that point at masters that are gone, as an older file or a
  // damaged one may hold.
  void exec_without_foreign_keys(std::string_view sql, db::Params params = {}) {
    // In SQLite the foreign_keys setting belongs to one connection, so the switch and the
    // statement have to share this one. Switching it back on does not recheck rows already stored,
    // which is why the dangling row stays.
    auto conn = company_db();
    ASSERT_TRUE(conn.exec_script("PRAGMA foreign_keys = OFF;"));
    auto r = conn.execute(sql, params);
    // Enforcement is restored before the result is checked, because a failed ASSERT_TRUE returns
    // from the function at once.
    ASSERT_TRUE(conn.exec_script("PRAGMA foreign_keys = ON;"));
    ASSERT_TRUE(r.has_value()) << sql << ": " << r.error().debug();
  }
};

// ---- text forms ----

TEST(TallyXmlText, EscapesNumberTextsAndEnvelope) {
  // Rows pair a writer's output with its expected text. Amounts and GST rates have two decimals,
  // quantities three; -5 must keep its sign though the whole part is zero, giving -0.05, and
  // INT64_MIN has no positive counterpart in 64 bits, so it checks how the sign is taken off. In
  // the control character row the literal is split after \x00, since a following b would be read
  // as another hex digit, and the explicit length carries the text past the NUL.
  struct Case {
    std::string got;
    std::string expected;
  } cases[] = {
      {xml_escape("R&D"), "R&amp;D"},
      {xml_escape("&amp; <a href=\"x\">'y'</a>"), "&amp;amp; &lt;a href=&quot;x&quot;&gt;&apos;y&apos;&lt;/a&gt;"},
      {xml_escape(std::string("a\x00" "b\x08\x0B\x0C\x0E\x1F\t\n\r\x7F", 13)), "ab\t\n\r\x7F"},
      {xml_escape("x\xEF\xBF\xBEy\xEF\xBF\xBFz\xEF\xBF\xBD"), "xyz\xEF\xBF\xBD"},
      {xml_escape("  \xC3\xA9  "), "  \xC3\xA9  "},
      {amount_text(123456), "1234.56"},
      {amount_text(100), "1.00"},
      {amount_text(0), "0.00"},
      {amount_text(-5), "-0.05"},
      {amount_text(INT64_MIN), "-92233720368547758.08"},
      {amount_text(INT64_MAX), "92233720368547758.07"},
      {quantity_text(12500), "12.500"},
      {quantity_text(1), "0.001"},
      {quantity_text(-250), "-0.250"},
      {quantity_text(INT64_MIN), "-9223372036854775.808"},
      {gst_rate_text(1800), "18.00"},
      {gst_rate_text(25), "0.25"},
      {gst_rate_text(0), "0.00"},
      {gst_rate_text(-1850), "-18.50"},
      {tally_envelope("A & B", "Vouchers", ""), envelope("Vouchers", "A &amp; B", "")},
      {tally_godown_xml("Main <Location>"),
       "<TALLYMESSAGE xmlns:UDF=\"TallyUDF\"><GODOWN NAME=\"Main &lt;Location&gt;\" ACTION=\"Create\">"
       "<NAME>Main &lt;Location&gt;</NAME></GODOWN></TALLYMESSAGE>\n"},
      {collect_godown_xml({}), ""},
  };
  // EXPECT_EQ rather than ASSERT_EQ, so one wrong form does not hide the others.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
  // An empty body still leaves the LF between the opening and closing REQUESTDATA tags.
  EXPECT_TRUE(tally_envelope("X", "All Masters", "").ends_with("<REQUESTDATA>\n" + std::string(kTail)));
}

// ---- the documents byte for byte ----

// The golden bodies of the full export of plant_books() over April 2024.
constexpr std::string_view kGoldenMasters = R"golden(<TALLYMESSAGE xmlns:UDF="TallyUDF"><GROUP NAME="Assets" ACTION="Create"><NAME>Assets</NAME><PARENT>Primary</PARENT></GROUP></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><GROUP NAME="Expenses" ACTION="Create"><NAME>Expenses</NAME><PARENT>Primary</PARENT></GROUP></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><GROUP NAME="Income" ACTION="Create"><NAME>Income</NAME><PARENT>Primary</PARENT></GROUP></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><GROUP NAME="Liabilities" ACTION="Create"><NAME>Liabilities</NAME><PARENT>Primary</PARENT></GROUP></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><GROUP NAME="Alpha Sub" ACTION="Create"><NAME>Alpha Sub</NAME><PARENT>Zeta Debtors</PARENT></GROUP></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><GROUP NAME="Cash-in-Hand" ACTION="Create"><NAME>Cash-in-Hand</NAME><PARENT>Assets</PARENT></GROUP></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><GROUP NAME="Duties &amp; Taxes" ACTION="Create"><NAME>Duties &amp; Taxes</NAME><PARENT>Liabilities</PARENT></GROUP></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><GROUP NAME="Indirect Expenses" ACTION="Create"><NAME>Indirect Expenses</NAME><PARENT>Expenses</PARENT></GROUP></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><GROUP NAME="Purchase Accounts" ACTION="Create"><NAME>Purchase Accounts</NAME><PARENT>Expenses</PARENT></GROUP></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><GROUP NAME="Sales Accounts" ACTION="Create"><NAME>Sales Accounts</NAME><PARENT>Income</PARENT></GROUP></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><GROUP NAME="Sundry Creditors" ACTION="Create"><NAME>Sundry Creditors</NAME><PARENT>Liabilities</PARENT></GROUP></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><GROUP NAME="Sundry Debtors" ACTION="Create"><NAME>Sundry Debtors</NAME><PARENT>Assets</PARENT></GROUP></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><GROUP NAME="Zeta Debtors" ACTION="Create"><NAME>Zeta Debtors</NAME><PARENT>Sundry Debtors</PARENT></GROUP></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><UNIT NAME="KG" ACTION="Create"><NAME>KG</NAME><ISSIMPLEUNIT>Yes</ISSIMPLEUNIT></UNIT></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><UNIT NAME="PCS" ACTION="Create"><NAME>PCS</NAME><ISSIMPLEUNIT>Yes</ISSIMPLEUNIT></UNIT></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><GODOWN NAME="Main Location" ACTION="Create"><NAME>Main Location</NAME></GODOWN></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><LEDGER NAME="Cash" ACTION="Create"><NAME>Cash</NAME><PARENT>Cash-in-Hand</PARENT></LEDGER></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><LEDGER NAME="Old &amp;amp; New" ACTION="Create"><NAME>Old &amp;amp; New</NAME><PARENT>Sundry Creditors</PARENT><OPENINGBALANCE>1500.00</OPENINGBALANCE></LEDGER></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><LEDGER NAME="Output IGST" ACTION="Create"><NAME>Output IGST</NAME><PARENT>Duties &amp; Taxes</PARENT></LEDGER></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><LEDGER NAME="Purchase" ACTION="Create"><NAME>Purchase</NAME><PARENT>Purchase Accounts</PARENT></LEDGER></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><LEDGER NAME="Round Off" ACTION="Create"><NAME>Round Off</NAME><PARENT>Indirect Expenses</PARENT></LEDGER></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><LEDGER NAME="Sales" ACTION="Create"><NAME>Sales</NAME><PARENT>Sales Accounts</PARENT></LEDGER></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><LEDGER NAME="Tom &amp; &quot;Jerry&apos;s&quot; &lt;Shop&gt;" ACTION="Create"><NAME>Tom &amp; &quot;Jerry&apos;s&quot; &lt;Shop&gt;</NAME><PARENT>Alpha Sub</PARENT><OPENINGBALANCE>-1500.00</OPENINGBALANCE><GSTIN>27AAACR5055K1Z5</GSTIN><ADDRESS.LIST><ADDRESS>Line 1
Line 2</ADDRESS></ADDRESS.LIST><STATENAME>Maharashtra</STATENAME><PINCODE>400001</PINCODE><LEDGERPHONE>  </LEDGERPHONE></LEDGER></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><STOCKITEM NAME="Flour" ACTION="Create"><NAME>Flour</NAME><BASEUNITS>KG</BASEUNITS><GSTAPPLICABLE>Not Applicable</GSTAPPLICABLE><TAXABILITY>EXEMPT</TAXABILITY></STOCKITEM></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><STOCKITEM NAME="Widget" ACTION="Create"><NAME>Widget</NAME><BASEUNITS>PCS</BASEUNITS><HSNCODE> 8471 </HSNCODE><GSTAPPLICABLE>Applicable</GSTAPPLICABLE><TAXABILITY>TAXABLE</TAXABILITY><GSTRATE>18.00</GSTRATE><OPENINGBALANCE>12.500 PCS</OPENINGBALANCE><OPENINGRATE>40.00/PCS</OPENINGRATE><OPENINGVALUE>-500.00</OPENINGVALUE></STOCKITEM></TALLYMESSAGE>
)golden";
// Records are sorted by date and then by number as bytes. A debit is written as Yes with a
// negative amount, a credit as No with a positive one, so the amounts of a voucher's ledger
// entries sum to zero: -11.80 + 10.00 + 1.80 for SI/10. The raw string starts right after its
// opening bracket and ends with an LF, so reformatting either end breaks the comparison.
constexpr std::string_view kGoldenVouchers = R"golden(<TALLYMESSAGE xmlns:UDF="TallyUDF"><VOUCHER VCHTYPE="Sales" ACTION="Create"><DATE>20240401</DATE><VOUCHERTYPENAME>Sales</VOUCHERTYPENAME><VOUCHERNUMBER>SI/10</VOUCHERNUMBER><REFERENCE>R-1</REFERENCE><REFERENCEDATE>20240331</REFERENCEDATE><PLACEOFSUPPLY>27-Maharashtra</PLACEOFSUPPLY><NARRATION></NARRATION><ALLLEDGERENTRIES.LIST><LEDGERNAME>Tom &amp; &quot;Jerry&apos;s&quot; &lt;Shop&gt;</LEDGERNAME><ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE><AMOUNT>-11.80</AMOUNT></ALLLEDGERENTRIES.LIST><ALLLEDGERENTRIES.LIST><LEDGERNAME>Sales</LEDGERNAME><ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE><AMOUNT>10.00</AMOUNT></ALLLEDGERENTRIES.LIST><ALLLEDGERENTRIES.LIST><LEDGERNAME>Output IGST</LEDGERNAME><ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE><AMOUNT>1.80</AMOUNT></ALLLEDGERENTRIES.LIST></VOUCHER></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><VOUCHER VCHTYPE="Sales" ACTION="Create"><DATE>20240401</DATE><VOUCHERTYPENAME>Sales</VOUCHERTYPENAME><VOUCHERNUMBER>SI/9</VOUCHERNUMBER><REFERENCE></REFERENCE><REFERENCEDATE></REFERENCEDATE><PLACEOFSUPPLY></PLACEOFSUPPLY><NARRATION>Paid &lt;cash&gt; &amp; &apos;card&apos;</NARRATION><ALLLEDGERENTRIES.LIST><LEDGERNAME>Tom &amp; &quot;Jerry&apos;s&quot; &lt;Shop&gt;</LEDGERNAME><ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE><AMOUNT>-1180.00</AMOUNT></ALLLEDGERENTRIES.LIST><ALLLEDGERENTRIES.LIST><LEDGERNAME>Sales</LEDGERNAME><ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE><AMOUNT>1000.00</AMOUNT></ALLLEDGERENTRIES.LIST><ALLLEDGERENTRIES.LIST><LEDGERNAME>Output IGST</LEDGERNAME><ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE><AMOUNT>180.00</AMOUNT></ALLLEDGERENTRIES.LIST><ALLINVENTORYENTRIES.LIST><STOCKITEMNAME>Widget</STOCKITEMNAME><ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE><ACTUALQTY>2.000 PCS</ACTUALQTY><BILLEDQTY>2.000 PCS</BILLEDQTY><RATE>500.00/PCS</RATE><AMOUNT>1000.00</AMOUNT><BATCHALLOCATIONS.LIST><GODOWNNAME>Main Location</GODOWNNAME></BATCHALLOCATIONS.LIST></ALLINVENTORYENTRIES.LIST></VOUCHER></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><VOUCHER VCHTYPE="Purchase" ACTION="Create"><DATE>20240402</DATE><VOUCHERTYPENAME>Purchase</VOUCHERTYPENAME><VOUCHERNUMBER>P/1</VOUCHERNUMBER><REFERENCE></REFERENCE><REFERENCEDATE></REFERENCEDATE><PLACEOFSUPPLY></PLACEOFSUPPLY><NARRATION></NARRATION><ALLLEDGERENTRIES.LIST><LEDGERNAME>Purchase</LEDGERNAME><ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE><AMOUNT>-300.00</AMOUNT></ALLLEDGERENTRIES.LIST><ALLLEDGERENTRIES.LIST><LEDGERNAME>Old &amp;amp; New</LEDGERNAME><ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE><AMOUNT>300.00</AMOUNT></ALLLEDGERENTRIES.LIST><ALLINVENTORYENTRIES.LIST><STOCKITEMNAME>Flour</STOCKITEMNAME><ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE><ACTUALQTY>2.500 KG</ACTUALQTY><BILLEDQTY>2.500 KG</BILLEDQTY><RATE>120.00/KG</RATE><AMOUNT>-300.00</AMOUNT><BATCHALLOCATIONS.LIST><GODOWNNAME>Main Location</GODOWNNAME></BATCHALLOCATIONS.LIST></ALLINVENTORYENTRIES.LIST></VOUCHER></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><VOUCHER VCHTYPE="Journal" ACTION="Create"><DATE>20240403</DATE><VOUCHERTYPENAME>Journal</VOUCHERTYPENAME><VOUCHERNUMBER>J/1</VOUCHERNUMBER><REFERENCE></REFERENCE><REFERENCEDATE></REFERENCEDATE><PLACEOFSUPPLY></PLACEOFSUPPLY><NARRATION></NARRATION><ALLLEDGERENTRIES.LIST><LEDGERNAME>Round Off</LEDGERNAME><ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE><AMOUNT>-1.00</AMOUNT></ALLLEDGERENTRIES.LIST><ALLLEDGERENTRIES.LIST><LEDGERNAME>Cash</LEDGERNAME><ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE><AMOUNT>0.00</AMOUNT></ALLLEDGERENTRIES.LIST><ALLLEDGERENTRIES.LIST><LEDGERNAME>Cash</LEDGERNAME><ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE><AMOUNT>1.00</AMOUNT></ALLLEDGERENTRIES.LIST></VOUCHER></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><VOUCHER VCHTYPE="Receipt" ACTION="Create"><DATE>20240430</DATE><VOUCHERTYPENAME>Receipt</VOUCHERTYPENAME><VOUCHERNUMBER>R/1</VOUCHERNUMBER><REFERENCE></REFERENCE><REFERENCEDATE></REFERENCEDATE><PLACEOFSUPPLY></PLACEOFSUPPLY><NARRATION></NARRATION><ALLLEDGERENTRIES.LIST><LEDGERNAME>Cash</LEDGERNAME><ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE><AMOUNT>-500.00</AMOUNT></ALLLEDGERENTRIES.LIST><ALLLEDGERENTRIES.LIST><LEDGERNAME>Tom &amp; &quot;Jerry&apos;s&quot; &lt;Shop&gt;</LEDGERNAME><ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE><AMOUNT>500.00</AMOUNT></ALLLEDGERENTRIES.LIST></VOUCHER></TALLYMESSAGE>
)golden";

TEST_F(TallyExport, FullExportIsByteForByteTheGoldenDocuments) {
  plant_books();
  // Calls the dispatcher directly instead of generate(), because the raw reply text is needed to
  // check the order of the keys.
  const Reply reply = app.call("generate_tally_export",
                               with_company({{"fromDate", kFrom}, {"toDate", kTo}, {"options", json::object()}}));
  ASSERT_TRUE(reply.ok) << reply.body;
  // A plain nlohmann::json object sorts its keys by name; ordered_json keeps them as they were
  // written, both for the list below and for the dump of the summary.
  const auto result = nlohmann::ordered_json::parse(reply.body);
  std::vector<std::string> keys;
  for (const auto& [key, value] : result.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"xml", "masters_xml", "transactions_xml", "summary"}));
  const std::string masters(kGoldenMasters), vouchers(kGoldenVouchers);
  // The combined document is a single envelope with masters before vouchers, under the report name
  // All Masters, not the two separate documents joined.
  EXPECT_EQ(result["xml"], envelope("All Masters", "Acme Traders", masters + vouchers));
  EXPECT_EQ(result["masters_xml"], envelope("All Masters", "Acme Traders", masters));
  EXPECT_EQ(result["transactions_xml"], envelope("Vouchers", "Acme Traders", vouchers));
  // The 25 masters are 13 groups, 2 units, 1 godown, 7 ledgers and 2 items. The 5 vouchers are 2
  // sales, 1 purchase and 2 others, and those others are counted again by type as 1 receipt and 1
  // journal. Comparing the dumped text also pins the order of the keys.
  EXPECT_EQ(result["summary"].dump(),
            R"({"masters_count":25,"vouchers_count":5,"sales_count":2,"purchase_count":1,"credit_note_count":0,)"
            R"("debit_note_count":0,"other_voucher_count":2,"receipt_count":1,"payment_count":0,"contra_count":0,)"
            R"("journal_count":1,"errors":[]})");
}

}  // namespace
}  // namespace korva::testing
