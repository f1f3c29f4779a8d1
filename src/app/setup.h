// The set-up step run once at start, before any command is answered.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "db/app_state.h"

namespace korva {

struct SetupOutcome {
  std::unique_ptr<AppState> app;  // absent when the master database did not open
  std::unique_ptr<StartupState> startup;
  ManagedState managed() const { return {app.get(), startup.get()}; }
};

// Lays out the data folder, opens the master database and checks every
// registered company's file. Only a data folder that cannot be resolved or
// created is an error; a master database that does not open is recorded as
// MASTER_DB_FAILURE for the recovery screen.
Result<SetupOutcome> setup_app(const std::optional<std::filesystem::path>& data_dir_override);

}  // namespace korva
