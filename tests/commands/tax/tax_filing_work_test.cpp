// Tax workings through the dispatcher, on the small GST book of
// tests/reports/gstr_fixture.h: the source fingerprint and the changed
// status, the list and what each role sees of it, the preparation of every
// tax type and form with its summary, issues and audit row, its check order,
// approval and the manual filing record, and the failures that must leave
// nothing half-written.
#include "commands/tax/tax_filing_work.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/tax/tax_profile.h"
#include "commands/team_client/team_config.h"
#include "reports/financial_statements.h"
#include "reports/gstr_fixture.h"
#include "reports/gstr_workings.h"
#include "support/permission_fixture.h"
#include "support/query_plans.h"
#include "db/queries_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;


// The tests drive the commands through prepare(), refuse(), list() and approve(), and write rows
// straight into the tables with plant(), plant_issue() and deduction() where they need a state or
// timestamp of their own. The source fingerprint ties these together: a working is stored with the
// one of its window, and listing or approving compares it with a fresh one, so a voucher posted in
// the window after preparation changes what later calls return.
class TaxWork : public GstrBook {
 protected:
  // The defaults are a valid GSTR-1 preparation for the fixture's window. Extras overwrite key by
  // key, so a test names just what it varies; a default can be set to null this way but not left
  // out.
  static json input(json extra = json::object()) {
    json in = {{"tax_type", "GST"},       {"return_form", "GSTR-1"}, {"financial_year", "2024-25"},
               {"form_version", "WORKING-1"}, {"source_from", kFrom},  {"source_to", kTo}};
    for (auto& [k, v] : extra.items()) in[k] = v;
    return in;
  }
  json prepare(json extra = json::object()) { return ok("prepare_tax_work", {{"input", input(std::move(extra))}}); }
  std::string refuse(json extra) { return err("prepare_tax_work", {{"input", input(std::move(extra))}}); }
  json list() { return ok("list_tax_filing_work"); }
  // The extras are arguments of the command itself, next to filingId, and not fields of a nested
  // input as in prepare().
  json approve(const std::string& id, json extra = json::object()) {
    extra["filingId"] = id;
    return ok("approve_tax_work", extra);
  }
  int64_t workings() { return count("SELECT COUNT(*) FROM tax_filing_work"); }
  int64_t issue_rows() { return count("SELECT COUNT(*) FROM tax_validation_issue"); }

  // A stored working, written straight in.
  void plant(const std::string& id, const std::string& tax_type, const std::string& prepared_at,
             const std::string& fingerprint, const std::string& status = "PREPARED") {
    // One timestamp fills prepared_at and updated_at, and tests use it to choose the order of the
    // list. The voucher count stays 0 whatever the book holds, because the fingerprint text alone
    // decides whether the source has changed.
    exec("INSERT INTO tax_filing_work (id, company_id, tax_type, return_form, financial_year, form_version, status,"
         " source_from, source_to, source_voucher_count, source_fingerprint, summary_json, prepared_at, updated_at)"
         " VALUES (?1, ?2, ?3, 'F', '2024-25', 'V', ?4, ?5, ?6, 0, ?7, '{}', ?8, ?8)",
         {id, company_id, tax_type, status, kFrom, kTo, fingerprint, prepared_at});
  }
  void plant_issue(const std::string& filing, const std::string& code, const std::string& severity) {
    exec("INSERT INTO tax_validation_issue (id, filing_id, code, tax_type, return_form, message, severity,"
         " created_at) VALUES (?1, ?2, ?3, 'GST', 'F', 'm', ?4, 'x')",
         {new_uuid_v4(), filing, code, severity});
  }
  std::string fingerprint_now() { return compute_source_fingerprint(company_db(), kFrom, kTo).value().text; }

  // A role holding exactly these grants, given to a new user who is logged in.
  void log_in_with_grants(const std::string& username, const std::vector<std::pair<std::string, std::string>>& grants) {
    const std::string role = "ROLE_" + username;
    {
      // The block gives up the master lock before log_in_new_user() runs. A failed ASSERT leaves
      // this helper but not the calling test, which would go on under the previous login.
      auto m = app.state().master.lock();
      ASSERT_TRUE(m->execute("INSERT INTO roles (id, name, is_builtin, created_at) VALUES (?1, ?1, 0, 'x')", {role}));
      for (const auto& [module, action] : grants)
        ASSERT_TRUE(m->execute("INSERT INTO role_permissions (role_id, module, action) VALUES (?1, ?2, ?3)",
                               {role, module, action}));
    }
    log_in_new_user(username, role);
  }

  // A TDS or TCS deduction whose journal is dated `date`.
  void deduction(const std::string& type, const std::string& number, const std::string& date, int64_t base) {
    // The one journal stands as both source and deduction voucher. The tax is base / 100, which
    // matches the fixed rate of 100 basis points: 50000 gives 500. The journal is a posted voucher
    // itself, so adding one inside the window after a preparation would mark that working as
    // changed.
    const std::string section = new_uuid_v4();
    exec("INSERT INTO tax_sections (id, company_id, tax_type, section_code, display_name, rate_basis_points,"
         " effective_from, created_at) VALUES (?1, ?2, ?3, ?4, ?5, 100, '2024-04-01', 'x')",
         {section, company_id, type, number, "Section " + number});
    const std::string journal = add_voucher("JOURNAL", number, date);
    exec("INSERT INTO tax_deductions (id, company_id, source_voucher_id, deduction_voucher_id, party_ledger_id,"
         " tax_type, section_id, base_amount_paise, rate_basis_points, tax_amount_paise, created_at)"
         " VALUES (?1, ?2, ?3, ?3, ?4, ?5, ?6, ?7, 100, ?8, 'x')",
         {new_uuid_v4(), company_id, journal, deccan, type, section, base, base / 100});
  }
};

