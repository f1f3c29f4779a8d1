// Quotations through the dispatcher: the worked quotation with its record in
// order, modes, every refusal in its order with nothing written and no
// number taken, one transaction for number, header and lines, the list's
// order, hand-set statuses and the SALES checks.
#include "commands/sales/quotation.h"

#include <gtest/gtest.h>

#include "commands/sales/presales_fixture.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

class Quotations : public PresalesTest {
 protected:
  std::string refuse(json in) { return err("create_quotation", {{"input", std::move(in)}}); }
  std::string set_status(const std::string& id, const std::string& status) {
    return err("set_quotation_status", {{"id", id}, {"status", status}});
  }
};

TEST_F(Quotations, TheWorkedQuotationKeepsItsTotalUnrounded) {
  const json q = create_quotation(
      quotation_input({worked_line()}, {{"valid_until", "2024-05-01"}, {"terms", "7 days"}, {"narration", "n"}}));
  const json expected_line = {{"id", q["lines"][0]["id"]},
                              {"item_id", tea},
                              {"quantity_scaled", 2000},
                              {"rate_paise", 5000},
                              {"discount_paise", 1000},
                              {"taxable_paise", 9000},
                              {"cgst_paise", 225},
                              {"sgst_paise", 225},
                              {"igst_paise", 0}};
  EXPECT_EQ(q, json({{"id", q["id"]},
                     {"quotation_number", "QTN/24-25/00001"},
                     {"quotation_date", "2024-05-10"},
                     {"customer_ledger_id", ravi},
                     {"valid_until", "2024-05-01"},  // earlier than the date: stored as sent
                     {"place_of_supply", "Maharashtra"},
                     {"document_mode", "QUOTATION"},
                     {"status", "DRAFT"},
                     {"terms", "7 days"},
                     {"narration", "n"},
                     {"taxable_paise", 9000},
                     {"cgst_paise", 225},
                     {"sgst_paise", 225},
                     {"igst_paise", 0},
                     {"grand_total_paise", 9450},
                     {"converted_sales_order_id", nullptr},
                     {"converted_voucher_id", nullptr},
                     {"lines", {expected_line}}}));
  EXPECT_EQ(ok("get_quotation", {{"id", q["id"]}}), q);
  EXPECT_EQ(count("SELECT gst_rate_basis_points FROM quotation_lines"), 500);
  // Nothing is booked.
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);

  // The record's keys in their order, lines last.
  const Reply raw = app.call("get_quotation", with_company({{"id", q["id"]}}));
  ASSERT_TRUE(raw.ok) << raw.body;
  EXPECT_EQ(raw.body.find("{\"id\""), 0u);
  EXPECT_LT(raw.body.find("\"grand_total_paise\""), raw.body.find("\"converted_sales_order_id\""));
  EXPECT_LT(raw.body.find("\"converted_voucher_id\""), raw.body.find("\"lines\""));
}

TEST_F(Quotations, ProformaAndOtherStatesAndYears) {
  // Between states: all IGST; three lines come back in input order.
  const json p = create_quotation(quotation_input(
      {line(widget, 1000, 10000), line(tea, 1000, 10000), line(widget, 333, 100)},
      {{"document_mode", "PROFORMA"}, {"place_of_supply", "Goa"}}));
  EXPECT_EQ(p["document_mode"], "PROFORMA");
  EXPECT_EQ(p["igst_paise"], 1800 + 500 + 6);  // 0.333 x 1.00 = 0.33, 18% of it 0.06
  EXPECT_EQ(p["cgst_paise"], 0);
  EXPECT_EQ(p["grand_total_paise"], 20033 + 2306);
  ASSERT_EQ(p["lines"].size(), 3u);
  EXPECT_EQ(p["lines"][1]["item_id"], tea);
  EXPECT_EQ(p["lines"][2]["taxable_paise"], 33);

  // The number belongs to the quotation's own year.
  const std::string next_year = new_uuid_v4();
  app.exec("INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, created_at)"
           " VALUES (?1, ?2, '2025-04-01', '2026-03-31', 0, ?3)",
           {next_year, company_id, now_rfc3339()});
  const json later = create_quotation(
      quotation_input({worked_line()}, {{"financial_year_id", next_year}, {"quotation_date", "2025-04-02"}}));
  EXPECT_EQ(later["quotation_number"], "QTN/25-26/00001");
  EXPECT_EQ(create_quotation(quotation_input({worked_line()}))["quotation_number"], "QTN/24-25/00002");
}

