// The MTR reader and grouping on hand-written files: the header rules, the
// refusals, the counting of skipped rows, the dates, and the voucher groups
// of one B2C and one B2B file worked out by hand. (The CSV splitting itself
// is the one reader's, tested with it.)
#include "exchange/mtr_parser.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/mtr_files.h"

namespace korva::testing {
namespace {

// The UTF-8 form of U+00A0 takes two bytes, neither of them an ASCII space, so trimming it needs a
// reader that looks at code points rather than single bytes.
const std::string kNbsp = "\xC2\xA0";
// Holds the seven columns the parser requires and leaves off the line end, so a test can append
// further column names before it. Rows written under it give their cells in this order, with the
// cells of appended columns after the seventh.
const std::string kHeader = "Transaction Type,Invoice Date,Order Id,Sku,Quantity,Tax Exclusive Gross,Ship To State";

// Turns either outcome into text that can be compared. A file that should be refused but parses
// then shows up as "<parsed>" against the expected message, and the error is read only when there
// is one.
std::string error_of(const Result<ParsedMtrFile>& r) { return r ? std::string("<parsed>") : r.error().message(); }

TEST(MtrHeader, NormalizedToAsciiLettersAndDigits) {
  EXPECT_EQ(normalize_mtr_header("Invoice Number"), "invoicenumber");
  EXPECT_EQ(normalize_mtr_header("INVOICE-NUMBER"), "invoicenumber");
  EXPECT_EQ(normalize_mtr_header("invoice_number"), "invoicenumber");
  EXPECT_EQ(normalize_mtr_header("HSN/SAC"), "hsnsac");
  // The space, the brackets and the multi-byte rupee sign all drop out, so a currency suffix in a
  // heading leaves the column recognisable.
  EXPECT_EQ(normalize_mtr_header("Tcs Igst Amount (₹)"), "tcsigstamount");
}

// ---- the reader ----

TEST(MtrParse, RefusalsInTheirWords) {
  // The content is a whole file, header included, and the error is the complete message. In row
  // messages the header counts as row 1 and blank lines do not count: the date 18.04.2026 stands
  // on the fourth physical line, after a blank one, and is reported as row 3.
  struct Case {
    const char* name;
    std::string content;
    std::string error;
  };
  // The column list that follows this prefix is in snake_case and in the parser's own order. A
  // header that lists its columns backwards and lacks two of them still gets "sku, quantity".
  const std::string missing = "This doesn't look like an Amazon MTR export — missing required column(s): ";
  // The large amounts probe the signed 64-bit range in paise. 92233720368547758.07 is the largest
  // value and is accepted as a cell, but adding 0.01 within one invoice overflows the sum. The
  // negative value one paisa further out is refused as a cell, since its magnitude has no 64-bit
  // form. With a quantity of 0.001, the rate for a whole unit would be a thousand times the
  // taxable value, which overflows even though both cells are readable.
  const Case cases[] = {
      {"empty", "", "File is empty"},
      {"only blank lines", "\n  \r\n\t\n", "File is empty"},
      {"only a byte-order mark", "\xEF\xBB\xBF", "File is empty"},
      {"no sku or quantity, named in the required order",
       "Ship To State,Tax Exclusive Gross,Order Id,Invoice Date,Transaction Type\n", missing + "sku, quantity"},
      {"nothing recognised", "a,b\n1,2\n",
       missing + "transaction_type, invoice_date, order_id, sku, quantity, tax_exclusive_gross, ship_to_state"},
      {"no sku column",
       "Transaction Type,Invoice Date,Order Id,Quantity,Tax Exclusive Gross,Ship To State\n", missing + "sku"},
      {"a quantity that is no number", kHeader + "\nShipment,2024-04-01,O1,S1,two,100,GOA\n",
       "invalid decimal quantity: 'two'"},
      {"a comma that groups no digits in a TCS cell, which is not even kept",
       kHeader + ",Tcs Igst Amount\nShipment,2024-04-01,O1,S1,1,100,GOA,\"1,23,4.00\"\n",
       "invalid decimal amount: '1,23,4.00'"},
      {"a bad cell on a skipped row is not read", kHeader + "\nCancel,2024-04-01,O1,S1,two,x,GOA\nShipment,2024-04-01,O2,S,1,1.5x,G\n",
       "invalid decimal amount: '1.5x'"},
      {"an amount beyond 64 bits", kHeader + "\nShipment,2024-04-01,O1,S1,1,-92233720368547758.08,GOA\n",
       "invalid decimal amount: '-92233720368547758.08'"},
      {"a group whose sum leaves 64 bits",
       kHeader + ",Invoice Number\nShipment,2024-04-01,O1,S1,1,92233720368547758.07,GOA,INV-1\n"
                 "Shipment,2024-04-01,O1,S2,1,0.01,GOA,INV-1\n",
       "MTR amounts are too large to add up"},
      {"a date that cannot be read, on its row", kHeader + "\nShipment,2024-04-01,O1,S1,1,1,GOA\n\n"
                                                     "Shipment,18.04.2026,O2,S1,1,1,GOA\n",
       "Row 3: Unrecognised date '18.04.2026' (expected YYYY-MM-DD or DD-MM-YYYY)"},
      {"an impossible day", kHeader + "\nShipment,31-04-2026 10:00,O1,S1,1,1,GOA\n",
       "Row 2: Invalid day in date '31-04-2026'"},
      {"a credit note's date too", kHeader + ",Credit Note Date\nRefund,2024-04-01,O1,S1,1,1,GOA,someday\n",
       "Row 2: Unrecognised date 'someday' (expected YYYY-MM-DD or DD-MM-YYYY)"},
      {"a quote never closed", kHeader + "\nShipment,2024-04-01,O1,\"S1,1,1,GOA\n",
       "Row 2 has a quoted value with no closing quote"},
      {"a line rate that leaves 64 bits", kHeader + "\nShipment,2024-04-01,O1,S1,0.001,92233720368547758.07,GOA\n",
       "MTR amounts are too large to add up"},
  };
  // Compares the message in full, because the wording, the row number and the quoted cell are all
  // part of what is being checked.
  for (const Case& c : cases) EXPECT_EQ(error_of(parse_mtr_csv(c.content)), c.error) << c.name;
}

TEST(MtrParse, ByteOrderMarkCrlfAndBlankLinesChangeNothing) {
  const std::string plain = mtr_fixture("b2c.csv");
  std::string crlf;
  // Rewrites each line feed as a carriage return and line feed and copies the other characters
  // unchanged, so the two texts differ in their line ends alone.
  for (char c : plain) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // The last variant puts a blank CR LF line between the byte-order mark and the header, so the
  // mark has to be removed before blank lines are passed over.
  const std::string variants[] = {"\xEF\xBB\xBF" + plain, crlf, "\n\n" + plain + "\n\n", "\xEF\xBB\xBF\r\n" + crlf};
  const auto base = parse_mtr_csv(plain);
  // The plain file is the yardstick for the variants, so the test stops here if it cannot be read.
  ASSERT_TRUE(base) << base.error().message();
  for (const std::string& v : variants) {
    const auto other = parse_mtr_csv(v);
    ASSERT_TRUE(other) << other.error().message();
    // Blank lines taken for rows would show up here, because the total also covers rows that
    // produce no record.
    EXPECT_EQ(other->total_rows, base->total_rows);
    // Has to stop the test on a mismatch, since the loop below indexes both lists by the length of
    // the base list.
    ASSERT_EQ(other->records.size(), base->records.size());
    for (size_t i = 0; i < base->records.size(); ++i) {
      EXPECT_EQ(other->records[i].credit_note_date, base->records[i].credit_note_date);
      // The group key is built from the file's kind and the invoice, credit-note or order number,
      // so one comparison covers several cells and the header reading too.
      EXPECT_EQ(mtr_group_key(other->records[i]), mtr_group_key(base->records[i]));
    }
  }
}

TEST(MtrParse, TransactionTypesAreCountedExactly) {
  // Five data rows with a blank line among them. The fourth type differs from "Shipment" only in
  // its first letter's case and the fifth is empty, and both must land in the unknown count.
  const std::string text = kHeader + "\nShipment,2024-04-01,O1,S,1,1,G\nRefund,2024-04-01,O2,S,1,1,G\n\nCancel,2024-04-01,O3,S,1,1,G\n"
                                     "shipment,2024-04-01,O4,S,1,1,G\n,2024-04-01,O5,S,1,1,G\n";
  const auto parsed = parse_mtr_csv(text);
  ASSERT_TRUE(parsed) << parsed.error().message();
  EXPECT_EQ(parsed->records.size(), 2u);
  EXPECT_EQ(parsed->records[0].transaction_type, "Shipment");
  EXPECT_EQ(parsed->records[1].transaction_type, "Refund");
  // The counts have to add up: 2 records, 1 cancelled and 2 of unknown type make 5. The blank line
  // is not a row.
  EXPECT_EQ(parsed->total_rows, 5);
  EXPECT_EQ(parsed->skipped_cancel, 1);
  EXPECT_EQ(parsed->skipped_unknown_type, 2);
}

TEST(MtrParse, CellsTakeTheirValuesAndDefaults) {
  // The extra header text starts with a comma because it is appended directly to the required
  // columns. The row supplies its cells in that combined order, and the check receives the one
  // record it produces.
  struct Case {
    const char* name;
    std::string header_extra;
    std::string row;
    std::function<void(const MtrRecord&)> check;
  };
  // Money is counted in paise and Quantity in thousandths of a unit. So -118.00 becomes
  // Money(11800) once the sign is dropped, and a quantity of 2 becomes Quantity(2000).
  const Case cases[] = {
      {"a refund's negative amounts are kept as magnitudes", ",Cgst Tax,Invoice Amount",
       "Refund,2024-04-01,O,S,-1,-118.00,G,-9.00,-127.00",
       [](const MtrRecord& r) {
         EXPECT_EQ(r.taxable, Money(11800));
         EXPECT_EQ(r.cgst, Money(900));
         EXPECT_EQ(r.invoice_amount, Money(12700));
         EXPECT_EQ(r.quantity, Quantity(1000));
       }},
      // A grouped amount, which every other import reads, refused the file.
      {"amounts and quantities in digit groups", ",Cgst Tax,Invoice Amount,Tcs Igst Amount",
       "Shipment,2024-04-01,O,S,\"1,200\",\"1,120.00\",G,\"1,00,800.50\",\"1,321.60\",\"11.20\"",
       [](const MtrRecord& r) {
         // "1,200" is twelve hundred units, which makes 1,200,000 thousandths. The comma groups
         // digits and must not be read as a decimal point.
         EXPECT_EQ(r.quantity, Quantity(1200000));
         EXPECT_EQ(r.taxable, Money(112000));
         // "1,00,800.50" uses Indian grouping, with two digits between the commas. It stands for
         // 100800.50 rupees, or 10080050 paise.
         EXPECT_EQ(r.cgst, Money(10080050));
         EXPECT_EQ(r.invoice_amount, Money(132160));
       }},
      {"blank quantity is one unit", "", "Shipment,2024-04-01,O,S,,1,G",
       [](const MtrRecord& r) { EXPECT_EQ(r.quantity, Quantity(1000)); }},
      {"quantity 2", "", "Shipment,2024-04-01,O,S,2,1,G", [](const MtrRecord& r) { EXPECT_EQ(r.quantity, Quantity(2000)); }},
      {"quantity 0 stays 0", "", "Shipment,2024-04-01,O,S,0,1,G", [](const MtrRecord& r) { EXPECT_EQ(r.quantity, Quantity(0)); }},
      {"a short row reads its missing cells as blank", ",Hsn/sac,Item Description,Bill To State", "Shipment,2024-04-01,O,S",
       [](const MtrRecord& r) {
         // A missing quantity defaults to one unit while a missing amount defaults to zero. A
         // quantity written as 0 is a different case and stays 0.
         EXPECT_EQ(r.quantity, Quantity(1000));
         EXPECT_EQ(r.taxable, Money(0));
         EXPECT_EQ(r.hsn, "0000");
         EXPECT_EQ(r.item_description, "Unnamed item");
         EXPECT_EQ(r.ship_to_state, "Unknown");
         EXPECT_EQ(r.bill_to_state, "");  // the ship-to cell as read, not "Unknown"
       }},
      {"bill-to state falls back to the ship-to cell", ",Bill To State", "Shipment,2024-04-01,O,S,1,1,GOA,",
       [](const MtrRecord& r) { EXPECT_EQ(r.bill_to_state, "GOA"); }},
      {"the leftmost of two alike headers wins", ",SKU", "Shipment,2024-04-01,O,LEFT,1,1,G,RIGHT",
       [](const MtrRecord& r) { EXPECT_EQ(r.sku, "LEFT"); }},
      {"HSN/SAC is hsn", ",HSN/SAC", "Shipment,2024-04-01,O,S,1,1,G,8471", [](const MtrRecord& r) { EXPECT_EQ(r.hsn, "8471"); }},
      {"no-break spaces around a SKU go", "", "Shipment,2024-04-01,O," + kNbsp + "SKU-9" + kNbsp + ",1,1,G",
       [](const MtrRecord& r) { EXPECT_EQ(r.sku, "SKU-9"); }},
      {"a quoted SKU with a comma and a doubled quote", "", "Shipment,2024-04-01,O,\"SKU \"\"9\"\", blue\",1,1,G",
       [](const MtrRecord& r) { EXPECT_EQ(r.sku, "SKU \"9\", blue"); }},
      // 18-04-2026 was kept as written and its group failed at posting.
      {"a day-first date is the Indian date it is", "", "Shipment,18-04-2026,O,S,1,1,G",
       [](const MtrRecord& r) { EXPECT_EQ(r.invoice_date, "2026-04-18"); }},
      {"a day-first date and time", ",Credit Note Date", "Refund,18/04/2026 10:15,O,S,1,1,G,02-05-2026 09:00:00",
       [](const MtrRecord& r) {
         EXPECT_EQ(r.invoice_date, "2026-04-18");
         // The second of May settles the order of day and month. 18/04 could not be read month
         // first at all, whereas 02-05 would quietly become 5 February if the parts were swapped.
         EXPECT_EQ(r.credit_note_date, "2026-05-02");
       }},
      {"a year-first date and time keeps the date", "", "Shipment,2024-05-02 14:20:00,O,S,1,1,G",
       [](const MtrRecord& r) { EXPECT_EQ(r.invoice_date, "2024-05-02"); }},
      {"a blank date stays blank", "", "Shipment,,O,S,1,1,G", [](const MtrRecord& r) { EXPECT_EQ(r.invoice_date, ""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parse_mtr_csv(kHeader + c.header_extra + "\n" + c.row + "\n");
    ASSERT_TRUE(parsed) << parsed.error().message();
    // The check looks at the first record, so the row must have produced exactly one before it
    // runs.
    ASSERT_EQ(parsed->records.size(), 1u);
    c.check(parsed->records[0]);
  }
}

TEST(MtrParse, KindIsB2bOnlyWithBothBuyerNameAndGstinColumns) {
  // The same cells go under each header, so a difference in kind can come only from the column
  // names. The trailing x and y fill the two appended columns.
  const std::string row = "\nShipment,2024-04-01,O,S,1,1,G,x,y\n";
  // Both columns must be present, though letter case and punctuation in their names do not matter.
  // "Buyer Gstin" does not stand in for the bill-to column, and that file stays B2C.
  const std::pair<std::string, std::string> cases[] = {
      {",Buyer Name,Customer Bill To Gstid", "B2B"},
      {",BUYER_NAME,customer-bill-to-gstid", "B2B"},
      {",Buyer Name,Buyer Gstin", "B2C"},
      {",Buyer Name,Other", "B2C"},
  };
  for (const auto& [extra, kind] : cases) {
    const auto parsed = parse_mtr_csv(kHeader + extra + row);
    ASSERT_TRUE(parsed) << parsed.error().message();
    EXPECT_EQ(parsed->records.at(0).source_kind, kind) << extra;
  }
}

// ---- the grouping ----

struct ExpectedLine {
  // The SKU when there is one, otherwise the ASIN, otherwise the HSN code and description joined
  // by a hyphen, as in "9403-Shoe Rack".
  std::string mapping_key;
  int64_t quantity;
  int64_t taxable;
  // Paise for one whole unit, not for the line: 80000 paise over 2000 thousandths gives 40000.
  int64_t rate;
};

// Expected values are plain integers in paise so the tables stay short. They are filled by
// position, so reordering the fields means reordering each table entry as well.
struct ExpectedGroup {
  std::string key, kind, number, date, state, nature;
  // Held apart from the key's prefix, because a group from a B2B file may have no buyer GSTIN.
  // INV-B2B-003 has the prefix "B2B::" and yet is false here.
  bool is_b2b;
  std::string buyer_name, buyer_gstin;
  int64_t taxable, cgst, sgst, igst, invoice_amount;
  std::vector<ExpectedLine> lines;
};

// Compares groups by position, so their order is checked along with their contents. It returns
// void because the ASSERT macros need that, and a failed ASSERT leaves this helper but not the
// test that called it.
void expect_groups(const std::vector<MtrGroup>& groups, const std::vector<ExpectedGroup>& expected) {
  ASSERT_EQ(groups.size(), expected.size());
  for (size_t i = 0; i < groups.size(); ++i) {
    const MtrGroup& g = groups[i];
    const ExpectedGroup& e = expected[i];
    SCOPED_TRACE(e.key);
    EXPECT_EQ(g.group_key, e.key);
    EXPECT_EQ(g.voucher_kind, e.kind);
    EXPECT_EQ(g.voucher_number, e.number);
    EXPECT_EQ(g.voucher_date, e.date);
    EXPECT_EQ(g.state, e.state);
    EXPECT_EQ(g.gst_nature, e.nature);
    EXPECT_EQ(g.is_b2b, e.is_b2b);
    EXPECT_EQ(g.buyer_name, e.buyer_name);
    EXPECT_EQ(g.buyer_gstin, e.buyer_gstin);
    EXPECT_EQ(g.taxable, Money(e.taxable));
    EXPECT_EQ(g.cgst, Money(e.cgst));
    EXPECT_EQ(g.sgst, Money(e.sgst));
    EXPECT_EQ(g.igst, Money(e.igst));
    EXPECT_EQ(g.invoice_amount, Money(e.invoice_amount));
    ASSERT_EQ(g.lines.size(), e.lines.size());
    for (size_t j = 0; j < e.lines.size(); ++j) {
      EXPECT_EQ(g.lines[j].mapping_key, e.lines[j].mapping_key);
      EXPECT_EQ(g.lines[j].quantity, Quantity(e.lines[j].quantity));
      EXPECT_EQ(g.lines[j].taxable, Money(e.lines[j].taxable));
      EXPECT_EQ(g.lines[j].rate, Money(e.lines[j].rate));
    }
  }
}

TEST(MtrGrouping, B2cFileGroupsByInvoiceCreditNoteAndOrder) {
  const auto parsed = parse_mtr_csv(mtr_fixture("b2c.csv"));
  ASSERT_TRUE(parsed) << parsed.error().message();
  // Of the 6 rows 1 is cancelled. The remaining 5 records are the 5 lines spread over the four
  // groups below.
  EXPECT_EQ(parsed->total_rows, 6);
  EXPECT_EQ(parsed->skipped_cancel, 1);
  EXPECT_EQ(parsed->skipped_unknown_type, 0);
  // The description contains a comma, so it comes through whole only if its quoted cell was read
  // as one.
  EXPECT_EQ(parsed->records.at(0).item_description, "Steel Water Bottle, 1 L");
  const auto groups = build_mtr_voucher_groups(parsed->records);
  ASSERT_TRUE(groups);
  // The first invoice adds up two lines: 50000 and 80000 give 130000 taxable, and with 11700 of
  // each half tax the invoice is 153400. The second has only IGST, 27000 on 150000, and is
  // therefore interstate. The last sale has no invoice number and takes the order id for both its
  // key and its voucher number.
  expect_groups(*groups,
                {
                    {"B2C::INV-B2C-001", "SALES", "INV-B2C-001", "2024-04-05", "MAHARASHTRA", "Intrastate", false, "",
                     "", 130000, 11700, 11700, 0, 153400,
                     {{"BOTTLE-1L", 1000, 50000, 50000}, {"LUNCH-BOX", 2000, 80000, 40000}}},
                    {"B2C::INV-B2C-002", "SALES", "INV-B2C-002", "2024-04-06", "KARNATAKA", "Interstate", false, "",
                     "", 150000, 0, 0, 27000, 177000, {{"BOTTLE-1L", 3000, 150000, 50000}}},
                    {"B2C::CN-B2C-001", "CREDIT_NOTE", "CN-B2C-001", "2024-04-10", "MAHARASHTRA", "Intrastate", false,
                     "", "", 50000, 4500, 4500, 0, 59000, {{"BOTTLE-1L", 1000, 50000, 50000}}},
                    {"B2C::404-1111111-0000004", "SALES", "404-1111111-0000004", "2024-04-07", "MAHARASHTRA",
                     "Intrastate", false, "", "", 100000, 9000, 9000, 0, 118000, {{"9403-Shoe Rack", 1000, 100000, 100000}}},
                });
}

TEST(MtrGrouping, B2bFileUsesTheBuyersStateOnlyWithAGstin) {
  const auto parsed = parse_mtr_csv(mtr_fixture("b2b.csv"));
  ASSERT_TRUE(parsed) << parsed.error().message();
  // Six rows less the two skipped ones leave four records, and each becomes a group of its own
  // with a single line.
  EXPECT_EQ(parsed->total_rows, 6);
  EXPECT_EQ(parsed->skipped_cancel, 0);
  EXPECT_EQ(parsed->skipped_unknown_type, 2);  // "shipment" and "FreeReplacement"
  const auto groups = build_mtr_voucher_groups(parsed->records);
  ASSERT_TRUE(groups);
  // The refund without a credit-note number is a credit note against its
  // invoice, not a fifth lamp added to the sale.
  expect_groups(*groups,
                {
                    {"B2B::INV-B2B-001", "SALES", "INV-B2B-001", "2024-05-02", "MAHARASHTRA", "Intrastate", true,
                     "Sharma Traders Pvt Ltd", "27AAACS1234A1Z5", 200000, 18000, 18000, 0, 236000,
                     {{"DESK-LAMP", 4000, 200000, 50000}}},
                    {"B2B::INV-B2B-002", "SALES", "INV-B2B-002", "2024-05-03", "KARNATAKA", "Interstate", true, "",
                     "29AABCK5678B1Z2", 3000000, 0, 0, 540000, 3540000, {{"CHAIR-STD", 10000, 3000000, 300000}}},
                    {"B2B::INV-B2B-003", "SALES", "INV-B2B-003", "2024-05-03", "MAHARASHTRA", "Intrastate", false,
                     "Walk-in Buyer", "", 50000, 4500, 4500, 0, 59000, {{"DESK-LAMP", 1000, 50000, 50000}}},
                    {"B2B::INV-B2B-001::REFUND", "CREDIT_NOTE", "INV-B2B-001", "2024-05-06", "MAHARASHTRA",
                     "Intrastate", true, "Sharma Traders Pvt Ltd", "27AAACS1234A1Z5", 50000, 4500, 4500, 0, 59000,
                     {{"DESK-LAMP", 1000, 50000, 50000}}},
                });
}

// Builds a record directly, without the parser, so the grouping is tested alone. It fills in the
// defaults the parser gives blank HSN and description cells, and the order id "ORD" serves as the
// fallback when the invoice number is empty.
MtrRecord record(std::string type, std::string invoice, std::function<void(MtrRecord&)> edit = {}) {
  MtrRecord r;
  r.source_kind = "B2C";
  r.transaction_type = std::move(type);
  r.invoice_number = std::move(invoice);
  r.order_id = "ORD";
  r.hsn = "0000";
  r.item_description = "Unnamed item";
  // Runs last so a case can override any default. The test for an empty function is needed because
  // calling one throws.
  if (edit) edit(r);
  return r;
}

TEST(MtrGrouping, KeysDatesRatesAndNature) {
  struct Case {
    const char* name;
    MtrRecord r;
    std::function<void(const MtrGroup&)> check;
  };
  // Voucher dates are cut to ten bytes, which turns 2024-06-01T10:00:00 into 2024-06-01. In the
  // Devanagari case the three-byte digit begins at the tenth byte, so the cut moves back to nine
  // bytes and keeps the text valid UTF-8. For rates, 100 paise over 3 units gives 33, and a zero
  // quantity takes the taxable value because there is nothing to divide by.
  const Case cases[] = {
      {"no sku, asin, hsn or description", record("Shipment", "I"),
       [](const MtrGroup& g) { EXPECT_EQ(g.lines[0].mapping_key, "0000-Unnamed item"); }},
      {"asin when there is no sku", record("Shipment", "I", [](MtrRecord& r) { r.asin = "B0X"; }),
       [](const MtrGroup& g) { EXPECT_EQ(g.lines[0].mapping_key, "B0X"); }},
      {"a sale without invoice number is keyed by its order", record("Shipment", ""),
       [](const MtrGroup& g) { EXPECT_EQ(g.group_key, "B2C::ORD"); }},
      {"a refund without credit note is a credit note against the invoice", record("Refund", "I"),
       [](const MtrGroup& g) {
         // The suffix keeps the refund out of the sale's group, although both carry the same
         // invoice number.
         EXPECT_EQ(g.group_key, "B2C::I::REFUND");
         EXPECT_EQ(g.voucher_kind, "CREDIT_NOTE");
         EXPECT_EQ(g.voucher_number, "I");
         // Names the sale being refunded, which remains the invoice even when the refund has its
         // own credit-note number.
         EXPECT_EQ(g.sale_number, "I");
       }},
      {"a sale names no sale", record("Shipment", "I"), [](const MtrGroup& g) { EXPECT_EQ(g.sale_number, ""); }},
      {"a refund without invoice number names its order's sale", record("Refund", ""),
       [](const MtrGroup& g) { EXPECT_EQ(g.sale_number, "ORD"); }},
      {"a refund's date is its credit note's",
       record("Refund", "I", [](MtrRecord& r) { r.credit_note_no = "CN"; r.credit_note_date = "2024-06-01T10:00:00"; r.invoice_date = "2024-05-01"; }),
       [](const MtrGroup& g) {
         EXPECT_EQ(g.group_key, "B2C::CN");
         EXPECT_EQ(g.voucher_date, "2024-06-01");
         EXPECT_EQ(g.sale_number, "I");
       }},
      {"a short date is kept whole", record("Shipment", "I", [](MtrRecord& r) { r.invoice_date = "1/4/24"; }),
       [](const MtrGroup& g) { EXPECT_EQ(g.voucher_date, "1/4/24"); }},
      {"a cut inside a character backs off to its start",
       record("Shipment", "I", [](MtrRecord& r) { r.invoice_date = "2024-04-0\xE0\xA5\xA7 x"; }),
       [](const MtrGroup& g) { EXPECT_EQ(g.voucher_date, "2024-04-0"); }},
      {"one paisa of IGST is interstate", record("Shipment", "I", [](MtrRecord& r) { r.igst = Money(1); }),
       [](const MtrGroup& g) { EXPECT_EQ(g.gst_nature, "Interstate"); }},
      {"quantity 0 rates at the taxable value",
       record("Shipment", "I", [](MtrRecord& r) { r.quantity = Quantity(0); r.taxable = Money(12345); }),
       [](const MtrGroup& g) { EXPECT_EQ(g.lines[0].rate, Money(12345)); }},
      {"the rate truncates", record("Shipment", "I", [](MtrRecord& r) { r.quantity = Quantity(3000); r.taxable = Money(100); }),
       [](const MtrGroup& g) { EXPECT_EQ(g.lines[0].rate, Money(33)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case groups a single record, so the group and its first line depend on that record
    // alone.
    const auto groups = build_mtr_voucher_groups({c.r});
    ASSERT_TRUE(groups);
    ASSERT_EQ(groups->size(), 1u);
    c.check(groups->front());
  }
}

// A shipment of two and a refund of one of invoice KA-B2C-050 once made one
// sales group of three units; the refund is now its own credit note.
TEST(MtrGrouping, ARefundNeverAddsToItsSale) {
  const auto two = [](MtrRecord& r) {
    r.quantity = Quantity(2000);
    r.taxable = Money(20000);
  };
  const auto one = [](MtrRecord& r) { r.taxable = Money(10000); };
  // The refunds differ from the sale only in type, quantity and amount, so the type is what has to
  // separate them.
  const auto groups = build_mtr_voucher_groups(
      {record("Shipment", "KA-B2C-050", two), record("Refund", "KA-B2C-050", one), record("Refund", "KA-B2C-050", one)});
  ASSERT_TRUE(groups);
  ASSERT_EQ(groups->size(), 2u);
  EXPECT_EQ((*groups)[0].group_key, "B2C::KA-B2C-050");
  EXPECT_EQ((*groups)[0].voucher_kind, "SALES");
  EXPECT_EQ((*groups)[0].taxable, Money(20000));
  EXPECT_EQ((*groups)[0].lines.size(), 1u);
  EXPECT_EQ((*groups)[1].group_key, "B2C::KA-B2C-050::REFUND");
  EXPECT_EQ((*groups)[1].voucher_kind, "CREDIT_NOTE");
  EXPECT_EQ((*groups)[1].voucher_number, "KA-B2C-050");
  // Two refunds of 10000 each. The total happens to equal the sale's, so the kind and key checked
  // above are what tell the two groups apart.
  EXPECT_EQ((*groups)[1].taxable, Money(20000));
  // Both refunds share a mapping key but stay separate lines; grouping adds up the voucher totals
  // and does not merge lines.
  EXPECT_EQ((*groups)[1].lines.size(), 2u);
}

TEST(MtrGrouping, GroupsKeepFirstSeenOrderAndPassOverOtherTypes) {
  // The parser already leaves out cancelled rows, so this one is passed in directly to show that
  // the grouping makes no group for it either. The second B arrives after A and must join the
  // group opened first.
  const auto groups = build_mtr_voucher_groups(
      {record("Shipment", "B"), record("Cancel", "Z"), record("Shipment", "A"), record("Shipment", "B")});
  ASSERT_TRUE(groups);
  ASSERT_EQ(groups->size(), 2u);
  EXPECT_EQ((*groups)[0].group_key, "B2C::B");
  EXPECT_EQ((*groups)[0].lines.size(), 2u);
  EXPECT_EQ((*groups)[1].group_key, "B2C::A");
}

}  // namespace
}  // namespace korva::testing
