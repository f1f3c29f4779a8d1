// Company migration 70: the index of the rows that settle a bill lists only
// those rows.
//
// A bill's new reference and an on-account row point at no bill, so most of a
// company's bill rows hold no `against_bill_id`. Indexed whole, they made one
// key shared by nearly every row: once the planner's statistics were taken
// while no bill had been settled (a new company, or the first months of
// one), each look-up of a bill's settlements (every sale's and purchase's
// bill, through the kept open bills' triggers, and the removal of a bill,
// through the foreign key) was planned as a walk over every bill row, and a
// posting grew slower with each bill written. Indexed only where it is set,
// an equality on the column still uses the index (it implies a value), the
// statistics count the settling rows alone, and the look-up stays one step
// down the index however many bills there are.
//
// Dropping the index drops its statistics with it.
//
// Included only by company.cpp, which holds the one ordered list.
#pragma once

#include <string_view>

namespace korva::db::migrations {

inline constexpr std::string_view kC070SettlingRowsIndex = R"sql(
DROP INDEX IF EXISTS idx_bill_allocations_against_bill_id;
CREATE INDEX idx_bill_allocations_against_bill_id ON bill_allocations(against_bill_id)
  WHERE against_bill_id IS NOT NULL;
)sql";

}  // namespace korva::db::migrations
