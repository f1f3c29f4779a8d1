// How a database failure is told to the user when it is one the user can
// mend: a full disk or a read-only data folder. SQLite reports a full disk
// met while writing the database as SQLITE_FULL, but one met while writing
// or syncing its log, growing its shared-memory index or making a new file
// as an I/O or open error; only the system's own error (errno) tells those
// from a failing disk.
#pragma once

#include <string_view>

#include "core/app_error.h"

namespace korva::db {

// What the user can mend behind a failure SQLite reported with
// `extended_code` and, for I/O and open failures, the system's `system_errno`.
StorageProblem storage_problem(int extended_code, int system_errno);

// A failure SQLite reported because the file's pages are broken, or it is
// not a database at all: trying again cannot help, restoring a backup can.
bool is_damaged_file(const AppError& error);

// What the commands that read or check a whole company file answer when it
// is damaged: where to see what SQLite found, and what mends it.
inline constexpr std::string_view kDamagedFileMessage =
    "The company file is damaged. Open Audit & Integrity and run the check to see what SQLite found there, then "
    "restore the company from a backup (Backup & Restore).";

}  // namespace korva::db
