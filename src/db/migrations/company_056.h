// Company migration 56: ledger balances kept over all dates.
//
// kept_ledger_totals holds, per ledger and voucher type, the sum of its
// kept_ledger_years rows: the posted debits, credits and number of entries of
// every date. A balance as of a date is then these totals less what lies
// after the date (the later years, the later months of its year and the rest
// of its month), which for the dates a user asks about (today, the end of the
// year just closed) is little or nothing, instead of every year and month
// from the start of the books: a row per ledger and type, however long the
// books.
//
// Triggers on the year rows keep the totals in step, as the years are kept
// from the months: whatever changes a year row (an entry or voucher written,
// the rebuild) changes its total in the same statement. A total whose count
// falls to zero is removed, so the table equals the year rows grouped by
// ledger and type, row for row. Derived data: never exported, compared with
// that grouping by the integrity scan and rebuilt with the months
// (kept_balances.h). Migration 61 replaced these triggers: an entry's own
// trigger now writes its total beside its month and year.
//
// Included by company.cpp, which holds the one ordered list, and by
// kept_balances.cpp, which checks the totals with the same statement.
#pragma once

#include <string_view>

namespace korva::db::migrations {

#define KORVA_LEDGER_TOTAL_ADD(ROW)                                                                        \
  "INSERT INTO kept_ledger_totals (ledger_id, voucher_type, debit_paise, credit_paise, entry_count)"        \
  " VALUES (" ROW ".ledger_id, " ROW ".voucher_type, " ROW ".debit_paise, " ROW ".credit_paise, " ROW      \
  ".entry_count)"                                                                                          \
  " ON CONFLICT (ledger_id, voucher_type) DO UPDATE SET"                                                   \
  " debit_paise = debit_paise + excluded.debit_paise, credit_paise = credit_paise + excluded.credit_paise," \
  " entry_count = entry_count + excluded.entry_count;"
#define KORVA_LEDGER_TOTAL_TAKE(ROW)                                                                       \
  "UPDATE kept_ledger_totals SET debit_paise = debit_paise - " ROW ".debit_paise,"                         \
  " credit_paise = credit_paise - " ROW ".credit_paise, entry_count = entry_count - " ROW ".entry_count"     \
  " WHERE ledger_id = " ROW ".ledger_id AND voucher_type = " ROW ".voucher_type;"                          \
  "DELETE FROM kept_ledger_totals WHERE entry_count = 0 AND ledger_id = " ROW ".ledger_id"                 \
  " AND voucher_type = " ROW ".voucher_type;"

// What the totals must equal: the year rows, which their own triggers keep.
#define KORVA_LEDGER_TOTALS_RECOMPUTED                                                   \
  "SELECT ledger_id, voucher_type, SUM(debit_paise), SUM(credit_paise), SUM(entry_count)" \
  " FROM kept_ledger_years GROUP BY 1, 2"

inline constexpr std::string_view kKeptLedgerTotalsRecomputed = KORVA_LEDGER_TOTALS_RECOMPUTED;

inline constexpr std::string_view kC056KeptLedgerTotals =
    "CREATE TABLE kept_ledger_totals ("
    " ledger_id TEXT NOT NULL, voucher_type TEXT NOT NULL,"
    " debit_paise INTEGER NOT NULL, credit_paise INTEGER NOT NULL, entry_count INTEGER NOT NULL,"
    " PRIMARY KEY (ledger_id, voucher_type)) WITHOUT ROWID;"
    "CREATE TRIGGER ledger_totals_year_insert AFTER INSERT ON kept_ledger_years BEGIN "
        KORVA_LEDGER_TOTAL_ADD("NEW") " END;"
    "CREATE TRIGGER ledger_totals_year_delete AFTER DELETE ON kept_ledger_years BEGIN "
        KORVA_LEDGER_TOTAL_TAKE("OLD") " END;"
    "CREATE TRIGGER ledger_totals_year_update AFTER UPDATE ON kept_ledger_years BEGIN "
        KORVA_LEDGER_TOTAL_TAKE("OLD") KORVA_LEDGER_TOTAL_ADD("NEW") " END;"
    "INSERT INTO kept_ledger_totals (ledger_id, voucher_type, debit_paise, credit_paise, entry_count) "
    KORVA_LEDGER_TOTALS_RECOMPUTED ";";

#undef KORVA_LEDGER_TOTAL_ADD
#undef KORVA_LEDGER_TOTAL_TAKE
#undef KORVA_LEDGER_TOTALS_RECOMPUTED

}  // namespace korva::db::migrations
