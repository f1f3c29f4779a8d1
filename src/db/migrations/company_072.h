// Company migration 72: the godown indexes of inventory lines and movements
// list only the rows without a godown.
//
// Every line and movement the engine writes names a godown (the default one
// when the voucher gives none), and nothing reads them by godown through these
// indexes: the stock reports go by item and filter the godown as they read,
// and no godown is ever removed, so no foreign-key check looks them up. The
// only reader is the company opening's test for rows left without a godown by
// files older than godowns (seeds.cpp), which asks `godown_id IS NULL`. Whole,
// each index took a B-tree write per line and per movement, twenty for a
// sale of ten lines; kept to the rows without a godown they answer that test
// as before and a posting writes none of them.
//
// The lines' index was made by the company opening, the movements' by
// migration 33; the opening no longer makes the first.
//
// Included only by company.cpp, which holds the one ordered list.
#pragma once

#include <string_view>

namespace korva::db::migrations {

inline constexpr std::string_view kC072RowsWithoutGodown = R"sql(
DROP INDEX IF EXISTS idx_voucher_inventory_lines_godown_id;
DROP INDEX IF EXISTS idx_inventory_movements_godown_id;
CREATE INDEX idx_voucher_inventory_lines_without_godown ON voucher_inventory_lines(godown_id)
  WHERE godown_id IS NULL;
CREATE INDEX idx_inventory_movements_without_godown ON inventory_movements(godown_id)
  WHERE godown_id IS NULL;
)sql";

}  // namespace korva::db::migrations
