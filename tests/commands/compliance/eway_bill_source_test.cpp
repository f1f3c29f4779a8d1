// The e-Way Bill source document from the books, and the checks on a
// request: every message in check order, the vehicle number and PIN code
// rules as tables, the JSON forms a gateway receives, and the reading of
// the transport details as the commands receive them.
#include "commands/compliance/eway_bill_source.h"

#include <gtest/gtest.h>

#include "codec/field_codec.h"
#include "support/books_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// One posting of a test voucher. The ledger is either a ledger's name or its id, and the amounts
// are whole paise, with the side that isn't used left at 0.
struct Entry {
  std::string ledger;
  int64_t debit = 0;
  int64_t credit = 0;
};

class EwayBillSource : public BooksTest {
 protected:
  // The base fixture has to run first, because adding ledgers and updating them need its company
  // database. The customer's GSTIN and state are written straight into its row after the ledger is
  // added.
  void SetUp() override {
    BooksTest::SetUp();
    customer = add_ledger("Kaveri Stores");
    exec("UPDATE ledgers SET gstin = '27AAACR5055K1Z5', state = 'Maharashtra' WHERE id = ?1", {customer});
    supplier = add_ledger("Nilgiri Estates", "Sundry Creditors");
  }

  // Writes the voucher row and then its entries directly by SQL, so no posting rule stands in the
  // way: a test can store a draft, a cancelled voucher or entries that don't balance. The date and
  // the place of supply are the same for any voucher made here, and the tests compare against
  // them.
  std::string voucher(const std::string& type, const std::string& number, const std::vector<Entry>& entries,
                      const std::string& status = "POSTED") {
    const std::string id = new_uuid_v4();
    exec("INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date,"
         " status, place_of_supply, created_at, updated_at) VALUES (?1, ?2, 'fy', ?3, ?4, '2024-05-10', ?5,"
         " 'Maharashtra', ?6, ?6)",
         {id, company_id, type, number, status, now_rfc3339()});
    for (size_t i = 0; i < entries.size(); ++i) {
      // A built-in ledger such as "Sales" is found by name. The members customer and supplier hold
      // ids, which match no name, so the lookup gives nothing and the id itself is used.
      const std::string ledger = text("SELECT id FROM ledgers WHERE name = ?1", {entries[i].ledger})
                                     .value_or(entries[i].ledger);
      add_entry(id, ledger, entries[i].debit, entries[i].credit, std::nullopt, static_cast<int>(i));
    }
    return id;
  }

  // A sale within the state with CGST and SGST at 9% each: 100000 taxable gives 9000 twice and a
  // customer debit of 118000. The division rounds down, but the debit is built from the rounded
  // tax, so the entries still balance: 105 gives 9 twice and a debit of 123. A test that makes
  // several sales passes its own numbers.
  std::string sale(int64_t taxable = 100000, const std::string& status = "POSTED",
                   const std::string& number = "SI/1") {
    const int64_t tax = taxable * 9 / 100;
    return voucher("SALES", number,
                   {{customer, taxable + 2 * tax, 0}, {"Sales", 0, taxable}, {"Output CGST", 0, tax},
                    {"Output SGST", 0, tax}},
                   status);
  }

  Result<EwayBillSourceDocument> load(const std::string& voucher_id) {
    return load_eway_bill_source_document(company_db(), voucher_id);
  }

  // Ledger ids filled by SetUp, usable as the ledger of an Entry.
  std::string customer, supplier;
};

// The document's value is the whole invoice with its tax, not the taxable amount.
TEST_F(EwayBillSource, SalesAndPurchaseVouchersGiveTheirRegisterRow) {
  const std::string sale_id = sale();
  const auto doc = load(sale_id);
  ASSERT_TRUE(doc.has_value()) << doc.error().debug();
  EXPECT_EQ(doc->source_voucher_id, sale_id);
  EXPECT_EQ(doc->document_number, "SI/1");
  EXPECT_EQ(doc->document_date, "2024-05-10");
  EXPECT_EQ(doc->total_value_paise.paise(), 118000);
  EXPECT_EQ(doc->place_of_supply, "Maharashtra");

  // On a purchase the party stands on the credit side: 50000 of goods and 9000 of IGST make the
  // supplier's 59000, which is the value expected below.
  const std::string purchase_id =
      voucher("PURCHASE", "PI/7", {{"Purchase", 50000, 0}, {"Input IGST", 9000, 0}, {supplier, 0, 59000}});
  const auto bought = load(purchase_id);
  ASSERT_TRUE(bought.has_value()) << bought.error().debug();
  EXPECT_EQ(bought->document_number, "PI/7");
  EXPECT_EQ(bought->total_value_paise.paise(), 59000);
}

