#include "db/search_index_hold.h"

#include <sqlite3.h>

#include "db/migrations/company_069.h"

namespace korva::db {

Result<bool> hold_search_indexes(const Connection& conn) {
  // Outside a transaction the hold would outlive the statement that made it
  // and keep every later write out of the indexes.
  if (sqlite3_get_autocommit(conn.raw()) != 0)
    return std::unexpected(AppError::db("Search indexes can only be held inside a transaction"));
  return TRY(conn.execute("INSERT OR IGNORE INTO search_index_holds (held) VALUES (1)")) == 1;
}

Status fill_held_search_indexes(const Connection& conn) { return conn.exec_script(migrations::kHeldSearchFill); }

}  // namespace korva::db
