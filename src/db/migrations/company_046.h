// Company migration 46: balances kept as the books are written.
//
// kept_ledger_months holds, per month ("YYYY-MM" of the voucher date), ledger
// and voucher type, the debits, credits and number of the entries of POSTED
// vouchers; kept_stock_months holds, per item, godown, movement type and month
// of the movement date, the quantity and number of the movements of POSTED
// vouchers. A report of whole months reads these rows and the entries only
// for the days of a month it covers in part, so its cost follows the number
// of ledgers and months, not the number of vouchers. kept_ledger_years sums
// the month rows per calendar year ("YYYY"), so a long range reads a row per
// ledger, type and year and the months only at its two ends.
//
// Months, not days: a day's row holds little more than its vouchers' entries
// on a busy ledger and nothing saved on a quiet one, while a month folds about
// thirty days into one row; the part of a month a report needs is read from
// the entries through the vouchers' status-and-date index, which is never more
// than a month of vouchers. The voucher type is part of the key because the
// statements leave the OPENING vouchers out and the dashboard sums one type.
//
// The triggers keep the rows in step inside the statement that changes an
// entry, a movement or a voucher, whoever writes it (the engine, year closing,
// a migration, an import): an entry or movement counts while its voucher is
// POSTED, under its voucher's date and type. A row whose count falls to zero
// is removed, so the tables equal a grouped recomputation of the entries row
// for row. They are derived data: never exported, and rebuilt from the entries
// on demand (kept_balances.h). Migration 61 replaced these triggers by ones
// that write every kept row of a line directly, with the same results.
//
// Included by company.cpp, which holds the one ordered list, and by
// kept_balances.cpp, which rebuilds and checks with the same statements.
#pragma once

#include <string_view>

