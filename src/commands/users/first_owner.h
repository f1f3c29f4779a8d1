// The first account of an installation: the Owner, made once by the first-run
// wizard before anybody can log in, and logged in at once so that the wizard
// can go on to create the first company.
#pragma once

#include <optional>
#include <string>

#include "db/app_state.h"
#include "auth/user_records.h"

namespace korva {

Result<UserRecord> bootstrap_owner(AppState& state, const std::string& full_name, const std::string& email,
                                   const std::string& phone, const std::string& password,
                                   const std::optional<std::string>& designation);

}  // namespace korva
