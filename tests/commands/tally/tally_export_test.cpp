// The Tally export through the dispatcher: the documents byte for byte over
// one small set of books, the options as the screens send them, the checks
// that block an export, the preview counts, the refusals in their order, and
// the documents read by an XML parser.
#include "commands/tally/tally_export.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <set>

#include "exchange/tally_xml_reader.h"
#include "exchange/tally_xml_writer.h"
#include "support/books_fixture.h"
#include "support/permission_fixture.h"
#include "support/query_plans.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// Both ends belong to the range: the planted books have sales on the first day and a receipt on
// the last, and all of them must travel.
constexpr const char* kFrom = "2024-04-01";
constexpr const char* kTo = "2024-04-30";
// Stops inside the report name, which envelope() fills in, because it differs between "All
// Masters" and "Vouchers".
constexpr const char* kHead =
    "<ENVELOPE><HEADER><TALLYREQUEST>Import Data</TALLYREQUEST></HEADER><BODY><IMPORTDATA><REQUESTDESC><REPORTNAME>";
constexpr const char* kTail = "</REQUESTDATA></IMPORTDATA></BODY></ENVELOPE>";

// Builds the expected document by hand rather than through the writer, so the writer is checked
// against something independent. The company name goes in as given, so callers pass it already
// escaped, as in "A &amp; B". The LF after the opening tag is there even for an empty body, and
// each record brings its own LF at its end.
std::string envelope(const std::string& report, const std::string& company, const std::string& body) {
  return kHead + report + "</REPORTNAME><STATICVARIABLES><SVCURRENTCOMPANY>" + company +
         "</SVCURRENTCOMPANY></STATICVARIABLES></REQUESTDESC><REQUESTDATA>\n" + body + kTail;
}

// An LF ends a line rather than separating two, so "a\nb\n" gives two lines and no empty third. A
// last line without an LF is kept: the count passed to substr is then far too large, and substr
// cuts it down to what is left.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  for (size_t at = 0; at < text.size();) {
    const size_t lf = text.find('\n', at);
    out.push_back(text.substr(at, lf - at));
    at = lf == std::string::npos ? text.size() : lf + 1;
  }
  return out;
}

// The body of a document: what lies between the LF after <REQUESTDATA> and
// </REQUESTDATA>.
std::string body_of(const std::string& document) {
  // 14 is the length of the opening tag, 13 characters, plus its LF. The closing tag is searched
  // from the end. The text must be a whole document, as nothing here handles a missing tag.
  const size_t start = document.find("<REQUESTDATA>\n") + 14;
  return document.substr(start, document.rfind("</REQUESTDATA>") - start);
}

// Adds to the shared books fixture the masters, stock lines and damaged rows that the export tests
// need, plus one fixed set of books that the golden documents describe. Tests that change those
// books first call plant_books() and then update single rows.
class TallyExport : public BooksTest {
 protected:
  // An empty options object leaves every option at its default. The key must still be present, as
  // the test of unreadable options shows.
  json generate(json options = json::object(), const std::string& from = kFrom, const std::string& to = kTo) {
    return ok("generate_tally_export", {{"fromDate", from}, {"toDate", to}, {"options", std::move(options)}});
  }
  std::string refuse(json options = json::object(), const std::string& from = kFrom, const std::string& to = kTo) {
    return err("generate_tally_export", {{"fromDate", from}, {"toDate", to}, {"options", std::move(options)}});
  }

  // The parent is looked up by name, so it must exist already and its name should be unique. Tests
  // with two groups of one name insert their children by id instead. The nature is ASSET whatever
  // the parent is.
  std::string add_group(const std::string& name, const std::string& parent) {
    const std::string id = new_uuid_v4();
    exec("INSERT INTO account_groups (id, company_id, name, nature, parent_id, created_at)"
         " VALUES (?1, ?2, ?3, 'ASSET', ?4, ?5)",
         {id, company_id, name, group_id(parent), now_rfc3339()});
    return id;
  }

  // The quantity counts thousandths and the opening value is stored as passed, not worked out:
  // 12500 at 4000 paise with a value of 50000 is 12.5 units at 40.00, making 500.00. A missing
  // rate or HSN code is stored as NULL. The last parameter fills both timestamps.
  std::string add_item(const std::string& name, const std::string& unit, const std::optional<std::string>& hsn,
                       const std::string& rate_type, std::optional<int64_t> rate, int64_t qty = 0,
                       int64_t opening_rate = 0, int64_t opening_value = 0) {
    const std::string id = new_uuid_v4();
    exec("INSERT INTO items (id, company_id, name, hsn_sac, gst_rate_type, gst_rate_basis_points, unit_id,"
         " opening_qty_milli, opening_rate_paise, opening_value_paise, created_at, updated_at)"
         " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?11)",
         {id, company_id, name, hsn, rate_type, rate, unit_id(unit), qty, opening_rate, opening_value, now_rfc3339()});
    return id;
  }

  // The amount is not derived from quantity and rate, so the caller must keep the three in step:
  // 2000 thousandths at 50000 paise is 100000. Without a godown the column is NULL, and the golden
  // voucher then shows the stock in Main Location.
  void add_line(const std::string& voucher, const std::string& item, int64_t qty, int64_t rate, int64_t amount,
                const std::optional<std::string>& godown, int line_order) {
    exec("INSERT INTO voucher_inventory_lines (id, voucher_id, item_id, quantity_scaled, rate_paise, amount_paise,"
         " godown_id, line_order) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
         {new_uuid_v4(), voucher, item, qty, rate, amount, godown, line_order});
  }

  std::string main_godown() { return text("SELECT id FROM godowns WHERE name = 'Main Location'").value_or(""); }

