/*
 * Lists godowns, adds new ones and lets other inserts confirm that a godown id exists. Adding one
 * checks the trimmed name, writes the row and reads it back by id. Batch creation calls
 * require_godown before its own insert.
 */
#include "commands/inventory/godown.h"
#include "commands/inventory/register.h"

#include "core/text.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace {

// One company per file: no company condition; every status is listed.
constexpr std::string_view kGodowns =
    "SELECT id, name, address, status, is_system FROM godowns ORDER BY is_system DESC, name COLLATE NOCASE, id";
constexpr std::string_view kGodownById = "SELECT id, name, address, status, is_system FROM godowns WHERE id = ?1";
constexpr std::string_view kGodownExists = "SELECT 1 FROM godowns WHERE id = ?1";
// Godowns of every status count, so an inactive one still holds its name; 'Store' blocks 'STORE'.
constexpr std::string_view kNameTaken = "SELECT 1 FROM godowns WHERE company_id = ?1 AND name = ?2 COLLATE NOCASE";
// is_system is fixed at 0, so a godown added here is never a system one.
constexpr std::string_view kInsertGodown =
    "INSERT INTO godowns (id, company_id, name, address, status, is_system, created_at)"
    " VALUES (?1, ?2, ?3, ?4, 'ACTIVE', 0, ?5)";

}  // namespace

Result<std::vector<Godown>> query_godowns(const db::Connection& conn, std::string_view) {
  return conn.query_all<Godown>(kGodowns);
}

Result<Godown> insert_godown(const db::Connection& conn, std::string_view company_id, const NewGodownInput& input) {
  // Trimming comes before both checks, so a name of spaces alone is refused as empty.
  const std::string name(trim_unicode_space(input.name));
  if (name.empty()) return validation_error("Godown name is required");
  if (TRY(conn.exists(kNameTaken, {company_id, name})))
    return validation_error("A godown named '" + name + "' already exists");
  const std::string id = new_uuid_v4();
  // The address is kept as sent: an empty text stays empty, absent is NULL.
  TRY(conn.execute(kInsertGodown, {id, company_id, name, input.address, now_rfc3339()}));
  return conn.query_one<Godown>(kGodownById, {id});
}

Status require_godown(const db::Connection& conn, const std::optional<std::string>& godown_id) {
  // An absent id passes without a query. A present one needs only a matching row; its status is
  // not looked at.
  if (godown_id && !TRY(conn.exists(kGodownExists, {*godown_id}))) return not_found_error("Godown not found");
  return {};
}

void register_godown(Registry& registry) {
  bind_company_command(registry, "list_godowns", &query_godowns, {});
  bind_company_command(registry, "create_godown", &insert_godown,
                       {.grant = Grant{Module::Items, Action::Create}, .writes = true});
}

}  // namespace korva
