// The company switches and the default invoice bank through the dispatcher.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// One company goes through all the rows in turn, so what an earlier row set is still there for the
// checks after the loop.
TEST(CompanySwitches, EachSetsItsColumnStampsAndAudits) {
  TestApp app;
  app.log_in_new_owner();
  const std::string id = app.create_company("Acme");
  struct Case {
    std::string command;
    json args;
    std::string column;
    // Switches are stored as 0 or 1 and thresholds as paise, so one integer type serves both.
    int64_t stored;
    std::string summary;
  };
  // TDS is turned on and then off, which shows that false is written and not skipped. A threshold
  // of -1 is stored as given, with no lower bound applied. The e-Invoice and e-Way Bill rows check
  // the threshold column, while their audit summary mentions only the switch.
  const Case cases[] = {
      {"set_tds_enabled", {{"enabled", true}}, "tds_enabled", 1, "TDS enabled set to true"},
      {"set_tds_enabled", {{"enabled", false}}, "tds_enabled", 0, "TDS enabled set to false"},
      {"set_tcs_enabled", {{"enabled", true}}, "tcs_enabled", 1, "TCS enabled set to true"},
      {"set_allow_negative_stock", {{"allow", true}}, "allow_negative_stock", 1, "Allow negative stock set to true"},
      {"set_einvoice_settings", {{"enabled", true}, {"minTurnoverPaise", -1}}, "e_invoice_min_turnover_paise", -1,
       "e-Invoice enabled set to true"},
      {"set_eway_bill_settings", {{"enabled", false}, {"minValuePaise", 5000000}}, "e_way_bill_min_value_paise",
       5000000, "e-Way Bill enabled set to false"},
  };
  FixedClock clock(utc_now());
  for (const auto& c : cases) {
    // Each command gets its own second, so a matching updated_at cannot be left over from the row
    // before.
    clock.advance(std::chrono::seconds(1));
    // The table is const, so the company id is added to a copy.
    json args = c.args;
    args["companyId"] = id;
    EXPECT_TRUE(app.ok(c.command, args).is_null());
    EXPECT_EQ(app.count("SELECT " + c.column + " FROM companies WHERE id = ?1", {id}), c.stored) << c.command;
    EXPECT_EQ(app.text("SELECT updated_at FROM companies WHERE id = ?1", {id}), format_rfc3339(utc_now()));
    EXPECT_EQ(app.audit(id).back(), "SETTINGS_UPDATED|" + c.summary);
  }
  // The loop never looks at e_invoice_enabled, so it is checked here. Switches held as 1 in the
  // table come back as JSON true.
  const json company = app.ok("get_active_company");
  EXPECT_EQ(company["e_invoice_enabled"], true);
  EXPECT_EQ(company["e_invoice_min_turnover_paise"], -1);
  EXPECT_EQ(company["allow_negative_stock"], true);
}

// Both thresholds are given a value first, 100 and 7. The null found afterwards must therefore
// have been written by the second call: a key left out clears the threshold just as an explicit
// null does, and does not keep the old value.
TEST(CompanySwitches, ThresholdLeftOutOrNullIsStoredAsNull) {
  TestApp app;
  app.log_in_new_owner();
  const std::string id = app.create_company("Acme");
  app.ok("set_einvoice_settings", {{"companyId", id}, {"enabled", true}, {"minTurnoverPaise", 100}});
  app.ok("set_einvoice_settings", {{"companyId", id}, {"enabled", true}, {"minTurnoverPaise", nullptr}});
  EXPECT_EQ(app.count("SELECT e_invoice_min_turnover_paise IS NULL FROM companies WHERE id = ?1", {id}), 1);
  app.ok("set_eway_bill_settings", {{"companyId", id}, {"enabled", true}, {"minValuePaise", 7}});
  app.ok("set_eway_bill_settings", {{"companyId", id}, {"enabled", true}});
  EXPECT_EQ(app.count("SELECT e_way_bill_min_value_paise IS NULL FROM companies WHERE id = ?1", {id}), 1);
  // The same value twice is two changes, two rows.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_log WHERE summary = 'e-Invoice enabled set to true'"), 2);
}

