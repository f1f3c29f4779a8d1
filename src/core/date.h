// Calendar dates: the one date type of the system.
//
// A date travels and is stored as "YYYY-MM-DD" text (lock dates, financial
// years, voucher and rate dates), and the system compares those texts byte by
// byte. That is only sound for canonical text, so every date that comes from
// outside goes through Date::parse, which takes exactly four year digits, two
// month digits and two day digits and refuses a day that does not exist
// (2025-02-30, 2023-02-29). The years run from 0001 to 9999: exactly what the
// four-digit form can write, so text order and date order always agree.
//
// g++ 12 has no std::chrono::parse, so the reader is written out here; the
// calendar arithmetic is std::chrono's year_month_day.
#pragma once

#include <chrono>
#include <compare>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_error.h"

namespace korva {

class Date {
 public:
  // The whole text must be a canonical date; anything else is none.
  static std::optional<Date> parse(std::string_view text);
  // None when the parts do not name a day of years 0001 to 9999.
  static std::optional<Date> from_ymd(int year, unsigned month, unsigned day);

  int year() const { return static_cast<int>(ymd_.year()); }
  unsigned month() const { return static_cast<unsigned>(ymd_.month()); }
  unsigned day() const { return static_cast<unsigned>(ymd_.day()); }

  // The wire form, "YYYY-MM-DD" with a zero-padded four-digit year.
  std::string to_string() const;
  // "DD-MM-YYYY", as the screens show a date; for messages.
  std::string to_day_first() const;

  // None when the result leaves years 0001 to 9999.
  std::optional<Date> plus_days(int days) const;
  // The same day `months` later, or that month's last day where the day does
  // not exist (31 January + 1 month = 28 or 29 February).
  std::optional<Date> plus_months(int months) const;

  friend bool operator==(const Date&, const Date&) = default;
  friend std::strong_ordering operator<=>(const Date& a, const Date& b) { return a.ymd_ <=> b.ymd_; }

 private:
  explicit Date(std::chrono::year_month_day ymd) : ymd_(ymd) {}
  std::chrono::year_month_day ymd_;
};

// The last day of the financial year that begins on `start`: twelve months
// on (clamped to the month's end), less one day. None when out of range.
std::optional<Date> financial_year_end(Date start);

// The text forms used by year closing. Unparsable text: Validation
// "Invalid date"; a result beyond 9999-12-31: Validation "Date overflow".
Result<std::string> next_financial_year_start(std::string_view end_date);
Result<std::string> financial_year_end_from_start(std::string_view start_date);

}  // namespace korva
