// Company migration 73: the rows that name a voucher or an inventory line are
// indexed by it, so removing one does not walk their tables.
//
// Removing a row that other rows name by a foreign key makes SQLite look for
// those rows, and without an index that starts with the naming column it walks
// the whole table. Editing a voucher with stock removes its inventory lines,
// which every one of its movements names: each line walked every movement of
// the company, ten walks for a sale of ten lines, growing with the books and
// held under the write lock. Removing a voucher walked the compliance jobs
// (one per e-Invoice), the ITC records twice, and the marketplace rows.
//
// A column that most rows leave empty is indexed only where it is set: an
// equality still uses such an index, and the rows that name nothing cost no
// write.
//
// Included only by company.cpp, which holds the one ordered list.
#pragma once

#include <string_view>

namespace korva::db::migrations {

inline constexpr std::string_view kC073NamingRowsIndexes = R"sql(
CREATE INDEX idx_inventory_movements_inventory_line_id ON inventory_movements(inventory_line_id)
  WHERE inventory_line_id IS NOT NULL;
CREATE INDEX idx_compliance_jobs_source_voucher_id ON compliance_jobs(source_voucher_id);
CREATE INDEX idx_itc_records_matched_voucher_id ON itc_reconciliation_records(matched_voucher_id)
  WHERE matched_voucher_id IS NOT NULL;
CREATE INDEX idx_itc_records_linked_voucher_id ON itc_reconciliation_records(linked_voucher_id)
  WHERE linked_voucher_id IS NOT NULL;
CREATE INDEX idx_mtr_voucher_groups_posted_voucher_id ON mtr_voucher_groups(posted_voucher_id)
  WHERE posted_voucher_id IS NOT NULL;
CREATE INDEX idx_ecommerce_records_posted_voucher_id ON ecommerce_normalized_records(posted_voucher_id)
  WHERE posted_voucher_id IS NOT NULL;
)sql";

}  // namespace korva::db::migrations
