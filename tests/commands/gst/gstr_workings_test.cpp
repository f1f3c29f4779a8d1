// The GSTR-1 and GSTR-3B workings and the GST validation warnings through
// the dispatcher, on the one small book of tests/reports/gstr_fixture.h:
// the rows of each section, the 26 GSTR-3B fields, the findings with their
// exact texts in check order, and the grant each command asks for before
// the company file is opened.
#include "commands/gst/gstr_workings.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "reports/gstr_fixture.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;

class GstrWorkings : public GstrBook {
 protected:
  // What a section's rows are checked by: number, party, place of supply,
  // taxable, CGST, SGST, IGST, total, classification, intrastate,
  // interstate, purchase side.
  static json brief(const json& rows) {
    json out = json::array();
    for (const json& r : rows)
      out.push_back({r["voucher_number"], r["party_name"], r["place_of_supply"], r["taxable_paise"], r["cgst_paise"],
                     r["sgst_paise"], r["igst_paise"], r["total_paise"], r["classification"], r["is_intrastate"],
                     r["is_interstate"], r["is_purchase_side"]});
    return out;
  }

  // Each warning as [voucher number, severity, issue, detail].
  json warnings(const json& args) {
    json out = json::array();
    for (const json& w : ok("get_gstr_validation_warnings", args)) {
      EXPECT_EQ(w.size(), 5u);
      out.push_back({w["voucher_number"], w["severity"], w["issue"], w["detail"]});
    }
    return out;
  }
};

// ---- GSTR-1 ----

TEST_F(GstrWorkings, Gstr1SectionsHoldTheRegisterRowsOfTheRange) {
  const json w = ok("get_gstr1_working", range());
  EXPECT_EQ(w["from_date"], kFrom);
  EXPECT_EQ(w["to_date"], kTo);
  EXPECT_EQ(brief(w["b2b"]), json::parse(R"J([
    ["SI-9", "Kaveri Stores", "Maharashtra", 10000, 900, 900, 0, 11800, "B2B", true, false, false],
    ["SI-10", "Goa Traders", "Goa", 10000, 0, 0, 1800, 11800, "B2B", false, true, false],
    ["SI-11", "Kaveri Stores", "maharashtra ", 10000, 900, 900, 1800, 13600, "B2B", true, true, false],
    ["SI-16", "Kaveri Stores", "Maharashtra", 0, 900, 900, 0, 11800, "B2B", true, false, false]])J"));
  EXPECT_EQ(brief(w["b2c"]), json::parse(R"J([
    ["SI-12", "Walk-in Buyer", "Maharashtra", 5000, 0, 0, 0, 5000, "B2C", false, false, false],
    ["SI-15", "Nameless Co", null, 10000, 900, 900, 0, 11000, "B2C", true, false, false]])J"));
  EXPECT_EQ(brief(w["credit_notes"]), json::parse(R"J([
    ["CN-1", "Goa Traders", "Goa", 1000, 0, 0, 180, 1180, "B2B", false, true, false]])J"));
  EXPECT_EQ(brief(w["debit_notes"]), json::parse(R"J([
    ["DN-1", "Kaveri Stores", "Maharashtra", 1000, 90, 90, 0, 1180, "B2B", true, false, false],
    ["DN-2", "Deccan Supplies", "Karnataka", 1000, 0, 0, 180, 1180, "B2B", false, true, true]])J"));
  // A GSTIN with blanks around it is B2B and passes through as stored.
  EXPECT_EQ(w["b2b"][1]["gstin"], " 30AABCG1234H1Z2 ");
  EXPECT_EQ(w["b2b"][1]["voucher_id"], si10);
  // SI-9 has no place of supply and goes to the party's Maharashtra: split;
  // SI-10 names Goa: IGST. The code-less item sorts first.
  EXPECT_EQ(w["hsn_summary"], json::parse(R"J([
    {"hsn_sac": "", "description": "Gadget", "unit_code": "NOS", "quantity_scaled": 1000, "taxable_paise": 10000,
     "gst_rate_basis_points": 1800, "cgst_paise": 0, "sgst_paise": 0, "igst_paise": 1800, "total_paise": 11800},
    {"hsn_sac": "8471", "description": "Widget", "unit_code": "NOS", "quantity_scaled": 1000, "taxable_paise": 10000,
     "gst_rate_basis_points": 1800, "cgst_paise": 900, "sgst_paise": 900, "igst_paise": 0, "total_paise": 11800}])J"));
  // SI-17 has no register row but is a posted sales document; the draft,
  // the cancelled sale and SI-1 before the range are not. Numbers are
  // compared as text: SI-10 is the first, SI-9 the last.
  EXPECT_EQ(w["document_summary"], json::parse(R"J([
    {"voucher_type": "SALES", "count": 7, "first_number": "SI-10", "last_number": "SI-9"},
    {"voucher_type": "CREDIT_NOTE", "count": 1, "first_number": "CN-1", "last_number": "CN-1"},
    {"voucher_type": "DEBIT_NOTE", "count": 2, "first_number": "DN-1", "last_number": "DN-2"}])J"));
}

