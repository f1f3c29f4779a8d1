// Builds the registry: every feature adds its own rows.
#include "app/dispatcher.h"
#include "commands/backup.h"
#include "commands/first_owner.h"
#include "commands/roles.h"
#include "commands/session.h"
#include "commands/startup_recovery.h"

namespace korva {

const Registry& command_registry() {
  static const Registry registry = [] {
    Registry r;
    register_startup_recovery(r);
    register_backup(r);
    register_session(r);
    register_first_owner(r);
    register_roles(r);
    return r;
  }();
  return registry;
}

}  // namespace korva
