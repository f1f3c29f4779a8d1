// The tax summary: deductions of one type in a period, by voucher date, then
// number, with the rate stored on the deduction and both bounds included.
#include "reports/tax_summary.h"

#include <gtest/gtest.h>

#include "commands/tax/tax_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// Flattening the reply to short strings lets one vector comparison check which rows came back,
// their order and their tax amounts together.
class TaxSummary : public TaxBooks {
 protected:
  // The default period is the financial year 2024-04-01 to 2025-03-31, which holds every date the
  // test posts on, so a call with the type alone filters by type only.
  json summary(const std::string& type, const std::string& from = "2024-04-01", const std::string& to = "2025-03-31") {
    return ok("tax_summary", {{"taxType", type}, {"fromDate", from}, {"toDate", to}});
  }
  static std::vector<std::string> lines(const json& rows) {
    std::vector<std::string> out;
    for (const json& r : rows)
      out.push_back(r["voucher_date"].get<std::string>() + " " + r["voucher_number"].get<std::string>() + " " +
                    std::to_string(r["tax_amount_paise"].get<int64_t>()));
    return out;
  }
};

TEST_F(TaxSummary, RowsOfOneTypeByDateThenNumberWithinThePeriod) {
  source("PURCHASE", "PUR/1");
  source("PURCHASE", "PUR/2");
  source("PURCHASE", "PUR/3");
  const std::string tds = add_section("TDS", "194C", 100);
  const std::string tcs = add_section("TCS", "206C", 100);
  // An empty `section` falls back to the TDS one. The date is set on the built input because
  // `deduction` is not passed one here.
  auto post = [&](const std::string& number, const std::string& date, int64_t base,
                  const std::string& flow = "TDS_DEDUCTED_ON_PAYMENT", const std::string& section = "") {
    json in = deduction(number, section.empty() ? tds : section, base, flow);
    in["voucher_date"] = date;
    return post_deduction(in);
  };
  // Posted out of date order on purpose: journal numbers follow posting, so September takes 00001
  // and April 00002, and sorting by number alone would fail the check below.
  post("PUR/1", "2024-09-01", 300000);
  post("PUR/2", "2024-04-01", 100000);
  post("PUR/3", "2024-09-01", 200000);  // the same day: the later journal number
  // Dated inside the period, so only its type keeps it out of the TDS rows. At 100 basis points,
  // 900000 gives 9000.
  post("PUR/1", "2024-05-01", 900000, "TCS_COLLECTED_ON_PURCHASE", tcs);
  // The section's rate changes later; the summary shows the rate posted.
  exec("UPDATE tax_sections SET rate_basis_points = 500, display_name = 'Contractors' WHERE id = ?1", {tds});

  const json rows = summary("TDS");
  EXPECT_EQ(lines(rows), (std::vector<std::string>{"2024-04-01 JRN/24-25/00002 1000", "2024-09-01 JRN/24-25/00001 3000",
                                                    "2024-09-01 JRN/24-25/00003 2000"}));
  // The section name is the one set by the update, while the rate stays at the 100 posted.
  // Comparing dumps also tells 100 from 100.0, which json equality does not.
  EXPECT_EQ(rows[0].dump(), json({{"party_name", "Mehta Supplies"}, {"section_display_name", "Contractors"},
                                  {"base_amount_paise", 100000}, {"rate_basis_points", 100},
                                  {"tax_amount_paise", 1000}, {"voucher_number", "JRN/24-25/00002"},
                                  {"voucher_date", "2024-04-01"}})
                                .dump());
  EXPECT_EQ(lines(summary("TCS")), (std::vector<std::string>{"2024-05-01 JRN/24-25/00004 9000"}));
  // Both bounds are included.
  EXPECT_EQ(lines(summary("TDS", "2024-04-01", "2024-04-01")).size(), 1u);
  EXPECT_EQ(lines(summary("TDS", "2024-09-01", "2024-09-01")).size(), 2u);
  // A lower-case type, an unknown type, reversed bounds and a period after the last posting each
  // give an empty array, not null.
  for (const auto& [type, from, to] : {std::tuple{"tds", "2024-04-01", "2025-03-31"},
                                       std::tuple{"GST", "2024-04-01", "2025-03-31"},
                                       std::tuple{"TDS", "2025-03-31", "2024-04-01"},
                                       std::tuple{"TDS", "2024-10-01", "2025-03-31"}})
    EXPECT_EQ(summary(type, from, to), json::array()) << type << " " << from << " " << to;
}

}  // namespace
}  // namespace korva::testing