TEST_F(GstrWorkings, Gstr1ReplyKeepsTheRecordOrder) {
  const Reply reply = app.call("get_gstr1_working", with_company(range()));
  ASSERT_TRUE(reply.ok) << reply.body;
  std::vector<std::string> keys;
  const ordered parsed = ordered::parse(reply.body);
  for (const auto& [key, value] : parsed.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"from_date", "to_date", "b2b", "b2c", "credit_notes", "debit_notes",
                                            "hsn_summary", "document_summary", "nil_exempt"}));
  EXPECT_NE(reply.body.find(R"({"voucher_type":"SALES","count":7,"first_number":"SI-10","last_number":"SI-9"})"),
            std::string::npos);
}

TEST_F(GstrWorkings, RangesWithoutPostedVouchersStillListTheThreeSeries) {
  const json empty_series = json::parse(R"J([
    {"voucher_type": "SALES", "count": 0, "first_number": null, "last_number": null},
    {"voucher_type": "CREDIT_NOTE", "count": 0, "first_number": null, "last_number": null},
    {"voucher_type": "DEBIT_NOTE", "count": 0, "first_number": null, "last_number": null}])J");
  struct Case {
    const char* name;
    const char* from;
    const char* to;
  };
  for (const Case& c : {Case{"no vouchers", "2025-01-01", "2025-01-31"}, Case{"reversed", kTo, kFrom},
                        Case{"not dates", "someday", "never"}}) {
    SCOPED_TRACE(c.name);
    const json w = ok("get_gstr1_working", range(c.from, c.to));
    for (const char* section : {"b2b", "b2c", "credit_notes", "debit_notes", "hsn_summary"})
      EXPECT_EQ(w[section], json::array()) << section;
    EXPECT_EQ(w["document_summary"], empty_series);
    EXPECT_EQ(w["from_date"], c.from);
  }
}

TEST_F(GstrWorkings, BoundsAreInclusive) {
  const json w = ok("get_gstr1_working", range("2024-04-30", "2024-05-01"));
  EXPECT_EQ(brief(w["b2b"]).size(), 2u);  // SI-1 and SI-9, one on each bound
  EXPECT_EQ(w["document_summary"][0]["count"], 2);
  EXPECT_EQ(w["document_summary"][0]["first_number"], "SI-1");
  EXPECT_EQ(w["document_summary"][0]["last_number"], "SI-9");
}

// An entry whose ledger row is gone (a file written without its foreign
// keys) counts nowhere: not as the party, however large its amount, nor as
// the freight its voucher's charge was booked to.
TEST_F(GstrWorkings, EntriesOnALedgerThatIsGoneCountNowhere) {
  const std::string buyer = party("Gone Buyer", "CUSTOMER", kCompanyGstin, "Goa");
  const std::string freight = add_ledger("Gone Freight", "Indirect Incomes", "NONE");
  const std::string v = doc("SALES", "SI-20", "2024-05-20",
                            {{buyer, 50000}, {kaveri, 12300}, {sales, 0, 10000}, {freight, 0, 500},
                             {out_cgst, 0, 900}, {out_sgst, 0, 900}},
                            "Maharashtra");
  exec("INSERT INTO voucher_charges (id, voucher_id, charge_type, ledger_id, amount_paise, taxable)"
       " VALUES (?1, ?2, 'FREIGHT', ?3, 500, 1)",
       {new_uuid_v4(), v, freight});
  auto row_of_si20 = [&] {
    const json w = ok("get_gstr1_working", range());
    json rows = json::array();
    for (const json& r : w["b2b"])
      if (r["voucher_id"] == v) rows.push_back(r);
    return brief(rows);
  };
  // While the ledgers are there, one is the larger party and the other the
  // charge's freight.
  EXPECT_EQ(row_of_si20(), json::parse(R"J([
    ["SI-20", "Gone Buyer", "Maharashtra", 10500, 900, 900, 0, 50000, "B2B", true, false, false]])J"));
  auto conn = company_db();
  ASSERT_TRUE(conn.exec_script("PRAGMA foreign_keys = OFF"));
  ASSERT_TRUE(conn.execute("DELETE FROM ledgers WHERE id IN (?1, ?2)", {buyer, freight}));
  EXPECT_EQ(row_of_si20(), json::parse(R"J([
    ["SI-20", "Kaveri Stores", "Maharashtra", 10000, 900, 900, 0, 12300, "B2B", true, false, false]])J"));
}

