#include "db/company_db.h"

#include "db/migrate.h"
#include "db/migration.h"
#include "db/seeds.h"

namespace korva {

namespace {

// Indexes kept beside the migrations. Migration versions and names travel in
// backups and transfer files (a file at version 44 is up to date) and a
// released migration never changes; an index adds no data and no column, so
// it is made here when a file lacks it, and the file stays at version 44.
struct KeptIndex {
  std::string_view name;
  std::string_view sql;
};
constexpr KeptIndex kKeptIndexes[] = {
    // The opening's test for inventory lines without a godown.
    {"idx_voucher_inventory_lines_godown_id",
     "CREATE INDEX IF NOT EXISTS idx_voucher_inventory_lines_godown_id ON voucher_inventory_lines(godown_id)"},
    // The ageing of open bills: bills only, in bill-date order.
    {"idx_bill_allocations_new_ref_bill_date",
     "CREATE INDEX IF NOT EXISTS idx_bill_allocations_new_ref_bill_date ON bill_allocations(bill_date)"
     " WHERE reference_type = 'NEW_REF'"},
    // Stock costing: one item's movements in replay order, without a sort.
    {"idx_inventory_movements_item_date",
     "CREATE INDEX IF NOT EXISTS idx_inventory_movements_item_date"
     " ON inventory_movements(item_id, movement_date, created_at)"},
    // Stock costing: the line of a movement's voucher and item, first by line order.
    {"idx_voucher_inventory_lines_voucher_item",
     "CREATE INDEX IF NOT EXISTS idx_voucher_inventory_lines_voucher_item"
     " ON voucher_inventory_lines(voucher_id, item_id, line_order)"},
    // The expiry report: the batches' movements already grouped by batch and
    // type. Most movements carry no batch, so they are left out of it.
    {"idx_inventory_movements_batch_type",
     "CREATE INDEX IF NOT EXISTS idx_inventory_movements_batch_type"
     " ON inventory_movements(batch_id, movement_type) WHERE batch_id IS NOT NULL"},
};

// Looked up first, so a complete file is only read.
Status ensure_kept_indexes(const db::Connection& conn) {
  for (const KeptIndex& index : kKeptIndexes)
    if (!TRY(conn.exists("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?1", {index.name})))
      TRY(conn.execute(index.sql));
  return {};
}

// Brings an open company file up to date and writes its missing default rows.
Status prepare_company_file(const db::Connection& conn, std::string_view company_id) {
  TRY_OK(db::run_migrations(conn, db::company_migrations()));
  TRY_OK(ensure_kept_indexes(conn));
  if (!TRY(db::company_seeds_pending(conn, company_id))) return {};
  auto txn = TRY(db::Transaction::begin(conn));
  TRY_OK(db::run_company_seeds(conn, company_id));
  return txn.commit();
}

}  // namespace

Result<db::Connection> open_company_db_file(const std::filesystem::path& path, std::string_view company_id) {
  auto conn = TRY(db::Connection::open_configured(path, db::kOpenReadWrite));
  // SQLite reads an empty file as an empty database; migrating it would turn
  // lost books into a new, empty company without a word.
  const bool initialised =
      TRY(conn.exists("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'schema_migrations'"));
  if (!initialised) return db_error("company file " + path.string() + " holds no company database");
  TRY_OK(prepare_company_file(conn, company_id));
  return conn;
}

Result<db::Connection> create_company_db_file(const AppPaths& paths, std::string_view company_id) {
  const auto path = TRY(company_db_path(paths, company_id));
  auto conn = TRY(db::Connection::open_configured(path, db::kOpenReadWriteCreate));
  TRY_OK(prepare_company_file(conn, company_id));
  return conn;
}

}  // namespace korva
