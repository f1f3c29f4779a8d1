// Company migration 52: the kept costing states made before goods on a
// receipt note were valued at the note's own rate.
//
// Those states valued such goods at the running average held (nothing, when
// nothing was held), so every state from the first receipt note on may be
// wrong. The states are derived data: the next valuation of each item
// replays its movements and keeps them again.
//
// Included only by company.cpp, which holds the one ordered list.
#pragma once

#include <string_view>

namespace korva::db::migrations {

inline constexpr std::string_view kC052RecostReceiptNoteGoods = R"sql(
DELETE FROM kept_stock_costs;
)sql";

}  // namespace korva::db::migrations