TEST_F(GstrWorkings, CompanyWithoutAStateMakesEveryPlacedHsnLineInterstate) {
  set_company(std::nullopt, kCompanyGstin);
  const json hsn = ok("get_gstr1_working", range())["hsn_summary"];
  ASSERT_EQ(hsn.size(), 2u);
  // SI-9's line has the party's state as its place: with no company state
  // that is another state.
  EXPECT_EQ(hsn[1]["igst_paise"], 1800);
  EXPECT_EQ(hsn[1]["cgst_paise"], 0);
}

// ---- GSTR-3B ----

TEST_F(GstrWorkings, Gstr3bCarriesItsTwentySevenFieldsInTableOrder) {
  const Reply reply = app.call("get_gstr3b_working", with_company(range()));
  ASSERT_TRUE(reply.ok) << reply.body;
  // Intrastate: SI-9, SI-12 (untaxed), SI-15, SI-16; interstate: SI-10 and
  // SI-11, whose IGST takes its whole value across though it has CGST/SGST
  // too. Net input IGST is negative and keeps its sign.
  EXPECT_EQ(reply.body,
            R"({"from_date":"2024-05-01","to_date":"2024-05-31","outward_intrastate_taxable_paise":25000,)"
            R"("outward_interstate_taxable_paise":20000,"outward_non_taxable_paise":0,"output_cgst_paise":3600,)"
            R"("output_sgst_paise":3600,)"
            R"("output_igst_paise":3600,"credit_note_taxable_paise":1000,"credit_note_cgst_paise":0,)"
            R"("credit_note_sgst_paise":0,"credit_note_igst_paise":180,"debit_note_output_cgst_paise":90,)"
            R"("debit_note_output_sgst_paise":90,"debit_note_output_igst_paise":0,"net_output_cgst_paise":3690,)"
            R"("net_output_sgst_paise":3690,"net_output_igst_paise":3420,"input_cgst_paise":1800,)"
            R"("input_sgst_paise":1800,"input_igst_paise":0,"debit_note_input_cgst_paise":0,)"
            R"("debit_note_input_sgst_paise":0,"debit_note_input_igst_paise":180,"net_input_cgst_paise":1800,)"
            R"("net_input_sgst_paise":1800,"net_input_igst_paise":-180})");
}

TEST_F(GstrWorkings, Gstr3bOfAnEmptyRangeIsAllZeroWithItsDates) {
  const json w = ok("get_gstr3b_working", range("2025-01-01", "2024-12-31"));
  ASSERT_EQ(w.size(), 27u);
  EXPECT_EQ(w["from_date"], "2025-01-01");
  EXPECT_EQ(w["to_date"], "2024-12-31");
  for (const auto& [key, value] : w.items()) {
    if (!key.ends_with("_paise")) continue;
    EXPECT_EQ(value, 0) << key;
  }
}

TEST_F(GstrWorkings, DebitNoteWithEqualSalesAndPurchaseCreditsCountsAsInput) {
  // Was easy to get wrong: equal credits (here both 0) are the purchase side.
  doc("DEBIT_NOTE", "DN-3", "2024-05-20", {{kaveri, 180}, {out_igst, 0, 180}});
  const json w = ok("get_gstr3b_working", range());
  EXPECT_EQ(w["debit_note_input_igst_paise"], 360);
  EXPECT_EQ(w["debit_note_output_igst_paise"], 0);
  EXPECT_EQ(w["net_input_igst_paise"], -360);
}

