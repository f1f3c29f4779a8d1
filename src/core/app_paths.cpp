/*
 * Chooses the application-data folder, creates the layout below it with owner-only access and
 * forms company database paths. locate_app_data_dir works out a path and creates nothing;
 * resolve_app_paths then makes the folders and fills the AppPaths that company_db_path needs.
 */
#include "core/app_paths.h"

#include <cstdlib>
#include <system_error>

#include "core/app_config.h"

namespace korva {

namespace fs = std::filesystem;

Result<fs::path> locate_app_data_dir(const std::optional<fs::path>& override_dir) {
  // An empty override counts as none. This path and KORVA_DATA_DIR are used as given, without the
  // application identifier, and a relative one is resolved against the current directory.
  if (override_dir && !override_dir->empty()) return fs::absolute(*override_dir);
  if (const char* dir = std::getenv("KORVA_DATA_DIR"); dir && *dir) return fs::absolute(dir);
  fs::path base;
  // A relative XDG_DATA_HOME is passed over and HOME is tried instead.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute()) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = fs::path(home) / ".local" / "share";
  } else {
    return std::unexpected(AppError::path("no application-data folder: neither HOME nor XDG_DATA_HOME is set"));
  }
  return base / kAppIdentifier;
}

namespace {

// A folder on a read-only or full disk is told as such at start.
AppError folder_error(std::string detail, std::error_code ec) {
  StorageProblem problem = StorageProblem::None;
  // A refused permission counts as ReadOnly too, because message() then tells the user that the
  // data folder cannot be written.
  if (ec == std::errc::read_only_file_system || ec == std::errc::permission_denied ||
      ec == std::errc::operation_not_permitted)
    problem = StorageProblem::ReadOnly;
  if (ec == std::errc::no_space_on_device) problem = StorageProblem::DiskFull;
  return AppError::io(std::move(detail)).with_storage_problem(problem);
}

}  // namespace

Result<AppPaths> resolve_app_paths(const fs::path& app_data_dir) {
  AppPaths p;
  p.app_data_dir = app_data_dir;
  p.companies_dir = app_data_dir / "companies";
  p.backups_dir = app_data_dir / "backups";
  p.exports_dir = app_data_dir / "exports";
  p.company_assets_dir = app_data_dir / "company_assets";
  p.support_dir = app_data_dir / "support";
  // The data folder comes first, so it is already closed to other accounts when the folders inside
  // it are made.
  for (const fs::path* dir :
       {&p.app_data_dir, &p.companies_dir, &p.backups_dir, &p.exports_dir, &p.company_assets_dir, &p.support_dir}) {
    std::error_code ec;
    fs::create_directories(*dir, ec);
    if (ec || !fs::is_directory(*dir))
      return std::unexpected(folder_error("cannot create folder " + dir->string() + ": " +
                                              (ec ? ec.message() : std::string("a file is in the way")),
                                          ec));
    // The books and every user's password hash live here: no other account
    // on the machine may look in, whatever the umask or an older version left.
    fs::permissions(*dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (ec) return std::unexpected(folder_error("cannot protect folder " + dir->string() + ": " + ec.message(), ec));
  }
  p.master_db = app_data_dir / "master.db";
  return p;
}

bool is_canonical_uuid(std::string_view t) {
  if (t.size() != 36) return false;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    // Dashes at 8, 13, 18 and 23 give the groups 8-4-4-4-12. Upper-case hex is refused, so one id
    // cannot name two different files.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

Result<fs::path> company_db_path(const AppPaths& paths, std::string_view company_id) {
  // A malformed id gets a NotFound error. For a well-formed id the path is returned without
  // checking that the file exists.
  if (!is_canonical_uuid(company_id)) return not_found_error("Company not found");
  return paths.companies_dir / (std::string(company_id) + ".db");
}

}  // namespace korva
