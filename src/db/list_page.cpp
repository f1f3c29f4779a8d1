/*
 * Turns a screen's request for a page into checked inputs for a list's statement, and gathers the
 * ids a search may match. Nothing is kept between calls: `start_page` comes first, and the
 * `PageStart` it returns carries the cursor, size and search forms that `page_params`,
 * `page_dates`, `read_found` and `read_index_matches` read. The cursor goes round in a circle,
 * from `encode_cursor` on a page's last row to the screen and back through `decode_cursor`.
 * Malformed requests come back as validation errors, while a malformed statement text aborts the
 * process.
 */
#include "db/list_page.h"

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "codec/text_bound.h"
#include "core/base64.h"
#include "core/date.h"
#include "core/text.h"

namespace korva {

namespace {

// A cursor is the server's own text, so any fault in it means it was not
// the one handed out (or belongs to another list): the user starts again.
std::unexpected<AppError> bad_cursor() {
  return validation_error("The list position is not valid; open the list again from the start");
}

// The array must hold the sort keys and then the id, all strings: a list sorted by two texts takes
// exactly three parts. The count check also means the array is never empty, so taking the last
// part as the id is sound.
Result<PageKey> decode_cursor(std::string_view cursor, size_t key_count) {
  const auto bytes = base64_decode(cursor);
  if (!bytes) return bad_cursor();
  // With exceptions turned off, text that is not JSON gives a discarded value, which fails the
  // array test below.
  const auto parsed = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
  if (!parsed.is_array() || parsed.size() != key_count + 1) return bad_cursor();
  PageKey key;
  for (const auto& part : parsed) {
    if (!part.is_string()) return bad_cursor();
    key.keys.push_back(part.get<std::string>());
  }
  key.id = std::move(key.keys.back());
  key.keys.pop_back();
  return key;
}

// A quote inside the text is doubled, so a"b becomes "a""b" and cannot end the phrase early and be
// read as query syntax.
std::string index_phrase(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) out += c == '"' ? std::string_view("\"\"") : std::string_view(&c, 1);
  return out + "\"";
}

// The text as an index query, every character taken as it is. The trigram
// index folds case as LIKE does (and more), so it proposes every row LIKE
// would match. Three characters or more are one phrase. Two characters are
// any trigram of them beside one printable ASCII character (as the index
// folds it, so no capitals): every text of three characters or more holds
// one wherever the two occur, unless a character beside them is outside
// printable ASCII, and those texts (and the ones shorter than three) are read
// beside the index (see `PageStart::search_unindexed`). One character would
// take thousands of trigrams, and is read along the list.
std::optional<std::string> index_query(std::string_view text) {
  size_t characters = 0;
  // Counts characters, not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are skipped,
  // so a two-byte é counts once.
  for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  if (characters >= 3) return index_phrase(text);
  if (characters < 2) return std::nullopt;
  std::string out = "(";
  // The 95 printable characters less 26 capitals leave 69, each put after and before the text, so
  // the query joins 138 phrases with OR.
  for (char c = ' '; c <= '~'; ++c) {
    if (c >= 'A' && c <= 'Z') continue;
    const std::string_view beside(&c, 1);
    out += (out.size() > 1 ? " OR " : "") + index_phrase(std::string(text) + std::string(beside)) + " OR " +
           index_phrase(std::string(beside) + std::string(text));
  }
  return out + ")";
}

// A text of one character that few texts hold: any but a letter, a digit
// or one of " .,/&()+-" (the docs' partial indexes test the same set).
bool marked_character(std::string_view text) {
  size_t characters = 0;
  for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  if (characters != 1) return false;
  const unsigned char c = static_cast<unsigned char>(text[0]);
  // The first byte of a multi-byte character is 0x80 or above, so any single character outside
  // ASCII is marked.
  if (c >= 0x80) return true;
  const bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return !alphanumeric && std::string_view(" .,/&()+-").find(static_cast<char>(c)) == std::string_view::npos;
}

Result<std::optional<std::string>> filter_date(const std::optional<std::string>& text, std::string_view label) {
  if (!text || text->empty()) return std::optional<std::string>();
  if (!Date::parse(*text)) return validation_error(std::string(label) + " must be a date in the form YYYY-MM-DD");
  return text;
}

}  // namespace

