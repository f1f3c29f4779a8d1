// Company records through the dispatcher: create, update, list, deactivate,
// and the decoding of their two input records.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/test_app.h"
#include "commands/companies/company_records.h"
#include "db/queries_fixture.h"

namespace korva::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Counts the entries of one folder without going into subfolders. Folders count as well as files,
// so a zero from it means the place is empty. The iterator throws if the folder is missing, so a
// caller also depends on the folder being there.
size_t files_in(const fs::path& dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}

// Follows one successful create through its traces: the reply, the company's file, its first year,
// the creator's role, the active setting and the audit row. The refusal tests below check that
// these same places stay empty.
TEST(CreateCompany, MakesFileFirstYearOwnerAccessSettingAndAudit) {
  TestApp app;
  const std::string owner = app.log_in_new_owner("asha");
  // The padded name shows the trimming. The start month, country and currency are left out so that
  // their defaults can be read from the reply.
  const Reply reply = app.call("create_company", {{"input", {{"name", "  Acme Traders  "}, {"fy_start_year", 2025}}}});
  // Stops the test here on a refusal, since the body is parsed as a record next.
  ASSERT_TRUE(reply.ok) << reply.body;
  const json c = json::parse(reply.body);
  const std::string id = c["id"];

  // The reply's keys in the record's order.
  std::vector<std::string> keys;
  // The plain json type keeps an object's keys sorted by name, so the order sent can be seen only
  // by parsing the body again with ordered_json.
  const auto ordered = nlohmann::ordered_json::parse(reply.body);
  for (const auto& [k, v] : ordered.items()) keys.push_back(k);
  const std::vector<std::string> expected = {
      "id", "name", "legal_name", "gstin", "pan", "address", "state", "country", "currency", "fy_start_month",
      "is_active", "allow_negative_stock", "tds_enabled", "tcs_enabled", "e_invoice_enabled",
      "e_invoice_min_turnover_paise", "e_way_bill_enabled", "e_way_bill_min_value_paise", "phone", "email",
      "pincode", "business_type", "books_beginning_date", "website", "logo_asset", "signature_asset",
      "default_bank_ledger_id", "created_at", "updated_at", "last_opened_at"};
  // Comparing whole lists fails on a moved, missing or additional key, so a change to the record's
  // fields must be made in the list above too.
  EXPECT_EQ(keys, expected);

  // From here to the currency, start month and active flag: the name has lost its outer spaces,
  // and the other values were never sent.
  EXPECT_EQ(c["name"], "Acme Traders");
  EXPECT_EQ(c["country"], "India");
  EXPECT_EQ(c["currency"], "INR");
  EXPECT_EQ(c["fy_start_month"], 4);
  EXPECT_EQ(c["is_active"], true);
  // Fields without a value are present as null, not left out. c is const, so operator[] cannot add
  // an absent key, and each name listed here must be in the reply.
  for (const char* k : {"legal_name", "gstin", "pan", "website", "logo_asset", "default_bank_ledger_id",
                        "e_invoice_min_turnover_paise", "last_opened_at"})
    EXPECT_TRUE(c[k].is_null()) << k;
  EXPECT_EQ(c["tds_enabled"], false);

  EXPECT_TRUE(fs::is_regular_file(app.paths().companies_dir / (id + ".db")));
  // The year comes from fy_start_year 2025 and the default month 4: it starts on 2025-04-01 and
  // ends the day before 2026-04-01. It must be both current and open.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM financial_years WHERE company_id = ?1 AND start_date = '2025-04-01' "
                      "AND end_date = '2026-03-31' AND is_current = 1 AND is_closed = 0",
                      {id}),
            1);
  // The creator gets an active OWNER membership in the new company, without a separate call to add
  // it.
  EXPECT_EQ(app.text("SELECT role_id || '/' || status FROM user_company_roles WHERE user_id = ?1 AND company_id = ?2",
                     {owner, id}),
            "OWNER/ACTIVE");
  EXPECT_EQ(app.text("SELECT value FROM app_settings WHERE key = 'active_company_id'"), id);
  // performed_by holds the name given at login, not the user id kept in owner.
  EXPECT_EQ(app.text("SELECT performed_by FROM audit_log WHERE action = 'CREATED' AND entity_id = ?1", {id}), "asha");
  EXPECT_EQ(app.audit(id)[0], "CREATED|Company 'Acme Traders' created");
}

