// Company migration 85: the open bills' steps and the kept bill rows added
// up by calendar year too.
//
// As of a past date the receivables and payables take back what changed
// after it: every party's sums of each month after the date's own
// (kept_open_party_months, kept_billed_months) and the due dates' sums of
// those months (kept_open_due_months). Those months grow with the distance
// to today, a row per party and month, so a date eighteen months back read
// eighteen rows per party. The same changes are now also kept added up by
// the year of their date (its first four characters), so a date reads the
// years after its own from their sums, the months of its own year after its
// own month and its own month's rows: at most a year's months per party,
// however far back.
//
// - kept_open_party_years: kept_open_party_months by year.
// - kept_open_due_years: kept_open_due_months by year.
// - kept_billed_years: kept_billed_months by year.
//
// A month's text sorts after a date's month exactly when its year sorts
// after the date's year or its year is the date's own and the month sorts
// after (the year is the month's first four characters), so these with the
// month sums read as before are together every month after the date's own.
// Triggers on the steps and on the bill rows keep the sums, one row per
// step or bill row written, so they follow whatever writes those.
//
// Derived data: compared with a recomputation and rebuilt with the other
// kept tables (kept_balances.h). Included by company.cpp, which holds the one
// ordered list, and by kept_balances.cpp.
#pragma once

#include <string_view>

