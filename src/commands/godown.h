// Godowns: the places a company keeps stock.
//
// Every company has exactly one system godown, "Main Location", written by
// the company seeding; it holds whatever names no godown. Users add further
// godowns with a name and an optional address; nothing here renames,
// deactivates or removes one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/app_error.h"
#include "db/app_state.h"
#include "codec/record.h"

namespace korva {

class Registry;

struct NewGodownInput {
  std::string name;
  std::optional<std::string> address;
};
KORVA_RECORD(NewGodownInput, FIELD(name), FIELD_DEFAULT_NONE(address))

struct Godown {
  std::string id;
  std::string name;
  std::optional<std::string> address;
  std::string status;
  bool is_system = false;
};
KORVA_RECORD(Godown, FIELD(id), FIELD(name), FIELD_OPTIONAL(address), FIELD(status), FIELD(is_system))

// The system godown first, then the others by name without regard to case.
Result<std::vector<Godown>> list_godowns(AppState& state, const std::string& company_id);
// Needs ITEMS CREATE.
Result<Godown> create_godown(AppState& state, const std::string& company_id, const NewGodownInput& input);

void register_godown(Registry& registry);

}  // namespace korva
