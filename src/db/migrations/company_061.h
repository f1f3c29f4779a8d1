// Company migration 61: the kept balances written in one step per row.
//
// Until now the kept tables were kept as a chain: an entry's trigger upserted
// its month row, the month row's own triggers upserted its year row, and the
// year row's triggers its total. Each link's update trigger took the old
// figures off (an UPDATE and a DELETE of an emptied row) and added the new
// ones (an upsert) as separate statements, and an INSERT ... SELECT into a
// table with triggers of its own is written through a temporary table first:
// an entry of a posting ran about ten statements on three levels of triggers,
// a stock movement five on two.
//
// Now the row's own trigger writes every kept row it counts in directly: an
// entry its month, year and total, a movement its month and total, each by
// one upsert (or, when it is taken off, one UPDATE and the removal of a row
// whose count falls to zero). The kept tables have no triggers of their own,
// so nothing is written through a temporary table. The voucher's triggers
// (a status, date or type changed; a voucher removed) take its rows' grouped
// sums off every kept row the same way. The tables hold exactly what they
// held: each equals its recomputation row for row (the year rows the month
// rows grouped, the totals the years or months grouped).
//
// The rebuild fills each table from its recomputation in turn, since no month
// row now carries its year and total with it (kept_balances.cpp).
//
// Included only by company.cpp, which holds the one ordered list, before
// company_075.h, which makes these triggers again with the day rows.
#pragma once

#include <string_view>

