// Company migration 89: what a party's ledger, bills and open bills come to,
// kept together per period.
//
// The receivables and payables as of a past date read, for every ledger, its
// posted debits and credits (kept per ledger and voucher type), its bills and
// settlements (kept per party and kind) and its open bills (kept per party
// and side), each as the kept sums of every date less the years, months and
// days after the date. Three sets of kept rows with a row per type, kind or
// side each: about thirty rows per party for a date a year and a half back,
// most of the call.
//
// kept_party_sums keeps the same figures side by side, a row per party (any
// ledger with a kept row of those tables) and period: `span` 0 every date
// (`period` ''), 1 a calendar year ('YYYY'), 2 a month ('YYYY-MM'). Its
// columns: the posted debits, credits and number of entries (of every voucher
// type); the bills and settlements by kind (kept_bill_rows' NS, NP, AS, AN,
// the rest as AO); the open amount and the number of open bills per side,
// the sums of every date as kept_party_open_bills holds them and a year's or
// month's as what its steps added (the negation of kept_open_party_years'
// and kept_open_party_months' changes), so a period's row is always what
// that period added; and `row_count`, the rows of the tables under it (their
// own counts added up), so a row goes when nothing is left under it. As of a
// date a party is then its row of every date, less its years after the
// date's year and its months after the date's month in that year, less the
// days' and steps' rows of the rest of its month: six rows a party for that
// date, whatever the types, kinds and sides.
//
// Triggers on the nine kept tables it adds up (kept_ledger_totals, _years,
// _months; kept_party_billed, kept_billed_years, _months;
// kept_party_open_bills, kept_open_party_years, _months) keep it: a row
// written adds its figures, a row removed takes them off, a row changed adds
// the difference (or, if its key changed, takes the old row off and adds the
// new). So it follows whatever writes those tables, inside the statement
// that writes them.
//
// Derived data: compared with a recomputation (the nine tables added up) and
// rebuilt after them with the other kept tables (kept_balances.h). Included
// by company.cpp, which holds the one ordered list, and by kept_balances.cpp.
#pragma once

#include <string_view>

