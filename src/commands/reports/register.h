// The financial reports, the dashboard and the party reports: the functions that add their commands'
// rows to the registry, which src/app/registry_all.cpp calls once each.
#pragma once

namespace korva {

class Registry;

void register_party_reports(Registry& registry);
void register_party_outstanding(Registry& registry);
void register_financial_reports(Registry& registry);
void register_dashboard_reports(Registry& registry);

}  // namespace korva