// ---- the source fingerprint ----

TEST_F(TaxWork, FingerprintCountsThePostedVouchersOfTheWindowBothEndsIncluded) {
  const db::Connection conn = company_db();
  auto fp = [&](const char* from, const char* to) { return compute_source_fingerprint(conn, from, to).value(); };
  // Without vouchers in the window MAX() is NULL and becomes an empty string, so the text ends
  // after the count.
  EXPECT_EQ(fp("2030-01-01", "2030-12-31").text, "v1:0:");
  EXPECT_EQ(fp("2030-01-01", "2030-12-31").voucher_count, 0);
  // The SQL expression other queries test a stored fingerprint with.
  const std::string expr = *conn.query_text(
      "SELECT 'v1:'||COUNT(*)||':'||COALESCE(MAX(updated_at),'') FROM vouchers WHERE status='POSTED'"
      " AND voucher_date BETWEEN ?1 AND ?2", {kFrom, kTo});
  // The text is a version mark, the number of posted vouchers and the latest updated_at among
  // them. A change of this format has to be made in the SQL form too, or the queries using it
  // would see stored workings as changed.
  EXPECT_EQ(fp(kFrom, kTo).text, expr);
  // May: 12 posted (SI-13 is a draft, SI-14 cancelled, SI-1 is in April);
  // one day each side: SI-1 on 04-30 comes in, DN-2 on 05-31 goes out.
  EXPECT_EQ(fp(kFrom, kTo).voucher_count, 12);
  EXPECT_EQ(fp("2024-04-30", "2024-05-30").voucher_count, 12);
  EXPECT_EQ(fp("2024-05-01", "2024-05-01").voucher_count, 1);
  exec("UPDATE vouchers SET updated_at = '2099-01-01T00:00:00Z' WHERE voucher_number = 'SI-10'");
  // Still 12 vouchers, but the latest updated_at has moved: this part catches an edit that leaves
  // the count alone.
  EXPECT_EQ(fp(kFrom, kTo).text, "v1:12:2099-01-01T00:00:00Z");
}

TEST_F(TaxWork, FingerprintReadsOnlyTheCoveringIndex) {
  const db::Connection conn = company_db();
  // The statements are recorded while the function runs and planned afterwards, so the test
  // follows the real SQL without holding a copy. COVERING means that the index has the needed
  // columns and the voucher table itself is not read.
  const auto ran = statements_run(conn, [&] { ASSERT_TRUE(compute_source_fingerprint(conn, kFrom, kTo)); });
  const std::string plan = plans_of(conn, ran);
  EXPECT_NE(plan.find("COVERING INDEX idx_vouchers_posted_date_updated"), std::string::npos) << plan;
}

// ---- the list ----

TEST_F(TaxWork, ListShowsNewestFirstAndMarksAChangedSource) {
  EXPECT_EQ(list(), json::array());
  // Two rows get the current fingerprint, and w-stale gets one that cannot match 12 posted
  // vouchers. The issues of w-old go in as ZED, B, Z, so the expected order cannot come from
  // insertion.
  const std::string now = fingerprint_now();
  plant("w-old", "GST", "2024-06-01T00:00:00Z", now);
  plant("w-new", "GST", "2024-06-02T00:00:00Z", now, "READY_TO_FILE");
  plant("w-stale", "GST", "2024-06-03T00:00:00Z", "v1:1:x");
  plant_issue("w-old", "ZED", "REVIEW_REQUIRED");
  plant_issue("w-old", "B", "REVIEW_REQUIRED");
  plant_issue("w-old", "Z", "ERROR");
  json rows = list();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["id"], "w-stale");
  // The stored status is still PREPARED; the list shows this one in its place because the
  // fingerprints differ.
  EXPECT_EQ(rows[0]["status"], "SOURCE_DATA_CHANGED_REPREPARE_REQUIRED");
  EXPECT_EQ(rows[0]["source_data_changed"], true);
  EXPECT_EQ(rows[1]["id"], "w-new");
  EXPECT_EQ(rows[1]["status"], "READY_TO_FILE");
  EXPECT_EQ(rows[1]["source_data_changed"], false);
  EXPECT_EQ(rows[1]["validation_issues"], json::array());
  EXPECT_EQ(rows[2]["provider_id"], nullptr);
  EXPECT_EQ(rows[2]["last_error_category"], nullptr);
  json codes = json::array();
  for (const json& i : rows[2]["validation_issues"]) codes.push_back(i["code"]);
  EXPECT_EQ(codes, json({"Z", "B", "ZED"}));  // ERROR first, then by code

  // A draft in the window changes nothing; posting it does, for every working.
  const std::string draft = add_voucher("SALES", "SI-99", "2024-05-20", "DRAFT");
  EXPECT_EQ(list()[1]["source_data_changed"], false);
  // Posting raises the count from 12 to 13, so the text changes even if updated_at does not. The
  // approved w-new is affected as well.
  exec("UPDATE vouchers SET status = 'POSTED' WHERE id = ?1", {draft});
  rows = list();
  for (const json& r : rows) EXPECT_EQ(r["status"], "SOURCE_DATA_CHANGED_REPREPARE_REQUIRED") << r["id"];
  // Reading wrote nothing back.
  EXPECT_EQ(text("SELECT status FROM tax_filing_work WHERE id = 'w-new'"), "READY_TO_FILE");
  // A voucher outside the window leaves a working alone.
  exec("UPDATE tax_filing_work SET source_fingerprint = ?1", {fingerprint_now()});
  // The three rows, w-stale included, have just been given the current fingerprint, so a July
  // voucher that counted would show up at once.
  add_voucher("SALES", "SI-100", "2024-07-01");
  EXPECT_EQ(list()[0]["source_data_changed"], false);
}

