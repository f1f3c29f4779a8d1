// One page of a list that can grow without bound, for the screens.
//
// A page is read by keyset, never by offset: the cursor holds the last
// row's sort key and id, and the next page's statement starts after it, so a
// page costs the same at row ten and at row a million, and a row written or
// removed between two pages shifts nothing. The cursor is opaque to the
// screens (Base64 of a JSON array of the key texts and the id) and is
// checked when it comes back; one that does not decode into the list's own
// key is refused, never read as "start again".
//
// Every paged statement binds the same first parameters, so one helper
// serves all of them:
//   ?1 the company id
//   ?2, ?3 the cursor's sort keys (NULL on the first page; ?3 NULL for a list
//      sorted by one key), ?4 the cursor's id
//   ?5 the search text as a LIKE pattern that contains it (NULL for none;
//      use with ESCAPE '\')
//   ?6 the page size plus one, so a page knows whether another follows
// and then the list's own filters from ?7 on. A filter that is absent binds
// NULL and drops its condition (`?N IS NULL OR …`).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "core/app_error.h"
#include "db/sqlite.h"

namespace korva {

inline constexpr int64_t kDefaultPageRows = 50;
// A larger ask is served this many rows: a screen never holds more at once.
inline constexpr int64_t kMaxPageRows = 200;

// Where a page starts and how long it is: `cursor` is the `next_cursor` of
// the page before (none for the first page), `limit` the rows wanted.
struct PageRequest {
  std::optional<std::string> cursor;
  std::optional<int64_t> limit;
};
KORVA_RECORD(PageRequest, FIELD_DEFAULT_NONE(cursor), FIELD_DEFAULT_NONE(limit))

// A page of rows in the list's order; `next_cursor` is none on the last page.
template <class R>
struct Page {
  std::vector<R> rows;
  std::optional<std::string> next_cursor;
};

// A row's place in its list: its sort key texts and its id.
struct PageKey {
  std::vector<std::string> keys;
  std::string id;
};

// The start of a page read from the request: the page size, the cursor's
// key (empty on the first page) and the search pattern. A search of two
// characters or more also has a query of the trigram indexes (company
// migration 59), which find the rows that may contain it. For two
// characters the index cannot see every such row: `search_unindexed` says
// the docs its texts would miss (company migration 63) are read beside it.
// One character has no query. A letter, a digit or a mark common in names
// and numbers is met soon along the list, and its pages read the list
// itself; any other character is `search_marked`, and the voucher and
// master lists read the docs whose texts hold such a character (company
// migration 68) instead.
//
// A search no text of the list can hold finds nothing, and the page is empty
// before any statement runs (`finds_nothing`): one longer than the longest
// name (codec/text_bound.h), which the trigram index would otherwise serve
// at a cost growing with the square of its length, and one holding a NUL,
// which no name typed into the program has.
struct PageStart {
  int64_t limit = kDefaultPageRows;
  std::optional<PageKey> after;
  std::optional<std::string> search_pattern;
  std::optional<std::string> search_phrase;
  bool search_unindexed = false;
  bool search_marked = false;
  bool finds_nothing = false;
};

// Checks the request against a list sorted by `key_count` texts; a bad
// cursor or a page size below one is refused with the user's text.
Result<PageStart> start_page(const PageRequest& request, const std::optional<std::string>& search,
                             size_t key_count);

// ?1 to ?6 as above, then `own` from ?7.
std::vector<db::Value> page_params(std::string_view company_id, const PageStart& start,
                                   std::initializer_list<db::Value> own);

std::string encode_cursor(const PageKey& key);

// A filter value that is absent or empty does not filter.
db::Value filter_value(const std::optional<std::string>& value);

// The ids of the records a screen already holds (a stored voucher's ledgers,
// a report's items), bound as one JSON array text for
// `id IN (SELECT value FROM json_each(?N))`. At most a page's worth at once,
// so the answer stays a page.
Result<std::string> ids_param(const std::vector<std::string>& ids);

// Runs a paged statement and cuts the page: the statement reads one row
// more than the page, and that row's presence is what makes a next cursor.
template <class R, class KeyOf>
Result<Page<R>> read_page(const db::Connection& conn, std::string_view sql, const std::vector<db::Value>& params,
                          const PageStart& start, KeyOf key_of) {
  Page<R> page;
  if (start.finds_nothing) return page;
  page.rows = TRY(conn.query_all<R>(sql, std::span<const db::Value>(params)));
  if (static_cast<int64_t>(page.rows.size()) > start.limit) {
    page.rows.resize(static_cast<size_t>(start.limit));
    page.next_cursor = encode_cursor(key_of(page.rows.back()));
  }
  return page;
}

}  // namespace korva
