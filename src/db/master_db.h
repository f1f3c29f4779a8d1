// Opening the master database ("master.db") at start, and the start-up check
// of the company files it registers.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/app_state.h"

namespace korva {

// Opens master.db (creating it on a first start), migrates it, seeds the
// built-in roles and back-fills company access, and returns the new AppState.
// The first failing step fails the whole open (Db) and closes the connection.
Result<std::unique_ptr<AppState>> open_master_db(AppPaths paths);

// The start-up check of every registered company's file, active or not, in
// id order: the first whose file is missing (or a folder) is
// MISSING_COMPANY_DB; the first that does not open read-only, does not read,
// is empty or has no migration record is CORRUPT_COMPANY_DB. Never fails, and
// writes nothing.
// A company file whose id no company row names is what an interrupted
// company creation leaves behind (a full Tally import into a new company
// killed half-way): it is moved into companies/unregistered/, out of the way
// of a company that later takes the name. It is never deleted unasked: the
// backup screens list what lies there, with its size and date, and remove
// it on request.
void set_aside_unregistered_company_files(const AppPaths& paths, const std::vector<std::string>& registered_ids);

// Where those files are set aside: companies/unregistered/. Each keeps its
// name, which begins with the id of the company that was being made.
std::filesystem::path unregistered_company_dir(const AppPaths& paths);

std::optional<StartupRecovery> check_company_databases(AppState& state);

}  // namespace korva
