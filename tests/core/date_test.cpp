/*
 * Pins down the calendar rules: which texts are a day, how days compare, and how a financial
 * year's end and the next year's start follow from a text. Parsing and arithmetic give an empty
 * result when there is no such day, while the financial-year functions carry an AppError that
 * tells bad text from a date out of range.
 */
#include "core/date.h"

#include <gtest/gtest.h>

namespace korva {
namespace {

TEST(Date, ParsesOnlyCanonicalRealDays) {
  struct Case {
    std::string_view text;
    bool ok;
  };
  // A year divisible by 100 is a leap year only if 400 divides it too, so 2000-02-29 passes and
  // 1900-02-29 does not. Years run from 0001 to 9999, and every field has a fixed width.
  const Case cases[] = {
      {"2025-04-01", true},  {"2024-02-29", true},  {"2000-02-29", true},   {"0999-04-01", true},
      {"0001-01-01", true},  {"9999-12-31", true},  {"2023-02-29", false},  {"1900-02-29", false},
      {"2025-02-30", false}, {"2025-04-31", false}, {"2025-13-01", false},  {"2025-00-10", false},
      {"2025-01-00", false}, {"0000-01-01", false}, {"31-03-2025", false},  {"2025-9-30", false},
      {"999-04-01", false},  {"2025/04/01", false}, {" 2025-04-01", false}, {"2025-04-01 ", false},
      {"2025-04-01T00", false}, {"", false},        {"+025-04-01", false},  {"2025-0a-01", false},
  };
  for (const auto& c : cases) {
    const auto d = Date::parse(c.text);
    EXPECT_EQ(d.has_value(), c.ok) << c.text;
    if (d) {
      // The round trip also holds the padding: year 999 must come back as "0999".
      EXPECT_EQ(d->to_string(), c.text);
    }
  }
}

TEST(Date, OrdersLikeItsText) {
  EXPECT_LT(*Date::parse("0999-12-31"), *Date::parse("1000-01-01"));
  EXPECT_LT(*Date::parse("2024-02-29"), *Date::parse("2024-03-01"));
  EXPECT_EQ(*Date::parse("2024-02-29"), *Date::from_ymd(2024, 2, 29));
}

TEST(Date, FinancialYearOperations) {
  struct Case {
    std::string_view start, end;
  };
  // The end is the day before the same date a year later: 2023-03-01 leads to 2024-03-01, so
  // 2024-02-29. From 2024-02-29 the next year has no such day; it becomes 2025-02-28, and the end
  // 2025-02-27.
  const Case ends[] = {
      {"2025-04-01", "2026-03-31"}, {"2024-01-01", "2024-12-31"}, {"2023-03-01", "2024-02-29"},
      {"2024-02-29", "2025-02-27"}, {"2024-03-01", "2025-02-28"}, {"0999-04-01", "1000-03-31"},
      {"2025-01-31", "2026-01-30"}, {"9998-12-31", "9999-12-30"}, {"1899-03-01", "1900-02-28"},
      {"1999-03-01", "2000-02-29"}, {"2025-02-01", "2026-01-31"}, {"2025-12-01", "2026-11-30"},
  };
  for (const auto& c : ends) EXPECT_EQ(financial_year_end_from_start(c.start).value(), c.end) << c.start;

  // Here the first field is a year's last day and the second the day after it.
  const Case next[] = {
      {"2025-03-31", "2025-04-01"}, {"2024-02-28", "2024-02-29"}, {"2023-02-28", "2023-03-01"},
      {"2024-12-31", "2025-01-01"}, {"0999-12-31", "1000-01-01"},
  };
  for (const auto& c : next) EXPECT_EQ(next_financial_year_start(c.start).value(), c.end) << c.start;
}

TEST(Date, FinancialYearOperationsRefuseBadTextAndOverflow) {
  for (std::string_view bad : {"2025-02-30", "31-03-2025", "", "2025-04-01x"}) {
    EXPECT_EQ(financial_year_end_from_start(bad).error(), AppError::validation("Invalid date")) << bad;
    EXPECT_EQ(next_financial_year_start(bad).error(), AppError::validation("Invalid date")) << bad;
  }
  // The same date a year later would fall in year 10000, so this start is refused.
  EXPECT_EQ(financial_year_end_from_start("9999-01-01").error(), AppError::validation("Date overflow"));
  EXPECT_EQ(next_financial_year_start("9999-12-31").error(), AppError::validation("Date overflow"));
}

TEST(Date, MonthArithmeticClampsToMonthEnd) {
  EXPECT_EQ(Date::parse("2025-01-31")->plus_months(1)->to_string(), "2025-02-28");
  EXPECT_EQ(Date::parse("2024-01-31")->plus_months(1)->to_string(), "2024-02-29");
  EXPECT_EQ(Date::parse("2025-03-31")->plus_months(-1)->to_string(), "2025-02-28");
  EXPECT_FALSE(Date::parse("0001-01-01")->plus_days(-1));
}

}  // namespace
}  // namespace korva