// GST_RETURN VIEW is the gate of the whole command. INCOME_TAX VIEW and TDS_TCS VIEW then add the
// rows of their types, the latter both TDS and TCS. The planted dates fall from gst to odd, so the
// expected ids stand newest first.
TEST_F(TaxWork, ListShowsOnlyTheTaxTypesTheRoleMayView) {
  const std::string fp = fingerprint_now();
  plant("gst", "GST", "2024-06-05T00:00:00Z", fp);
  plant("itr", "INCOME_TAX", "2024-06-04T00:00:00Z", fp);
  plant("tds", "TDS", "2024-06-03T00:00:00Z", fp);
  plant("tcs", "TCS", "2024-06-02T00:00:00Z", fp);
  // A type that preparation refuses, planted to show how the list treats one it does not know: a
  // role that passes the gate sees it.
  plant("odd", "VAT", "2024-06-01T00:00:00Z", fp);
  struct Case {
    std::vector<std::pair<std::string, std::string>> grants;
    json ids;
  };
  const std::vector<Case> cases = {
      {{{"GST_RETURN", "VIEW"}}, {"gst", "odd"}},
      {{{"GST_RETURN", "VIEW"}, {"INCOME_TAX", "VIEW"}}, {"gst", "itr", "odd"}},
      {{{"GST_RETURN", "VIEW"}, {"TDS_TCS", "VIEW"}}, {"gst", "tds", "tcs", "odd"}},
      {{{"GST_RETURN", "VIEW"}, {"INCOME_TAX", "VIEW"}, {"TDS_TCS", "VIEW"}}, {"gst", "itr", "tds", "tcs", "odd"}},
      // Editing is not viewing.
      {{{"GST_RETURN", "VIEW"}, {"INCOME_TAX", "EDIT"}, {"TDS_TCS", "CREATE"}}, {"gst", "odd"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    log_in_with_grants("user" + std::to_string(n++), c.grants);
    json ids = json::array();
    for (const json& r : list()) ids.push_back(r["id"]);
    EXPECT_EQ(ids, c.ids) << n;
  }
  // The other two view grants do not open the list. Without the gate the call is refused, rather
  // than cut down to the income-tax and TDS rows.
  log_in_with_grants("nogate", {{"INCOME_TAX", "VIEW"}, {"TDS_TCS", "VIEW"}});
  EXPECT_EQ(err("list_tax_filing_work"), "You do not have permission to VIEW GST_RETURN.");
}

TEST_F(TaxWork, LoadingAnUnknownWorkingIsTheDbError) {
  // At this level a missing row is a plain database error; the approve and filing commands answer
  // an unknown id with their own not-found text.
  auto r = load_tax_filing_work(company_db(), "nope");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), kDbText);
}

// ---- preparation: summaries ----

TEST_F(TaxWork, GstrSummariesAreTheWorkingsInTheirValueTreeForm) {
  const db::Connection conn = company_db();
  const json g1 = prepare();
  // The expected text comes from the working's own builder, so this checks the arguments the
  // command passes and the text it stores, not the figures. The state decides which lines count as
  // intrastate and must match that of the fixture's company.
  const std::string expected1 = *value_tree(*build_gstr1_working(conn, "Maharashtra", kFrom, kTo));
  EXPECT_EQ(g1["summary_json"], expected1);
  EXPECT_EQ(g1["status"], "PREPARED");
  EXPECT_EQ(g1["source_voucher_count"], 12);
  EXPECT_EQ(g1["source_data_changed"], false);
  EXPECT_EQ(g1["statement_kind"], "ORIGINAL");
  EXPECT_EQ(g1["company_id"], company_id);
  // The HSN summary used the company's state: SI-9's line is intrastate.
  EXPECT_NE(expected1.find("\"cgst_paise\":900,\"description\":\"Widget\""), std::string::npos);

  const json g3 = prepare({{"return_form", "GSTR-3B"}});
  EXPECT_EQ(g3["summary_json"], *value_tree(*build_gstr3b_working(conn, kFrom, kTo)));
  // Its keys read back as the working's field names in ascending order.
  const json parsed = json::parse(g3["summary_json"].get<std::string>());
  EXPECT_EQ(parsed.size(), 27u);
  // 1800 + 1800 - 180 = 3420 paise. Unlike the comparison above, this fixed figure would catch an
  // error made inside the builder.
  EXPECT_EQ(parsed["net_output_igst_paise"], 1800 + 1800 - 180);

  // The stored row holds the same text and the fingerprint of the window.
  EXPECT_EQ(text("SELECT summary_json FROM tax_filing_work WHERE id = ?1", {g3["id"].get<std::string>()}),
            g3["summary_json"]);
  EXPECT_EQ(text("SELECT source_fingerprint FROM tax_filing_work WHERE id = ?1", {g3["id"].get<std::string>()}),
            fingerprint_now());
}

