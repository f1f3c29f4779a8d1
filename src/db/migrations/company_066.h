// Company migration 66: the kept open bills' steps added up by month, and
// worked out from the settlements only where a bill has more than one.
//
// As of a past date the receivables and payables take back what changed
// after it. Read step by step, that was every step dated after the date, a
// few percent of the book, more than once. Now the
// changes are also kept added up by month of their date, so a date reads
// the months after its own from the sums and only its own month's rows:
//
// - kept_open_party_months: per month, party and side, what the steps of the
//   month took off the party's open bills (open before less open after), how
//   many bills they closed less how many they opened, and how many steps.
//   The party sums and each party's number of open bills read these.
// - kept_open_due_months: the same per month, side and due date, for the
//   totals the pages age by due date. Grouped by due date rather than by
//   party so a month holds a row per due date of its bills, whatever the
//   number of parties.
//
// A month is the first seven characters of the date ('YYYY-MM'); a row's
// text sorts after a date's exactly when its month sorts after the date's
// month or its month is the date's own and the row sorts after the date, so
// the sums of the months after a date's own and the rows of its own month
// after it are together every row after it, whatever the texts hold.
// Triggers on the steps keep the sums, so they follow whatever writes the
// steps.
//
// The steps themselves (company migration 64) gain the bill's date, so the
// bills open on a date and changed after it can be taken in the pages' order
// from the steps' date index alone, the few of a page's dates read further.
// Their triggers are replaced: a bill whose settlements are all dated on or
// before its own date (a new bill, the common write) has one step, written
// straight from its kept row; only a bill with a later settlement has its
// steps worked out from its settlements.
//
// Derived data: compared with a recomputation and rebuilt with the other
// kept tables (kept_balances.h). Included by company.cpp, which holds the one
// ordered list, and by kept_balances.cpp.
#pragma once

#include <string_view>

