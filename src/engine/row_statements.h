// Statements over several rows or ids at once, for the posting's reads and
// writes of a voucher's lines.
//
// A statement inside the posting's transaction costs more than the rows it
// touches (its savepoint, its cursors, its triggers' frames), so a voucher's
// rows go in, and its ledgers and items are read, through a few statements of
// several rows each rather than one per row. An insert holds 32, 16, 8, 4, 2
// or 1 rows (the largest that fits what is left), a read up to 32 ids padded
// to a power of two, so a few texts serve vouchers of every length and stay
// prepared on the connection.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"
#include "db/sqlite.h"

namespace korva {

inline constexpr size_t kMostRowsPerStatement = 32;

// How many of `left` rows the next statement takes.
size_t rows_in_next_statement(size_t left);

// `head` followed by `rows` groups of `width` numbered parameters
// "(?1, ..., ?w), (?w+1, ..., ?2w), ..." and then `tail`. Kept once made:
// the same few texts serve every posting.
const std::string& rows_text(std::string_view head, size_t rows, size_t width, std::string_view tail = "");

// The distinct ids of `ids`, in their first order.
std::vector<std::string_view> distinct_ids(const std::vector<std::string_view>& ids);

// How many ids a read of `left` ids binds in its next statement: up to 32,
// padded to a power of two (the last id repeated), so one statement reads a
// voucher's ids and a few texts serve every voucher.
size_t ids_in_next_read(size_t left);

// Runs `select` (a query whose text ends in "IN (", closed here) for the
// distinct ids, a statement per 32 of them, and hands every row to `on_row`.
// The list is bound as values, so each id is a search of the table's key; an
// id repeated in the list still yields its row once.
template <class F>
Status for_rows_of_ids(const db::Connection& conn, std::string_view select, const std::vector<std::string_view>& ids,
                       F&& on_row) {
  std::vector<db::Value> params;
  for (size_t at = 0, n = 0; at < ids.size(); at += n) {
    const size_t slots = ids_in_next_read(ids.size() - at);
    n = std::min(slots, ids.size() - at);
    params.assign(ids.begin() + static_cast<std::ptrdiff_t>(at), ids.begin() + static_cast<std::ptrdiff_t>(at + n));
    params.resize(slots, params.back());
    auto stmt = TRY(conn.prepare(rows_text(select, slots, 1, ")")));
    TRY_OK(stmt.bind(params));
    while (TRY(stmt.step())) TRY_OK(on_row(stmt.row()));
  }
  return {};
}

}  // namespace korva