  // The small books every golden test reads: two sales on one day numbered
  // so that byte order and number order differ, a purchase with stock in a
  // godown, a receipt, a journal with a zero line, and vouchers that must
  // not travel (a draft, a cancelled one, one after the range).
  void plant_books() {
    // The child's name sorts before its parent's. A plain sort by name would therefore write Alpha
    // Sub before the group it hangs from, and the golden masters can catch that.
    add_group("Zeta Debtors", "Sundry Debtors");
    const std::string alpha = add_group("Alpha Sub", "Zeta Debtors");
    // This name holds all five characters that XML text or attributes need escaped, and it appears
    // in ledger records, party names and entries alike.
    const std::string customer = add_ledger("Tom & \"Jerry's\" <Shop>", "Alpha Sub");
    // Each odd value has its own expected result. The control character and U+FFFF in the address
    // vanish while its LF stays, the phone of two spaces is written as it is, and the empty email
    // gives no element. The debit opening of 1500.00 travels as -1500.00.
    exec("UPDATE ledgers SET opening_balance_paise = 150000, opening_balance_type = 'DEBIT', gstin = ?1,"
         " address = ?2, state = 'Maharashtra', pincode = '400001', phone = '  ', email = '' WHERE id = ?3",
         {"27AAACR5055K1Z5", std::string("Line 1\nLine\x01 2\xEF\xBF\xBF"), customer});
    // The name already looks escaped. It must be escaped once more, to "&amp;amp;", or the reader
    // would get back a different name. Its credit opening travels as a positive 1500.00.
    const std::string supplier = add_ledger("Old &amp; New", "Sundry Creditors", "SUPPLIER");
    exec("UPDATE ledgers SET opening_balance_paise = 150000, opening_balance_type = 'CREDIT' WHERE id = ?1",
         {supplier});
    // Used only by vouchers that do not travel, and it holds no opening, so its presence in an
    // export shows that too many masters were picked.
    const std::string outside = add_ledger("Outside Range", "Sundry Debtors");
    // The HSN code keeps its surrounding spaces in the document, while the code of spaces on the
    // next item gives no element at all. Widget has an opening and Flour has none, so both forms
    // of a stock item are written.
    const std::string widget = add_item("Widget", "PCS", " 8471 ", "TAXABLE", 1800, 12500, 4000, 50000);
    const std::string flour = add_item("Flour", "KG", "  ", "EXEMPT", std::nullopt);

    // Entered before SI/10 on the same day. As text "SI/10" sorts before "SI/9", so an export
    // sorted by number as text would swap the two. The golden vouchers keep the order of entry.
    const std::string si9 = add_voucher("SALES", "SI/9", "2024-04-01");
    exec("UPDATE vouchers SET narration = ?1 WHERE id = ?2", {"Paid <cash> & 'card'", si9});
    // The customer is debited 1180.00 against 1000.00 of sales and 180.00 of IGST. The books must
    // balance, since an unbalanced posted voucher blocks the whole export.
    add_entry(si9, customer, 118000, 0, std::nullopt, 0);
    add_entry(si9, ledger_id("Sales"), 0, 100000, std::nullopt, 1);
    add_entry(si9, ledger_id("Output IGST"), 0, 18000, std::nullopt, 2);
    // This stock line turns the sale into an item invoice: the Sales entry moves below the item as
    // its accounting allocation, and only the customer and the tax stay as ledger entries.
    add_line(si9, widget, 2000, 50000, 100000, std::nullopt, 0);

    // A sale without stock lines, so it is written as an accounting voucher with all three entries
    // side by side. It is also the voucher that fills the reference, reference date and place of
    // supply.
    const std::string si10 = add_voucher("SALES", "SI/10", "2024-04-01", "POSTED", "R-1");
    exec("UPDATE vouchers SET reference_date = '2024-03-31', place_of_supply = '27-Maharashtra' WHERE id = ?1",
         {si10});
    add_entry(si10, customer, 1180, 0, std::nullopt, 0);
    add_entry(si10, ledger_id("Sales"), 0, 1000, std::nullopt, 1);
    add_entry(si10, ledger_id("Output IGST"), 0, 180, std::nullopt, 2);

    // The purchase ledger is entered before the supplier, unlike in the sales, so the party cannot
    // be taken to be the first entry. The stock line names its godown.
    const std::string p1 = add_voucher("PURCHASE", "P/1", "2024-04-02");
    add_entry(p1, ledger_id("Purchase"), 30000, 0, std::nullopt, 0);
    add_entry(p1, supplier, 0, 30000, std::nullopt, 1);
    add_line(p1, flour, 2500, 12000, 30000, main_godown(), 0);

    const std::string r1 = add_voucher("RECEIPT", "R/1", "2024-04-30");
    add_entry(r1, ledger_id("Cash"), 50000, 0, std::nullopt, 0);
    add_entry(r1, customer, 0, 50000, std::nullopt, 1);

    // The zero line must travel too, as 0.00 on the credit side. Cash appears twice, so entries of
    // one ledger must not be merged. With no customer or supplier among the entries, the voucher
    // has no party name.
    const std::string j1 = add_voucher("JOURNAL", "J/1", "2024-04-03");
    add_entry(j1, ledger_id("Round Off"), 100, 0, std::nullopt, 0);
    add_entry(j1, ledger_id("Cash"), 0, 0, std::nullopt, 1);
    add_entry(j1, ledger_id("Cash"), 0, 100, std::nullopt, 2);

    // The three are balanced and complete, so only the status keeps the first two out and only the
    // date, one day after the range, keeps out the third.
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

  // The companies table lives in the master database and not in the company's own file, so the
  // update goes through the locked master connection. The lock is released on return, before the
  // test calls a command.
  void rename_company(const std::string& name) {
    auto m = app.state().master.lock();
    ASSERT_TRUE(m->execute("UPDATE companies SET name = ?1 WHERE id = ?2", {name, company_id}));
  }

  // Plants rows that point at masters that are gone, as an older file or a
  // damaged one may hold.
  void exec_without_foreign_keys(std::string_view sql, db::Params params = {}) {
    // SQLite keeps the foreign key setting per connection, so the switch and the statement must
    // share this one. The setting is turned back on before the result is checked, so a failing
    // statement does not leave it off.
    auto conn = company_db();
    ASSERT_TRUE(conn.exec_script("PRAGMA foreign_keys = OFF;"));
    auto r = conn.execute(sql, params);
    ASSERT_TRUE(conn.exec_script("PRAGMA foreign_keys = ON;"));
    ASSERT_TRUE(r.has_value()) << sql << ": " << r.error().debug();
  }
};

// ---- text forms ----

TEST(TallyXmlText, EscapesNumberTextsAndEnvelope) {
  // The control characters XML 1.0 forbids are dropped, while tab, LF, CR and DEL stay. U+FFFE and
  // U+FFFF go too, but U+FFFD is kept. The literal with the NUL is split because a hex escape
  // would otherwise swallow the following "b" as a digit. The smallest 64-bit values are included
  // because negating them overflows, and -5 paise shows that the sign survives when the whole part
  // is zero.
  struct Case {
    std::string got;
    std::string expected;
  } cases[] = {
      {xml_escape("R&D"), "R&amp;D"},
      {xml_escape("&amp; <a href=\"x\">'y'</a>"), "&amp;amp; &lt;a href=&quot;x&quot;&gt;&apos;y&apos;&lt;/a&gt;"},
      {xml_escape(std::string("a\x00" "b\x08\x0B\x0C\x0E\x1F\t\n\r\x7F", 13)), "ab\t\n\r\x7F"},
      {xml_escape("x\xEF\xBF\xBEy\xEF\xBF\xBFz\xEF\xBF\xBD"), "xyz\xEF\xBF\xBD"},
      {xml_escape("  \xC3\xA9  "), "  \xC3\xA9  "},
      {amount_text(Money(123456)), "1234.56"},
      {amount_text(Money(100)), "1.00"},
      {amount_text(Money(0)), "0.00"},
      {amount_text(Money(-5)), "-0.05"},
      {amount_text(Money(INT64_MIN)), "-92233720368547758.08"},
      {amount_text(Money(INT64_MAX)), "92233720368547758.07"},
      {quantity_text(Quantity(12500)), "12.500"},
      {quantity_text(Quantity(1)), "0.001"},
      {quantity_text(Quantity(-250)), "-0.250"},
      {quantity_text(Quantity(INT64_MIN)), "-9223372036854775.808"},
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
  // The texts were already built when the table was filled, so this loop only compares them.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
  EXPECT_TRUE(tally_envelope("X", "All Masters", "").ends_with("<REQUESTDATA>\n" + std::string(kTail)));
}

// ---- the documents byte for byte ----

// The golden bodies of the full export of plant_books() over April 2024.
constexpr std::string_view kGoldenMasters = R"golden(<TALLYMESSAGE xmlns:UDF="TallyUDF"><GROUP NAME="Cash-in-Hand" RESERVEDNAME="Cash-in-Hand" ACTION="Create"><NAME>Cash-in-Hand</NAME></GROUP></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><GROUP NAME="Duties &amp; Taxes" RESERVEDNAME="Duties &amp; Taxes" ACTION="Create"><NAME>Duties &amp; Taxes</NAME></GROUP></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><GROUP NAME="Indirect Expenses" RESERVEDNAME="Indirect Expenses" ACTION="Create"><NAME>Indirect Expenses</NAME></GROUP></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><GROUP NAME="Purchase Accounts" RESERVEDNAME="Purchase Accounts" ACTION="Create"><NAME>Purchase Accounts</NAME></GROUP></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><GROUP NAME="Sales Accounts" RESERVEDNAME="Sales Accounts" ACTION="Create"><NAME>Sales Accounts</NAME></GROUP></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><GROUP NAME="Sundry Creditors" RESERVEDNAME="Sundry Creditors" ACTION="Create"><NAME>Sundry Creditors</NAME></GROUP></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><GROUP NAME="Sundry Debtors" RESERVEDNAME="Sundry Debtors" ACTION="Create"><NAME>Sundry Debtors</NAME></GROUP></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><GROUP NAME="Zeta Debtors" ACTION="Create"><NAME>Zeta Debtors</NAME><PARENT>Sundry Debtors</PARENT></GROUP></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><GROUP NAME="Alpha Sub" ACTION="Create"><NAME>Alpha Sub</NAME><PARENT>Zeta Debtors</PARENT></GROUP></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><UNIT NAME="KG" ACTION="Create"><NAME>KG</NAME><ISSIMPLEUNIT>Yes</ISSIMPLEUNIT></UNIT></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><UNIT NAME="PCS" ACTION="Create"><NAME>PCS</NAME><ISSIMPLEUNIT>Yes</ISSIMPLEUNIT></UNIT></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><GODOWN NAME="Main Location" ACTION="Create"><NAME>Main Location</NAME></GODOWN></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><LEDGER NAME="Cash" ACTION="Create"><NAME>Cash</NAME><PARENT>Cash-in-Hand</PARENT></LEDGER></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><LEDGER NAME="Old &amp;amp; New" ACTION="Create"><NAME>Old &amp;amp; New</NAME><PARENT>Sundry Creditors</PARENT><ISBILLWISEON>Yes</ISBILLWISEON><OPENINGBALANCE>1500.00</OPENINGBALANCE><LEDGSTREGDETAILS.LIST><APPLICABLEFROM>20170701</APPLICABLEFROM><GSTREGISTRATIONTYPE>Unregistered/Consumer</GSTREGISTRATIONTYPE></LEDGSTREGDETAILS.LIST><BILLALLOCATIONS.LIST><BILLDATE>20240401</BILLDATE><NAME>Opening Balance</NAME><ISADVANCE>No</ISADVANCE><OPENINGBALANCE>1500.00</OPENINGBALANCE></BILLALLOCATIONS.LIST></LEDGER></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><LEDGER NAME="Output IGST" ACTION="Create"><NAME>Output IGST</NAME><PARENT>Duties &amp; Taxes</PARENT></LEDGER></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><LEDGER NAME="Purchase" ACTION="Create"><NAME>Purchase</NAME><PARENT>Purchase Accounts</PARENT></LEDGER></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><LEDGER NAME="Round Off" ACTION="Create"><NAME>Round Off</NAME><PARENT>Indirect Expenses</PARENT></LEDGER></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><LEDGER NAME="Sales" ACTION="Create"><NAME>Sales</NAME><PARENT>Sales Accounts</PARENT></LEDGER></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><LEDGER NAME="Tom &amp; &quot;Jerry&apos;s&quot; &lt;Shop&gt;" ACTION="Create"><NAME>Tom &amp; &quot;Jerry&apos;s&quot; &lt;Shop&gt;</NAME><PARENT>Alpha Sub</PARENT><ISBILLWISEON>Yes</ISBILLWISEON><OPENINGBALANCE>-1500.00</OPENINGBALANCE><GSTIN>27AAACR5055K1Z5</GSTIN><ADDRESS.LIST><ADDRESS>Line 1
Line 2</ADDRESS></ADDRESS.LIST><STATENAME>Maharashtra</STATENAME><PINCODE>400001</PINCODE><LEDGERPHONE>  </LEDGERPHONE><LEDGSTREGDETAILS.LIST><APPLICABLEFROM>20170701</APPLICABLEFROM><GSTREGISTRATIONTYPE>Unregistered/Consumer</GSTREGISTRATIONTYPE><PLACEOFSUPPLY>Maharashtra</PLACEOFSUPPLY><GSTIN>27AAACR5055K1Z5</GSTIN><STATE>Maharashtra</STATE></LEDGSTREGDETAILS.LIST><BILLALLOCATIONS.LIST><BILLDATE>20240401</BILLDATE><NAME>Opening Balance</NAME><ISADVANCE>No</ISADVANCE><OPENINGBALANCE>-1500.00</OPENINGBALANCE></BILLALLOCATIONS.LIST></LEDGER></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><STOCKITEM NAME="Flour" ACTION="Create"><NAME>Flour</NAME><BASEUNITS>KG</BASEUNITS><GSTAPPLICABLE>Not Applicable</GSTAPPLICABLE><GSTDETAILS.LIST><APPLICABLEFROM>20170701</APPLICABLEFROM><TAXABILITY>Exempt</TAXABILITY></GSTDETAILS.LIST></STOCKITEM></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><STOCKITEM NAME="Widget" ACTION="Create"><NAME>Widget</NAME><BASEUNITS>PCS</BASEUNITS><GSTAPPLICABLE>Applicable</GSTAPPLICABLE><GSTDETAILS.LIST><APPLICABLEFROM>20170701</APPLICABLEFROM><HSNCODE> 8471 </HSNCODE><TAXABILITY>Taxable</TAXABILITY><STATEWISEDETAILS.LIST><STATENAME>Any</STATENAME><RATEDETAILS.LIST><GSTRATEDUTYHEAD>CGST</GSTRATEDUTYHEAD><GSTRATEVALUATIONTYPE>Based on Value</GSTRATEVALUATIONTYPE><GSTRATE>9.00</GSTRATE></RATEDETAILS.LIST><RATEDETAILS.LIST><GSTRATEDUTYHEAD>SGST/UTGST</GSTRATEDUTYHEAD><GSTRATEVALUATIONTYPE>Based on Value</GSTRATEVALUATIONTYPE><GSTRATE>9.00</GSTRATE></RATEDETAILS.LIST><RATEDETAILS.LIST><GSTRATEDUTYHEAD>IGST</GSTRATEDUTYHEAD><GSTRATEVALUATIONTYPE>Based on Value</GSTRATEVALUATIONTYPE><GSTRATE>18.00</GSTRATE></RATEDETAILS.LIST></STATEWISEDETAILS.LIST></GSTDETAILS.LIST><OPENINGBALANCE>12.500 PCS</OPENINGBALANCE><OPENINGRATE>40.00/PCS</OPENINGRATE><OPENINGVALUE>-500.00</OPENINGVALUE><BATCHALLOCATIONS.LIST><GODOWNNAME>Main Location</GODOWNNAME><OPENINGBALANCE>12.500 PCS</OPENINGBALANCE><OPENINGRATE>40.00/PCS</OPENINGRATE><OPENINGVALUE>-500.00</OPENINGVALUE></BATCHALLOCATIONS.LIST></STOCKITEM></TALLYMESSAGE>
)golden";
// The order is date first, then entry: SI/9, SI/10, P/1, J/1, R/1. A debit is written as a
// negative amount with ISDEEMEDPOSITIVE set to Yes, a credit as a positive one with No. The two
// vouchers with stock use LEDGERENTRIES.LIST and the other three ALLLEDGERENTRIES.LIST.
constexpr std::string_view kGoldenVouchers = R"golden(<TALLYMESSAGE xmlns:UDF="TallyUDF"><VOUCHER VCHTYPE="Sales" ACTION="Create"><DATE>20240401</DATE><VOUCHERTYPENAME>Sales</VOUCHERTYPENAME><VOUCHERNUMBER>SI/9</VOUCHERNUMBER><REFERENCE></REFERENCE><REFERENCEDATE></REFERENCEDATE><PLACEOFSUPPLY></PLACEOFSUPPLY><NARRATION>Paid &lt;cash&gt; &amp; &apos;card&apos;</NARRATION><PARTYLEDGERNAME>Tom &amp; &quot;Jerry&apos;s&quot; &lt;Shop&gt;</PARTYLEDGERNAME><ISINVOICE>Yes</ISINVOICE><PERSISTEDVIEW>Invoice Voucher View</PERSISTEDVIEW><LEDGERENTRIES.LIST><LEDGERNAME>Tom &amp; &quot;Jerry&apos;s&quot; &lt;Shop&gt;</LEDGERNAME><ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE><ISPARTYLEDGER>Yes</ISPARTYLEDGER><AMOUNT>-1180.00</AMOUNT></LEDGERENTRIES.LIST><LEDGERENTRIES.LIST><LEDGERNAME>Output IGST</LEDGERNAME><ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE><AMOUNT>180.00</AMOUNT></LEDGERENTRIES.LIST><ALLINVENTORYENTRIES.LIST><STOCKITEMNAME>Widget</STOCKITEMNAME><ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE><ACTUALQTY>2.000 PCS</ACTUALQTY><BILLEDQTY>2.000 PCS</BILLEDQTY><RATE>500.00/PCS</RATE><AMOUNT>1000.00</AMOUNT><BATCHALLOCATIONS.LIST><GODOWNNAME>Main Location</GODOWNNAME><AMOUNT>1000.00</AMOUNT><ACTUALQTY>2.000 PCS</ACTUALQTY><BILLEDQTY>2.000 PCS</BILLEDQTY></BATCHALLOCATIONS.LIST><ACCOUNTINGALLOCATIONS.LIST><LEDGERNAME>Sales</LEDGERNAME><ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE><AMOUNT>1000.00</AMOUNT></ACCOUNTINGALLOCATIONS.LIST></ALLINVENTORYENTRIES.LIST></VOUCHER></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><VOUCHER VCHTYPE="Sales" ACTION="Create"><DATE>20240401</DATE><VOUCHERTYPENAME>Sales</VOUCHERTYPENAME><VOUCHERNUMBER>SI/10</VOUCHERNUMBER><REFERENCE>R-1</REFERENCE><REFERENCEDATE>20240331</REFERENCEDATE><PLACEOFSUPPLY>27-Maharashtra</PLACEOFSUPPLY><NARRATION></NARRATION><PARTYLEDGERNAME>Tom &amp; &quot;Jerry&apos;s&quot; &lt;Shop&gt;</PARTYLEDGERNAME><ISINVOICE>No</ISINVOICE><ALLLEDGERENTRIES.LIST><LEDGERNAME>Tom &amp; &quot;Jerry&apos;s&quot; &lt;Shop&gt;</LEDGERNAME><ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE><ISPARTYLEDGER>Yes</ISPARTYLEDGER><AMOUNT>-11.80</AMOUNT></ALLLEDGERENTRIES.LIST><ALLLEDGERENTRIES.LIST><LEDGERNAME>Sales</LEDGERNAME><ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE><AMOUNT>10.00</AMOUNT></ALLLEDGERENTRIES.LIST><ALLLEDGERENTRIES.LIST><LEDGERNAME>Output IGST</LEDGERNAME><ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE><AMOUNT>1.80</AMOUNT></ALLLEDGERENTRIES.LIST></VOUCHER></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><VOUCHER VCHTYPE="Purchase" ACTION="Create"><DATE>20240402</DATE><VOUCHERTYPENAME>Purchase</VOUCHERTYPENAME><VOUCHERNUMBER>P/1</VOUCHERNUMBER><REFERENCE></REFERENCE><REFERENCEDATE></REFERENCEDATE><PLACEOFSUPPLY></PLACEOFSUPPLY><NARRATION></NARRATION><PARTYLEDGERNAME>Old &amp;amp; New</PARTYLEDGERNAME><ISINVOICE>Yes</ISINVOICE><PERSISTEDVIEW>Invoice Voucher View</PERSISTEDVIEW><LEDGERENTRIES.LIST><LEDGERNAME>Old &amp;amp; New</LEDGERNAME><ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE><ISPARTYLEDGER>Yes</ISPARTYLEDGER><AMOUNT>300.00</AMOUNT></LEDGERENTRIES.LIST><ALLINVENTORYENTRIES.LIST><STOCKITEMNAME>Flour</STOCKITEMNAME><ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE><ACTUALQTY>2.500 KG</ACTUALQTY><BILLEDQTY>2.500 KG</BILLEDQTY><RATE>120.00/KG</RATE><AMOUNT>-300.00</AMOUNT><BATCHALLOCATIONS.LIST><GODOWNNAME>Main Location</GODOWNNAME><AMOUNT>-300.00</AMOUNT><ACTUALQTY>2.500 KG</ACTUALQTY><BILLEDQTY>2.500 KG</BILLEDQTY></BATCHALLOCATIONS.LIST><ACCOUNTINGALLOCATIONS.LIST><LEDGERNAME>Purchase</LEDGERNAME><ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE><AMOUNT>-300.00</AMOUNT></ACCOUNTINGALLOCATIONS.LIST></ALLINVENTORYENTRIES.LIST></VOUCHER></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><VOUCHER VCHTYPE="Journal" ACTION="Create"><DATE>20240403</DATE><VOUCHERTYPENAME>Journal</VOUCHERTYPENAME><VOUCHERNUMBER>J/1</VOUCHERNUMBER><REFERENCE></REFERENCE><REFERENCEDATE></REFERENCEDATE><PLACEOFSUPPLY></PLACEOFSUPPLY><NARRATION></NARRATION><ISINVOICE>No</ISINVOICE><ALLLEDGERENTRIES.LIST><LEDGERNAME>Round Off</LEDGERNAME><ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE><AMOUNT>-1.00</AMOUNT></ALLLEDGERENTRIES.LIST><ALLLEDGERENTRIES.LIST><LEDGERNAME>Cash</LEDGERNAME><ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE><AMOUNT>0.00</AMOUNT></ALLLEDGERENTRIES.LIST><ALLLEDGERENTRIES.LIST><LEDGERNAME>Cash</LEDGERNAME><ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE><AMOUNT>1.00</AMOUNT></ALLLEDGERENTRIES.LIST></VOUCHER></TALLYMESSAGE>
<TALLYMESSAGE xmlns:UDF="TallyUDF"><VOUCHER VCHTYPE="Receipt" ACTION="Create"><DATE>20240430</DATE><VOUCHERTYPENAME>Receipt</VOUCHERTYPENAME><VOUCHERNUMBER>R/1</VOUCHERNUMBER><REFERENCE></REFERENCE><REFERENCEDATE></REFERENCEDATE><PLACEOFSUPPLY></PLACEOFSUPPLY><NARRATION></NARRATION><PARTYLEDGERNAME>Tom &amp; &quot;Jerry&apos;s&quot; &lt;Shop&gt;</PARTYLEDGERNAME><ISINVOICE>No</ISINVOICE><ALLLEDGERENTRIES.LIST><LEDGERNAME>Cash</LEDGERNAME><ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE><AMOUNT>-500.00</AMOUNT></ALLLEDGERENTRIES.LIST><ALLLEDGERENTRIES.LIST><LEDGERNAME>Tom &amp; &quot;Jerry&apos;s&quot; &lt;Shop&gt;</LEDGERNAME><ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE><ISPARTYLEDGER>Yes</ISPARTYLEDGER><AMOUNT>500.00</AMOUNT></ALLLEDGERENTRIES.LIST></VOUCHER></TALLYMESSAGE>
)golden";