TEST_F(TaxWork, EveryTaxTypeAndFormGetsItsSummaryOrIsRefused) {
  // The deductions go in before the first preparation. J-1 falls on the last day of the window and
  // must appear, J-3 one day later must not, and J-2 shows that TDS and TCS are kept apart.
  deduction("TDS", "J-1", "2024-05-31", 100000);
  deduction("TCS", "J-2", "2024-05-15", 50000);
  deduction("TDS", "J-3", "2024-06-01", 70000);  // after the window
  const json gst_marker = {{"applicability", "REVIEW_REQUIRED"}, {"preparation", "READINESS_ONLY"}};
  const json annual = {{"annual_working", true}, {"manual_portal_fields", "MANUAL_REVIEW_REQUIRED"}};
  const json twob = {{"claim_policy", "REVIEW_REQUIRED"}, {"integration", "EXISTING_GSTR_2B_RECONCILIATION"}};
  auto deductions_of = [](const json& rows) {
    return json{{"challan_reconciliation", "REVIEW_REQUIRED"}, {"deductions", rows},
                {"form_16_16a", "FUTURE_AFTER_FILING_PROCESSING"}, {"fvu_export", "SCHEMA_INTEGRATION_PENDING"},
                {"interest_late_fee", "REVIEW_REQUIRED"}};
  };
  const json tds = deductions_of(json::array({{{"base_amount_paise", 100000}, {"party_name", "Deccan Supplies"},
                                               {"rate_basis_points", 100}, {"section_display_name", "Section J-1"},
                                               {"tax_amount_paise", 1000}, {"voucher_date", "2024-05-31"},
                                               {"voucher_number", "J-1"}}}));
  const json tcs = deductions_of(json::array({{{"base_amount_paise", 50000}, {"party_name", "Deccan Supplies"},
                                               {"rate_basis_points", 100}, {"section_display_name", "Section J-2"},
                                               {"tax_amount_paise", 500}, {"voucher_date", "2024-05-15"},
                                               {"voucher_number", "J-2"}}}));
  struct Case {
    std::string tax_type, form;
    json summary;  // a string: the refusal
  };
  // Among accepted pairs TDS and TCS get their deductions summary whatever the form: TDS with
  // GSTR-3B gives the same as TDS with TDS, while 24Q is not an accepted form. For GST the form
  // picks the summary. Both values are matched exactly, so gst and gstr-1 are refused.
  const std::vector<Case> cases = {
      {"GST", "GSTR-9", annual},
      {"GST", "GSTR-9C", annual},
      {"GST", "GSTR-2B", twob},
      {"GST", "GSTR-1A", gst_marker},
      {"GST", "IFF", gst_marker},
      {"GST", "TDS", gst_marker},
      {"GST", "26AS", gst_marker},
      {"TDS", "GSTR-3B", tds},
      {"TDS", "TDS", tds},
      {"TCS", "GSTR-9C", tcs},
      {"GST", "ITR-4", "Unsupported tax working type"},
      {"GST", "gstr-1", "Unsupported tax working type"},
      {"TDS", "24Q", "Unsupported tax working type"},
      {"gst", "GSTR-1", "Unsupported tax working type"},
      {"TDS_TCS", "TDS", "Unsupported tax working type"},
  };
  for (const Case& c : cases) {
    const json in = {{"tax_type", c.tax_type}, {"return_form", c.form}};
    if (c.summary.is_string()) {
      EXPECT_EQ(refuse(in), c.summary) << c.tax_type << " " << c.form;
      continue;
    }
    const json w = prepare(in);
    // Compact text with sorted keys: a parse and a sorted dump give it back.
    EXPECT_EQ(w["summary_json"], c.summary.dump()) << c.tax_type << " " << c.form;
  }
  // Ten of the fifteen cases are accepted, seven GST, two TDS and one TCS, so the five refused
  // ones left no row.
  EXPECT_EQ(workings(), 10);
}

