// Company migration 78: a new bill of a sales or purchase voucher keeps its
// open-bill and bill rows without a temporary table.
//
// The trigger of migration 58 computes again, for every bill_allocations row
// written, the kept rows of the row, of the bill it settles and of the rows
// settling it, each set read by an `IN (...)` list and written by an
// `INSERT ... SELECT` into a table with triggers of its own. SQLite builds a
// temporary b-tree for each (its own pager, a zeroed page, a transaction
// begun and ended: about 40 thousand instructions), six on every sale's bill.
//
// Every invoice writes one row that is the simplest case: a bill (NEW_REF)
// of a sales or purchase voucher, settling nothing, that nothing settles yet.
// Its kept rows are known from the row and its voucher alone: its open bill
// is its whole amount, settled by nothing, last dated on its own date; its
// bill row is NS or NP on its voucher's date. open_bills_new_bill_insert
// writes just those, with one-row statements; the trigger of migration 58,
// unchanged in what it does, now runs for every other row. The two
// conditions are each other's negation (both are true or false, never NULL),
// so exactly one of them runs for a row, whichever SQLite fires first.
//
// Included only by company.cpp, which holds the one ordered list. Uses the
// forms that migration 58 leaves defined.
#pragma once

#include <string_view>

#include "db/migrations/company_058.h"

namespace korva::db::migrations {

// A new bill of a sales or purchase voucher that no row settles yet.
#define KORVA_C078_NEW_BILL                                                                                   \
  "NEW.reference_type = 'NEW_REF' AND NEW.against_bill_id IS NULL"                                            \
  " AND EXISTS (SELECT 1 FROM vouchers WHERE id = NEW.source_voucher_id"                                      \
  " AND voucher_type IN ('SALES', 'PURCHASE'))"                                                               \
  " AND NOT EXISTS (SELECT 1 FROM bill_allocations WHERE against_bill_id = NEW.id)"

#define KORVA_C078_VOUCHER(COLUMN) "(SELECT " COLUMN " FROM vouchers WHERE id = NEW.source_voucher_id)"

inline constexpr std::string_view kC078NewBillsWithoutTemporaryTables =
    "DROP TRIGGER IF EXISTS open_bills_allocation_insert; DROP TRIGGER IF EXISTS open_bills_new_bill_insert;"
    "CREATE TRIGGER open_bills_new_bill_insert AFTER INSERT ON bill_allocations WHEN " KORVA_C078_NEW_BILL
    " BEGIN "
    "DELETE FROM kept_open_bills WHERE bill_id = NEW.id;"
    "INSERT INTO kept_open_bills (" KORVA_OPEN_BILL_COLUMNS ") VALUES (NEW.id, NEW.rowid, NEW.party_ledger_id, "
    KORVA_C078_VOUCHER("voucher_type = 'SALES'") ", NEW.bill_reference, NEW.bill_date, NEW.due_date,"
    " NEW.amount_paise, 0, NEW.bill_date);"
    "DELETE FROM kept_bill_rows WHERE row_id = NEW.id;"
    "INSERT INTO kept_bill_rows (row_id, party_ledger_id, kind, amount_paise, voucher_date) VALUES (NEW.id,"
    " NEW.party_ledger_id, " KORVA_C078_VOUCHER("CASE voucher_type WHEN 'SALES' THEN 'NS' ELSE 'NP' END") ","
    " NEW.amount_paise, " KORVA_C078_VOUCHER("voucher_date") ");"
    " END;"
    // Migration 58's trigger as it was, for every other row.
    "CREATE TRIGGER open_bills_allocation_insert AFTER INSERT ON bill_allocations WHEN NOT (" KORVA_C078_NEW_BILL
    ") BEGIN "
        KORVA_OPEN_BILLS_REFRESH("NEW.id, NEW.against_bill_id")
        KORVA_BILL_ROWS_REFRESH(KORVA_ROW_AND_SETTLEMENTS("NEW.id")) " END;";

#undef KORVA_C078_NEW_BILL
#undef KORVA_C078_VOUCHER

}  // namespace korva::db::migrations