TEST_F(TallyExport, FullExportIsByteForByteTheGoldenDocuments) {
  plant_books();
  // Calls the dispatcher directly because the raw reply is needed: the order of the keys is part
  // of what is checked, and plain json sorts its keys. That is also why the reply is parsed as
  // ordered_json.
  const Reply reply = app.call("generate_tally_export",
                               with_company({{"fromDate", kFrom}, {"toDate", kTo}, {"options", json::object()}}));
  ASSERT_TRUE(reply.ok) << reply.body;
  const auto result = nlohmann::ordered_json::parse(reply.body);
  std::vector<std::string> keys;
  for (const auto& [key, value] : result.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"xml", "masters_xml", "transactions_xml", "summary"}));
  const std::string masters(kGoldenMasters), vouchers(kGoldenVouchers);
  // The combined document is not the other two joined: both bodies share a single envelope,
  // masters first, so that a voucher's ledgers and items come before the voucher.
  EXPECT_EQ(result["xml"], envelope("All Masters", "Acme Traders", masters + vouchers));
  EXPECT_EQ(result["masters_xml"], envelope("All Masters", "Acme Traders", masters));
  EXPECT_EQ(result["transactions_xml"], envelope("Vouchers", "Acme Traders", vouchers));
  // The 21 masters are 9 groups, 2 units, 1 godown, 7 ledgers and 2 stock items. The other
  // vouchers count the receipt and the journal together, and each also has its own count.
  EXPECT_EQ(result["summary"].dump(),
            R"({"masters_count":21,"vouchers_count":5,"sales_count":2,"purchase_count":1,"credit_note_count":0,)"
            R"("debit_note_count":0,"other_voucher_count":2,"receipt_count":1,"payment_count":0,"contra_count":0,)"
            R"("journal_count":1,"errors":[]})");
}