TEST_F(TaxWork, IncomeTaxCarriesProfitAndLossBalanceSheetAndBookProfit) {
  const db::Connection conn = company_db();
  // An empty form and an empty assessment year are accepted and stored as they are; income tax
  // refuses an assessment year that is missing, not one that is blank.
  const json w = prepare({{"tax_type", "INCOME_TAX"}, {"return_form", ""}, {"assessment_year", ""}});
  const json s = json::parse(w["summary_json"].get<std::string>());
  const ProfitAndLoss pl = *income_expense_totals(conn, kFrom, kTo);
  EXPECT_EQ(s["profit_and_loss"].dump(), *value_tree(pl));
  EXPECT_EQ(s["balance_sheet"].dump(), *value_tree(*compute_balance_sheet(conn, kTo, kFrom)));
  EXPECT_EQ(s["book_profit_paise"], pl.profit_or_loss_paise.paise());
  EXPECT_EQ(s["ais_26as"], "NOT_CONNECTED");
  EXPECT_EQ(s["tax_computation"], "ESTIMATE_REVIEW_REQUIRED");
  EXPECT_EQ(s["tax_depreciation"], "REVIEW_REQUIRED");
  EXPECT_EQ(w["assessment_year"], "");
  EXPECT_EQ(w["return_form"], "");
  // A loss is stored negative.
  const json loss = prepare({{"tax_type", "INCOME_TAX"}, {"return_form", "ITR-4"}, {"assessment_year", "2025-26"},
                             {"source_from", "2024-05-06"}, {"source_to", "2024-05-06"}});
  // The window is the single day 2024-05-06, on which the book's expenses exceed its income by
  // 20000 paise.
  EXPECT_EQ(json::parse(loss["summary_json"].get<std::string>())["book_profit_paise"], -20000);
}

// ---- preparation: issues, rows, audit ----

TEST_F(TaxWork, IssuesFollowTheEffectiveProfile) {
  auto codes = [](const json& w) {
    json out = json::array();
    for (const json& i : w["validation_issues"]) out.push_back({i["code"], i["severity"], i["message"]});
    return out;
  };
  // No profile saved: the company's name stands in; unregistered; no TAN.
  EXPECT_EQ(codes(prepare()), json::array());
  // The two issues have separate causes: tax type TCS needs a TAN, and form GSTR-9C asks for an
  // applicability check although the tax type is not GST.
  EXPECT_EQ(codes(prepare({{"tax_type", "TCS"}, {"return_form", "GSTR-9C"}})),
            json::parse(R"([["TAN_MISSING", "ERROR", "TAN is missing"],
              ["GSTR9C_APPLICABILITY", "REVIEW_REQUIRED", "Effective-dated applicability rule is not configured"]])"));
  EXPECT_EQ(codes(prepare({{"tax_type", "INCOME_TAX"}, {"assessment_year", "2025-26"}})),
            json::parse(R"([["ITR_SELECTION", "REVIEW_REQUIRED", "ITR form and AY schema require authorized review"]])"));
  // A registered profile whose GSTIN is gone, and an empty company name.
  exec("INSERT INTO company_tax_profile (company_id, legal_name, assessee_type, gst_registration, updated_at)"
       " VALUES (?1, '', 'COMPANY', 'REGISTERED', 'x')", {company_id});
  set_company(std::nullopt, std::nullopt);
  // The company's names are emptied along with the profile's legal name, so nothing is left that
  // could stand in for it.
  app.exec("UPDATE companies SET name = '', legal_name = NULL WHERE id = ?1", {company_id});
  const json w = prepare({{"return_form", "GSTR-9C"}});
  EXPECT_EQ(codes(w), json::parse(R"([["GSTIN_MISSING", "ERROR", "Registered taxpayer has no GSTIN"],
              ["TAX_PROFILE_INCOMPLETE", "ERROR", "Legal name is missing"],
              ["GSTR9C_APPLICABILITY", "REVIEW_REQUIRED", "Effective-dated applicability rule is not configured"]])"));
  // The issue rows take tax type and form from their working, and created_at equals its
  // prepared_at, so one timestamp serves the whole preparation.
  EXPECT_EQ(count("SELECT COUNT(*) FROM tax_validation_issue WHERE filing_id = ?1 AND tax_type = 'GST'"
                  " AND return_form = 'GSTR-9C' AND field_section IS NULL AND source_reference IS NULL"
                  " AND created_at = (SELECT prepared_at FROM tax_filing_work WHERE id = ?1)",
                  {w["id"].get<std::string>()}),
            3);
}

TEST_F(TaxWork, PreparationStoresTheInputAndWritesItsAuditRow) {
  // A correction must give original_filing_id, but the id is not looked up: one that names no
  // working is stored as it came.
  const json a = prepare({{"tax_type", "TDS"}, {"return_form", "TDS"}, {"period", "Q1"},
                          {"statement_kind", "CORRECTION"}, {"original_filing_id", "no-such-working"}});
  const json b = prepare({{"statement_kind", "ORIGINAL"}, {"original_filing_id", "kept"}});
  const json c = prepare({{"tax_type", "INCOME_TAX"}, {"assessment_year", "2025-26"}});
  EXPECT_NE(a["id"], b["id"]);
  EXPECT_EQ(a["period"], "Q1");
  EXPECT_EQ(a["assessment_year"], nullptr);
  EXPECT_EQ(a["statement_kind"], "CORRECTION");
  EXPECT_EQ(a["original_filing_id"], "no-such-working");
  EXPECT_EQ(b["original_filing_id"], "kept");
  EXPECT_EQ(count("SELECT COUNT(*) FROM tax_filing_work WHERE prepared_at = updated_at AND reviewed_by IS NULL"),
            3);
  // The action name depends on the tax type, while the summary repeats type and form from the
  // input. The last one says GSTR-1 because input() fills that form in and income tax accepts it.
  EXPECT_EQ(action_summaries(audit_rows()),
            (std::vector<std::string>{"TDS_RETURN_PREPARED|TDS TDS working prepared",
                                      "GST_RETURN_PREPARED|GST GSTR-1 working prepared",
                                      "ITR_PREPARED|INCOME_TAX GSTR-1 working prepared"}));
  EXPECT_EQ(audit_rows()[0].entity_type, "TAX_FILING");
  EXPECT_EQ(audit_rows()[0].entity_id, a["id"]);
  EXPECT_EQ(list().size(), 3u);
}

