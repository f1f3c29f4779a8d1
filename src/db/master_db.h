// Opening the master database ("master.db") at start.
#pragma once

#include <memory>

#include "app/app_state.h"

namespace korva {

// Opens (creating when missing) master.db, migrates and seeds it, and returns
// the new AppState. Any failing step fails the whole open.
Result<std::unique_ptr<AppState>> open_master_db(AppPaths paths);

// The start-up check of every registered company's file: the first company
// (by id) whose file is missing or does not open read-only is reported.
// Never fails; it writes nothing.
std::optional<StartupRecovery> check_company_databases(AppState& state);

}  // namespace korva
