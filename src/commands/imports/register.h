// CSV imports (masters, openings, vouchers, bank statements) and the file dialogs: the functions that
// add their commands' rows to the registry, which src/app/registry_all.cpp calls once each.
#pragma once

namespace korva {

class Registry;

void register_bank_import(Registry& registry);
void register_bank_line_pages(Registry& registry);
void register_file_save(Registry& registry);
void register_data_import(Registry& registry);
void register_voucher_import(Registry& registry);

}  // namespace korva