// What we export, our own reader takes back as Tally would: the full-company
// import reads this document, so the names, signs and numbers must survive it.
TEST_F(TallyExport, OurReaderReadsTheExportBack) {
  plant_books();
  const Reply reply = app.call("generate_tally_export",
                               with_company({{"fromDate", kFrom}, {"toDate", kTo}, {"options", json::object()}}));
  ASSERT_TRUE(reply.ok) << reply.body;
  // Parses the combined document, so one reading covers masters and vouchers.
  auto data = parse_tally_xml(json::parse(reply.body)["xml"].get<std::string>());
  ASSERT_TRUE(data.has_value()) << data.error().message();
  EXPECT_EQ(data->company_name, "Acme Traders");
  EXPECT_EQ(data->vouchers.size(), 5u);
  // Stops the test here if the count is wrong, as the lines below index into the vouchers.
  ASSERT_EQ(data->vouchers.size(), 5u);
  // The day's vouchers go in the order they were entered: SI/9, then SI/10.
  const TallyVoucher& sale = data->vouchers[1];
  EXPECT_EQ(data->vouchers[0].voucher_number, "SI/9");
  EXPECT_EQ(sale.voucher_type, VoucherType::Sales);
  EXPECT_EQ(sale.voucher_number, "SI/10");
  EXPECT_EQ(sale.voucher_date, "2024-04-01");
  EXPECT_EQ(sale.reference_number, "R-1");
  // The signed amounts come back as separate debit and credit columns: -11.80 is a debit of 1180
  // paise, 10.00 a credit of 1000. The party's name comes back unescaped.
  EXPECT_EQ(sale.ledger_entries, (std::vector<TallyLedgerEntry>{{"Tom & \"Jerry's\" <Shop>", Money(1180), Money(0)},
                                                               {"Sales", Money(0), Money(1000)},
                                                               {"Output IGST", Money(0), Money(180)}}));
  // One of Tally's own groups is written without a parent, so the reader gives it an empty one.
  EXPECT_EQ(data->groups.front(), (TallyGroup{"Cash-in-Hand", ""}));
}

// The reply is written from the two bodies slice by slice; it must be the
// record's own encoding of the three whole documents, also across slices.
TEST_F(TallyExport, ReplyIsTheRecordsEncodingOfTheWholeDocuments) {
  plant_books();
  std::string narration;
  // Each round is 11 bytes with a backslash, a tab and an LF, which JSON escapes, and a two-byte
  // letter that a cut could split. The quote and "<" grow to 6 and 4 bytes in XML, making 19 a
  // round, or 171000 for 9000 rounds.
  for (int i = 0; i < 9000; ++i) narration += "a\"b\\c\td\n\xC3\xA9<";
  exec("UPDATE vouchers SET narration = ?1 WHERE voucher_number = 'SI/9'", {narration});
  // The name appears in the envelope and not in a body, so this puts a backslash into the part
  // that is written around the slices.
  rename_company("Quote \" Back \\ Co");
  const Reply reply = app.call("generate_tally_export",
                               with_company({{"fromDate", kFrom}, {"toDate", kTo}, {"options", json::object()}}));
  ASSERT_TRUE(reply.ok) << reply.body.substr(0, 200);
  auto pieces =
      generate_tally_export_xml(company_db(), {company_id, "Quote \" Back \\ Co", std::nullopt, std::nullopt}, kFrom,
                                kTo, ExportOptions{});
  ASSERT_TRUE(pieces) << pieces.error().debug();
  // Guards the test itself: a short body would not cross a slice boundary and the comparison would
  // prove little.
  EXPECT_GT(pieces->vouchers.size(), size_t{150000});
  // Compared inside EXPECT_TRUE so that a failure does not print two very long texts.
  EXPECT_TRUE(reply.body == codec::encode_json(pieces->documents()));
}

// The group records of a body: "name < parent", a name alone for one written
// by its name only, and the flags of one with them.
std::vector<std::string> group_records(std::string_view body);

// Each record of a body, with its LF.
std::vector<std::string> split_records(std::string_view body) {
  // Cuts where the next record starts and not at each LF, because an address may hold an LF of its
  // own, as the customer's does. The pieces joined again give the body unchanged.
  std::vector<std::string> out;
  const std::string_view start = "<TALLYMESSAGE ";
  for (size_t at = 0; at < body.size();) {
    // Searches from one past the current start, or the record would find its own opening tag and
    // never advance.
    size_t next = body.find(start, at + 1);
    if (next == std::string_view::npos) next = body.size();
    out.emplace_back(body.substr(at, next - at));
    at = next;
  }
  return out;
}

// Filters a golden body while keeping the order and the bytes of what remains, so the option tests
// need no further golden texts.
std::string keep(std::string_view body, const std::function<bool(const std::string&)>& wanted) {
  std::string out;
  for (const std::string& r : split_records(body))
    if (wanted(r)) out += r;
  return out;
}

bool has(const std::string& record, std::string_view part) { return record.find(part) != std::string::npos; }

// Returns the text of the first element with this tag, still escaped. The tag must carry no
// attributes. A missing element and an empty one both give "", so callers that care test with
// has() first. The 2 skips the angle brackets.
std::string element_of(const std::string& record, const std::string& tag) {
  const size_t at = record.find("<" + tag + ">");
  if (at == std::string::npos) return "";
  const size_t start = at + tag.size() + 2;
  return record.substr(start, record.find("</" + tag + ">", start) - start);
}

// Names stay escaped in the result, so an expected value has to say "Reserves &amp; Surplus". The
// flags are looked for separately because only a top-level group of this system's own carries
// them.
std::vector<std::string> group_records(std::string_view body) {
  std::vector<std::string> groups;
  for (const std::string& r : split_records(body)) {
    if (!has(r, "<GROUP ")) continue;
    std::string g = element_of(r, "NAME");
    if (has(r, "<PARENT>")) g += " < " + element_of(r, "PARENT");
    if (has(r, "<ISREVENUE>"))
      g += " (revenue " + element_of(r, "ISREVENUE") + ", debit " + element_of(r, "ISDEEMEDPOSITIVE") + ")";
    groups.push_back(g);
  }
  return groups;
}

