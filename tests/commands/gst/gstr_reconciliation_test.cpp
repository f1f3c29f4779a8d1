// The GSTR-1/GSTR-3B reconciliation through the dispatcher, on the small GST
// book of tests/reports/gstr_fixture.h: workings prepared over the month
// agree with the books; a paisa off in one return, books that differ while
// the returns agree, stored summaries with odd members, the refusals in
// their order, and the audit row.
#include "commands/gst/gstr_reconciliation.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "reports/gstr_fixture.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

class GstrReconciliation : public GstrBook {
 protected:
  std::string prepare(const std::string& form) {
    return ok("prepare_tax_work", {{"input",
                                    {{"tax_type", "GST"},
                                     {"return_form", form},
                                     {"financial_year", "2024-25"},
                                     {"form_version", "WORKING-1"},
                                     {"source_from", kFrom},
                                     {"source_to", kTo}}}})["id"];
  }
  // A working written straight in with this summary text.
  std::string plant(const std::string& form, const std::string& summary, const std::string& company = "") {
    const std::string id = new_uuid_v4();
    exec("INSERT INTO tax_filing_work (id, company_id, tax_type, return_form, financial_year, form_version, status,"
         " source_from, source_to, source_voucher_count, source_fingerprint, summary_json, prepared_at, updated_at)"
         " VALUES (?1, ?2, 'GST', ?3, '2024-25', 'V', 'PREPARED', ?4, ?5, 0, 'v1:0:', ?6, 'x', 'x')",
         {id, company.empty() ? company_id : company, form, kFrom, kTo, summary});
    return id;
  }
  json args(const std::string& g1, const std::string& g3, const std::string& from = kFrom,
            const std::string& to = kTo) {
    return {{"gstr1FilingId", g1}, {"gstr3bFilingId", g3}, {"fromDate", from}, {"toDate", to}};
  }
  json reconcile(const std::string& g1, const std::string& g3, const std::string& from = kFrom,
                 const std::string& to = kTo) {
    return ok("reconcile_gstr1_gstr3b", args(g1, g3, from, to));
  }
  // Each metric as [metric, books, gstr1, gstr3b, difference, status].
  static json metrics(const json& r) {
    json out = json::array();
    for (const json& m : r["metrics"])
      out.push_back({m["metric"], m["books_paise"], m["gstr1_paise"], m["gstr3b_paise"], m["difference_paise"],
                     m["status"]});
    return out;
  }
  static json missing(const char* metric) { return {metric, nullptr, nullptr, nullptr, nullptr, "MISSING_SOURCE"}; }
};

// The sales register of May: SI-9, 10, 11, 12, 15 and 16 (SI-17 has no party).
constexpr int64_t kTaxable = 10000 + 10000 + 10000 + 5000 + 10000 + 0;
constexpr int64_t kIgst = 1800 + 1800;
constexpr int64_t kCgst = 900 + 900 + 900 + 900;
constexpr int64_t kTotal = 11800 + 11800 + 13600 + 5000 + 11000 + 11800;

TEST_F(GstrReconciliation, WorkingsPreparedOverTheMonthMatchTheBooks) {
  const json r = reconcile(prepare("GSTR-1"), prepare("GSTR-3B"));
  EXPECT_EQ(metrics(r), json::array({
                            {"GROSS_OUTWARD_TURNOVER", kTotal, kTotal, nullptr, nullptr, "MISSING_SOURCE"},
                            {"TAXABLE_VALUE", kTaxable, kTaxable, kTaxable, 0, "MATCHED"},
                            missing("ZERO_RATED_VALUE"),
                            missing("EXEMPT_NIL_NON_GST"),
                            {"IGST", kIgst, kIgst, kIgst, 0, "MATCHED"},
                            {"CGST", kCgst, kCgst, kCgst, 0, "MATCHED"},
                            {"SGST_UTGST", kCgst, kCgst, kCgst, 0, "MATCHED"},
                            missing("CESS"),
                        }));
  EXPECT_EQ(r["drilldown"], json::array());
  EXPECT_EQ(r["validation_issues"], json::array());
  const auto audit = audit_rows();
  EXPECT_EQ(action_summaries(audit).back(),
            "GST_RECONCILIATION_PREPARED|GSTR-1/GSTR-3B working reconciliation prepared");
  EXPECT_EQ(audit.back().entity_id, std::nullopt);
  EXPECT_EQ(audit.back().entity_type, "TAX_FILING");
}

