// Company migration 54: what the structural checks look for, kept as the
// books are written.
//
// The structural checks of the data scan (unbalanced posted vouchers, entries
// and movements without their voucher, entries and inventory lines whose
// ledger or item is gone, voucher numbers used twice in a year and type) read
// every voucher, entry, movement and line, so on a large book the year-end
// summary and the closing that count their findings took seconds. Each of
// those faults can only arise from a row being written, so triggers note, in
// the statement that writes, where one may now be:
//
// - kept_voucher_nets holds each voucher's debits less credits while that is
//   not zero; a voucher whose entries balance has no row. An unbalanced
//   posted voucher is one of these rows whose voucher is POSTED.
// - integrity_suspects holds the keys a fault may hang on: a voucher id
//   ("VOUCHER") that an entry or movement names while no voucher has it, or
//   that a voucher held when it was deleted or renumbered with rows still
//   naming it; a ledger id ("LEDGER") and an item id ("ITEM") likewise for
//   entries and inventory lines; a financial year, type and number
//   ("NUMBER") given to a second voucher.
//
// A check then reads these few rows and looks each one up again in the
// books, so a suspect that has since been put right finds nothing. Foreign
// keys keep suspects from arising in normal use; a writer with them off (an
// import, a repair by hand) is what leaves them. Both tables are derived
// data: never exported, compared with the whole-table checks by the full data
// scan and rebuilt by it when they differ (data_integrity.h).
//
// Included by company.cpp, which holds the one ordered list, and by
// data_integrity.cpp, which rebuilds the tables with the same statements.
#pragma once

#include <string_view>