// All cases share one app, so five companies named "Y" are made side by side: a repeated name is
// no error. Each is told apart by its id.
TEST(CreateCompany, FirstFinancialYearFromStartYearAndMonth) {
  TestApp app;
  app.log_in_new_owner();
  struct Case {
    int year, month;
    std::string start, end;
  };
  // The month and leap-year rules are the date type's; these pin the wiring.
  const Case cases[] = {
      {2025, 4, "2025-04-01", "2026-03-31"}, {2025, 1, "2025-01-01", "2025-12-31"},
      {2023, 3, "2023-03-01", "2024-02-29"}, {2025, 12, "2025-12-01", "2026-11-30"},
      {999, 4, "0999-04-01", "1000-03-31"},
  };
  // The end is the day before the same month begins a year later. Month 3 of 2023 runs up to
  // 2024-03-01 and so ends on 29 February, while month 1 ends within its own calendar year. Year
  // 999 is written as 0999, which keeps dates four digits wide and in order when compared as text.
  for (const auto& c : cases) {
    const std::string id = app.create_company("Y", {{"fy_start_year", c.year}, {"fy_start_month", c.month}});
    const json years = app.ok("list_financial_years", {{"companyId", id}});
    // Must stop the test on failure, because the lines below index the first element.
    ASSERT_EQ(years.size(), 1u);
    EXPECT_EQ(years[0]["start_date"], c.start) << c.year << "/" << c.month;
    EXPECT_EQ(years[0]["end_date"], c.end) << c.year << "/" << c.month;
    EXPECT_EQ(years[0]["is_current"], true);
  }
}

// Each case spoils an otherwise valid input and expects one exact message. The tables and the
// folder are checked once at the end, so a trace left by any case would show.
TEST(CreateCompany, RefusalsLeaveNothingBehind) {
  TestApp app;
  app.log_in_new_owner();
  struct Case {
    json input;
    std::string error;
  };
  // Two cases carry two faults to fix the order of checks: a blank name is reported before month
  // 13, and a bad gstin before a bad pan. The top start year is 9998 because a year starting after
  // January ends in the next one, and 9999 is the last with four digits.
  const Case cases[] = {
      {{{"name", "   "}, {"fy_start_month", 13}}, "Company name is required"},
      {{{"name", "A"}, {"fy_start_month", 0}}, "fy_start_month must be between 1 and 12"},
      {{{"name", "A"}, {"fy_start_month", 13}}, "fy_start_month must be between 1 and 12"},
      {{{"name", "A"}, {"gstin", "27AAPFU0939F1YV"}, {"pan", "bad"}}, "Invalid GSTIN format"},
      {{{"name", "A"}, {"pan", "ABCDE12345"}}, "Invalid PAN format"},
      // Years the date form cannot hold would store dates that do not compare.
      {{{"name", "A"}, {"fy_start_year", 0}}, "fy_start_year must be between 1 and 9998"},
      {{{"name", "A"}, {"fy_start_year", -5}}, "fy_start_year must be between 1 and 9998"},
      {{{"name", "A"}, {"fy_start_year", 9999}}, "fy_start_year must be between 1 and 9998"},
      {{{"name", "A"}, {"books_beginning_date", "2025-02-30"}},
       "Books beginning date must be a valid date (YYYY-MM-DD)"},
  };
  for (const auto& c : cases) {
    json input = {{"fy_start_year", 2025}};
    // update overwrites keys that are already there, so a case with its own fy_start_year replaces
    // 2025, and the others keep a valid year and fail for the fault they name.
    input.update(c.input);
    EXPECT_EQ(app.err("create_company", {{"input", input}}), c.error) << input.dump();
  }
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM companies"), 0);
  EXPECT_EQ(files_in(app.paths().companies_dir), 0u);
}

