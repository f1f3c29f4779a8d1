/*
 * Builds the SQL texts of a list ordered by date and picks which of them a page reads. dated_list
 * assembles the texts from the column names. plan_dated_page then either gathers candidate ids and
 * binds them as a JSON array in ?10 for `among`, or falls back to `along`, which walks the list
 * itself. The params passed in must fill ?1 to ?9 exactly, as the ids are simply appended after
 * them.
 */
#include "db/list_page_dated.h"

#include <limits>
#include <optional>
#include <utility>

#include "core/date.h"

namespace korva {

namespace {

// The first (or, `last`, the final) row number of a date's docs; the open
// end of the index for none or a text the docs cannot order by.
int64_t dated_row(const std::optional<std::string>& date, bool last) {
  if (!date || date->size() != 10 || !Date::parse(*date))
    return last ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return last ? last_search_row(*date) : first_search_row(*date);
}

}  // namespace

DatedList dated_list(const DatedColumns& c) {
  // Drops the six characters of " FROM ": " FROM lines l" leaves "lines l", split at its first
  // space into the table "lines" and the alias "l".
  const std::string_view named = c.table.substr(6);  // "<table> <alias>"
  const std::string table_name(named.substr(0, named.find(' ')));
  const std::string alias(named.substr(named.find(' ') + 1));
  const std::string where(c.where), order(c.order), docs(c.docs), index(c.index);
  const std::string head = std::string(c.from) + where;
  const std::string by_id = " " + table_name + " " + alias + " ON " + alias + ".id = ";
  const std::string owned = " FROM " + table_name + " WHERE " + std::string(c.owner) + " = ?1)";
  // The values follow DatedList's field order; swapped strings would still compile. SQLite keeps
  // the table order of a CROSS JOIN, so the index or the id list drives each read and the table is
  // probed by id.
  return {head + order,
          "SELECT " + alias + ".id, s.rowid FROM " + index + " s CROSS JOIN " + docs +
              " x ON x.search_row = s.rowid CROSS JOIN" + by_id + "x.record_id" + where + " AND " + index +
              " MATCH ?10 AND s.rowid BETWEEN ?11 AND ?12 ORDER BY s.rowid" + (c.newest_first ? " DESC" : "") +
              " LIMIT ?6",
          "SELECT " + alias + ".id FROM (SELECT record_id FROM " + docs + " INDEXED BY idx_" + docs +
              "_unindexed WHERE " + std::string(c.unindexed) + ") x CROSS JOIN" + by_id + "x.record_id" + where +
              order,
          reading_found_first(head, c.table, " FROM json_each(?10) j CROSS JOIN" + by_id + "j.value") + order,
          "SELECT (SELECT MIN(" + std::string(c.date) + ")" + owned + ", (SELECT MAX(" + std::string(c.date) + ")" +
              owned,
          "SELECT " + alias + ".id FROM (SELECT record_id FROM " + docs + " INDEXED BY idx_" + docs +
              "_marked WHERE " + std::string(c.marked) + ") x CROSS JOIN" + by_id + "x.record_id" + where +
              " LIMIT ?10",
          c.newest_first};
}

Result<PagePlan> plan_dated_page(const db::Connection& conn, const DatedList& list, std::vector<db::Value> params,
                                 const PageStart& start) {
  if (start.search_marked) {
    // One rare character: the rows among the docs that hold one, unless
    // they are more than a master list gathers, and a page is then met soon
    // along the list.
    if (auto found = TRY(read_at_most(conn, list.marked, params, kMostSearchedMasters))) {
      params.emplace_back(json_ids(*found));
      return PagePlan{start, list.among, std::move(params)};
    }
  }
  if (!start.search_phrase) return PagePlan{start, list.along, std::move(params)};
  using Dates = std::pair<std::optional<std::string>, std::optional<std::string>>;
  // params[6] is ?7, the owner, bound here as ?1. An owner without rows gives two NULLs, which
  // dated_row turns into an open range.
  auto [lowest, highest] = TRY(conn.query_one(list.span, {params[6]}, [](const db::Row& r) -> Result<Dates> {
    return Dates(TRY(r.opt_text(0)), TRY(r.opt_text(1)));
  }));
  // The cursor replaces the bound the list starts from. Newest first, a span of 2024-04-01 to
  // 2024-06-30 with a cursor at 2024-05-10 is read from 2024-04-01 to 2024-05-10, that last date
  // included because some of its rows may still be due.
  if (start.after) (list.newest_first ? highest : lowest) = start.after->keys[0];
  const std::vector<std::string> ids =
      TRY(read_index_matches(conn, list.found, list.unindexed, params, start, dated_row(lowest, false),
                             dated_row(highest, true), int64_t{1} << 32));
  params.emplace_back(json_ids(ids));
  return PagePlan{start, list.among, std::move(params)};
}

}  // namespace korva