namespace korva::db::migrations {

// Adds AMOUNT (debits less credits) to VOUCHER's net; a net back at zero
// leaves no row.
#define KORVA_NET_ADD(VOUCHER, AMOUNT)                                                       \
  "INSERT INTO kept_voucher_nets (voucher_id, net_paise) VALUES (" VOUCHER ", " AMOUNT ")" \
  " ON CONFLICT (voucher_id) DO UPDATE SET net_paise = net_paise + excluded.net_paise;"     \
  "DELETE FROM kept_voucher_nets WHERE voucher_id = " VOUCHER " AND net_paise = 0;"

// Notes KIND KEY when no row of TABLE has that id.
#define KORVA_SUSPECT_MISSING(KIND, KEY, TABLE)                                              \
  "INSERT OR IGNORE INTO integrity_suspects (kind, key1) SELECT '" KIND "', " KEY            \
  " WHERE NOT EXISTS (SELECT 1 FROM " TABLE " WHERE id = " KEY ");"

// Notes KIND KEY when rows of TABLE still name it in COLUMN.
#define KORVA_SUSPECT_NAMED(KIND, KEY, TABLE, COLUMN)                                        \
  "INSERT OR IGNORE INTO integrity_suspects (kind, key1) SELECT '" KIND "', " KEY            \
  " WHERE EXISTS (SELECT 1 FROM " TABLE " WHERE " COLUMN " = " KEY ");"

// Notes ROW's year, type and number when another voucher has them too.
#define KORVA_SUSPECT_NUMBER(ROW)                                                                            \
  "INSERT OR IGNORE INTO integrity_suspects (kind, key1, key2, key3)"                                         \
  " SELECT 'NUMBER', " ROW ".financial_year_id, " ROW ".voucher_type, " ROW ".voucher_number"                \
  " WHERE EXISTS (SELECT 1 FROM vouchers WHERE voucher_number = " ROW ".voucher_number"                      \
  " AND voucher_type = " ROW ".voucher_type AND financial_year_id = " ROW ".financial_year_id"                \
  " AND id IS NOT " ROW ".id);"

// Both tables from the books, as the triggers would have left them: the
// migration's first fill and the scan's rebuild.
#define KORVA_STRUCTURE_FILL                                                                                  \
  "INSERT INTO kept_voucher_nets (voucher_id, net_paise)"                                                    \
  " SELECT voucher_id, SUM(debit_paise) - SUM(credit_paise) FROM voucher_entries GROUP BY voucher_id"        \
  " HAVING SUM(debit_paise) != SUM(credit_paise);"                                                           \
  "INSERT OR IGNORE INTO integrity_suspects (kind, key1) SELECT 'VOUCHER', e.voucher_id FROM voucher_entries e" \
  " WHERE NOT EXISTS (SELECT 1 FROM vouchers v WHERE v.id = e.voucher_id);"                                   \
  "INSERT OR IGNORE INTO integrity_suspects (kind, key1) SELECT 'VOUCHER', m.voucher_id"                     \
  " FROM inventory_movements m WHERE NOT EXISTS (SELECT 1 FROM vouchers v WHERE v.id = m.voucher_id);"        \
  "INSERT OR IGNORE INTO integrity_suspects (kind, key1) SELECT 'LEDGER', e.ledger_id FROM voucher_entries e"  \
  " WHERE NOT EXISTS (SELECT 1 FROM ledgers l WHERE l.id = e.ledger_id);"                                     \
  "INSERT OR IGNORE INTO integrity_suspects (kind, key1) SELECT 'ITEM', l.item_id"                           \
  " FROM voucher_inventory_lines l WHERE NOT EXISTS (SELECT 1 FROM items i WHERE i.id = l.item_id);"          \
  "INSERT OR IGNORE INTO integrity_suspects (kind, key1, key2, key3)"                                         \
  " SELECT 'NUMBER', financial_year_id, voucher_type, voucher_number FROM vouchers"                          \
  " GROUP BY financial_year_id, voucher_type, voucher_number HAVING COUNT(*) > 1;"

inline constexpr std::string_view kStructureFill = KORVA_STRUCTURE_FILL;

inline constexpr std::string_view kC054KeptStructureChecks =
    R"sql(
CREATE TABLE IF NOT EXISTS kept_voucher_nets (
  voucher_id TEXT NOT NULL PRIMARY KEY,
  net_paise INTEGER NOT NULL
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS integrity_suspects (
  kind TEXT NOT NULL,
  key1 TEXT NOT NULL,
  key2 TEXT NOT NULL DEFAULT '',
  key3 TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (kind, key1, key2, key3)
) WITHOUT ROWID;
)sql" KORVA_STRUCTURE_FILL
    "CREATE TRIGGER structure_entry_insert AFTER INSERT ON voucher_entries BEGIN "
    KORVA_NET_ADD("NEW.voucher_id", "NEW.debit_paise - NEW.credit_paise")
    KORVA_SUSPECT_MISSING("VOUCHER", "NEW.voucher_id", "vouchers")
    KORVA_SUSPECT_MISSING("LEDGER", "NEW.ledger_id", "ledgers") " END;"
    "CREATE TRIGGER structure_entry_delete AFTER DELETE ON voucher_entries BEGIN "
    KORVA_NET_ADD("OLD.voucher_id", "OLD.credit_paise - OLD.debit_paise") " END;"
    "CREATE TRIGGER structure_entry_update AFTER UPDATE OF voucher_id, ledger_id, debit_paise, credit_paise"
    " ON voucher_entries BEGIN "
    KORVA_NET_ADD("OLD.voucher_id", "OLD.credit_paise - OLD.debit_paise")
    KORVA_NET_ADD("NEW.voucher_id", "NEW.debit_paise - NEW.credit_paise")
    KORVA_SUSPECT_MISSING("VOUCHER", "NEW.voucher_id", "vouchers")
    KORVA_SUSPECT_MISSING("LEDGER", "NEW.ledger_id", "ledgers") " END;"
    "CREATE TRIGGER structure_movement_insert AFTER INSERT ON inventory_movements BEGIN "
    KORVA_SUSPECT_MISSING("VOUCHER", "NEW.voucher_id", "vouchers") " END;"
    "CREATE TRIGGER structure_movement_update AFTER UPDATE OF voucher_id ON inventory_movements BEGIN "
    KORVA_SUSPECT_MISSING("VOUCHER", "NEW.voucher_id", "vouchers") " END;"
    "CREATE TRIGGER structure_line_insert AFTER INSERT ON voucher_inventory_lines BEGIN "
    KORVA_SUSPECT_MISSING("ITEM", "NEW.item_id", "items") " END;"
    "CREATE TRIGGER structure_line_update AFTER UPDATE OF item_id ON voucher_inventory_lines BEGIN "
    KORVA_SUSPECT_MISSING("ITEM", "NEW.item_id", "items") " END;"
    // With foreign keys on, a deleted voucher's rows are gone before these run.
    "CREATE TRIGGER structure_voucher_delete AFTER DELETE ON vouchers BEGIN "
    KORVA_SUSPECT_NAMED("VOUCHER", "OLD.id", "voucher_entries", "voucher_id")
    KORVA_SUSPECT_NAMED("VOUCHER", "OLD.id", "inventory_movements", "voucher_id") " END;"
    "CREATE TRIGGER structure_voucher_insert AFTER INSERT ON vouchers BEGIN " KORVA_SUSPECT_NUMBER("NEW") " END;"
    "CREATE TRIGGER structure_voucher_number AFTER UPDATE OF financial_year_id, voucher_type, voucher_number"
    " ON vouchers BEGIN " KORVA_SUSPECT_NUMBER("NEW") " END;"
    "CREATE TRIGGER structure_voucher_id AFTER UPDATE OF id ON vouchers WHEN OLD.id IS NOT NEW.id BEGIN "
    KORVA_SUSPECT_NAMED("VOUCHER", "OLD.id", "voucher_entries", "voucher_id")
    KORVA_SUSPECT_NAMED("VOUCHER", "OLD.id", "inventory_movements", "voucher_id")
    KORVA_SUSPECT_NUMBER("NEW") " END;"
    "CREATE TRIGGER structure_ledger_delete AFTER DELETE ON ledgers BEGIN "
    KORVA_SUSPECT_NAMED("LEDGER", "OLD.id", "voucher_entries", "ledger_id") " END;"
    "CREATE TRIGGER structure_ledger_id AFTER UPDATE OF id ON ledgers WHEN OLD.id IS NOT NEW.id BEGIN "
    KORVA_SUSPECT_NAMED("LEDGER", "OLD.id", "voucher_entries", "ledger_id") " END;"
    "CREATE TRIGGER structure_item_delete AFTER DELETE ON items BEGIN "
    KORVA_SUSPECT_NAMED("ITEM", "OLD.id", "voucher_inventory_lines", "item_id") " END;"
    "CREATE TRIGGER structure_item_id AFTER UPDATE OF id ON items WHEN OLD.id IS NOT NEW.id BEGIN "
    KORVA_SUSPECT_NAMED("ITEM", "OLD.id", "voucher_inventory_lines", "item_id") " END;";

#undef KORVA_NET_ADD
#undef KORVA_SUSPECT_MISSING
#undef KORVA_SUSPECT_NAMED
#undef KORVA_SUSPECT_NUMBER
#undef KORVA_STRUCTURE_FILL

}  // namespace korva::db::migrations
