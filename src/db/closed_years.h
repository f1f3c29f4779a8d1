// The closed part of a company's books, kept in the company's own file.
//
// A closed year's figures are final: its trial balance, profit and loss and
// balance sheet, and the carry its close wrote into the following year, must
// agree for good. The years live in the master file; the company file keeps a
// copy of the closed ones (table closed_years: id, start and end date), so
// that what is checked on the company file alone can refuse what would change
// them: the voucher engine a voucher dated inside a closed year, whatever year
// it is posted through, and the masters a change to the opening position (a
// ledger's opening, an item's opening stock), which every year's figures
// begin with. Closing and reopening a year write the copy with their own
// changes; the company gate brings it in line whenever the master's differs
// (a file restored or imported, a close whose copy did not commit).
//
// The opening position is final too once the accounting lock date reaches the
// day the books begin (books_beginning.h): the lock freezes every voucher on
// or before it, and the openings stand before the first of them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.h"

namespace korva::db {

struct ClosedYear {
  std::string id;
  std::string start_date;
  std::string end_date;
  bool operator==(const ClosedYear&) const = default;
};

// "FY 2024-25"; "FY 2024" for a year within one calendar year.
std::string financial_year_label(std::string_view start_date, std::string_view end_date);

// Master, under the master mutex. The company's closed years, earliest first.
Result<std::vector<ClosedYear>> closed_years(const Connection& master, std::string_view company_id);

// Company. Writes the copy only when it differs, in a transaction of its own
// (a savepoint inside the caller's).
Status keep_closed_years(const Connection& company, const std::vector<ClosedYear>& years);

// Company. The earliest closed year whose last day is on or after `date`
// (whose figures hold what stands on that date); none when every such year
// is open.
Result<std::optional<ClosedYear>> closed_year_holding(const Connection& company, std::string_view date);

// Company. Validation "Voucher date falls in FY 2024-25, which is closed"
// when `date` lies inside a closed year.
Status check_date_not_in_closed_year(const Connection& company, std::string_view date);

// Company. Refuses a change to the opening position once it is final:
//   "The opening position is closed with FY 2024-25: reopen the years to change it"
//     (any closed year, the earliest named),
//   "The opening position is locked by the accounting lock date (2025-03-31): an
//     Owner/Admin must move or clear the lock date first"
//     (a lock date on or after the day the books begin).
Status check_opening_position_open(const Connection& company);

}  // namespace korva::db