// Without their stock lines the two invoices travel as accounting vouchers:
// every entry in ALLLEDGERENTRIES.LIST, the sales and purchase ledgers'
// among them.
std::string without_inventory(std::string_view body) {
  // The fixed texts run from the narration to the end of the voucher. What comes before, such as
  // the number and the date, is the same in both forms and is taken from the golden record.
  const std::string sale =
      R"(<NARRATION>Paid &lt;cash&gt; &amp; &apos;card&apos;</NARRATION><PARTYLEDGERNAME>Tom &amp; &quot;Jerry&apos;s&quot; &lt;Shop&gt;</PARTYLEDGERNAME><ISINVOICE>No</ISINVOICE><ALLLEDGERENTRIES.LIST><LEDGERNAME>Tom &amp; &quot;Jerry&apos;s&quot; &lt;Shop&gt;</LEDGERNAME><ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE><ISPARTYLEDGER>Yes</ISPARTYLEDGER><AMOUNT>-1180.00</AMOUNT></ALLLEDGERENTRIES.LIST><ALLLEDGERENTRIES.LIST><LEDGERNAME>Sales</LEDGERNAME><ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE><AMOUNT>1000.00</AMOUNT></ALLLEDGERENTRIES.LIST><ALLLEDGERENTRIES.LIST><LEDGERNAME>Output IGST</LEDGERNAME><ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE><AMOUNT>180.00</AMOUNT></ALLLEDGERENTRIES.LIST></VOUCHER>)";
  const std::string purchase =
      R"(<NARRATION></NARRATION><PARTYLEDGERNAME>Old &amp;amp; New</PARTYLEDGERNAME><ISINVOICE>No</ISINVOICE><ALLLEDGERENTRIES.LIST><LEDGERNAME>Purchase</LEDGERNAME><ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE><AMOUNT>-300.00</AMOUNT></ALLLEDGERENTRIES.LIST><ALLLEDGERENTRIES.LIST><LEDGERNAME>Old &amp;amp; New</LEDGERNAME><ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE><ISPARTYLEDGER>Yes</ISPARTYLEDGER><AMOUNT>300.00</AMOUNT></ALLLEDGERENTRIES.LIST></VOUCHER>)";
  std::string out;
  for (std::string r : split_records(body)) {
    // Only SI/9 and P/1 are invoices with stock. SI/10 is a sale as well, but it already is an
    // accounting voucher and passes through unchanged. The 10 is the length of the closing voucher
    // tag, so the tag is replaced with the rest.
    if (has(r, "<ISINVOICE>Yes</ISINVOICE>")) {
      const size_t at = r.find("<NARRATION>");
      r.replace(at, r.find("</VOUCHER>") + 10 - at, has(r, "VCHTYPE=\"Sales\"") ? sale : purchase);
    }
    out += r;
  }
  return out;
}

// A master body without its openings: the opening elements, and the bill
// and godown rows that carry only openings.
std::string without_openings(std::string_view body) {
  std::string out(body);
  // A tag may occur many times, so the inner loop removes the first one until none is left. The
  // two lists go whole, with the bill name, dates and godown name inside them, since nothing but
  // the opening gives them a reason to be there.
  for (const char* tag : {"BILLALLOCATIONS.LIST", "BATCHALLOCATIONS.LIST", "OPENINGBALANCE", "OPENINGRATE", "OPENINGVALUE"})
    while (true) {
      const size_t at = out.find(std::string("<") + tag + ">");
      if (at == std::string::npos) break;
      const std::string close = std::string("</") + tag + ">";
      out.erase(at, out.find(close, at) + close.size() - at);
    }
  return out;
}

TEST_F(TallyExport, OptionsChooseWhatIsWrittenNotWhichMastersQualify) {
  plant_books();
  const std::string M(kGoldenMasters), V(kGoldenVouchers);
  // The expected documents are derived from the golden ones, so each case states only how it
  // departs from the full export.
  const auto no_sales = [](const std::string& r) { return !has(r, "VCHTYPE=\"Sales\""); };
  const auto no_journal = [](const std::string& r) { return !has(r, "VCHTYPE=\"Journal\""); };
  const auto inventory_master = [](const std::string& r) {
    return has(r, "<UNIT ") || has(r, "<GODOWN ") || has(r, "<STOCKITEM ");
  };
  // Options come as an object by name or as an array by position, and what is left out keeps its
  // default. "Sales" with a capital is an unknown key and changes nothing, while [false,false]
  // turns off both kinds of masters. Thirteen values fill the array.
  struct Case {
    const char* options;
    std::string masters;
    std::string vouchers;
    std::vector<int64_t> counts;  // masters, vouchers, sales, purchase, other, receipt, journal
  } cases[] = {
      {R"({})", M, V, {21, 5, 2, 1, 2, 1, 1}},
      {R"({"Sales":false,"unknown":1})", M, V, {21, 5, 2, 1, 2, 1, 1}},
      {R"({"sales":false})", M, keep(V, no_sales), {21, 3, 0, 1, 2, 1, 1}},
      {R"([false,false])", "", V, {0, 5, 2, 1, 2, 1, 1}},
      {R"({"accounting_masters":false})", keep(M, inventory_master), V, {5, 5, 2, 1, 2, 1, 1}},
      {R"({"payments":false,"contra":false,"journal":false})", M, keep(V, no_journal), {21, 4, 2, 1, 1, 1, 0}},
      {R"({"inventory_transactions":false})", M, without_inventory(V), {21, 5, 2, 1, 2, 1, 1}},
      {R"({"opening_balances":false})", without_openings(M), V, {21, 5, 2, 1, 2, 1, 1}},
      {R"([false,false,false,false,false,false,false,false,false,false,false,false,false])", "", "",
       {0, 0, 0, 0, 0, 0, 0}},
  };
  // Leaving out the sales removes two vouchers but none of the 21 masters: the Output IGST ledger,
  // used only by sales here, still travels. Leaving out the accounting masters keeps five, namely
  // 2 units, 1 godown and 2 stock items.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const json r = generate(json::parse(c.options));
    EXPECT_EQ(r["xml"], envelope("All Masters", "Acme Traders", c.masters + c.vouchers));
    EXPECT_EQ(r["masters_xml"], envelope("All Masters", "Acme Traders", c.masters));
    EXPECT_EQ(r["transactions_xml"], envelope("Vouchers", "Acme Traders", c.vouchers));
    // The counts follow what was written. With payments, contra and journals off, the other
    // vouchers fall from 2 to 1, the receipt.
    const json& s = r["summary"];
    EXPECT_EQ((std::vector<int64_t>{s["masters_count"], s["vouchers_count"], s["sales_count"], s["purchase_count"],
                                    s["other_voucher_count"], s["receipt_count"], s["journal_count"]}),
              c.counts);
  }
}

TEST_F(TallyExport, OptionsThatCannotBeReadAreRefused) {
  // The message names the argument and the command, and the reason follows it.
  const std::string prefix = "invalid args `options` for command `generate_tally_export`: ";
  struct Case {
    const char* options;
    std::string error;
  } cases[] = {
      {R"({"journal":null})", prefix + "invalid type: null, expected a boolean"},
      {R"({"sales":null})", prefix + "invalid type: null, expected a boolean"},
      {R"([true,true,true,true,true,true,true,true,true,true,true,true,true,true])",
       prefix + "invalid length 14, expected fewer elements in array"},
  };
  // A null is refused although a missing key is fine, so null does not mean the default. Fourteen
  // values are one more than there are options.
  for (const Case& c : cases) EXPECT_EQ(refuse(json::parse(c.options)), c.error) << c.options;
  // Leaving out the whole argument is refused as well, unlike sending it empty.
  EXPECT_EQ(err("generate_tally_export", {{"fromDate", kFrom}, {"toDate", kTo}}),
            prefix + "command generate_tally_export missing required key options");
}

// Without all_masters only the masters the range uses travel; with it every
// master of the company does, seeded and unused ones included, in the same
// orders.
TEST_F(TallyExport, AllMastersWritesEveryMasterOfTheCompany) {
  plant_books();
  // The preview counts serve as the independent total, so the test does not depend on how many
  // masters a new company is seeded with.
  const json counts = ok("export_preview_counts", {{"fromDate", kFrom}, {"toDate", kTo}});
  const json r = generate({{"all_masters", true}});
  const std::string masters = body_of(r["masters_xml"]);
  // Every master but the five nature groups every company is seeded with,
  // none of which holds a group or ledger of Tally's own here.
  EXPECT_EQ(r["summary"]["masters_count"], counts["groups"].get<int64_t>() - 5 + counts["ledgers"].get<int64_t>() +
                                               counts["units"].get<int64_t>() + counts["stock_items"].get<int64_t>() +
                                               counts["godowns"].get<int64_t>());
  // Neither the range nor an opening calls for this ledger, so only the option can bring it in.
  EXPECT_TRUE(has(masters, "<LEDGER NAME=\"Outside Range\" ACTION=\"Create\">"));
  EXPECT_FALSE(has(masters, "<LEDGER NAME=\"Opening Stock\""));  // Tally values the items' openings itself
  EXPECT_TRUE(has(masters, "<UNIT NAME=\"BOX\" ACTION=\"Create\">"));
  EXPECT_TRUE(has(masters, "<OPENINGBALANCE>-1500.00</OPENINGBALANCE>"));
  // Every master record of the range's export is there, in the same order.
  std::vector<std::string> used = split_records(kGoldenMasters), all = split_records(masters);
  // Walks both lists once. A record that is missing or out of order sends the position to the end,
  // and the remaining records then fail as well, so the first failure is the one to read.
  size_t at = 0;
  for (const std::string& record : used) {
    while (at < all.size() && all[at] != record) ++at;
    EXPECT_LT(at, all.size()) << record;
  }
  // The option concerns masters only, so the vouchers stay the same bytes.
  EXPECT_EQ(body_of(r["transactions_xml"]), kGoldenVouchers);
}

