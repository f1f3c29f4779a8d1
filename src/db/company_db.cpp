#include "db/company_db.h"

#include "auth/access.h"
#include "db/migrate.h"
#include "db/migration.h"
#include "db/seeds.h"

namespace korva {

namespace {

AppError company_not_found(std::string_view company_id) {
  return AppError::not_found("Company " + std::string(company_id) + " not found");
}

// Brings an open company file up to date and writes its missing default rows.
Status prepare_company_file(const db::Connection& conn, std::string_view company_id) {
  TRY_OK(db::run_migrations(conn, db::company_migrations()));
  if (!TRY(db::company_seeds_pending(conn, company_id))) return {};
  auto txn = TRY(db::Transaction::begin(conn));
  TRY_OK(db::run_company_seeds(conn, company_id));
  return txn.commit();
}

}  // namespace

Status ensure_company_active(const db::Connection& master, std::string_view company_id) {
  auto active = master.exists("SELECT 1 FROM companies WHERE id = ?1 AND is_active = 1", {company_id});
  if (!active || !*active) return std::unexpected(company_not_found(company_id));
  return {};
}

Result<db::Connection> open_company_db(AppState& state, std::string_view company_id) {
  // Only canonical UUID text ever names a file; anything else cannot be a
  // company this program registered.
  if (!is_canonical_uuid(company_id)) return std::unexpected(company_not_found(company_id));
  {
    auto master = state.master.lock();
    TRY_OK(ensure_company_active(*master, company_id));
    TRY_OK(require_company_access(*master, company_id));
  }
  const auto path = TRY(company_db_path(state.paths, company_id));
  return open_company_db_file(path, company_id);
}

Result<db::Connection> open_company_db_with_permission(AppState& state, std::string_view company_id,
                                                       std::string_view module, std::string_view action) {
  auto conn = TRY(open_company_db(state, company_id));
  TRY_OK(require_company_permission(state, company_id, module, action));
  return conn;
}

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
