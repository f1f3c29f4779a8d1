// Company migration 82: the books' opening position, kept in the company's
// own file: the opening stock as the opening of a ledger, and the date the
// books begin.
//
// The items' opening stock is part of the opening position as the ledgers'
// openings are (a trading firm's capital includes it), so it stands in the
// trial balance as the system ledger "Opening Stock" (nature EXPENSE: a cost
// of the trading account, never a balance-sheet line), whose opening is the
// value of that stock: the sum, over the items the stock valuation counts
// (tracked GOODS, ACTIVE), of their opening value, at least 0, as the
// weighted-average valuation holds an item with nothing moved. The triggers
// below keep that opening as the items are written, whoever writes them (the
// item form, the CSV and Tally imports), each by the change of the one item;
// the seeds create the ledger with the whole sum when it is missing. Year
// closing moves the ledger on to each year's closing stock by its carry.
//
// books_beginning holds the company's books-beginning date (its own, else
// the start of its first financial year), copied from the master file by the
// company gate whenever it differs: the date the parties' opening bills
// carry.
//
// Included only by company.cpp, which holds the one ordered list.
#pragma once

#include <string_view>

namespace korva::db::migrations {

// What one item adds to the opening stock.
#define KORVA_OPENING_STOCK_OF(ROW)                                                                      \
  "(CASE WHEN " ROW ".track_inventory = 1 AND " ROW ".item_type = 'GOODS' AND " ROW ".status = 'ACTIVE'" \
  " AND " ROW ".opening_value_paise > 0 THEN " ROW ".opening_value_paise ELSE 0 END)"
// Adds CHANGE to the opening of the system ledger "Opening Stock" of the
// item's company (found through the ledgers' unique name index).
#define KORVA_ADD_TO_OPENING_STOCK(ROW, CHANGE)                                                         \
  "UPDATE ledgers SET opening_balance_paise = opening_balance_paise + (" CHANGE ")"                    \
  " WHERE company_id = " ROW ".company_id AND name = 'Opening Stock' COLLATE NOCASE AND is_system = 1;"

inline constexpr std::string_view kC082BooksOpening =
    "CREATE TRIGGER opening_stock_item_insert AFTER INSERT ON items"
    " WHEN " KORVA_OPENING_STOCK_OF("NEW") " <> 0 BEGIN "
    KORVA_ADD_TO_OPENING_STOCK("NEW", KORVA_OPENING_STOCK_OF("NEW")) " END;"
    "CREATE TRIGGER opening_stock_item_update"
    " AFTER UPDATE OF opening_value_paise, track_inventory, item_type, status ON items"
    " WHEN " KORVA_OPENING_STOCK_OF("NEW") " <> " KORVA_OPENING_STOCK_OF("OLD") " BEGIN "
    KORVA_ADD_TO_OPENING_STOCK("NEW", KORVA_OPENING_STOCK_OF("NEW") " - " KORVA_OPENING_STOCK_OF("OLD")) " END;"
    "CREATE TRIGGER opening_stock_item_delete AFTER DELETE ON items"
    " WHEN " KORVA_OPENING_STOCK_OF("OLD") " <> 0 BEGIN "
    KORVA_ADD_TO_OPENING_STOCK("OLD", "-" KORVA_OPENING_STOCK_OF("OLD")) " END;"
    "CREATE TABLE books_beginning (id INTEGER PRIMARY KEY CHECK (id = 1), beginning_date TEXT NOT NULL);";

#undef KORVA_ADD_TO_OPENING_STOCK
#undef KORVA_OPENING_STOCK_OF

}  // namespace korva::db::migrations
