// The clock and the one text form of every stored timestamp.
//
// Stored times are UTC RFC 3339 text: "YYYY-MM-DDTHH:MM:SS", then "." and the
// shortest exact fraction of 3, 6 or 9 digits when the sub-second part is not
// zero, then always "+00:00" (never "Z"). Texts of this form sort in time
// order, which the queries rely on ("ORDER BY created_at DESC").
//
// "Today" is the machine's local calendar date, never the UTC date: in India
// the UTC date is still yesterday until 05:30.
//
// The clock can be fixed for tests; Linux reads nanoseconds, so without that
// only the 9-digit form would ever be exercised.
#pragma once

#include <chrono>
#include <string>

namespace korva {

using UtcTime = std::chrono::sys_time<std::chrono::nanoseconds>;

// The current UTC time at full resolution (or the fixed test time).
UtcTime utc_now();

// `t` as stored timestamp text.
std::string format_rfc3339(UtcTime t);

// format_rfc3339(utc_now()).
std::string now_rfc3339();

// The local calendar date of `t` as "YYYY-MM-DD".
std::string local_date(UtcTime t);

// local_date(utc_now()).
std::string local_today();

// Fixes the clock for the lifetime of the object (tests only). Not nestable.
class FixedClock {
 public:
  explicit FixedClock(UtcTime t);
  ~FixedClock();
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;

  void set(UtcTime t);
  void advance(std::chrono::nanoseconds d);
};

}  // namespace korva