// Tries no session first, then two roles that are too low, then an ADMIN. The input stays the same
// for the refusals, so the user is what makes the difference.
TEST(CreateCompany, OnlyALoggedInOwnerOrAdminAndNothingLeftOtherwise) {
  TestApp app;
  const json input = {{"name", "Acme"}, {"fy_start_year", 2025}};
  const std::string refusal = "A logged-in Owner/Admin is required to create a company.";
  EXPECT_EQ(app.err("create_company", {{"input", input}}), refusal);
  for (const char* role : {"VIEWER", "ACCOUNTANT"}) {
    // add_user returns the id that log_in takes. The role is part of the username, so the two
    // users have different names.
    app.log_in(app.add_user({.username = std::string("u_") + role, .role = role}));
    EXPECT_EQ(app.err("create_company", {{"input", input}}), refusal) << role;
  }
  for (const char* table : {"companies", "financial_years", "app_settings", "audit_log", "user_company_roles"})
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM " + std::string(table)), 0) << table;
  EXPECT_EQ(files_in(app.paths().companies_dir), 0u);

  // The ADMIN succeeds in the same app, which shows that the refusals above came from the role and
  // not from the setup.
  app.log_in(app.add_user({.username = "admin", .role = "ADMIN"}));
  EXPECT_FALSE(app.create_company("By Admin").empty());
}

// Fault: a company whose file could not be made stayed registered (and the
// error was reported after the commit). Now both or neither exist.
TEST(CreateCompany, AFileThatCannotBeMadeRollsTheRegistrationBack) {
  TestApp app;
  app.log_in_new_owner();
  // Keeps the path, because the folder itself is about to be replaced by something else.
  const fs::path dir = app.paths().companies_dir;
  // With the folder gone, the next line puts a plain file at the same path. No company file can
  // then be created beneath it, so the create fails at that step and not in the input checks.
  fs::remove_all(dir);
  { std::ofstream(dir) << "not a folder"; }
  EXPECT_FALSE(app.call("create_company", {{"input", {{"name", "Acme"}, {"fy_start_year", 2025}}}}).ok);
  // These are the tables a successful create writes to. A row in any of them would mean that part
  // of the registration outlived the failure. The folder cannot be counted here, as its path is
  // now a file.
  for (const char* table : {"companies", "financial_years", "app_settings", "audit_log", "user_company_roles"})
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM " + std::string(table)), 0) << table;
}

TEST(CreateCompany, TaxIdsCheckedTrimmedButStoredAsSent) {
  TestApp app;
  app.log_in_new_owner();
  // A blank gstin or pan passes the format check as if not given, but it is not turned into null:
  // the spaces and the empty text come back unchanged.
  const json a = app.ok("create_company", {{"input", {{"name", "A"}, {"fy_start_year", 2025}, {"gstin", "   "},
                                                      {"pan", ""}}}});
  EXPECT_EQ(a["gstin"], "   ");
  EXPECT_EQ(a["pan"], "");
  // Outer spaces and lower case pass the check too, and neither is tidied in the record. Code that
  // compares or prints these ids must expect them in this form.
  const json b = app.ok("create_company", {{"input", {{"name", "B"}, {"fy_start_year", 2025},
                                                      {"gstin", " 27aapfu0939f1zv "}, {"pan", "aapfu0939f"}}}});
  EXPECT_EQ(b["gstin"], " 27aapfu0939f1zv ");
  EXPECT_EQ(b["pan"], "aapfu0939f");
}

// The setting is written when the first company is made. The second create must leave it alone, or
// adding a company would switch the user away from the one in use.
TEST(CreateCompany, OnlyTheFirstCompanyBecomesActive) {
  TestApp app;
  app.log_in_new_owner();
  const std::string first = app.create_company("First");
  app.create_company("Second");
  EXPECT_EQ(app.text("SELECT value FROM app_settings WHERE key = 'active_company_id'"), first);
}