TEST_F(GstrReconciliation, APaisaOffInGstr3bMismatchesAndListsTheWholeRegister) {
  const std::string g1 = prepare("GSTR-1"), g3 = prepare("GSTR-3B");
  exec("UPDATE tax_filing_work SET summary_json = json_set(summary_json, '$.output_cgst_paise', ?2) WHERE id = ?1",
       {g3, kCgst + 1});
  const json r = reconcile(g1, g3);
  EXPECT_EQ(metrics(r)[5], json({"CGST", kCgst, kCgst, kCgst + 1, -1, "MISMATCH"}));
  EXPECT_EQ(r["validation_issues"], json::parse(R"([{"code": "GST_GSTR1_3B_CGST_MISMATCH", "tax_type": "GST",
      "return_form": "GSTR-1/GSTR-3B", "field_section": "CGST", "message": "CGST differs across books and prepared returns",
      "source_reference": null, "severity": "ERROR"}])"));
  json sections = json::array();
  for (const json& d : r["drilldown"]) sections.push_back({d["voucher_number"], d["source_section"]});
  EXPECT_EQ(sections, json::parse(R"([["SI-9", "GSTR-1 B2B"], ["SI-10", "GSTR-1 B2B"], ["SI-11", "GSTR-1 B2B"],
      ["SI-12", "GSTR-1 B2C"], ["SI-15", "GSTR-1 B2C"], ["SI-16", "GSTR-1 B2B"]])"));
  EXPECT_EQ(r["drilldown"][1], json({{"voucher_id", si10}, {"voucher_number", "SI-10"}, {"voucher_date", "2024-05-02"},
                                     {"party_name", "Goa Traders"}, {"taxable_paise", 10000}, {"igst_paise", 1800},
                                     {"cgst_paise", 0}, {"sgst_paise", 0}, {"source_section", "GSTR-1 B2B"}}));
}

TEST_F(GstrReconciliation, BooksThatDifferMismatchWithADifferenceOfZero) {
  // A range after the workings' month: the books are empty, the returns agree.
  const json r = reconcile(prepare("GSTR-1"), prepare("GSTR-3B"), "2024-06-01", "2024-06-30");
  EXPECT_EQ(metrics(r)[1], json({"TAXABLE_VALUE", 0, kTaxable, kTaxable, 0, "MISMATCH"}));
  json codes = json::array();
  for (const json& i : r["validation_issues"]) codes.push_back({i["code"], i["severity"]});
  EXPECT_EQ(codes, json::parse(R"([["GST_GSTR1_3B_TAXABLE_VALUE_MISMATCH", "REVIEW_REQUIRED"],
      ["GST_GSTR1_3B_IGST_MISMATCH", "ERROR"], ["GST_GSTR1_3B_CGST_MISMATCH", "ERROR"],
      ["GST_GSTR1_3B_SGST_UTGST_MISMATCH", "ERROR"]])"));
  EXPECT_EQ(r["drilldown"], json::array());  // the range has no register rows to list
  // A reversed range selects nothing and still answers.
  EXPECT_EQ(metrics(reconcile(prepare("GSTR-1"), prepare("GSTR-3B"), kTo, kFrom))[4][1], 0);
}