// A draft and a cancelled voucher get the same answer as an unknown id. The credit note is posted,
// so it's refused for its type, and the cash sale is a posted sales voucher, so only its absence
// from the register is left to refuse it.
TEST_F(EwayBillSource, RefusalsOfTheLoad) {
  const std::string draft = sale(100000, "DRAFT", "SI/D");
  const std::string cancelled = sale(100000, "CANCELLED", "SI/C");
  const std::string credit_note =
      voucher("CREDIT_NOTE", "CN/1", {{customer, 0, 11800}, {"Sales", 10000, 0}, {"Output IGST", 1800, 0}});
  // A sales voucher with no debit line has no party and is not in the register.
  const std::string cash_sale = voucher("SALES", "SI/2", {{"Sales", 0, 1000}});
  const struct {
    std::string voucher_id;
    std::string message;
  } cases[] = {
      {"no-such-voucher", "Posted voucher not found"},
      {draft, "Posted voucher not found"},
      {cancelled, "Posted voucher not found"},
      {credit_note, "e-Way Bill is only supported for Sales/Purchase, not CREDIT_NOTE"},
      {cash_sale, "Voucher not found in GST register"},
  };
  for (const auto& c : cases) {
    const auto doc = load(c.voucher_id);
    // The assertion ends the test if a case loads after all, since reading the error below needs a
    // failed result.
    ASSERT_FALSE(doc.has_value()) << c.voucher_id;
    EXPECT_EQ(doc.error().message(), c.message) << c.voucher_id;
  }
}

// A request that passes as it stands, so a test that changes one field knows where a problem comes
// from. The supply type, document type and transporter fields stay unset, which shows that they're
// optional.
TransportDetailsInput good_transport() {
  TransportDetailsInput t;
  t.dispatch_from = "Bengaluru";
  t.ship_to = "Pune";
  t.transport_mode = "ROAD";
  t.vehicle_number = "KA01AB1234";
  t.from_pincode = "560001";
  t.to_pincode = "411001";
  t.distance_km = 840;
  return t;
}

// The values go by position: voucher id, document number, date, total value and place of supply.
EwayBillSourceDocument good_document() { return {"v1", "SI/1", "2024-05-10", Money(118000), "Maharashtra"}; }

TEST_F(EwayBillSource, ChecksReportEveryProblemInCheckOrder) {
  EXPECT_TRUE(validate_eway_bill_request(good_document(), good_transport()).empty());

  // A blank document number and no transport mode, nothing else wrong.
  EwayBillSourceDocument doc = good_document();
  // A number made only of a space and a tab counts as missing. This document keeps its blank
  // number for the second half of the test, where it gives the first message.
  doc.document_number = " \t";
  TransportDetailsInput t = good_transport();
  t.transport_mode.reset();
  EXPECT_EQ(validate_eway_bill_request(doc, t),
            (std::vector<std::string>{"Document number is missing", "Transport Mode is required"}));

  // Everything wrong at once.
  doc.total_value_paise = Money(0);
  // Starts from an empty input, not from the good one, so Ship To is absent while Dispatch From is
  // only blank; both are reported as required. The distance is absent too and gives no message.
  TransportDetailsInput bad;
  bad.dispatch_from = "   ";
  // Codes are compared exactly: lower case is refused here, and so is the leading space of the
  // supply type below.
  bad.transport_mode = "road";
  bad.supply_type = " OUTWARD";
  bad.document_type = "inv";
  bad.vehicle_number = "KA-01-AB-1234";
  bad.from_pincode = "56000";
  // The fifth character is the letter O, so the length of six is right and only the digit rule can
  // refuse it.
  bad.to_pincode = "4110O1";
  // Comparing whole vectors fixes the order and the number of messages: one bad field doesn't hide
  // the next, and none is reported twice.
  EXPECT_EQ(validate_eway_bill_request(doc, bad),
            (std::vector<std::string>{
                "Document number is missing",
                "Document value must be greater than zero",
                "Dispatch From is required",
                "Ship To is required",
                "Transport Mode 'road' is not a recognized code (ROAD, RAIL, AIR, SHIP)",
                "Supply Type ' OUTWARD' is not a recognized code (OUTWARD, INWARD)",
                "Document Type 'inv' is not a recognized code (INV, BIL, CHL, OTH)",
                "Vehicle number 'KA-01-AB-1234' does not look like a valid registration number",
                "From Pincode must be 6 digits",
                "To Pincode must be 6 digits",
            }));
}

