// Builds the registry: every feature adds its own rows.
#include "app/dispatcher.h"
#include "commands/startup_recovery.h"

namespace korva {

const Registry& command_registry() {
  static const Registry registry = [] {
    Registry r;
    register_startup_recovery(r);
    return r;
  }();
  return registry;
}

}  // namespace korva