TEST_F(GstrWorkings, Gstr3bSumsOutside64BitsAreRefused) {
  for (const char* n : {"SI-90", "SI-91"})
    doc("SALES", n, "2024-05-20",
        {{kaveri, 1}, {sales, 0, 9'000'000'000'000'000'000}, {out_igst, 0, 1}});
  EXPECT_EQ(err("get_gstr3b_working", range()), "GSTR-3B totals are too large to report");
}

// ---- warnings ----

TEST_F(GstrWorkings, WarningsComeWithTheirTextsInCheckOrder) {
  const json expected = json::parse(R"J([
    ["SI-9", "INFO", "Place of Supply resolved from party state",
     "Voucher Place of Supply not explicitly recorded; resolved from party state (Maharashtra)"],
    ["SI-15", "WARNING", "Missing Place of Supply", "Place of Supply unavailable"],
    ["PI-1", "INFO", "Place of Supply resolved from party state",
     "Voucher Place of Supply not explicitly recorded; resolved from party state (Karnataka)"],
    ["SI-16", "ERROR", "Unbalanced voucher", "Debit 11800 != Credit 1800"],
    ["SI-17", "WARNING", "Missing Place of Supply", "Place of Supply unavailable"],
    ["SI-15", "WARNING", "Missing GSTIN", "Party 'Nameless Co' is marked GST Registered but has no GSTIN on file"],
    ["PI-1", "ERROR", "Invalid GSTIN format",
     "Party 'Deccan Supplies' GSTIN '29AAACD1234E1X5' is not a structurally valid 15-character GSTIN"],
    ["DN-2", "ERROR", "Invalid GSTIN format",
     "Party 'Deccan Supplies' GSTIN '29AAACD1234E1X5' is not a structurally valid 15-character GSTIN"],
    ["SI-10", "WARNING", "Missing HSN/SAC", "One or more line items has no HSN/SAC code"],
    ["SI-11", "ERROR", "CGST/SGST and IGST both posted",
     "A single voucher cannot be both intrastate (CGST+SGST) and interstate (IGST)"],
    ["SI-11", "ERROR", "Intrastate voucher with IGST",
     "Place of Supply 'maharashtra ' is intrastate relative to the company state but IGST was posted instead of CGST/SGST"],
    ["SI-12", "WARNING", "Taxable voucher with no GST breakup",
     "Taxable value 5000 paise but no CGST/SGST/IGST could be resolved (0% item, or a genuinely untaxed line)"],
    ["SI-16", "ERROR", "Tax posted with zero taxable value",
     "CGST/SGST/IGST total 1800 paise posted but taxable value is 0"],
    ["PI-1", "ERROR", "Interstate voucher with CGST/SGST",
     "Place of Supply 'Karnataka' is interstate relative to the company state but CGST/SGST were posted instead of IGST"],
    ["", "WARNING", "Party state metadata missing",
     "2 customer/supplier ledger(s) have no state on file — Place of Supply cannot fall back to the party's own state for these"]
  ])J");
  EXPECT_EQ(warnings(range()), expected);
  const json raw = ok("get_gstr_validation_warnings", range());
  EXPECT_EQ(raw[0]["voucher_id"], si9);
  EXPECT_EQ(raw.back()["voucher_id"], "");
}

