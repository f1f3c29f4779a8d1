// Company migration 90: the books' closed part, and an opening stock that an
// item's status no longer moves.
//
// closed_years keeps a copy of the company's closed financial years (their id
// and dates; db/closed_years.h), written by closing and reopening and brought
// in line with the master file by the company gate, so that the voucher
// engine and the masters can refuse, on the company file alone, what would
// change a closed year's figures.
//
// An item's status says whether it is offered for new documents, not whether
// its stock existed: an item discontinued years after a close still held its
// opening stock in the closed years, and an inactive item still holding
// stock is still worth it. So the items' opening stock (the opening of the
// system ledger "Opening Stock", migration 82) counts every tracked GOODS
// item, whatever its status, as the stock valuation does from now on. The
// triggers of migration 82 are made again without the status, and the
// ledger's opening is set once to the sum by that rule (which also mends an
// opening some path wrote over the items').
//
// Included only by company.cpp, which holds the one ordered list.
#pragma once

#include <string_view>

namespace korva::db::migrations {

// What one item adds to the opening stock.
#define KORVA_ITEM_OPENING_STOCK(ROW)                                                                   \
  "(CASE WHEN " ROW ".track_inventory = 1 AND " ROW ".item_type = 'GOODS'"                              \
  " AND " ROW ".opening_value_paise > 0 THEN " ROW ".opening_value_paise ELSE 0 END)"
// Adds CHANGE to the opening of the system ledger "Opening Stock" of the
// item's company (found through the ledgers' unique name index).
#define KORVA_ADD_ITEM_OPENING_STOCK(ROW, CHANGE)                                                       \
  "UPDATE ledgers SET opening_balance_paise = opening_balance_paise + (" CHANGE ")"                    \
  " WHERE company_id = " ROW ".company_id AND name = 'Opening Stock' COLLATE NOCASE AND is_system = 1;"

inline constexpr std::string_view kC090ClosedBooks =
    "CREATE TABLE closed_years (id TEXT PRIMARY KEY, start_date TEXT NOT NULL, end_date TEXT NOT NULL);"
    "DROP TRIGGER opening_stock_item_insert;"
    "DROP TRIGGER opening_stock_item_update;"
    "DROP TRIGGER opening_stock_item_delete;"
    "CREATE TRIGGER opening_stock_item_insert AFTER INSERT ON items"
    " WHEN " KORVA_ITEM_OPENING_STOCK("NEW") " <> 0 BEGIN "
    KORVA_ADD_ITEM_OPENING_STOCK("NEW", KORVA_ITEM_OPENING_STOCK("NEW")) " END;"
    "CREATE TRIGGER opening_stock_item_update"
    " AFTER UPDATE OF opening_value_paise, track_inventory, item_type ON items"
    " WHEN " KORVA_ITEM_OPENING_STOCK("NEW") " <> " KORVA_ITEM_OPENING_STOCK("OLD") " BEGIN "
    KORVA_ADD_ITEM_OPENING_STOCK("NEW", KORVA_ITEM_OPENING_STOCK("NEW") " - " KORVA_ITEM_OPENING_STOCK("OLD")) " END;"
    "CREATE TRIGGER opening_stock_item_delete AFTER DELETE ON items"
    " WHEN " KORVA_ITEM_OPENING_STOCK("OLD") " <> 0 BEGIN "
    KORVA_ADD_ITEM_OPENING_STOCK("OLD", "-" KORVA_ITEM_OPENING_STOCK("OLD")) " END;"
    "UPDATE ledgers SET opening_balance_paise = (SELECT COALESCE(SUM(" KORVA_ITEM_OPENING_STOCK("i") "), 0)"
    " FROM items i WHERE i.company_id = ledgers.company_id), opening_balance_type = 'DEBIT'"
    " WHERE name = 'Opening Stock' COLLATE NOCASE AND is_system = 1;";

#undef KORVA_ADD_ITEM_OPENING_STOCK
#undef KORVA_ITEM_OPENING_STOCK

}  // namespace korva::db::migrations