namespace korva::db::migrations {

// The bodies the triggers share, spelled once. OLD_OR_NEW is the trigger's
// row name; VOUCHER names the voucher row the line belongs to.
#define KORVA_KEPT_ADD_ENTRY(ROW)                                                                          \
  "INSERT INTO kept_ledger_months (month, ledger_id, voucher_type, debit_paise, credit_paise, entry_count)" \
  " SELECT substr(v.voucher_date, 1, 7), " ROW ".ledger_id, v.voucher_type, " ROW ".debit_paise, " ROW     \
  ".credit_paise, 1 FROM vouchers v WHERE v.id = " ROW ".voucher_id AND v.status = 'POSTED'"                \
  " ON CONFLICT (month, ledger_id, voucher_type) DO UPDATE SET"                                             \
  " debit_paise = debit_paise + excluded.debit_paise, credit_paise = credit_paise + excluded.credit_paise,"  \
  " entry_count = entry_count + 1;"

#define KORVA_KEPT_TAKE_ENTRY(ROW)                                                                            \
  "UPDATE kept_ledger_months SET debit_paise = debit_paise - " ROW ".debit_paise,"                           \
  " credit_paise = credit_paise - " ROW ".credit_paise, entry_count = entry_count - 1"                       \
  " WHERE (month, ledger_id, voucher_type) = (SELECT substr(v.voucher_date, 1, 7), " ROW                     \
  ".ledger_id, v.voucher_type FROM vouchers v WHERE v.id = " ROW ".voucher_id AND v.status = 'POSTED');"     \
  "DELETE FROM kept_ledger_months WHERE entry_count = 0 AND ledger_id = " ROW ".ledger_id"                   \
  " AND month = (SELECT substr(v.voucher_date, 1, 7) FROM vouchers v WHERE v.id = " ROW ".voucher_id);"

#define KORVA_KEPT_ADD_MOVEMENT(ROW)                                                                            \
  "INSERT INTO kept_stock_months (item_id, godown_id, movement_type, month, quantity_milli, movement_count)"     \
  " SELECT " ROW ".item_id, coalesce(" ROW ".godown_id, ''), " ROW ".movement_type, substr(" ROW                 \
  ".movement_date, 1, 7), " ROW ".quantity_scaled, 1 FROM vouchers v WHERE v.id = " ROW ".voucher_id"            \
  " AND v.status = 'POSTED'"                                                                                     \
  " ON CONFLICT (item_id, godown_id, movement_type, month) DO UPDATE SET"                                        \
  " quantity_milli = quantity_milli + excluded.quantity_milli, movement_count = movement_count + 1;"

#define KORVA_KEPT_TAKE_MOVEMENT(ROW)                                                                            \
  "UPDATE kept_stock_months SET quantity_milli = quantity_milli - " ROW ".quantity_scaled,"                     \
  " movement_count = movement_count - 1"                                                                        \
  " WHERE item_id = " ROW ".item_id AND godown_id = coalesce(" ROW ".godown_id, '') AND movement_type = " ROW   \
  ".movement_type AND month = substr(" ROW ".movement_date, 1, 7)"                                               \
  " AND EXISTS (SELECT 1 FROM vouchers v WHERE v.id = " ROW ".voucher_id AND v.status = 'POSTED');"              \
  "DELETE FROM kept_stock_months WHERE movement_count = 0 AND item_id = " ROW ".item_id"                        \
  " AND godown_id = coalesce(" ROW ".godown_id, '') AND movement_type = " ROW ".movement_type"                  \
  " AND month = substr(" ROW ".movement_date, 1, 7);"

// A whole voucher's lines, when its status, date or type changes or it is
// deleted (BEFORE, while its lines are still there) or inserted.
#define KORVA_KEPT_TAKE_VOUCHER(ROW)                                                                               \
  "UPDATE kept_ledger_months SET debit_paise = kept_ledger_months.debit_paise - s.debit_paise,"                    \
  " credit_paise = kept_ledger_months.credit_paise - s.credit_paise,"                                              \
  " entry_count = kept_ledger_months.entry_count - s.entry_count"                                                 \
  " FROM (SELECT ledger_id, SUM(debit_paise) AS debit_paise, SUM(credit_paise) AS credit_paise,"                  \
  " COUNT(*) AS entry_count FROM voucher_entries WHERE voucher_id = " ROW ".id GROUP BY ledger_id) AS s"          \
  " WHERE " ROW ".status = 'POSTED' AND month = substr(" ROW ".voucher_date, 1, 7)"                               \
  " AND kept_ledger_months.ledger_id = s.ledger_id AND voucher_type = " ROW ".voucher_type;"                                                                   \
  "DELETE FROM kept_ledger_months WHERE entry_count = 0 AND month = substr(" ROW ".voucher_date, 1, 7)"          \
  " AND ledger_id IN (SELECT ledger_id FROM voucher_entries WHERE voucher_id = " ROW ".id);"                     \
  "UPDATE kept_stock_months SET quantity_milli = kept_stock_months.quantity_milli - s.quantity_milli,"             \
  " movement_count = kept_stock_months.movement_count - s.movement_count"                                         \
  " FROM (SELECT item_id, coalesce(godown_id, '') AS godown_id, movement_type, substr(movement_date, 1, 7) AS month," \
  " SUM(quantity_scaled) AS quantity_milli, COUNT(*) AS movement_count FROM inventory_movements"                   \
  " WHERE voucher_id = " ROW ".id GROUP BY 1, 2, 3, 4) AS s"                                                       \
  " WHERE " ROW ".status = 'POSTED' AND kept_stock_months.item_id = s.item_id"                                     \
  " AND kept_stock_months.godown_id = s.godown_id AND kept_stock_months.movement_type = s.movement_type"           \
  " AND kept_stock_months.month = s.month;"                                                 \
  "DELETE FROM kept_stock_months WHERE movement_count = 0"                                                        \
  " AND item_id IN (SELECT item_id FROM inventory_movements WHERE voucher_id = " ROW ".id);"

#define KORVA_KEPT_ADD_VOUCHER(ROW)                                                                                \
  "INSERT INTO kept_ledger_months (month, ledger_id, voucher_type, debit_paise, credit_paise, entry_count)"       \
  " SELECT substr(" ROW ".voucher_date, 1, 7), ledger_id, " ROW ".voucher_type, SUM(debit_paise),"                \
  " SUM(credit_paise), COUNT(*) FROM voucher_entries WHERE voucher_id = " ROW ".id AND " ROW ".status = 'POSTED'" \
  " GROUP BY ledger_id"                                                                                           \
  " ON CONFLICT (month, ledger_id, voucher_type) DO UPDATE SET"                                                   \
  " debit_paise = debit_paise + excluded.debit_paise, credit_paise = credit_paise + excluded.credit_paise,"        \
  " entry_count = entry_count + excluded.entry_count;"                                                            \
  "INSERT INTO kept_stock_months (item_id, godown_id, movement_type, month, quantity_milli, movement_count)"       \
  " SELECT item_id, coalesce(godown_id, ''), movement_type, substr(movement_date, 1, 7), SUM(quantity_scaled),"   \
  " COUNT(*) FROM inventory_movements WHERE voucher_id = " ROW ".id AND " ROW ".status = 'POSTED'"                 \
  " GROUP BY 1, 2, 3, 4"                                                                                          \
  " ON CONFLICT (item_id, godown_id, movement_type, month) DO UPDATE SET"                                          \
  " quantity_milli = quantity_milli + excluded.quantity_milli,"                                                    \
  " movement_count = movement_count + excluded.movement_count;"

// Whole calendar years, summed from the month rows by their own triggers, so
// a report of years reads a row per ledger and type and year.
#define KORVA_KEPT_YEAR_ADD(ROW)                                                                             \
  "INSERT INTO kept_ledger_years (year, ledger_id, voucher_type, debit_paise, credit_paise, entry_count)"     \
  " VALUES (substr(" ROW ".month, 1, 4), " ROW ".ledger_id, " ROW ".voucher_type, " ROW ".debit_paise, " ROW  \
  ".credit_paise, " ROW ".entry_count)"                                                                       \
  " ON CONFLICT (year, ledger_id, voucher_type) DO UPDATE SET"                                                \
  " debit_paise = debit_paise + excluded.debit_paise, credit_paise = credit_paise + excluded.credit_paise,"    \
  " entry_count = entry_count + excluded.entry_count;"
#define KORVA_KEPT_YEAR_TAKE(ROW)                                                                             \
  "UPDATE kept_ledger_years SET debit_paise = debit_paise - " ROW ".debit_paise,"                            \
  " credit_paise = credit_paise - " ROW ".credit_paise, entry_count = entry_count - " ROW ".entry_count"       \
  " WHERE year = substr(" ROW ".month, 1, 4) AND ledger_id = " ROW ".ledger_id AND voucher_type = " ROW        \
  ".voucher_type;"                                                                                             \
  "DELETE FROM kept_ledger_years WHERE entry_count = 0 AND year = substr(" ROW ".month, 1, 4)"                \
  " AND ledger_id = " ROW ".ledger_id AND voucher_type = " ROW ".voucher_type;"

// The full recomputation: what the kept tables must equal, and how they are
// filled for existing books and rebuilt.
#define KORVA_KEPT_LEDGER_RECOMPUTED                                                                      \
  "SELECT substr(v.voucher_date, 1, 7) AS month, e.ledger_id AS ledger_id, v.voucher_type AS voucher_type," \
  " SUM(e.debit_paise) AS debit_paise, SUM(e.credit_paise) AS credit_paise, COUNT(*) AS entry_count"       \
  " FROM vouchers v JOIN voucher_entries e ON e.voucher_id = v.id WHERE v.status = 'POSTED'"               \
  " GROUP BY 1, 2, 3"
#define KORVA_KEPT_YEAR_RECOMPUTED                                                                          \
  "SELECT substr(month, 1, 4) AS year, ledger_id, voucher_type, SUM(debit_paise), SUM(credit_paise),"        \
  " SUM(entry_count) FROM kept_ledger_months GROUP BY 1, 2, 3"
#define KORVA_KEPT_STOCK_RECOMPUTED                                                                          \
  "SELECT m.item_id AS item_id, coalesce(m.godown_id, '') AS godown_id, m.movement_type AS movement_type,"  \
  " substr(m.movement_date, 1, 7) AS month, SUM(m.quantity_scaled) AS quantity_milli,"                     \
  " COUNT(*) AS movement_count"                                                                             \
  " FROM inventory_movements m JOIN vouchers v ON v.id = m.voucher_id WHERE v.status = 'POSTED'"            \
  " GROUP BY 1, 2, 3, 4"

inline constexpr std::string_view kKeptLedgerRecomputed = KORVA_KEPT_LEDGER_RECOMPUTED;
inline constexpr std::string_view kKeptStockRecomputed = KORVA_KEPT_STOCK_RECOMPUTED;
// The years from the months, which the months' triggers keep.
inline constexpr std::string_view kKeptYearRecomputed = KORVA_KEPT_YEAR_RECOMPUTED;

inline constexpr std::string_view kC046KeptBalances =
    "CREATE TABLE kept_ledger_months ("
    " month TEXT NOT NULL, ledger_id TEXT NOT NULL, voucher_type TEXT NOT NULL,"
    " debit_paise INTEGER NOT NULL, credit_paise INTEGER NOT NULL, entry_count INTEGER NOT NULL,"
    " PRIMARY KEY (month, ledger_id, voucher_type)) WITHOUT ROWID;"
    "CREATE TABLE kept_ledger_years ("
    " year TEXT NOT NULL, ledger_id TEXT NOT NULL, voucher_type TEXT NOT NULL,"
    " debit_paise INTEGER NOT NULL, credit_paise INTEGER NOT NULL, entry_count INTEGER NOT NULL,"
    " PRIMARY KEY (year, ledger_id, voucher_type)) WITHOUT ROWID;"
    "CREATE TRIGGER kept_month_insert AFTER INSERT ON kept_ledger_months BEGIN " KORVA_KEPT_YEAR_ADD("NEW") " END;"
    "CREATE TRIGGER kept_month_delete AFTER DELETE ON kept_ledger_months BEGIN " KORVA_KEPT_YEAR_TAKE("OLD") " END;"
    "CREATE TRIGGER kept_month_update AFTER UPDATE ON kept_ledger_months BEGIN " KORVA_KEPT_YEAR_TAKE("OLD")
        KORVA_KEPT_YEAR_ADD("NEW") " END;"
    "CREATE TABLE kept_stock_months ("
    " item_id TEXT NOT NULL, godown_id TEXT NOT NULL, movement_type TEXT NOT NULL, month TEXT NOT NULL,"
    " quantity_milli INTEGER NOT NULL, movement_count INTEGER NOT NULL,"
    " PRIMARY KEY (item_id, godown_id, movement_type, month)) WITHOUT ROWID;"
    "CREATE TRIGGER kept_entry_insert AFTER INSERT ON voucher_entries BEGIN " KORVA_KEPT_ADD_ENTRY("NEW") " END;"
    "CREATE TRIGGER kept_entry_delete AFTER DELETE ON voucher_entries BEGIN " KORVA_KEPT_TAKE_ENTRY("OLD") " END;"
    "CREATE TRIGGER kept_entry_update AFTER UPDATE OF voucher_id, ledger_id, debit_paise, credit_paise"
    " ON voucher_entries BEGIN " KORVA_KEPT_TAKE_ENTRY("OLD") KORVA_KEPT_ADD_ENTRY("NEW") " END;"
    "CREATE TRIGGER kept_movement_insert AFTER INSERT ON inventory_movements BEGIN " KORVA_KEPT_ADD_MOVEMENT("NEW")
    " END;"
    "CREATE TRIGGER kept_movement_delete AFTER DELETE ON inventory_movements BEGIN " KORVA_KEPT_TAKE_MOVEMENT("OLD")
    " END;"
    "CREATE TRIGGER kept_movement_update AFTER UPDATE OF voucher_id, item_id, godown_id, movement_type,"
    " quantity_scaled, movement_date ON inventory_movements BEGIN " KORVA_KEPT_TAKE_MOVEMENT("OLD")
        KORVA_KEPT_ADD_MOVEMENT("NEW") " END;"
    "CREATE TRIGGER kept_voucher_insert AFTER INSERT ON vouchers WHEN NEW.status = 'POSTED' BEGIN "
        KORVA_KEPT_ADD_VOUCHER("NEW") " END;"
    "CREATE TRIGGER kept_voucher_delete BEFORE DELETE ON vouchers WHEN OLD.status = 'POSTED' BEGIN "
        KORVA_KEPT_TAKE_VOUCHER("OLD") " END;"
    // The old figures leave under the old date and type before the new ones
    // come in under the new: one trigger, so the order is certain.
    "CREATE TRIGGER kept_voucher_update AFTER UPDATE OF status, voucher_date, voucher_type ON vouchers"
    " WHEN OLD.status IS NOT NEW.status OR OLD.voucher_date IS NOT NEW.voucher_date"
    " OR OLD.voucher_type IS NOT NEW.voucher_type BEGIN " KORVA_KEPT_TAKE_VOUCHER("OLD") KORVA_KEPT_ADD_VOUCHER("NEW")
    " END;"
    " INSERT INTO kept_ledger_months (month, ledger_id, voucher_type, debit_paise, credit_paise, entry_count) "
    KORVA_KEPT_LEDGER_RECOMPUTED ";"
    " INSERT INTO kept_stock_months (item_id, godown_id, movement_type, month, quantity_milli, movement_count) "
    KORVA_KEPT_STOCK_RECOMPUTED ";";

#undef KORVA_KEPT_ADD_ENTRY
#undef KORVA_KEPT_TAKE_ENTRY
#undef KORVA_KEPT_ADD_MOVEMENT
#undef KORVA_KEPT_TAKE_MOVEMENT
#undef KORVA_KEPT_TAKE_VOUCHER
#undef KORVA_KEPT_ADD_VOUCHER
#undef KORVA_KEPT_LEDGER_RECOMPUTED
#undef KORVA_KEPT_STOCK_RECOMPUTED
#undef KORVA_KEPT_YEAR_RECOMPUTED
#undef KORVA_KEPT_YEAR_ADD
#undef KORVA_KEPT_YEAR_TAKE

}  // namespace korva::db::migrations
