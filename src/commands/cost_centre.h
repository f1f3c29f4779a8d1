// Cost centres: units of the business (departments, branches, projects) to
// which single ledger lines are tagged, and their income and expense report.
//
// Cost centres are only ever added, always ACTIVE. A name is unique in the
// company whatever the parent, ignoring ASCII case. No module permission
// guards them: the screen is open to every user with access to the company.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/app_state.h"
#include "codec/record.h"
#include "db/sqlite.h"

namespace korva {

struct CostCentre {
  std::string id;
  std::string name;
  std::optional<std::string> parent_id;
  std::string status;
};
KORVA_RECORD(CostCentre, FIELD(id), FIELD(name), FIELD_OPTIONAL(parent_id), FIELD(status))

struct NewCostCentreInput {
  std::string name;
  std::optional<std::string> parent_id;
};
KORVA_RECORD(NewCostCentreInput, FIELD(name), FIELD_DEFAULT_NONE(parent_id))

struct CostCentreReportRow {
  std::string cost_centre_id;
  std::string cost_centre_name;
  int64_t income_paise = 0;
  int64_t expense_paise = 0;
  int64_t net_paise = 0;
};
KORVA_RECORD(CostCentreReportRow, FIELD(cost_centre_id), FIELD(cost_centre_name), FIELD(income_paise),
             FIELD(expense_paise), FIELD(net_paise))

// A row of id, name, parent_id, status, read by column name.
Result<CostCentre> cost_centre_from_row(const db::Row& row);

// Every cost centre, flat, by name ignoring ASCII case.
Result<std::vector<CostCentre>> list_cost_centres(AppState& state, const std::string& company_id);

// Refusals, in order: "Cost centre name is required", "Parent cost centre not
// found" (an empty parent id counts as given), "A cost centre named '<name>'
// already exists". No audit row.
Result<CostCentre> create_cost_centre(AppState& state, const std::string& company_id,
                                      const NewCostCentreInput& input);

// Per cost centre with tagged lines of POSTED vouchers dated from..to (text
// comparison, both included): income is credit minus debit on ledgers whose
// own group is of nature INCOME, expense debit minus credit on EXPENSE
// groups; lines of other natures do not count and children are not rolled up
// into parents. Centres without a qualifying line are left out.
Result<std::vector<CostCentreReportRow>> cost_centre_report(AppState& state, const std::string& company_id,
                                                            const std::string& from_date, const std::string& to_date);

class Registry;
void register_cost_centre(Registry& registry);

}  // namespace korva