// These switches take a deactivated company, unlike set_active_company, which reports it as not
// found.
TEST(CompanySwitches, UnknownCompanyIsNotFoundAndADeactivatedOneIsStillSet) {
  TestApp app;
  app.log_in_new_owner();
  const std::string unknown = "00000000-0000-4000-8000-000000000000";
  EXPECT_EQ(app.err("set_tds_enabled", {{"companyId", unknown}, {"enabled", true}}),
            "Company " + unknown + " not found");
  // Counted before a company is created, so the zero covers the refused call and the login before
  // it.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_log"), 0);

  const std::string id = app.create_company("Acme");
  app.ok("deactivate_company", {{"id", id}});
  app.ok("set_tcs_enabled", {{"companyId", id}, {"enabled", true}});
  EXPECT_EQ(app.count("SELECT tcs_enabled FROM companies WHERE id = ?1", {id}), 1);
}

// Tax switches, compliance switches and general settings each answer to their own resource, so a
// grant on one does not open the others. Just deactivate_company is checked in the global scope;
// the rest are checked within the company.
TEST(CompanySwitches, EachNeedsItsSettingsGrantInTheCompany) {
  expect_permission_refusals({
      {"set_tds_enabled", "TAX_SETTINGS", "EDIT", Scope::Company, company_args({{"enabled", true}})},
      {"set_tcs_enabled", "TAX_SETTINGS", "EDIT", Scope::Company, company_args({{"enabled", true}})},
      {"set_allow_negative_stock", "COMPANY_SETTINGS", "EDIT", Scope::Company, company_args({{"allow", true}})},
      {"set_einvoice_settings", "COMPLIANCE_SETTINGS", "EDIT", Scope::Company, company_args({{"enabled", true}})},
      {"set_eway_bill_settings", "COMPLIANCE_SETTINGS", "EDIT", Scope::Company, company_args({{"enabled", true}})},
      {"set_default_bank_ledger", "COMPANY_SETTINGS", "EDIT", Scope::Company, company_args(json::object())},
      {"update_company", "COMPANY_SETTINGS", "EDIT", Scope::Company,
       [](const std::string& company) {
         // The company id sits inside "input" here and under "id" for deactivation, so
         // company_args, which the rows above use, does not fit either command.
         return json{{"input", {{"id", company}, {"name", "X"}, {"country", "India"}, {"currency", "INR"}}}};
       }},
      {"deactivate_company", "COMPANY_SETTINGS", "EDIT", Scope::Global,
       [](const std::string& company) { return json{{"id", company}}; }},
  });
}

// The default invoice bank, against a real company file.
class DefaultBank : public ::testing::Test {
 protected:
  void SetUp() override {
    app.log_in_new_owner();
    company = app.create_company("Acme");
  }

  // Returned by value: the helpers below use it as a temporary that ends with their statement, so
  // none of them keeps a connection while a test removes the file.
  db::Connection company_db() { return app.company_db(company); }

  // Looks the group up by exact name among those a new company starts with. EXPECT is used because
  // ASSERT cannot appear in a function that returns a value; after a failure the test goes on with
  // an empty id.
  std::string group_id(const std::string& name) {
    auto id = company_db().query_text("SELECT id FROM account_groups WHERE name = ?1", {name});
    EXPECT_TRUE(id.has_value()) << name;
    return id ? *id : "";
  }

  // Written straight into the company file, past any command, so a test can set up groups of its
  // choosing. A parent of nullopt is stored as NULL and makes a top-level group.
  std::string add_group(const std::string& name, std::optional<std::string> parent) {
    const std::string id = new_uuid_v4();
    EXPECT_TRUE(company_db().execute(
        "INSERT INTO account_groups (id, company_id, name, nature, parent_id, created_at) VALUES (?1, ?2, ?3, "
        "'ASSET', ?4, 'now')",
        {id, company, name, parent}));
    return id;
  }

