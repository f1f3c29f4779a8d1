// Purchase invoices, purchase orders, delivery and receipt notes with their conversions: the functions
// that add their commands' rows to the registry, which src/app/registry_all.cpp calls once each.
#pragma once

namespace korva {

class Registry;

void register_purchase_invoice(Registry& registry);
void register_goods_note(Registry& registry);
void register_goods_note_conversion(Registry& registry);
void register_purchase_order(Registry& registry);
void register_purchase_order_conversion(Registry& registry);
void register_purchase_pages(Registry& registry);

}  // namespace korva
