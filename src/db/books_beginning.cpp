/*
 * Reads the day a company's books begin from the master database and mirrors it into a one-row
 * table of the company file, writing only when the two differ.
 */
#include "db/books_beginning.h"

#include "core/date.h"

namespace korva::db {

namespace {

// NULLIF turns a blank date into NULL, so COALESCE falls through to the earliest year's start;
// with no years, MIN gives NULL as well.
constexpr std::string_view kMasterBooksBeginning =
    "SELECT COALESCE(NULLIF(TRIM(c.books_beginning_date), ''),"
    " (SELECT MIN(y.start_date) FROM financial_years y WHERE y.company_id = c.id))"
    " FROM companies c WHERE c.id = ?1";

constexpr std::string_view kKeptBooksBeginning = "SELECT beginning_date FROM books_beginning WHERE id = 1";

}  // namespace

Result<std::optional<std::string>> books_beginning(const Connection& master, std::string_view company_id) {
  auto date = TRY(master.query_opt(kMasterBooksBeginning, {company_id}, [](const Row& r) { return r.opt_text(0); }));
  // No such company, a NULL result and a text that does not parse all end as none.
  if (!date || !*date || !Date::parse(**date)) return std::optional<std::string>();
  return std::move(*date);
}

Status keep_books_beginning(const Connection& company, const std::optional<std::string>& date) {
  const auto kept = TRY(company.query_opt(kKeptBooksBeginning, {}, [](const Row& r) { return r.text(0); }));
  // Two nones compare equal too, so a company without a date costs one read and no transaction.
  if (kept == date) return {};
  return in_transaction(company, [&]() -> Status {
    if (date)
      TRY(company.execute("INSERT INTO books_beginning (id, beginning_date) VALUES (1, ?1)"
                          " ON CONFLICT(id) DO UPDATE SET beginning_date = excluded.beginning_date",
                          {*date}));
    else
      TRY(company.execute("DELETE FROM books_beginning"));
    return {};
  });
}

}  // namespace korva::db