TEST_F(GstrReconciliation, StoredSummariesWithOddMembers) {
  struct Case {
    std::string gstr1, gstr3b;
    json taxable, igst;  // the TAXABLE_VALUE and IGST rows: [gstr1, gstr3b, difference, status]
  };
  const std::string g3_ok =
      R"({"outward_intrastate_taxable_paise":1,"outward_interstate_taxable_paise":2,"output_igst_paise":3})";
  const std::vector<Case> cases = {
      // Not integers in a GSTR-1 row count 0; a negative integer counts with its sign.
      {R"({"b2b":[{"igst_paise":100.0,"taxable_paise":1e2},{"igst_paise":"5"},{"igst_paise":12.5},
          {"igst_paise":-3,"taxable_paise":9223372036854775807},{"igst_paise":18446744073709551615},7,null],
          "b2c":[{"taxable_paise":-9223372036854775807}]})",
       g3_ok, {0, 3, -3, "MISMATCH"}, {-3, 3, -6, "MISMATCH"}},
      // Members and rows that are containers count 0; of a repeated member or
      // list the last counts; other lists and members are passed over.
      {R"({"hsn_summary":[{"igst_paise":1000}],"b2b":[{"igst_paise":[4],"taxable_paise":{"x":4}},[{"igst_paise":4}],
          {"igst_paise":1,"igst_paise":2,"note":{"igst_paise":9},"taxable_paise":7}],
          "b2c":[{"igst_paise":50}],"b2c":[{"igst_paise":5}]})",
       g3_ok, {7, 3, 4, "MISMATCH"}, {7, 3, 4, "MISMATCH"}},
      // Lists that are missing or not arrays add no rows.
      {R"({"b2b":{"igst_paise":5},"b2c":"x"})", g3_ok, {0, 3, -3, "MISMATCH"}, {0, 3, -3, "MISMATCH"}},
      {R"([1,2])", g3_ok, {0, 3, -3, "MISMATCH"}, {0, 3, -3, "MISMATCH"}},
      // A GSTR-3B member that is missing, fractional, in exponent form or
      // above the signed range is absent.
      {R"({"b2b":[]})", R"({"outward_intrastate_taxable_paise":1,"output_igst_paise":9223372036854775808})",
       {0, nullptr, nullptr, "MISSING_SOURCE"}, {0, nullptr, nullptr, "MISSING_SOURCE"}},
      {R"({"b2b":[]})", R"({"outward_intrastate_taxable_paise":1,"outward_interstate_taxable_paise":1500.0,
          "output_igst_paise":1e2})",
       {0, nullptr, nullptr, "MISSING_SOURCE"}, {0, nullptr, nullptr, "MISSING_SOURCE"}},
      {R"({"b2b":[]})", "[]", {0, nullptr, nullptr, "MISSING_SOURCE"}, {0, nullptr, nullptr, "MISSING_SOURCE"}},
  };
  for (const Case& c : cases) {
    // Books over a range with no sales: 0 on every side.
    const json m = metrics(reconcile(plant("GSTR-1", c.gstr1), plant("GSTR-3B", c.gstr3b), "2030-01-01", "2030-01-31"));
    EXPECT_EQ(json({m[1][2], m[1][3], m[1][4], m[1][5]}), c.taxable) << c.gstr1 << " / " << c.gstr3b;
    EXPECT_EQ(json({m[4][2], m[4][3], m[4][4], m[4][5]}), c.igst) << c.gstr1 << " / " << c.gstr3b;
  }
}

TEST_F(GstrReconciliation, RefusalsInTheirOrder) {
  const std::string g1 = prepare("GSTR-1"), g3 = prepare("GSTR-3B");
  const std::string other = plant("GSTR-1", R"({"b2b":[]})", "another-company");
  const std::vector<std::pair<json, std::string>> cases = {
      {args(g3, g1), "Prepared GSTR-1 working not found"},  // both wrong: GSTR-1 first
      {args(other, g3), "Prepared GSTR-1 working not found"},
      {args(g1, "nope"), "Prepared GSTR-3B working not found"},
      {args(plant("GSTR-1", "{\"b2b\":["), g3), "Prepared return working is malformed"},
      {args(g1, plant("GSTR-3B", "")), "Prepared return working is malformed"},
      // Sums of stored members that leave 64 bits.
      {args(plant("GSTR-1", R"({"b2b":[{"cgst_paise":9223372036854775807},{"cgst_paise":1}]})"), g3),
       "Prepared return working is malformed"},
      {args(g1, plant("GSTR-3B", R"({"outward_intrastate_taxable_paise":9223372036854775807,
                                     "outward_interstate_taxable_paise":1})")),
       "Prepared return working is malformed"},
  };
  const size_t audit_before = audit_rows().size();
  for (const auto& [a, error] : cases) EXPECT_EQ(err("reconcile_gstr1_gstr3b", a), error) << a;
  EXPECT_EQ(audit_rows().size(), audit_before);  // a refusal writes nothing

  // Status and source are not consulted: an approved working whose books
  // changed reconciles all the same.
  exec("UPDATE tax_filing_work SET status = 'READY_TO_FILE', source_fingerprint = 'stale' WHERE id = ?1", {g1});
  EXPECT_EQ(reconcile(g1, g3)["metrics"].size(), 8u);

  app.refuse_audit_rows(company_id);
  EXPECT_EQ(err("reconcile_gstr1_gstr3b", args(g1, g3)),
            "Something went wrong while accessing your data. Please try again.");
}

TEST_F(GstrReconciliation, NeedsGstReturnView) {
  expect_permission_refusals({{"reconcile_gstr1_gstr3b", "GST_RETURN", "VIEW", Scope::Company,
                               company_args(args("a", "b"))}},
                             company_with_file);
}

}  // namespace
}  // namespace korva::testing
