// The tax centre's ITC period status and review through the dispatcher: the
// four statuses from a table of settled and unsettled records, the counts
// and amounts of the summary, the warnings in their order, the early answer
// of a period without records, the review's flag and audit row standing
// together, and the grants.
#include "commands/gst/itc_period_status.h"

#include <gtest/gtest.h>

#include "commands/team_client/team_config.h"
#include "reports/itc_fixture.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// Each case compares the whole warning list, so these texts must match the command's wording
// exactly.
constexpr const char* kMismatchWarning = "Unresolved 2B value/date mismatch requires review";
constexpr const char* kUnmatchedWarning = "2B/books documents remain unmatched";

// Every test starts from two matched records and then alters stored rows directly, so a status can
// be checked without importing data that would lead to it.
class ItcPeriodStatusTest : public ItcBooks {
 protected:
  // Two purchases with their two records, matched by the reconciliation.
  void SetUp() override {
    ItcBooks::SetUp();
    acme = supplier("Acme Supplies", kGstin);
    purchase("P1", "2026-06-01", "INV-1", acme, {100000, 9000, 9000, 0});
    // Purchase amounts are in paise, with the taxable value first and the taxes after it. This one
    // carries 9000 of tax against 18000 on P1, which makes 27000 of ITC in the books.
    purchase("P2", "2026-06-02", "INV-2", acme, {50000, 0, 0, 9000});
    // Records give their amounts as rupee text: "1000" with "90" and "90" is P1's 100000 paise
    // with 9000 and 9000.
    import_json(json::array({record(kGstin, "INV-1", "2026-06-01", "1000", "90", "90"),
                             record(kGstin, "INV-2", "2026-06-02", "500", "0", "0", "90")}));
    // This has to come after both the purchases and the import, since it pairs the one with the
    // other.
    reconcile();
  }
  // The period is month then year and selects the 2B records, while the date range covers the
  // books for the whole financial year.
  json status(const std::string& period = "062026") {
    return ok("get_itc_period_status", {{"sourcePeriod", period}, {"fromDate", "2026-04-01"}, {"toDate", "2027-03-31"}});
  }
  // The assignments are spliced into the statement as SQL, so text values need their own quotes;
  // only the invoice number is bound.
  void set(const std::string& invoice, const std::string& sql_assignments) {
    exec("UPDATE itc_reconciliation_records SET " + sql_assignments + " WHERE invoice_number = ?1", {invoice});
  }
  std::vector<std::string> warnings(const json& s) { return s["readiness_warnings"].get<std::vector<std::string>>(); }
  std::string acme;
};

TEST_F(ItcPeriodStatusTest, AllMatchedIsReconciledWithTheSummarysFigures) {
  // The fifth character of the invoice number becomes the day, so INV-1 gets 2026-07-01 and INV-2
  // gets 2026-07-02. The summary must report the later of the two.
  exec("UPDATE itc_reconciliation_records SET imported_at = '2026-07-0' || substr(invoice_number, 5) || 'T10:00:00Z'");
  const json s = status();
  EXPECT_EQ(s["status"], "RECONCILED");
  EXPECT_EQ(s["imported_at"], "2026-07-02T10:00:00Z");
  EXPECT_EQ(s["document_count"], 2);
  EXPECT_EQ(s["matched_count"], 2);
  EXPECT_EQ(s["unmatched_count"], 0);
  EXPECT_EQ(s["reviewed_count"], 0);
  EXPECT_EQ(s["book_itc_paise"], 27000);
  EXPECT_EQ(s["itc_2b_paise"], 27000);
  EXPECT_EQ(s["matched_itc_paise"], 27000);
  EXPECT_EQ(s["missing_in_books_count"], 0);
  EXPECT_EQ(s["missing_in_2b_count"], 0);
  EXPECT_TRUE(s["readiness_warnings"].empty());
  ASSERT_EQ(s["records"].size(), 2u);
  EXPECT_EQ(s["records"][0]["invoice_number"], "INV-1");
}

TEST_F(ItcPeriodStatusTest, APeriodWithoutRecordsIsNotImportedAndComputesNothingElse) {
  // The same date range gives 27000 of book ITC for June, yet here it stays 0: without records for
  // the period the books are not summed.
  const json s = status("072026");
  EXPECT_EQ(s, (json{{"status", "NOT_IMPORTED"},
                     {"imported_at", nullptr},
                     {"document_count", 0},
                     {"matched_count", 0},
                     {"unmatched_count", 0},
                     {"reviewed_count", 0},
                     {"book_itc_paise", 0},
                     {"itc_2b_paise", 0},
                     {"matched_itc_paise", 0},
                     {"missing_in_books_count", 0},
                     {"missing_in_2b_count", 0},
                     {"readiness_warnings", {"2B not imported/reconciled for this period"}},
                     {"records", json::array()}}));
}