// Groups travel as distinct (name, parent name) pairs with every ancestor:
// one name under parents of different names is two records, under parents
// of one name one record; a group whose parent row is gone is under Primary.
TEST_F(TallyExport, GroupsAreDistinctNameAndParentPairsWithTheirAncestors) {
  // Two groups of one name under different parents. Their ids are kept because a lookup by name
  // could no longer tell them apart.
  const std::string debtors_dup = add_group("Dup", "Sundry Debtors");
  const std::string creditors_dup = add_group("Dup", "Sundry Creditors");
  const std::string v = add_voucher("JOURNAL", "J/1", kFrom);
  int line = 0;
  // Puts a new ledger under a group given by its id and posts a zero entry to it. The zero keeps
  // the journal balanced, so validation lets it pass, yet the entry still counts as a use that
  // brings the ledger and its group chain into the export.
  const auto post_under = [&](const std::string& group_id, const std::string& ledger) {
    const std::string id = new_uuid_v4();
    exec_without_foreign_keys("INSERT INTO ledgers (id, company_id, name, group_id, created_at, updated_at)"
                              " VALUES (?1, ?2, ?3, ?4, 'x', 'x')",
                              {id, company_id, ledger, group_id});
    add_entry(v, id, 0, 0, std::nullopt, line++);
  };
  for (const auto& [parent, ledger] : std::vector<std::pair<std::string, std::string>>{
           {"Sundry Debtors", "L1"}, {"Sundry Creditors", "L2"}})
    post_under(add_group("Branch", parent), ledger);
  // The two Twin groups have different parent rows, but both parents are called Dup. By name they
  // are one pair, so one record is expected.
  for (const auto& [parent, ledger] :
       std::vector<std::pair<std::string, std::string>>{{debtors_dup, "L3"}, {creditors_dup, "L4"}}) {
    const std::string twin = new_uuid_v4();
    exec("INSERT INTO account_groups (id, company_id, name, nature, parent_id, created_at)"
         " VALUES (?1, ?2, 'Twin', 'ASSET', ?3, 'x')",
         {twin, company_id, parent});
    post_under(twin, ledger);
  }
  const std::string orphan = new_uuid_v4();
  exec_without_foreign_keys("INSERT INTO account_groups (id, company_id, name, nature, parent_id, created_at)"
                            " VALUES (?1, ?2, 'Orphan', 'ASSET', 'gone-group', 'x')",
                            {orphan, company_id});
  post_under(orphan, "L5");

  // Groups of this system's own at the top level come first, then Tally's own, then the deeper
  // ones by name and then by parent name. A parent must be written before its children, so this
  // order matters to whoever reads the file.
  EXPECT_EQ(group_records(body_of(generate()["masters_xml"])),
            (std::vector<std::string>{"Orphan < Primary (revenue No, debit Yes)", "Sundry Creditors",
                                      "Sundry Debtors", "Branch < Sundry Creditors", "Branch < Sundry Debtors",
                                      "Dup < Sundry Creditors", "Dup < Sundry Debtors", "Twin < Dup"}));
}

// Was: the group section wrote this system's own tree, so Tally's reserved
// groups came under this system's nature groups (Sundry Debtors under
// "Assets"), and those five nature groups were made in Tally as primary
// groups without the flags Tally reads a nature from. Now Tally's own groups
// travel by name only (the seeded ones Tally names otherwise under Tally's
// name), and a top-level group of this system's own carries its flags,
// written only where a group or ledger of the export lies in it.
TEST_F(TallyExport, TallysOwnGroupsByNameOnlyAndOurOwnTopGroupsWithTheirFlags) {
  const std::string v = add_voucher("JOURNAL", "J/1", kFrom);
  const std::string fixed = add_group("Fixed Deposits", "Assets");
  const std::string deposits = new_uuid_v4();
  // Inserted directly because add_group always sets a parent and the nature ASSET, and this case
  // needs a top-level income group.
  exec("INSERT INTO account_groups (id, company_id, name, nature, parent_id, created_at)"
       " VALUES (?1, ?2, 'Commission', 'INCOME', NULL, 'x')",
       {deposits, company_id});
  int line = 0;
  // An empty group name stands for a ledger the company already has. The entries are zero, so the
  // voucher stays balanced however many ledgers are added.
  for (const auto& [ledger, group] : std::vector<std::pair<std::string, std::string>>{
           {"FD 1", "Fixed Deposits"}, {"Brokerage", "Commission"}, {"Term Loan", "Loans"},
           {"Retained", "Reserves / Retained Earnings"}, {"Cash", ""}})
    add_entry(v, group.empty() ? ledger_id(ledger) : add_ledger(ledger, group, "NONE"), 0, 0, std::nullopt, line++);
  const std::string masters = body_of(generate()["masters_xml"]);
  // The flags follow the nature: an asset group is not revenue and is debit by nature, an income
  // group is the reverse. Loans and Reserves / Retained Earnings appear under Tally's names for
  // them. Of the seeded nature groups only Assets is written, since Fixed Deposits hangs from it.
  EXPECT_EQ(group_records(masters),
            (std::vector<std::string>{"Assets < Primary (revenue No, debit Yes)",
                                      "Commission < Primary (revenue Yes, debit No)", "Cash-in-Hand",
                                      "Loans (Liability)", "Reserves &amp; Surplus", "Fixed Deposits < Assets"}));
  EXPECT_TRUE(has(masters, "<LEDGER NAME=\"Term Loan\" ACTION=\"Create\"><NAME>Term Loan</NAME><PARENT>Loans "
                           "(Liability)</PARENT>"));
  // The ledger has to point at the renamed group too, or its parent would not exist in the
  // document.
  EXPECT_TRUE(has(masters, "<PARENT>Reserves &amp; Surplus</PARENT>"));
  EXPECT_TRUE(has(masters, "<GROUP NAME=\"Loans (Liability)\" RESERVEDNAME=\"Loans (Liability)\" ACTION=\"Create\">"
                           "<NAME>Loans (Liability)</NAME></GROUP>"));
  EXPECT_TRUE(has(masters, "<AFFECTSGROSSPROFIT>No</AFFECTSGROSSPROFIT>"));
  // Our reader takes them back where they were.
  auto data = parse_tally_xml(generate()["masters_xml"].get<std::string>());
  ASSERT_TRUE(data.has_value());
  // The positions rely on the order checked above: Assets first, Cash-in-Hand third.
  EXPECT_EQ(data->groups.at(0), (TallyGroup{"Assets", "Primary", false, true}));
  EXPECT_EQ(data->groups.at(2), (TallyGroup{"Cash-in-Hand", ""}));
}

// Was: a range's export carried only the masters its vouchers used, so a
// ledger or item whose opening no voucher of the range touched (the capital
// account among them) was left out and the file's openings did not balance.
// With the openings every master that holds one travels, with its group
// chain, unit and godown, whatever the range.
TEST_F(TallyExport, EveryOpeningTravelsWithItsGroupsUnitAndGodownWhateverTheRange) {
  plant_books();
  const std::string capital = add_ledger("Owner Capital", "Capital Account", "NONE");
  // A credit of 9000.00 on a ledger that no voucher touches, so only its opening can bring it in.
  exec("UPDATE ledgers SET opening_balance_paise = 900000, opening_balance_type = 'CREDIT' WHERE id = ?1", {capital});
  // 3.000 boxes at 10.00 make 30.00. The unit BOX is used by no other planted item, so the unit
  // record must come from this opening too.
  const std::string spare = add_item("Spare", "BOX", std::nullopt, "EXEMPT", std::nullopt, 3000, 1000, 3000);
  const std::string annex = new_uuid_v4();
  exec("INSERT INTO godowns (id, company_id, name, is_system, created_at) VALUES (?1, ?2, 'Annex', 0, 'x')",
       {annex, company_id});
  // The godown is set afterwards because add_item takes none. Without it the opening would not
  // have to name Annex.
  exec("UPDATE items SET opening_godown_id = ?1 WHERE id = ?2", {annex, spare});
  // A range with no voucher at all.
  const std::string masters = body_of(generate(json::object(), "2023-01-01", "2023-12-31")["masters_xml"]);
  // Alpha Sub travels for the customer's opening and brings both its ancestors. Groups used only
  // by vouchers, such as Sales Accounts, are absent.
  EXPECT_EQ(group_records(masters),
            (std::vector<std::string>{"Capital Account", "Sundry Creditors", "Sundry Debtors",
                                      "Zeta Debtors < Sundry Debtors", "Alpha Sub < Zeta Debtors"}));
  for (const char* record :
       {"<UNIT NAME=\"BOX\" ACTION=\"Create\">", "<GODOWN NAME=\"Annex\" ACTION=\"Create\">",
        "<NAME>Owner Capital</NAME><PARENT>Capital Account</PARENT><OPENINGBALANCE>9000.00</OPENINGBALANCE>",
        "<LEDGER NAME=\"Old &amp;amp; New\"", "<LEDGER NAME=\"Tom &amp; &quot;Jerry&apos;s&quot; &lt;Shop&gt;\"",
        "<OPENINGBALANCE>3.000 BOX</OPENINGBALANCE><OPENINGRATE>10.00/BOX</OPENINGRATE><OPENINGVALUE>-30.00"
        "</OPENINGVALUE><BATCHALLOCATIONS.LIST><GODOWNNAME>Annex</GODOWNNAME>",
        "<STOCKITEM NAME=\"Widget\""})
    EXPECT_TRUE(has(masters, record)) << record;
  EXPECT_FALSE(has(masters, "Outside Range"));  // no opening, no voucher of the range
  // Our reader takes every opening back.
  auto data = parse_tally_xml(generate(json::object(), "2023-01-01", "2023-12-31")["xml"].get<std::string>());
  ASSERT_TRUE(data.has_value());
  // The three ledgers are the owner's capital, the supplier and the customer. The two items are
  // Spare and Widget, as Flour has no opening.
  EXPECT_EQ(data->ledgers.size(), 3u);
  EXPECT_EQ(data->items.size(), 2u);
  // Spare sorts before Widget, so it is the first item.
  EXPECT_EQ(data->items.at(0).opening_godowns, std::vector<std::string>{"Annex"});
}

