// Compliance settings through the dispatcher: the defaults of a company
// without a row, the first save and later ones, the refusals in order, the
// audit row in the same transaction, the permission, and the decoding of
// the record.
#include "commands/compliance/compliance_settings.h"

#include <gtest/gtest.h>

#include "support/books_fixture.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;


class ComplianceSettings : public BooksTest {
 protected:
  json settings(json changes = json::object()) {
    json s = {{"company_id", company_id},     {"einvoice_status", "REVIEW_REQUIRED"},
              {"einvoice_effective_from", nullptr}, {"einvoice_exempt", false},
              {"einvoice_exemption_reason", nullptr}, {"einvoice_mode", "MANUAL"},
              {"ewaybill_mode", "MANUAL"},     {"ewaybill_threshold_paise", nullptr},
              {"ewaybill_effective_from", nullptr}};
    s.update(changes);
    return s;
  }
  json save(json input) { return app.ok("update_compliance_settings", {{"input", std::move(input)}}); }
  std::string refuse(json input) { return app.err("update_compliance_settings", {{"input", std::move(input)}}); }
  int64_t rows() { return count("SELECT COUNT(*) FROM company_compliance_settings"); }
};

TEST_F(ComplianceSettings, CompanyWithoutARowGetsTheDefaultsAndStaysWithoutOne) {
  const Reply reply = app.call("get_compliance_settings", with_company({}));
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(reply.body, R"({"company_id":")" + company_id +
                            R"(","einvoice_status":"REVIEW_REQUIRED","einvoice_effective_from":null,)"
                            R"("einvoice_exempt":false,"einvoice_exemption_reason":null,"einvoice_mode":"MANUAL",)"
                            R"("ewaybill_mode":"MANUAL","ewaybill_threshold_paise":null,"ewaybill_effective_from":null})");
  EXPECT_EQ(rows(), 0);
}

