/*
 * Mirrors a company's closed years from the master database into the company file, and answers
 * from that copy whether a date or the opening position may still change. The checks read the
 * company file alone, so they see the years as keep_closed_years last wrote them. Dates are
 * compared as text, which follows the calendar for "YYYY-MM-DD".
 */
#include "db/closed_years.h"

namespace korva::db {

namespace {

// Sorted like kKeptClosedYears, because keep_closed_years compares the two lists element by
// element.
constexpr std::string_view kMasterClosedYears =
    "SELECT id, start_date, end_date FROM financial_years WHERE company_id = ?1 AND is_closed = 1"
    " ORDER BY start_date, id";
// A row per closed year: a handful at most, read whole.
constexpr std::string_view kKeptClosedYears =
    "SELECT id, start_date, end_date FROM closed_years ORDER BY start_date, id";
// Tests the end only, so a date before the year also matches: with 2024-04-01 to 2025-03-31
// closed, 2023-06-10 finds it and 2025-04-01 does not.
constexpr std::string_view kClosedYearHolding =
    "SELECT id, start_date, end_date FROM closed_years WHERE end_date >= ?1 ORDER BY start_date, id LIMIT 1";
constexpr std::string_view kClosedYearAround =
    "SELECT id, start_date, end_date FROM closed_years WHERE start_date <= ?1 AND end_date >= ?1"
    " ORDER BY start_date, id LIMIT 1";
// Each subquery yields NULL when its row is missing, so exactly one row comes back, as query_one
// needs.
constexpr std::string_view kLockAndBeginning =
    "SELECT (SELECT lock_date FROM accounting_settings WHERE id = 1),"
    " (SELECT beginning_date FROM books_beginning WHERE id = 1)";

Result<ClosedYear> read_year(const Row& r) { return ClosedYear{TRY(r.text(0)), TRY(r.text(1)), TRY(r.text(2))}; }

std::string label_of(const ClosedYear& y) { return financial_year_label(y.start_date, y.end_date); }

}  // namespace

std::string financial_year_label(std::string_view start_date, std::string_view end_date) {
  const std::string start(start_date.substr(0, 4));
  const std::string end(end_date.substr(0, 4));
  // "2024-04-01" and "2025-03-31" give "FY 2024-25". The length test also keeps substr(2) from
  // throwing on a very short end date.
  return "FY " + start + (start == end || end.size() < 4 ? "" : "-" + end.substr(2));
}

Result<std::vector<ClosedYear>> closed_years(const Connection& master, std::string_view company_id) {
  return master.query_all(kMasterClosedYears, {company_id}, read_year);
}

Status keep_closed_years(const Connection& company, const std::vector<ClosedYear>& years) {
  if (TRY(company.query_all(kKeptClosedYears, {}, read_year)) == years) return {};
  // The delete and the inserts share one transaction, so a failed insert does not leave the copy
  // empty or partly filled.
  return in_transaction(company, [&]() -> Status {
    TRY(company.execute("DELETE FROM closed_years"));
    for (const ClosedYear& y : years)
      TRY(company.execute("INSERT INTO closed_years (id, start_date, end_date) VALUES (?1, ?2, ?3)",
                          {y.id, y.start_date, y.end_date}));
    return {};
  });
}

Result<std::optional<ClosedYear>> closed_year_holding(const Connection& company, std::string_view date) {
  return company.query_opt(kClosedYearHolding, {date}, read_year);
}

Status check_date_not_in_closed_year(const Connection& company, std::string_view date) {
  if (const auto year = TRY(company.query_opt(kClosedYearAround, {date}, read_year)))
    return validation_error("Voucher date falls in " + label_of(*year) + ", which is closed");
  return {};
}

Status check_opening_position_open(const Connection& company) {
  // The openings stand before every date, so every closed year holds them.
  if (const auto year = TRY(closed_year_holding(company, "")))
    return validation_error("The opening position is closed with " + label_of(*year) +
                            ": reopen the years to change it");
  struct Dates {
    std::optional<std::string> lock, beginning;
  };
  const Dates d = TRY(company.query_one(kLockAndBeginning, {}, [](const Row& r) -> Result<Dates> {
    return Dates{TRY(r.opt_text(0)), TRY(r.opt_text(1))};
  }));
  // Both are real "YYYY-MM-DD" dates where set (the lock date's setter and
  // the gate check them), so text order is date order.
  if (d.lock && !d.lock->empty() && d.beginning && *d.beginning <= *d.lock)
    return validation_error("The opening position is locked by the accounting lock date (" + *d.lock +
                            "): an Owner/Admin must move or clear the lock date first");
  // Reached when either date is unset or the lock falls before the beginning: for books beginning
  // 2024-04-01, a lock of 2024-03-31 passes and one of 2024-04-01 is refused.
  return {};
}

}  // namespace korva::db
