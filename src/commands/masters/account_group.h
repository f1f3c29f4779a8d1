// The account-group tree of a company: listing, creation, and the party type
// a group implies.
//
// Groups are only ever added; nothing renames, moves or removes one. Names are
// unique among siblings ignoring ASCII case. The table's UNIQUE rule cannot
// see two root groups of one name (NULL parents never compare equal), so for
// roots the sibling probe is the only guard, and creation always runs it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/app_state.h"
#include "codec/record.h"
#include "db/closed_sets.h"
#include "db/sqlite.h"

namespace korva {

struct AccountGroup {
  std::string id;
  std::string name;
  std::string nature;  // ASSET, LIABILITY, INCOME, EXPENSE or EQUITY
  std::optional<std::string> parent_id;
  bool is_system = false;
};
KORVA_RECORD(AccountGroup, FIELD(id), FIELD(name), FIELD(nature), FIELD_OPTIONAL(parent_id), FIELD(is_system))

// ---- shared operations (caller's connection, no transaction) ----
//
// list_account_groups (any member) and create_account_group (PARTIES CREATE,
// the group and its audit row in one transaction) bind these.

// Every group, ordered by nature, roots before children, then name ignoring
// ASCII case. Flat: the screens build the tree from parent_id.
Result<std::vector<AccountGroup>> query_account_groups(const db::Connection& conn, std::string_view company_id);

// Refusals, in order: "Group name is required", the one-line bound's text
// for `name` (codec/text_bound.h), "Nature must be one of:
// ASSET, LIABILITY, INCOME, EXPENSE, EQUITY", "Parent group does not exist"
// (an empty parent id counts as given), "A group named '<name>' already
// exists at this level". Writes the group and its audit row.
Result<AccountGroup> create_account_group_record(const db::Connection& conn, std::string_view company_id,
                                                 const std::string& name, const std::string& nature,
                                                 const std::optional<std::string>& parent_id);

// True when a group of that id exists.
Result<bool> account_group_exists(const db::Connection& conn, std::string_view group_id);

// "CUSTOMER" when the group or its nearest matching ancestor is named Sundry
// Debtors, "SUPPLIER" for Sundry Creditors, else "NONE". Looks at no more
// than 16 groups (which also ends a cycle of parent links); any failed
// look-up answers "NONE".
std::string party_type_for_group(const db::Connection& conn, std::string_view group_id);

}  // namespace korva