TEST_F(ComplianceSettings, FirstSaveCreatesTheRowLaterSavesKeepItsCreationTime) {
  EXPECT_EQ(save(settings()), settings());
  EXPECT_EQ(rows(), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM company_compliance_settings WHERE created_at = updated_at"), 1);
  exec("UPDATE company_compliance_settings SET created_at = '2000-01-01T00:00:00Z'");

  const json changed = settings({{"einvoice_status", "APPLICABLE"},
                                 {"einvoice_effective_from", "2024-04-01"},
                                 {"einvoice_exempt", true},
                                 {"einvoice_exemption_reason", "Turnover below the limit"},
                                 {"einvoice_mode", "AUTOMATIC"},
                                 {"ewaybill_mode", "DISABLED"},
                                 {"ewaybill_threshold_paise", 5000000},
                                 {"ewaybill_effective_from", "2024-04-01"}});
  EXPECT_EQ(save(changed), changed);
  EXPECT_EQ(ok("get_compliance_settings"), changed);
  EXPECT_EQ(text("SELECT created_at FROM company_compliance_settings"), "2000-01-01T00:00:00Z");
  EXPECT_EQ(count("SELECT einvoice_exempt FROM company_compliance_settings"), 1);

  // Not exempt: any reason, or none, is stored as sent; so is a negative threshold.
  const json kept = settings({{"einvoice_exemption_reason", "  "}, {"ewaybill_threshold_paise", -1}});
  EXPECT_EQ(save(kept), kept);

  const auto audit = audit_rows();
  ASSERT_EQ(audit.size(), 3u);
  for (const AuditRow& row : audit)
    EXPECT_EQ(row, (AuditRow{"COMPLIANCE_SETTINGS", company_id, "COMPLIANCE_SETTINGS_UPDATED",
                             "Compliance applicability settings updated", "asha"}));
}

TEST_F(ComplianceSettings, RefusalsComeInOrderAndLeaveTheRowAsItWas) {
  const json stored = settings({{"einvoice_status", "APPLICABLE"}});
  save(stored);
  struct Case {
    json changes;
    std::string text;
  } cases[] = {
      {{{"einvoice_status", "applicable"}, {"einvoice_mode", "DISABLED"}}, "Invalid e-Invoice status: applicable"},
      {{{"einvoice_mode", "DISABLED"}, {"ewaybill_mode", "NONE"}}, "Invalid e-Invoice generation mode: DISABLED"},
      {{{"ewaybill_mode", "Automatic"}, {"einvoice_exempt", true}}, "Invalid E-Way Bill mode: Automatic"},
      {{{"einvoice_exempt", true}, {"einvoice_effective_from", "x"}},
       "An exemption reason is required when e-Invoice is marked exempt."},
      {{{"einvoice_exempt", true}, {"einvoice_exemption_reason", " \u00A0\u2003"}},
       "An exemption reason is required when e-Invoice is marked exempt."},
      {{{"einvoice_effective_from", "2024-02-30"}, {"ewaybill_effective_from", "x"}},
       "e-Invoice effective date must be a valid date (YYYY-MM-DD)"},
      {{{"einvoice_effective_from", ""}}, "e-Invoice effective date must be a valid date (YYYY-MM-DD)"},
      {{{"ewaybill_effective_from", "01-04-2024"}}, "E-Way Bill effective date must be a valid date (YYYY-MM-DD)"},
  };
  for (const Case& c : cases) EXPECT_EQ(refuse(settings(c.changes)), c.text) << c.changes.dump();
  EXPECT_EQ(ok("get_compliance_settings"), stored);
  EXPECT_EQ(audit_rows().size(), 1u);
}

TEST_F(ComplianceSettings, SettingsAndAuditRowAreOneTransaction) {
  // The save once stood when its audit row failed; now neither stays.
  app.refuse_audit_rows(company_id);
  EXPECT_EQ(refuse(settings()), kDbText);
  EXPECT_EQ(rows(), 0);
}

TEST_F(ComplianceSettings, BrokenReadIsTheDbErrorNotTheDefaults) {
  exec("DROP TABLE company_compliance_settings");
  EXPECT_EQ(err("get_compliance_settings"), kDbText);
}

TEST_F(ComplianceSettings, TheInputsCompanyAloneDecides) {
  const std::string other = app.add_company({.name = "Other Co", .with_file = true});
  // Asha is no member of the other company.
  EXPECT_EQ(refuse(settings({{"company_id", other}})), "You do not have access to this company.");
  EXPECT_EQ(refuse(settings({{"company_id", "no-such-company"}})), "Company no-such-company not found");
  app.add_membership(owner_id, other, "OWNER");
  save(settings({{"company_id", other}, {"ewaybill_mode", "ASK"}}));
  EXPECT_EQ(ok("get_compliance_settings")["ewaybill_mode"], "MANUAL");
  EXPECT_EQ(app.ok("get_compliance_settings", {{"companyId", other}})["ewaybill_mode"], "ASK");
}

TEST_F(ComplianceSettings, ReadNeedsViewSaveNeedsEdit) {
  expect_permission_refusals(
      {
          {"get_compliance_settings", "COMPLIANCE_SETTINGS", "VIEW", Scope::Company, company_args({})},
          {"update_compliance_settings", "COMPLIANCE_SETTINGS", "EDIT", Scope::Company,
           [](const std::string& company) {
             return json{{"input",
                          {{"company_id", company},
                           {"einvoice_status", "REVIEW_REQUIRED"},
                           {"einvoice_exempt", false},
                           {"einvoice_mode", "MANUAL"},
                           {"ewaybill_mode", "MANUAL"}}}};
           }},
      },
      company_with_file);
}

TEST_F(ComplianceSettings, DecodingNeedsEveryRequiredFieldTheBooleanIncluded) {
  json minimal = {{"company_id", company_id},
                  {"einvoice_status", "REVIEW_REQUIRED"},
                  {"einvoice_exempt", false},
                  {"einvoice_mode", "MANUAL"},
                  {"ewaybill_mode", "MANUAL"}};
  EXPECT_EQ(save(minimal), settings());
  const std::string prefix = "invalid args `input` for command `update_compliance_settings`: ";
  json no_exempt = minimal;
  no_exempt.erase("einvoice_exempt");
  EXPECT_EQ(refuse(no_exempt), prefix + "missing field `einvoice_exempt`");
  json text_exempt = minimal;
  text_exempt["einvoice_exempt"] = "false";
  EXPECT_EQ(refuse(text_exempt), prefix + "invalid type: string \"false\", expected a boolean");
  json two_missing = minimal;
  two_missing.erase("einvoice_status");
  two_missing.erase("ewaybill_mode");
  EXPECT_EQ(refuse(two_missing), prefix + "missing field `einvoice_status`");
  EXPECT_EQ(app.err("update_compliance_settings", json::object()),
            "invalid args `input` for command `update_compliance_settings`: command update_compliance_settings "
            "missing required key input");
}

}  // namespace
}  // namespace korva::testing
