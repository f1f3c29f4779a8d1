/*
 * Reads the ledger list and the party list one page at a time. Both commands take the same route:
 * start_page turns the request and the search text into a PageStart or fails before any query
 * runs, page_params lays out the company, that start and the filters as bind values, and
 * master_page runs one of the two statement sets and returns Ledger rows. The sets share their
 * SELECT and order but differ in the search columns and in what ?7 to ?9 mean, so each function
 * must pair its own parameter list with its own set.
 */
#include "commands/masters/ledger_pages.h"

#include "commands/masters/register.h"
#include "db/list_page_masters.h"
#include "db/migrations/company_063.h"
#include "db/migrations/company_068.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace {

// The company's unique name index gives the order, so a page reads from the
// cursor's name on.
constexpr std::string_view kLedgerPageFrom = R"sql(SELECT l.*, g.name as group_name FROM ledgers l
       JOIN account_groups g ON g.id = l.group_id
       WHERE l.company_id = ?1
         AND l.name COLLATE NOCASE >= COALESCE(?2, '')
         AND (?2 IS NULL OR l.name COLLATE NOCASE > ?2 OR l.id > ?4))sql";
// The order has to agree with the cursor test above: a row follows the cursor when its name is
// greater, or when the names are equal and its id is greater. With the cursor at 'Cash' and id
// 'b', a row 'cash' with id 'c' is still to come. Changing one of the two alone would skip or
// repeat rows between pages.
constexpr std::string_view kLedgerPageOrder = " ORDER BY l.name COLLATE NOCASE ASC, l.id LIMIT ?6";

//   ?7 group, ?8 party type, ?9 status
const MasterPageSql kLedgerPage = master_page_sqls(kLedgerPageFrom, R"sql(
         AND (?5 IS NULL OR l.name LIKE ?5 ESCAPE '\')
         AND (?7 IS NULL OR l.group_id = ?7)
         AND (?8 IS NULL OR l.party_type = ?8)
         AND (?9 IS NULL OR l.status = ?9))sql", " FROM ledgers l", kLedgerPageOrder,
    "SELECT d.ledger_id FROM ledger_search s CROSS JOIN ledger_search_docs d ON d.search_row = s.rowid"
    " WHERE ledger_search MATCH 'name : ' || ?1 LIMIT ?2",
    {"ledger_search_docs", "ledger_id", db::migrations::kUnindexedLedgerDoc, db::migrations::kMarkedLedgerDoc,
     {"name"}});

// A party of both kinds is a customer and a supplier.
//   ?7 'CUSTOMERS' or 'SUPPLIERS', ?8 registered for GST (1 or 0), ?9 status
const MasterPageSql kPartyPage = master_page_sqls(kLedgerPageFrom, R"sql(
         AND l.party_type IN ('CUSTOMER', 'SUPPLIER', 'BOTH')
         AND (?5 IS NULL OR l.name LIKE ?5 ESCAPE '\' OR l.gstin LIKE ?5 ESCAPE '\' OR l.phone LIKE ?5 ESCAPE '\')
         AND (?7 IS NULL OR l.party_type = 'BOTH'
              OR l.party_type = CASE ?7 WHEN 'CUSTOMERS' THEN 'CUSTOMER' ELSE 'SUPPLIER' END)
         AND (?8 IS NULL OR l.gst_registered = ?8)
         AND (?9 IS NULL OR l.status = ?9))sql", " FROM ledgers l", kLedgerPageOrder,
    "SELECT d.ledger_id FROM ledger_search s CROSS JOIN ledger_search_docs d ON d.search_row = s.rowid"
    " WHERE ledger_search MATCH ?1 LIMIT ?2",
    {"ledger_search_docs", "ledger_id", db::migrations::kUnindexedLedgerDoc, db::migrations::kMarkedLedgerDoc,
     {"name", "gstin", "phone"}});

}  // namespace

Result<LedgerPage> list_ledgers_page(const db::Connection& conn, std::string_view company_id,
                                     const LedgerFilter& filter, const PageRequest& request) {
  const PageStart start = TRY(start_page(request, filter.search, 1));
  // These values bind in order as ?7, ?8 and ?9 of kLedgerPage, so reordering them would filter on
  // the wrong column.
  const auto params = page_params(
      company_id, start,
      {filter_value(filter.group_id), filter_value(filter.party_type), filter_value(filter.status)});
  return master_page<Ledger>(conn, kLedgerPage, params, start);
}

Result<LedgerPage> list_parties_page(const db::Connection& conn, std::string_view company_id,
                                     const PartyListFilter& filter, const PageRequest& request) {
  const PageStart start = TRY(start_page(request, filter.search, 1));
  // With no kind given the value stays NULL, which switches the ?7 condition off.
  db::Value kind;
  // The SQL compares this text with 'CUSTOMERS' and takes any other text for suppliers, so a new
  // PartyKind needs its own branch in the CASE.
  if (filter.kind) kind = codec::enum_name(*filter.kind);
  const auto params =
      page_params(company_id, start, {kind, db::Value(filter.gst_registered), filter_value(filter.status)});
  return master_page<Ledger>(conn, kPartyPage, params, start);
}

void register_ledger_pages(Registry& registry) {
  bind_company_command(registry, "list_ledgers_page", &list_ledgers_page, {});
  bind_company_command(registry, "list_parties_page", &list_parties_page, {});
}

}  // namespace korva