TEST_F(TallyExport, AnEmptyPeriodWithoutOpeningsGivesEmptyEnvelopesAndZeroCounts) {
  plant_books();
  rename_company("A & B");
  // The second range is reversed: its start lies after its end. It is treated as an empty period
  // and not as an error.
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{{"2023-01-01", "2023-12-31"},
                                                                                 {kTo, kFrom}}) {
    // The openings must be switched off, because masters holding one would otherwise travel even
    // with no voucher in the range.
    const json r = generate({{"opening_balances", false}}, from, to);
    EXPECT_EQ(r["xml"], envelope("All Masters", "A &amp; B", ""));
    EXPECT_EQ(r["masters_xml"], envelope("All Masters", "A &amp; B", ""));
    EXPECT_EQ(r["transactions_xml"], envelope("Vouchers", "A &amp; B", ""));
    EXPECT_TRUE(r["xml"].get<std::string>().ends_with("<REQUESTDATA>\n</REQUESTDATA></IMPORTDATA></BODY></ENVELOPE>"));
    // The loop covers each count, so a new one is checked without a change here. The errors are a
    // list and not a number, so they are skipped.
    for (const auto& [key, value] : r["summary"].items())
      if (key != "errors") {
        EXPECT_EQ(value, 0) << key;
      }
  }
}

TEST_F(TallyExport, ExportWritesNothing) {
  plant_books();
  // Counted before the export and compared after it, because planting the books may itself have
  // left audit rows.
  const size_t audit = audit_rows().size();
  const int64_t vouchers = count("SELECT COUNT(*) FROM vouchers");
  generate();
  EXPECT_EQ(audit_rows().size(), audit);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), vouchers);
}

// ---- well-formed documents ----

TEST_F(TallyExport, EveryDocumentIsWellFormedXmlEvenWithControlCharactersInNames) {
  plant_books();
  // A bell, a unit separator and U+FFFF are not allowed in XML even as character references, so
  // they have to be dropped. The tab in the second name is allowed and may stay.
  exec("UPDATE ledgers SET name = 'Bell' || char(7) || 'Co' || char(65535) WHERE name = 'Cash'");
  exec("UPDATE items SET name = 'Tab' || char(9) || 'Nul' || char(31) WHERE name = 'Flour'");
  rename_company(std::string("Ctl\x02 & Co"));
  // Dates are written as stored less their dashes; one the checks let pass
  // is escaped like any stored text rather than breaking the document.
  const std::string odd = add_voucher("JOURNAL", "J/ODD", "2024-04-&1");
  // A reference date of the wrong shape does not stop the export either; its "<" must arrive
  // escaped.
  exec("UPDATE vouchers SET reference_date = '31<03' WHERE id = ?1", {odd});
  TempDir dir;
  // The wide range is needed because dates are compared as text: "&" sorts before "0", so
  // "2024-04-&1" lies before "2024-04-01" and April alone would miss it. The second options add
  // the unused masters.
  for (const json& options : {json::object(), json{{"all_masters", true}}}) {
    const json r = generate(options, "0001-01-01", "9999-12-31");
    EXPECT_TRUE(has(r["transactions_xml"], "<DATE>202404&amp;1</DATE>"));
    EXPECT_TRUE(has(r["transactions_xml"], "<REFERENCEDATE>31&lt;03</REFERENCEDATE>"));
    for (const char* key : {"xml", "masters_xml", "transactions_xml"}) {
      const std::string document = r[key];
      EXPECT_FALSE(has(document, "\x07")) << key;
      const auto file = dir.path() / (std::string(key) + ".xml");
      // The temporary stream closes and flushes the file at the end of this statement, before the
      // checker opens it.
      std::ofstream(file, std::ios::binary) << document;
      // Uses an outside parser, so the judgement does not rest on our own reader. The tool must be
      // on the path, as a missing command also returns a non-zero status and fails the test.
      const std::string command = "xmllint --noout '" + file.string() + "' 2>&1";
      EXPECT_EQ(std::system(command.c_str()), 0) << key << ": " << command;
    }
  }
}

// ---- validation ----

TEST_F(TallyExport, ValidationOfCleanBooksIsReadyWithTheCompanyStateWarning) {
  const json v = ok("validate_tally_export", {{"fromDate", "0001-01-01"}, {"toDate", "9999-12-31"}});
  EXPECT_EQ(v["ready"], true);
  EXPECT_EQ(v["errors"], json::array());
  bool state_warning = false;
  // Looks for the one warning among whatever others a new company gives. A warning does not make
  // the books unready, as the checks above show.
  for (const json& w : v["warnings"])
    state_warning = state_warning || (w["issue"] == "Company GST state not configured" && w["severity"] == "WARNING");
  EXPECT_TRUE(state_warning) << v["warnings"].dump();
}

// Was: the export's validation was never given the company's state and
// GSTIN, so it said "Company GST state not configured" of every company
// (on the GST & CA hub too). Now a company with a state is judged by it.
TEST_F(TallyExport, ValidationJudgesByTheCompanysOwnStateAndGstin) {
  {
    // The block ends the lock before the next command is sent.
    auto m = app.state().master.lock();
    ASSERT_TRUE(m->execute("UPDATE companies SET state = 'Maharashtra', gstin = '27AAACR5055K1Z5' WHERE id = ?1",
                           {company_id}));
  }
  // The warning must be gone altogether, whatever others remain.
  const json v = ok("validate_tally_export", {{"fromDate", "0001-01-01"}, {"toDate", "9999-12-31"}});
  for (const json& w : v["warnings"]) EXPECT_NE(w["issue"], "Company GST state not configured") << w.dump();
  // The export carries them in the company's own record.
  const std::string masters = body_of(generate()["masters_xml"]);
  // The company's record comes before every other master. It is written here because a state and a
  // GSTIN are now set; the golden masters, from a company without a state, start with the groups.
  EXPECT_TRUE(masters.starts_with("<TALLYMESSAGE xmlns:UDF=\"TallyUDF\"><COMPANY><REMOTECMPINFO.LIST MERGE=\"Yes\"><NAME>" +
                                  company_id +
                                  "</NAME><REMOTECMPNAME>Acme Traders</REMOTECMPNAME><REMOTECMPSTATE>Maharashtra"
                                  "</REMOTECMPSTATE></REMOTECMPINFO.LIST><GSTREGDETAILS.LIST><APPLICABLEFROM>20170701"
                                  "</APPLICABLEFROM><GSTREGISTRATIONTYPE>Regular</GSTREGISTRATIONTYPE><STATE>"
                                  "Maharashtra</STATE><GSTIN>27AAACR5055K1Z5</GSTIN></GSTREGDETAILS.LIST></COMPANY>"
                                  "</TALLYMESSAGE>\n"))
      << masters.substr(0, 600);
  auto data = parse_tally_xml(generate()["xml"].get<std::string>());
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(data->company_state, "Maharashtra");
  EXPECT_EQ(data->company_gstin, "27AAACR5055K1Z5");
}

