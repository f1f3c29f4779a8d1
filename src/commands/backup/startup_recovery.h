// The start-up problem, read by the recovery screen.
#pragma once

#include <optional>

#include "db/app_state.h"
#include "codec/record.h"

namespace korva {

KORVA_RECORD(StartupRecovery, FIELD(category), FIELD_OPTIONAL(company_name), FIELD(message), FIELD(audit_available))

// Answers even when the master database did not open.
Result<std::optional<StartupRecovery>> get_startup_recovery(const StartupState& state);

}  // namespace korva
