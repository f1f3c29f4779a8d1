/*
 * Answers one page of a company's items. The request and the search text become a start position,
 * the filter becomes bound values, and the shared page reader runs the statements held in
 * kItemPage with both. The first page binds no cursor name, so it starts at the lowest name; a
 * later page takes rows with the cursor's name only when their id is greater, so items of equal
 * name are neither repeated nor lost.
 */
#include "commands/inventory/item_pages.h"

#include "commands/inventory/register.h"
#include "db/list_page_masters.h"
#include "db/migrations/company_063.h"
#include "db/migrations/company_068.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace {

// The company's unique name index gives the order, so a page reads from the
// cursor's name on.
//   ?7 item type, ?8 status, ?9 GST rate
const MasterPageSql kItemPage = master_page_sqls(R"sql(SELECT i.*, u.code as unit_code FROM items i
       JOIN units_of_measure u ON u.id = i.unit_id
       WHERE i.company_id = ?1
         AND i.name COLLATE NOCASE >= COALESCE(?2, '')
         AND (?2 IS NULL OR i.name COLLATE NOCASE > ?2 OR i.id > ?4)
         AND (?5 IS NULL OR i.name LIKE ?5 ESCAPE '\' OR i.item_code LIKE ?5 ESCAPE '\'
              OR i.barcode LIKE ?5 ESCAPE '\')
         AND (?7 IS NULL OR i.item_type = ?7)
         AND (?8 IS NULL OR i.status = ?8)
         AND (?9 IS NULL OR i.gst_rate_basis_points = ?9))sql", "", " FROM items i",
    " ORDER BY i.name COLLATE NOCASE ASC, i.id LIMIT ?6",
    "SELECT d.item_id FROM item_search s CROSS JOIN item_search_docs d ON d.search_row = s.rowid"
    " WHERE item_search MATCH ?1 LIMIT ?2",
    {"item_search_docs", "item_id", db::migrations::kUnindexedItemDoc, db::migrations::kMarkedItemDoc,
     {"name", "item_code", "barcode"}});

}  // namespace

Result<ItemPage> list_items_page(const db::Connection& conn, std::string_view company_id, const ItemFilter& filter,
                                 const PageRequest& request) {
  // Worked out once and handed to both calls below, so the bound values and the page reader use
  // the same start.
  const PageStart start = TRY(start_page(request, filter.search, 1));
  // The three values in braces fill ?7, ?8 and ?9, so their order must follow the statement's. One
  // bound as null switches its own condition off.
  const auto params = page_params(company_id, start,
                                  {filter_value(filter.item_type), filter_value(filter.status),
                                   db::Value(filter.gst_rate_basis_points)});
  return master_page<Item>(conn, kItemPage, params, start);
}

// The options stay empty because the command only reads and names no grant of its own.
void register_item_pages(Registry& registry) { bind_company_command(registry, "list_items_page", &list_items_page, {}); }

}  // namespace korva
