// The data-folder layout and where it lives on this machine.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_error.h"

namespace korva {

struct AppPaths {
  std::filesystem::path app_data_dir;
  std::filesystem::path master_db;
  std::filesystem::path companies_dir;
  std::filesystem::path backups_dir;
  std::filesystem::path exports_dir;
  std::filesystem::path company_assets_dir;
  std::filesystem::path support_dir;
};

// The application-data folder: the explicit override when given, else
// $KORVA_DATA_DIR, else $XDG_DATA_HOME (default ~/.local/share) joined with the
// application identifier. Path error when none of these can be formed.
Result<std::filesystem::path> locate_app_data_dir(const std::optional<std::filesystem::path>& override_dir);

// Forms the layout under `app_data_dir` and creates its folders in order; the
// first folder that cannot be created stops with Io (folders made before stay).
Result<AppPaths> resolve_app_paths(const std::filesystem::path& app_data_dir);

// Only canonical lower-case UUID text reaches the file system as a file name.
bool is_canonical_uuid(std::string_view text);

// The company's database file: companies/<id>.db. Refuses anything but a
// canonical UUID so an id can never steer the path outside its folder.
Result<std::filesystem::path> company_db_path(const AppPaths& paths, std::string_view company_id);

}  // namespace korva
