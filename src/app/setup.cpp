#include "app/setup.h"

#include "db/master_db.h"

namespace korva {

Result<SetupOutcome> setup_app(const std::optional<std::filesystem::path>& data_dir_override) {
  auto dir = TRY(locate_app_data_dir(data_dir_override));
  AppPaths paths = TRY(resolve_app_paths(dir));

  SetupOutcome out;
  auto app = open_master_db(paths);
  if (!app) {
    // The database error is dropped on purpose: the recovery screen shows the
    // fixed text, and nothing is logged.
    out.startup = std::make_unique<StartupState>(StartupState{
        paths, StartupRecovery{"MASTER_DB_FAILURE", std::nullopt, "The master database could not be opened safely.", false}});
    return out;
  }
  auto recovery = check_company_databases(**app);
  out.app = std::move(*app);
  out.startup = std::make_unique<StartupState>(StartupState{paths, std::move(recovery)});
  return out;
}

}  // namespace korva
