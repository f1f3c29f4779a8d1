// Company migration 47: every entry carries its voucher's status and date,
// every stock movement its voucher's status.
//
// A report that reads a ledger's entries or an item's movements needs to know
// which belong to POSTED vouchers and, for entries, on what date; joined to
// the vouchers, that is a probe of the vouchers' primary key per row, on
// pages spread over the whole file. Carried on the row itself and indexed in
// ledger and item order, a ledger's posted entries of a date range (with
// their amounts) and an item's posted movements in replay order are one range
// of one index.
//
// A movement keeps its own movement_date, which is what every stock reader
// filters on, so it carries only the status.
//
// Triggers keep the copies in step inside the statement that writes, whoever
// writes (the engine, year closing, an import, a migration): a new entry or
// movement, or one moved to another voucher, takes its voucher's; a voucher
// whose status or date changes gives its rows the new ones. A row of a voucher
// that is not there carries NULL, which no report's 'POSTED' matches. The
// copies are derived data like the kept balances: the integrity scan counts
// rows out of step with the kept rows' differences and its rebuild refreshes
// them (a writer that sets the copies themselves is not corrected at once).
//
// Included by company.cpp, which holds the one ordered list, and by
// kept_balances.cpp, which checks and refreshes the copies with the kept rows.
#pragma once

#include <string_view>

namespace korva::db::migrations {

// Rows whose copies differ from their voucher's (NULL for a voucher that is
// not there), and the statements that give every row its voucher's again.
#define KORVA_LINES_OUT_OF_STEP                                                                                 \
  "SELECT (SELECT COUNT(*) FROM voucher_entries e LEFT JOIN vouchers v ON v.id = e.voucher_id"                \
  " WHERE e.voucher_status IS NOT v.status OR e.voucher_date IS NOT v.voucher_date)"                          \
  " + (SELECT COUNT(*) FROM inventory_movements m LEFT JOIN vouchers v ON v.id = m.voucher_id"                \
  " WHERE m.voucher_status IS NOT v.status)"
#define KORVA_LINES_REFRESH                                                                                     \
  "UPDATE voucher_entries SET (voucher_status, voucher_date) ="                                                \
  " (SELECT status, voucher_date FROM vouchers v WHERE v.id = voucher_entries.voucher_id)"                     \
  " WHERE NOT EXISTS (SELECT 1 FROM vouchers v WHERE v.id = voucher_entries.voucher_id"                        \
  " AND v.status IS voucher_entries.voucher_status AND v.voucher_date IS voucher_entries.voucher_date);"        \
  "UPDATE inventory_movements SET voucher_status ="                                                            \
  " (SELECT status FROM vouchers v WHERE v.id = inventory_movements.voucher_id)"                               \
  " WHERE NOT EXISTS (SELECT 1 FROM vouchers v WHERE v.id = inventory_movements.voucher_id"                    \
  " AND v.status IS inventory_movements.voucher_status);"

inline constexpr std::string_view kLinesOutOfStep = KORVA_LINES_OUT_OF_STEP;
inline constexpr std::string_view kLinesRefresh = KORVA_LINES_REFRESH;

inline constexpr std::string_view kC047VoucherStatusOnLines =
    "ALTER TABLE voucher_entries ADD COLUMN voucher_status TEXT;"
    "ALTER TABLE voucher_entries ADD COLUMN voucher_date TEXT;"
    "ALTER TABLE inventory_movements ADD COLUMN voucher_status TEXT;" KORVA_LINES_REFRESH R"sql(
CREATE INDEX IF NOT EXISTS idx_voucher_entries_ledger_posted
  ON voucher_entries(ledger_id, voucher_status, voucher_date, debit_paise, credit_paise);
CREATE INDEX IF NOT EXISTS idx_inventory_movements_item_posted
  ON inventory_movements(item_id, voucher_status, movement_date, created_at, godown_id, movement_type, quantity_scaled);
CREATE TRIGGER voucher_status_entry_insert AFTER INSERT ON voucher_entries BEGIN
  UPDATE voucher_entries SET (voucher_status, voucher_date) =
    (SELECT status, voucher_date FROM vouchers WHERE id = NEW.voucher_id) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER voucher_status_entry_move AFTER UPDATE OF voucher_id ON voucher_entries BEGIN
  UPDATE voucher_entries SET (voucher_status, voucher_date) =
    (SELECT status, voucher_date FROM vouchers WHERE id = NEW.voucher_id) WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER voucher_status_movement_insert AFTER INSERT ON inventory_movements BEGIN
  UPDATE inventory_movements SET voucher_status = (SELECT status FROM vouchers WHERE id = NEW.voucher_id)
    WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER voucher_status_movement_move AFTER UPDATE OF voucher_id ON inventory_movements BEGIN
  UPDATE inventory_movements SET voucher_status = (SELECT status FROM vouchers WHERE id = NEW.voucher_id)
    WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER voucher_status_voucher_update AFTER UPDATE OF status, voucher_date ON vouchers
  WHEN OLD.status IS NOT NEW.status OR OLD.voucher_date IS NOT NEW.voucher_date BEGIN
  UPDATE voucher_entries SET voucher_status = NEW.status, voucher_date = NEW.voucher_date
    WHERE voucher_id = NEW.id;
  UPDATE inventory_movements SET voucher_status = NEW.status WHERE voucher_id = NEW.id;
END;
)sql";

#undef KORVA_LINES_OUT_OF_STEP
#undef KORVA_LINES_REFRESH

}  // namespace korva::db::migrations
