/*
 * Builds the statements of a list paged by name and decides how a searched page is read. A search
 * phrase is looked up through `found` and `unindexed`, a rare character through `marked`; the ids
 * go to `among` as one JSON array. Without such a search, or when no id list comes back, the page
 * reads `along`.
 */
#include "db/list_page_masters.h"

namespace korva {

namespace {

// The ids of the docs of `docs` that its partial index `idx_<docs>_<kind>`
// lists (its condition: `condition`), whose `searched` texts hold the search.
std::string docs_holding_sql(std::string_view docs, std::string_view key, std::string_view kind,
                             std::string_view condition, std::initializer_list<std::string_view> searched) {
  const std::string index = "idx_" + std::string(docs) + "_" + std::string(kind);
  std::string holds;
  // Columns a and b give "a LIKE ?1 ... OR b LIKE ?1 ...". The caller must name at least one
  // column, as an empty list would leave "()" in the statement. The parentheses added below keep
  // the OR from escaping the partial index's condition.
  for (const std::string_view column : searched)
    holds += (holds.empty() ? "" : " OR ") + std::string(column) + " LIKE ?1 ESCAPE '\\'";
  return "SELECT " + std::string(key) + " FROM " + std::string(docs) + " INDEXED BY " + index + " WHERE " +
         std::string(condition) + " AND (" + holds + ") LIMIT ?2";
}

}  // namespace

MasterPageSql master_page_sqls(std::string_view from, std::string_view conditions, std::string_view table,
                               std::string_view order, std::string_view found, const MasterDocs& d) {
  const std::string head = std::string(from) + std::string(conditions);
  const std::string alias(table.substr(table.rfind(' ') + 1));
  // substr(5) keeps the space before the table name, so it can follow "CROSS JOIN" directly.
  // `found` is stored as a view, so its text must outlive the returned struct.
  return {head + std::string(order),
          reading_found_first(head, table,
                              std::string(" FROM json_each(?10) j CROSS JOIN") + std::string(table.substr(5)) +
                                  " ON " + alias + ".id = j.value") +
              std::string(order),
          found, docs_holding_sql(d.docs, d.key, "unindexed", d.unindexed, d.searched),
          docs_holding_sql(d.docs, d.key, "marked", d.marked, d.searched)};
}

Result<PagePlan> plan_master_page(const db::Connection& conn, const MasterPageSql& sql,
                                  std::vector<db::Value> params, const PageStart& start) {
  if (start.search_phrase) {
    const auto found =
        TRY(read_found(conn, sql.found, sql.unindexed, start, {*start.search_phrase}, 0, kMostSearchedMasters));
    // Tests whether a list came back, not whether it holds any ids.
    if (found) {
      params.emplace_back(json_ids(*found));
      return PagePlan{start, sql.among, std::move(params)};
    }
  } else if (start.search_marked) {
    if (const auto found = TRY(read_at_most(conn, sql.marked, {*start.search_pattern}, kMostSearchedMasters))) {
      params.emplace_back(json_ids(*found));
      return PagePlan{start, sql.among, std::move(params)};
    }
  }
  return PagePlan{start, sql.along, std::move(params)};
}

}  // namespace korva
