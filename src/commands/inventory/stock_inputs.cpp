#include "commands/inventory/stock_inputs.h"
#include "commands/inventory/register.h"

#include "commands/inventory/bom.h"
#include "commands/inventory/manufacturing.h"
#include "commands/inventory/stock_adjustment.h"
#include "dispatch/command_binding.h"

namespace korva {

// Each command is bound once: the adjustment and the manufacturing entry
// here, the four BOM commands with their feature.
void register_stock_inputs(Registry& registry) {
  const CompanyCommand post{.grant = Grant{Module::Items, Action::Create}, .writes = true};
  bind_company_command(registry, "create_stock_adjustment", &create_stock_adjustment, post);
  bind_company_command(registry, "create_manufacturing_entry", &create_manufacturing_entry, post);
  register_bom(registry);
}

}  // namespace korva