namespace korva::db::migrations {

#define KORVA_STEP_COLUMNS \
  "bill_id, step_date, prev_date, sale, party_ledger_id, bill_date, due_date, open_before, open_after"

// The steps of the bills BILLS selects (each with bill_id, sale,
// party_ledger_id, due_date, bill_date, amount_paise), as BILLS_TWICE (the
// same select, written a second time) joins them with their settlements:
// a step per date, each with the open amount from the running sum of the
// settlements up to it.
#define KORVA_STEPS_OF(BILLS, BILLS_TWICE)                                                                      \
  "SELECT bill_id, step_date, LAG(step_date) OVER (PARTITION BY bill_id ORDER BY step_date) AS prev_date,"     \
  " sale, party_ledger_id, bill_date, due_date,"                                                              \
  " COALESCE(LAG(open_after) OVER (PARTITION BY bill_id ORDER BY step_date), 0) AS open_before, open_after"    \
  " FROM (SELECT bill_id, step_date, sale, party_ledger_id, bill_date, due_date,"                             \
  " max(0, amount_paise - SUM(settled) OVER (PARTITION BY bill_id ORDER BY step_date)) AS open_after"          \
  " FROM (SELECT b.bill_id, CASE WHEN b.bill_date IS NULL THEN '~' ELSE max(b.bill_date, e.on_date) END"       \
  " AS step_date, b.sale, b.party_ledger_id, b.bill_date, COALESCE(b.due_date, '') AS due_date,"               \
  " b.amount_paise, SUM(e.amount) AS settled"                                                                 \
  " FROM (" BILLS ") b JOIN (SELECT bill_id, bill_date AS on_date, 0 AS amount FROM (" BILLS ")"              \
  " UNION ALL SELECT s.against_bill_id, sv.voucher_date, s.amount_paise FROM (" BILLS_TWICE ") t"             \
  " JOIN bill_allocations s ON s.against_bill_id = t.bill_id JOIN vouchers sv ON sv.id = s.source_voucher_id)"  \
  " e ON e.bill_id = b.bill_id GROUP BY b.bill_id, 2))"

#define KORVA_KEPT_BILLS "SELECT bill_id, sale, party_ledger_id, due_date, bill_date, amount_paise FROM kept_open_bills"
#define KORVA_NEW_BILL                                                                                          \
  "SELECT NEW.bill_id AS bill_id, NEW.sale AS sale, NEW.party_ledger_id AS party_ledger_id,"                    \
  " NEW.due_date AS due_date, NEW.bill_date AS bill_date, NEW.amount_paise AS amount_paise"
#define KORVA_STEPS_RECOMPUTED KORVA_STEPS_OF(KORVA_KEPT_BILLS, KORVA_KEPT_BILLS)

// A kept bill's settlements all fall on or before its own date (its last
// date is its own), or it has no date (its one step is dated '~'): one step,
// the open amount from nothing to what it is.
#define KORVA_ONE_STEP "NEW.bill_date IS NULL OR NEW.last_date IS NEW.bill_date"

// The month of a step or bill row.
#define KORVA_MONTH(DATE) "substr(" DATE ", 1, 7)"

#define KORVA_PARTY_MONTH_ADD(ROW)                                                                              \
  "INSERT INTO kept_open_party_months (step_month, party_ledger_id, sale, open_change, count_change, step_count)" \
  " VALUES (" KORVA_MONTH(ROW ".step_date") ", " ROW ".party_ledger_id, " ROW ".sale, " ROW ".open_before - "    \
  ROW ".open_after, (" ROW ".open_before > 0) - (" ROW ".open_after > 0), 1)"                                   \
  " ON CONFLICT (step_month, party_ledger_id, sale) DO UPDATE SET open_change = open_change +"                   \
  " excluded.open_change, count_change = count_change + excluded.count_change, step_count = step_count + 1;"
#define KORVA_PARTY_MONTH_TAKE(ROW)                                                                             \
  "UPDATE kept_open_party_months SET open_change = open_change - (" ROW ".open_before - " ROW ".open_after),"    \
  " count_change = count_change - ((" ROW ".open_before > 0) - (" ROW ".open_after > 0)),"                       \
  " step_count = step_count - 1 WHERE step_month = " KORVA_MONTH(ROW ".step_date")                              \
  " AND party_ledger_id = " ROW ".party_ledger_id AND sale = " ROW ".sale;"                                     \
  "DELETE FROM kept_open_party_months WHERE step_count = 0 AND step_month = " KORVA_MONTH(ROW ".step_date")      \
  " AND party_ledger_id = " ROW ".party_ledger_id AND sale = " ROW ".sale;"
#define KORVA_DUE_MONTH_ADD(ROW)                                                                                \
  "INSERT INTO kept_open_due_months (step_month, sale, due_date, open_change, count_change, step_count)"         \
  " VALUES (" KORVA_MONTH(ROW ".step_date") ", " ROW ".sale, " ROW ".due_date, " ROW ".open_before - "           \
  ROW ".open_after, (" ROW ".open_before > 0) - (" ROW ".open_after > 0), 1)"                                   \
  " ON CONFLICT (step_month, sale, due_date) DO UPDATE SET open_change = open_change + excluded.open_change,"    \
  " count_change = count_change + excluded.count_change, step_count = step_count + 1;"
#define KORVA_DUE_MONTH_TAKE(ROW)                                                                               \
  "UPDATE kept_open_due_months SET open_change = open_change - (" ROW ".open_before - " ROW ".open_after),"      \
  " count_change = count_change - ((" ROW ".open_before > 0) - (" ROW ".open_after > 0)),"                       \
  " step_count = step_count - 1 WHERE step_month = " KORVA_MONTH(ROW ".step_date")                              \
  " AND sale = " ROW ".sale AND due_date = " ROW ".due_date;"                                                   \
  "DELETE FROM kept_open_due_months WHERE step_count = 0 AND step_month = " KORVA_MONTH(ROW ".step_date")        \
  " AND sale = " ROW ".sale AND due_date = " ROW ".due_date;"

// What the month sums must equal: the steps added up.
#define KORVA_PARTY_MONTHS_RECOMPUTED                                                                           \
  "SELECT " KORVA_MONTH("step_date") ", party_ledger_id, sale, SUM(open_before - open_after),"                    \
  " SUM((open_before > 0) - (open_after > 0)), COUNT(*) FROM kept_open_steps GROUP BY 1, 2, 3"
#define KORVA_DUE_MONTHS_RECOMPUTED                                                                             \
  "SELECT " KORVA_MONTH("step_date") ", sale, due_date, SUM(open_before - open_after),"                          \
  " SUM((open_before > 0) - (open_after > 0)), COUNT(*) FROM kept_open_steps GROUP BY 1, 2, 3"

#define KORVA_MONTHS_FILL                                                                                       \
  "INSERT INTO kept_open_party_months (step_month, party_ledger_id, sale, open_change, count_change, step_count) " \
  KORVA_PARTY_MONTHS_RECOMPUTED ";"                                                                             \
  "INSERT INTO kept_open_due_months (step_month, sale, due_date, open_change, count_change, step_count) "        \
  KORVA_DUE_MONTHS_RECOMPUTED ";"

inline constexpr std::string_view kKeptOpenStepsRecomputed = KORVA_STEPS_RECOMPUTED;
inline constexpr std::string_view kKeptOpenPartyMonthsRecomputed = KORVA_PARTY_MONTHS_RECOMPUTED;
inline constexpr std::string_view kKeptOpenDueMonthsRecomputed = KORVA_DUE_MONTHS_RECOMPUTED;

// Refills the steps and their month sums from the kept bills (which are
// rebuilt first). The sums are emptied before the steps, so the steps'
// triggers add them up again exactly.
inline constexpr std::string_view kKeptOpenStepsRebuild =
    "DELETE FROM kept_open_party_months; DELETE FROM kept_open_due_months; DELETE FROM kept_open_steps;"
    " INSERT INTO kept_open_steps (" KORVA_STEP_COLUMNS ") " KORVA_STEPS_RECOMPUTED ";";

inline constexpr std::string_view kC066KeptOpenMonths =
    "DROP TRIGGER open_steps_insert; DROP TRIGGER open_steps_delete; DROP TRIGGER open_steps_update;"
    "DROP TABLE kept_open_steps;"
    "CREATE TABLE kept_open_steps ("
    " bill_id TEXT NOT NULL, step_date TEXT NOT NULL, prev_date TEXT, sale INTEGER NOT NULL,"
    " party_ledger_id TEXT NOT NULL, bill_date TEXT, due_date TEXT NOT NULL, open_before INTEGER NOT NULL,"
    " open_after INTEGER NOT NULL, PRIMARY KEY (bill_id, step_date)) WITHOUT ROWID;"
    // What changed after a date, with all its readers read: the bills open
    // on it come first among a day's steps.
    "CREATE INDEX idx_kept_open_steps_date ON kept_open_steps (step_date, sale, prev_date, open_before, bill_date,"
    " party_ledger_id, due_date, open_after);"
    // The same for a few parties.
    "CREATE INDEX idx_kept_open_steps_party ON kept_open_steps (party_ledger_id, step_date, sale, prev_date,"
    " open_before, open_after);"
    "CREATE TABLE kept_open_party_months ("
    " step_month TEXT NOT NULL, party_ledger_id TEXT NOT NULL, sale INTEGER NOT NULL, open_change INTEGER NOT NULL,"
    " count_change INTEGER NOT NULL, step_count INTEGER NOT NULL, PRIMARY KEY (step_month, party_ledger_id, sale))"
    " WITHOUT ROWID;"
    "CREATE TABLE kept_open_due_months ("
    " step_month TEXT NOT NULL, sale INTEGER NOT NULL, due_date TEXT NOT NULL, open_change INTEGER NOT NULL,"
    " count_change INTEGER NOT NULL, step_count INTEGER NOT NULL, PRIMARY KEY (step_month, sale, due_date))"
    " WITHOUT ROWID;"
    "INSERT INTO kept_open_steps (" KORVA_STEP_COLUMNS ") " KORVA_STEPS_RECOMPUTED ";"
    KORVA_MONTHS_FILL
    "CREATE TRIGGER open_steps_insert_one AFTER INSERT ON kept_open_bills WHEN " KORVA_ONE_STEP " BEGIN "
    " INSERT INTO kept_open_steps (" KORVA_STEP_COLUMNS ") VALUES (NEW.bill_id, COALESCE(NEW.bill_date, '~'), NULL,"
    " NEW.sale, NEW.party_ledger_id, NEW.bill_date, COALESCE(NEW.due_date, ''), 0,"
    " max(0, NEW.amount_paise - NEW.settled_paise)); END;"
    "CREATE TRIGGER open_steps_insert_many AFTER INSERT ON kept_open_bills WHEN NOT (" KORVA_ONE_STEP ") BEGIN "
    " INSERT INTO kept_open_steps (" KORVA_STEP_COLUMNS ") " KORVA_STEPS_OF(KORVA_NEW_BILL, KORVA_NEW_BILL) "; END;"
    "CREATE TRIGGER open_steps_delete AFTER DELETE ON kept_open_bills BEGIN"
    " DELETE FROM kept_open_steps WHERE bill_id = OLD.bill_id; END;"
    "CREATE TRIGGER open_steps_update AFTER UPDATE ON kept_open_bills BEGIN"
    " DELETE FROM kept_open_steps WHERE bill_id = OLD.bill_id;"
    " INSERT INTO kept_open_steps (" KORVA_STEP_COLUMNS ") " KORVA_STEPS_OF(KORVA_NEW_BILL, KORVA_NEW_BILL) "; END;"
    "CREATE TRIGGER open_step_months_insert AFTER INSERT ON kept_open_steps BEGIN "
        KORVA_PARTY_MONTH_ADD("NEW") KORVA_DUE_MONTH_ADD("NEW") " END;"
    "CREATE TRIGGER open_step_months_delete AFTER DELETE ON kept_open_steps BEGIN "
        KORVA_PARTY_MONTH_TAKE("OLD") KORVA_DUE_MONTH_TAKE("OLD") " END;"
    "CREATE TRIGGER open_step_months_update AFTER UPDATE ON kept_open_steps BEGIN "
        KORVA_PARTY_MONTH_TAKE("OLD") KORVA_DUE_MONTH_TAKE("OLD") KORVA_PARTY_MONTH_ADD("NEW")
        KORVA_DUE_MONTH_ADD("NEW") " END;";

#undef KORVA_STEP_COLUMNS
#undef KORVA_STEPS_OF
#undef KORVA_KEPT_BILLS
#undef KORVA_NEW_BILL
#undef KORVA_STEPS_RECOMPUTED
#undef KORVA_ONE_STEP
#undef KORVA_MONTH
#undef KORVA_PARTY_MONTH_ADD
#undef KORVA_PARTY_MONTH_TAKE
#undef KORVA_DUE_MONTH_ADD
#undef KORVA_DUE_MONTH_TAKE
#undef KORVA_PARTY_MONTHS_RECOMPUTED
#undef KORVA_DUE_MONTHS_RECOMPUTED
#undef KORVA_MONTHS_FILL

}  // namespace korva::db::migrations