// Covers both forms an input may take: an object with named fields, and an array whose values are
// matched to the fields by position. The user is an owner, so the refusals come from decoding and
// not from a missing login.
TEST(CompanyInput, DecodingTexts) {
  TestApp app;
  app.log_in_new_owner();
  const std::string create = "invalid args `input` for command `create_company`: ";
  const std::string update = "invalid args `input` for command `update_company`: ";
  const json nulls5 = {nullptr, nullptr, nullptr, nullptr, nullptr};
  // Built by position: the name at 0, five nulls at 1 to 5, then country, currency, start month
  // and start year at 6 to 9. This is the shortest array that create accepts.
  json ten = json::array({"Arr Co"});
  for (const auto& n : nulls5) ten.push_back(n);
  for (const json& v : {json("India"), json("INR"), json(4), json(2025)}) ten.push_back(v);
  json nine = ten;
  // Drops the start year at position 9, which has no default.
  nine.erase(nine.end() - 1);
  // Ten values and five nulls fill all 15 positions, and the last push makes 16, one too many.
  json sixteen = ten;
  for (int i = 0; i < 5; ++i) sixteen.push_back(nullptr);
  sixteen.push_back("extra");

  struct Case {
    std::string command;
    json args;
    std::string error;
  };
  // The length in an array error is the position of the first required value that is absent, not
  // always the array's size. Six values are reported as length 9, since positions 6 to 8 have
  // defaults and 9 does not. One value gives 1, as the optional texts there must still be present,
  // if only as null. In objects a default covers an absent key, not a null one, and a wrong type
  // met on the way is reported before a missing field.
  const Case cases[] = {
      {"create_company", json::object(), create + "command create_company missing required key input"},
      {"create_company", {{"input", {{"fy_start_year", 2025}}}}, create + "missing field `name`"},
      {"create_company", {{"input", json::object()}}, create + "missing field `name`"},
      {"create_company", {{"input", {{"name", "A"}, {"fy_start_year", 2025}, {"fy_start_month", nullptr}}}},
       create + "invalid type: null, expected i64"},
      {"create_company", {{"input", {{"name", "A"}, {"fy_start_year", 2025}, {"fy_start_month", 4.0}}}},
       create + "invalid type: floating point `4.0`, expected i64"},
      {"create_company", {{"input", {{"name", "A"}, {"fy_start_year", 2025}, {"fy_start_month", "4"}}}},
       create + "invalid type: string \"4\", expected i64"},
      {"create_company", {{"input", {{"name", "A"}, {"fy_start_year", 2025}, {"country", nullptr}}}},
       create + "invalid type: null, expected a string"},
      {"create_company", {{"input", {{"country", 5}}}}, create + "invalid type: integer `5`, expected a string"},
      {"create_company", {{"input", {{"country", 5}, {"name", 6}}}},
       create + "invalid type: integer `5`, expected a string"},
      {"create_company", {{"input", {{"Name", "A"}, {"website", "x"}, {"fy_start_year", 2025}}}},
       create + "missing field `name`"},
      {"create_company", {{"input", nine}}, create + "invalid length 9, expected struct NewCompanyInput with 15 elements"},
      {"create_company", {{"input", json::array({"A", nullptr, nullptr, nullptr, nullptr, nullptr})}},
       create + "invalid length 9, expected struct NewCompanyInput with 15 elements"},
      {"create_company", {{"input", json::array({"A"})}},
       create + "invalid length 1, expected struct NewCompanyInput with 15 elements"},
      {"create_company", {{"input", json::array()}},
       create + "invalid length 0, expected struct NewCompanyInput with 15 elements"},
      {"create_company", {{"input", sixteen}}, create + "invalid length 16, expected fewer elements in array"},
      {"create_company", {{"input", "Acme"}}, create + "invalid type: string \"Acme\", expected struct NewCompanyInput"},
      {"create_company", {{"input", nullptr}}, create + "invalid type: null, expected struct NewCompanyInput"},
      {"update_company", {{"input", {{"id", "x"}, {"name", "A"}, {"fy_start_year", 2025}}}},
       update + "missing field `country`"},
      {"update_company", {{"input", json::array({"x", "A", nullptr, nullptr, nullptr, nullptr, nullptr, "India"})}},
       update + "invalid length 8, expected struct UpdateCompanyInput with 15 elements"},
      {"update_company", {{"input", "x"}}, update + "invalid type: string \"x\", expected struct UpdateCompanyInput"},
  };
  // The whole message is compared, prefix included, so rewording any part of it breaks these
  // cases.
  for (const auto& c : cases) EXPECT_EQ(app.err(c.command, c.args), c.error) << c.args.dump();

  // The positional forms that decode.
  const json arr = app.ok("create_company", {{"input", ten}});
  EXPECT_EQ(arr["name"], "Arr Co");
  // phone lies beyond the ten values sent, so an absent tail reads as null.
  EXPECT_TRUE(arr["phone"].is_null());
  // Nine values are enough for update: the id and name, five nulls, the country and the currency.
  // The positions after the currency may be absent, but the currency itself may not, as the length
  // 8 case shows.
  const json upd = app.ok(
      "update_company",
      {{"input", json::array({arr["id"], "Arr Co 2", nullptr, nullptr, nullptr, nullptr, nullptr, "India", "INR"})}});
  EXPECT_EQ(upd["name"], "Arr Co 2");
}

