// Company migration 88: a voucher's kept rows written once per voucher.
//
// Until now each entry's trigger wrote the four kept rows it counts in (its
// day, month, year and total), and each stock movement's its month and
// total: a sale of ten goods lines ran about forty upserts, each with its own
// look-up of the voucher, as the lines went in one by one.
//
// A writer that puts in a voucher's lines together now names the voucher in
// kept_pending_vouchers first. While it is named there, its new entries and
// movements leave the kept rows alone; when the writer removes the name (in
// the same transaction, once the lines are in), that row's trigger adds the
// voucher's lines to each kept table in one statement: its entries summed per
// ledger, its movements per item, godown, type and month. The figures are
// the same integer sums, so every kept table still equals its recomputation
// row for row. Only the insertion of lines is held back: a line removed or
// changed while its voucher is named is still counted off at once, so a
// writer names a voucher only around inserting its lines.
//
// A name left in the table would leave its voucher's later lines uncounted:
// the integrity scan counts every such name as a difference, and its rebuild
// removes them before it recomputes the tables.
//
// Included by company.cpp, which holds the one ordered list, and by
// kept_balances.cpp, which checks and clears the names.
#pragma once

#include <string_view>

namespace korva::db::migrations {

// Adds the entry ROW to the kept ledger TABLE's row it counts in, when its
// voucher is POSTED (KEY_COLUMNS/KEY_VALUES: the date part of the key).
#define KORVA_C088_ENTRY_ADD(TABLE, KEY_COLUMNS, KEY_VALUES)                                                       \
  "INSERT INTO " TABLE " (" KEY_COLUMNS "ledger_id, voucher_type, debit_paise, credit_paise, entry_count)"          \
  " SELECT " KEY_VALUES "NEW.ledger_id, v.voucher_type, NEW.debit_paise, NEW.credit_paise, 1"                       \
  " FROM vouchers v WHERE v.id = NEW.voucher_id AND v.status = 'POSTED'"                                            \
  " ON CONFLICT DO UPDATE SET debit_paise = debit_paise + excluded.debit_paise,"                                    \
  " credit_paise = credit_paise + excluded.credit_paise, entry_count = entry_count + 1;"

// Adds the whole voucher OLD.voucher_id's entries, summed per ledger, likewise.
#define KORVA_C088_VOUCHER_ADD(TABLE, KEY_COLUMNS, KEY_VALUES)                                                     \
  "INSERT INTO " TABLE " (" KEY_COLUMNS "ledger_id, voucher_type, debit_paise, credit_paise, entry_count)"          \
  " SELECT " KEY_VALUES "e.ledger_id, v.voucher_type, SUM(e.debit_paise), SUM(e.credit_paise), COUNT(*)"           \
  " FROM vouchers v JOIN voucher_entries e ON e.voucher_id = v.id"                                                  \
  " WHERE v.id = OLD.voucher_id AND v.status = 'POSTED' GROUP BY e.ledger_id"                                      \
  " ON CONFLICT DO UPDATE SET debit_paise = debit_paise + excluded.debit_paise,"                                    \
  " credit_paise = credit_paise + excluded.credit_paise, entry_count = entry_count + excluded.entry_count;"

#define KORVA_C088_LEDGER_TABLES(WHAT)                                                                             \
  WHAT("kept_ledger_months", "month, ", "substr(v.voucher_date, 1, 7), ")                                         \
  WHAT("kept_ledger_years", "year, ", "substr(v.voucher_date, 1, 4), ")                                           \
  WHAT("kept_ledger_totals", "", "")                                                                                \
  WHAT("kept_ledger_days", "day, ", "v.voucher_date, ")

#define KORVA_C088_MOVEMENT_ADD(TABLE, KEY_COLUMN, KEY_VALUE)                                                      \
  "INSERT INTO " TABLE " (item_id, godown_id, movement_type, " KEY_COLUMN "quantity_milli, movement_count)"         \
  " SELECT NEW.item_id, coalesce(NEW.godown_id, ''), NEW.movement_type, " KEY_VALUE "NEW.quantity_scaled, 1"         \
  " FROM vouchers v WHERE v.id = NEW.voucher_id AND v.status = 'POSTED'"                                            \
  " ON CONFLICT DO UPDATE SET quantity_milli = quantity_milli + excluded.quantity_milli,"                           \
  " movement_count = movement_count + 1;"

#define KORVA_C088_VOUCHER_MOVEMENTS_ADD(TABLE, KEY_COLUMN, KEY_VALUE, GROUP)                                      \
  "INSERT INTO " TABLE " (item_id, godown_id, movement_type, " KEY_COLUMN "quantity_milli, movement_count)"         \
  " SELECT m.item_id, coalesce(m.godown_id, ''), m.movement_type, " KEY_VALUE "SUM(m.quantity_scaled), COUNT(*)"    \
  " FROM vouchers v JOIN inventory_movements m ON m.voucher_id = v.id"                                              \
  " WHERE v.id = OLD.voucher_id AND v.status = 'POSTED' GROUP BY " GROUP                                           \
  " ON CONFLICT DO UPDATE SET quantity_milli = quantity_milli + excluded.quantity_milli,"                           \
  " movement_count = movement_count + excluded.movement_count;"

#define KORVA_C088_NOT_PENDING " WHEN NOT EXISTS (SELECT 1 FROM kept_pending_vouchers WHERE voucher_id = NEW.voucher_id)"

inline constexpr std::string_view kC088KeptRowsOncePerVoucher =
    "CREATE TABLE kept_pending_vouchers (voucher_id TEXT PRIMARY KEY) WITHOUT ROWID;"
    "DROP TRIGGER IF EXISTS kept_entry_insert; DROP TRIGGER IF EXISTS kept_movement_insert;"
    "CREATE TRIGGER kept_entry_insert AFTER INSERT ON voucher_entries" KORVA_C088_NOT_PENDING " BEGIN "
        KORVA_C088_LEDGER_TABLES(KORVA_C088_ENTRY_ADD) " END;"
    "CREATE TRIGGER kept_movement_insert AFTER INSERT ON inventory_movements" KORVA_C088_NOT_PENDING " BEGIN "
        KORVA_C088_MOVEMENT_ADD("kept_stock_months", "month, ", "substr(NEW.movement_date, 1, 7), ")
        KORVA_C088_MOVEMENT_ADD("kept_stock_totals", "", "") " END;"
    "CREATE TRIGGER kept_pending_voucher_done AFTER DELETE ON kept_pending_vouchers BEGIN "
        KORVA_C088_LEDGER_TABLES(KORVA_C088_VOUCHER_ADD)
        KORVA_C088_VOUCHER_MOVEMENTS_ADD("kept_stock_months", "month, ", "substr(m.movement_date, 1, 7), ", "1, 2, 3, 4")
        KORVA_C088_VOUCHER_MOVEMENTS_ADD("kept_stock_totals", "", "", "1, 2, 3") " END;";

// The names left behind, which the scan counts, and their removal, which its
// rebuild runs before it recomputes the tables (each removal adds its
// voucher's lines, which the recomputation then replaces anyway).
inline constexpr std::string_view kKeptPendingVouchersLeft = "SELECT COUNT(*) FROM kept_pending_vouchers";
inline constexpr std::string_view kKeptPendingVouchersClear = "DELETE FROM kept_pending_vouchers;";

#undef KORVA_C088_ENTRY_ADD
#undef KORVA_C088_VOUCHER_ADD
#undef KORVA_C088_LEDGER_TABLES
#undef KORVA_C088_MOVEMENT_ADD
#undef KORVA_C088_VOUCHER_MOVEMENTS_ADD
#undef KORVA_C088_NOT_PENDING

}  // namespace korva::db::migrations
