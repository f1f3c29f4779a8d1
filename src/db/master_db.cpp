#include "db/master_db.h"

#include <set>

#include <filesystem>

#include "db/migrate.h"
#include "db/migration.h"
#include "db/seeds.h"

namespace korva {

namespace fs = std::filesystem;

Result<std::unique_ptr<AppState>> open_master_db(AppPaths paths) {
  std::error_code ec;
  const bool existed = fs::exists(paths.master_db, ec);
  auto conn = TRY(db::Connection::open_configured(paths.master_db, db::kOpenReadWriteCreate));
  // An existing file that is not a database fails here, before anything is
  // written to it. The count itself is not needed.
  if (existed) TRY(db::count_pending_migrations(conn, db::master_migrations()));
  TRY_OK(db::run_migrations(conn, db::master_migrations()));
  {
    // One transaction for both: a first start writes some 1,200 grant rows,
    // and a failure leaves no half-seeded roles behind.
    auto txn = TRY(db::Transaction::begin(conn));
    TRY_OK(db::seed_builtin_roles(conn));
    TRY_OK(db::backfill_company_roles(conn));
    TRY_OK(txn.commit());
  }
  return std::make_unique<AppState>(std::move(paths), std::move(conn));
}

namespace {

enum class FileProblem { None, Missing, Corrupt };

// The company file as the start-up check sees it: read-only, no pragma, one
// count, and a file without its migration record (an empty one included) is
// no company database.
FileProblem examine_company_file(const AppPaths& paths, std::string_view company_id) {
  auto path = company_db_path(paths, company_id);
  if (!path) return FileProblem::Corrupt;  // an id that cannot name a file was not written by this program
  std::error_code ec;
  if (!fs::is_regular_file(*path, ec) || ec) return FileProblem::Missing;  // absent, a folder, or unreadable metadata
  auto conn = db::Connection::open_configured(*path, db::kOpenReadOnly);
  if (!conn) return FileProblem::Corrupt;
  if (!conn->query_i64("SELECT COUNT(*) FROM sqlite_master")) return FileProblem::Corrupt;
  auto recorded = conn->exists("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'schema_migrations'");
  if (!recorded || !*recorded) return FileProblem::Corrupt;
  return FileProblem::None;
}

}  // namespace

void set_aside_unregistered_company_files(const AppPaths& paths, const std::vector<std::string>& registered_ids) {
  namespace fs = std::filesystem;
  const std::set<std::string> registered(registered_ids.begin(), registered_ids.end());
  std::error_code ec;
  std::vector<fs::path> strays;
  for (const auto& entry : fs::directory_iterator(paths.companies_dir, ec)) {
    const std::string name = entry.path().filename().string();
    // "<id>.db" and the files SQLite keeps beside it ("<id>.db-journal", ...).
    const size_t dot = name.find(".db");
    if (dot != 36 || !is_canonical_uuid(std::string_view(name).substr(0, 36))) continue;
    if (!registered.contains(name.substr(0, 36))) strays.push_back(entry.path());
  }
  if (strays.empty()) return;
  const fs::path aside = unregistered_company_dir(paths);
  fs::create_directories(aside, ec);
  fs::permissions(aside, fs::perms::owner_all, fs::perm_options::replace, ec);
  for (const fs::path& stray : strays) {
    fs::path target = aside / stray.filename();
    // An earlier stray of the same name is kept too.
    for (int n = 1; fs::exists(target); ++n) target = aside / (stray.filename().string() + "." + std::to_string(n));
    fs::rename(stray, target, ec);
  }
}

fs::path unregistered_company_dir(const AppPaths& paths) { return paths.companies_dir / "unregistered"; }

std::optional<StartupRecovery> check_company_databases(AppState& state) {
  struct Registered {
    std::string id, name;
  };
  std::vector<Registered> companies;
  {
    // The master lock covers only the list; files are examined without it.
    auto master = state.master.lock();
    auto rows = master->query_all("SELECT id,name FROM companies ORDER BY id", {},
                                  [](const db::Row& r) -> Result<Registered> {
                                    return Registered{TRY(r.text(0)), TRY(r.text(1))};
                                  });
    if (!rows) return std::nullopt;  // a list that cannot be read reports no problem
    companies = std::move(*rows);
  }
  std::vector<std::string> ids;
  for (const auto& c : companies) ids.push_back(c.id);
  set_aside_unregistered_company_files(state.paths, ids);
  for (const auto& c : companies) {
    switch (examine_company_file(state.paths, c.id)) {
      case FileProblem::None: continue;
      case FileProblem::Missing:
        return StartupRecovery{"MISSING_COMPANY_DB", c.name, "A registered company database is missing.", true};
      case FileProblem::Corrupt:
        return StartupRecovery{"CORRUPT_COMPANY_DB", c.name,
                               "A registered company database could not be opened safely.", true};
    }
  }
  return std::nullopt;
}

}  // namespace korva
