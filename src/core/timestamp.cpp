/*
 * Supplies the current time, from the system clock or from a fixed value held in two process-wide
 * atomics, and writes times as UTC text or as a local date. now_rfc3339 and local_today both read
 * through utc_now, so a FixedClock governs them alike. The formatters take the time as an argument
 * and read no clock themselves.
 */
#include "core/timestamp.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace korva {

namespace {

using std::chrono::nanoseconds;

// The fixed test time in nanoseconds since the epoch; read by any thread.
std::atomic<bool> g_fixed{false};
std::atomic<int64_t> g_fixed_ns{0};

std::string format_date(std::chrono::year_month_day ymd) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return buf;
}

}  // namespace

UtcTime utc_now() {
  if (g_fixed.load(std::memory_order_acquire)) return UtcTime(nanoseconds(g_fixed_ns.load(std::memory_order_acquire)));
  return std::chrono::time_point_cast<nanoseconds>(std::chrono::system_clock::now());
}

std::string format_rfc3339(UtcTime t) {
  using namespace std::chrono;
  // floor, unlike a duration cast, rounds towards the past, so a time before 1970 still has a
  // fraction of zero or more: -0.5 s gives second -1 and 500'000'000 ns.
  const auto day = floor<days>(t);
  const auto second = floor<seconds>(t);
  const hh_mm_ss hms(duration_cast<seconds>(second - day));
  const int64_t frac = (t - second).count();  // 0 .. 999'999'999

  std::string out = format_date(year_month_day(day));
  char buf[48];
  std::snprintf(buf, sizeof buf, "T%02d:%02d:%02d", static_cast<int>(hms.hours().count()),
                static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count()));
  out += buf;
  // The shortest of 3, 6 or 9 digits that shows the fraction exactly.
  if (frac != 0) {
    // 120'000'000 ns gives ".120", 1'500'000 gives ".001500" and 1'500 gives ".000001500".
    if (frac % 1'000'000 == 0)
      std::snprintf(buf, sizeof buf, ".%03lld", static_cast<long long>(frac / 1'000'000));
    else if (frac % 1'000 == 0)
      std::snprintf(buf, sizeof buf, ".%06lld", static_cast<long long>(frac / 1'000));
    else
      std::snprintf(buf, sizeof buf, ".%09lld", static_cast<long long>(frac));
    out += buf;
  }
  out += "+00:00";
  return out;
}

std::string now_rfc3339() { return format_rfc3339(utc_now()); }

std::string local_date(UtcTime t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

std::string local_today() { return local_date(utc_now()); }

FixedClock::FixedClock(UtcTime t) {
  set(t);
  // Raised only after the time is stored: a reader that sees the flag then also sees that time,
  // not the initial zero.
  g_fixed.store(true, std::memory_order_release);
}

FixedClock::~FixedClock() { g_fixed.store(false, std::memory_order_release); }

void FixedClock::set(UtcTime t) { g_fixed_ns.store(t.time_since_epoch().count(), std::memory_order_release); }

// One atomic step, so concurrent advances all count.
void FixedClock::advance(std::chrono::nanoseconds d) { g_fixed_ns.fetch_add(d.count(), std::memory_order_acq_rel); }

}  // namespace korva
