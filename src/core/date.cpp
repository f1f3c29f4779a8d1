/*
 * Reads, builds, shifts and prints calendar dates. parse hands its numbers to from_ymd, and
 * from_ymd, plus_days and plus_months each check in_range before they construct a Date, so these
 * paths yield only existing days of years 1 to 9999. The financial-year functions are built on
 * those steps, and their text forms turn a missing result into a Validation error.
 */
#include "core/date.h"

#include <cstdio>

namespace korva {

namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::month_day_last;
using std::chrono::sys_days;
using std::chrono::year;
using std::chrono::year_month_day;
using std::chrono::year_month_day_last;

constexpr int kMinYear = 1;
constexpr int kMaxYear = 9999;

bool in_range(const year_month_day& ymd) {
  return ymd.ok() && static_cast<int>(ymd.year()) >= kMinYear && static_cast<int>(ymd.year()) <= kMaxYear;
}

// Reads `count` ASCII digits at `pos`; none when any is not a digit.
std::optional<unsigned> digits(std::string_view text, size_t pos, size_t count) {
  // There is no bounds check here: the caller must make sure that pos + count lies within the
  // text.
  unsigned value = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

}  // namespace

std::optional<Date> Date::parse(std::string_view text) {
  // The length test comes first, since the two dash tests and the fixed offsets given to digits()
  // all rely on ten characters.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto y = digits(text, 0, 4);
  const auto m = digits(text, 5, 2);
  const auto d = digits(text, 8, 2);
  if (!y || !m || !d) return std::nullopt;
  return from_ymd(static_cast<int>(*y), *m, *d);
}

std::optional<Date> Date::from_ymd(int y, unsigned m, unsigned d) {
  // Checked before the conversion because std::chrono::year cannot hold every int.
  if (y < kMinYear || y > kMaxYear) return std::nullopt;
  const year_month_day ymd{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
  if (!in_range(ymd)) return std::nullopt;
  return Date(ymd);
}

std::string Date::to_string() const {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", year(), month(), day());
  return buf;
}

std::string Date::to_day_first() const {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u-%02u-%04d", day(), month(), year());
  return buf;
}

std::optional<Date> Date::plus_days(int n) const {
  // Counting in days lets the calendar handle month ends and leap years: 2024-02-28 plus 2 days is
  // 2024-03-01.
  const year_month_day next{sys_days(ymd_) + std::chrono::days(n)};
  if (!in_range(next)) return std::nullopt;
  return Date(next);
}

std::optional<Date> Date::plus_months(int n) const {
  year_month_day moved = ymd_ + std::chrono::months(n);
  // Adding months leaves the day number alone, so 2025-01-31 plus 1 month is first 2025-02-31,
  // which is not ok() and is pulled back to 2025-02-28.
  if (!moved.ok() && moved.year().ok() && moved.month().ok())
    moved = year_month_day(year_month_day_last(moved.year(), month_day_last(moved.month())));
  if (!in_range(moved)) return std::nullopt;
  return Date(moved);
}

std::optional<Date> financial_year_end(Date start) {
  // A start of 2024-04-01 moves to 2025-04-01, and one day less gives 2025-03-31.
  const auto twelve_on = start.plus_months(12);
  if (!twelve_on) return std::nullopt;
  return twelve_on->plus_days(-1);
}

Result<std::string> next_financial_year_start(std::string_view end_date) {
  const auto date = Date::parse(end_date);
  if (!date) return validation_error("Invalid date");
  const auto next = date->plus_days(1);
  // Among valid dates, only 9999-12-31 has no next day here.
  if (!next) return validation_error("Date overflow");
  return next->to_string();
}

Result<std::string> financial_year_end_from_start(std::string_view start_date) {
  const auto date = Date::parse(start_date);
  if (!date) return validation_error("Invalid date");
  const auto end = financial_year_end(*date);
  if (!end) return validation_error("Date overflow");
  return end->to_string();
}

}  // namespace korva