TEST_F(Quotations, EveryRefusalInItsOrderWritesNothingAndTakesNoNumber) {
  const std::string other_year = new_uuid_v4();
  const std::string other_company = app.add_company({.name = "Other Co"});
  app.exec("INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, created_at)"
           " VALUES (?1, ?2, '2024-04-01', '2025-03-31', 1, ?3)",
           {other_year, other_company, now_rfc3339()});
  struct Case {
    const char* name;
    json input;
    std::string expected;
  } cases[] = {
      {"another company's year", quotation_input(json::array(), {{"financial_year_id", other_year}}),
       "Financial year not found"},
      {"no lines before the mode and the customer",
       quotation_input(json::array(), {{"document_mode", "x"}, {"customer_ledger_id", kumar}}),
       "Quotation must have at least one line"},
      {"a mode in lower case", quotation_input({worked_line()}, {{"document_mode", "proforma"}}),
       "Invalid document mode: proforma"},
      {"a mode with a space", quotation_input({worked_line()}, {{"document_mode", " QUOTATION"}}),
       "Invalid document mode:  QUOTATION"},
      {"not a date", quotation_input({worked_line()}, {{"quotation_date", "10/05/2024"}}), "Invalid quotation date"},
      {"unknown customer", quotation_input({worked_line()}, {{"customer_ledger_id", "ghost"}}),
       "Ledger ghost not found"},
      {"a supplier before any line", quotation_input({line("ghost", 0, 1)}, {{"customer_ledger_id", kumar}}),
       "Selected ledger is not a Customer/Both party"},
      {"quantity", quotation_input({line(tea, 0, -1)}), "Quantity must be positive"},
      {"rate", quotation_input({line(tea, 1, -1, {{"discount_paise", -1}})}), "Rate cannot be negative"},
      {"discount before the item", quotation_input({line("ghost", 1, 1, {{"discount_paise", -1}})}),
       "Discount cannot be negative"},
      {"unknown item", quotation_input({line("ghost", 1000, 100)}), "Item ghost not found"},
      {"one paisa above the gross", quotation_input({line(tea, 1000, 100, {{"discount_paise", 101}})}),
       "Discount cannot exceed the line amount"},
      {"the first bad line decides", quotation_input({worked_line(), line("ghost", 1000, 1), line(tea, 0, 1)}),
       "Item ghost not found"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refuse(c.input), c.expected) << c.name;
    EXPECT_EQ(document_rows(), 0) << c.name;
  }
  // A discount equal to the gross is a line without tax.
  const json free = create_quotation(quotation_input({line(tea, 1000, 100, {{"discount_paise", 100}})}));
  EXPECT_EQ(free["grand_total_paise"], 0);
  EXPECT_EQ(free["quotation_number"], "QTN/24-25/00001");
}

// What was wrong: the number, the header and the lines were separate writes,
// so a failed line left half a quotation and a used number. They are one
// transaction now.
TEST_F(Quotations, AFailedLineWriteLeavesNoHeaderAndNoUsedNumber) {
  exec("CREATE TRIGGER refuse_line BEFORE INSERT ON quotation_lines BEGIN SELECT RAISE(ABORT, 'injected'); END");
  EXPECT_EQ(refuse(quotation_input({worked_line()})), kDbText);
  EXPECT_EQ(document_rows(), 0);
  exec("DROP TRIGGER refuse_line");
  EXPECT_EQ(create_quotation(quotation_input({worked_line()}))["quotation_number"], "QTN/24-25/00001");
}

TEST_F(Quotations, TheListIsNewestDateFirstThenHighestNumber) {
  create_quotation(quotation_input({worked_line()}));
  create_quotation(quotation_input({worked_line()}));
  create_quotation(quotation_input({worked_line()}, {{"quotation_date", "2024-06-01"}}));
  const json rows = ok("list_quotations");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["quotation_number"], "QTN/24-25/00003");
  EXPECT_EQ(rows[1]["quotation_number"], "QTN/24-25/00002");
  EXPECT_EQ(rows[2]["quotation_number"], "QTN/24-25/00001");
  EXPECT_FALSE(rows[0].contains("lines"));
  EXPECT_EQ(rows[0]["grand_total_paise"], 9450);
}

