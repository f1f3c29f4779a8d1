// Company migration 75: ledger balances kept per day.
//
// kept_ledger_days holds, per voucher date, ledger and voucher type, the
// posted debits, credits and number of entries, as kept_ledger_months does
// per month. A balance as of a date inside a month, or a period that starts
// or ends inside one, reads the days of that month it needs from these rows
// instead of from the entries: on busy books a day's row folds a ledger's
// several entries of the day into one, and the rows are read as they lie,
// without grouping the entries per day and ledger first. The type is part of
// the key, as in the month rows, so the statements (no OPENING vouchers) and
// the dashboard (one type) read them too, instead of finding the days'
// vouchers and then their entries.
//
// The entries' and vouchers' triggers are made again, as migration 61 made
// them, with the day row written beside the month, year and total; the kept
// tables still have no triggers of their own. The posted entries by date
// (migration 74) were read only for those days: their index goes, and with
// it its write on every entry.
//
// Derived data like the other kept rows: never exported, compared with the
// recomputation below by the integrity scan and rebuilt from it
// (kept_balances.h).
//
// Included by company.cpp, which holds the one ordered list, and by
// kept_balances.cpp, which checks and rebuilds the days with the statement
// below.
#pragma once

#include <string_view>

#include "db/migrations/company_061.h"

namespace korva::db::migrations {

#define KORVA_KEPT_DAY_RECOMPUTED                                                                                  \
  "SELECT v.voucher_date AS day, e.ledger_id AS ledger_id, v.voucher_type AS voucher_type,"                        \
  " SUM(e.debit_paise) AS debit_paise, SUM(e.credit_paise) AS credit_paise, COUNT(*) AS entry_count"              \
  " FROM vouchers v JOIN voucher_entries e ON e.voucher_id = v.id WHERE v.status = 'POSTED' GROUP BY 1, 2, 3"

inline constexpr std::string_view kKeptLedgerDaysRecomputed = KORVA_KEPT_DAY_RECOMPUTED;

// Each row an entry or voucher counts in: migration 61's, and its day.
#define KORVA_KEPT_ENTRY_ALL_DAYS(WHAT, ROW) \
  KORVA_KEPT_ENTRY_ALL(WHAT, ROW) WHAT("kept_ledger_days", "day, ", "v.voucher_date, ", ROW)
#define KORVA_VOUCHER_TAKE_ALL_DAYS(ROW) \
  KORVA_VOUCHER_TAKE_ALL(ROW) KORVA_VOUCHER_LEDGER_TAKE("kept_ledger_days", " AND day = " ROW ".voucher_date", ROW)
#define KORVA_VOUCHER_ADD_ALL_DAYS(ROW) \
  KORVA_VOUCHER_ADD_ALL(ROW) KORVA_VOUCHER_LEDGER_ADD("kept_ledger_days", "day, ", ROW ".voucher_date, ", ROW)

inline constexpr std::string_view kC075KeptLedgerDays =
    "CREATE TABLE kept_ledger_days ("
    " day TEXT NOT NULL, ledger_id TEXT NOT NULL, voucher_type TEXT NOT NULL,"
    " debit_paise INTEGER NOT NULL, credit_paise INTEGER NOT NULL, entry_count INTEGER NOT NULL,"
    " PRIMARY KEY (day, ledger_id, voucher_type)) WITHOUT ROWID;"
    "INSERT INTO kept_ledger_days (day, ledger_id, voucher_type, debit_paise, credit_paise, entry_count) "
    KORVA_KEPT_DAY_RECOMPUTED ";"
    "DROP TRIGGER IF EXISTS kept_entry_insert; DROP TRIGGER IF EXISTS kept_entry_delete;"
    "DROP TRIGGER IF EXISTS kept_entry_update; DROP TRIGGER IF EXISTS kept_voucher_insert;"
    "DROP TRIGGER IF EXISTS kept_voucher_delete; DROP TRIGGER IF EXISTS kept_voucher_update;"
    "CREATE TRIGGER kept_entry_insert AFTER INSERT ON voucher_entries BEGIN "
        KORVA_KEPT_ENTRY_ALL_DAYS(KORVA_KEPT_ENTRY_ADD, "NEW") " END;"
    "CREATE TRIGGER kept_entry_delete AFTER DELETE ON voucher_entries BEGIN "
        KORVA_KEPT_ENTRY_ALL_DAYS(KORVA_KEPT_ENTRY_TAKE, "OLD") " END;"
    "CREATE TRIGGER kept_entry_update AFTER UPDATE OF voucher_id, ledger_id, debit_paise, credit_paise"
    " ON voucher_entries BEGIN " KORVA_KEPT_ENTRY_ALL_DAYS(KORVA_KEPT_ENTRY_TAKE, "OLD")
        KORVA_KEPT_ENTRY_ALL_DAYS(KORVA_KEPT_ENTRY_ADD, "NEW") " END;"
    "CREATE TRIGGER kept_voucher_insert AFTER INSERT ON vouchers WHEN NEW.status = 'POSTED'"
    " AND (EXISTS (SELECT 1 FROM voucher_entries WHERE voucher_id = NEW.id)"
    " OR EXISTS (SELECT 1 FROM inventory_movements WHERE voucher_id = NEW.id)) BEGIN "
        KORVA_VOUCHER_ADD_ALL_DAYS("NEW") " END;"
    "CREATE TRIGGER kept_voucher_delete BEFORE DELETE ON vouchers WHEN OLD.status = 'POSTED' BEGIN "
        KORVA_VOUCHER_TAKE_ALL_DAYS("OLD") " END;"
    "CREATE TRIGGER kept_voucher_update AFTER UPDATE OF status, voucher_date, voucher_type ON vouchers"
    " WHEN OLD.status IS NOT NEW.status OR OLD.voucher_date IS NOT NEW.voucher_date"
    " OR OLD.voucher_type IS NOT NEW.voucher_type BEGIN " KORVA_VOUCHER_TAKE_ALL_DAYS("OLD")
        KORVA_VOUCHER_ADD_ALL_DAYS("NEW") " END;"
    "DROP INDEX IF EXISTS idx_voucher_entries_posted_date;";

#undef KORVA_KEPT_DAY_RECOMPUTED
#undef KORVA_KEPT_ENTRY_ALL_DAYS
#undef KORVA_VOUCHER_TAKE_ALL_DAYS
#undef KORVA_VOUCHER_ADD_ALL_DAYS
#undef KORVA_KEPT_ENTRY_ADD
#undef KORVA_KEPT_ENTRY_KEY
#undef KORVA_KEPT_ENTRY_TAKE
#undef KORVA_KEPT_ENTRY_ALL
#undef KORVA_VOUCHER_ENTRY_SUMS
#undef KORVA_VOUCHER_MOVEMENT_SUMS
#undef KORVA_VOUCHER_LEDGER_TAKE
#undef KORVA_VOUCHER_LEDGER_ADD
#undef KORVA_VOUCHER_STOCK_TAKE
#undef KORVA_VOUCHER_STOCK_ADD
#undef KORVA_VOUCHER_TAKE_ALL
#undef KORVA_VOUCHER_ADD_ALL

}  // namespace korva::db::migrations