// Update replaces the whole profile and does not merge. Two updates are made so that values set at
// creation and a value set by an update are both seen to be cleared.
TEST(UpdateCompany, WritesEveryFieldAuditsAndReturnsTheRow) {
  TestApp app;
  app.log_in_new_owner();
  const std::string id = app.create_company("Acme", {{"phone", "98"}, {"legal_name", "Acme Pvt"}});
  // Sets a website, so that the next update has one to clear. Leaving out phone and legal_name
  // here already clears those.
  app.ok("update_company", {{"input", {{"id", id}, {"name", "Acme"}, {"country", "India"}, {"currency", "INR"},
                                       {"website", "acme.in"}}}});
  const json c = app.ok("update_company", {{"input", {{"id", id}, {"name", "  Acme Two "}, {"country", "Bharat"},
                                                      {"currency", "INR"}, {"gstin", "27AAPFU0939F1ZV"}}}});
  EXPECT_EQ(c["name"], "Acme Two");
  EXPECT_EQ(c["country"], "Bharat");
  EXPECT_EQ(c["gstin"], "27AAPFU0939F1ZV");
  // Left out means cleared.
  EXPECT_TRUE(c["website"].is_null());
  EXPECT_TRUE(c["phone"].is_null());
  EXPECT_TRUE(c["legal_name"].is_null());
  // The start month is not part of what is sent here and keeps its value from creation.
  EXPECT_EQ(c["fy_start_month"], 4);
  const auto rows = app.audit(id);
  // One CREATED row and one row for each of the two updates. The test must stop if there are
  // fewer, as rows[2] is read next.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2], "SETTINGS_UPDATED|Company profile updated");
}

TEST(UpdateCompany, RefusalsInOrderAndWithoutWrites) {
  TestApp app;
  const std::string owner = app.log_in_new_owner();
  const std::string id = app.create_company("Acme");
  const std::string unknown = "00000000-0000-4000-8000-000000000000";
  // Builds a valid update for the given company. Keys in extra are added, or replace those of the
  // base, so each call below states just its own fault.
  auto input = [](const std::string& company, const std::string& name, json extra = json::object()) {
    json in = {{"id", company}, {"name", name}, {"country", "India"}, {"currency", "INR"}};
    in.update(extra);
    return json{{"input", in}};
  };
  // The user is the owner in these four calls, so it is the id or the fields that are refused.
  // With both tax ids wrong, gstin is reported first.
  EXPECT_EQ(app.err("update_company", input(unknown, "X")), "Company " + unknown + " not found");
  EXPECT_EQ(app.err("update_company", input(id, " ")), "Company name is required");
  EXPECT_EQ(app.err("update_company", input(id, "A", {{"gstin", "x"}, {"pan", "y"}})), "Invalid GSTIN format");
  EXPECT_EQ(app.err("update_company", input(id, "A", {{"pan", "y"}})), "Invalid PAN format");

  const std::string accountant = app.add_user({.username = "acc", .role = "ACCOUNTANT"});
  // The membership gives access to the company, so what is refused next is the accountant's right
  // to edit.
  app.add_membership(accountant, id, "ACCOUNTANT");
  app.log_in(accountant);
  EXPECT_EQ(app.err("update_company", input(id, "A")), "You do not have permission to EDIT COMPANY_SETTINGS.");
  // The reverse case: an ADMIN by role but not a member. A high role does not open a company by
  // itself.
  app.log_in(app.add_user({.username = "stranger", .role = "ADMIN"}));
  EXPECT_EQ(app.err("update_company", input(id, "A")), "You do not have access to this company.");
  clear_session();
  EXPECT_EQ(app.err("update_company", input(id, "A")), "Authentication required.");
  EXPECT_EQ(app.audit(id).size(), 1u);  // only CREATED

  // A deactivated company is still edited, and says so.
  app.log_in(owner);
  // The owner has to be logged in again, as the session was cleared above.
  app.ok("deactivate_company", {{"id", id}});
  EXPECT_EQ(app.ok("update_company", input(id, "Old Acme"))["is_active"], false);
}

