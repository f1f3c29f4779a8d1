// Company migration 64: each kept open bill's open amount by date, so an
// as-of date in the past reads what changed after it instead of every bill
// settled after it with a sum of its settlements.
//
// kept_open_steps holds, per bill of kept_open_bills, a row for each date on
// which something about it happened: its own bill date and the dates of its
// settlements (a settlement dated before the bill counts on the bill's date).
// Each row carries what was open of the bill just before that date and from
// it on: the bill's amount less its settlements up to the date, or nothing
// when they reach it. The amount is worked out again at every date from the
// running sum, so a bill settled beyond its amount is exact whatever came in
// which order. `prev_date` is the date of the bill's row before (none for the
// first), so the row that holds a bill's open amount as of a date is the
// one row dated after it whose previous row is not. A bill without a bill
// date is never open as of a date; its one row is dated '~', after every
// date, so the kept sums as of today less every row after a date stay exact.
//
// The kept sums of today (kept_party_open_bills, kept_open_due) less the rows
// dated after an as-of date (their open before less their open after) are
// then the sums as of that date; kept_open_bills' bills with no row after it
// (last_date on or before it) are open as they stand.
//
// The kept bills' index by last date served only the reading again of the
// bills with a later date, which the steps replace: it goes, and with it its
// upkeep on every bill written.
//
// Triggers on kept_open_bills write a bill's rows whenever its kept row is
// written again (every change to a bill or its settlements does that), from
// the same settlements and vouchers, so they follow whatever keeps the bills.
// Derived data: compared with a recomputation and rebuilt with the other
// kept tables (kept_balances.h). Included by company.cpp, which holds the one
// ordered list, and by kept_balances.cpp.
#pragma once

#include <string_view>

namespace korva::db::migrations {

#define KORVA_OPEN_STEP_COLUMNS \
  "bill_id, step_date, prev_date, sale, party_ledger_id, due_date, open_before, open_after"

// The rows of the bills BILLS selects (each with bill_id, sale,
// party_ledger_id, due_date, bill_date, amount_paise), as BILLS_TWICE (the
// same select, written a second time) joins them with their settlements.
#define KORVA_OPEN_STEPS_OF(BILLS, BILLS_TWICE)                                                                \
  "SELECT bill_id, step_date, LAG(step_date) OVER (PARTITION BY bill_id ORDER BY step_date) AS prev_date,"     \
  " sale, party_ledger_id, due_date,"                                                                         \
  " COALESCE(LAG(open_after) OVER (PARTITION BY bill_id ORDER BY step_date), 0) AS open_before, open_after"    \
  " FROM (SELECT bill_id, step_date, sale, party_ledger_id, due_date,"                                        \
  " max(0, amount_paise - SUM(settled) OVER (PARTITION BY bill_id ORDER BY step_date)) AS open_after"          \
  " FROM (SELECT b.bill_id, CASE WHEN b.bill_date IS NULL THEN '~' ELSE max(b.bill_date, e.on_date) END"       \
  " AS step_date, b.sale, b.party_ledger_id, COALESCE(b.due_date, '') AS due_date, b.amount_paise,"            \
  " SUM(e.amount) AS settled"                                                                                 \
  " FROM (" BILLS ") b JOIN (SELECT bill_id, bill_date AS on_date, 0 AS amount FROM (" BILLS ")"              \
  " UNION ALL SELECT s.against_bill_id, sv.voucher_date, s.amount_paise FROM (" BILLS_TWICE ") t"             \
  " JOIN bill_allocations s ON s.against_bill_id = t.bill_id JOIN vouchers sv ON sv.id = s.source_voucher_id)"  \
  " e ON e.bill_id = b.bill_id GROUP BY b.bill_id, 2))"

#define KORVA_KEPT_BILLS "SELECT bill_id, sale, party_ledger_id, due_date, bill_date, amount_paise FROM kept_open_bills"
#define KORVA_NEW_BILL                                                                                          \
  "SELECT NEW.bill_id AS bill_id, NEW.sale AS sale, NEW.party_ledger_id AS party_ledger_id,"                    \
  " NEW.due_date AS due_date, NEW.bill_date AS bill_date, NEW.amount_paise AS amount_paise"

#define KORVA_OPEN_STEPS_RECOMPUTED KORVA_OPEN_STEPS_OF(KORVA_KEPT_BILLS, KORVA_KEPT_BILLS)
#define KORVA_OPEN_STEPS_ADD \
  "INSERT INTO kept_open_steps (" KORVA_OPEN_STEP_COLUMNS ") " KORVA_OPEN_STEPS_OF(KORVA_NEW_BILL, KORVA_NEW_BILL) ";"
#define KORVA_OPEN_STEPS_TAKE "DELETE FROM kept_open_steps WHERE bill_id = OLD.bill_id;"

inline constexpr std::string_view kC064KeptOpenSteps =
    "CREATE TABLE kept_open_steps ("
    " bill_id TEXT NOT NULL, step_date TEXT NOT NULL, prev_date TEXT, sale INTEGER NOT NULL,"
    " party_ledger_id TEXT NOT NULL, due_date TEXT NOT NULL, open_before INTEGER NOT NULL,"
    " open_after INTEGER NOT NULL, PRIMARY KEY (bill_id, step_date)) WITHOUT ROWID;"
    // What changed after a date, with all its readers read.
    "CREATE INDEX idx_kept_open_steps_date ON kept_open_steps (step_date, sale, prev_date, party_ledger_id,"
    " due_date, open_before, open_after);"
    // The same for a few parties.
    "CREATE INDEX idx_kept_open_steps_party ON kept_open_steps (party_ledger_id, step_date, sale, open_before,"
    " open_after);"
    "DROP INDEX IF EXISTS idx_kept_open_bills_last_date;"
    "CREATE TRIGGER open_steps_insert AFTER INSERT ON kept_open_bills BEGIN " KORVA_OPEN_STEPS_ADD " END;"
    "CREATE TRIGGER open_steps_delete AFTER DELETE ON kept_open_bills BEGIN " KORVA_OPEN_STEPS_TAKE " END;"
    "CREATE TRIGGER open_steps_update AFTER UPDATE ON kept_open_bills BEGIN "
        KORVA_OPEN_STEPS_TAKE KORVA_OPEN_STEPS_ADD " END;"
    "INSERT INTO kept_open_steps (" KORVA_OPEN_STEP_COLUMNS ") " KORVA_OPEN_STEPS_RECOMPUTED ";";

#undef KORVA_OPEN_STEP_COLUMNS
#undef KORVA_OPEN_STEPS_OF
#undef KORVA_KEPT_BILLS
#undef KORVA_NEW_BILL
#undef KORVA_OPEN_STEPS_RECOMPUTED
#undef KORVA_OPEN_STEPS_ADD
#undef KORVA_OPEN_STEPS_TAKE

}  // namespace korva::db::migrations
