// The voucher engine as commands and the receipt, payment, contra and journal vouchers: the functions
// that add their commands' rows to the registry, which src/app/registry_all.cpp calls once each.
#pragma once

namespace korva {

class Registry;

void register_voucher(Registry& registry);
void register_simple_voucher(Registry& registry);
void register_simple_voucher_pages(Registry& registry);

}  // namespace korva
