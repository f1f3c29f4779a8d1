// Company migration 58: the party bills' open amounts kept as they are written.
//
// kept_open_bills holds a row per bill of a sales or purchase voucher (a
// NEW_REF row of bill_allocations whose voucher is of either type): its
// party, side (`sale`), reference, dates and amount, what the rows pointing
// to it through against_bill_id have settled of it (those whose voucher
// exists, of any date), and the last date any of that happened (the bill's
// own date or its latest settlement's). The bill's row id goes with it, so
// its readers keep the order the bills were written in within a day.
//
// The open amount as of a date is then the kept one for every bill whose last
// date is on or before it (as of today, nearly every bill): only the bills
// with a later date are read again from their settlements. The open bills are
// reachable in bill-date order through a covering partial index, so a reader
// of the open bills reads no settled bill and probes no voucher.
// kept_party_open_bills adds them up per party and side (their open amount
// and their number), so the totals of a side read a row per party.
//
// kept_bill_rows holds, per row of bill_allocations that bills a party or
// settles one of its bills, what the row counts for: `kind` NS or NP, a bill
// of a sales or purchase voucher; AS or AN, a settlement of a bill of a sales
// voucher or of any other; AO, a settlement of the party's opening bill. The
// date is the row's voucher's; a row whose voucher or bill is missing, or of
// another kind, has none. kept_party_billed adds them up per party and kind:
// what a party's bills and settlements come to as of a date is then its sums
// less its rows dated after it, instead of every row of the party.
//
// Triggers on bill_allocations (a bill or a settlement written, changed or
// removed) and on vouchers (a voucher's type, date or id changed, a voucher
// written or removed) compute the affected bills again from the rows behind
// them, inside the statement that writes, whoever writes; the party sums
// follow the bill rows through their own triggers. Derived data: never
// exported, compared with a recomputation by the integrity scan and rebuilt
// with the other kept tables (kept_balances.h).
//
// Included by company.cpp, which holds the one ordered list, and by
// kept_balances.cpp, which checks and rebuilds the rows with the same
// statements. KORVA_OPEN_BILLS_REFRESH, KORVA_BILL_ROWS_REFRESH and
// KORVA_ROW_AND_SETTLEMENTS (and the forms under them) stay defined for the
// triggers of company migration 78.
#pragma once

#include <string_view>

