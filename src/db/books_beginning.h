// The date a company's books begin, kept in the company's own file.
//
// The master file holds the company's books-beginning date (optional; the
// company form edits it) and its financial years. The date the books begin is
// the company's own when it is a date, else the start of its first financial
// year. The company file keeps a copy of it (table books_beginning, one row,
// none when there is no date), so that what is computed on the company file
// alone (the parties' opening bills, engine/billing.h) can read it: company
// creation writes it with the file, and the company gate brings it in line
// whenever the master's differs (after an edit of the company, a year added,
// a file restored or imported).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.h"

namespace korva::db {

// Master, under the master mutex. None when neither date is there.
Result<std::optional<std::string>> books_beginning(const Connection& master, std::string_view company_id);

// Company. Writes the copy only when it differs (`date` none: no row), in a
// transaction of its own.
Status keep_books_beginning(const Connection& company, const std::optional<std::string>& date);

}  // namespace korva::db
