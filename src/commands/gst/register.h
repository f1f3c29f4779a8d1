// GST reports, the GSTR workings and reconciliation, and ITC: the functions that add their commands'
// rows to the registry, which src/app/registry_all.cpp calls once each.
#pragma once

namespace korva {

class Registry;

void register_gst_reports(Registry& registry);
void register_gstr_workings(Registry& registry);
void register_itc(Registry& registry);
void register_itc_record_pages(Registry& registry);
void register_itc_period_status(Registry& registry);
void register_gstr_reconciliation(Registry& registry);

}  // namespace korva
