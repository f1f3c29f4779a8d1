// Company migration 57: four indexes that only cost writes.
//
// Each of these single-column indexes is the first column of a wider index of
// the same table, which answers every look-up it could (an equality or range
// on that column, and the foreign keys' checks of a removed voucher or item):
// an item's movements (by item and date, and the posted ones with what the
// sums read), a ledger's entries (with their voucher, and the posted ones), a
// voucher's entries and a voucher's inventory lines (each in line order).
// Every voucher written still updated all four, a B-tree write at a random
// place per entry, movement and line.
//
// The wider voucher indexes are the ones the company opening keeps
// (company_db.cpp); the item and ledger ones came with migration 47.
//
// Included only by company.cpp, which holds the one ordered list.
#pragma once

#include <string_view>

namespace korva::db::migrations {

inline constexpr std::string_view kC057RedundantLineIndexes = R"sql(
DROP INDEX IF EXISTS idx_inventory_movements_item_id;
DROP INDEX IF EXISTS idx_voucher_entries_ledger_id;
DROP INDEX IF EXISTS idx_voucher_entries_voucher_id;
DROP INDEX IF EXISTS idx_voucher_inventory_lines_voucher_id;
)sql";

}  // namespace korva::db::migrations
