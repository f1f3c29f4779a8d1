// Marketplaces: connectors, order files, the Amazon MTR import and its posting: the functions that add
// their commands' rows to the registry, which src/app/registry_all.cpp calls once each.
#pragma once

namespace korva {

class Registry;

// The marketplace commands keep the company gate alone: the role catalogue
// names no marketplace module.
void register_ecommerce(Registry& registry);
void register_marketplace_file(Registry& registry);
void register_amazon(Registry& registry);
void register_flipkart(Registry& registry);
void register_mtr_import(Registry& registry);
void register_mtr_posting(Registry& registry);

}  // namespace korva
