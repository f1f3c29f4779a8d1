// The existence checks a Tally import makes once per master record: is an
// item or a ledger of this name already in the company, and which unit has
// this code. Names compare without regard to letter case, as the masters'
// own uniqueness rules do.
//
// An import run prepares the three statements once and reuses them, reset
// after every call, for its thousands of records. A query that fails is the
// Db error, never "not found": a failed check must not let a duplicate in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/app_error.h"
#include "db/sqlite.h"

namespace korva {

class TallyNameLookups {
 public:
  // The statements on `conn`, which must outlive this object.
  static Result<TallyNameLookups> prepare(const db::Connection& conn);

  Result<bool> item_name_exists(std::string_view company_id, std::string_view name);
  Result<bool> ledger_name_exists(std::string_view company_id, std::string_view name);
  // The id of the first unit with this code.
  Result<std::optional<std::string>> lookup_unit_id(std::string_view code);

 private:
  TallyNameLookups() = default;
  db::Statement item_;
  db::Statement ledger_;
  db::Statement unit_;
};

}  // namespace korva
