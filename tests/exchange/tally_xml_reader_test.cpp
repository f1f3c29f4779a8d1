// The Tally XML reader: the sanitiser and the XML reader's settings, the
// size limit, the readings of masters and vouchers as case tables, the
// TallyPrime 3.0 layouts beside the flat tags, and the shared sample files
// in each of their encodings.
#include "exchange/tally_xml_reader.h"

#include <gtest/gtest.h>

#include "exchange/tally_samples.h"

namespace korva::testing {
namespace {

// Supplies the single root element that XML requires, so a test body may hold several sibling
// records.
std::string envelope(const std::string& body) {
  return "<ENVELOPE><BODY><DATA>" + body + "</DATA></BODY></ENVELOPE>";
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failure
// the caller gets an empty TallyData, so a caller's size check reports the problem before anything
// is indexed.
TallyData parse_ok(const std::string& xml) {
  auto r = parse_tally_xml(xml);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message()) << "\n" << xml;
  return r ? *r : TallyData{};
}

// The counterpart of parse_ok. A text that parses by mistake is reported here and yields an empty
// message, which cannot match the expected refusal.
std::string parse_error(const std::string& xml) {
  auto r = parse_tally_xml(xml);
  EXPECT_FALSE(r.has_value()) << xml;
  return r ? "" : r.error().message();
}

// ---- the sanitiser and the XML reader's settings ----

TEST(TallyXmlReader, CharactersAndReferencesInTextAreKeptDroppedOrEscapedByTheirCodePoint) {
  struct Case {
    std::string written;
    std::string read;
  };
  // XML 1.0 permits tab, line feed and carriage return but no other control character below
  // U+0020, and no surrogates, U+FFFE or U+FFFF. Such characters are dropped whether written raw
  // or as references. 1114112 is one past the last code point, U+10FFFF, and the longer number
  // must be dropped without overflowing into a valid character. An ampersand that starts no known
  // reference is kept as text.
  const std::vector<Case> cases = {
      {"Ca\fs\vh\x01", "Cash"},
      {"&#1;A&#x1F;", "A"},
      {"B&#x9;C", "B\tC"},
      {"&#65;&#x42;", "AB"},
      {"A&#X1;&#X0000000041;", "A&#X0000000041;"},  // the XML reader leaves a capital X as text
      {"A&#xD800;&#xDFFF;B", "AB"},
      {"A&#xFFFE;&#xffff;&#1114112;&#99999999999999999999999999;B", "AB"},
      {"A&#x10FFFF;", "A\xF4\x8F\xBF\xBF"},
      {"A&#13;&#10;B", "A\r\nB"},
      {"A\xEF\xBF\xBE\xEF\xBF\xBF" "B", "AB"},  // raw U+FFFE and U+FFFF
      {"\xE2\x82\xB9 100 \xF0\x9F\x98\x80", "\xE2\x82\xB9 100 \xF0\x9F\x98\x80"},
      {"Salt & Pepper", "Salt & Pepper"},
      {"a&b&c", "a&b&c"},
      {"&#1;x & y\x01z&#2;", "x & yz"},  // dropped characters and an escape in one text
      {"&nbsp;&AMP;", "&nbsp;&AMP;"},
      {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
      {"&#;&#x;&#12", "&#;&#x;&#12"},
      {"&#4; Primary", "Primary"},
  };
  for (const Case& c : cases) {
    // Puts the text in a group's PARENT, a plain string field, so what is read back shows the
    // treatment of characters and the trimming of the ends.
    const TallyData d = parse_ok(envelope("<GROUP NAME=\"G\"><PARENT>" + c.written + "</PARENT></GROUP>"));
    ASSERT_EQ(d.groups.size(), 1u) << c.written;
    EXPECT_EQ(d.groups[0].parent, c.read) << c.written;
  }
  // In a record's name attribute as well.
  EXPECT_EQ(parse_ok(envelope("<LEDGER NAME=\"Ca\fsh\x01 &#1;Book\"/>")).ledgers.at(0).name, "Cash Book");
}

TEST(TallyXmlReader, UnreadableXmlAndDocumentTypeDeclarationsAreRefusedWithOneText) {
  // One message covers each kind of unreadable input, so the test compares the whole text and not
  // the particular fault.
  const std::string unreadable =
      "Unable to read this Tally XML file. It contains malformed XML or an unsupported construct.";
  // Declaring a document type is enough for refusal, even with no entity in it, so neither
  // internal entities nor external files come into play. Text outside the root and a second root
  // are refused too. Of two byte-order marks one is accepted, and the other then counts as text
  // before the root.
  for (const std::string& xml : {
           std::string("<ENVELOPE>"),
           std::string("<A></B>"),
           std::string("<A x=\"1></A>"),
           std::string(""),
           std::string("  \r\n "),
           std::string("just text"),
           std::string("<!DOCTYPE ENVELOPE><ENVELOPE/>"),
           std::string("<!DOCTYPE ENVELOPE [<!ENTITY co \"Acme\">]><ENVELOPE><GROUP NAME=\"&co;\"/></ENVELOPE>"),
           std::string("<!DOCTYPE ENVELOPE SYSTEM \"file:///etc/passwd\"><ENVELOPE/>"),
           std::string("<A/><B/>"),
           std::string("<A/>trailing"),
           std::string("leading<A/>"),
           std::string("\xEF\xBB\xBF\xEF\xBB\xBF<A/>"),
       })
    EXPECT_EQ(parse_error(xml), unreadable) << xml;
}

// The vouchers are read one at a time from their own stretch of the text:
// markup that only looks like a voucher's edge, faults inside a voucher or
// across its edge, and the text around it read as when the file was one tree.
TEST(TallyXmlReader, VouchersAreReadFromTheirOwnStretchOfTheTextAsFromTheWholeTree) {
  // Hides voucher edges where a plain text search would find them: a quote and "/>" inside a
  // single-quoted attribute, end tags inside a comment and a processing instruction, and both tags
  // inside CDATA. The real end tag has a space before its bracket, which XML allows.
  const std::string voucher_a =
      "<VOUCHER REMOTEID='a\"/>' VCHTYPE=\"Sales\" ><!-- </VOUCHER> --><DATE>20240401</DATE>"
      "<NARRATION><![CDATA[<VOUCHER> x </VOUCHER>]]></NARRATION><?pi </VOUCHER>?><VOUCHERNUMBER>A</VOUCHERNUMBER>"
      "</VOUCHER >";
  // The outer voucher carries a namespace prefix and contains a second voucher. Its stretch must
  // therefore run to the matching outer end tag and not to the first one met.
  const std::string voucher_b =
      "<UDF:VOUCHER VCHTYPE=\"Journal\"><DATE>20240402</DATE><VOUCHERNUMBER>B</VOUCHERNUMBER>"
      "<VOUCHER VCHTYPE=\"Payment\"><DATE>20240403</DATE><VOUCHERNUMBER>C</VOUCHERNUMBER></VOUCHER></UDF:VOUCHER>";
  // The empty voucher inside REPORTNAME has no date and so gives no record, but it does split the
  // text around it. The ledger and the unit lie between and after the vouchers, which shows that
  // the rest of the tree survives their removal.
  const TallyData d = parse_ok(
      "<ENVELOPE><HEADER><REPORTNAME>Day<VOUCHER/>Book</REPORTNAME></HEADER><BODY><DATA><TALLYMESSAGE>" + voucher_a +
      "</TALLYMESSAGE><TALLYMESSAGE><LEDGER NAME=\"Cash\"><PARENT>Cash-in-Hand</PARENT></LEDGER>" + voucher_b +
      "</TALLYMESSAGE><TALLYMESSAGE><UNIT NAME=\"Nos\"/></TALLYMESSAGE></DATA></BODY></ENVELOPE>");
  ASSERT_EQ(d.vouchers.size(), 3u);
  // The quote and "/>" belong to the attribute's value, so reaching this text proves the start tag
  // was not ended early.
  EXPECT_EQ(d.vouchers[0].remote_id, "a\"/>");
  EXPECT_EQ(d.vouchers[0].narration, "<VOUCHER> x </VOUCHER>");
  EXPECT_EQ(d.vouchers[0].voucher_number, "A");
  EXPECT_EQ(d.vouchers[1].voucher_number, "B");  // the outer one first, as the tree is walked
  EXPECT_EQ(d.vouchers[2].voucher_number, "C");
  // The nested voucher keeps its own type and does not take Journal from the voucher around it.
  EXPECT_EQ(d.vouchers[2].voucher_type, VoucherType::Payment);
  EXPECT_EQ(d.report_name, "Day");  // the text after a voucher is not the element's own
  EXPECT_EQ(d.ledgers.size(), 1u);
  EXPECT_EQ(d.units, std::vector<std::string>{"Nos"});

  const std::string unreadable =
      "Unable to read this Tally XML file. It contains malformed XML or an unsupported construct.";
  // The faults lie inside a voucher, across its edge, or outside it in the remaining text. An end
  // tag for BODY within a voucher, or a voucher that outlives ENVELOPE, must still be refused
  // although each stretch is read separately. A valid voucher does not excuse a second root or
  // text before the envelope.
  for (const std::string& xml : {
           envelope("<VOUCHER><DATE>20240401</DATE><X></Y></VOUCHER>"),
           envelope("<VOUCHER><DATE>20240401</DATE><X a=b/></VOUCHER>"),
           envelope("<VOUCHER><DATE>20240401</DATE></BODY></VOUCHER>"),
           std::string("<ENVELOPE><VOUCHER><DATE>20240401</DATE></ENVELOPE></VOUCHER>"),
           envelope("<VOUCHER><DATE>20240401</DATE>") + "</VOUCHER>",
           envelope("<VOUCHER><DATE>20240401</DATE><!-- open </VOUCHER>"),
           envelope("<VOUCHER NAME=\"open><DATE>20240401</DATE></VOUCHER>"),
           envelope("<VOUCHER><DATE>20240401</DATE></VOUCHER>") + "<A/>",
           "text" + envelope("<VOUCHER><DATE>20240401</DATE></VOUCHER>"),
       })
    EXPECT_EQ(parse_error(xml), unreadable) << xml;
  // A voucher that is the whole file is read as before.
  EXPECT_EQ(parse_ok("<VOUCHER><DATE>20240401</DATE><VOUCHERNUMBER>R</VOUCHERNUMBER></VOUCHER>").vouchers.size(), 1u);
}

TEST(TallyXmlReader, OneByteOrderMarkDeclarationsCommentsAndWhiteSpaceAroundTheRootAreReadable) {
  // The second text declares UTF-16 although its bytes are UTF-8. Decoding has already taken place
  // by this point, so the declaration must not cause a second conversion.
  for (const std::string& xml : {
           std::string("\xEF\xBB\xBF<ENVELOPE><UNIT NAME=\"Nos\"/></ENVELOPE>"),
           std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<!-- export -->\r\n"
                       "<ENVELOPE><UNIT NAME=\"Nos\"/></ENVELOPE>\r\n  "),
       })
    EXPECT_EQ(parse_ok(xml).units, std::vector<std::string>{"Nos"}) << xml;
}

TEST(TallyXmlReader, TheSizeLimitIsCheckedFirstOnTheLengthInBytes) {
  std::string at_limit = "<A>";
  // The two tags take 3 and 4 bytes, so filling with the limit less 7 lands exactly on the limit.
  at_limit.append(kTallyImportSizeLimit - 7, ' ');
  at_limit += "</A>";
  // Spells the limit out as 80 times 1024 times 1024, so a change to the constant fails here and
  // does not silently move the test along with it. A file of exactly this size is still accepted.
  ASSERT_EQ(at_limit.size(), 83'886'080u);
  EXPECT_TRUE(parse_tally_xml(at_limit).has_value());
  // One byte more is refused before the text is read at all: this one is
  // not even XML.
  std::string over(83'886'081, '<');
  EXPECT_EQ(parse_error(over), "Import file is too large (80MB limit)");
}

TEST(TallyXmlReader, AnElementsTextIsItsFirstChildWhenThatIsCharacterData) {
  struct Case {
    std::string parent_xml;
    std::string read;
  };
  // White space before a child element is itself the first child, so "   <X/>Primary" reads as
  // empty after trimming. A comment or element in first place also hides the text behind it. When
  // a tag is repeated the first one decides, even if it is blank, and the second is not used as a
  // fallback.
  const std::vector<Case> cases = {
      {"<PARENT>  Primary \t</PARENT>", "Primary"},
      {"<PARENT><!-- moved -->Primary</PARENT>", ""},
      {"<PARENT><X>Primary</X></PARENT>", ""},
      {"<PARENT>   <X/>Primary</PARENT>", ""},
      {"<PARENT>Primary<X/>More</PARENT>", "Primary"},
      {"<PARENT><![CDATA[ A < B ]]></PARENT>", "A < B"},
      {"<PARENT>\xE2\x80\x83 Wide \xC2\xA0</PARENT>", "Wide"},  // Unicode white space trimmed
      {"<PARENT/>", ""},
      {"<PARENT>First</PARENT><PARENT>Second</PARENT>", "First"},
      {"<PARENT> </PARENT><PARENT>Second</PARENT>", ""},
      {"<UDF:PARENT>Prefixed</UDF:PARENT>", "Prefixed"},
  };
  for (const Case& c : cases) {
    // Reads the text through a group's parent, so each case also goes through the lookup of a
    // child by its tag name.
    const TallyData d = parse_ok(envelope("<GROUP NAME=\"G\">" + c.parent_xml + "</GROUP>"));
    ASSERT_EQ(d.groups.size(), 1u) << c.parent_xml;
    EXPECT_EQ(d.groups[0].parent, c.read) << c.parent_xml;
  }
}

// ---- records ----

TEST(TallyXmlReader, RecordsAnywhereInTheTreeAreReadInDocumentOrderWithTheirNamesTrimmed) {
  // Element and attribute names are case-sensitive: neither the "Group" element nor the "name"
  // attribute gives a record. A record whose name is missing or blank after trimming is left out.
  const TallyData d = parse_ok(envelope(R"(
    <GROUP NAME=" Sundry Debtors "><PARENT>Current Assets</PARENT>
      <GROUP NAME="Nested"/>
    </GROUP>
    <GROUP NAME="   "/><GROUP/><Group NAME="Lower"/><GROUP name="Attr case"/>
    <X><Y><UNIT NAME="Nos"/></Y></X><UNIT NAME="Nos"/>
    <GODOWN NAME="Main Location"/><GODOWN/>
    <LEDGER NAME="Cash"/><LEDGER NAME=""/>
    <STOCKITEM NAME="Widget"/><STOCKITEM/>)"));
  // The nested group is a record in its own right, and its parent is empty because only its own
  // PARENT child counts. The group enclosing it is not taken as its parent.
  EXPECT_EQ(d.groups, (std::vector<TallyGroup>{{"Sundry Debtors", "Current Assets"}, {"Nested", ""}}));
  // The same unit at two depths is listed twice; the reader does not remove duplicates.
  EXPECT_EQ(d.units, (std::vector<std::string>{"Nos", "Nos"}));
  EXPECT_EQ(d.godowns, std::vector<std::string>{"Main Location"});
  ASSERT_EQ(d.ledgers.size(), 1u);
  EXPECT_EQ(d.ledgers[0].name, "Cash");
  ASSERT_EQ(d.items.size(), 1u);
  EXPECT_EQ(d.items[0].name, "Widget");
}

TEST(TallyXmlReader, AReadableFileWithoutRecordsGivesEmptyLists) {
  // Compares the whole result with a default-constructed one, so a field filled by accident fails
  // as well as an unexpected record.
  EXPECT_EQ(parse_ok("<ENVELOPE><HEADER><TALLYREQUEST>Export</TALLYREQUEST></HEADER></ENVELOPE>"), TallyData{});
}

TEST(TallyXmlReader, LedgerFieldsComeFromTheFlatTagsInTheirOrder) {
  // Each ledger leaves out some of the competing tags so that the next in line has to show
  // through. The tags are also written out of their order of preference, so position in the file
  // cannot explain the result.
  const TallyData d = parse_ok(envelope(R"(
    <LEDGER NAME="A">
      <ADDRESS.LIST><ADDRESS>Line 1</ADDRESS><ADDRESS>Line 2</ADDRESS></ADDRESS.LIST>
      <ADDRESS.LIST><ADDRESS>Other</ADDRESS></ADDRESS.LIST>
      <PARENT>Sundry Debtors</PARENT><GSTIN>24AAAAA0000A1Z5</GSTIN><PARTYGSTIN>27AAACR5055K1Z5</PARTYGSTIN>
      <STATENAME>Gujarat</STATENAME><PRIORSTATENAME>Maharashtra</PRIORSTATENAME><LEDSTATENAME>Delhi</LEDSTATENAME>
      <PINCODE>400001</PINCODE><LEDGERPHONE>022-1</LEDGERPHONE><EMAIL>a@b.example</EMAIL>
      <OPENINGBALANCE>-1250.505</OPENINGBALANCE>
    </LEDGER>
    <LEDGER NAME="B"><GSTIN>24AAAAA0000A1Z5</GSTIN><OLDLEDSTATENAME>Goa</OLDLEDSTATENAME><STATENAME>Gujarat</STATENAME>
      <OPENINGBALANCE>1,000.00</OPENINGBALANCE></LEDGER>
    <LEDGER NAME="C"><LEDSTATENAME>Delhi</LEDSTATENAME><OPENINGBALANCE>500</OPENINGBALANCE></LEDGER>
    <LEDGER NAME="D"><STATENAME>Kerala</STATENAME><LEDSTATENAME>Delhi</LEDSTATENAME></LEDGER>)"));
  ASSERT_EQ(d.ledgers.size(), 4u);
  const TallyLedger& a = d.ledgers[0];
  EXPECT_EQ(a.parent, "Sundry Debtors");
  // PARTYGSTIN is preferred to GSTIN, although GSTIN is written first. Ledger B has only GSTIN and
  // falls back to it.
  EXPECT_EQ(a.gstin, "27AAACR5055K1Z5");
  // Only the first line of the first address list is read; the second line and the second list are
  // left out.
  EXPECT_EQ(a.address, "Line 1");
  // PRIORSTATENAME is preferred here to both STATENAME and LEDSTATENAME. Ledger B shows
  // OLDLEDSTATENAME ahead of STATENAME, and ledger D shows STATENAME ahead of LEDSTATENAME.
  EXPECT_EQ(a.state, "Maharashtra");
  EXPECT_EQ(a.pincode, "400001");
  EXPECT_EQ(a.phone, "022-1");
  EXPECT_EQ(a.email, "a@b.example");
  EXPECT_EQ(a.opening_balance_paise, Money(-125050));  // the third decimal is cut, the sign kept
  // With no registration row the type stays unset, which keeps "not stated" distinct from an empty
  // string.
  EXPECT_EQ(a.gst_registration_type, std::nullopt);
  EXPECT_EQ(d.ledgers[1].gstin, "24AAAAA0000A1Z5");
  EXPECT_EQ(d.ledgers[1].state, "Goa");
  // The amount 1,000.00 contains a grouping comma, which this reader does not accept in an opening
  // balance, so the balance becomes zero while the ledger itself is kept.
  EXPECT_EQ(d.ledgers[1].opening_balance_paise, Money(0));  // unreadable
  EXPECT_EQ(d.ledgers[1].address, std::nullopt);
  EXPECT_EQ(d.ledgers[2].state, "Delhi");
  EXPECT_EQ(d.ledgers[2].opening_balance_paise, Money(50000));
  EXPECT_EQ(d.ledgers[3].state, "Kerala");
}

TEST(TallyXmlReader, TallyPrimeRegistrationAndMailingRowsFillWhatTheFlatTagsLeaveOpen) {
  // The newest registration row comes first and the newest mailing row comes last. A reader that
  // simply took the first or the last row would get one of the two wrong, so APPLICABLEFROM has to
  // decide.
  const std::string rows = R"(
      <LEDGSTREGDETAILS.LIST><APPLICABLEFROM>20230401</APPLICABLEFROM><GSTREGISTRATIONTYPE>Regular</GSTREGISTRATIONTYPE>
        <GSTIN>29AAGFV4321C1Z8</GSTIN><STATE>Karnataka</STATE></LEDGSTREGDETAILS.LIST>
      <LEDGSTREGDETAILS.LIST><APPLICABLEFROM>20170701</APPLICABLEFROM>
        <GSTREGISTRATIONTYPE>Unregistered/Consumer</GSTREGISTRATIONTYPE><STATE>Goa</STATE></LEDGSTREGDETAILS.LIST>
      <LEDMAILINGDETAILS.LIST><ADDRESS.LIST><ADDRESS>Old Market</ADDRESS></ADDRESS.LIST>
        <APPLICABLEFROM>20170701</APPLICABLEFROM><PINCODE>560001</PINCODE></LEDMAILINGDETAILS.LIST>
      <LEDMAILINGDETAILS.LIST><ADDRESS.LIST><ADDRESS>45, MG Road</ADDRESS><ADDRESS>Bengaluru</ADDRESS></ADDRESS.LIST>
        <APPLICABLEFROM>20230401</APPLICABLEFROM><PINCODE>560025</PINCODE><STATE>Karnataka</STATE></LEDMAILINGDETAILS.LIST>)";
  // The same rows go under both ledgers. The second adds flat tags for GSTIN, state and PIN code
  // but none for the address or registration type, so it needs both sources at once.
  const TallyData d = parse_ok(envelope("<LEDGER NAME=\"Rows only\">" + rows + "</LEDGER>" +
                                        "<LEDGER NAME=\"Flat wins\"><PARTYGSTIN>27AAACR5055K1Z5</PARTYGSTIN>"
                                        "<LEDSTATENAME>Maharashtra</LEDSTATENAME><PINCODE>400001</PINCODE>" +
                                        rows + "</LEDGER>"));
  ASSERT_EQ(d.ledgers.size(), 2u);
  const TallyLedger& rows_only = d.ledgers[0];
  EXPECT_EQ(rows_only.gstin, "29AAGFV4321C1Z8");  // the latest row, though listed first
  EXPECT_EQ(rows_only.gst_registration_type, "Regular");
  // The older registration row says Goa. The state has to come from the row dated 20230401, as the
  // GSTIN does.
  EXPECT_EQ(rows_only.state, "Karnataka");
  EXPECT_EQ(rows_only.address, "45, MG Road");
  EXPECT_EQ(rows_only.pincode, "560025");
  const TallyLedger& flat = d.ledgers[1];
  EXPECT_EQ(flat.gstin, "27AAACR5055K1Z5");
  // The flat state wins over Karnataka in the newest rows, so the rows fill gaps and do not
  // override.
  EXPECT_EQ(flat.state, "Maharashtra");
  EXPECT_EQ(flat.pincode, "400001");
  EXPECT_EQ(flat.address, "45, MG Road");  // no flat address: the row's
  EXPECT_EQ(flat.gst_registration_type, "Regular");
}

TEST(TallyXmlReader, StockItemOpeningQuantityUnitAndRate) {
  // The unit is BASEUNITS when given, otherwise the word after the opening quantity. Item B has
  // both, "Kg" and "2.5 Kgs", and must report "Kg".
  const TallyData d = parse_ok(envelope(R"(
    <STOCKITEM NAME="A"><OPENINGBALANCE> 2.5 Kgs</OPENINGBALANCE><OPENINGRATE>50.00/Kgs</OPENINGRATE></STOCKITEM>
    <STOCKITEM NAME="B"><OPENINGBALANCE>2.5 Kgs</OPENINGBALANCE><BASEUNITS>Kg</BASEUNITS></STOCKITEM>
    <STOCKITEM NAME="C"><OPENINGBALANCE>-3 Nos</OPENINGBALANCE><OPENINGRATE>abc</OPENINGRATE></STOCKITEM>
    <STOCKITEM NAME="D"><BASEUNITS>Box</BASEUNITS><OPENINGBALANCE>lots Box</OPENINGBALANCE></STOCKITEM>
    <STOCKITEM NAME="E"/>)"));
  struct Expect {
    std::string unit;
    int64_t qty;
    int64_t rate;
  };
  // Quantities are in thousandths, so 2.5 gives 2500 and -3 keeps its sign as -3000. The rate is
  // the number before the slash in paise, so 50.00/Kgs gives 5000. An unreadable rate or quantity
  // becomes 0 without dropping the item, and "lots Box" still has its unit from BASEUNITS.
  const std::vector<Expect> expected = {{"Kgs", 2500, 5000}, {"Kg", 2500, 0}, {"Nos", -3000, 0}, {"Box", 0, 0}, {"", 0, 0}};
  ASSERT_EQ(d.items.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(d.items[i].unit, expected[i].unit) << d.items[i].name;
    EXPECT_EQ(d.items[i].opening_qty_milli, Quantity(expected[i].qty)) << d.items[i].name;
    EXPECT_EQ(d.items[i].opening_rate_paise, Money(expected[i].rate)) << d.items[i].name;
  }
}

TEST(TallyXmlReader, AnItemsOpeningGodownsComeFromItsOwnBatchRowsEachOnce) {
  // Item A repeats a godown, once with spaces around the name, and has one row with a blank name.
  // Item B puts its only row a level deeper, inside another element.
  const TallyData d = parse_ok(envelope(R"(
    <STOCKITEM NAME="A"><OPENINGBALANCE>5 Nos</OPENINGBALANCE>
      <BATCHALLOCATIONS.LIST><GODOWNNAME> Godown B </GODOWNNAME><OPENINGBALANCE>3 Nos</OPENINGBALANCE></BATCHALLOCATIONS.LIST>
      <BATCHALLOCATIONS.LIST><GODOWNNAME>Main</GODOWNNAME></BATCHALLOCATIONS.LIST>
      <BATCHALLOCATIONS.LIST><GODOWNNAME>Godown B</GODOWNNAME></BATCHALLOCATIONS.LIST>
      <BATCHALLOCATIONS.LIST><GODOWNNAME> </GODOWNNAME></BATCHALLOCATIONS.LIST></STOCKITEM>
    <STOCKITEM NAME="B"><X><BATCHALLOCATIONS.LIST><GODOWNNAME>Deep</GODOWNNAME></BATCHALLOCATIONS.LIST></X></STOCKITEM>)"));
  ASSERT_EQ(d.items.size(), 2u);
  // Trimming comes before the comparison, so " Godown B " and "Godown B" count as one. The order
  // is that of first appearance, not alphabetical.
  EXPECT_EQ(d.items[0].opening_godowns, (std::vector<std::string>{"Godown B", "Main"}));
  EXPECT_TRUE(d.items[1].opening_godowns.empty());  // only the item's own rows
}

// Writes one rate row as it appears under an item. The head is inserted unchanged, so a case can
// vary its letter case and the spaces around it.
std::string rate_row(const std::string& head, const std::string& rate) {
  return "<RATEDETAILS.LIST><GSTRATEDUTYHEAD>" + head + "</GSTRATEDUTYHEAD><GSTRATE>" + rate +
         "</GSTRATE></RATEDETAILS.LIST>";
}

TEST(TallyXmlReader, GstRateRowsGiveIgstOrCentralPlusStateRate) {
  struct Case {
    std::string rows;
    std::optional<int64_t> rate;
  };
  // Rates are in basis points, so 18 percent is 1800. A readable IGST rate wins wherever it
  // stands, and the first of several is taken. Otherwise the central and state rates are added and
  // both are needed: CGST 9 alone gives no rate. With CGST at 2.5 and then 9 before SGST 9 the
  // answer is 1800, from 9 plus 9, and not 1150. Unreadable or blank rates and the Cess head are
  // passed over.
  const std::vector<Case> cases = {
      {rate_row("IGST", "18"), 1800},
      {rate_row("CGST", "9") + rate_row("SGST/UTGST", "9"), 1800},
      {rate_row("CGST", "2.5") + rate_row("UTGST", "2.5"), 500},
      {rate_row("cgst", "6") + rate_row(" sgst ", "6"), 1200},
      {rate_row("CGST", "9"), std::nullopt},
      {rate_row("CGST", "9") + rate_row("SGST", "9") + rate_row("IGST", "12"), 1200},
      {rate_row("IGST", "5") + rate_row("IGST", "28"), 500},
      {rate_row("CGST", "2.5") + rate_row("CGST", "9") + rate_row("SGST", "9"), 1800},
      {rate_row("IGST", "x") + rate_row("Cess", "12") + rate_row("IGST", "") + rate_row("CGST", "6") +
           rate_row("SGST/UTGST", "6"),
       1200},
      {"<GSTDETAILS.LIST><STATEWISEDETAILS.LIST>" + rate_row("IGST", "3") + "</STATEWISEDETAILS.LIST></GSTDETAILS.LIST>",
       300},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    // Places the rows directly under the item, while one case nests them in the GST lists, so both
    // depths are covered.
    const TallyData d = parse_ok(envelope("<STOCKITEM NAME=\"I\">" + c.rows + "</STOCKITEM>"));
    ASSERT_EQ(d.items.size(), 1u);
    EXPECT_EQ(d.items[0].gst_rate_basis_points, c.rate) << c.rows;
  }
}

// Was: only rate rows gave a rate, so this system's own earlier export (a
// bare GSTRATE under the item) read back as exempt. The bare rate is read
// when no row gives one, and the taxability is read as written, from the GST
// row in force or the item itself.
TEST(TallyXmlReader, TaxabilityAndTheBareRateAreRead) {
  struct Case {
    std::string body;
    std::optional<int64_t> rate;
    std::optional<std::string> taxability;
  };
  // With a bare rate of 5 and an IGST row of 12 the row gives 1200, though the bare rate is
  // written first. A taxability in a GST row likewise outranks the item's own, and of two dated
  // rows the later one is taken. The text is trimmed but otherwise kept as written.
  const std::vector<Case> cases = {
      {"<GSTAPPLICABLE>Applicable</GSTAPPLICABLE><TAXABILITY>TAXABLE</TAXABILITY><GSTRATE>18.00</GSTRATE>", 1800,
       "TAXABLE"},
      {"<GSTRATE>5</GSTRATE><GSTDETAILS.LIST><STATEWISEDETAILS.LIST>" + rate_row("IGST", "12") +
           "</STATEWISEDETAILS.LIST></GSTDETAILS.LIST>",
       1200, std::nullopt},
      {"<GSTRATE>x</GSTRATE>", std::nullopt, std::nullopt},
      {"<GSTDETAILS.LIST><TAXABILITY>Exempt</TAXABILITY></GSTDETAILS.LIST>", std::nullopt, "Exempt"},
      {"<TAXABILITY>Taxable</TAXABILITY><GSTDETAILS.LIST><TAXABILITY> Nil Rated </TAXABILITY></GSTDETAILS.LIST>",
       std::nullopt, "Nil Rated"},
      {"<GSTDETAILS.LIST><APPLICABLEFROM>20170701</APPLICABLEFROM><TAXABILITY>Taxable</TAXABILITY>"
       "</GSTDETAILS.LIST><GSTDETAILS.LIST><APPLICABLEFROM>20230401</APPLICABLEFROM><TAXABILITY>Exempt</TAXABILITY>"
       "</GSTDETAILS.LIST>",
       std::nullopt, "Exempt"},
  };
  for (const Case& c : cases) {
    const TallyData d = parse_ok(envelope("<STOCKITEM NAME=\"I\">" + c.body + "</STOCKITEM>"));
    ASSERT_EQ(d.items.size(), 1u);
    EXPECT_EQ(d.items[0].gst_rate_basis_points, c.rate) << c.body;
    // Rate and taxability are separate optional values: an exempt item may have no rate, and a
    // rate may come without a taxability.
    EXPECT_EQ(d.items[0].taxability, c.taxability) << c.body;
  }
}

// Builds a GST row with its start date and an IGST rate in the nested state-wise list. The HSN tag
// is left out entirely when none is passed, so the row can also stand for a file that keeps HSN
// codes elsewhere.
std::string dated_gst(const std::string& from, const std::string& igst, const std::string& hsn = "") {
  return "<GSTDETAILS.LIST><APPLICABLEFROM>" + from + "</APPLICABLEFROM>" +
         (hsn.empty() ? "" : "<HSNCODE>" + hsn + "</HSNCODE>") + "<STATEWISEDETAILS.LIST>" + rate_row("IGST", igst) +
         "</STATEWISEDETAILS.LIST></GSTDETAILS.LIST>";
}

// Builds the separate HSN row, dated like the GST rows, so a test can set the two kinds against
// each other.
std::string dated_hsn(const std::string& from, const std::string& hsn) {
  return "<HSNDETAILS.LIST><APPLICABLEFROM>" + from + "</APPLICABLEFROM><HSNCODE>" + hsn + "</HSNCODE></HSNDETAILS.LIST>";
}

// A date is all a voucher needs to be kept, which makes this the smallest one that can move the
// file's latest voucher date.
std::string voucher_on(const std::string& date) {
  return "<VOUCHER VCHTYPE=\"Sales\"><DATE>" + date + "</DATE></VOUCHER>";
}

// Was: the first rate row and HSN row in the file were taken, so an item
// whose rate changed kept its old rate. Now the row in force at the file's
// latest voucher date is taken, else the latest row.
TEST(TallyXmlReader, OfDatedHsnAndRateRowsTheOneInForceAtTheLatestVoucherDateIsTaken) {
  // The HSN rows run from newest to oldest and the rate rows from oldest to newest, so taking
  // either by position would give a mismatched pair.
  const std::string item = "<STOCKITEM NAME=\"Saree\">" + dated_hsn("20220101", "50072010") + dated_hsn("20170701", "5007") +
                           dated_gst("20170701", "5") + dated_gst("20220101", "12") + "</STOCKITEM>";
  struct Case {
    std::string vouchers;
    std::string hsn;
    int64_t rate;
  };
  // A row is in force from its start date, that day included. On 20210615 only the 20170701 rows
  // have begun, giving 5007 and 500. Adding a voucher of 20230101 moves the date past 20220101,
  // giving 50072010 and 1200. When no row has begun by the latest voucher, the newest row is used,
  // as it is without vouchers.
  const std::vector<Case> cases = {
      {"", "50072010", 1200},                                              // no vouchers: the latest row
      {voucher_on("20210615"), "5007", 500},                               // in force then
      {voucher_on("20210615") + voucher_on("20230101"), "50072010", 1200},  // the latest voucher decides
      {voucher_on("20220101"), "50072010", 1200},                          // in force from that day
      {voucher_on("20160101"), "50072010", 1200},                          // before every row: the latest
  };
  for (const Case& c : cases) {
    // Vouchers after the item, as a combined export writes them.
    const TallyData d = parse_ok(envelope(item + c.vouchers));
    ASSERT_EQ(d.items.size(), 1u);
    EXPECT_EQ(d.items[0].hsn_sac, c.hsn) << c.vouchers;
    EXPECT_EQ(d.items[0].gst_rate_basis_points, c.rate) << c.vouchers;
  }
}

TEST(TallyXmlReader, HsnComesFromTheFlatTagThenHsnRowsThenTheOlderGstRows) {
  struct Case {
    std::string body;
    std::optional<std::string> hsn;
  };
  // The three sources are tried in turn, and blank codes are skipped on the way. The empty first
  // HSN row lets 3003 through, which then wins over 4004 because neither row is dated. With 7214
  // in a GST row and 7215 in an HSN row of the same date, the HSN row wins. A code of spaces only
  // counts as no code.
  const std::vector<Case> cases = {
      {"<HSNCODE>1001</HSNCODE>" + dated_hsn("20230401", "2002"), "1001"},
      {"<HSNDETAILS.LIST><HSNCODE/></HSNDETAILS.LIST><HSNDETAILS.LIST><HSNCODE>3003</HSNCODE></HSNDETAILS.LIST>"
       "<HSNDETAILS.LIST><HSNCODE>4004</HSNCODE></HSNDETAILS.LIST>",
       "3003"},
      {dated_gst("20170701", "18", "7214"), "7214"},
      {dated_gst("20170701", "18", "7214") + dated_hsn("20170701", "7215"), "7215"},
      {"<HSNCODE>  </HSNCODE>", std::nullopt},
  };
  for (const Case& c : cases) {
    const TallyData d = parse_ok(envelope("<STOCKITEM NAME=\"I\">" + c.body + "</STOCKITEM>"));
    ASSERT_EQ(d.items.size(), 1u);
    EXPECT_EQ(d.items[0].hsn_sac, c.hsn) << c.body;
  }
}

// ---- vouchers ----

TallyVoucher one_voucher(const std::string& xml) {
  const TallyData d = parse_ok(envelope(xml));
  // Uses EXPECT because the function returns a value. On a wrong count it prints the XML, and the
  // next line avoids indexing an empty list.
  EXPECT_EQ(d.vouchers.size(), 1u) << xml;
  return d.vouchers.empty() ? TallyVoucher{} : d.vouchers[0];
}

TEST(TallyXmlReader, VoucherDatesBecomeIsoWhenWrittenAsEightDigitsAndAVoucherWithoutADateIsDropped) {
  struct Case {
    std::string date_xml;
    std::optional<std::string> date;  // none: the voucher is dropped
  };
  // Eight digits are only split into year, month and day; the calendar is not checked, so 20241399
  // becomes 2024-13-99. Any other text is trimmed and passed on as written, including the
  // seven-digit 2024041.
  const std::vector<Case> cases = {
      {"<DATE>20240401</DATE>", "2024-04-01"},
      {"<DATE> 20241399 </DATE>", "2024-13-99"},
      {"<DATE>2024-04-01</DATE>", "2024-04-01"},
      {"<DATE> 1-Apr-2024 </DATE>", "1-Apr-2024"},
      {"<DATE>2024041</DATE>", "2024041"},
      {"<DATE>  </DATE>", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const TallyData d = parse_ok(envelope("<VOUCHER VCHTYPE=\"Sales\">" + c.date_xml + "</VOUCHER>"));
    // A case without an expected date means the whole voucher is missing from the result, not that
    // it is present with an empty date.
    if (!c.date) {
      EXPECT_TRUE(d.vouchers.empty()) << c.date_xml;
      continue;
    }
    ASSERT_EQ(d.vouchers.size(), 1u) << c.date_xml;
    EXPECT_EQ(d.vouchers[0].voucher_date, *c.date);
  }
}

TEST(TallyXmlReader, VoucherTypesMatchTheWholeNameInAnyAsciiCase) {
  struct Case {
    std::string open_tag;
    std::string children;
    std::string tally_type;
    std::optional<VoucherType> type;
  };
  // The attribute text is kept exactly, so " SALES " keeps its spaces even though the type is
  // matched after trimming. VOUCHERTYPENAME is read only when the attribute is absent: "Payroll"
  // with a Payment child stays without a type. "GST Sales" and "Sale" show that part of a name is
  // not enough.
  const std::vector<Case> cases = {
      {"<VOUCHER VCHTYPE=\"Sales\">", "", "Sales", VoucherType::Sales},
      {"<VOUCHER VCHTYPE=\" SALES \">", "", " SALES ", VoucherType::Sales},
      {"<VOUCHER VCHTYPE=\"CREDIT NOTE\">", "", "CREDIT NOTE", VoucherType::CreditNote},
      {"<VOUCHER VCHTYPE=\"Debit Note\">", "", "Debit Note", VoucherType::DebitNote},
      {"<VOUCHER VCHTYPE=\"purchase\">", "", "purchase", VoucherType::Purchase},
      {"<VOUCHER VCHTYPE=\"Receipt\">", "", "Receipt", VoucherType::Receipt},
      {"<VOUCHER VCHTYPE=\"Journal\">", "", "Journal", VoucherType::Journal},
      {"<VOUCHER VCHTYPE=\"Contra\">", "", "Contra", VoucherType::Contra},
      {"<VOUCHER VCHTYPE=\"Sales Invoice\">", "", "Sales Invoice", std::nullopt},
      {"<VOUCHER VCHTYPE=\"GST Sales\">", "", "GST Sales", std::nullopt},
      {"<VOUCHER VCHTYPE=\"Sale\">", "", "Sale", std::nullopt},
      {"<VOUCHER VCHTYPE=\"Tax Invoice\">", "", "Tax Invoice", std::nullopt},
      {"<VOUCHER>", "<VOUCHERTYPENAME>Payment</VOUCHERTYPENAME>", "Payment", VoucherType::Payment},
      {"<VOUCHER VCHTYPE=\"Payroll\">", "<VOUCHERTYPENAME>Payment</VOUCHERTYPENAME>", "Payroll", std::nullopt},
      {"<VOUCHER>", "", "", std::nullopt},
  };
  for (const Case& c : cases) {
    // The date is needed in each case, because a voucher without one would be dropped before its
    // type could be checked.
    const TallyVoucher v = one_voucher(c.open_tag + "<DATE>20240401</DATE>" + c.children + "</VOUCHER>");
    EXPECT_EQ(v.tally_voucher_type, c.tally_type) << c.open_tag;
    EXPECT_EQ(v.voucher_type, c.type) << c.open_tag;
  }
}

TEST(TallyXmlReader, LedgerEntryAmountsGiveDebitsAndCreditsBySignAlone) {
  struct Case {
    std::string amount;
    std::optional<TallyLedgerEntry> entry;  // none: dropped
  };
  // A negative amount is a debit and a positive one a credit, both stored as positive paise.
  // Digits past the second decimal are cut, so 2.505 gives 250. -0.001 is cut to zero and dropped
  // in the same way as 0.00. A grouping comma makes the amount unreadable, which also drops the
  // entry.
  const std::vector<Case> cases = {
      {"-2.50", TallyLedgerEntry{"Cash", Money(250), Money(0)}},
      {"2.505", TallyLedgerEntry{"Cash", Money(0), Money(250)}},
      {"1000", TallyLedgerEntry{"Cash", Money(0), Money(100000)}},
      {"0.00", std::nullopt},
      {"-0.001", std::nullopt},
      {"1,000.00", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    // ISDEEMEDPOSITIVE contradicting the sign changes nothing.
    const TallyVoucher v = one_voucher(
        "<VOUCHER VCHTYPE=\"Journal\"><DATE>20240401</DATE><ALLLEDGERENTRIES.LIST><LEDGERNAME>Cash</LEDGERNAME>"
        "<ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE><AMOUNT>" + c.amount + "</AMOUNT></ALLLEDGERENTRIES.LIST></VOUCHER>");
    // Compares the full list, so an entry appearing twice fails as well as a wrong amount.
    if (c.entry) EXPECT_EQ(v.ledger_entries, std::vector<TallyLedgerEntry>{*c.entry}) << c.amount;
    else EXPECT_TRUE(v.ledger_entries.empty()) << c.amount;
  }
  // No ledger name: dropped.
  EXPECT_TRUE(one_voucher("<VOUCHER VCHTYPE=\"Journal\"><DATE>20240401</DATE><ALLLEDGERENTRIES.LIST>"
                          "<AMOUNT>-5</AMOUNT></ALLLEDGERENTRIES.LIST></VOUCHER>")
                  .ledger_entries.empty());
}

TEST(TallyXmlReader, StockLinesQuantitiesRatesAndGodowns) {
  struct Case {
    std::string line;
    std::optional<TallyInventoryEntry> entry;
  };
  // The sign of a stock quantity is dropped, so -10 Nos gives 10000 thousandths. ACTUALQTY is
  // preferred to BILLEDQTY: 1.5 against 9 gives 1500. The batch row's godown is preferred to the
  // line's own, and a blank name gives none. An unreadable rate becomes 0 and keeps the line, but
  // a zero, unreadable or missing quantity drops it, and so does a missing item name.
  const std::vector<Case> cases = {
      {"<STOCKITEMNAME>W</STOCKITEMNAME><ACTUALQTY>-10 Nos</ACTUALQTY><RATE>100.00/Nos</RATE>",
       TallyInventoryEntry{"W", std::nullopt, Quantity(10000), Money(10000)}},
      {"<STOCKITEMNAME>W</STOCKITEMNAME><BILLEDQTY> 2 Box</BILLEDQTY><RATE>2.5</RATE>",
       TallyInventoryEntry{"W", std::nullopt, Quantity(2000), Money(250)}},
      {"<STOCKITEMNAME>W</STOCKITEMNAME><ACTUALQTY>1.5 Kgs</ACTUALQTY><BILLEDQTY>9 Kgs</BILLEDQTY><RATE>/Nos</RATE>",
       TallyInventoryEntry{"W", std::nullopt, Quantity(1500), Money(0)}},
      {"<STOCKITEMNAME>W</STOCKITEMNAME><ACTUALQTY>1 Nos</ACTUALQTY><BATCHALLOCATIONS.LIST><GODOWNNAME> Main "
       "</GODOWNNAME></BATCHALLOCATIONS.LIST><GODOWNNAME>Second</GODOWNNAME>",
       TallyInventoryEntry{"W", "Main", Quantity(1000), Money(0)}},
      {"<STOCKITEMNAME>W</STOCKITEMNAME><ACTUALQTY>1 Nos</ACTUALQTY><BATCHALLOCATIONS.LIST><GODOWNNAME> "
       "</GODOWNNAME></BATCHALLOCATIONS.LIST>",
       TallyInventoryEntry{"W", std::nullopt, Quantity(1000), Money(0)}},
      {"<STOCKITEMNAME>W</STOCKITEMNAME><ACTUALQTY>0 Nos</ACTUALQTY>", std::nullopt},
      {"<STOCKITEMNAME>W</STOCKITEMNAME><ACTUALQTY>many Nos</ACTUALQTY>", std::nullopt},
      {"<STOCKITEMNAME>W</STOCKITEMNAME>", std::nullopt},
      {"<ACTUALQTY>1 Nos</ACTUALQTY>", std::nullopt},
  };
  for (const Case& c : cases) {
    // Wraps the line in the list element that counts as a stock line when it stands directly under
    // the voucher.
    const TallyVoucher v = one_voucher("<VOUCHER VCHTYPE=\"Sales\"><DATE>20240401</DATE><ALLINVENTORYENTRIES.LIST>" +
                                       c.line + "</ALLINVENTORYENTRIES.LIST></VOUCHER>");
    if (c.entry) EXPECT_EQ(v.inventory_entries, std::vector<TallyInventoryEntry>{*c.entry}) << c.line;
    else EXPECT_TRUE(v.inventory_entries.empty()) << c.line;
  }
}

TEST(TallyXmlReader, AllocationsInsideStockLinesAreLedgerEntriesButInventoryEntriesListsAreNotStockLines) {
  // The voucher balances, with a debit of 150 against credits of 100 and 50. Leaving out either
  // nested allocation would unbalance it, which is why allocations are collected even from a list
  // that gives no stock lines.
  const TallyVoucher v = one_voucher(R"(<VOUCHER VCHTYPE="Sales"><DATE>20240401</DATE>
      <LEDGERENTRIES.LIST><LEDGERNAME>Party</LEDGERNAME><AMOUNT>-150</AMOUNT></LEDGERENTRIES.LIST>
      <ALLINVENTORYENTRIES.LIST><STOCKITEMNAME>W</STOCKITEMNAME><ACTUALQTY>1 Nos</ACTUALQTY>
        <ACCOUNTINGALLOCATIONS.LIST><LEDGERNAME>Sales</LEDGERNAME><AMOUNT>100</AMOUNT></ACCOUNTINGALLOCATIONS.LIST>
      </ALLINVENTORYENTRIES.LIST>
      <INVENTORYENTRIES.LIST><STOCKITEMNAME>X</STOCKITEMNAME><ACTUALQTY>1 Nos</ACTUALQTY>
        <ACCOUNTINGALLOCATIONS.LIST><LEDGERNAME>Other Sales</LEDGERNAME><AMOUNT>50</AMOUNT></ACCOUNTINGALLOCATIONS.LIST>
      </INVENTORYENTRIES.LIST>
      <DETAILS><ALLINVENTORYENTRIES.LIST><STOCKITEMNAME>Y</STOCKITEMNAME><ACTUALQTY>1 Nos</ACTUALQTY>
      </ALLINVENTORYENTRIES.LIST></DETAILS>
    </VOUCHER>)");
  // Entries keep document order. Only the allocation inside the accepted stock line carries the
  // in_stock_line mark; the one under INVENTORYENTRIES.LIST is an ordinary ledger entry.
  EXPECT_EQ(v.ledger_entries,
            (std::vector<TallyLedgerEntry>{
                {"Party", Money(15000), Money(0)},
                {"Sales", Money(0), Money(10000), {}, /*in_stock_line=*/true},
                {"Other Sales", Money(0), Money(5000)}}));
  // X is in the list kind that is not read for stock, and Y lies one level too deep inside
  // DETAILS, so only W is left.
  ASSERT_EQ(v.inventory_entries.size(), 1u);
  EXPECT_EQ(v.inventory_entries[0].item_name, "W");
}

TEST(TallyXmlReader, VoucherHeaderFieldsAndFlags) {
  // The lone ledger entry has neither a name nor an amount and so gives no entry of its own. It is
  // there for its bill and bank rows, one of them nested a level deeper.
  const TallyVoucher v = one_voucher(R"(<VOUCHER REMOTEID=" r-1 " VCHTYPE="Receipt"><DATE>20240410</DATE>
      <GUID>g-1</GUID><VOUCHERNUMBER> 7 </VOUCHERNUMBER><REFERENCE>Ref 9</REFERENCE>
      <REFERENCEDATE>20240409</REFERENCEDATE><NARRATION>Line one&#13;&#10;Line two &#4;</NARRATION>
      <ISCANCELLED>YES</ISCANCELLED><ISOPTIONAL>yes</ISOPTIONAL><ISPOSTDATED> Yes </ISPOSTDATED>
      <ALLLEDGERENTRIES.LIST><X><BILLALLOCATIONS.LIST/></X><BANKALLOCATIONS.LIST/></ALLLEDGERENTRIES.LIST>
    </VOUCHER>)");
  EXPECT_EQ(v.voucher_number, "7");
  EXPECT_EQ(v.reference_number, "Ref 9");
  EXPECT_EQ(v.reference_date, "2024-04-09");
  // The carriage return and line feed written as references survive inside the text. The control
  // reference at the end is dropped first, and the space it leaves exposed is then trimmed.
  EXPECT_EQ(v.narration, "Line one\r\nLine two");
  EXPECT_EQ(v.remote_id, " r-1 ");  // attributes as written
  // REMOTEID outranks the GUID element, which says g-1 here, and is copied with its spaces. The
  // second voucher has no REMOTEID and takes the trimmed element instead.
  EXPECT_EQ(v.guid, " r-1 ");
  // The flags accept "yes" in any of the letter cases tried, with or without spaces around it. In
  // the second voucher a bare "Y" does not count.
  EXPECT_TRUE(v.is_cancelled);
  EXPECT_TRUE(v.is_optional);
  EXPECT_TRUE(v.is_post_dated);
  // The row is found below an intermediate element, so the search for this flag goes deeper than
  // the entry's direct children.
  EXPECT_TRUE(v.has_bill_allocations);
  EXPECT_TRUE(v.has_bank_allocations);

  const TallyVoucher plain = one_voucher(R"(<VOUCHER VCHTYPE="Receipt"><DATE>20240410</DATE><GUID> g-2 </GUID>
      <ISCANCELLED>No</ISCANCELLED><ISOPTIONAL>Y</ISOPTIONAL></VOUCHER>)");
  // A missing number gives an empty string, while a missing narration or remote id is left unset,
  // so the two kinds of field need different checks.
  EXPECT_EQ(plain.voucher_number, "");
  EXPECT_EQ(plain.guid, "g-2");
  EXPECT_EQ(plain.remote_id, std::nullopt);
  EXPECT_EQ(plain.narration, std::nullopt);
  EXPECT_FALSE(plain.is_cancelled || plain.is_optional || plain.is_post_dated || plain.has_bill_allocations ||
               plain.has_bank_allocations);
}

TEST(TallyXmlReader, CreditPeriodsAreDaysWrittenOut) {
  // Accepts a whole number alone or followed by day or days in either letter case. The unit
  // matters: 30 Weeks gives nothing, where reading only the leading digits would give 30 days. For
  // the same reason 15-May-2024 is not a period of 15. A number that is too large gives nothing
  // and is not cut down.
  const std::vector<std::pair<std::string, std::optional<int64_t>>> cases = {
      {"30 Days", 30}, {" 1 Day ", 1}, {"45 days", 45}, {"15", 15}, {"0 Days", 0},
      {"15-May-2024", std::nullopt}, {"Days", std::nullopt}, {"30 Weeks", std::nullopt}, {"", std::nullopt},
      {"9999999999 Days", std::nullopt},
  };
  for (const auto& [text, days] : cases) EXPECT_EQ(parse_tally_credit_days(text), days) << text;
}

// Was: bill rows were only noticed, never read. A party master's own rows are
// its opening bills (their amounts in OPENINGBALANCE), a party entry's rows
// are its bill rows, each with its name, kind, credit period and signed
// amount; the voucher's party is read too.
TEST(TallyXmlReader, BillRowsOfAPartyMasterAndOfItsEntriesAreRead) {
  // The three opening rows add up to -305 while the ledger's balance is -300. The reader reports
  // both as written and does not reconcile them.
  const TallyData d = parse_ok(envelope(R"(
    <LEDGER NAME="Mehta"><OPENINGBALANCE>-300.00</OPENINGBALANCE>
      <BILLALLOCATIONS.LIST><BILLDATE>20240215</BILLDATE><NAME> OB/1 </NAME>
        <BILLCREDITPERIOD P="30 Days">30 Days</BILLCREDITPERIOD><OPENINGBALANCE>-200.00</OPENINGBALANCE>
      </BILLALLOCATIONS.LIST>
      <BILLALLOCATIONS.LIST><NAME>OB/2</NAME><AMOUNT>-100.00</AMOUNT></BILLALLOCATIONS.LIST>
      <BILLALLOCATIONS.LIST><OPENINGBALANCE>-5.00</OPENINGBALANCE></BILLALLOCATIONS.LIST>
    </LEDGER>
    <VOUCHER VCHTYPE="Receipt"><DATE>20240420</DATE><PARTYLEDGERNAME> Mehta </PARTYLEDGERNAME>
      <ALLLEDGERENTRIES.LIST><LEDGERNAME>Mehta</LEDGERNAME><AMOUNT>250.00</AMOUNT>
        <BILLALLOCATIONS.LIST><NAME>OB/1</NAME><BILLTYPE>Agst Ref</BILLTYPE><AMOUNT>200.00</AMOUNT></BILLALLOCATIONS.LIST>
        <BILLALLOCATIONS.LIST><BILLTYPE>On Account</BILLTYPE><AMOUNT>50.00</AMOUNT></BILLALLOCATIONS.LIST>
      </ALLLEDGERENTRIES.LIST>
      <ALLLEDGERENTRIES.LIST><LEDGERNAME>Cash</LEDGERNAME><AMOUNT>-250.00</AMOUNT></ALLLEDGERENTRIES.LIST>
    </VOUCHER>)"));
  ASSERT_EQ(d.ledgers.size(), 1u);
  // The amount is OPENINGBALANCE when present and AMOUNT otherwise, as for OB/2, and the sign is
  // kept. A row with no name is kept with an empty one, so its 5 rupees are not lost. The bill
  // date becomes ISO, and "30 Days" becomes the number 30.
  EXPECT_EQ(d.ledgers[0].opening_bills,
            (std::vector<TallyBill>{{"OB/1", "", "2024-02-15", 30, Money(-20000)},
                                    {"OB/2", "", std::nullopt, std::nullopt, Money(-10000)},
                                    {"", "", std::nullopt, std::nullopt, Money(-500)}}));
  ASSERT_EQ(d.vouchers.size(), 1u);
  const TallyVoucher& v = d.vouchers[0];
  EXPECT_EQ(v.party_ledger_name, "Mehta");
  ASSERT_EQ(v.ledger_entries.size(), 2u);
  // The two rows, 200 against OB/1 and 50 on account, make up the entry's 250. The on-account row
  // has no bill name by nature, so an empty name is a normal value here too.
  EXPECT_EQ(v.ledger_entries[0].bills, (std::vector<TallyBill>{{"OB/1", "Agst Ref", std::nullopt, std::nullopt, Money(20000)},
                                                              {"", "On Account", std::nullopt, std::nullopt, Money(5000)}}));
  EXPECT_TRUE(v.ledger_entries[1].bills.empty());
}

TEST(TallyXmlReader, TheCompanysGstinComesFromItsOwnCompanyRecord) {
  struct Case {
    std::string body;
    std::optional<std::string> gstin;
  };
  // Builds a company record with its name inside the remote-company block; the inside argument
  // goes next to that block as a direct part of the record.
  const auto company = [](const std::string& name, const std::string& inside) {
    return "<COMPANY><REMOTECMPINFO.LIST><REMOTECMPNAME>" + name + "</REMOTECMPNAME></REMOTECMPINFO.LIST>" + inside +
           "</COMPANY>";
  };
  // A dated registration row, so that a case can show which of two GSTINs is in force.
  const auto row = [](const std::string& from, const std::string& gstin) {
    return "<GSTREGDETAILS.LIST><APPLICABLEFROM>" + from + "</APPLICABLEFROM><GSTIN>" + gstin +
           "</GSTIN></GSTREGDETAILS.LIST>";
  };
  const std::string named = "<SVCURRENTCOMPANY>Kaveri</SVCURRENTCOMPANY>";
  // The named company's record is chosen without regard to letter case, so "kaveri" matches
  // "Kaveri" and the other company's GSTIN is passed over. Of two dated rows the later is taken.
  // With no company record the tax unit's number is used, and a matching record with no GSTIN
  // leaves the field unset.
  const std::vector<Case> cases = {
      {named + company("Kaveri", row("20170701", "29AAAAA0000A1Z5") + row("20230401", "29BBBBB0000B1Z5")),
       "29BBBBB0000B1Z5"},
      {named + company("Other", row("20170701", "27AAAAA0000A1Z5")) + company("kaveri", "<GSTIN> 29CCCCC0000C1Z5 </GSTIN>"),
       "29CCCCC0000C1Z5"},
      {named + "<TAXUNIT NAME=\"Karnataka Registration\"><GSTREGNUMBER>29DDDDD0000D1Z5</GSTREGNUMBER></TAXUNIT>",
       "29DDDDD0000D1Z5"},
      {named + company("Kaveri", ""), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_ok(envelope(c.body)).company_gstin, c.gstin) << c.body;
}

// ---- the file's company ----

TEST(TallyXmlReader, CompanyNameReportNameAndTheStateOfTheNamedCompany) {
  struct Case {
    std::string body;
    std::optional<std::string> name, state, report;
  };
  // Leaves out an empty name or state altogether, so a case can tell a missing tag from one that
  // differs.
  auto info = [](const std::string& name, const std::string& state) {
    return "<REMOTECMPINFO.LIST>" + (name.empty() ? "" : "<REMOTECMPNAME>" + name + "</REMOTECMPNAME>") +
           (state.empty() ? "" : "<REMOTECMPSTATE>" + state + "</REMOTECMPSTATE>") + "</REMOTECMPINFO.LIST>";
  };
  // The state depends on document order. Once the current company is known, only blocks with its
  // name or no name count, which gives Kerala in the first case and Punjab in the third. In the
  // second case A's block comes before the name is known, so Goa is taken. A block without a state
  // does not end the search. For company and report names the first that is not blank wins.
  const std::vector<Case> cases = {
      {"<SVCURRENTCOMPANY>b</SVCURRENTCOMPANY>" + info("A", "Goa") + info("B", "Kerala"), "b", "Kerala", {}},
      {info("A", "Goa") + "<SVCURRENTCOMPANY>B</SVCURRENTCOMPANY>" + info("B", "Kerala"), "B", "Goa", {}},
      {"<SVCURRENTCOMPANY>B</SVCURRENTCOMPANY>" + info("", "Punjab") + info("B", "Kerala"), "B", "Punjab", {}},
      {"<SVCURRENTCOMPANY>B</SVCURRENTCOMPANY>" + info("B", "") + info("B", "Kerala"), "B", "Kerala", {}},
      {"<SVCURRENTCOMPANY> </SVCURRENTCOMPANY><SVCURRENTCOMPANY> Acme </SVCURRENTCOMPANY>"
       "<SVCURRENTCOMPANY>Other</SVCURRENTCOMPANY><REPORTNAME/><REPORTNAME> All Masters </REPORTNAME>"
       "<REPORTNAME>Vouchers</REPORTNAME>",
       "Acme", {}, "All Masters"},
  };
  for (const Case& c : cases) {
    const TallyData d = parse_ok(envelope(c.body));
    EXPECT_EQ(d.company_name, c.name) << c.body;
    EXPECT_EQ(d.company_state, c.state) << c.body;
    EXPECT_EQ(d.report_name, c.report) << c.body;
  }
}

// ---- the shared samples ----

TEST(TallyXmlReader, TheBillsAndGstSampleReadsAsItsFiguresSay) {
  // The expected figures are in paise and thousandths of a unit. Lists are compared by position,
  // so adding a record to the sample shifts the indexes used below.
  const TallyData d = parse_ok(tally_sample_text("bills_gst"));
  EXPECT_EQ(d.company_name, "Kaveri Textiles");
  EXPECT_EQ(d.company_state, "Karnataka");
  EXPECT_EQ(d.company_gstin, "29AAKFK4321M1ZZ");
  ASSERT_EQ(d.ledgers.size(), 9u);
  EXPECT_EQ(d.ledgers[2].name, "Mehta Fabrics");
  EXPECT_EQ(d.ledgers[2].gstin, "29AADFM5678Q1ZA");
  EXPECT_EQ(d.ledgers[2].opening_bills, (std::vector<TallyBill>{{"OB/1", "", "2024-02-15", 30, Money(-2000000)},
                                                               {"OB/2", "", "2024-03-10", std::nullopt, Money(-1000000)}}));
  EXPECT_EQ(d.ledgers[3].opening_bills, (std::vector<TallyBill>{{"RT/88", "", "2024-03-01", 45, Money(1500000)}}));
  ASSERT_EQ(d.items.size(), 3u);
  // The last figure is the opening value: 10 units at 150000 paise make 1500000. The towel below
  // follows the same sum, 20 units at 10000 making 200000.
  EXPECT_EQ(d.items[0], (TallyStockItem{"Cotton Saree", "Nos", "5208", 1200, Quantity(10000), Money(150000), "Taxable",
                                        {"Godown B"}, Money(1500000)}));
  // An exempt item has no rate at all, which is not the same as a rate of 0.
  EXPECT_EQ(d.items[1], (TallyStockItem{"Khadi Towel", "Nos", "6302", std::nullopt, Quantity(20000), Money(10000),
                                        "Exempt", {}, Money(200000)}));
  EXPECT_EQ(d.items[2],
            (TallyStockItem{"Raw Cotton", "Nos", "5201", std::nullopt, Quantity(0), Money(0), "Nil Rated", {}}));
  ASSERT_EQ(d.vouchers.size(), 6u);
  const TallyVoucher& sale = d.vouchers[0];
  EXPECT_EQ(sale.party_ledger_name, "Mehta Fabrics");
  // The party's debit of 896000 equals 800000 of sales plus 48000 for each half of the tax. The
  // bill row keeps Tally's sign, so the same debit appears in it as -896000.
  EXPECT_EQ(sale.ledger_entries, (std::vector<TallyLedgerEntry>{
                                     {"Mehta Fabrics", Money(896000), Money(0), {{"KT/1", "New Ref", std::nullopt, 15, Money(-896000)}}},
                                     {"CGST", Money(0), Money(48000)},
                                     {"SGST", Money(0), Money(48000)},
                                     {"Sales 12%", Money(0), Money(800000), {}, true}}));
  // Four units at 200000 paise make the 800000 credited to sales, which ties the stock line to the
  // ledger entries.
  EXPECT_EQ(sale.inventory_entries, (std::vector<TallyInventoryEntry>{{"Cotton Saree", "Godown B", Quantity(4000), Money(200000)}}));
  // One receipt settles two bills: the opening bill OB/1 in full, 2000000, and 500000 of the
  // 896000 owed on KT/1.
  EXPECT_EQ(d.vouchers[1].ledger_entries[0].bills,
            (std::vector<TallyBill>{{"OB/1", "Agst Ref", std::nullopt, std::nullopt, Money(2000000)},
                                    {"KT/1", "Agst Ref", std::nullopt, std::nullopt, Money(500000)}}));
  EXPECT_EQ(d.vouchers[2].reference_number, "RT/101");
}

TEST(TallyXmlReader, EachSampleReadsTheSameInEveryEncoding) {
  for (const std::string name : {"all_masters", "day_book"}) {
    // The plain UTF-8 reading is the reference, and the other two encodings are compared with it
    // as whole structures, so a difference in any compared field shows.
    const TallyData utf8 = parse_ok(tally_sample_text(name));
    EXPECT_EQ(parse_ok(tally_sample_text(name, ".bom")), utf8) << name;
    const std::string utf16 = tally_sample_text(name, ".utf16");
    // Confirms that the sample still has its CR LF line ends. Had an editor or checkout changed
    // them, the comparison below would pass without testing that difference.
    ASSERT_NE(utf16.find("\r\n"), std::string::npos);
    EXPECT_EQ(parse_ok(utf16), utf8) << name;
  }
}

TEST(TallyXmlReader, TheAllMastersSampleReadsAsItsFiguresSay) {
  const TallyData d = parse_ok(tally_sample_text("all_masters", ".utf16"));
  EXPECT_EQ(d.report_name, "All Masters");
  EXPECT_EQ(d.company_name, "Sharma Traders");
  EXPECT_EQ(d.company_state, "Maharashtra");
  ASSERT_EQ(d.groups.size(), 12u);
  EXPECT_EQ(d.groups[0], (TallyGroup{"Capital Account", "Primary"}));
  EXPECT_EQ(d.groups[6], (TallyGroup{"Mumbai Debtors", "Sundry Debtors"}));
  EXPECT_EQ(d.groups[11], (TallyGroup{"Duties & Taxes", "Current Liabilities"}));
  EXPECT_EQ(d.units, (std::vector<std::string>{"Nos", "Kgs", "Mtr"}));
  EXPECT_EQ(d.godowns, (std::vector<std::string>{"Main Location", "Bhiwandi Warehouse"}));
  EXPECT_TRUE(d.vouchers.empty());

  ASSERT_EQ(d.ledgers.size(), 17u);
  // Tally writes debit openings as negative amounts, so the sign alone decides which total a
  // ledger adds to.
  int64_t debit = 0, credit = 0;
  for (const TallyLedger& l : d.ledgers)
    (l.opening_balance_paise < Money(0) ? debit : credit) += l.opening_balance_paise.paise();
  // The two totals are equal and opposite, as in a balanced set of books. A lost ledger, a flipped
  // sign or a misread amount would upset at least one of them.
  EXPECT_EQ(debit, -22220000);
  EXPECT_EQ(credit, 22220000);
  EXPECT_EQ(d.ledgers[0].name, "Profit & Loss A/c");
  EXPECT_EQ(d.ledgers[0].parent, "Primary");
  const TallyLedger& mehta = d.ledgers[3];
  // The fields are given by position. The unset one after the GSTIN is the registration type, and
  // the negative balance is a debit of 47200.00 rupees.
  EXPECT_EQ(mehta, (TallyLedger{"Mehta & Sons", "Mumbai Debtors", "27AAFCM1234A1Z5", std::nullopt, "12, Kalbadevi Road",
                                "Maharashtra", "400002", "022-22001234", "accounts@mehtasons.example", Money(-4720000)}));
  EXPECT_EQ(d.ledgers[4].state, "Gujarat");
  EXPECT_EQ(d.ledgers[5], (TallyLedger{"Verma Traders", "Sundry Debtors", "29AAGFV4321C1Z8", "Regular", "45, MG Road",
                                       "Karnataka", "560025", std::nullopt, std::nullopt, Money(0)}));
  EXPECT_EQ(d.ledgers[7].name, "Gupta Suppliers");
  EXPECT_EQ(d.ledgers[7].state, "Delhi");
  EXPECT_EQ(d.ledgers[7].opening_balance_paise, Money(2220000));

  // Opening values follow from quantity and rate: 10 shirts at 5000 paise make 50000, and 250.5 kg
  // at 8000 make 2004000. The saree has no opening stock, and the fields it leaves out are
  // compared with their defaults.
  EXPECT_EQ(d.items, (std::vector<TallyStockItem>{
                         {"Cotton Shirt", "Nos", "6205", 1200, Quantity(10000), Money(5000), "Taxable", {}, Money(50000)},
                         {"Steel Rod", "Kgs", "7214", 1800, Quantity(250500), Money(8000), "Taxable", {}, Money(2004000)},
                         {"Silk Saree", "Nos", "50072010", 1200, Quantity(0), Money(0)},
                     }));
}

TEST(TallyXmlReader, TheDayBookSampleReadsAsItsFiguresSay) {
  const TallyData d = parse_ok(tally_sample_text("day_book", ".utf16"));
  EXPECT_EQ(d.report_name, "Vouchers");
  EXPECT_EQ(d.company_name, "Sharma Traders");
  ASSERT_EQ(d.vouchers.size(), 13u);
  for (size_t i = 0; i < d.vouchers.size(); ++i) {
    const TallyVoucher& v = d.vouchers[i];
    // The identifiers end in a running number that starts at 1001, so this check also pins the
    // vouchers to document order.
    const std::string id = "5a1f0c2e-0d4b-4a61-9a0e-3c55b7d1e901-0000" + std::to_string(1001 + i);
    // Both fields must hold the same identifier, so later checks may rely on either one.
    EXPECT_EQ(v.remote_id, id);
    EXPECT_EQ(v.guid, id);
    int64_t dr = 0, cr = 0;
    for (const auto& e : v.ledger_entries) {
      dr += e.debit_paise.paise();
      cr += e.credit_paise.paise();
    }
    // Debits must equal credits in each voucher. The cancelled one has no entries and passes as 0
    // against 0, which is why it is checked separately further down.
    EXPECT_EQ(dr, cr) << id;
  }
  const TallyVoucher& sale = d.vouchers[0];
  EXPECT_EQ(sale.voucher_type, VoucherType::Sales);
  EXPECT_EQ(sale.voucher_date, "2024-04-05");
  EXPECT_EQ(sale.party_ledger_name, "Mehta & Sons");
  // 1120000 is 1000000 of sales plus 60000 for each half of the tax, and the stock line's 20 units
  // at 50000 paise give the same 1000000. The sales entry comes from inside that stock line, hence
  // its mark.
  EXPECT_EQ(sale.ledger_entries, (std::vector<TallyLedgerEntry>{{"Mehta & Sons", Money(1120000), Money(0), {{"1", "New Ref", std::nullopt, std::nullopt, Money(-1120000)}}},
                                                                {"Output CGST", Money(0), Money(60000)},
                                                                {"Output SGST", Money(0), Money(60000)},
                                                                {"Sales", Money(0), Money(1000000), {}, true}}));
  EXPECT_EQ(sale.inventory_entries,
            (std::vector<TallyInventoryEntry>{{"Cotton Shirt", "Main Location", Quantity(20000), Money(50000)}}));
  EXPECT_TRUE(sale.has_bill_allocations);
  EXPECT_EQ(d.vouchers[1].tally_voucher_type, "Tax Invoice");
  // A custom type name gives no standard type, yet the voucher is kept with its own wording, so
  // the caller still has to decide what to do with it.
  EXPECT_EQ(d.vouchers[1].voucher_type, std::nullopt);
  EXPECT_EQ(d.vouchers[2].narration, "Received against invoice 1\r\nCheque 004512");
  EXPECT_TRUE(d.vouchers[2].has_bank_allocations);
  EXPECT_TRUE(d.vouchers[3].is_cancelled);
  EXPECT_TRUE(d.vouchers[3].ledger_entries.empty());
  EXPECT_EQ(d.vouchers[4].narration, "Paid by NEFT");
  const TallyVoucher& purchase = d.vouchers[5];
  EXPECT_TRUE(purchase.inventory_entries.empty());
  // The supplier's credit of 2360000 matches 2000000 of purchases plus 180000 for each half of the
  // tax. The purchase entry carries no stock-line mark, in keeping with the empty stock list.
  EXPECT_EQ(purchase.ledger_entries, (std::vector<TallyLedgerEntry>{{"Gupta Suppliers", Money(0), Money(2360000), {{"GS/101", "New Ref", std::nullopt, std::nullopt, Money(2360000)}}},
                                                                    {"Input CGST", Money(180000), Money(0)},
                                                                    {"Input SGST", Money(180000), Money(0)},
                                                                    {"Purchase", Money(2000000), Money(0)}}));
  // The supplier's own document number, which is also the name of the new bill in the entry above.
  EXPECT_EQ(purchase.reference_number, "GS/101");
  EXPECT_EQ(purchase.reference_date, "2024-04-18");
  EXPECT_EQ(d.vouchers[6].voucher_number, "");
  // The rupee sign and the Devanagari letters each take three bytes in UTF-8 but one unit in
  // UTF-16. They come out right only if both the sample's decoding and the reader's character
  // filter leave them alone.
  EXPECT_EQ(d.vouchers[6].narration,
            "Rent for April \u20b915,000 payable to the landlord, \u0936\u094d\u0930\u0940 "
            "\u0935\u0930\u094d\u092e\u093e");
  EXPECT_EQ(d.vouchers[8].voucher_type, VoucherType::CreditNote);
  EXPECT_EQ(d.vouchers[9].voucher_type, VoucherType::DebitNote);
  EXPECT_TRUE(d.vouchers[10].is_optional);
  // Payroll is not among the matched types, so the name as written in the file is what gets
  // checked.
  EXPECT_EQ(d.vouchers[11].tally_voucher_type, "Payroll");
  EXPECT_TRUE(d.vouchers[12].is_post_dated);
  EXPECT_FALSE(d.vouchers[0].is_optional || d.vouchers[0].is_post_dated);
}

}  // namespace
}  // namespace korva::testing