// The checks run in the order tax type, source period, assessment year, statement kind, correction
// link. Two cases combine faults to pin this: VAT with a bad date is refused for its type, and
// income tax without an assessment year for that, although its statement kind is wrong too. Dates
// must be zero-padded and exist, so 2024-5-1 and 2024-02-30 both fail.
TEST_F(TaxWork, PreparationRefusesInCheckOrderAndWritesNothing) {
  struct Case {
    json in;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{{"tax_type", "VAT"}, {"source_from", "x"}}, "Unsupported tax working type"},
      {{{"source_from", "2024-06-01"}, {"assessment_year", nullptr}}, "Invalid source period"},
      {{{"source_from", "2024-5-1"}}, "Invalid source period"},
      {{{"source_to", "2024-02-30"}}, "Invalid source period"},
      {{{"tax_type", "INCOME_TAX"}, {"statement_kind", "x"}}, "Assessment Year is required separately from Financial Year"},
      {{{"statement_kind", "original"}}, "Invalid statement kind"},
      {{{"statement_kind", "CORRECTION"}}, "Correction must link to the original filing"},
      {{{"statement_kind", "CORRECTION"}, {"original_filing_id", nullptr}},
       "Correction must link to the original filing"},
  };
  for (const Case& c : cases) EXPECT_EQ(refuse(c.in), c.error) << c.in;
  // A single-day window is accepted.
  prepare({{"source_from", kTo}});
  // The accepted call accounts for the one working and the one audit row, so the eight refusals
  // wrote nothing. A GSTR-1 working on this book raises no issue, hence the 0.
  EXPECT_EQ(workings(), 1);
  EXPECT_EQ(issue_rows(), 0);
  EXPECT_EQ(audit_rows().size(), 1u);
}

// The role may view and edit but not create, and the input has a bad date as well. The answer is
// still the missing grant, so permission is decided before the input is validated. A type outside
// the four known spellings, such as gst, is checked against TAX_SETTINGS.
TEST_F(TaxWork, PreparationChecksTheGrantOfItsTaxTypeFirst) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"GST", "GST_RETURN"}, {"TDS", "TDS_TCS"}, {"TCS", "TDS_TCS"}, {"INCOME_TAX", "INCOME_TAX"},
      {"gst", "TAX_SETTINGS"}};
  int n = 0;
  for (const auto& [type, module] : cases) {
    log_in_with_grants("p" + std::to_string(n++), {{module, "VIEW"}, {module, "EDIT"}});
    EXPECT_EQ(refuse({{"tax_type", type}, {"source_from", "bad"}}),
              "You do not have permission to CREATE " + module + ".")
        << type;
  }
  // With the settings grant an unknown type meets its own refusal.
  log_in_with_grants("settings", {{"TAX_SETTINGS", "CREATE"}});
  EXPECT_EQ(refuse({{"tax_type", "TDS_TCS"}}), "Unsupported tax working type");
  app.log_out();
  EXPECT_EQ(refuse({}), "Authentication required.");
  EXPECT_EQ(workings(), 0);
}

TEST_F(TaxWork, ATeamModeClientIsRefusedBeforeAnythingElse) {
  // Prepared before the switch to TEAM, which closes this command.
  const std::string id = prepare({{"return_form", "GSTR-9"}})["id"];
  {
    auto m = app.state().master.lock();
    ASSERT_TRUE(write_app_setting(*m, "team.mode", "TEAM"));
  }
  const std::string text = "Server connection is required to post this voucher.";
  // Called through app.err() to pass an unknown company id along with other bad values. The same
  // text from the three commands shows that the mode is checked before company, input and working.
  EXPECT_EQ(app.err("prepare_tax_work", {{"companyId", "nope"}, {"input", input({{"tax_type", "x"}})}}), text);
  EXPECT_EQ(app.err("approve_tax_work", {{"companyId", "nope"}, {"filingId", id}}), text);
  EXPECT_EQ(app.err("record_manual_tax_filing", {{"companyId", "nope"}, {"filingId", id}, {"filedAt", "x"}}), text);
  EXPECT_EQ(workings(), 1);
  EXPECT_EQ(list().size(), 1u);  // reading stays open
}

// ---- failures leave nothing ----

TEST_F(TaxWork, APreparationWhoseIssueOrAuditInsertFailsLeavesNoWorking) {
  exec("CREATE TRIGGER refuse_issue BEFORE INSERT ON tax_validation_issue BEGIN SELECT RAISE(ABORT, 'no'); END");
  // The trigger needs an issue row to fire on, and a TDS preparation without a TAN has one to
  // write; the default GSTR-1 working has none and would pass.
  EXPECT_EQ(refuse({{"tax_type", "TDS"}}), kDbText);  // TAN_MISSING cannot be written
  EXPECT_EQ(workings(), 0);
  EXPECT_TRUE(audit_rows().empty());
  // The next run gets past the issue insert and fails at the audit row, so the working and its
  // issue must both be rolled back.
  exec("DROP TRIGGER refuse_issue");
  app.refuse_audit_rows(company_id);
  EXPECT_EQ(refuse({{"tax_type", "TDS"}}), kDbText);
  EXPECT_EQ(workings(), 0);
  EXPECT_EQ(issue_rows(), 0);
}