  // The timestamps hold the plain text 'now', so a ledger made here is no use for checking dates.
  std::string add_ledger(const std::string& name, const std::string& group) {
    const std::string id = new_uuid_v4();
    EXPECT_TRUE(company_db().execute(
        "INSERT INTO ledgers (id, company_id, name, group_id, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, "
        "'now', 'now')",
        {id, company, name, group}));
    return id;
  }

  // With nullopt the ledgerId key is left out altogether and not sent as null.
  json set(const std::optional<std::string>& ledger) {
    json args = {{"companyId", company}};
    if (ledger) args["ledgerId"] = *ledger;
    return args;
  }

  TestApp app;
  std::string company;
};

// Unlike the switches, this setting leaves no audit row. The rows are counted beforehand, so those
// written while setting up do not matter.
TEST_F(DefaultBank, ABankAccountsLedgerIsStoredWithoutAudit) {
  const std::string hdfc = add_ledger("HDFC Current", group_id("Bank Accounts"));
  const size_t audits = app.audit(company).size();
  const json c = app.ok("set_default_bank_ledger", set(hdfc));
  EXPECT_EQ(c["id"], company);
  EXPECT_EQ(c["default_bank_ledger_id"], hdfc);
  EXPECT_EQ(app.audit(company).size(), audits);
}

// The ledger's own group must be named exactly "Bank Accounts". A subgroup of it does not count,
// nor does a group whose name differs only in case. An id that matches no ledger has a message of
// its own.
TEST_F(DefaultBank, OnlyTheExactGroupCounts) {
  const std::string sub = add_group("Overseas Banks", group_id("Bank Accounts"));
  const std::string lower = add_group("bank accounts", std::nullopt);
  const std::string refusal = "Default invoice bank must be a Bank Accounts ledger";
  EXPECT_EQ(app.err("set_default_bank_ledger", set(add_ledger("Citi", sub))), refusal);
  EXPECT_EQ(app.err("set_default_bank_ledger", set(add_ledger("Axis", lower))), refusal);
  EXPECT_EQ(app.err("set_default_bank_ledger", set(add_ledger("Rent", group_id("Indirect Expenses")))), refusal);
  EXPECT_EQ(app.err("set_default_bank_ledger", set("no-such-ledger")), "Selected ledger not found");
  // None of the refused choices reached the companies table.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM companies WHERE default_bank_ledger_id IS NOT NULL"), 0);
}

// Setting a ledger needs an active company, while clearing works on a deactivated one as well.
TEST_F(DefaultBank, NullClearsWithoutTouchingTheFileEvenWhenDeactivated) {
  const std::string hdfc = add_ledger("HDFC Current", group_id("Bank Accounts"));
  app.ok("set_default_bank_ledger", set(hdfc));
  app.ok("deactivate_company", {{"id", company}});
  EXPECT_EQ(app.err("set_default_bank_ledger", set(hdfc)), "Company " + company + " not found");

  const fs::path file = app.paths().companies_dir / (company + ".db");
  // With the file gone, clearing can succeed only if it does not need the file. The check at the
  // end shows that it did not bring an empty one into being either.
  fs::remove(file);
  EXPECT_TRUE(app.ok("set_default_bank_ledger", set(std::nullopt))["default_bank_ledger_id"].is_null());
  EXPECT_FALSE(fs::exists(file));
}

// The look-up reads the company's file; it must never create a missing one
// (an empty file would later pass for a company without books).
TEST_F(DefaultBank, AMissingFileIsReportedNotCreated) {
  const fs::path file = app.paths().companies_dir / (company + ".db");
  fs::remove(file);
  // Only the failure is pinned here, not its wording.
  EXPECT_FALSE(app.call("set_default_bank_ledger", set("some-ledger")).ok);
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace korva::testing
