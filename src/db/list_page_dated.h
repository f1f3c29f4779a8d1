// The paged lists in the order of a date first: a bank ledger's statement
// lines (newest first) and a period's ITC records (oldest first). A searched
// page is read among the rows its trigram index proposes (company migration
// 68), whose row numbers carry the date, so the index hands them out in the
// list's order of dates: the page's first matches from the cursor's date on
// and every match of the last one's date (within a date the index's order is
// not the list's), and beside them the rows the index cannot order or show.
// Each is tested with the list's own conditions, its search's LIKE too. The
// index is read only between the dates of the list's owner (?7: the bank
// ledger or the period), the other owners' rows of those dates being
// proposed and left out. A search of one rare character reads the docs that
// hold one (company migration 68) as the master lists do.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/list_page.h"

namespace korva {

struct DatedList {
  std::string along;
  std::string found;      // then ?10 the phrase, ?11 the lowest row, ?12 the highest: the id and row
  std::string unindexed;  // the docs the index cannot order or show, as a page of ids
  std::string among;      // then ?10 the ids (a JSON array)
  std::string span;       // ?1 the owner: the lowest and highest date of its rows
  std::string marked;     // the ids of the docs holding a rare character that match, then ?10 how many
  bool newest_first;
};

struct DatedColumns {
  std::string_view from;   // the row's columns and joins, its own table as `table`
  std::string_view table;  // " FROM <table> <alias>"
  std::string_view where;  // the keyset, the owner (?7), the filters and the search
  std::string_view order;  // with the LIMIT
  std::string_view date, owner;
  std::string_view docs, index, unindexed, marked;
  bool newest_first;
};

DatedList dated_list(const DatedColumns& c);

// The statement a dated list's page reads; `params` bind ?1 to ?9 as the
// list's page does.
Result<PagePlan> plan_dated_page(const db::Connection& conn, const DatedList& list, std::vector<db::Value> params,
                                 const PageStart& start);

template <class R, class KeyOf>
Result<Page<R>> dated_page(const db::Connection& conn, const DatedList& list, std::vector<db::Value> params,
                           const PageStart& start, KeyOf key_of) {
  return read_page<R>(conn, TRY(plan_dated_page(conn, list, std::move(params), start)), key_of);
}

}  // namespace korva
