// e-Invoice, e-Way Bill and compliance: settings, eligibility, jobs and the gateway configuration: the
// functions that add their commands' rows to the registry, which src/app/registry_all.cpp calls once
// each.
#pragma once

namespace korva {

class Registry;

void register_einvoice_document(Registry& registry);
void register_integration_config(Registry& registry);
void register_compliance_settings(Registry& registry);
void register_compliance_eligibility(Registry& registry);
void register_einvoice_records(Registry& registry);
void register_compliance_jobs(Registry& registry);
void register_eway_bill_records(Registry& registry);
void register_compliance_pages(Registry& registry);

}  // namespace korva
