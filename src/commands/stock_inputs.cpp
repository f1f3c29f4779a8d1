#include "commands/stock_inputs.h"

#include "dispatch/command_binding.h"

namespace korva {

namespace {

template <class Input>
Status not_built_yet(AppState&, const std::string&, const Input&) {
  return validation_error(std::string(kNotAvailableYet));
}

}  // namespace

// Bound by hand, not as company commands: until the bodies exist they
// answer after the arguments decode, before any company gate, as they always
// have.
void register_stock_inputs(Registry& registry) {
  bind_command(registry, "create_stock_adjustment", &not_built_yet<NewStockAdjustmentInput>);
  bind_command(registry, "create_or_replace_bom", &not_built_yet<NewBomInput>);
  bind_command(registry, "create_manufacturing_entry", &not_built_yet<NewManufacturingEntryInput>);
}

}  // namespace korva