// Empty and blank aren't the same for a code: an empty transport mode is "required", while two
// spaces are an unknown code quoted back. Vehicle numbers and PIN codes are trimmed before the
// check, and a vehicle number may be in lower case. Lengths of 8 and 11 pass, 6 and 12 don't. An
// empty vehicle number counts as not given, but one of blanks only is refused.
TEST_F(EwayBillSource, FieldRulesAsATable) {
  // Each case changes one field of a good request; an empty expectation
  // means the request passes.
  const struct {
    const char* name;
    // Takes the transport first and the document second; a case leaves the one it doesn't change
    // unnamed.
    std::function<void(TransportDetailsInput&, EwayBillSourceDocument&)> change;
    std::string message;
  } cases[] = {
      {"one paisa passes", [](auto&, auto& d) { d.total_value_paise = Money(1); }, ""},
      {"negative value", [](auto&, auto& d) { d.total_value_paise = Money(-5); },
       "Document value must be greater than zero"},
      {"empty mode", [](auto& t, auto&) { t.transport_mode = ""; }, "Transport Mode is required"},
      {"blank mode", [](auto& t, auto&) { t.transport_mode = "  "; },
       "Transport Mode '  ' is not a recognized code (ROAD, RAIL, AIR, SHIP)"},
      {"ship", [](auto& t, auto&) { t.transport_mode = "SHIP"; }, ""},
      {"empty supply type", [](auto& t, auto&) { t.supply_type = ""; }, ""},
      {"inward", [](auto& t, auto&) { t.supply_type = "INWARD"; }, ""},
      {"empty document type", [](auto& t, auto&) { t.document_type = ""; }, ""},
      {"challan", [](auto& t, auto&) { t.document_type = "CHL"; }, ""},
      {"lower-case vehicle", [](auto& t, auto&) { t.vehicle_number = "ka01ab1234"; }, ""},
      {"vehicle with blanks", [](auto& t, auto&) { t.vehicle_number = " KA01AB1234 "; }, ""},
      {"eight characters", [](auto& t, auto&) { t.vehicle_number = "KA01A123"; }, ""},
      {"eleven characters", [](auto& t, auto&) { t.vehicle_number = "KA01AB12345"; }, ""},
      {"hyphens", [](auto& t, auto&) { t.vehicle_number = "KA-01-AB-1234"; },
       "Vehicle number 'KA-01-AB-1234' does not look like a valid registration number"},
      {"no digit", [](auto& t, auto&) { t.vehicle_number = "KAABCDEF"; },
       "Vehicle number 'KAABCDEF' does not look like a valid registration number"},
      {"digit first", [](auto& t, auto&) { t.vehicle_number = "1A01AB1234"; },
       "Vehicle number '1A01AB1234' does not look like a valid registration number"},
      {"six characters", [](auto& t, auto&) { t.vehicle_number = "KA0123"; },
       "Vehicle number 'KA0123' does not look like a valid registration number"},
      {"twelve characters", [](auto& t, auto&) { t.vehicle_number = "KA01AB123456"; },
       "Vehicle number 'KA01AB123456' does not look like a valid registration number"},
      {"only blanks", [](auto& t, auto&) { t.vehicle_number = "   "; },
       "Vehicle number '   ' does not look like a valid registration number"},
      {"empty vehicle", [](auto& t, auto&) { t.vehicle_number = ""; }, ""},
      {"pin with blanks", [](auto& t, auto&) { t.from_pincode = " 560001 "; }, ""},
      {"pin of seven", [](auto& t, auto&) { t.from_pincode = "5600011"; }, "From Pincode must be 6 digits"},
      {"empty pin", [](auto& t, auto&) { t.to_pincode = ""; }, ""},
      {"pin with a letter O", [](auto& t, auto&) { t.to_pincode = "4110O1"; }, "To Pincode must be 6 digits"},
      {"blank ship-to", [](auto& t, auto&) { t.ship_to = " "; }, "Ship To is required"},
      // Neither the distance nor the transporter is looked at here.
      {"no distance", [](auto& t, auto&) { t.distance_km.reset(); }, ""},
      {"negative distance", [](auto& t, auto&) { t.distance_km = -3; }, ""},
  };
  for (const auto& c : cases) {
    // Fresh copies for each case, so that a change made by one row of the table can't reach the
    // next.
    TransportDetailsInput t = good_transport();
    EwayBillSourceDocument d = good_document();
    c.change(t, d);
    const auto problems = validate_eway_bill_request(d, t);
    // A passing case that fails prints its first problem; the others must give exactly one
    // message, so a side effect on another field would show too.
    if (c.message.empty())
      EXPECT_TRUE(problems.empty()) << c.name << ": " << (problems.empty() ? "" : problems.front());
    else
      EXPECT_EQ(problems, std::vector<std::string>{c.message}) << c.name;
  }
}

