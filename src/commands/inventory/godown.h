// Godowns: the places a company keeps stock.
//
// Every company has exactly one system godown, "Main Location", written by
// the company seeding; it holds whatever names no godown. Users add further
// godowns with a name and an optional address; nothing here renames,
// deactivates or removes one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "core/app_error.h"
#include "db/sqlite.h"

namespace korva {

struct NewGodownInput {
  std::string name;
  std::optional<std::string> address;
};
KORVA_RECORD(NewGodownInput, FIELD(name, ONE_LINE), FIELD_DEFAULT_NONE(address))

struct Godown {
  std::string id;
  std::string name;
  std::optional<std::string> address;
  std::string status;
  bool is_system = false;
};
KORVA_RECORD(Godown, FIELD(id), FIELD(name), FIELD_OPTIONAL(address), FIELD(status), FIELD(is_system))

// The system godown first, then the others by name without regard to case.
Result<std::vector<Godown>> query_godowns(const db::Connection& conn, std::string_view company_id);
// Refusals, in order: "Godown name is required", "A godown named '<name>'
// already exists" (ASCII case ignored). No audit row.
Result<Godown> insert_godown(const db::Connection& conn, std::string_view company_id, const NewGodownInput& input);

// A godown an input names, when it names one: NotFound "Godown not found"
// for an id that names none (stock kept in no godown would be lost from
// every godown's figures).
Status require_godown(const db::Connection& conn, const std::optional<std::string>& godown_id);

}  // namespace korva
