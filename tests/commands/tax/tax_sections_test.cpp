// Tax sections through the dispatcher: what is stored and returned, the
// refusals in order with nothing written, the duplicate text, the list
// order, the audit row, the grants and the Team Mode refusal.
#include "commands/tax/tax_sections.h"

#include <gtest/gtest.h>

#include "commands/tax/tax_fixture.h"
#include "commands/team_client/team_config.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// The shared books come from TaxBooks. This class only adds a short way to get the text of a
// refused creation.
class TaxSections : public TaxBooks {
 protected:
  std::string refuse(const json& input) { return err("create_tax_section", {{"input", input}}); }
};

// Also covers both ends of the rate range: 10000 basis points here and 0 in the last line are
// accepted.
TEST_F(TaxSections, CreatedSectionIsTrimmedStoredAuditedAndReturned) {
  json in = section_input("TDS", "  194C ", 10000);
  // Starts with a no-break space, so the trimming has to know more than the ASCII blanks.
  in["display_name"] = "\u00a0Contractors ";
  in["effective_to"] = "2024-03-31";  // before its start: stored, it just never applies
  const json s = ok("create_tax_section", {{"input", in}});
  // The id is generated, so it is copied from the reply into the expected value. Comparing the
  // whole text means that an extra or missing field fails the test too.
  EXPECT_EQ(s.dump(), json({{"id", s["id"]}, {"tax_type", "TDS"}, {"section_code", "194C"},
                            {"display_name", "Contractors"}, {"rate_basis_points", 10000},
                            {"effective_from", "2024-04-01"}, {"effective_to", "2024-03-31"}, {"status", "ACTIVE"}})
                           .dump());
  const auto rows = audit_rows();
  ASSERT_FALSE(rows.empty());
  // The audit text carries the trimmed code, "194C" without its blanks, and the row points to the
  // new section by its id.
  EXPECT_EQ(rows.back(), (AuditRow{"TAX_SECTION", s["id"].get<std::string>(), "TAX_SECTION_CREATED",
                                   "TDS section 194C created", "asha"}));
  EXPECT_EQ(ok("create_tax_section", {{"input", section_input("TCS", "206C", 0)}})["effective_to"], nullptr);
}

// The checks run in the order tax type, code and name, rate, start date, end date. The tax type
// must match exactly and is not trimmed, so "TDS " with a blank is refused, whereas blanks around
// a code are removed.
TEST_F(TaxSections, RefusalsComeInTheirOrderAndWriteNothing) {
  auto with = [](json in, const char* key, json value) {
    in[key] = std::move(value);
    return in;
  };
  // Valid as it stands, so each refusal below is due to the fields that its case changes. A date
  // needs the right shape and a real day: 2024-02-30 fails on the day, 2025-3-31 on the one-digit
  // month.
  const json good = section_input("TDS", "194C", 100);
  struct Case {
    json input;
    std::string expected;
  } cases[] = {
      {with(good, "tax_type", "tds"), "Invalid tax type"},
      {with(good, "tax_type", "TDS "), "Invalid tax type"},
      {with(good, "section_code", " \t"), "Section code and display name are required"},
      {with(good, "display_name", "   "), "Section code and display name are required"},
      {with(good, "rate_basis_points", -1), "Rate must be between 0 and 10000 basis points"},
      {with(good, "rate_basis_points", 10001), "Rate must be between 0 and 10000 basis points"},
      {with(good, "effective_from", "2024-02-30"), "Effective from must be a valid date (YYYY-MM-DD)"},
      {with(good, "effective_from", "1/4/2024"), "Effective from must be a valid date (YYYY-MM-DD)"},
      {with(good, "effective_to", "2025-3-31"), "Effective to must be a valid date (YYYY-MM-DD)"},
      // Several faults: the first in the order speaks.
      {with(with(good, "tax_type", "GST"), "rate_basis_points", -1), "Invalid tax type"},
      {with(with(good, "display_name", ""), "effective_from", "x"), "Section code and display name are required"},
      {with(with(good, "rate_basis_points", 20000), "effective_from", "x"),
       "Rate must be between 0 and 10000 basis points"},
  };
  // Taken before the refusals and compared afterwards, so rows already written while the books
  // were set up do not matter.
  const int64_t audit_before = static_cast<int64_t>(audit_rows().size());
  for (const auto& c : cases) EXPECT_EQ(refuse(c.input), c.expected) << c.input;
  EXPECT_EQ(count("SELECT COUNT(*) FROM tax_sections"), 0);
  EXPECT_EQ(static_cast<int64_t>(audit_rows().size()), audit_before);
}

