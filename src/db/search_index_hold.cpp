/*
 * Switches search indexing to a pending mode through a row in search_index_holds, then catches the
 * indexes up range by range. The caller that got true from the hold does the fill, in the same
 * transaction.
 */
#include "db/search_index_hold.h"

#include <sqlite3.h>

#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

#include "db/migrations/company_071.h"

namespace korva::db {

Result<bool> hold_search_indexes(const Connection& conn) {
  // Outside a transaction the hold would outlive the statement that made it
  // and keep every later write out of the indexes.
  if (sqlite3_get_autocommit(conn.raw()) != 0)
    return std::unexpected(AppError::db("Search indexes can only be held inside a transaction"));
  // One inserted row means this call made the hold; zero means it was already there.
  return TRY(conn.execute("INSERT OR IGNORE INTO search_index_holds (held) VALUES (1)")) == 1;
}

Status fill_held_search_indexes(const Connection& conn) {
  constexpr int64_t kLast = std::numeric_limits<int64_t>::max();
  std::vector<migrations::HeldSearchFill> indexes(std::begin(migrations::kHeldSearchFills),
                                                  std::end(migrations::kHeldSearchFills));
  indexes.push_back(migrations::kBillReferenceHeldFill);
  for (const migrations::HeldSearchFill& index : indexes) {
    // Each bound starts the next range. Bounds 500, then none, give (min, 500) and (500, max), and
    // reaching max ends the loop.
    for (int64_t after = std::numeric_limits<int64_t>::min(); after != kLast;) {
      const auto bound = TRY(conn.query_opt(index.bound, {after}, [](const Row& r) { return r.i64(0); }));
      const int64_t last = bound.value_or(kLast);
      TRY(conn.execute(index.fill, {after, last}));
      after = last;
    }
  }
  return conn.exec_script(migrations::kHeldSearchClear);
}

}  // namespace korva::db