// ---- approval ----

TEST_F(TaxWork, ApprovalMarksReadyToFileAndNamesTheReviewer) {
  const std::string id = prepare({{"return_form", "GSTR-9"}})["id"];
  // An empty note is stored as an empty string and a note left out as NULL, so the two can still
  // be told apart.
  const json a = approve(id, {{"reviewNote", ""}});
  EXPECT_EQ(a["status"], "READY_TO_FILE");
  EXPECT_EQ(a["reviewed_by"], "asha");
  EXPECT_EQ(a["review_note"], "");
  EXPECT_EQ(text("SELECT reviewed_at FROM tax_filing_work WHERE id = ?1", {id}),
            text("SELECT updated_at FROM tax_filing_work WHERE id = ?1", {id}));
  // Again, with no note: rewritten, stored NULL.
  const json again = approve(id);
  EXPECT_EQ(again["status"], "READY_TO_FILE");
  EXPECT_EQ(again["review_note"], nullptr);
  const std::vector<std::string> audit = action_summaries(audit_rows());
  EXPECT_EQ(audit.back(), "GST_RETURN_APPROVED|Tax working explicitly approved; direct filing remains not configured");
  // One row for the preparation and one for each approval: approving again is allowed and is
  // logged again.
  EXPECT_EQ(audit.size(), 3u);
}

TEST_F(TaxWork, ApprovalRefusals) {
  // Only REVIEW_REQUIRED issues: approved.
  const std::string review_only = prepare({{"return_form", "GSTR-9C"}})["id"];
  EXPECT_EQ(approve(review_only)["status"], "READY_TO_FILE");
  // An ERROR issue blocks and the working stays PREPARED.
  const std::string blocked = prepare({{"tax_type", "TDS"}})["id"];
  EXPECT_EQ(err("approve_tax_work", {{"filingId", blocked}}), "Validation errors must be resolved before approval");
  EXPECT_EQ(text("SELECT status FROM tax_filing_work WHERE id = ?1", {blocked}), "PREPARED");
  // A changed source blocks, also an approved working.
  add_voucher("SALES", "SI-50", "2024-05-20");
  // The new voucher raises the count of posted vouchers, so the fingerprint stored with the
  // approved working no longer matches, and READY_TO_FILE does not exempt it.
  EXPECT_EQ(err("approve_tax_work", {{"filingId", review_only}}), "SOURCE DATA CHANGED — REPREPARE REQUIRED");
  // Unknown id (was: the generic database text) and another company's
  // working: not found.
  EXPECT_EQ(err("approve_tax_work", {{"filingId", "nope"}}), "Tax working not found");
  EXPECT_EQ(err("record_manual_tax_filing", {{"filingId", "nope"}, {"filedAt", "2024-06-10"}}),
            "Tax working not found");
  // This working still has an ERROR issue and a changed source, yet the answer is not found: the
  // look-up by company comes before both checks.
  exec("UPDATE tax_filing_work SET company_id = 'other' WHERE id = ?1", {blocked});
  EXPECT_EQ(err("approve_tax_work", {{"filingId", blocked}}), "Tax working not found");
  EXPECT_EQ(err("record_manual_tax_filing", {{"filingId", blocked}, {"filedAt", "2024-06-10"}}),
            "Tax working not found");
}

TEST_F(TaxWork, ApprovalWhoseIssueReadFailsIsRefusedAndTheListStillShowsTheWorking) {
  const std::string id = prepare({{"tax_type", "TDS"}})["id"];  // TAN_MISSING: ERROR
  // Renaming the column makes the query on severity fail while the rows stay. Approval must pass
  // that failure on: taken as an empty list, it would hide TAN_MISSING and let the working
  // through. The list does take it as no issues, so that the working stays visible.
  exec("ALTER TABLE tax_validation_issue RENAME COLUMN severity TO severity_gone");
  EXPECT_EQ(err("approve_tax_work", {{"filingId", id}}), kDbText);
  EXPECT_EQ(text("SELECT status FROM tax_filing_work WHERE id = ?1", {id}), "PREPARED");
  EXPECT_EQ(text("SELECT reviewed_by FROM tax_filing_work WHERE id = ?1", {id}), std::nullopt);
  const json rows = list();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["validation_issues"], json::array());
}