// Absent values are written as null and not left out, so a receiver finds the same keys in any
// request. The comparison is on the dumped text, which also fixes the alphabetical key order and
// the value as an integer of paise.
TEST_F(EwayBillSource, JsonFormsHaveEveryMemberInKeyOrder) {
  EXPECT_EQ(serialize_eway_bill_source_document({"v1", "SI/1", "2024-05-10", Money(118000), std::nullopt}).dump(),
            R"({"document_date":"2024-05-10","document_number":"SI/1","place_of_supply":null,)"
            R"("source_voucher_id":"v1","total_value_paise":118000})");
  TransportDetailsInput t;
  // The check accepts this spelling, but the serializer passes it on as typed, with its blanks and
  // lower case: trimming belongs to the check alone.
  t.vehicle_number = " ka01ab1234 ";
  t.distance_km = 12;
  EXPECT_EQ(serialize_transport_details(t).dump(),
            R"({"dispatch_from":null,"distance_km":12,"document_type":null,"from_pincode":null,"ship_to":null,)"
            R"("sub_supply_type":null,"supply_type":null,"to_pincode":null,"transport_document_date":null,)"
            R"("transport_document_number":null,"transport_mode":null,"transporter_id":null,)"
            R"("transporter_name":null,"vehicle_number":" ka01ab1234 "})");
}

TEST_F(EwayBillSource, TransportIsReadByKeysOrByPositionAndTakesOnlyAnIntegerDistance) {
  // Turns the outcome into one string, empty on success. A refusal without a text becomes
  // "refused", so it can't be mistaken for a success.
  const auto decode = [](const json& value, TransportDetailsInput& out) {
    std::string err;
    const bool ok = codec::FieldCodec<TransportDetailsInput>::decode(out, value, err);
    return ok ? std::string() : (err.empty() ? std::string("refused") : err);
  };
  TransportDetailsInput t;
  // The unknown key is skipped without an error, and a field that isn't named stays without a
  // value.
  EXPECT_EQ(decode(json::parse(R"({"transport_mode":"ROAD","distance_km":120,"unknown":1})"), t), "");
  EXPECT_EQ(t.transport_mode, "ROAD");
  EXPECT_EQ(t.distance_km, 120);
  EXPECT_FALSE(t.vehicle_number.has_value());

  // In the array form the first and third elements land in the supply type and the document type.
  // The null is accepted between them, and the array may end before the last field.
  EXPECT_EQ(decode(json::parse(R"(["OUTWARD", null, "INV"])"), t), "");
  EXPECT_EQ(t.supply_type, "OUTWARD");
  EXPECT_EQ(t.document_type, "INV");

  // A distance of 12.0 is refused although it's whole, because the JSON parser reads it as a
  // floating-point number. A bare string or number is neither of the two accepted forms.
  for (const char* refused : {R"({"distance_km":12.5})", R"({"distance_km":12.0})", R"({"distance_km":"12"})",
                              R"("ROAD")", R"(42)"}) {
    TransportDetailsInput out;
    EXPECT_NE(decode(json::parse(refused), out), "") << refused;
  }
}

}  // namespace
}  // namespace korva::testing
