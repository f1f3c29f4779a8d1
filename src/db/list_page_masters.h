// The paged lists of the masters (ledgers, parties, items): by name ignoring
// case, then the id; the company's unique name index gives the order, so a
// page reads from the cursor's name on. A search is read among the rows the
// master's trigram index finds (?10, a JSON array of ids, read first as the
// vouchers' are), with the same conditions as the list; a search of one rare
// character among the docs whose texts hold one. More matches than a page
// gathers are met soon enough along the list.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "db/list_page.h"

namespace korva {

// A master list's page along the list, and among the rows the trigram index
// found, with the same conditions; `found` reads those ids (?1 the search's
// phrase, ?2 how many to read), `unindexed` those of the docs the index
// cannot show a two-character search whose texts hold it (?1 the LIKE
// pattern), and `marked` likewise those of the docs whose texts hold a rare
// character, for a search of one.
struct MasterPageSql {
  std::string along;
  std::string among;
  std::string_view found;
  std::string unindexed;
  std::string marked;
};

// `docs` are the list's search docs, `key` their record's id column,
// `unindexed` and `marked` the conditions of the docs' partial indexes
// (`idx_<docs>_unindexed`, `idx_<docs>_marked`), `searched` the texts the
// list's search tests.
struct MasterDocs {
  std::string_view docs, key, unindexed, marked;
  std::initializer_list<std::string_view> searched;
};

// `from` and `conditions` make the statement up to its order, `table` is its
// " FROM <table> <alias>", `order` the order with the LIMIT.
MasterPageSql master_page_sqls(std::string_view from, std::string_view conditions, std::string_view table,
                               std::string_view order, std::string_view found, const MasterDocs& d);

// The statement a master list's page reads, `params` binding ?1 to ?9.
Result<PagePlan> plan_master_page(const db::Connection& conn, const MasterPageSql& sql,
                                  std::vector<db::Value> params, const PageStart& start);

template <class R>
PageKey name_key(const R& row) {
  return {{row.name}, row.id};
}

template <class R>
Result<Page<R>> master_page(const db::Connection& conn, const MasterPageSql& sql, std::vector<db::Value> params,
                            const PageStart& start) {
  return read_page<R>(conn, TRY(plan_master_page(conn, sql, std::move(params), start)), &name_key<R>);
}

}  // namespace korva
