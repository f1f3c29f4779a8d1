// Company migration 81: the godown an item's opening stock lies in.
//
// An item's opening quantity has lain in the system godown. Books brought
// over from another program may hold it elsewhere: opening_godown_id names
// that godown, and NULL keeps the system godown. The stock readers that count
// openings per godown (the stock summary and movement of a godown, the
// negative-stock check of a posting) read it.
//
// Included only by company.cpp, which holds the one ordered list.
#pragma once

#include <string_view>

namespace korva::db::migrations {

inline constexpr std::string_view kC081ItemOpeningGodown = R"sql(
ALTER TABLE items ADD COLUMN opening_godown_id TEXT REFERENCES godowns(id);
)sql";

}  // namespace korva::db::migrations
