#include "db/master_db.h"

#include <filesystem>

namespace korva {

namespace fs = std::filesystem;

Result<std::unique_ptr<AppState>> open_master_db(AppPaths paths) {
  auto conn = TRY(db::Connection::open(paths.master_db, db::kOpenReadWriteCreate));
  TRY_OK(conn.exec_script("PRAGMA busy_timeout = 5000; PRAGMA foreign_keys = ON;"));
  // A file that is not a database only fails once it is read.
  TRY(conn.query_i64("SELECT COUNT(*) FROM sqlite_master"));
  return std::make_unique<AppState>(std::move(paths), std::move(conn));
}

std::optional<StartupRecovery> check_company_databases(AppState& state) {
  struct Registered {
    std::string id, name;
  };
  std::vector<Registered> companies;
  {
    auto master = state.master.lock();
    auto has_table = master->exists("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'companies'");
    if (!has_table || !*has_table) return std::nullopt;
    auto rows = master->query_all("SELECT id,name FROM companies ORDER BY id", {}, [](const db::Row& r) -> Result<Registered> {
      return Registered{TRY(r.text(0)), TRY(r.text(1))};
    });
    if (!rows) return std::nullopt;
    companies = std::move(*rows);
  }
  for (const auto& c : companies) {
    auto path = company_db_path(state.paths, c.id);
    std::error_code ec;
    if (path && !fs::exists(*path, ec))
      return StartupRecovery{"MISSING_COMPANY_DB", c.name, "A registered company database is missing.", true};
    bool ok = false;
    if (path) {
      // A 0-byte file opens and answers; it is still no company database.
      auto conn = db::Connection::open(*path, db::kOpenReadOnly);
      if (conn) ok = conn->query_i64("SELECT COUNT(*) FROM sqlite_master").value_or(0) > 0 &&
                     conn->exists("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'schema_migrations'")
                         .value_or(false);
    }
    if (!ok)
      return StartupRecovery{"CORRUPT_COMPANY_DB", c.name, "A registered company database could not be opened safely.",
                             true};
  }
  return std::nullopt;
}

}  // namespace korva
