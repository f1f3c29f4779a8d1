// Company migration 48: kept stock costs, and the registers' index by type.
//
// kept_stock_costs holds, per item, valuation method and month ("YYYY-MM"),
// the running state of the costing replay at the end of that month (see
// resume_item_cost): what a valuation as of a later date resumes from, so it
// replays only the movements after the month instead of the item's whole
// history. The state of a replay cannot be summed the way quantities can (each
// outbound movement divides by what is then in stock), so the rows are not
// kept by the triggers themselves: the valuation writes a month's row when it
// first replays up to it, and the triggers below remove every row that a
// change can make wrong, from the month of the change on. A row present is
// therefore always the replay's exact state; a row missing costs one replay
// of the item from its latest row before. What changes a replay:
//   - a movement of the item written, changed or removed (its date's month on,
//     under the old values and the new);
//   - its voucher's status, or the reference a return names its invoice by
//     (the voucher's movements, from the earliest month among them);
//   - the line a movement takes its value from (the voucher's movements'
//     months on, for the line's item);
//   - the item's opening stock (every row of the item);
//   - a sale or purchase written, renumbered, redated, retyped, reposted or
//     removed: a return naming that number may now reverse another invoice
//     (every row of the items such returns move; rare, and found through
//     idx_vouchers_reference_number).
// The rows are derived data like the kept balances: never exported, checked
// by the integrity scan against a replay from the opening and removed when
// they differ.
//
// idx_vouchers_type_status_date lets a GST register or working of one month
// read only that month's posted vouchers of its types, in register order.
#pragma once

#include <string_view>

namespace korva::db::migrations {

#define KORVA_COSTS_FROM_MONTH(ITEM, MONTH) "DELETE FROM kept_stock_costs WHERE item_id = " ITEM " AND month >= " MONTH ";"

// The rows of every item the voucher moves, from the earliest month it moves them in.
#define KORVA_COSTS_OF_VOUCHER(ROW)                                                                            \
  "DELETE FROM kept_stock_costs WHERE item_id IN (SELECT item_id FROM inventory_movements WHERE voucher_id = " ROW \
  ".id) AND month >= (SELECT MIN(substr(movement_date, 1, 7)) FROM inventory_movements WHERE voucher_id = " ROW    \
  ".id);"

// The rows of every item moved by a return that names the invoice's number.
#define KORVA_COSTS_OF_RETURNS_NAMING(ROW)                                                                   \
  "DELETE FROM kept_stock_costs WHERE " ROW ".voucher_type IN ('SALES', 'PURCHASE') AND item_id IN ("          \
  "SELECT m.item_id FROM vouchers r JOIN inventory_movements m ON m.voucher_id = r.id"                         \
  " WHERE r.reference_number = " ROW ".voucher_number"                                                         \
  " AND m.movement_type IN ('SALES_RETURN_IN', 'PURCHASE_RETURN_OUT'));"

// The rows of the line's item from the earliest month its voucher moves stock in.
#define KORVA_COSTS_OF_LINE(ROW)                                                                                  \
  "DELETE FROM kept_stock_costs WHERE item_id = " ROW ".item_id AND month >= (SELECT MIN(substr(movement_date, 1, 7))" \
  " FROM inventory_movements WHERE voucher_id = " ROW ".voucher_id);"

inline constexpr std::string_view kC048KeptStockCosts =
    "CREATE INDEX IF NOT EXISTS idx_vouchers_type_status_date"
    " ON vouchers(voucher_type, status, voucher_date, voucher_number, id);"
    "CREATE INDEX IF NOT EXISTS idx_vouchers_reference_number ON vouchers(reference_number);"
    "CREATE TABLE kept_stock_costs ("
    " item_id TEXT NOT NULL, method TEXT NOT NULL, month TEXT NOT NULL, state TEXT NOT NULL,"
    " PRIMARY KEY (item_id, method, month)) WITHOUT ROWID;"
    "CREATE TRIGGER stock_costs_movement_insert AFTER INSERT ON inventory_movements BEGIN "
        KORVA_COSTS_FROM_MONTH("NEW.item_id", "substr(NEW.movement_date, 1, 7)") " END;"
    "CREATE TRIGGER stock_costs_movement_delete AFTER DELETE ON inventory_movements BEGIN "
        KORVA_COSTS_FROM_MONTH("OLD.item_id", "substr(OLD.movement_date, 1, 7)") " END;"
    "CREATE TRIGGER stock_costs_movement_update AFTER UPDATE ON inventory_movements BEGIN "
        KORVA_COSTS_FROM_MONTH("OLD.item_id", "substr(OLD.movement_date, 1, 7)")
        KORVA_COSTS_FROM_MONTH("NEW.item_id", "substr(NEW.movement_date, 1, 7)") " END;"
    "CREATE TRIGGER stock_costs_voucher_insert AFTER INSERT ON vouchers BEGIN "
        KORVA_COSTS_OF_RETURNS_NAMING("NEW") " END;"
    "CREATE TRIGGER stock_costs_voucher_delete BEFORE DELETE ON vouchers BEGIN "
        KORVA_COSTS_OF_VOUCHER("OLD") KORVA_COSTS_OF_RETURNS_NAMING("OLD") " END;"
    "CREATE TRIGGER stock_costs_voucher_update AFTER UPDATE OF status, reference_number, voucher_number, voucher_type,"
    " voucher_date ON vouchers"
    " WHEN OLD.status IS NOT NEW.status OR OLD.reference_number IS NOT NEW.reference_number"
    " OR OLD.voucher_number IS NOT NEW.voucher_number OR OLD.voucher_type IS NOT NEW.voucher_type"
    " OR OLD.voucher_date IS NOT NEW.voucher_date BEGIN "
        KORVA_COSTS_OF_VOUCHER("NEW") KORVA_COSTS_OF_RETURNS_NAMING("OLD") KORVA_COSTS_OF_RETURNS_NAMING("NEW")
    " END;"
    "CREATE TRIGGER stock_costs_line_insert AFTER INSERT ON voucher_inventory_lines BEGIN "
        KORVA_COSTS_OF_LINE("NEW") " END;"
    "CREATE TRIGGER stock_costs_line_delete AFTER DELETE ON voucher_inventory_lines BEGIN "
        KORVA_COSTS_OF_LINE("OLD") " END;"
    "CREATE TRIGGER stock_costs_line_update AFTER UPDATE ON voucher_inventory_lines BEGIN "
        KORVA_COSTS_OF_LINE("OLD") KORVA_COSTS_OF_LINE("NEW") " END;"
    "CREATE TRIGGER stock_costs_item_update AFTER UPDATE OF opening_qty_milli, opening_value_paise ON items BEGIN "
        "DELETE FROM kept_stock_costs WHERE item_id = OLD.id; END;"
    "CREATE TRIGGER stock_costs_item_delete AFTER DELETE ON items BEGIN "
        "DELETE FROM kept_stock_costs WHERE item_id = OLD.id; END;";

#undef KORVA_COSTS_FROM_MONTH
#undef KORVA_COSTS_OF_VOUCHER
#undef KORVA_COSTS_OF_RETURNS_NAMING
#undef KORVA_COSTS_OF_LINE

}  // namespace korva::db::migrations
