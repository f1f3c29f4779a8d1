// Items, godowns, batches, price lists, stock postings (adjustments, BOMs, manufacturing) and the
// stock reports: the functions that add their commands' rows to the registry, which
// src/app/registry_all.cpp calls once each.
#pragma once

namespace korva {

class Registry;

void register_item(Registry& registry);
void register_item_pages(Registry& registry);
// Listing and resolving are open to every member; creating lists and rates
// needs ITEMS CREATE, changing them ITEMS EDIT, and setting a customer's
// default list PARTIES EDIT.
void register_price_list(Registry& registry);
// list_godowns (any member) and create_godown (ITEMS CREATE) bind the
// operations of godown.h.
void register_godown(Registry& registry);
// list_item_batches (any member) and create_item_batch (ITEMS CREATE) bind
// the operations of batch.h.
void register_batch(Registry& registry);
// Binds the stock adjustment, the manufacturing entry and the BOM commands.
void register_stock_inputs(Registry& registry);
void register_stock_reports(Registry& registry);

}  // namespace korva