namespace korva::db::migrations {

#define KORVA_SUMS_KEY "span, period, party_ledger_id"
#define KORVA_SUMS_FIGURES                                                                                    \
  "debit_paise, credit_paise, entry_count, sale_bills, purchase_bills, sale_settlements, other_settlements,"  \
  " opening_settlements, sale_open, sale_open_count, purchase_open, purchase_open_count, row_count"
#define KORVA_SUMS_NEGATED                                                                                    \
  "-debit_paise, -credit_paise, -entry_count, -sale_bills, -purchase_bills, -sale_settlements,"               \
  " -other_settlements, -opening_settlements, -sale_open, -sale_open_count, -purchase_open,"                  \
  " -purchase_open_count, -row_count"
#define KORVA_SUMS_CHANGE                                                                                     \
  "n.debit_paise - o.debit_paise, n.credit_paise - o.credit_paise, n.entry_count - o.entry_count,"            \
  " n.sale_bills - o.sale_bills, n.purchase_bills - o.purchase_bills,"                                        \
  " n.sale_settlements - o.sale_settlements, n.other_settlements - o.other_settlements,"                      \
  " n.opening_settlements - o.opening_settlements, n.sale_open - o.sale_open,"                                \
  " n.sale_open_count - o.sale_open_count, n.purchase_open - o.purchase_open,"                                \
  " n.purchase_open_count - o.purchase_open_count, n.row_count - o.row_count"
#define KORVA_SUMS_ADD_EXCLUDED                                                                               \
  "debit_paise = debit_paise + excluded.debit_paise, credit_paise = credit_paise + excluded.credit_paise,"    \
  " entry_count = entry_count + excluded.entry_count, sale_bills = sale_bills + excluded.sale_bills,"         \
  " purchase_bills = purchase_bills + excluded.purchase_bills,"                                               \
  " sale_settlements = sale_settlements + excluded.sale_settlements,"                                         \
  " other_settlements = other_settlements + excluded.other_settlements,"                                      \
  " opening_settlements = opening_settlements + excluded.opening_settlements,"                                \
  " sale_open = sale_open + excluded.sale_open, sale_open_count = sale_open_count + excluded.sale_open_count," \
  " purchase_open = purchase_open + excluded.purchase_open,"                                                  \
  " purchase_open_count = purchase_open_count + excluded.purchase_open_count,"                                \
  " row_count = row_count + excluded.row_count"

// Each kept table's row ROW as the figures of kept_party_sums, named as its
// columns.
#define KORVA_POSTED_FIGURES(ROW)                                                                             \
  ROW ".debit_paise AS debit_paise, " ROW ".credit_paise AS credit_paise, " ROW ".entry_count AS entry_count," \
  " 0 AS sale_bills, 0 AS purchase_bills, 0 AS sale_settlements, 0 AS other_settlements,"                     \
  " 0 AS opening_settlements, 0 AS sale_open, 0 AS sale_open_count, 0 AS purchase_open,"                      \
  " 0 AS purchase_open_count, " ROW ".entry_count AS row_count"
#define KORVA_BILLED_FIGURES(ROW)                                                                             \
  "0 AS debit_paise, 0 AS credit_paise, 0 AS entry_count,"                                                    \
  " CASE " ROW ".kind WHEN 'NS' THEN " ROW ".amount_paise ELSE 0 END AS sale_bills,"                           \
  " CASE " ROW ".kind WHEN 'NP' THEN " ROW ".amount_paise ELSE 0 END AS purchase_bills,"                       \
  " CASE " ROW ".kind WHEN 'AS' THEN " ROW ".amount_paise ELSE 0 END AS sale_settlements,"                     \
  " CASE " ROW ".kind WHEN 'AN' THEN " ROW ".amount_paise ELSE 0 END AS other_settlements,"                    \
  " CASE WHEN " ROW ".kind IN ('NS', 'NP', 'AS', 'AN') THEN 0 ELSE " ROW ".amount_paise END"                  \
  " AS opening_settlements, 0 AS sale_open, 0 AS sale_open_count, 0 AS purchase_open,"                        \
  " 0 AS purchase_open_count, " ROW ".row_count AS row_count"
#define KORVA_OPEN_FIGURES(ROW, OPEN, COUNT, ROWS)                                                            \
  "0 AS debit_paise, 0 AS credit_paise, 0 AS entry_count, 0 AS sale_bills, 0 AS purchase_bills,"              \
  " 0 AS sale_settlements, 0 AS other_settlements, 0 AS opening_settlements,"                                 \
  " CASE WHEN " ROW ".sale <> 0 THEN " OPEN " ELSE 0 END AS sale_open,"                                        \
  " CASE WHEN " ROW ".sale <> 0 THEN " COUNT " ELSE 0 END AS sale_open_count,"                                 \
  " CASE WHEN " ROW ".sale <> 0 THEN 0 ELSE " OPEN " END AS purchase_open,"                                    \
  " CASE WHEN " ROW ".sale <> 0 THEN 0 ELSE " COUNT " END AS purchase_open_count, " ROWS " AS row_count"
#define KORVA_OPEN_TOTAL_FIGURES(ROW) \
  KORVA_OPEN_FIGURES(ROW, ROW ".open_paise", ROW ".bill_count", ROW ".bill_count")
// A period's steps took open_change off and closed count_change bills:
// they added the negation.
#define KORVA_OPEN_CHANGE_FIGURES(ROW) \
  KORVA_OPEN_FIGURES(ROW, "-" ROW ".open_change", "-" ROW ".count_change", ROW ".step_count")

// The period of each kept table's row ROW.
#define KORVA_EVERY_DATE(ROW) "''"
#define KORVA_LEDGER_YEAR(ROW) ROW ".year"
#define KORVA_LEDGER_MONTH(ROW) ROW ".month"
#define KORVA_BILLED_YEAR(ROW) ROW ".row_year"
#define KORVA_BILLED_MONTH(ROW) ROW ".row_month"
#define KORVA_STEP_YEAR(ROW) ROW ".step_year"
#define KORVA_STEP_MONTH(ROW) ROW ".step_month"

// Adds the figures the SELECT gives (key, then figures) to their rows.
#define KORVA_SUMS_ADD(SELECT)                                                                                \
  "INSERT INTO kept_party_sums (" KORVA_SUMS_KEY ", " KORVA_SUMS_FIGURES ") " SELECT                          \
  " WHERE true ON CONFLICT (" KORVA_SUMS_KEY ") DO UPDATE SET " KORVA_SUMS_ADD_EXCLUDED ";"
#define KORVA_SUMS_DROP_EMPTY(SPAN, PERIOD, PARTY)                                                           \
  "DELETE FROM kept_party_sums WHERE row_count = 0 AND span = " SPAN " AND period = " PERIOD                  \
  " AND party_ledger_id = " PARTY ";"
#define KORVA_SUMS_TAKE_OLD(SPAN, PERIOD_OF, PARTY, FIGURES_OF)                                               \
  KORVA_SUMS_ADD("SELECT " SPAN ", " PERIOD_OF("OLD") ", OLD." PARTY ", " KORVA_SUMS_NEGATED                  \
                 " FROM (SELECT " FIGURES_OF("OLD") ")")                                                     \
  KORVA_SUMS_DROP_EMPTY(SPAN, PERIOD_OF("OLD"), "OLD." PARTY)
#define KORVA_SUMS_ADD_NEW(SPAN, PERIOD_OF, PARTY, FIGURES_OF)                                                \
  KORVA_SUMS_ADD("SELECT " SPAN ", " PERIOD_OF("NEW") ", NEW." PARTY ", " KORVA_SUMS_FIGURES                  \
                 " FROM (SELECT " FIGURES_OF("NEW") ")")

// The triggers that keep kept_party_sums in step with the kept table TABLE:
// its rows are of span SPAN, their period PERIOD_OF, their party the column
// PARTY, their figures FIGURES_OF and their count of rows under them the
// column ROWS. A row changed in place adds the difference; only when its
// count falls (the common change, a posting, adds) can the sums' row be
// left empty, so only then is that looked for.
#define KORVA_SUMS_SAME_KEY(PERIOD_OF, PARTY) PERIOD_OF("OLD") " IS " PERIOD_OF("NEW") " AND OLD." PARTY " IS NEW." PARTY
#define KORVA_SUMS_ADD_CHANGE(SPAN, PERIOD_OF, PARTY, FIGURES_OF)                                             \
  KORVA_SUMS_ADD("SELECT " SPAN ", " PERIOD_OF("NEW") ", NEW." PARTY ", " KORVA_SUMS_CHANGE                   \
                 " FROM (SELECT " FIGURES_OF("NEW") ") n, (SELECT " FIGURES_OF("OLD") ") o")
#define KORVA_SUMS_TRIGGERS(TABLE, SPAN, PERIOD_OF, PARTY, FIGURES_OF, ROWS)                                  \
  "CREATE TRIGGER party_sums_" TABLE "_insert AFTER INSERT ON " TABLE " BEGIN "                              \
  KORVA_SUMS_ADD_NEW(SPAN, PERIOD_OF, PARTY, FIGURES_OF) " END;"                                              \
  "CREATE TRIGGER party_sums_" TABLE "_delete AFTER DELETE ON " TABLE " BEGIN "                              \
  KORVA_SUMS_TAKE_OLD(SPAN, PERIOD_OF, PARTY, FIGURES_OF) " END;"                                             \
  "CREATE TRIGGER party_sums_" TABLE "_grow AFTER UPDATE ON " TABLE                                           \
  " WHEN " KORVA_SUMS_SAME_KEY(PERIOD_OF, PARTY) " AND NEW." ROWS " >= OLD." ROWS " BEGIN "                   \
  KORVA_SUMS_ADD_CHANGE(SPAN, PERIOD_OF, PARTY, FIGURES_OF) " END;"                                           \
  "CREATE TRIGGER party_sums_" TABLE "_shrink AFTER UPDATE ON " TABLE                                         \
  " WHEN " KORVA_SUMS_SAME_KEY(PERIOD_OF, PARTY) " AND NEW." ROWS " < OLD." ROWS " BEGIN "                    \
  KORVA_SUMS_ADD_CHANGE(SPAN, PERIOD_OF, PARTY, FIGURES_OF)                                                   \
  KORVA_SUMS_DROP_EMPTY(SPAN, PERIOD_OF("NEW"), "NEW." PARTY) " END;"                                         \
  "CREATE TRIGGER party_sums_" TABLE "_move AFTER UPDATE ON " TABLE                                           \
  " WHEN NOT (" KORVA_SUMS_SAME_KEY(PERIOD_OF, PARTY) ") BEGIN "                                              \
  KORVA_SUMS_TAKE_OLD(SPAN, PERIOD_OF, PARTY, FIGURES_OF)                                                     \
  KORVA_SUMS_ADD_NEW(SPAN, PERIOD_OF, PARTY, FIGURES_OF) " END;"

// The rows of the kept table TABLE as kept_party_sums' rows, unsummed.
#define KORVA_SUMS_OF(TABLE, SPAN, PERIOD_OF, PARTY, FIGURES_OF, ROWS)                                        \
  "SELECT " SPAN " AS span, " PERIOD_OF("t") " AS period, t." PARTY " AS party_ledger_id, " FIGURES_OF("t")   \
  " FROM " TABLE " t"

// Each kept table it adds up, as the arguments of the two macros above.
#define KORVA_SUMS_SOURCES(EACH, BETWEEN)                                                                     \
  EACH("kept_ledger_totals", "0", KORVA_EVERY_DATE, "ledger_id", KORVA_POSTED_FIGURES, "entry_count")         \
  BETWEEN EACH("kept_ledger_years", "1", KORVA_LEDGER_YEAR, "ledger_id", KORVA_POSTED_FIGURES, "entry_count") \
  BETWEEN EACH("kept_ledger_months", "2", KORVA_LEDGER_MONTH, "ledger_id", KORVA_POSTED_FIGURES,              \
               "entry_count")                                                                                 \
  BETWEEN EACH("kept_party_billed", "0", KORVA_EVERY_DATE, "party_ledger_id", KORVA_BILLED_FIGURES,           \
               "row_count")                                                                                   \
  BETWEEN EACH("kept_billed_years", "1", KORVA_BILLED_YEAR, "party_ledger_id", KORVA_BILLED_FIGURES,          \
               "row_count")                                                                                   \
  BETWEEN EACH("kept_billed_months", "2", KORVA_BILLED_MONTH, "party_ledger_id", KORVA_BILLED_FIGURES,        \
               "row_count")                                                                                   \
  BETWEEN EACH("kept_party_open_bills", "0", KORVA_EVERY_DATE, "party_ledger_id", KORVA_OPEN_TOTAL_FIGURES,   \
               "bill_count")                                                                                  \
  BETWEEN EACH("kept_open_party_years", "1", KORVA_STEP_YEAR, "party_ledger_id", KORVA_OPEN_CHANGE_FIGURES,   \
               "step_count")                                                                                  \
  BETWEEN EACH("kept_open_party_months", "2", KORVA_STEP_MONTH, "party_ledger_id", KORVA_OPEN_CHANGE_FIGURES, \
               "step_count")

// What kept_party_sums must equal: the nine tables added up.
#define KORVA_PARTY_SUMS_RECOMPUTED                                                                           \
  "SELECT " KORVA_SUMS_KEY ", SUM(debit_paise), SUM(credit_paise), SUM(entry_count), SUM(sale_bills),"        \
  " SUM(purchase_bills), SUM(sale_settlements), SUM(other_settlements), SUM(opening_settlements),"            \
  " SUM(sale_open), SUM(sale_open_count), SUM(purchase_open), SUM(purchase_open_count), SUM(row_count)"       \
  " FROM (" KORVA_SUMS_SOURCES(KORVA_SUMS_OF, " UNION ALL ") ") GROUP BY 1, 2, 3"

inline constexpr std::string_view kKeptPartySumsRecomputed = KORVA_PARTY_SUMS_RECOMPUTED;

inline constexpr std::string_view kC089KeptPartySums =
    "CREATE TABLE kept_party_sums ("
    " span INTEGER NOT NULL, period TEXT NOT NULL, party_ledger_id TEXT NOT NULL,"
    " debit_paise INTEGER NOT NULL, credit_paise INTEGER NOT NULL, entry_count INTEGER NOT NULL,"
    " sale_bills INTEGER NOT NULL, purchase_bills INTEGER NOT NULL, sale_settlements INTEGER NOT NULL,"
    " other_settlements INTEGER NOT NULL, opening_settlements INTEGER NOT NULL,"
    " sale_open INTEGER NOT NULL, sale_open_count INTEGER NOT NULL,"
    " purchase_open INTEGER NOT NULL, purchase_open_count INTEGER NOT NULL, row_count INTEGER NOT NULL,"
    " PRIMARY KEY (span, period, party_ledger_id)) WITHOUT ROWID;"
    "INSERT INTO kept_party_sums (" KORVA_SUMS_KEY ", " KORVA_SUMS_FIGURES ") " KORVA_PARTY_SUMS_RECOMPUTED ";"
    KORVA_SUMS_SOURCES(KORVA_SUMS_TRIGGERS, "");

#undef KORVA_SUMS_KEY
#undef KORVA_SUMS_FIGURES
#undef KORVA_SUMS_NEGATED
#undef KORVA_SUMS_CHANGE
#undef KORVA_SUMS_ADD_EXCLUDED
#undef KORVA_POSTED_FIGURES
#undef KORVA_BILLED_FIGURES
#undef KORVA_OPEN_FIGURES
#undef KORVA_OPEN_TOTAL_FIGURES
#undef KORVA_OPEN_CHANGE_FIGURES
#undef KORVA_EVERY_DATE
#undef KORVA_LEDGER_YEAR
#undef KORVA_LEDGER_MONTH
#undef KORVA_BILLED_YEAR
#undef KORVA_BILLED_MONTH
#undef KORVA_STEP_YEAR
#undef KORVA_STEP_MONTH
#undef KORVA_SUMS_ADD
#undef KORVA_SUMS_DROP_EMPTY
#undef KORVA_SUMS_TAKE_OLD
#undef KORVA_SUMS_ADD_NEW
#undef KORVA_SUMS_SAME_KEY
#undef KORVA_SUMS_ADD_CHANGE
#undef KORVA_SUMS_TRIGGERS
#undef KORVA_SUMS_OF
#undef KORVA_SUMS_SOURCES
#undef KORVA_PARTY_SUMS_RECOMPUTED

}  // namespace korva::db::migrations
