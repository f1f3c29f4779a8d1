// A company file read whole (SQLite's check of it, on a file in use or on a
// copy), reading as the company's kept connection does.
#pragma once

#include <filesystem>

#include "db/sqlite.h"

namespace korva {

// A connection to a company file (or a copy of one) with the kept
// connection's page cache and map: SQLite's defaults made the whole file's
// check about three times slower on a large book. No migration, no default
// rows. Read-only, except for a `live` file in use, which keeps a
// write-ahead log: a read-only connection that comes first cannot open its
// log's index and fails, so it opens as the program's other connections do
// (and only reads).
Result<db::Connection> open_company_file_to_read_whole(const std::filesystem::path& path, bool live = false);

}  // namespace korva
