#include "db/company_db.h"

#include "db/migrate.h"
#include "db/migration.h"
#include "db/seeds.h"

namespace korva {

namespace {

// Brings an open company file up to date and writes its missing default rows.
Status prepare_company_file(const db::Connection& conn, std::string_view company_id) {
  TRY_OK(db::run_migrations(conn, db::company_migrations()));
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
