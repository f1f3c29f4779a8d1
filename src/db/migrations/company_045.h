// Company migration 45: each stock movement names the inventory line it
// carries, so an item on two lines of one voucher is valued at each line.
//
// Books written before it are brought to the rule here: within one voucher
// and item, the n-th movement (in the order written) is the n-th line (by
// line order, then the order written). A movement beyond the item's lines
// (a consumed component, an adjustment) names none. The vouchers' numbers
// are indexed with their type and date for the returns, which find the
// latest sale or purchase of the number they name.
//
// Included only by company.cpp, which holds the one ordered list.
#pragma once

#include <string_view>

namespace korva::db::migrations {

inline constexpr std::string_view kC045InventoryMovementLine = R"sql(
ALTER TABLE inventory_movements ADD COLUMN inventory_line_id TEXT REFERENCES voucher_inventory_lines(id);
UPDATE inventory_movements SET inventory_line_id = matched.line_id
FROM (
  SELECT mv.id AS movement_id, ln.id AS line_id
  FROM (SELECT id, voucher_id, item_id,
               ROW_NUMBER() OVER (PARTITION BY voucher_id, item_id ORDER BY rowid) AS n
        FROM inventory_movements) mv
  JOIN (SELECT id, voucher_id, item_id,
               ROW_NUMBER() OVER (PARTITION BY voucher_id, item_id ORDER BY line_order, rowid) AS n
        FROM voucher_inventory_lines) ln
    ON ln.voucher_id = mv.voucher_id AND ln.item_id = mv.item_id AND ln.n = mv.n
) AS matched
WHERE inventory_movements.id = matched.movement_id;
CREATE INDEX IF NOT EXISTS idx_vouchers_number_type ON vouchers(voucher_number, voucher_type, voucher_date);
)sql";

}  // namespace korva::db::migrations
