// Company migration 88: a voucher's goods lines in line order from an index
// alone.
//
// The HSN summary of a month (and so the GSTR-1 working) reads every goods
// line of the month's sales and credit notes, voucher by voucher, in line
// order. idx_voucher_inventory_lines_voucher_item orders a voucher's lines by
// item first (stock costing finds a voucher's line of an item by it), so
// each voucher's lines were sorted again and each line's quantity and amount
// read from its row: a seek into the table per line, ten thousand a month in
// a busy trader's books.
//
// - idx_voucher_inventory_lines_voucher_lines holds a voucher's lines in line
//   order with the item, quantity and amount the summary reads, so it reads
//   no line's row and sorts nothing.
//
// Indexes only: nothing to compare or rebuild.
//
// Included only by company.cpp, which holds the one ordered list.
#pragma once

#include <string_view>

namespace korva::db::migrations {

inline constexpr std::string_view kC088GoodsLinesInOrder = R"sql(
CREATE INDEX idx_voucher_inventory_lines_voucher_lines
  ON voucher_inventory_lines(voucher_id, line_order, item_id, quantity_scaled, amount_paise);
)sql";

}  // namespace korva::db::migrations
