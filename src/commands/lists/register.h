// The paged lists the screens read (vouchers, masters, trade documents,
// compliance documents, queued jobs, bank lines, ITC records): the function
// that adds their commands' rows to the registry, which
// src/app/registry_all.cpp calls once.
#pragma once

namespace korva {

class Registry;

void register_list_pages(Registry& registry);

}  // namespace korva
