#include "core/timestamp.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace korva {
namespace {

using namespace std::chrono_literals;
using std::chrono::December;
using std::chrono::January;
using std::chrono::March;
using std::chrono::day;
using std::chrono::hours;
using std::chrono::last;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::nanoseconds;
using std::chrono::seconds;
using std::chrono::sys_days;

UtcTime at(sys_days day, nanoseconds since_midnight) { return UtcTime(day) + since_midnight; }

TEST(Rfc3339, ShortestExactFractionAndZeroOffset) {
  const sys_days day = 2024y / March / 5;
  struct Case {
    const char* name;
    nanoseconds since_midnight;
    const char* text;
  } cases[] = {
      {"whole second: no fraction", hours(13) + minutes(4) + seconds(9), "2024-03-05T13:04:09+00:00"},
      {"250 ms: three digits", seconds(9) + milliseconds(250), "2024-03-05T00:00:09.250+00:00"},
      {"250 us: six digits", seconds(9) + microseconds(250), "2024-03-05T00:00:09.000250+00:00"},
      {"1 ns: nine digits", nanoseconds(1), "2024-03-05T00:00:00.000000001+00:00"},
      {"100 ns steps: nine digits", milliseconds(1) + nanoseconds(100), "2024-03-05T00:00:00.001000100+00:00"},
      {"last instant of the day", hours(24) - nanoseconds(1), "2024-03-05T23:59:59.999999999+00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_rfc3339(at(day, c.since_midnight)), c.text) << c.name;
}

TEST(Rfc3339, TextsSortInTimeOrder) {
  // A whole second must not sort after a later instant of the same second.
  const sys_days day = 2024y / March / 5;
  const std::string a = format_rfc3339(at(day, seconds(9)));
  const std::string b = format_rfc3339(at(day, seconds(9) + milliseconds(250)));
  const std::string c = format_rfc3339(at(day, seconds(10)));
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
}

TEST(Clock, FixedClockDrivesNowAndCanAdvance) {
  const UtcTime t = at(2025y / January / 1, hours(1));
  FixedClock clock(t);
  EXPECT_EQ(now_rfc3339(), "2025-01-01T01:00:00+00:00");
  clock.advance(microseconds(250));
  EXPECT_EQ(now_rfc3339(), "2025-01-01T01:00:00.000250+00:00");
}

TEST(Clock, TodayIsTheLocalDateNotTheUtcDate) {
  // 20:00 UTC on 31 December is already 1 January in India (UTC+05:30).
  const char* old = std::getenv("TZ");
  std::string saved = old ? old : "";
  setenv("TZ", "IST-5:30", 1);  // POSIX form: needs no time-zone files
  tzset();
  FixedClock clock(at(2024y / December / 31, hours(20)));
  EXPECT_EQ(local_today(), "2025-01-01");
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace korva
