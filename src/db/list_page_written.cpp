/*
 * Builds the statements of a list ordered by written time, newest first, and plans each of its
 * pages. written_list_sql numbers the placeholders by how many filters the list has, and
 * plan_written_page must bind values in that same order: the page's own eight, the list's filters,
 * then the ids. A search with a phrase first collects ids through searched_records and reads
 * `among`; any other page reads `along`.
 */
#include "db/list_page_written.h"

#include <limits>

#include "db/migrations/company_065.h"

namespace korva {

namespace {

// The first row number of the second a stored time names, as the docs';
// none for a text whose row numbers would not follow the list's order.
const std::string kWrittenSecondRow = "SELECT CASE WHEN " + std::string(db::migrations::kUnorderedWritten) +
                                      " THEN NULL ELSE CAST(strftime('%s', written) AS INTEGER) * " +
                                      std::to_string(db::migrations::kWrittenRowsPerSecond) +
                                      " END FROM (SELECT ?1 AS written)";

// The records a searched page may hold, as above.
Result<std::vector<std::string>> searched_records(const db::Connection& conn, const WrittenListSql& list,
                                                  const std::vector<db::Value>& params, const PageStart& start) {
  int64_t highest = std::numeric_limits<int64_t>::max();
  if (start.after) {
    // A cursor's time the docs cannot order leaves every row number open.
    const auto second = TRY(conn.query_one(kWrittenSecondRow, {db::Value(start.after->keys[0])},
                                           [](const db::Row& r) { return r.opt_i64(0); }));
    // Raises the bound to the last row number of the cursor's second: with 1000 rows a second, a
    // first row of 5000 gives 5999. The whole second stays in range because its row numbers do not
    // follow the list's order; the keyset condition in the statement drops the rows already shown.
    if (second) highest = *second + db::migrations::kWrittenRowsPerSecond - 1;
  }
  // The lower end stays open, since a newest-first list runs down to its oldest record.
  return read_index_matches(conn, list.found, list.unindexed, params, start, std::numeric_limits<int64_t>::min(),
                            highest, db::migrations::kWrittenRowsPerSecond);
}

}  // namespace

WrittenListSql written_list_sql(const WrittenColumns& c) {
  const std::string w = "d." + std::string(c.written);
  // A NULL ?5 makes the whole OR chain true, so the same statement serves a list without a search.
  std::string search = "?5 IS NULL";
  for (const std::string_view column : c.searched) search += " OR d." + std::string(column) + " LIKE ?5 ESCAPE '\\'";
  search += " OR EXISTS (SELECT 1 FROM vouchers sv WHERE sv.id = d." + std::string(c.voucher) +
            " AND sv.company_id = ?1 AND sv.voucher_number LIKE ?5 ESCAPE '\\')";
  std::string filters;
  for (size_t i = 0; i < c.filtered.size(); ++i) {
    // The first filter is ?9, the second ?10. Each number appears twice in its term, so binding
    // NULL switches that filter off.
    const std::string n = "?" + std::to_string(9 + i);
    filters += " AND (" + n + " IS NULL OR d." + std::string(c.filtered[i]) + " = " + n + ")";
  }
  const std::string where = " WHERE " + w + " <= ?8" + " AND (?2 IS NULL OR " + w + " < ?2 OR (" + w +
                            " = ?2 AND d.id < ?4))" + " AND (?7 IS NULL OR d.status = ?7)" + filters + " AND (" +
                            search + ")";
  // The id runs downwards too, matching `d.id < ?4` in the keyset; if the two differed, pages
  // would skip or repeat records written at the same time.
  const std::string order = " ORDER BY " + w + " DESC, d.id DESC LIMIT ?6";
  const std::string table(c.table), docs(c.docs), index(c.index);
  // Numbers the placeholders after the filters: with two filters at(0) is ?11, at(1) ?12 and at(2)
  // ?13; with none, at(0) is ?9.
  const auto at = [&](size_t k) { return "?" + std::to_string(9 + c.filtered.size() + k); };
  return {"SELECT d.* FROM " + table + " d" + where + order,
          "SELECT d.id, s.rowid FROM " + index + " s CROSS JOIN " + docs + " x ON x.search_row = s.rowid" +
              " CROSS JOIN " + table + " d ON d.id = x.record_id" + where + " AND " + index + " MATCH " + at(0) +
              " AND s.rowid BETWEEN " + at(1) + " AND " + at(2) + " ORDER BY s.rowid DESC LIMIT ?6",
          "SELECT d.id FROM (SELECT record_id FROM " + docs + " INDEXED BY idx_" + docs + "_unindexed WHERE " +
              std::string(c.unindexed) + ") x CROSS JOIN " + table + " d ON d.id = x.record_id" + where + order,
          "SELECT d.* FROM json_each(" + at(0) + ") j CROSS JOIN " + table + " d ON d.id = j.value" + where + order};
}

Result<PagePlan> plan_written_page(const db::Connection& conn, std::string_view company_id,
                                   const WrittenListSql& sql, const std::vector<std::string_view>& statuses,
                                   const std::optional<std::string>& search,
                                   const std::optional<std::string>& status_text, const PageRequest& request,
                                   std::initializer_list<db::Value> own) {
  const db::Value status = TRY(status_filter(status_text, statuses));
  // The 1 agrees with the single key, the written time, that written_page puts in its PageKey.
  const PageStart start = TRY(start_page(request, search, 1));
  // Without a cursor the bound must sort after the stored times; "~" follows "Z" and the digits in
  // byte order.
  const db::Value latest = start.after ? db::Value(start.after->keys[0]) : db::Value("9999-12-31T23:59:59Z~");
  std::vector<db::Value> params = page_params(company_id, start, {status, latest});
  // `own` must hold one value for each entry of c.filtered, NULL for an unused one. With one
  // filter the ids belong in ?10, and a missing value would move them to ?9.
  params.insert(params.end(), own.begin(), own.end());
  if (start.search_phrase) {
    const auto ids = TRY(searched_records(conn, sql, params, start));
    params.emplace_back(json_ids(ids));
    return PagePlan{start, sql.among, std::move(params)};
  }
  return PagePlan{start, sql.along, std::move(params)};
}

}  // namespace korva
