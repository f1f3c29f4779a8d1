// Company migration 60: an item's marketplace mappings found through the
// item.
//
// The mappings were indexed only by their unique key (company, source, SKU),
// so listing one item's mappings, and the foreign key's check when an item is
// removed, read every mapping of the company.
//
// Included only by company.cpp, which holds the one ordered list.
#pragma once

#include <string_view>

namespace korva::db::migrations {

inline constexpr std::string_view kC060ItemMappingsByItem = R"sql(
CREATE INDEX IF NOT EXISTS idx_item_external_mappings_item ON item_external_mappings(item_id);
)sql";

}  // namespace korva::db::migrations
