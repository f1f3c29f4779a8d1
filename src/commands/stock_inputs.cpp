#include "commands/stock_inputs.h"

#include "commands/bom.h"
#include "commands/manufacturing.h"
#include "commands/stock_adjustment.h"
#include "dispatch/command_binding.h"

namespace korva {

// Each command is bound once: the adjustment and the manufacturing entry
// here (they make their own gate, since their master reads come before the
// company file opens), the four BOM commands with their feature.
void register_stock_inputs(Registry& registry) {
  bind_command(registry, "create_stock_adjustment", &create_stock_adjustment);
  bind_command(registry, "create_manufacturing_entry", &create_manufacturing_entry);
  register_bom(registry);
}

}  // namespace korva
