// Financial years through the dispatcher: listing, creating, switching.
#include <gtest/gtest.h>

#include "support/test_app.h"

namespace korva::testing {
namespace {

using nlohmann::json;


// An app with a logged-in owner and one company. Its first year already exists, so row counts in
// these tests start at 1 and new years must avoid its dates.
struct YearApp : TestApp {
  std::string company;
  YearApp() {
    log_in_new_owner();
    company = create_company("Acme");  // its first year 2025-04-01 .. 2026-03-31 is current
  }
  // Builds the arguments for create_financial_year without calling it. With no value for current
  // the key is left out entirely, which is not the same as null: the decoder refuses a null there.
  json year(const std::string& start, const std::string& end, std::optional<bool> current = std::nullopt) {
    json input = {{"company_id", company}, {"start_date", start}, {"end_date", end}};
    if (current) input["set_current"] = *current;
    return {{"input", input}};
  }
  // Returns the start of every year marked current, in listed order. A list is used so that a
  // company with no current year, or with two, shows up in the comparison.
  std::vector<std::string> current_starts() {
    std::vector<std::string> out;
    for (const auto& y : ok("list_financial_years", {{"companyId", company}}))
      if (y["is_current"] == true) out.push_back(y["start_date"]);
    return out;
  }
};

// Years are added in the order 2025, 2024, 2026, so neither the order of creation nor its reverse
// gives the expected list.
TEST(FinancialYears, CreateAndListLatestFirst) {
  YearApp app;
  const json made = app.ok("create_financial_year", app.year("2024-04-01", "2025-03-31"));
  EXPECT_EQ(made["company_id"], app.company);
  EXPECT_EQ(made["is_current"], false);
  EXPECT_EQ(made["is_closed"], false);
  // Closes the year directly in the table; the list must then show the flag on its last entry, the
  // 2024 year.
  app.exec("UPDATE financial_years SET is_closed = 1 WHERE id = ?1", {made["id"].get<std::string>()});
  // A gap between years is allowed.
  app.ok("create_financial_year", app.year("2026-10-01", "2027-09-30"));

  const json years = app.ok("list_financial_years", {{"companyId", app.company}});
  std::vector<std::string> starts;
  for (const auto& y : years) starts.push_back(y["start_date"]);
  EXPECT_EQ(starts, (std::vector<std::string>{"2026-10-01", "2025-04-01", "2024-04-01"}));
  EXPECT_EQ(years[2]["is_closed"], true);
  // Creating without set_current left the first year current.
  EXPECT_EQ(app.current_starts(), (std::vector<std::string>{"2025-04-01"}));
}

TEST(FinancialYears, CreatingACurrentYearLeavesExactlyOneCurrent) {
  YearApp app;
  // Starts the day after the first year ends, so there is no overlap. The mark must move off the
  // 2025 year as well as onto this one.
  app.ok("create_financial_year", app.year("2026-04-01", "2027-03-31", true));
  EXPECT_EQ(app.current_starts(), (std::vector<std::string>{"2026-04-01"}));
}

// A repeat is refused as any overlap is, naming the year, before the current
// mark is touched.
TEST(FinancialYears, ADuplicateFailsAndRestoresTheCurrentMark) {
  YearApp app;
  // Asks for the year to be current, so that a mark moved before the refusal would be noticed. The
  // message shows dates day first, although input is taken year first.
  EXPECT_EQ(app.err("create_financial_year", app.year("2025-04-01", "2026-03-31", true)),
            "These dates overlap FY 2025-26 (01-04-2025 to 31-03-2026): a day can belong to one financial year only");
  EXPECT_EQ(app.current_starts(), (std::vector<std::string>{"2025-04-01"}));
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM financial_years"), 1);
}

// Fault: dates were stored unchecked and compared as text, so "2025-9-30"
// sorted after "2025-10-01" and a year could end before it began. Only real
// YYYY-MM-DD dates are taken now.
TEST(FinancialYears, OnlyRealDatesInOrder) {
  YearApp app;
  struct Case {
    std::string start, end, error;
  };
  // The dates of the last two cases also touch the existing year, yet the message is about their
  // order, so that check comes before the one for overlaps. Equal dates are refused, as the start
  // must be strictly earlier. 2025-02-30 has the right form but is no day in the calendar.
  const Case cases[] = {
      {"2025-10-01", "2025-9-30", "Financial year end date must be a valid date (YYYY-MM-DD)"},
      {"2025-02-30", "2026-01-31", "Financial year start date must be a valid date (YYYY-MM-DD)"},
      {"01-04-2025", "2026-03-31", "Financial year start date must be a valid date (YYYY-MM-DD)"},
      {"2025-04-01", "", "Financial year end date must be a valid date (YYYY-MM-DD)"},
      {"2025-04-01", "2025-04-01", "Financial year start date must be before end date"},
      {"2025-04-01", "2025-03-31", "Financial year start date must be before end date"},
  };
  for (const auto& c : cases) EXPECT_EQ(app.err("create_financial_year", app.year(c.start, c.end)), c.error);
  // The single row is the year made with the company.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM financial_years"), 1);
}

TEST(FinancialYears, InputDecoding) {
  YearApp app;
  const std::string prefix = "invalid args `input` for command `create_financial_year`: ";
  // end_date is missing as well, but the first missing field is the one named.
  EXPECT_EQ(app.err("create_financial_year", {{"input", {{"start_date", "2026-04-01"}}}}),
            prefix + "missing field `company_id`");
  json with_null = app.year("2026-04-01", "2027-03-31");
  // Leaving set_current out is allowed, as other tests do; sending null is not.
  with_null["input"]["set_current"] = nullptr;
  EXPECT_EQ(app.err("create_financial_year", with_null), prefix + "invalid type: null, expected a boolean");
  // The array stops before the end date at position 2, hence length 2 in the message.
  EXPECT_EQ(app.err("create_financial_year", {{"input", json::array({app.company, "2026-04-01"})}}),
            prefix + "invalid length 2, expected struct NewFinancialYearInput with 4 elements");
}

TEST(FinancialYears, CompanyMustBeActiveAndOpenToTheUser) {
  YearApp app;
  const std::string other = app.create_company("Other");
  // The owner still belongs to this company, so the refusal below is due to its being inactive. It
  // is reported as not found, whereas update_company still accepts a deactivated company.
  app.ok("deactivate_company", {{"id", other}});
  json input = app.year("2026-04-01", "2027-03-31");
  input["input"]["company_id"] = other;
  EXPECT_EQ(app.err("create_financial_year", input), "Company " + other + " not found");

  // Fetched while the owner is logged in, since the outsider may not list years. With a real id,
  // the later refusal can only be about access.
  const std::string fy = app.ok("list_financial_years", {{"companyId", app.company}})[0]["id"];
  // An ADMIN without a membership is refused by all three commands, reading included.
  app.log_in(app.add_user({.username = "outsider", .role = "ADMIN"}));
  const std::string denied = "You do not have access to this company.";
  EXPECT_EQ(app.err("list_financial_years", {{"companyId", app.company}}), denied);
  EXPECT_EQ(app.err("create_financial_year", app.year("2026-04-01", "2027-03-31")), denied);
  EXPECT_EQ(app.err("set_current_financial_year", {{"companyId", app.company}, {"id", fy}}), denied);
  clear_session();
  EXPECT_EQ(app.err("list_financial_years", {{"companyId", app.company}}), "Authentication required.");
}

TEST(FinancialYears, SwitchingTheCurrentYear) {
  YearApp app;
  const json next = app.ok("create_financial_year", app.year("2026-04-01", "2027-03-31"));
  const std::string next_id = next["id"];
  // The year is closed in the table before the switch, to show that being closed does not prevent
  // a year from becoming current.
  app.exec("UPDATE financial_years SET is_closed = 1 WHERE id = ?1", {next_id});
  app.ok("set_current_financial_year", {{"companyId", app.company}, {"id", next_id}});  // closed years too
  EXPECT_EQ(app.current_starts(), (std::vector<std::string>{"2026-04-01"}));

  // A year of another company is not found, and nothing moves anywhere.
  const std::string other = app.create_company("Other");
  const std::string other_year = app.ok("list_financial_years", {{"companyId", other}})[0]["id"];
  // The year exists, but the id must belong to the company named in the call. Otherwise one
  // company's current year could be changed through another.
  EXPECT_EQ(app.err("set_current_financial_year", {{"companyId", app.company}, {"id", other_year}}),
            "Financial year " + other_year + " not found");
  EXPECT_EQ(app.current_starts(), (std::vector<std::string>{"2026-04-01"}));
  // Reads the other year's own mark, which must still be 1. The check above covers the first
  // company.
  EXPECT_EQ(app.count("SELECT is_current FROM financial_years WHERE id = ?1", {other_year}), 1);
}

}  // namespace
}  // namespace korva::testing
