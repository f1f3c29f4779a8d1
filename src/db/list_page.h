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

// A search as every list reads it, paged or not: its LIKE pattern (none
// for an absent or blank search), or `finds_nothing` for a search no text of
// the list can hold (as above).
struct ListSearch {
  std::optional<std::string> pattern;
  bool finds_nothing = false;
};
ListSearch list_search(const std::optional<std::string>& search);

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

// ---- pieces the searched lists share ----

// The rows of a master list matching a search (and of a dated list holding
// one rare character), gathered and sorted for each page up to this many;
// more are met soon enough along the list.
inline constexpr int64_t kMostSearchedMasters = 2000;

// The ids as one JSON array text, for a statement that reads them through
// json_each (any number: the ids a search found, not a screen's).
std::string json_ids(const std::vector<std::string>& ids);

// The ids `sql` reads with `params` and, as its last parameter, how many to
// read; none when there are more than `most`.
Result<std::optional<std::vector<std::string>>> read_at_most(const db::Connection& conn, std::string_view sql,
                                                            const std::vector<db::Value>& params, int64_t most);

// The ids the index found and, for a two-character search, those of the
// docs it cannot show (`unindexed`, bound as the index's statement with the
// pattern for its phrase): none when there are more than `most` together.
Result<std::optional<std::vector<std::string>>> read_found(const db::Connection& conn, std::string_view indexed,
                                                          std::string_view unindexed, const PageStart& start,
                                                          std::vector<db::Value> params, size_t phrase_at,
                                                          int64_t most);

// The row numbers of a search index whose docs carry a date that the date
// begins and ends: the date's digits (YYYYMMDD for a date as stored) in the
// bits above the low 32.
int64_t first_search_row(std::string_view date);
int64_t last_search_row(std::string_view date);

// The ids a searched page may hold, read from a trigram index whose row
// numbers carry the list's order in steps of `unit` (a date's rows, a
// second's): `found` reads the id and row number of each match (`params`,
// then the phrase, the lowest and the highest row number), in the list's
// order of steps, and the page's first matches from `lowest` to `highest`
// are read with every match of the last one's step (within a step the
// index's order is not the list's); beside them the ids `unindexed` reads
// with `params` (the rows the index cannot order or show). Sorted, each once.
Result<std::vector<std::string>> read_index_matches(const db::Connection& conn, std::string_view found,
                                                    std::string_view unindexed, const std::vector<db::Value>& params,
                                                    const PageStart& start, int64_t lowest, int64_t highest,
                                                    int64_t unit);

// The statement with its one `table` clause (" FROM vouchers v") read
// from `found` instead.
std::string reading_found_first(std::string_view sql, std::string_view table, std::string_view found);

// A status filter (or another filter of a closed set, named by `label`)
// must name one of the list's own values.
Result<db::Value> status_filter(const std::optional<std::string>& text, const std::vector<std::string_view>& statuses,
                                std::string_view label = "Status");

// The highest and lowest date a page's rows may have: the filter's range,
// its end brought down to the cursor's date. Dates compare as text, so only
// canonical ones may reach the statement.
struct PageDates {
  std::string highest;
  std::string lowest;
};
Result<PageDates> page_dates(const std::optional<std::string>& from_date, const std::optional<std::string>& to_date,
                             const PageStart& start);

// What a list's kind chose to read for a request: the page's start, its
// statement and the statement's parameters.
struct PagePlan {
  PageStart start;
  std::string_view sql;
  std::vector<db::Value> params;
};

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

template <class R, class KeyOf>
Result<Page<R>> read_page(const db::Connection& conn, const PagePlan& plan, KeyOf key_of) {
  return read_page<R>(conn, plan.sql, plan.params, plan.start, key_of);
}

}  // namespace korva
