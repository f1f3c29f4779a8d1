// Cost centres: units of the business (departments, branches, projects) to
// which single ledger lines are tagged.
//
// Cost centres are only ever added, always ACTIVE. A name is unique in the
// company whatever the parent, ignoring ASCII case. No module permission
// guards them: the screen is open to every user with access to the company.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
KORVA_RECORD(NewCostCentreInput, FIELD(name, ONE_LINE), FIELD_DEFAULT_NONE(parent_id))

// Every cost centre, flat, by name ignoring ASCII case.
Result<std::vector<CostCentre>> query_cost_centres(const db::Connection& conn, std::string_view company_id);

// Refusals, in order: "Cost centre name is required", "Parent cost centre not
// found" (an empty parent id counts as given), "A cost centre named '<name>'
// already exists". No audit row.
Result<CostCentre> insert_cost_centre(const db::Connection& conn, std::string_view company_id,
                                      const NewCostCentreInput& input);

}  // namespace korva
