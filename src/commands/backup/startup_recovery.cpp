#include "commands/backup/startup_recovery.h"
#include "commands/backup/register.h"

#include "dispatch/command_binding.h"

namespace korva {

Result<std::optional<StartupRecovery>> get_startup_recovery(const StartupState& state) { return state.recovery; }

void register_startup_recovery(Registry& registry) {
  bind_command(registry, "get_startup_recovery", &get_startup_recovery);
}

}  // namespace korva