// What must be unique is the tax type, code and start date together. The three sections added here
// each differ from the others in at least one of them.
TEST_F(TaxSections, SameCodeTakesAnotherStartDateButNotTheSameOneTwice) {
  add_section("TDS", "194C", 100);
  add_section("TDS", "194C", 200, "2025-04-01");
  add_section("TCS", "194C", 100);  // the other type is another section
  // The code has a leading blank and the rate is new, yet it still collides with the first
  // section: the code is trimmed before the comparison, and the rate plays no part in it.
  EXPECT_EQ(refuse(section_input("TDS", " 194C", 150)), "A TDS section 194C effective from 2024-04-01 already exists");
  EXPECT_EQ(count("SELECT COUNT(*) FROM tax_sections"), 3);
}

TEST_F(TaxSections, ListIsByTypeCodeStartDateInByteOrder) {
  EXPECT_EQ(ok("list_tax_sections"), json::array());
  // Added out of order, so the list cannot pass by returning the rows as they were inserted. In
  // byte order "Z" comes before "b"; an order that ignored case would put "b" first.
  add_section("TDS", "b", 100);
  add_section("TDS", "Z", 100, "2025-04-01");
  add_section("TDS", "Z", 100);
  add_section("TCS", "206C", 100);
  std::vector<std::string> seen;
  for (const json& s : ok("list_tax_sections"))
    seen.push_back(s["tax_type"].get<std::string>() + " " + s["section_code"].get<std::string>() + " " +
                   s["effective_from"].get<std::string>());
  EXPECT_EQ(seen, (std::vector<std::string>{"TCS 206C 2024-04-01", "TDS Z 2024-04-01", "TDS Z 2025-04-01",
                                            "TDS b 2024-04-01"}));
}

TEST_F(TaxSections, GrantsAndTeamClients) {
  const json input = section_input("TDS", "194C", 100);
  // Each entry gives the command, the module and action of its grant, the scope, and a function
  // that builds the arguments for a given company.
  expect_permission_refusals(
      {{"create_tax_section", "TDS_TCS", "CREATE", Scope::Company,
        [input](const std::string& c) { return json{{"companyId", c}, {"input", input}}; }},
       {"list_tax_sections", "TDS_TCS", "VIEW", Scope::Company,
        [](const std::string& c) { return json{{"companyId", c}}; }}},
      [](TestApp& a) { return a.add_company({.name = "Guarded Co", .with_file = true}); });
  {
    // The block ends the lock on the master database before the next command runs. Storing the
    // mode alone is enough to make this a team client, because hosting is off unless it is stored.
    auto m = app.state().master.lock();
    ASSERT_TRUE(write_app_setting(*m, "team.mode", "TEAM"));
  }
  // A team client writes nothing into its local file, before anything is looked at.
  EXPECT_EQ(app.err("create_tax_section", {{"companyId", "nope"}, {"input", input}}),
            "Server connection is required to post this voucher.");
  // The company and the section are both unknown, but the answer is still the Team Mode text, so
  // neither has been looked up.
  EXPECT_EQ(app.err("create_tax_deduction", {{"companyId", "nope"}, {"input", deduction("PUR/1", "s", 100)}}),
            "Server connection is required to post this voucher.");
}

}  // namespace
}  // namespace korva::testing
