// Sales invoices, credit and debit notes, quotations and sales orders with their conversions: the
// functions that add their commands' rows to the registry, which src/app/registry_all.cpp calls once
// each.
#pragma once

namespace korva {

class Registry;

void register_sales_invoice(Registry& registry);
void register_note(Registry& registry);
void register_quotation(Registry& registry);
void register_sales_order(Registry& registry);
void register_presales_conversion(Registry& registry);
void register_sales_pages(Registry& registry);

}  // namespace korva