TEST_F(TallyExport, ValidationReportsEachCheckInOrder) {
  // Check 1: posted and unbalanced in the range (two, in date order); a
  // draft, a cancelled one and one outside the range are not looked at.
  const std::string b = add_voucher("JOURNAL", "J/B", "2024-04-20");
  // 100 against 90 leaves a difference, and the message must give both sums. This voucher is
  // entered first but dated later than the next one, so the expected order shows that the errors
  // follow the date.
  add_entry(b, ledger_id("Cash"), 100, 0);
  add_entry(b, ledger_id("Sales"), 0, 90);
  const std::string a = add_voucher("JOURNAL", "J/A", "2024-04-10");
  add_entry(a, ledger_id("Cash"), 5, 0);
  // Both are as unbalanced as the ones above and lie inside the range, so only their status keeps
  // them out of the errors.
  for (const char* status : {"DRAFT", "CANCELLED"}) {
    const std::string v = add_voucher("JOURNAL", std::string("J/") + status, "2024-04-10", status);
    add_entry(v, ledger_id("Cash"), 7, 0);
  }
  const std::string late = add_voucher("JOURNAL", "J/LATE", "2024-05-10");
  add_entry(late, ledger_id("Cash"), 7, 0);
  // Checks 2 and 3: names of blanks; a tab is not a blank to TRIM.
  const std::string blank_ledger = add_ledger("   ");
  // No error is expected for this ledger.
  add_ledger("\t");
  const std::string blank_item = new_uuid_v4();
  exec("INSERT INTO items (id, company_id, name, unit_id, created_at, updated_at) VALUES (?1, ?2, '  ', ?3, 'x', 'x')",
       {blank_item, company_id, unit_id("NOS")});
  // Checks 4 to 6: lines and items pointing at masters that are gone, in a
  // draft too.
  const std::string draft = add_voucher("JOURNAL", "J/OLD", "2024-04-11", "DRAFT");
  // The draft status does not exempt the voucher from this check, unlike the balance check: a
  // missing master is reported wherever a line points at one.
  exec_without_foreign_keys("INSERT INTO voucher_entries (id, voucher_id, ledger_id) VALUES (?1, ?2, 'gone-ledger')",
                            {new_uuid_v4(), draft});
  exec_without_foreign_keys(
      "INSERT INTO voucher_inventory_lines (id, voucher_id, item_id, quantity_scaled, rate_paise, amount_paise)"
      " VALUES (?1, ?2, 'gone-item', 0, 0, 0)",
      {new_uuid_v4(), draft});
  exec_without_foreign_keys(
      "INSERT INTO items (id, company_id, name, unit_id, created_at, updated_at)"
      " VALUES (?1, ?2, 'Unitless', 'gone-unit', 'x', 'x')",
      {new_uuid_v4(), company_id});
  // Check 7: shaped wrongly but inside the range as text.
  add_voucher("JOURNAL", "J/BAD", "2024-04-1");
  // As text "2024-4-15" is greater than "2024-04-30", since "4" sorts after "0", so this voucher
  // is outside the range and not reported. "2024-04-1" lies between the two ends and is.
  add_voucher("JOURNAL", "J/OUT", "2024-4-15");

  const json v = ok("validate_tally_export", {{"fromDate", kFrom}, {"toDate", kTo}});
  EXPECT_EQ(v["ready"], false);
  // The list runs check by check, and by date within the first. The blank names are reported by
  // id, since there is no name to show.
  EXPECT_EQ(v["errors"], (json{"Voucher J/A is not balanced (Dr 5 vs Cr 0 paise)",
                               "Voucher J/B is not balanced (Dr 100 vs Cr 90 paise)",
                               "Ledger " + blank_ledger + " has an empty name", "Item " + blank_item + " has an empty name",
                               "Voucher J/OLD references missing ledger gone-ledger",
                               "Voucher J/OLD references missing item gone-item",
                               "Item 'Unitless' references a missing unit of measure",
                               "Voucher J/BAD has a malformed date"}));
  // The same faults block every export, and a reversed range still sees
  // the faults that do not depend on it.
  const json reversed = ok("validate_tally_export", {{"fromDate", kTo}, {"toDate", kFrom}});
  // The three that drop out are the two unbalanced vouchers and the malformed date. The two blank
  // names and the three missing masters remain.
  EXPECT_EQ(reversed["errors"].size(), 5u);
}

TEST_F(TallyExport, ExportIsBlockedByValidationErrorsJoinedInOrder) {
  const std::string v = add_voucher("JOURNAL", "J/1", "2024-04-02");
  add_entry(v, ledger_id("Cash"), 100, 0);
  add_entry(v, ledger_id("Sales"), 0, 90);
  // Has no entries, so it balances at zero and only its date is at fault.
  add_voucher("JOURNAL", "J/2", "2024-04-2");
  // All errors are given in one message, in the order of the checks and joined by "; ".
  EXPECT_EQ(refuse(),
            "Export blocked by validation errors: Voucher J/1 is not balanced (Dr 100 vs Cr 90 paise); "
            "Voucher J/2 has a malformed date");
}

// ---- counts ----

TEST_F(TallyExport, CountsAreCompanyTotalsAndThePostedVouchersOfTheRange) {
  // The expected totals are counted from the tables at the moment of the call, so the same helper
  // serves before and after the books are planted. Only the vouchers depend on the range and are
  // passed in.
  const auto totals = [&](int64_t vouchers) {
    // Every ledger but the system "Opening Stock", which Tally takes from the
    // items' own openings.
    return json{{"groups", count("SELECT COUNT(*) FROM account_groups")},
                {"ledgers", count("SELECT COUNT(*) FROM ledgers WHERE NOT (is_system = 1 AND name = 'Opening Stock')")},
                {"units", count("SELECT COUNT(*) FROM units_of_measure")},
                {"stock_items", count("SELECT COUNT(*) FROM items")},
                {"godowns", 1},
                {"vouchers", vouchers}};
  };
  const auto counts = [&](const char* from, const char* to) {
    const Reply r = app.call("export_preview_counts", with_company({{"fromDate", from}, {"toDate", to}}));
    EXPECT_TRUE(r.ok) << r.body;
    return nlohmann::ordered_json::parse(r.body);
  };
  const auto fresh = counts(kFrom, kTo);
  EXPECT_EQ(json::parse(fresh.dump()), totals(0));
  // Guards against a comparison of zero with zero: a new company is seeded with groups, ledgers
  // and units.
  EXPECT_GT(fresh["groups"].get<int64_t>(), 0);
  EXPECT_GT(fresh["ledgers"].get<int64_t>(), 0);
  EXPECT_GT(fresh["units"].get<int64_t>(), 0);
  std::vector<std::string> keys;
  for (const auto& [key, value] : fresh.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"groups", "ledgers", "units", "stock_items", "godowns", "vouchers"}));

  plant_books();
  // An inactive ledger stays in the count.
  exec("UPDATE ledgers SET status = 'INACTIVE' WHERE name = 'Outside Range'");
  // Five posted vouchers lie in April. The wide range adds SI/13 of May, but neither the draft nor
  // the cancelled one. The reversed range changes only the voucher count, to 0.
  EXPECT_EQ(json::parse(counts(kFrom, kTo).dump()), totals(5));
  EXPECT_EQ(json::parse(counts("0001-01-01", "9999-12-31").dump()), totals(6));
  EXPECT_EQ(json::parse(counts(kTo, kFrom).dump()), totals(0));
}

// ---- access ----

TEST_F(TallyExport, ExportAsksForTheExportGrantAndTheOthersForView) {
  const json range = {{"fromDate", kFrom}, {"toDate", kTo}};
  json export_args = range;
  export_args["options"] = json::object();
  // Only producing the documents needs the stronger EXPORT action. Validation and preview give no
  // documents and ask for VIEW.
  expect_permission_refusals({{"generate_tally_export", "TALLY_EXPORT", "EXPORT", Scope::Company,
                               company_args(export_args)},
                              {"validate_tally_export", "TALLY_EXPORT", "VIEW", Scope::Company, company_args(range)},
                              {"export_preview_counts", "TALLY_EXPORT", "VIEW", Scope::Company, company_args(range)}},
                             company_with_file);
}

TEST_F(TallyExport, ACompanyWhoseRowIsGoneOrInactiveIsRefusedByTheCompanyGate) {
  {
    auto m = app.state().master.lock();
    // An inactive company gives the same answer as one that does not exist.
    ASSERT_TRUE(m->execute("UPDATE companies SET is_active = 0 WHERE id = ?1", {company_id}));
  }
  EXPECT_EQ(refuse(), "Company " + company_id + " not found");
  {
    auto m = app.state().master.lock();
    // Other rows may still refer to the company, so the keys are switched off for the delete. This
    // connection is shared through the application state, which is why they are switched on again
    // within the same lock.
    ASSERT_TRUE(m->exec_script("PRAGMA foreign_keys = OFF;"));
    ASSERT_TRUE(m->execute("DELETE FROM companies WHERE id = ?1", {company_id}));
    ASSERT_TRUE(m->exec_script("PRAGMA foreign_keys = ON;"));
  }
  EXPECT_EQ(refuse(), "Company " + company_id + " not found");
  // Before anything is asked of the caller.
  app.log_out();
  EXPECT_EQ(refuse(), "Company " + company_id + " not found");
}

// ---- access paths ----

TEST_F(TallyExport, TheSectionsReadThroughIndexes) {
  plant_books();
  auto conn = company_db();
  // The April range makes the sections choose their masters by use, which gives the statements
  // more to look up than an export of all masters would.
  const TallyMasterScope scope{kFrom, kTo, false, true};
  // Collects the statements that the sections really run, so the plans are those of the export
  // itself and not of copies kept in the test. The sections share one connection, and the plans
  // are asked for on the same one.
  const auto statements = statements_run(conn, [&] {
    std::string out;
    EXPECT_TRUE(append_tally_groups(conn, scope, out));
    EXPECT_TRUE(append_tally_units(conn, scope, out));
    EXPECT_TRUE(append_tally_godowns(conn, scope, out));
    EXPECT_TRUE(append_tally_ledgers(conn, scope, out));
    EXPECT_TRUE(append_tally_stock_items(conn, scope, out));
    EXPECT_TRUE(append_tally_vouchers(conn, {"SALES"}, kFrom, kTo, true, out));
  });
  // The tables that grow with the books are searched by key. Only masters
  // are read whole: the openings that travel with any range, and the sales
  // and purchase groups an invoice's ledger is known by, besides the
  // recursive walks' own working sets and the list of ids a range's first
  // day adds (json_each).
  const std::string plans = plans_of(conn, statements);
  // The voucher tables and their lines are absent on purpose: a scan of one of them fails the
  // test. Adding a name here accepts that the table is read whole, so it should not be one that
  // grows with the books.
  const std::set<std::string> read_whole{"r",        "base",           "tree",
                                         "ledgers",  "items",          "godowns",
                                         "CONSTANT", "account_groups", "party_opening_bills",
                                         "json_each"};
  for (const std::string& step : split_lines(plans))
    if (step.starts_with("SCAN ")) {
      // The table or alias is the word after "SCAN ", which is 5 characters long. If nothing
      // follows it, the rest of the step is taken. A constant row shows up as "CONSTANT", which is
      // why that word is in the set.
      const std::string table = step.substr(5, step.find(' ', 5) - 5);
      EXPECT_TRUE(read_whole.contains(table)) << step << "\n" << plans;
    }
}

}  // namespace
}  // namespace korva::testing