TEST_F(Quotations, StatusesAreSetByHandUntilConverted) {
  const std::string id = create_quotation(quotation_input({worked_line()}))["id"];
  const std::string manual = "Status must be manually set to one of: DRAFT, SENT, ACCEPTED, REJECTED";
  // The status is judged before the quotation is looked for.
  for (const char* bad : {"CONVERTED", "Sent", "", " SENT"}) {
    EXPECT_EQ(set_status(id, bad), manual) << bad;
    EXPECT_EQ(set_status("ghost", bad), manual) << bad;
  }
  EXPECT_EQ(set_status("ghost", "SENT"), "Quotation not found");
  EXPECT_EQ(err("get_quotation", {{"id", "ghost"}}), "Quotation not found");

  for (const char* status : {"SENT", "REJECTED", "DRAFT", "ACCEPTED", "ACCEPTED"}) {
    EXPECT_TRUE(ok("set_quotation_status", {{"id", id}, {"status", status}}).is_null());
    EXPECT_EQ(ok("get_quotation", {{"id", id}})["status"], status);
  }
  exec("UPDATE quotations SET status = 'CONVERTED' WHERE id = ?1", {id});
  for (const char* status : {"DRAFT", "SENT", "ACCEPTED", "REJECTED"})
    EXPECT_EQ(set_status(id, status), "A converted quotation's status cannot be changed") << status;
}

// The quotations table does not hold its status and mode to their sets: a
// row written by another program still lists and reads as stored, and only
// exactly CONVERTED is final.
TEST_F(Quotations, AStoredStatusOrModeOutsideTheSetsReadsAsStored) {
  const std::string id = create_quotation(quotation_input({worked_line()}))["id"];
  for (const char* stored : {"ARCHIVED", "converted"}) {
    SCOPED_TRACE(stored);
    exec("UPDATE quotations SET status = ?2, document_mode = 'Proforma' WHERE id = ?1", {id, std::string(stored)});
    EXPECT_EQ(ok("list_quotations")[0]["status"], stored);
    EXPECT_EQ(ok("get_quotation", {{"id", id}})["document_mode"], "Proforma");
    EXPECT_TRUE(ok("set_quotation_status", {{"id", id}, {"status", "SENT"}}).is_null());
    EXPECT_EQ(ok("get_quotation", {{"id", id}})["status"], "SENT");
  }
}

TEST_F(Quotations, InputRecordDefaultsAndTexts) {
  const std::string prefix = "invalid args `input` for command `create_quotation`: ";
  EXPECT_EQ(refuse(quotation_input({worked_line()}, {{"document_mode", nullptr}})),
            prefix + "invalid type: null, expected a string");
  EXPECT_EQ(refuse(quotation_input({line(tea, 1000, 100, {{"discount_paise", "1"}})})),
            prefix + "invalid type: string \"1\", expected i64");
  // Positional: the first four texts are not enough, since lines is last.
  EXPECT_EQ(refuse(json::array({year_id, "2024-05-10", ravi, "Maharashtra"})),
            prefix + "invalid length 8, expected struct NewQuotationInput with 9 elements");
  // A line without a discount, given as an array, and a key the record lacks.
  const json q = create_quotation(json::array({year_id, "2024-05-10", ravi, "Maharashtra", nullptr, "PROFORMA",
                                               nullptr, nullptr,
                                               {json::array({tea, 1000, 100}),
                                                line(tea, 1000, 100, {{"rate_is_inclusive", true}})}}));
  EXPECT_EQ(q["document_mode"], "PROFORMA");
  EXPECT_EQ(q["lines"][0]["discount_paise"], 0);
  EXPECT_EQ(q["lines"][1]["taxable_paise"], 100);
}

TEST(QuotationGrants, WritesAndReadsCheckTheSalesModule) {
  const json in = {{"financial_year_id", "fy"}, {"quotation_date", "2024-05-10"}, {"customer_ledger_id", "c"},
                   {"place_of_supply", ""}, {"lines", json::array()}};
  expect_permission_refusals(
      {
          {"create_quotation", "SALES", "CREATE", Scope::Company, company_args({{"input", in}})},
          {"set_quotation_status", "SALES", "EDIT", Scope::Company,
           company_args({{"id", "q"}, {"status", "SENT"}})},
          {"get_quotation", "SALES", "VIEW", Scope::Company, company_args({{"id", "q"}})},
          {"list_quotations", "SALES", "VIEW", Scope::Company, company_args({})},
      },
      company_with_file);
}

}  // namespace
}  // namespace korva::testing
