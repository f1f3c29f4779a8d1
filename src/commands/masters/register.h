// The accounting masters: account groups, ledgers and parties, bank details, cost centres: the
// functions that add their commands' rows to the registry, which src/app/registry_all.cpp calls once
// each.
#pragma once

namespace korva {

class Registry;

void register_account_group(Registry& registry);
void register_ledger(Registry& registry);
void register_ledger_pages(Registry& registry);
void register_bank_details(Registry& registry);
// The three commands are open to every member of the company; the report is
// src/reports/cost_centre_report.h.
void register_cost_centre(Registry& registry);

}  // namespace korva
