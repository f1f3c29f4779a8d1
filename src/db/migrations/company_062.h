// Company migration 62: the open bills kept per side and due date, and
// reachable in the pages' order.
//
// kept_open_due adds up the open bills of kept_open_bills (those with more
// than their settled amount) per side (`sale`) and due date: their open
// amount and their number. The receivables and payables pages age their
// totals from it, a row per due date, instead of from every open bill. A bill
// without a due date counts under the empty text, which ages as a date that
// is not one. Triggers on kept_open_bills keep it, so it follows whatever
// keeps the bills.
//
// Two indexes over the open bills: one in the pages' order (side, bill date,
// party, bill), covering what a page shows, so a page reads its own rows from
// its cursor on; one by party, side and due date, so the bills of a party
// whose rows are worked out whole, and whether a party has a bill due before
// a day, are found without a walk over the others.
//
// Derived data: compared with a recomputation and rebuilt with the other
// kept tables (kept_balances.h). Included by company.cpp, which holds the one
// ordered list, and by kept_balances.cpp.
#pragma once

#include <string_view>

namespace korva::db::migrations {

#define KORVA_OPEN_DUE_ADD(ROW)                                                                                 \
  "INSERT INTO kept_open_due (sale, due_date, open_paise, bill_count)"                                         \
  " SELECT " ROW ".sale, COALESCE(" ROW ".due_date, ''), " ROW ".amount_paise - " ROW ".settled_paise, 1"      \
  " WHERE " ROW ".amount_paise > " ROW ".settled_paise"                                                        \
  " ON CONFLICT (sale, due_date) DO UPDATE SET open_paise = open_paise + excluded.open_paise,"                  \
  " bill_count = bill_count + 1;"
#define KORVA_OPEN_DUE_TAKE(ROW)                                                                                \
  "UPDATE kept_open_due SET open_paise = open_paise - (" ROW ".amount_paise - " ROW ".settled_paise),"          \
  " bill_count = bill_count - 1"                                                                                \
  " WHERE sale = " ROW ".sale AND due_date = COALESCE(" ROW ".due_date, '')"                                    \
  " AND " ROW ".amount_paise > " ROW ".settled_paise;"                                                          \
  "DELETE FROM kept_open_due WHERE bill_count = 0 AND sale = " ROW ".sale"                                      \
  " AND due_date = COALESCE(" ROW ".due_date, '');"

// What the due-date sums must equal: the open bills added up.
#define KORVA_OPEN_DUE_RECOMPUTED                                                                               \
  "SELECT sale, COALESCE(due_date, ''), SUM(amount_paise - settled_paise), COUNT(*) FROM kept_open_bills"      \
  " WHERE amount_paise > settled_paise GROUP BY 1, 2"

inline constexpr std::string_view kKeptOpenDueRecomputed = KORVA_OPEN_DUE_RECOMPUTED;

// Refills the sums from the kept bills (which are rebuilt first: their
// emptying and refilling go through the triggers too, so this only makes the
// sums exact whatever they held).
inline constexpr std::string_view kKeptOpenDueRebuild =
    "DELETE FROM kept_open_due;"
    " INSERT INTO kept_open_due (sale, due_date, open_paise, bill_count) " KORVA_OPEN_DUE_RECOMPUTED ";";

inline constexpr std::string_view kC062KeptOpenDue =
    "CREATE TABLE kept_open_due ("
    " sale INTEGER NOT NULL, due_date TEXT NOT NULL, open_paise INTEGER NOT NULL, bill_count INTEGER NOT NULL,"
    " PRIMARY KEY (sale, due_date)) WITHOUT ROWID;"
    "CREATE INDEX idx_kept_open_bills_page ON kept_open_bills (sale, bill_date, party_ledger_id, bill_id,"
    " last_date, bill_reference, due_date, amount_paise, settled_paise) WHERE amount_paise > settled_paise;"
    "CREATE INDEX idx_kept_open_bills_party_due ON kept_open_bills (party_ledger_id, sale, due_date, last_date)"
    " WHERE amount_paise > settled_paise;"
    "CREATE TRIGGER open_due_insert AFTER INSERT ON kept_open_bills BEGIN " KORVA_OPEN_DUE_ADD("NEW") " END;"
    "CREATE TRIGGER open_due_delete AFTER DELETE ON kept_open_bills BEGIN " KORVA_OPEN_DUE_TAKE("OLD") " END;"
    "CREATE TRIGGER open_due_update AFTER UPDATE ON kept_open_bills BEGIN "
        KORVA_OPEN_DUE_TAKE("OLD") KORVA_OPEN_DUE_ADD("NEW") " END;"
    "INSERT INTO kept_open_due (sale, due_date, open_paise, bill_count) " KORVA_OPEN_DUE_RECOMPUTED ";";

#undef KORVA_OPEN_DUE_ADD
#undef KORVA_OPEN_DUE_TAKE
#undef KORVA_OPEN_DUE_RECOMPUTED

}  // namespace korva::db::migrations