namespace korva::db::migrations {

#define KORVA_OPEN_BILL_COLUMNS                                                                               \
  "bill_id, bill_rowid, party_ledger_id, sale, bill_reference, bill_date, due_date, amount_paise, settled_paise," \
  " last_date"

// The kept row of every bill that CONDITION (on b, the bill, and v, its
// voucher) keeps, from the rows behind it.
#define KORVA_OPEN_BILL_FACTS(CONDITION)                                                                      \
  "SELECT b.id, b.rowid, b.party_ledger_id, v.voucher_type = 'SALES', b.bill_reference, b.bill_date,"          \
  " b.due_date, b.amount_paise,"                                                                              \
  " (SELECT COALESCE(SUM(s.amount_paise), 0) FROM bill_allocations s JOIN vouchers sv"                        \
  " ON sv.id = s.source_voucher_id WHERE s.against_bill_id = b.id),"                                          \
  " max(b.bill_date, COALESCE((SELECT MAX(sv.voucher_date) FROM bill_allocations s JOIN vouchers sv"          \
  " ON sv.id = s.source_voucher_id WHERE s.against_bill_id = b.id), b.bill_date))"                           \
  " FROM bill_allocations b JOIN vouchers v ON v.id = b.source_voucher_id"                                    \
  " WHERE b.reference_type = 'NEW_REF' AND v.voucher_type IN ('SALES', 'PURCHASE') AND " CONDITION

// Computes again the kept rows of the bills whose ids the SET selects.
#define KORVA_OPEN_BILLS_REFRESH(SET)                                                                         \
  "DELETE FROM kept_open_bills WHERE bill_id IN (" SET ");"                                                   \
  "INSERT INTO kept_open_bills (" KORVA_OPEN_BILL_COLUMNS ") " KORVA_OPEN_BILL_FACTS("b.id IN (" SET ")") ";"

// The bills a voucher opened and the bills its rows settle.
#define KORVA_BILLS_OF_VOUCHER(ID)                                                                            \
  "SELECT id FROM bill_allocations WHERE source_voucher_id = " ID                                             \
  " UNION ALL SELECT against_bill_id FROM bill_allocations WHERE source_voucher_id = " ID

// The kept row of every bill_allocations row that CONDITION (on b) keeps.
#define KORVA_BILL_ROW_FACTS(CONDITION)                                                                       \
  "SELECT * FROM (SELECT b.id AS row_id, b.party_ledger_id,"                                                  \
  " CASE b.reference_type WHEN 'NEW_REF' THEN CASE bv.voucher_type WHEN 'SALES' THEN 'NS'"                    \
  " WHEN 'PURCHASE' THEN 'NP' END"                                                                            \
  " WHEN 'AGAINST_REF' THEN CASE WHEN b.against_bill_id IS NULL THEN 'AO' ELSE (SELECT CASE WHEN"               \
  " tv.voucher_type = 'SALES' THEN 'AS' ELSE 'AN' END FROM bill_allocations t JOIN vouchers tv"                \
  " ON tv.id = t.source_voucher_id WHERE t.id = b.against_bill_id) END END AS kind,"                          \
  " b.amount_paise, bv.voucher_date"                                                                          \
  " FROM bill_allocations b JOIN vouchers bv ON bv.id = b.source_voucher_id WHERE " CONDITION ")"             \
  " WHERE kind IS NOT NULL"

// Computes again the kept rows of the bill_allocations rows the SET selects.
#define KORVA_BILL_ROWS_REFRESH(SET)                                                                          \
  "DELETE FROM kept_bill_rows WHERE row_id IN (" SET ");"                                                     \
  "INSERT INTO kept_bill_rows (row_id, party_ledger_id, kind, amount_paise, voucher_date) "                   \
  KORVA_BILL_ROW_FACTS("b.id IN (" SET ")") ";"

// A row and the rows settling it: what it is decides what they count for.
#define KORVA_ROW_AND_SETTLEMENTS(ID) \
  "SELECT " ID " UNION ALL SELECT id FROM bill_allocations WHERE against_bill_id = " ID

// A voucher's rows and the rows settling them.
#define KORVA_ROWS_OF_VOUCHER(ID)                                                                             \
  "SELECT id FROM bill_allocations WHERE source_voucher_id = " ID                                             \
  " UNION ALL SELECT id FROM bill_allocations WHERE against_bill_id IN"                                           \
  " (SELECT id FROM bill_allocations WHERE source_voucher_id = " ID ")"

// Whether any row names the voucher: a voucher written or removed by the
// engine has none when its own triggers run (its rows come after it and go
// before it), so those triggers cost a look-up.
#define KORVA_VOUCHER_HAS_ROWS(ID) "EXISTS (SELECT 1 FROM bill_allocations WHERE source_voucher_id = " ID ")"

#define KORVA_PARTY_BILLED_ADD(ROW)                                                                           \
  "INSERT INTO kept_party_billed (party_ledger_id, kind, amount_paise, row_count)"                            \
  " VALUES (" ROW ".party_ledger_id, " ROW ".kind, " ROW ".amount_paise, 1)"                                  \
  " ON CONFLICT (party_ledger_id, kind) DO UPDATE SET amount_paise = amount_paise + excluded.amount_paise,"   \
  " row_count = row_count + 1;"
#define KORVA_PARTY_BILLED_TAKE(ROW)                                                                          \
  "UPDATE kept_party_billed SET amount_paise = amount_paise - " ROW ".amount_paise, row_count = row_count - 1" \
  " WHERE party_ledger_id = " ROW ".party_ledger_id AND kind = " ROW ".kind;"                                 \
  "DELETE FROM kept_party_billed WHERE row_count = 0 AND party_ledger_id = " ROW ".party_ledger_id"           \
  " AND kind = " ROW ".kind;"

#define KORVA_PARTY_OPEN_ADD(ROW)                                                                             \
  "INSERT INTO kept_party_open_bills (party_ledger_id, sale, open_paise, bill_count)"                         \
  " SELECT " ROW ".party_ledger_id, " ROW ".sale, " ROW ".amount_paise - " ROW ".settled_paise, 1"           \
  " WHERE " ROW ".amount_paise > " ROW ".settled_paise"                                                       \
  " ON CONFLICT (party_ledger_id, sale) DO UPDATE SET open_paise = open_paise + excluded.open_paise,"         \
  " bill_count = bill_count + 1;"
#define KORVA_PARTY_OPEN_TAKE(ROW)                                                                            \
  "UPDATE kept_party_open_bills SET open_paise = open_paise - (" ROW ".amount_paise - " ROW ".settled_paise)," \
  " bill_count = bill_count - 1"                                                                              \
  " WHERE party_ledger_id = " ROW ".party_ledger_id AND sale = " ROW ".sale"                                  \
  " AND " ROW ".amount_paise > " ROW ".settled_paise;"                                                        \
  "DELETE FROM kept_party_open_bills WHERE bill_count = 0 AND party_ledger_id = " ROW ".party_ledger_id"       \
  " AND sale = " ROW ".sale;"

// What the party sums must equal: the open bill rows added up.
#define KORVA_PARTY_OPEN_RECOMPUTED                                                                           \
  "SELECT party_ledger_id, sale, SUM(amount_paise - settled_paise), COUNT(*) FROM kept_open_bills"            \
  " WHERE amount_paise > settled_paise GROUP BY 1, 2"

#define KORVA_PARTY_BILLED_RECOMPUTED \
  "SELECT party_ledger_id, kind, SUM(amount_paise), COUNT(*) FROM kept_bill_rows GROUP BY 1, 2"

inline constexpr std::string_view kKeptOpenBillsRecomputed = KORVA_OPEN_BILL_FACTS("1");
inline constexpr std::string_view kKeptPartyOpenBillsRecomputed = KORVA_PARTY_OPEN_RECOMPUTED;
inline constexpr std::string_view kKeptBillRowsRecomputed = KORVA_BILL_ROW_FACTS("1");
inline constexpr std::string_view kKeptPartyBilledRecomputed = KORVA_PARTY_BILLED_RECOMPUTED;

// Empties and refills the bill and row tables, and the party sums through
// their triggers.
inline constexpr std::string_view kKeptOpenBillsRebuild =
    "DELETE FROM kept_party_open_bills; DELETE FROM kept_open_bills;"
    " DELETE FROM kept_party_billed; DELETE FROM kept_bill_rows;"
    " INSERT INTO kept_open_bills (" KORVA_OPEN_BILL_COLUMNS ") " KORVA_OPEN_BILL_FACTS("1") ";"
    " INSERT INTO kept_bill_rows (row_id, party_ledger_id, kind, amount_paise, voucher_date) "
    KORVA_BILL_ROW_FACTS("1") ";";

inline constexpr std::string_view kC058KeptOpenBills =
    "CREATE TABLE kept_open_bills ("
    " bill_id TEXT NOT NULL PRIMARY KEY, bill_rowid INTEGER NOT NULL, party_ledger_id TEXT NOT NULL,"
    " sale INTEGER NOT NULL, bill_reference TEXT NOT NULL, bill_date TEXT, due_date TEXT,"
    " amount_paise INTEGER NOT NULL, settled_paise INTEGER NOT NULL, last_date TEXT) WITHOUT ROWID;"
    // The open bills in the order their readers list them, with all they read.
    "CREATE INDEX idx_kept_open_bills_open ON kept_open_bills (bill_date, bill_rowid, last_date, party_ledger_id,"
    " sale, bill_reference, due_date, amount_paise, settled_paise) WHERE amount_paise > settled_paise;"
    "CREATE INDEX idx_kept_open_bills_last_date ON kept_open_bills (last_date);"
    "CREATE TABLE kept_party_open_bills ("
    " party_ledger_id TEXT NOT NULL, sale INTEGER NOT NULL, open_paise INTEGER NOT NULL,"
    " bill_count INTEGER NOT NULL, PRIMARY KEY (party_ledger_id, sale)) WITHOUT ROWID;"
    "CREATE TABLE kept_bill_rows ("
    " row_id TEXT NOT NULL PRIMARY KEY, party_ledger_id TEXT NOT NULL, kind TEXT NOT NULL,"
    " amount_paise INTEGER NOT NULL, voucher_date TEXT NOT NULL) WITHOUT ROWID;"
    "CREATE INDEX idx_kept_bill_rows_voucher_date ON kept_bill_rows (voucher_date, party_ledger_id, kind,"
    " amount_paise);"
    "CREATE TABLE kept_party_billed ("
    " party_ledger_id TEXT NOT NULL, kind TEXT NOT NULL, amount_paise INTEGER NOT NULL,"
    " row_count INTEGER NOT NULL, PRIMARY KEY (party_ledger_id, kind)) WITHOUT ROWID;"
    "CREATE TRIGGER party_billed_insert AFTER INSERT ON kept_bill_rows BEGIN "
        KORVA_PARTY_BILLED_ADD("NEW") " END;"
    "CREATE TRIGGER party_billed_delete AFTER DELETE ON kept_bill_rows BEGIN "
        KORVA_PARTY_BILLED_TAKE("OLD") " END;"
    "CREATE TRIGGER party_billed_update AFTER UPDATE ON kept_bill_rows BEGIN "
        KORVA_PARTY_BILLED_TAKE("OLD") KORVA_PARTY_BILLED_ADD("NEW") " END;"
    "CREATE TRIGGER party_open_bills_insert AFTER INSERT ON kept_open_bills BEGIN "
        KORVA_PARTY_OPEN_ADD("NEW") " END;"
    "CREATE TRIGGER party_open_bills_delete AFTER DELETE ON kept_open_bills BEGIN "
        KORVA_PARTY_OPEN_TAKE("OLD") " END;"
    "CREATE TRIGGER party_open_bills_update AFTER UPDATE ON kept_open_bills BEGIN "
        KORVA_PARTY_OPEN_TAKE("OLD") KORVA_PARTY_OPEN_ADD("NEW") " END;"
    "CREATE TRIGGER open_bills_allocation_insert AFTER INSERT ON bill_allocations BEGIN "
        KORVA_OPEN_BILLS_REFRESH("NEW.id, NEW.against_bill_id")
        KORVA_BILL_ROWS_REFRESH(KORVA_ROW_AND_SETTLEMENTS("NEW.id")) " END;"
    "CREATE TRIGGER open_bills_allocation_delete AFTER DELETE ON bill_allocations BEGIN "
        KORVA_OPEN_BILLS_REFRESH("OLD.id, OLD.against_bill_id")
        KORVA_BILL_ROWS_REFRESH(KORVA_ROW_AND_SETTLEMENTS("OLD.id")) " END;"
    "CREATE TRIGGER open_bills_allocation_update AFTER UPDATE ON bill_allocations BEGIN "
        KORVA_OPEN_BILLS_REFRESH("OLD.id, OLD.against_bill_id, NEW.id, NEW.against_bill_id")
        KORVA_BILL_ROWS_REFRESH(KORVA_ROW_AND_SETTLEMENTS("OLD.id") " UNION ALL "
                                KORVA_ROW_AND_SETTLEMENTS("NEW.id")) " END;"
    "CREATE TRIGGER open_bills_voucher_insert AFTER INSERT ON vouchers WHEN " KORVA_VOUCHER_HAS_ROWS("NEW.id")
    " BEGIN "
        KORVA_OPEN_BILLS_REFRESH(KORVA_BILLS_OF_VOUCHER("NEW.id"))
        KORVA_BILL_ROWS_REFRESH(KORVA_ROWS_OF_VOUCHER("NEW.id")) " END;"
    "CREATE TRIGGER open_bills_voucher_delete AFTER DELETE ON vouchers WHEN " KORVA_VOUCHER_HAS_ROWS("OLD.id")
    " BEGIN "
        KORVA_OPEN_BILLS_REFRESH(KORVA_BILLS_OF_VOUCHER("OLD.id"))
        KORVA_BILL_ROWS_REFRESH(KORVA_ROWS_OF_VOUCHER("OLD.id")) " END;"
    "CREATE TRIGGER open_bills_voucher_update AFTER UPDATE OF id, voucher_type, voucher_date ON vouchers"
    " WHEN (OLD.id IS NOT NEW.id OR OLD.voucher_type IS NOT NEW.voucher_type"
    " OR OLD.voucher_date IS NOT NEW.voucher_date)"
    " AND (" KORVA_VOUCHER_HAS_ROWS("OLD.id") " OR " KORVA_VOUCHER_HAS_ROWS("NEW.id") ") BEGIN "
        KORVA_OPEN_BILLS_REFRESH(KORVA_BILLS_OF_VOUCHER("OLD.id") " UNION ALL " KORVA_BILLS_OF_VOUCHER("NEW.id"))
        KORVA_BILL_ROWS_REFRESH(KORVA_ROWS_OF_VOUCHER("OLD.id") " UNION ALL " KORVA_ROWS_OF_VOUCHER("NEW.id"))
        " END;"
    "INSERT INTO kept_open_bills (" KORVA_OPEN_BILL_COLUMNS ") " KORVA_OPEN_BILL_FACTS("1") ";"
    "INSERT INTO kept_bill_rows (row_id, party_ledger_id, kind, amount_paise, voucher_date) "
    KORVA_BILL_ROW_FACTS("1") ";";

#undef KORVA_BILLS_OF_VOUCHER
#undef KORVA_PARTY_OPEN_ADD
#undef KORVA_PARTY_OPEN_TAKE
#undef KORVA_PARTY_OPEN_RECOMPUTED
#undef KORVA_ROWS_OF_VOUCHER
#undef KORVA_VOUCHER_HAS_ROWS
#undef KORVA_PARTY_BILLED_ADD
#undef KORVA_PARTY_BILLED_TAKE
#undef KORVA_PARTY_BILLED_RECOMPUTED

}  // namespace korva::db::migrations