// One open record, or a book document with ITC but no 2B record, asks for review. When the rest
// are reviewed or ignored the status is IMPORTED, not RECONCILED, and mismatch or unmatched
// warnings stay even after settling. Status text is compared with its case, so exact_match is not
// a match.
TEST_F(ItcPeriodStatusTest, SettledRecordsAndMissingBookDocumentsDecideTheStatus) {
  const struct {
    const char* name;
    const char* inv2;  // assignments on the second record
    bool extra_purchase_with_itc;
    const char* status;
    // An ignored record counts as reviewed even when its flag is 0, and one that is both counts
    // once.
    int64_t reviewed;
    std::vector<std::string> warnings;
  } cases[] = {
      {"mismatch reviewed", "match_status = 'VALUE_MISMATCH', reviewed = 1", false, "IMPORTED", 1, {kMismatchWarning}},
      {"date mismatch open", "match_status = 'DATE_MISMATCH'", false, "REVIEW_REQUIRED", 0, {kMismatchWarning}},
      {"missing in books ignored", "match_status = 'MISSING_IN_BOOKS', ignored_reason = 'x'", false, "IMPORTED", 1,
       {kUnmatchedWarning}},
      {"duplicate open", "match_status = 'DUPLICATE'", false, "REVIEW_REQUIRED", 0, {}},
      {"case differs", "match_status = 'exact_match'", false, "REVIEW_REQUIRED", 0, {}},
      {"reviewed and ignored count once", "match_status = 'DUPLICATE', reviewed = 1, ignored_reason = 'x'", false,
       "IMPORTED", 1, {}},
      {"book document missing in 2B", "reviewed = 0", true, "REVIEW_REQUIRED", 0, {kUnmatchedWarning}},
  };
  for (const auto& c : cases) {
    // The cases share one database, so each starts by putting both records back to matched, with
    // the voucher link found again through the invoice number.
    exec("UPDATE itc_reconciliation_records SET match_status = 'EXACT_MATCH', reviewed = 0, ignored_reason = NULL,"
         " matched_voucher_id = (SELECT id FROM vouchers WHERE reference_number = invoice_number)");
    // The entries go first because they are found through the voucher row that the next statement
    // removes. Clearing P3 lets a case that adds it stand anywhere in the table.
    exec("DELETE FROM voucher_entries WHERE voucher_id IN (SELECT id FROM vouchers WHERE voucher_number = 'P3')");
    exec("DELETE FROM vouchers WHERE voucher_number = 'P3'");
    set("INV-2", c.inv2);
    // Reconciliation is not run again, so P3 has 180 of ITC and no 2B record to meet it.
    if (c.extra_purchase_with_itc) purchase("P3", "2026-06-03", "INV-3", acme, {1000, 0, 0, 180});
    const json s = status();
    EXPECT_EQ(s["status"], c.status) << c.name;
    EXPECT_EQ(s["reviewed_count"], c.reviewed) << c.name;
    EXPECT_EQ(warnings(s), c.warnings) << c.name;
  }
}

TEST_F(ItcPeriodStatusTest, ABookDocumentWithoutItcIsNeverMissing) {
  // Like the extra purchase in the table above, this has no 2B record, but with no tax there is no
  // credit to miss.
  purchase("P3", "2026-06-03", "INV-3", acme, {1000, 0, 0, 0});
  const json s = status();
  EXPECT_EQ(s["status"], "RECONCILED");
  EXPECT_EQ(s["missing_in_2b_count"], 0);
}

TEST_F(ItcPeriodStatusTest, ReviewSetsTheFlagWithOneAuditRowPerCall) {
  const std::string id = record_id("INV-1");
  EXPECT_TRUE(ok("review_tax_center_itc_record", {{"recordId", id}}).is_null());
  // Reviewing a record that is already reviewed succeeds again and adds a second audit row.
  EXPECT_TRUE(ok("review_tax_center_itc_record", {{"recordId", id}}).is_null());
  EXPECT_EQ(count("SELECT reviewed FROM itc_reconciliation_records WHERE id = ?1", {id}), 1);
  std::vector<AuditRow> rows;
  for (const AuditRow& r : audit_rows())
    if (r.entity_type == "GST_RECONCILIATION") rows.push_back(r);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (AuditRow{"GST_RECONCILIATION", id, "GST_2B_RECONCILIATION_REVIEWED",
                               "2B reconciliation item marked reviewed in Tax Center", "asha"}));
  EXPECT_EQ(err("review_tax_center_itc_record", {{"recordId", "no-such-record"}}),
            "ITC reconciliation record not found");
  // Was: the flag stayed set when its audit row failed; now both or neither.
  const std::string other = record_id("INV-2");
  // Audit writes fail from here on, so checks that need an audit row belong above this line.
  app.refuse_audit_rows(company_id);
  EXPECT_EQ(err("review_tax_center_itc_record", {{"recordId", other}}), kDbText);
  // The flag still reads 0, which shows that the update was undone along with the failed audit
  // row.
  EXPECT_EQ(count("SELECT reviewed FROM itc_reconciliation_records WHERE id = ?1", {other}), 0);
}

TEST_F(ItcPeriodStatusTest, GrantsAndTeamClients) {
  expect_permission_refusals(
      {{"get_itc_period_status", "GST_RETURN", "VIEW", Scope::Company,
        [](const std::string& c) {
          return json{{"companyId", c}, {"sourcePeriod", "p"}, {"fromDate", "a"}, {"toDate", "b"}};
        }},
       {"review_tax_center_itc_record", "GST_RETURN", "EDIT", Scope::Company,
        [](const std::string& c) { return json{{"companyId", c}, {"recordId", "x"}}; }}},
      [](TestApp& a) { return a.add_company({.name = "Guarded Co", .with_file = true}); });
  app.log_in(owner_id);
  {
    // The inner block releases the master lock before the commands below run.
    auto m = app.state().master.lock();
    ASSERT_TRUE(write_app_setting(*m, "team.mode", "TEAM"));
  }
  // The unknown id would otherwise answer that the record was not found, so this text shows that
  // the team check comes before the lookup.
  EXPECT_EQ(err("review_tax_center_itc_record", {{"recordId", "no-such-record"}}),
            "Server connection is required to post this voucher.");
  // Reading the status still works in team mode; only the review is refused.
  EXPECT_EQ(status()["status"], "RECONCILED");
}

}  // namespace
}  // namespace korva::testing
