// The quarterly TDS/TCS statement through the dispatcher: the figures of the
// period's deductions, coverage by allocations from any challan, the
// quarter's challans, the four issue codes in their order, the table of the
// quarter-and-period rule, one audit row per call standing with the
// statement, the index the coverage sum reads through, and the grants.
#include "commands/tax/tds_statement.h"

#include <gtest/gtest.h>

#include "commands/tax/tax_centre_fixture.h"
#include "support/permission_fixture.h"
#include "support/query_plans.h"

namespace korva::testing {
namespace {

// The helpers keep each test down to the facts it varies: a TAN, a PAN, and the arguments of the
// statement.
class TdsStatements : public TaxCentreBooks {
 protected:
  // Saved through the command, which is why the other required profile fields have to be given
  // too.
  void give_tan() {
    ok("save_tax_profile", {{"input",
                             {{"legal_name", "Acme Traders"},
                              {"tan", "MUMA12345B"},
                              {"assessee_type", "COMPANY"},
                              {"gst_registration", "UNREGISTERED"}}}});
  }
  // Written straight into the ledger row, so that a test can also plant a PAN made only of spaces.
  void give_pan(const std::string& ledger, const std::optional<std::string>& pan = "AAAPM1234C") {
    exec("UPDATE ledgers SET pan = ?1 WHERE id = ?2", {pan, ledger});
  }
  // The dates are passed as plain text, so a test can send empty or malformed ones. No company is
  // set here; the grants test adds its own.
  json args(const std::string& type, const std::string& year, const std::string& quarter, const std::string& from,
            const std::string& to) {
    return {{"taxType", type}, {"financialYear", year}, {"quarter", quarter}, {"fromDate", from}, {"toDate", to}};
  }
  // The defaults make a matching set: Q1 of 2025-26 runs from 1 April to 30 June 2025. A test that
  // changes the year or quarter has to change the dates with it, or it gets a mismatch.
  json prepare(const std::string& type = "TDS", const std::string& year = "2025-26", const std::string& quarter = "Q1",
               const std::string& from = "2025-04-01", const std::string& to = "2025-06-30") {
    return ok("prepare_tds_statement", args(type, year, quarter, from, to));
  }
  std::vector<std::string> issues(const json& s) { return s["validation_issues"].get<std::vector<std::string>>(); }
};

// Without deductions there is nothing to lack a PAN or a challan, so a TAN and the right dates are
// enough for a statement with no issues.
TEST_F(TdsStatements, ACleanQuarterIsReadyForReviewWithOneAuditRow) {
  give_tan();
  const json s = prepare();
  EXPECT_EQ(s["tax_type"], "TDS");
  EXPECT_EQ(s["financial_year"], "2025-26");
  EXPECT_EQ(s["quarter"], "Q1");
  EXPECT_EQ(s["form_status"], "SCHEMA_VERIFICATION_REQUIRED");
  EXPECT_EQ(s["status"], "READY_FOR_REVIEW");
  EXPECT_EQ(s["tan_present"], true);
  EXPECT_EQ(s["deduction_count"], 0);
  EXPECT_EQ(s["deduction_total_paise"], 0);
  EXPECT_EQ(s["unallocated_deductions"], 0);
  EXPECT_TRUE(s["challans"].empty());
  EXPECT_TRUE(s["validation_issues"].empty());
  // Only the statement's own rows are kept, since saving the profile goes through a command as
  // well and may leave rows of its own.
  std::vector<AuditRow> rows;
  for (const AuditRow& r : audit_rows())
    if (r.entity_type == "TDS_STATEMENT") rows.push_back(r);
  ASSERT_EQ(rows.size(), 1u);
  // The row has no entity id, just as the returned statement carries none.
  EXPECT_EQ(rows[0], (AuditRow{"TDS_STATEMENT", std::nullopt, "TDS_STATEMENT_PREPARED",
                               "Quarterly TDS/TCS statement working prepared", "asha"}));
  // Preparing again changes nothing but adds its own row.
  EXPECT_EQ(prepare(), s);
  EXPECT_EQ(audit_count("TDS_STATEMENT_PREPARED"), 2);
}

// No TAN is saved, and the period ends on 29 June, one day short of the quarter. Those two issues
// do not depend on any deduction, so they appear at once.
TEST_F(TdsStatements, EveryIssueComesInItsOrder) {
  const json s = prepare("TDS", "2025-26", "Q1", "2025-04-01", "2025-06-29");
  EXPECT_EQ(s["tan_present"], false);
  EXPECT_EQ(issues(s), (std::vector<std::string>{"MISSING_TAN", "FY_QUARTER_MISMATCH"}));
  // One deduction adds the other two issues, as its party has no PAN and no challan covers it.
  // They land between the first two, so the order is fixed and does not follow when a fault arose.
  plant_deduction(500, "2025-05-10");
  const json all = prepare("TDS", "2025-26", "Q1", "2025-04-01", "2025-06-29");
  EXPECT_EQ(issues(all), (std::vector<std::string>{"MISSING_TAN", "MISSING_DEDUCTEE_PAN",
                                                   "MISSING_OR_SHORT_CHALLAN_ALLOCATION", "FY_QUARTER_MISMATCH"}));
  EXPECT_EQ(all["status"], "VALIDATION_FAILED");
}

// Three deductions fall in the period: 500, 300 and 200, which make 1000. Two lack full cover,
// since the 300 has no allocation and the 200 has only 199.
TEST_F(TdsStatements, ThePeriodsDeductionsAreCountedTotalledAndJudgedForCover) {
  give_tan();
  give_pan(supplier);
  give_pan(customer, "   ");
  // Dated on the first day of the period, which counts as inside, like the last day below.
  const std::string covered = plant_deduction(500, "2025-04-01");
  plant_deduction(300, "2025-06-30");                  // the last day is in
  plant_deduction(900, "2025-07-01");                  // the next day is not
  plant_deduction(700, "2025-05-01", "TCS");           // another tax type
  const std::string short_one = plant_deduction(200, "2025-05-15");
  // Cover comes from a challan of another quarter, which the statement does not list.
  const std::string q3 = challan("CH-Q3", 10000, {{"quarter", "Q3"}});
  allocate(q3, covered, 500);
  // One paisa short, and the whole deduction still counts as unallocated. A partial allocation
  // earns no credit in the count.
  allocate(q3, short_one, 199);
  // Nothing is allocated from this challan, yet it is the one listed: the list goes by the
  // challan's quarter and tax type, not by what it covers.
  const std::string q1 = challan("CH-Q1", 50);
  json s = prepare();
  EXPECT_EQ(s["deduction_count"], 3);
  EXPECT_EQ(s["deduction_total_paise"], 1000);
  EXPECT_EQ(s["unallocated_deductions"], 2);
  ASSERT_EQ(s["challans"].size(), 1u);
  EXPECT_EQ(s["challans"][0]["id"], q1);
  // The customer's blank PAN raises nothing yet, because the three deductions counted belong to
  // the supplier. It matters once the customer has a deduction in the period.
  EXPECT_EQ(issues(s), (std::vector<std::string>{"MISSING_OR_SHORT_CHALLAN_ALLOCATION"}));

  // A PAN of spaces is missing; TCS counts only its own deductions and challans.
  plant_deduction(100, "2025-06-01", "TDS", customer);
  EXPECT_EQ(issues(prepare()), (std::vector<std::string>{"MISSING_DEDUCTEE_PAN", "MISSING_OR_SHORT_CHALLAN_ALLOCATION"}));
  const std::string tcs_challan = challan("CH-TCS", 700, {{"tax_type", "TCS"}});
  // Now the deduction of 700 planted earlier is the only one counted, with the TCS challan as the
  // only one listed.
  s = prepare("TCS");
  EXPECT_EQ(s["deduction_count"], 1);
  EXPECT_EQ(s["deduction_total_paise"], 700);
  ASSERT_EQ(s["challans"].size(), 1u);
  EXPECT_EQ(s["challans"][0]["id"], tcs_challan);
  // Another tax type is not refused; it matches no deduction and no challan, so the statement is
  // simply empty.
  s = prepare("GST");
  EXPECT_EQ(s["deduction_count"], 0);
  EXPECT_TRUE(s["challans"].empty());
}

// With a TAN saved and no deductions planted, a mismatch is the only issue that can arise. That is
// why the loop may test for any issue at all instead of looking for the code.
TEST_F(TdsStatements, TheQuarterMustSpanItsCalendarMonths) {
  give_tan();
  // Q4 falls in the calendar year after the one that is read, so 2025-26 expects January to March
  // 2026. The year is a number written without padding: "0999" becomes 999, and "+999" gives 1000
  // for Q4. "-001" is -1, so its Q4 is in year 0. A multi-byte character counts by its bytes, and
  // the literal holding one is split in two because the 5 would otherwise be read as part of the
  // hex escape.
  const struct {
    const char* year;
    const char* quarter;
    const char* from;
    const char* to;
    bool mismatch;
  } cases[] = {
      {"2025-26", "Q1", "2025-04-01", "2025-06-30", false},
      {"2025-26", "Q1", "2025-04-01", "2025-06-29", true},
      {"2025-26", "Q2", "2025-07-01", "2025-09-30", false},
      {"2025-26", "Q3", "2025-10-01", "2025-12-31", false},
      {"2025-26", "Q3", "2025-10-02", "2025-12-31", true},
      {"2025-26", "Q4", "2026-01-01", "2026-03-31", false},
      {"2025-26", "Q4", "2025-01-01", "2025-03-31", true},
      // Any other quarter expects two empty dates.
      {"2025-26", "Q5", "2025-04-01", "2025-06-30", true},
      {"2025-26", "Q5", "", "", false},
      {"2025-26", "q1", "", "", false},
      {"2025-26", "Q1", "", "", true},
      // Only the first four bytes are read, and the year is written plainly.
      {"2025", "Q1", "2025-04-01", "2025-06-30", false},
      {"2025-2026", "Q4", "2026-01-01", "2026-03-31", false},
      {"0999", "Q1", "999-04-01", "999-06-30", false},
      {"0999", "Q1", "0999-04-01", "0999-06-30", true},
      {"+999", "Q4", "1000-01-01", "1000-03-31", false},
      {"-001", "Q1", "-1-04-01", "-1-06-30", false},
      {"-001", "Q4", "0-01-01", "0-03-31", false},
      {"-001", "Q4", "-0-01-01", "-0-03-31", true},
      // A year that cannot be read judges nothing.
      {"FY25-26", "Q1", "x", "y", false},
      {"202", "Q1", "x", "y", false},
      {"", "Q1", "x", "y", false},
      {"+25-26", "Q1", "x", "y", false},
      {"20\xc3\xa9" "5", "Q1", "x", "y", false},
      {" 2025", "Q1", "x", "y", false},
  };
  // The books stay the same from case to case. Earlier calls leave only audit rows behind, and
  // these do not affect the result.
  for (const auto& c : cases) {
    const json s = prepare("TDS", c.year, c.quarter, c.from, c.to);
    EXPECT_EQ(!s["validation_issues"].empty(), c.mismatch) << c.year << " " << c.quarter << " " << c.from;
  }
}

// Was: a statement was returned even when its audit row could not be written.
TEST_F(TdsStatements, AFailedAuditRowReturnsNoStatement) {
  // From here on audit rows for this company cannot be written, so the command must fail as a
  // whole with the database error text.
  app.refuse_audit_rows(company_id);
  EXPECT_EQ(err("prepare_tds_statement", args("TDS", "2025-26", "Q1", "2025-04-01", "2025-06-30")), kDbText);
}

TEST_F(TdsStatements, CoverIsSummedThroughTheDeductionIndex) {
  // The inner sum runs once for each deduction, so it has to find its allocations by index.
  // COALESCE turns the null sum of a deduction without allocations into 0, which lets it count as
  // short of its tax.
  const std::string plan =
      plans_of(conn, {"SELECT COUNT(*) FROM tax_deductions td WHERE COALESCE((SELECT SUM(a.amount_paise)"
                      " FROM tax_challan_allocation a WHERE a.deduction_id=td.id),0)<td.tax_amount_paise"});
  EXPECT_NE(plan.find("idx_tax_challan_allocation_deduction_id"), std::string::npos) << plan;
  // The index name could appear in the plan while the allocations were still read in full, so a
  // scan of their alias "a" is ruled out separately.
  EXPECT_EQ(plan.find("SCAN a"), std::string::npos) << plan;
}

TEST_F(TdsStatements, GrantsAndTeamClients) {
  expect_permission_refusals({{"prepare_tds_statement", "TDS_TCS", "CREATE", Scope::Company,
                               [this](const std::string& c) {
                                 // The period is a complete quarter, so nothing in the arguments
                                 // stands out besides the company under test.
                                 json a = args("TDS", "2025-26", "Q1", "2025-04-01", "2025-06-30");
                                 a["companyId"] = c;
                                 return a;
                               }}},
                             [](TestApp& a) { return a.add_company({.name = "Guarded Co", .with_file = true}); });
  app.log_in(owner_id);
  become_team_client();
  EXPECT_EQ(err("prepare_tds_statement", args("TDS", "2025-26", "Q1", "2025-04-01", "2025-06-30")),
            "Server connection is required to post this voucher.");
  // The refused call must leave no audit row either, so the guard has to act before the statement
  // is prepared.
  EXPECT_EQ(audit_count("TDS_STATEMENT_PREPARED"), 0);
}

}  // namespace
}  // namespace korva::testing