std::string encode_cursor(const PageKey& key) {
  nlohmann::json parts = nlohmann::json::array();
  for (const auto& k : key.keys) parts.push_back(k);
  parts.push_back(key.id);
  // By default `dump` throws on text that is not valid UTF-8; the replace handler writes a
  // substitute character instead.
  const std::string text = parts.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return base64_encode(std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}

ListSearch list_search(const std::optional<std::string>& search) {
  if (!search) return {};
  const std::string_view text = trim_unicode_space(*search);
  // Tested before the blank case, and on the trimmed text, so spaces around a search do not count
  // towards its length.
  if (codec::beyond_line_bound(text) || text.find('\0') != std::string_view::npos) return {std::nullopt, true};
  if (text.empty()) return {};
  return {like_contains_pattern(text), false};
}

Result<PageStart> start_page(const PageRequest& request, const std::optional<std::string>& search,
                             size_t key_count) {
  PageStart start;
  if (request.limit) {
    if (*request.limit < 1) return validation_error("Page size must be at least 1");
    // An ask for 500 rows is served 200; an ask of zero or less was refused above rather than
    // raised to one.
    start.limit = std::min(*request.limit, kMaxPageRows);
  }
  if (request.cursor) start.after = TRY(decode_cursor(*request.cursor, key_count));
  ListSearch found = list_search(search);
  start.finds_nothing = found.finds_nothing;
  if (found.pattern) {
    const std::string_view text = trim_unicode_space(*search);
    start.search_pattern = std::move(found.pattern);
    start.search_phrase = index_query(text);
    // The query's first character tells the two forms apart: one phrase opens with a quote, the
    // two-character list of phrases with a bracket.
    start.search_unindexed = start.search_phrase && !start.search_phrase->starts_with('"');
    start.search_marked = marked_character(text);
  }
  return start;
}

std::vector<db::Value> page_params(std::string_view company_id, const PageStart& start,
                                   std::initializer_list<db::Value> own) {
  std::vector<db::Value> params{db::Value(company_id)};
  // Both key places are filled even when the list has one key or there is no cursor, so the id
  // stays at ?4 and the list's own filters start at ?7.
  for (size_t i = 0; i < 2; ++i) {
    if (start.after && i < start.after->keys.size())
      params.emplace_back(start.after->keys[i]);
    else
      params.emplace_back();
  }
  params.push_back(start.after ? db::Value(start.after->id) : db::Value());
  params.emplace_back(start.search_pattern);
  params.emplace_back(start.limit + 1);
  params.insert(params.end(), own.begin(), own.end());
  return params;
}

db::Value filter_value(const std::optional<std::string>& value) {
  if (!value || value->empty()) return {};
  return *value;
}

Result<std::string> ids_param(const std::vector<std::string>& ids) {
  if (static_cast<int64_t>(ids.size()) > kMaxPageRows)
    return validation_error("At most " + std::to_string(kMaxPageRows) + " records can be read at once");
  return nlohmann::json(ids).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string json_ids(const std::vector<std::string>& ids) {
  nlohmann::json array = nlohmann::json::array();
  for (const std::string& id : ids) array.push_back(id);
  return array.dump();
}

Result<std::optional<std::vector<std::string>>> read_at_most(const db::Connection& conn, std::string_view sql,
                                                            const std::vector<db::Value>& params, int64_t most) {
  std::vector<db::Value> bound = params;
  // One more than `most` is asked for, so a full answer and an overfull one differ: with 2,000, a
  // 2,001st row means none is returned.
  bound.emplace_back(most + 1);
  auto ids = TRY(conn.query_all(sql, std::span<const db::Value>(bound), [](const db::Row& r) { return r.text(0); }));
  if (static_cast<int64_t>(ids.size()) > most) return std::optional<std::vector<std::string>>();
  return std::optional(std::move(ids));
}

Result<std::optional<std::vector<std::string>>> read_found(const db::Connection& conn, std::string_view indexed,
                                                          std::string_view unindexed, const PageStart& start,
                                                          std::vector<db::Value> params, size_t phrase_at,
                                                          int64_t most) {
  auto found = TRY(read_at_most(conn, indexed, params, most));
  if (!found || !start.search_unindexed) return found;
  // `phrase_at` counts from zero, so ?7 is 6. `params` is this function's own copy, and the
  // caller's list keeps its phrase.
  params[phrase_at] = db::Value(*start.search_pattern);
  // The second read gets only what the first left: 1,990 ids found leave room for 10. An id that
  // both reads return counts twice here, as duplicates are dropped afterwards.
  auto more = TRY(read_at_most(conn, unindexed, params, most - static_cast<int64_t>(found->size())));
  if (!more) return more;
  found->insert(found->end(), more->begin(), more->end());
  std::ranges::sort(*found);
  found->erase(std::unique(found->begin(), found->end()), found->end());
  return found;
}

// Only the first eight digits count, so 2024-03-05 and a timestamp on that day both give 20240305
// shifted up by 32 bits. An empty date gives 0, the lowest bound.
int64_t first_search_row(std::string_view date) {
  int64_t day = 0;
  int digits = 0;
  for (const char c : date)
    if (c >= '0' && c <= '9' && digits++ < 8) day = day * 10 + (c - '0');
  return day << 32;
}
int64_t last_search_row(std::string_view date) { return first_search_row(date) + 0xFFFFFFFFLL; }

// Needs a `start` with a search phrase, and `params` laid out as `page_params` makes them, since
// the limit is replaced by its position.
Result<std::vector<std::string>> read_index_matches(const db::Connection& conn, std::string_view found,
                                                    std::string_view unindexed, const std::vector<db::Value>& params,
                                                    const PageStart& start, int64_t lowest, int64_t highest,
                                                    int64_t unit) {
  using Found = std::pair<std::string, int64_t>;
  const auto in_rows = [&](int64_t from, int64_t to, int64_t limit) {
    std::vector<db::Value> bound = params;
    // Position 5 is ?6, the row limit; the phrase and the two row bounds follow the list's own
    // filters.
    bound[5] = db::Value(limit);
    bound.insert(bound.end(), {db::Value(*start.search_phrase), db::Value(from), db::Value(to)});
    return conn.query_all(found, std::span<const db::Value>(bound), [](const db::Row& r) -> Result<Found> {
      return Found(TRY(r.text(0)), TRY(r.i64(1)));
    });
  };
  auto matches = TRY(in_rows(lowest, highest, start.limit + 1));
  if (static_cast<int64_t>(matches.size()) > start.limit) {
    // Rounds the last match down to the start of its step: with a unit of 1,000, row 5,250 gives
    // 5,000, and rows 5,000 to 5,999 are read.
    const int64_t step = matches.back().second / unit * unit;
    // A negative LIMIT means no limit in SQLite, so the whole step comes back. Matches already
    // read from it appear twice until the duplicates are removed below.
    for (auto& row : TRY(in_rows(step, step + unit - 1, -1))) matches.push_back(std::move(row));
  }
  std::vector<std::string> ids = TRY(
      conn.query_all(unindexed, std::span<const db::Value>(params), [](const db::Row& r) { return r.text(0); }));
  for (auto& [id, row] : matches) ids.push_back(std::move(id));
  std::ranges::sort(ids);
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

std::string reading_found_first(std::string_view sql, std::string_view table, std::string_view found) {
  std::string out(sql);
  const size_t at = out.find(table);
  // A clause that is absent or appears twice is a mistake in the program's own SQL, not in user
  // input, so it stops the process rather than run a statement reading the wrong table.
  if (at == std::string::npos || out.find(table, at + 1) != std::string::npos) std::abort();
  return out.replace(at, table.size(), found);
}

Result<db::Value> status_filter(const std::optional<std::string>& text, const std::vector<std::string_view>& statuses,
                                std::string_view label) {
  const db::Value status = filter_value(text);
  // An absent or empty filter is Null and passes; an unknown value is refused with the list of
  // known ones, instead of showing an empty page.
  if (status.kind() != db::Value::Kind::Null && std::ranges::find(statuses, status.text()) == statuses.end()) {
    std::string known;
    for (const std::string_view s : statuses) known += (known.empty() ? "" : ", ") + std::string(s);
    return validation_error(std::string(label) + " must be one of: " + known);
  }
  return status;
}

Result<PageDates> page_dates(const std::optional<std::string>& from_date, const std::optional<std::string>& to_date,
                             const PageStart& start) {
  const auto from = TRY(filter_date(from_date, "From date"));
  const auto to = TRY(filter_date(to_date, "To date"));
  if (from && to && *from > *to) return validation_error("From date must not be after To date");
  // With no filter the bounds are the last four-digit date and the empty text, which sorts before
  // every date.
  PageDates dates{to.value_or("9999-12-31"), from.value_or("")};
  // The list's first sort key must be its date. With a To date of 2024-03-31 and a cursor at
  // 2024-03-10, the highest becomes 2024-03-10, so rows of earlier pages' later dates are not read
  // again.
  if (start.after) dates.highest = std::min(dates.highest, start.after->keys[0]);
  return dates;
}

}  // namespace korva
