// Company migration 55: stock quantities kept over all dates.
//
// kept_stock_totals holds, per item, godown and movement type, the sum of its
// kept_stock_months rows: the posted quantity and number of movements of
// every date. The stock summary and the negative-stock check ask for exactly
// that, and read a row per item, godown and type instead of one per month of
// the books (a thousand items over ten years is most of half a million month
// rows). Reports of a date range keep reading the months.
//
// Triggers on the month rows keep the totals in step, as the year rows of
// the ledgers are kept: whatever changes a month row (a movement or voucher
// written, the rebuild) changes its total in the same statement. A total
// whose count falls to zero is removed, so the table equals the month rows
// grouped by item, godown and type, row for row. Derived data: never
// exported, compared with that grouping by the integrity scan and rebuilt
// with the months (kept_balances.h). Migration 61 replaced these triggers:
// a movement's own trigger now writes its total beside its month.
//
// Included by company.cpp, which holds the one ordered list, and by
// kept_balances.cpp, which checks the totals with the same statement.
#pragma once

#include <string_view>

namespace korva::db::migrations {

#define KORVA_STOCK_TOTAL_ADD(ROW)                                                                              \
  "INSERT INTO kept_stock_totals (item_id, godown_id, movement_type, quantity_milli, movement_count)"            \
  " VALUES (" ROW ".item_id, " ROW ".godown_id, " ROW ".movement_type, " ROW ".quantity_milli, " ROW             \
  ".movement_count)"                                                                                              \
  " ON CONFLICT (item_id, godown_id, movement_type) DO UPDATE SET"                                                \
  " quantity_milli = quantity_milli + excluded.quantity_milli,"                                                   \
  " movement_count = movement_count + excluded.movement_count;"
#define KORVA_STOCK_TOTAL_TAKE(ROW)                                                                             \
  "UPDATE kept_stock_totals SET quantity_milli = quantity_milli - " ROW ".quantity_milli,"                      \
  " movement_count = movement_count - " ROW ".movement_count"                                                     \
  " WHERE item_id = " ROW ".item_id AND godown_id = " ROW ".godown_id AND movement_type = " ROW ".movement_type;" \
  "DELETE FROM kept_stock_totals WHERE movement_count = 0 AND item_id = " ROW ".item_id"                         \
  " AND godown_id = " ROW ".godown_id AND movement_type = " ROW ".movement_type;"

// What the totals must equal: the month rows, which their own triggers keep.
#define KORVA_STOCK_TOTALS_RECOMPUTED                                                               \
  "SELECT item_id, godown_id, movement_type, SUM(quantity_milli), SUM(movement_count)"             \
  " FROM kept_stock_months GROUP BY 1, 2, 3"

inline constexpr std::string_view kKeptStockTotalsRecomputed = KORVA_STOCK_TOTALS_RECOMPUTED;

inline constexpr std::string_view kC055KeptStockTotals =
    "CREATE TABLE kept_stock_totals ("
    " item_id TEXT NOT NULL, godown_id TEXT NOT NULL, movement_type TEXT NOT NULL,"
    " quantity_milli INTEGER NOT NULL, movement_count INTEGER NOT NULL,"
    " PRIMARY KEY (item_id, godown_id, movement_type)) WITHOUT ROWID;"
    "CREATE TRIGGER stock_totals_month_insert AFTER INSERT ON kept_stock_months BEGIN "
        KORVA_STOCK_TOTAL_ADD("NEW") " END;"
    "CREATE TRIGGER stock_totals_month_delete AFTER DELETE ON kept_stock_months BEGIN "
        KORVA_STOCK_TOTAL_TAKE("OLD") " END;"
    "CREATE TRIGGER stock_totals_month_update AFTER UPDATE ON kept_stock_months BEGIN "
        KORVA_STOCK_TOTAL_TAKE("OLD") KORVA_STOCK_TOTAL_ADD("NEW") " END;"
    "INSERT INTO kept_stock_totals (item_id, godown_id, movement_type, quantity_milli, movement_count) "
    KORVA_STOCK_TOTALS_RECOMPUTED ";";

#undef KORVA_STOCK_TOTAL_ADD
#undef KORVA_STOCK_TOTAL_TAKE
#undef KORVA_STOCK_TOTALS_RECOMPUTED

}  // namespace korva::db::migrations
