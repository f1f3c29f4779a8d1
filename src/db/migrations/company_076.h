// Company migration 76: the kept bill rows added up by month, and the open
// bills' later steps indexed by side and bill date.
//
// As of a past date the receivables and payables take back what changed
// after it. Two of their reads followed the length of the book rather than
// the number of parties:
//
// - A party's bills and settlements as of a date were its kept sums
//   (kept_party_billed) less every bill row dated after the date, read one by
//   one. kept_billed_months now keeps the rows added up per month of their
//   voucher's date, party and kind, so a date reads the months after its own
//   from their sums and only its own month's rows, as the open bills' steps
//   are read from kept_open_party_months. Triggers on kept_bill_rows keep the
//   sums, so they follow whatever writes the rows.
// - A page's bills that changed after the date were found by walking every
//   step dated after it and keeping those of the page's bill dates.
//   idx_kept_open_steps_later holds the steps that follow an earlier one of
//   their bill (those with a prev_date: the only ones that can show a bill as
//   it stood before a later change) by side and bill date, so a page reads
//   the steps of its own dates. A new bill's one step has no prev_date, so
//   writing a bill writes nothing into it; a settlement dated after its bill
//   writes one entry.
//
// Derived data: compared with a recomputation and rebuilt with the other
// kept tables (kept_balances.h). Included by company.cpp, which holds the one
// ordered list, and by kept_balances.cpp.
#pragma once

#include <string_view>

namespace korva::db::migrations {

// The month of a bill row's date, as the open bills' steps' months are.
#define KORVA_ROW_MONTH(ROW) "substr(" ROW ".voucher_date, 1, 7)"

#define KORVA_BILLED_MONTH_ADD(ROW)                                                                           \
  "INSERT INTO kept_billed_months (row_month, party_ledger_id, kind, amount_paise, row_count)"                \
  " VALUES (" KORVA_ROW_MONTH(ROW) ", " ROW ".party_ledger_id, " ROW ".kind, " ROW ".amount_paise, 1)"         \
  " ON CONFLICT (row_month, party_ledger_id, kind) DO UPDATE SET amount_paise = amount_paise +"                \
  " excluded.amount_paise, row_count = row_count + 1;"
#define KORVA_BILLED_MONTH_TAKE(ROW)                                                                          \
  "UPDATE kept_billed_months SET amount_paise = amount_paise - " ROW ".amount_paise, row_count = row_count - 1" \
  " WHERE row_month = " KORVA_ROW_MONTH(ROW) " AND party_ledger_id = " ROW ".party_ledger_id"                  \
  " AND kind = " ROW ".kind;"                                                                                 \
  "DELETE FROM kept_billed_months WHERE row_count = 0 AND row_month = " KORVA_ROW_MONTH(ROW)                  \
  " AND party_ledger_id = " ROW ".party_ledger_id AND kind = " ROW ".kind;"

// What the month sums must equal: the bill rows added up.
#define KORVA_BILLED_MONTHS_RECOMPUTED                                                                        \
  "SELECT substr(voucher_date, 1, 7), party_ledger_id, kind, SUM(amount_paise), COUNT(*) FROM kept_bill_rows" \
  " GROUP BY 1, 2, 3"

inline constexpr std::string_view kKeptBilledMonthsRecomputed = KORVA_BILLED_MONTHS_RECOMPUTED;

inline constexpr std::string_view kC076KeptBilledMonths =
    "CREATE TABLE kept_billed_months ("
    " row_month TEXT NOT NULL, party_ledger_id TEXT NOT NULL, kind TEXT NOT NULL, amount_paise INTEGER NOT NULL,"
    " row_count INTEGER NOT NULL, PRIMARY KEY (row_month, party_ledger_id, kind)) WITHOUT ROWID;"
    "INSERT INTO kept_billed_months (row_month, party_ledger_id, kind, amount_paise, row_count) "
    KORVA_BILLED_MONTHS_RECOMPUTED ";"
    "CREATE TRIGGER billed_months_insert AFTER INSERT ON kept_bill_rows BEGIN "
        KORVA_BILLED_MONTH_ADD("NEW") " END;"
    "CREATE TRIGGER billed_months_delete AFTER DELETE ON kept_bill_rows BEGIN "
        KORVA_BILLED_MONTH_TAKE("OLD") " END;"
    "CREATE TRIGGER billed_months_update AFTER UPDATE ON kept_bill_rows BEGIN "
        KORVA_BILLED_MONTH_TAKE("OLD") KORVA_BILLED_MONTH_ADD("NEW") " END;"
    // With all a page's read of them reads; the bill's id is the table's key.
    "CREATE INDEX idx_kept_open_steps_later ON kept_open_steps (sale, bill_date, step_date, prev_date,"
    " open_before) WHERE prev_date IS NOT NULL;";

#undef KORVA_ROW_MONTH
#undef KORVA_BILLED_MONTH_ADD
#undef KORVA_BILLED_MONTH_TAKE
#undef KORVA_BILLED_MONTHS_RECOMPUTED

}  // namespace korva::db::migrations
