// The paged lists of records the company writes as it works (the compliance
// documents and jobs, the notification jobs), newest first by when each was
// written, then the higher id, as each whole list. The record's written time
// (an e-Way Bill's record carries its generation time, stored in the same
// write as its creation time) and the id are the cursor; ?7 is the status,
// ?8 the latest time a row may have (the cursor's, else the end of time), so
// the table's written-order index is read as one range from the cursor on;
// the list's own equality filters follow from ?9. The search matches the
// record's own text columns or its voucher's number, each record's voucher
// probed by its id.
//
// A searched page is read among the records its trigram index proposes
// (company migration 65), newest second first as the index hands them out:
// the page's first matches and every match of the last one's second (within
// a second the index's order is not the list's), and beside them the records
// the index cannot order or show. Each is tested with the same conditions as
// the list. One character has no index query and reads along the list.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/list_page.h"

namespace korva {

// The columns a written list is built from.
struct WrittenColumns {
  std::string_view table;
  std::string_view written;
  std::vector<std::string_view> searched;
  std::string_view voucher;
  std::vector<std::string_view> filtered;  // bound from ?9 on, in this order
  std::string_view docs;                   // the search docs and their trigram index
  std::string_view index;
  std::string_view unindexed;              // the docs' partial index's condition
};

struct WrittenListSql {
  std::string along;
  std::string found;      // then ?(9+n) phrase, ?(10+n) lowest row, ?(11+n) highest row
  std::string unindexed;  // the docs the index cannot order or show, as a page of ids
  std::string among;      // then ?(9+n) the ids (a JSON array)
};
WrittenListSql written_list_sql(const WrittenColumns& c);

// A written list: its statements, the row's written-time field and the
// statuses its records can have.
template <class R>
struct WrittenList {
  WrittenListSql sql;
  std::string R::*written;
  std::vector<std::string_view> statuses;
};

template <class R>
WrittenList<R> written_list(const WrittenColumns& c, std::string R::*written,
                            std::vector<std::string_view> statuses) {
  return {written_list_sql(c), written, std::move(statuses)};
}

// The statement a written list's page reads; `own` are the list's filters
// bound from ?9 on.
Result<PagePlan> plan_written_page(const db::Connection& conn, std::string_view company_id,
                                   const WrittenListSql& sql, const std::vector<std::string_view>& statuses,
                                   const std::optional<std::string>& search,
                                   const std::optional<std::string>& status_text, const PageRequest& request,
                                   std::initializer_list<db::Value> own);

template <class R>
Result<Page<R>> written_page(const db::Connection& conn, std::string_view company_id, const WrittenList<R>& list,
                             const std::optional<std::string>& search, const std::optional<std::string>& status_text,
                             const PageRequest& request, std::initializer_list<db::Value> own = {}) {
  return read_page<R>(conn,
                      TRY(plan_written_page(conn, company_id, list.sql, list.statuses, search, status_text,
                                            request, own)),
                      [&](const R& row) { return PageKey{{row.*list.written}, row.id}; });
}

}  // namespace korva
