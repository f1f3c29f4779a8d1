// Companies, their settings and images, financial years, the lock date and year closing: the functions
// that add their commands' rows to the registry, which src/app/registry_all.cpp calls once each.
#pragma once

namespace korva {

class Registry;

void register_company(Registry& registry);
void register_active_company(Registry& registry);
void register_company_settings(Registry& registry);
void register_company_images(Registry& registry);
void register_financial_year(Registry& registry);
void register_lock_date(Registry& registry);
void register_year_closing(Registry& registry);

}  // namespace korva