TEST_F(TaxWork, ApprovalAndFilingUseTheFilingModuleOfTheTaxType) {
  const std::string gst = prepare({{"return_form", "GSTR-9"}})["id"];
  const std::string itr = prepare({{"tax_type", "INCOME_TAX"}, {"assessment_year", "2025-26"}})["id"];
  exec("DELETE FROM tax_validation_issue");  // TDS's TAN_MISSING must not stand in the way
  const std::string tds = prepare({{"tax_type", "TCS"}, {"return_form", "TCS"}})["id"];
  exec("DELETE FROM tax_validation_issue");
  // Approving and recording a filing are granted through the modules ending in _FILE, not through
  // those used for preparing. The TCS working shares its module and action name with TDS.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {gst, "GST_FILE", "GST_RETURN_APPROVED"},
      {itr, "INCOME_TAX_FILE", "ITR_APPROVED"},
      {tds, "TDS_TCS_FILE", "TDS_RETURN_APPROVED"}};
  int n = 0;
  for (const auto& [id, module, action] : cases) {
    // The rights are tried one at a time: EDIT does not allow approving, and APPROVE does not
    // allow recording a filing. The refused calls leave the working as it was, so the third user
    // can still approve it. The running n keeps usernames, and with them role ids, distinct.
    log_in_with_grants("a" + std::to_string(n++), {{module, "EDIT"}});
    EXPECT_EQ(err("approve_tax_work", {{"filingId", id}}), "You do not have permission to APPROVE " + module + ".");
    log_in_with_grants("b" + std::to_string(n++), {{module, "APPROVE"}});
    EXPECT_EQ(err("record_manual_tax_filing", {{"filingId", id}, {"filedAt", "2024-06-10"}}),
              "You do not have permission to EDIT " + module + ".");
    const std::string user = "c" + std::to_string(n++);
    log_in_with_grants(user, {{module, "APPROVE"}});
    EXPECT_EQ(approve(id)["reviewed_by"], user);
    EXPECT_EQ(action_summaries(audit_rows()).back(),
              action + "|Tax working explicitly approved; direct filing remains not configured");
  }
}

// ---- manual filing ----

TEST_F(TaxWork, ManualFilingStoresTrimmedValuesAndClearsWhatIsNotGiven) {
  const std::string id = prepare({{"tax_type", "TDS"}})["id"];  // not approvable; filing still records
  // The no-break space and the tab are both trimmed, so trimming goes beyond plain spaces. A filed
  // date of null counts as not given.
  json w = ok("record_manual_tax_filing",
              {{"filingId", id}, {"acknowledgementReference", "\u00a0 AA2706240012345 \t"}, {"filedAt", nullptr}});
  EXPECT_EQ(w["acknowledgement_reference"], "AA2706240012345");
  EXPECT_EQ(w["filed_at"], nullptr);
  EXPECT_EQ(w["status"], "PREPARED");
  // A call replaces both fields: giving just the date clears the reference stored before, so a
  // caller who wants to keep it must send it again.
  w = ok("record_manual_tax_filing", {{"filingId", id}, {"filedAt", " 2024-06-11 "}});
  EXPECT_EQ(w["filed_at"], "2024-06-11");
  EXPECT_EQ(w["acknowledgement_reference"], nullptr);
  EXPECT_EQ(err("record_manual_tax_filing", {{"filingId", id}, {"filedAt", " \u3000"}, {"acknowledgementReference", ""}}),
            "Provide a filed date and/or an acknowledgement reference");
  EXPECT_EQ(err("record_manual_tax_filing", {{"filingId", id}, {"filedAt", "last Tuesday"}}),
            "Filed date must be a valid date (YYYY-MM-DD)");
  // The two refused calls kept the date stored before them. The audit count of 3 below is the
  // preparation plus the two successful records.
  EXPECT_EQ(text("SELECT filed_at FROM tax_filing_work WHERE id = ?1", {id}), "2024-06-11");
  const std::vector<std::string> audit = action_summaries(audit_rows());
  EXPECT_EQ(audit.size(), 3u);
  EXPECT_EQ(audit.back(),
            "FILING_MANUALLY_RECORDED|User manually recorded external filing details; KORVA did not submit this return");
  // A changed source does not stop a filing record.
  add_voucher("SALES", "SI-51", "2024-05-21");
  EXPECT_EQ(ok("record_manual_tax_filing", {{"filingId", id}, {"acknowledgementReference", "X"}})["status"],
            "SOURCE_DATA_CHANGED_REPREPARE_REQUIRED");
}

TEST_F(TaxWork, ApprovalAndFilingStandOrFallWithTheirAuditRow) {
  const std::string id = prepare({{"return_form", "GSTR-9"}})["id"];
  // Set up after the preparation, which writes an audit row itself and would fail.
  app.refuse_audit_rows(company_id);
  EXPECT_EQ(err("approve_tax_work", {{"filingId", id}}), kDbText);
  EXPECT_EQ(err("record_manual_tax_filing", {{"filingId", id}, {"acknowledgementReference", "A"}}), kDbText);
  // One row that meets the three conditions shows that both updates were undone together with
  // their failed audit rows.
  EXPECT_EQ(count("SELECT COUNT(*) FROM tax_filing_work WHERE status = 'PREPARED' AND reviewed_by IS NULL"
                  " AND acknowledgement_reference IS NULL"),
            1);
}

using TaxFilingWorkStoredRow = db::testing::NamedQueries;

TEST_F(TaxFilingWorkStoredRow, LoadPropagatesAMissingRow) {
  using db::testing::field_of;
  using db::testing::kDb;
  using db::testing::kNoRows;
  // The lambda keeps just the id of the loaded working, so the expected text is that id in JSON
  // form, with its quotes, and new fields in the struct do not disturb this check.
  check({
      {"load_tax_filing_work",
       RUN(field_of(load_tax_filing_work(x.c, x.id("w1")), [](const TaxFilingWork& w) { return w.id; })),
       "\"w1\"", kNoRows, kDb},
  });
}

}  // namespace
}  // namespace korva::testing