// The names are created out of order, and by plain character codes "Beta" would come first, since
// capitals sort before small letters. The expected list therefore shows that case is ignored.
TEST(ListCompanies, ActiveOnlyByNameIgnoringCaseAndNeedsASession) {
  TestApp app;
  app.log_in_new_owner();
  app.create_company("gamma");
  const std::string gone = app.create_company("delta");
  app.create_company("Beta");
  app.create_company("alpha");
  app.ok("deactivate_company", {{"id", gone}});
  const json list = app.ok("list_companies");
  std::vector<std::string> names;
  for (const auto& c : list) names.push_back(c["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Beta", "gamma"}));
  clear_session();
  EXPECT_EQ(app.err("list_companies"), "Authentication required.");
}

TEST(DeactivateCompany, DropsTheActiveSettingOnlyForTheActiveCompany) {
  TestApp app;
  app.log_in_new_owner();
  const std::string active = app.create_company("Active");
  const std::string other = app.create_company("Other");
  // Deactivating a company that is not the active one must leave the setting pointing where it
  // did.
  app.ok("deactivate_company", {{"id", other}});
  EXPECT_EQ(app.text("SELECT value FROM app_settings WHERE key = 'active_company_id'"), active);
  EXPECT_EQ(app.audit(other).back(), "DEACTIVATED|Company deactivated");
  app.ok("deactivate_company", {{"id", active}});
  // The setting's row is removed, not blanked, so readers must cope with its absence.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM app_settings WHERE key = 'active_company_id'"), 0);
  // The company's row stays with is_active 0; the query reads the flag itself, not a number of
  // rows.
  EXPECT_EQ(app.count("SELECT is_active FROM companies WHERE id = ?1", {active}), 0);
  // The file, years and memberships stay.
  EXPECT_TRUE(fs::exists(app.paths().companies_dir / (active + ".db")));
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM financial_years WHERE company_id = ?1", {active}), 1);
}

// Fault: deactivating an unknown id succeeded and wrote an audit row for a
// company that does not exist. Now it is refused with nothing written.
TEST(DeactivateCompany, UnknownIdIsNotFound) {
  TestApp app;
  app.log_in_new_owner();
  // Has the shape of an id but belongs to no company, so the refusal comes from the lookup.
  const std::string unknown = "00000000-0000-4000-8000-000000000000";
  EXPECT_EQ(app.err("deactivate_company", {{"id", unknown}}), "Company " + unknown + " not found");
  // No company is created in this test, so the audit table as a whole must be empty.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_log"), 0);
}

// Two conditions must both hold: membership in the company and a high enough role of the user's
// own. Each user below meets just one of them.
TEST(DeactivateCompany, NeedsMembershipAndAGlobalOwnerOrAdmin) {
  TestApp app;
  app.log_in_new_owner();
  const std::string id = app.create_company("Acme");
  // An Owner of the company whose own role is Accountant.
  const std::string accountant = app.add_user({.username = "acc", .role = "ACCOUNTANT"});
  // Being OWNER in the company does not make up for the user's own ACCOUNTANT role.
  app.add_membership(accountant, id, "OWNER");
  app.log_in(accountant);
  EXPECT_EQ(app.err("deactivate_company", {{"id", id}}), "You do not have permission to EDIT COMPANY_SETTINGS.");
  app.log_in(app.add_user({.username = "admin", .role = "ADMIN"}));
  EXPECT_EQ(app.err("deactivate_company", {{"id", id}}), "You do not have access to this company.");
  clear_session();
  EXPECT_EQ(app.err("deactivate_company", {{"id", id}}), "Authentication required.");
  // After the three refusals the company is still active.
  EXPECT_EQ(app.count("SELECT is_active FROM companies WHERE id = ?1", {id}), 1);
}

using CompanyStoredRow = db::testing::NamedQueries;

// The company's stored row, on a file that has it, without it, and unreadable:
// a missing row is the no-rows error, never a made-up company.
TEST_F(CompanyStoredRow, LoadCompanyPropagatesAMissingRow) {
  using db::testing::field_of;
  using db::testing::kDb;
  using db::testing::kNoRows;
  // The expected results stand in the order given above: the id as quoted JSON text when the row
  // exists, kNoRows when it is missing, and kDb when the file cannot be read. The id alone is
  // compared, not the rest of the record.
  check({
      {"load_company", RUN(field_of(load_company(x.m, x.id("c1")), [](const Company& c) { return c.id; })), "\"c1\"",
       kNoRows, kDb},
  });
}

}  // namespace
}  // namespace korva::testing