namespace korva::db::migrations {

#define KORVA_YEAR(DATE) "substr(" DATE ", 1, 4)"

#define KORVA_PARTY_YEAR_ADD(ROW)                                                                              \
  "INSERT INTO kept_open_party_years (step_year, party_ledger_id, sale, open_change, count_change, step_count)" \
  " VALUES (" KORVA_YEAR(ROW ".step_date") ", " ROW ".party_ledger_id, " ROW ".sale, " ROW ".open_before - "    \
  ROW ".open_after, (" ROW ".open_before > 0) - (" ROW ".open_after > 0), 1)"                                  \
  " ON CONFLICT (step_year, party_ledger_id, sale) DO UPDATE SET open_change = open_change +"                   \
  " excluded.open_change, count_change = count_change + excluded.count_change, step_count = step_count + 1;"
#define KORVA_PARTY_YEAR_TAKE(ROW)                                                                             \
  "UPDATE kept_open_party_years SET open_change = open_change - (" ROW ".open_before - " ROW ".open_after),"    \
  " count_change = count_change - ((" ROW ".open_before > 0) - (" ROW ".open_after > 0)),"                      \
  " step_count = step_count - 1 WHERE step_year = " KORVA_YEAR(ROW ".step_date")                               \
  " AND party_ledger_id = " ROW ".party_ledger_id AND sale = " ROW ".sale;"                                    \
  "DELETE FROM kept_open_party_years WHERE step_count = 0 AND step_year = " KORVA_YEAR(ROW ".step_date")        \
  " AND party_ledger_id = " ROW ".party_ledger_id AND sale = " ROW ".sale;"
#define KORVA_DUE_YEAR_ADD(ROW)                                                                                \
  "INSERT INTO kept_open_due_years (step_year, sale, due_date, open_change, count_change, step_count)"          \
  " VALUES (" KORVA_YEAR(ROW ".step_date") ", " ROW ".sale, " ROW ".due_date, " ROW ".open_before - "            \
  ROW ".open_after, (" ROW ".open_before > 0) - (" ROW ".open_after > 0), 1)"                                  \
  " ON CONFLICT (step_year, sale, due_date) DO UPDATE SET open_change = open_change + excluded.open_change,"     \
  " count_change = count_change + excluded.count_change, step_count = step_count + 1;"
#define KORVA_DUE_YEAR_TAKE(ROW)                                                                               \
  "UPDATE kept_open_due_years SET open_change = open_change - (" ROW ".open_before - " ROW ".open_after),"      \
  " count_change = count_change - ((" ROW ".open_before > 0) - (" ROW ".open_after > 0)),"                      \
  " step_count = step_count - 1 WHERE step_year = " KORVA_YEAR(ROW ".step_date")                               \
  " AND sale = " ROW ".sale AND due_date = " ROW ".due_date;"                                                  \
  "DELETE FROM kept_open_due_years WHERE step_count = 0 AND step_year = " KORVA_YEAR(ROW ".step_date")          \
  " AND sale = " ROW ".sale AND due_date = " ROW ".due_date;"
#define KORVA_BILLED_YEAR_ADD(ROW)                                                                             \
  "INSERT INTO kept_billed_years (row_year, party_ledger_id, kind, amount_paise, row_count)"                   \
  " VALUES (" KORVA_YEAR(ROW ".voucher_date") ", " ROW ".party_ledger_id, " ROW ".kind, " ROW ".amount_paise, 1)" \
  " ON CONFLICT (row_year, party_ledger_id, kind) DO UPDATE SET amount_paise = amount_paise +"                  \
  " excluded.amount_paise, row_count = row_count + 1;"
#define KORVA_BILLED_YEAR_TAKE(ROW)                                                                            \
  "UPDATE kept_billed_years SET amount_paise = amount_paise - " ROW ".amount_paise, row_count = row_count - 1"  \
  " WHERE row_year = " KORVA_YEAR(ROW ".voucher_date") " AND party_ledger_id = " ROW ".party_ledger_id"         \
  " AND kind = " ROW ".kind;"                                                                                  \
  "DELETE FROM kept_billed_years WHERE row_count = 0 AND row_year = " KORVA_YEAR(ROW ".voucher_date")           \
  " AND party_ledger_id = " ROW ".party_ledger_id AND kind = " ROW ".kind;"

// What the year sums must equal: the steps and the bill rows added up.
#define KORVA_PARTY_YEARS_RECOMPUTED                                                                           \
  "SELECT " KORVA_YEAR("step_date") ", party_ledger_id, sale, SUM(open_before - open_after),"                   \
  " SUM((open_before > 0) - (open_after > 0)), COUNT(*) FROM kept_open_steps GROUP BY 1, 2, 3"
#define KORVA_DUE_YEARS_RECOMPUTED                                                                             \
  "SELECT " KORVA_YEAR("step_date") ", sale, due_date, SUM(open_before - open_after),"                          \
  " SUM((open_before > 0) - (open_after > 0)), COUNT(*) FROM kept_open_steps GROUP BY 1, 2, 3"
#define KORVA_BILLED_YEARS_RECOMPUTED                                                                          \
  "SELECT " KORVA_YEAR("voucher_date") ", party_ledger_id, kind, SUM(amount_paise), COUNT(*) FROM kept_bill_rows" \
  " GROUP BY 1, 2, 3"

inline constexpr std::string_view kKeptOpenPartyYearsRecomputed = KORVA_PARTY_YEARS_RECOMPUTED;
inline constexpr std::string_view kKeptOpenDueYearsRecomputed = KORVA_DUE_YEARS_RECOMPUTED;
inline constexpr std::string_view kKeptBilledYearsRecomputed = KORVA_BILLED_YEARS_RECOMPUTED;

inline constexpr std::string_view kC085KeptYearSums =
    "CREATE TABLE kept_open_party_years ("
    " step_year TEXT NOT NULL, party_ledger_id TEXT NOT NULL, sale INTEGER NOT NULL, open_change INTEGER NOT NULL,"
    " count_change INTEGER NOT NULL, step_count INTEGER NOT NULL, PRIMARY KEY (step_year, party_ledger_id, sale))"
    " WITHOUT ROWID;"
    "CREATE TABLE kept_open_due_years ("
    " step_year TEXT NOT NULL, sale INTEGER NOT NULL, due_date TEXT NOT NULL, open_change INTEGER NOT NULL,"
    " count_change INTEGER NOT NULL, step_count INTEGER NOT NULL, PRIMARY KEY (step_year, sale, due_date))"
    " WITHOUT ROWID;"
    "CREATE TABLE kept_billed_years ("
    " row_year TEXT NOT NULL, party_ledger_id TEXT NOT NULL, kind TEXT NOT NULL, amount_paise INTEGER NOT NULL,"
    " row_count INTEGER NOT NULL, PRIMARY KEY (row_year, party_ledger_id, kind)) WITHOUT ROWID;"
    "INSERT INTO kept_open_party_years (step_year, party_ledger_id, sale, open_change, count_change, step_count) "
    KORVA_PARTY_YEARS_RECOMPUTED ";"
    "INSERT INTO kept_open_due_years (step_year, sale, due_date, open_change, count_change, step_count) "
    KORVA_DUE_YEARS_RECOMPUTED ";"
    "INSERT INTO kept_billed_years (row_year, party_ledger_id, kind, amount_paise, row_count) "
    KORVA_BILLED_YEARS_RECOMPUTED ";"
    "CREATE TRIGGER open_step_years_insert AFTER INSERT ON kept_open_steps BEGIN "
        KORVA_PARTY_YEAR_ADD("NEW") KORVA_DUE_YEAR_ADD("NEW") " END;"
    "CREATE TRIGGER open_step_years_delete AFTER DELETE ON kept_open_steps BEGIN "
        KORVA_PARTY_YEAR_TAKE("OLD") KORVA_DUE_YEAR_TAKE("OLD") " END;"
    "CREATE TRIGGER open_step_years_update AFTER UPDATE ON kept_open_steps BEGIN "
        KORVA_PARTY_YEAR_TAKE("OLD") KORVA_DUE_YEAR_TAKE("OLD") KORVA_PARTY_YEAR_ADD("NEW")
        KORVA_DUE_YEAR_ADD("NEW") " END;"
    "CREATE TRIGGER billed_years_insert AFTER INSERT ON kept_bill_rows BEGIN "
        KORVA_BILLED_YEAR_ADD("NEW") " END;"
    "CREATE TRIGGER billed_years_delete AFTER DELETE ON kept_bill_rows BEGIN "
        KORVA_BILLED_YEAR_TAKE("OLD") " END;"
    "CREATE TRIGGER billed_years_update AFTER UPDATE ON kept_bill_rows BEGIN "
        KORVA_BILLED_YEAR_TAKE("OLD") KORVA_BILLED_YEAR_ADD("NEW") " END;";

#undef KORVA_YEAR
#undef KORVA_PARTY_YEAR_ADD
#undef KORVA_PARTY_YEAR_TAKE
#undef KORVA_DUE_YEAR_ADD
#undef KORVA_DUE_YEAR_TAKE
#undef KORVA_BILLED_YEAR_ADD
#undef KORVA_BILLED_YEAR_TAKE
#undef KORVA_PARTY_YEARS_RECOMPUTED
#undef KORVA_DUE_YEARS_RECOMPUTED
#undef KORVA_BILLED_YEARS_RECOMPUTED

}  // namespace korva::db::migrations