TEST_F(GstrWorkings, CompanyWideFindingsFollowTheCompanysStateAndGstin) {
  const std::string no_state =
      "Company GST state is not configured; interstate/intrastate tax validation could not be performed.";
  struct Case {
    const char* name;
    std::optional<std::string> state, gstin;
    json tail;         // the findings after the voucher ones
    bool place_check;  // findings 10 and 11 come
  };
  const std::vector<Case> cases = {
      {"blank state, no GSTIN", " \t", std::nullopt, json::array({json::array({"", "WARNING",
       "Company GST state not configured", no_state})}), false},
      {"blank GSTIN", "Maharashtra", "   ", json::array(), true},
      {"malformed GSTIN quoted trimmed", "Maharashtra", " 27AAACR5055K1X5 ",
       json::array({json::array({"", "ERROR", "Invalid company GSTIN format",
                                 "Company GSTIN '27AAACR5055K1X5' is not a structurally valid 15-character GSTIN"})}),
       true},
      {"well formed in lower case with blanks", " maharashtra ", " 27aaacr5055k1z5 ", json::array(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_company(c.state, c.gstin);
    json got = warnings(range());
    ASSERT_FALSE(got.empty());
    got.erase(got.end() - 1);  // the party-state count, checked above
    json tail = json::array();
    bool place_check = false;
    for (const json& w : got) {
      if (w[0] == "") tail.push_back(w);
      if (w[2] == "Intrastate voucher with IGST" || w[2] == "Interstate voucher with CGST/SGST") place_check = true;
    }
    EXPECT_EQ(tail, c.tail);
    EXPECT_EQ(place_check, c.place_check);
  }
}

TEST_F(GstrWorkings, CleanBooksAndAnEmptyRangeGiveNoWarnings) {
  exec("UPDATE ledgers SET state = 'Goa' WHERE state IS NULL");
  EXPECT_EQ(warnings(range("2025-01-01", "2025-01-31")), json::array());
  // A reversed range still reports the company-wide findings.
  set_company(std::nullopt, kCompanyGstin);
  EXPECT_EQ(warnings(range(kTo, kFrom)).size(), 1u);
}

TEST_F(GstrWorkings, TwoMalformedGstinsOnOneVoucherAreTwoFindingsTwoUnregisteredOne) {
  const std::string other = party("Other Supplier", "SUPPLIER", "BAD", "Karnataka", false, "Sundry Creditors");
  const std::string unregistered = party("Also Nameless", "SUPPLIER", std::nullopt, "Goa", true, "Sundry Creditors");
  const std::string v = doc("PURCHASE", "PI-2", "2025-01-02",
                            {{purchase, 1000}, {deccan, 0, 500}, {other, 0, 400}, {unregistered, 0, 50},
                             {nameless, 0, 50}},
                            "Karnataka");
  json got = warnings(range("2025-01-01", "2025-01-31"));
  got.erase(got.end() - 1);
  EXPECT_EQ(got, json::parse(R"J([
    ["PI-2", "WARNING", "Missing GSTIN", "Party 'Also Nameless' is marked GST Registered but has no GSTIN on file"],
    ["PI-2", "ERROR", "Invalid GSTIN format",
     "Party 'Deccan Supplies' GSTIN '29AAACD1234E1X5' is not a structurally valid 15-character GSTIN"],
    ["PI-2", "ERROR", "Invalid GSTIN format",
     "Party 'Other Supplier' GSTIN 'BAD' is not a structurally valid 15-character GSTIN"],
    ["PI-2", "WARNING", "Taxable voucher with no GST breakup",
     "Taxable value 1000 paise but no CGST/SGST/IGST could be resolved (0% item, or a genuinely untaxed line)"]])J"));
}

// ---- access ----

TEST(GstrWorkingsAccess, EachCommandChecksItsGrantBeforeTheCompanyFileIsOpened) {
  // The company has no file: a command that opened it first would answer
  // with the missing file instead of the refusal.
  const auto args = company_args({{"fromDate", "2024-04-01"}, {"toDate", "2025-03-31"}});
  expect_permission_refusals({{"get_gstr1_working", "GSTR1", "VIEW", Scope::Company, args},
                              {"get_gstr3b_working", "GSTR3B", "VIEW", Scope::Company, args},
                              {"get_gstr_validation_warnings", "GSTR1", "VIEW", Scope::Company, args}});
}

TEST_F(GstrWorkings, GateAndArgumentRefusalsKeepTheirTexts) {
  const std::string outsider = app.add_user({.username = "outsider", .role = "OWNER"});
  for (const char* command : {"get_gstr1_working", "get_gstr3b_working", "get_gstr_validation_warnings"}) {
    SCOPED_TRACE(command);
    app.log_in(outsider);
    EXPECT_EQ(err(command, range()), "You do not have access to this company.");
    app.log_out();
    EXPECT_EQ(err(command, range()), "Authentication required.");
    app.log_in(owner_id);
    EXPECT_EQ(err(command, {{"fromDate", kFrom}}), "invalid args `toDate` for command `" + std::string(command) +
                                                      "`: command " + command + " missing required key toDate");
  }
}

}  // namespace
}  // namespace korva::testing