namespace korva::db::migrations {

// Adds the entry ROW to the row of the kept ledger TABLE it counts in, when
// its voucher is POSTED. KEY_COLUMNS are the table's key columns before
// ledger_id, KEY_VALUES the same taken from the voucher v ("" for the
// totals).
#define KORVA_KEPT_ENTRY_ADD(TABLE, KEY_COLUMNS, KEY_VALUES, ROW)                                                     \
  "INSERT INTO " TABLE " (" KEY_COLUMNS "ledger_id, voucher_type, debit_paise, credit_paise, entry_count)"            \
  " SELECT " KEY_VALUES ROW ".ledger_id, v.voucher_type, " ROW ".debit_paise, " ROW ".credit_paise, 1"                \
  " FROM vouchers v WHERE v.id = " ROW ".voucher_id AND v.status = 'POSTED'"                                          \
  " ON CONFLICT DO UPDATE SET debit_paise = debit_paise + excluded.debit_paise,"                                      \
  " credit_paise = credit_paise + excluded.credit_paise, entry_count = entry_count + 1;"

// Takes the entry ROW off the row it counted in, and removes that row when
// nothing is left in it.
#define KORVA_KEPT_ENTRY_KEY(KEY_COLUMNS, KEY_VALUES, ROW)                                                            \
  " (" KEY_COLUMNS "ledger_id, voucher_type) IN (SELECT " KEY_VALUES ROW ".ledger_id, v.voucher_type"                 \
  " FROM vouchers v WHERE v.id = " ROW ".voucher_id"
#define KORVA_KEPT_ENTRY_TAKE(TABLE, KEY_COLUMNS, KEY_VALUES, ROW)                                                    \
  "UPDATE " TABLE " SET debit_paise = debit_paise - " ROW ".debit_paise,"                                             \
  " credit_paise = credit_paise - " ROW ".credit_paise, entry_count = entry_count - 1 WHERE"                          \
  KORVA_KEPT_ENTRY_KEY(KEY_COLUMNS, KEY_VALUES, ROW) " AND v.status = 'POSTED');"                                     \
  "DELETE FROM " TABLE " WHERE entry_count = 0 AND" KORVA_KEPT_ENTRY_KEY(KEY_COLUMNS, KEY_VALUES, ROW) ");"

#define KORVA_KEPT_ENTRY_ALL(WHAT, ROW)                                                                               \
  WHAT("kept_ledger_months", "month, ", "substr(v.voucher_date, 1, 7), ", ROW)                                        \
  WHAT("kept_ledger_years", "year, ", "substr(v.voucher_date, 1, 4), ", ROW)                                          \
  WHAT("kept_ledger_totals", "", "", ROW)

// A movement ROW, likewise, in its month (of its own date) and its total:
// KEY_COLUMN and KEY_VALUE are the month's part of the key.
#define KORVA_KEPT_MOVEMENT_ADD(TABLE, KEY_COLUMN, KEY_VALUE, ROW)                                                    \
  "INSERT INTO " TABLE " (item_id, godown_id, movement_type, " KEY_COLUMN "quantity_milli, movement_count)"           \
  " SELECT " ROW ".item_id, coalesce(" ROW ".godown_id, ''), " ROW ".movement_type, " KEY_VALUE ROW                   \
  ".quantity_scaled, 1 FROM vouchers v WHERE v.id = " ROW ".voucher_id AND v.status = 'POSTED'"                       \
  " ON CONFLICT DO UPDATE SET quantity_milli = quantity_milli + excluded.quantity_milli,"                             \
  " movement_count = movement_count + 1;"

#define KORVA_KEPT_MOVEMENT_KEY(KEY_COLUMN, KEY_VALUE, ROW)                                                           \
  " (" KEY_COLUMN "item_id, godown_id, movement_type) = (" KEY_VALUE ROW ".item_id, coalesce(" ROW                    \
  ".godown_id, ''), " ROW ".movement_type)"
#define KORVA_KEPT_MOVEMENT_TAKE(TABLE, KEY_COLUMN, KEY_VALUE, ROW)                                                   \
  "UPDATE " TABLE " SET quantity_milli = quantity_milli - " ROW ".quantity_scaled,"                                   \
  " movement_count = movement_count - 1 WHERE" KORVA_KEPT_MOVEMENT_KEY(KEY_COLUMN, KEY_VALUE, ROW)                    \
  " AND EXISTS (SELECT 1 FROM vouchers v WHERE v.id = " ROW ".voucher_id AND v.status = 'POSTED');"                   \
  "DELETE FROM " TABLE " WHERE movement_count = 0 AND" KORVA_KEPT_MOVEMENT_KEY(KEY_COLUMN, KEY_VALUE, ROW) ";"

#define KORVA_KEPT_MOVEMENT_ALL(WHAT, ROW)                                                                            \
  WHAT("kept_stock_months", "month, ", "substr(" ROW ".movement_date, 1, 7), ", ROW)                                  \
  WHAT("kept_stock_totals", "", "", ROW)

// A whole voucher ROW's entries per ledger, and movements per item, godown,
// type (and month, for the month rows).
#define KORVA_VOUCHER_ENTRY_SUMS(ROW)                                                                                 \
  "(SELECT ledger_id, SUM(debit_paise) AS debit_paise, SUM(credit_paise) AS credit_paise,"                            \
  " COUNT(*) AS entry_count FROM voucher_entries WHERE voucher_id = " ROW ".id GROUP BY ledger_id)"
#define KORVA_VOUCHER_MOVEMENT_SUMS(ROW, MONTH_COLUMN, MONTH_GROUP)                                                   \
  "(SELECT item_id, coalesce(godown_id, '') AS godown_id, movement_type, " MONTH_COLUMN                               \
  " SUM(quantity_scaled) AS quantity_milli, COUNT(*) AS movement_count FROM inventory_movements"                      \
  " WHERE voucher_id = " ROW ".id GROUP BY 1, 2, 3" MONTH_GROUP ")"

// Takes a POSTED voucher ROW's sums off a kept ledger TABLE (KEY_MATCH: its
// date part of the key against the voucher's), then removes its emptied rows.
#define KORVA_VOUCHER_LEDGER_TAKE(TABLE, KEY_MATCH, ROW)                                                              \
  "UPDATE " TABLE " SET debit_paise = " TABLE ".debit_paise - s.debit_paise,"                                         \
  " credit_paise = " TABLE ".credit_paise - s.credit_paise, entry_count = " TABLE ".entry_count - s.entry_count"      \
  " FROM " KORVA_VOUCHER_ENTRY_SUMS(ROW) " AS s WHERE " ROW ".status = 'POSTED'" KEY_MATCH                            \
  " AND " TABLE ".ledger_id = s.ledger_id AND " TABLE ".voucher_type = " ROW ".voucher_type;"                         \
  "DELETE FROM " TABLE " WHERE entry_count = 0" KEY_MATCH " AND voucher_type = " ROW ".voucher_type"                  \
  " AND ledger_id IN (SELECT ledger_id FROM voucher_entries WHERE voucher_id = " ROW ".id);"

#define KORVA_VOUCHER_LEDGER_ADD(TABLE, KEY_COLUMN, KEY_VALUE, ROW)                                                   \
  "INSERT INTO " TABLE " (" KEY_COLUMN "ledger_id, voucher_type, debit_paise, credit_paise, entry_count)"             \
  " SELECT " KEY_VALUE "ledger_id, " ROW ".voucher_type, debit_paise, credit_paise, entry_count FROM "                \
  KORVA_VOUCHER_ENTRY_SUMS(ROW) " WHERE " ROW ".status = 'POSTED'"                                                    \
  " ON CONFLICT DO UPDATE SET debit_paise = debit_paise + excluded.debit_paise,"                                      \
  " credit_paise = credit_paise + excluded.credit_paise, entry_count = entry_count + excluded.entry_count;"

#define KORVA_VOUCHER_STOCK_TAKE(TABLE, SUMS, KEY_MATCH, ROW)                                                         \
  "UPDATE " TABLE " SET quantity_milli = " TABLE ".quantity_milli - s.quantity_milli,"                                \
  " movement_count = " TABLE ".movement_count - s.movement_count"                                                     \
  " FROM " SUMS " AS s WHERE " ROW ".status = 'POSTED' AND " TABLE ".item_id = s.item_id"                             \
  " AND " TABLE ".godown_id = s.godown_id AND " TABLE ".movement_type = s.movement_type" KEY_MATCH ";"                \
  "DELETE FROM " TABLE " WHERE movement_count = 0"                                                                    \
  " AND item_id IN (SELECT item_id FROM inventory_movements WHERE voucher_id = " ROW ".id);"

#define KORVA_VOUCHER_STOCK_ADD(TABLE, KEY_COLUMN, SUMS, ROW)                                                         \
  "INSERT INTO " TABLE " (item_id, godown_id, movement_type, " KEY_COLUMN "quantity_milli, movement_count)"           \
  " SELECT item_id, godown_id, movement_type, " KEY_COLUMN "quantity_milli, movement_count FROM " SUMS                \
  " WHERE " ROW ".status = 'POSTED'"                                                                                  \
  " ON CONFLICT DO UPDATE SET quantity_milli = quantity_milli + excluded.quantity_milli,"                             \
  " movement_count = movement_count + excluded.movement_count;"

#define KORVA_VOUCHER_TAKE_ALL(ROW)                                                                                   \
  KORVA_VOUCHER_LEDGER_TAKE("kept_ledger_months", " AND month = substr(" ROW ".voucher_date, 1, 7)", ROW)             \
  KORVA_VOUCHER_LEDGER_TAKE("kept_ledger_years", " AND year = substr(" ROW ".voucher_date, 1, 4)", ROW)               \
  KORVA_VOUCHER_LEDGER_TAKE("kept_ledger_totals", "", ROW)                                                            \
  KORVA_VOUCHER_STOCK_TAKE("kept_stock_months",                                                                       \
                           KORVA_VOUCHER_MOVEMENT_SUMS(ROW, "substr(movement_date, 1, 7) AS month,", ", 4"),          \
                           " AND kept_stock_months.month = s.month", ROW)                                             \
  KORVA_VOUCHER_STOCK_TAKE("kept_stock_totals", KORVA_VOUCHER_MOVEMENT_SUMS(ROW, "", ""), "", ROW)

#define KORVA_VOUCHER_ADD_ALL(ROW)                                                                                    \
  KORVA_VOUCHER_LEDGER_ADD("kept_ledger_months", "month, ", "substr(" ROW ".voucher_date, 1, 7), ", ROW)              \
  KORVA_VOUCHER_LEDGER_ADD("kept_ledger_years", "year, ", "substr(" ROW ".voucher_date, 1, 4), ", ROW)                \
  KORVA_VOUCHER_LEDGER_ADD("kept_ledger_totals", "", "", ROW)                                                         \
  KORVA_VOUCHER_STOCK_ADD("kept_stock_months", "month, ",                                                             \
                          KORVA_VOUCHER_MOVEMENT_SUMS(ROW, "substr(movement_date, 1, 7) AS month,", ", 4"), ROW)      \
  KORVA_VOUCHER_STOCK_ADD("kept_stock_totals", "", KORVA_VOUCHER_MOVEMENT_SUMS(ROW, "", ""), ROW)

inline constexpr std::string_view kC061KeptBalancesInOneStep =
    // The kept tables' own triggers go; the lines' and vouchers' are made anew.
    "DROP TRIGGER IF EXISTS kept_month_insert; DROP TRIGGER IF EXISTS kept_month_delete;"
    "DROP TRIGGER IF EXISTS kept_month_update; DROP TRIGGER IF EXISTS ledger_totals_year_insert;"
    "DROP TRIGGER IF EXISTS ledger_totals_year_delete; DROP TRIGGER IF EXISTS ledger_totals_year_update;"
    "DROP TRIGGER IF EXISTS stock_totals_month_insert; DROP TRIGGER IF EXISTS stock_totals_month_delete;"
    "DROP TRIGGER IF EXISTS stock_totals_month_update; DROP TRIGGER IF EXISTS kept_entry_insert;"
    "DROP TRIGGER IF EXISTS kept_entry_delete; DROP TRIGGER IF EXISTS kept_entry_update;"
    "DROP TRIGGER IF EXISTS kept_movement_insert; DROP TRIGGER IF EXISTS kept_movement_delete;"
    "DROP TRIGGER IF EXISTS kept_movement_update; DROP TRIGGER IF EXISTS kept_voucher_insert;"
    "DROP TRIGGER IF EXISTS kept_voucher_delete; DROP TRIGGER IF EXISTS kept_voucher_update;"
    "CREATE TRIGGER kept_entry_insert AFTER INSERT ON voucher_entries BEGIN "
        KORVA_KEPT_ENTRY_ALL(KORVA_KEPT_ENTRY_ADD, "NEW") " END;"
    "CREATE TRIGGER kept_entry_delete AFTER DELETE ON voucher_entries BEGIN "
        KORVA_KEPT_ENTRY_ALL(KORVA_KEPT_ENTRY_TAKE, "OLD") " END;"
    "CREATE TRIGGER kept_entry_update AFTER UPDATE OF voucher_id, ledger_id, debit_paise, credit_paise"
    " ON voucher_entries BEGIN " KORVA_KEPT_ENTRY_ALL(KORVA_KEPT_ENTRY_TAKE, "OLD")
        KORVA_KEPT_ENTRY_ALL(KORVA_KEPT_ENTRY_ADD, "NEW") " END;"
    "CREATE TRIGGER kept_movement_insert AFTER INSERT ON inventory_movements BEGIN "
        KORVA_KEPT_MOVEMENT_ALL(KORVA_KEPT_MOVEMENT_ADD, "NEW") " END;"
    "CREATE TRIGGER kept_movement_delete AFTER DELETE ON inventory_movements BEGIN "
        KORVA_KEPT_MOVEMENT_ALL(KORVA_KEPT_MOVEMENT_TAKE, "OLD") " END;"
    "CREATE TRIGGER kept_movement_update AFTER UPDATE OF voucher_id, item_id, godown_id, movement_type,"
    " quantity_scaled, movement_date ON inventory_movements BEGIN "
        KORVA_KEPT_MOVEMENT_ALL(KORVA_KEPT_MOVEMENT_TAKE, "OLD")
        KORVA_KEPT_MOVEMENT_ALL(KORVA_KEPT_MOVEMENT_ADD, "NEW") " END;"
    // A voucher is written before its lines, which then count themselves: a
    // new voucher's sums are read only when some other writer put lines first.
    "CREATE TRIGGER kept_voucher_insert AFTER INSERT ON vouchers WHEN NEW.status = 'POSTED'"
    " AND (EXISTS (SELECT 1 FROM voucher_entries WHERE voucher_id = NEW.id)"
    " OR EXISTS (SELECT 1 FROM inventory_movements WHERE voucher_id = NEW.id)) BEGIN "
        KORVA_VOUCHER_ADD_ALL("NEW") " END;"
    "CREATE TRIGGER kept_voucher_delete BEFORE DELETE ON vouchers WHEN OLD.status = 'POSTED' BEGIN "
        KORVA_VOUCHER_TAKE_ALL("OLD") " END;"
    // The old figures leave under the old date and type before the new ones
    // come in under the new: one trigger, so the order is certain.
    "CREATE TRIGGER kept_voucher_update AFTER UPDATE OF status, voucher_date, voucher_type ON vouchers"
    " WHEN OLD.status IS NOT NEW.status OR OLD.voucher_date IS NOT NEW.voucher_date"
    " OR OLD.voucher_type IS NOT NEW.voucher_type BEGIN " KORVA_VOUCHER_TAKE_ALL("OLD") KORVA_VOUCHER_ADD_ALL("NEW")
    " END;";

// Migration 75 writes the same rows and its day rows with these: it
// undefines them.
#undef KORVA_KEPT_MOVEMENT_ADD
#undef KORVA_KEPT_MOVEMENT_TAKE
#undef KORVA_KEPT_MOVEMENT_KEY
#undef KORVA_KEPT_MOVEMENT_ALL

}  // namespace korva::db::migrations
