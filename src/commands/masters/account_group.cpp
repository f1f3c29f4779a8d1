/*
 * Keeps a company's account groups as rows that point to their parent. Creation cleans and checks
 * its input, probes for the parent and for a sibling of the same name, and only then writes the
 * group and its audit entry. A separate walk up the parent links tells whether a group falls under
 * customers or suppliers.
 */
#include "commands/masters/account_group.h"
#include "commands/masters/register.h"

#include "codec/text_bound.h"
#include "core/ascii.h"
#include "dispatch/command_binding.h"
#include "auth/access.h"
#include "core/text.h"
#include "core/decimal.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "auth/audit_log.h"
#include "auth/company_gate.h"

namespace korva {

namespace {

// Builds the list from the enum's own name table, so the message follows the set that the parser
// accepts.
std::string natures_message() {
  std::string text = "Nature must be one of: ";
  bool first = true;
  for (const auto& n : korva_enum_names(static_cast<const GroupNature*>(nullptr))) {
    text += (first ? "" : ", ") + std::string(n.name);
    first = false;
  }
  return text;
}

// Sibling names compare with SQLite's NOCASE (ASCII letters fold only).
Result<bool> group_name_taken(const db::Connection& conn, std::string_view company_id,
                              const std::optional<std::string>& parent_id, std::string_view name) {
  // In SQL a comparison with NULL is never true, so root groups need their own statement with IS
  // NULL. The name is then ?2 instead of ?3.
  if (parent_id)
    return conn.exists(
        "SELECT 1 FROM account_groups WHERE company_id = ?1 AND parent_id = ?2 AND name = ?3 COLLATE NOCASE",
        {company_id, *parent_id, name});
  return conn.exists("SELECT 1 FROM account_groups WHERE company_id = ?1 AND parent_id IS NULL AND name = ?2 COLLATE NOCASE",
                     {company_id, name});
}


}  // namespace

Result<bool> account_group_exists(const db::Connection& conn, std::string_view group_id) {
  return conn.exists("SELECT 1 FROM account_groups WHERE id = ?1", {group_id});
}

Result<AccountGroup> create_account_group_record(const db::Connection& conn, std::string_view company_id,
                                                 const std::string& name, const std::string& nature,
                                                 const std::optional<std::string>& parent_id) {
  // The checks, the sibling probe, the stored row and the audit text all use this trimmed copy, so
  // " Dealers " collides with an existing "dealers" under the same parent.
  const std::string trimmed(trim_unicode_space(name));
  if (trimmed.empty()) return validation_error("Group name is required");
  TRY_OK(codec::check_line_argument("name", trimmed));

  // Upper-cased the Unicode way: a dotless i or a sharp s may become ASCII.
  const auto parsed_nature = codec::enum_from_name<GroupNature>(to_unicode_upper(trim_unicode_space(nature)));
  if (!parsed_nature) return validation_error(natures_message());

  if (parent_id && !TRY(account_group_exists(conn, *parent_id))) return validation_error("Parent group does not exist");

  if (TRY(group_name_taken(conn, company_id, parent_id, trimmed)))
    return validation_error("A group named '" + trimmed + "' already exists at this level");

  // The nature is stored under its enum name, not as typed: " asset " becomes "ASSET".
  AccountGroup group{new_uuid_v4(), trimmed, std::string(codec::enum_name(*parsed_nature)), parent_id, false};
  TRY(conn.execute(
      "INSERT INTO account_groups (id, company_id, name, nature, parent_id, is_system, created_at)"
      " VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6)",
      {group.id, company_id, group.name, group.nature, group.parent_id, now_rfc3339()}));
  // A failed audit write fails the whole call, though the group row is already inserted; undoing
  // that row is left to the caller's transaction.
  TRY_OK(write_audit_log(conn, company_id, "ACCOUNT_GROUP", group.id, "CREATED",
                             "Group '" + trimmed + "' created"));
  return group;
}

std::string party_type_for_group(const db::Connection& conn, std::string_view group_id) {
  struct Node {
    std::string name;
    std::optional<std::string> parent_id;
  };
  std::string current(group_id);
  // Depths 0 to 15 make 16 look-ups, the starting group included. For Local Dealers under Sundry
  // Debtors, depth 0 matches nothing and moves to the parent, and depth 1 returns "CUSTOMER".
  for (int depth = 0; depth <= 15; ++depth) {
    auto node = conn.query_one("SELECT name, parent_id FROM account_groups WHERE id = ?1", {current},
                               [](const db::Row& r) -> Result<Node> { return Node{TRY(r.text(0)), TRY(r.opt_text(1))}; });
    if (!node) return "NONE";
    const std::string folded = ascii_lower(trim_unicode_space(node->name));
    if (folded == "sundry debtors") return "CUSTOMER";
    if (folded == "sundry creditors") return "SUPPLIER";
    if (!node->parent_id) return "NONE";
    current = *node->parent_id;
  }
  return "NONE";
}

// The test on parent_id yields 0 for roots and 1 for children, which puts roots first within each
// nature.
Result<std::vector<AccountGroup>> query_account_groups(const db::Connection& conn, std::string_view) {
  // The id only breaks ties between equal names under different parents.
  return conn.query_all<AccountGroup>(
      "SELECT id, name, nature, parent_id, is_system FROM account_groups"
      " ORDER BY nature, (parent_id IS NOT NULL), name COLLATE NOCASE, id");
}

void register_account_group(Registry& registry) {
  bind_company_command(registry, "list_account_groups", &query_account_groups, {});
  bind_company_command(registry, "create_account_group", &create_account_group_record,
                       {.grant = Grant{Module::Parties, Action::Create}, .writes = true});
}

}  // namespace korva
