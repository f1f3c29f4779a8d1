// TDS, TCS and tax filing: sections, deductions, challans, statements, adjustments, the profile and
// the workings: the functions that add their commands' rows to the registry, which
// src/app/registry_all.cpp calls once each.
#pragma once

namespace korva {

class Registry;

void register_tax_sections(Registry& registry);
// create_tax_deduction and tax_summary.
void register_tax_deductions(Registry& registry);
void register_tax_profile(Registry& registry);
void register_tax_challans(Registry& registry);
void register_tds_statement(Registry& registry);
void register_income_tax_adjustments(Registry& registry);
void register_tax_filing_work(Registry& registry);
void register_tax_return_registry(Registry& registry);

}  // namespace korva
