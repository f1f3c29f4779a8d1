/*
 * Lists and creates cost centres, and binds both operations and the cost centre report to their
 * command names. Creation checks the trimmed name and the parent before it writes, so a refusal
 * leaves the table untouched. It then inserts the row and reads it back by id for the reply. The
 * functions keep no state between calls and work on the caller's connection.
 */
#include "commands/masters/cost_centre.h"
#include "commands/masters/register.h"

#include "dispatch/command_binding.h"
#include "reports/cost_centre_report.h"
#include "core/text.h"
#include "core/timestamp.h"
#include "core/uuid.h"

namespace korva {

namespace {

// The id settles ties between equal names, so the order is the same on each read.
constexpr std::string_view kCostCentres =
    "SELECT id, name, parent_id, status FROM cost_centres ORDER BY name COLLATE NOCASE, id";
constexpr std::string_view kCostCentreById = "SELECT id, name, parent_id, status FROM cost_centres WHERE id = ?1";
constexpr std::string_view kParentExists = "SELECT 1 FROM cost_centres WHERE id = ?1 AND company_id = ?2";
constexpr std::string_view kNameTaken = "SELECT 1 FROM cost_centres WHERE company_id = ?1 AND name = ?2 COLLATE NOCASE";
constexpr std::string_view kInsertCostCentre =
    "INSERT INTO cost_centres (id, company_id, name, parent_id, status, created_at) VALUES (?1, ?2, ?3, ?4, 'ACTIVE', "
    "?5)";

}  // namespace

Result<std::vector<CostCentre>> query_cost_centres(const db::Connection& conn, std::string_view) {
  return conn.query_all<CostCentre>(kCostCentres);
}

Result<CostCentre> insert_cost_centre(const db::Connection& conn, std::string_view company_id,
                                      const NewCostCentreInput& input) {
  const std::string name(trim_unicode_space(input.name));
  if (name.empty()) return validation_error("Cost centre name is required");
  // With no parent id the lookup is skipped and the centre is stored with a null parent.
  if (input.parent_id && !TRY(conn.exists(kParentExists, {*input.parent_id, company_id})))
    return validation_error("Parent cost centre not found");
  // The probe takes the trimmed name, the same text the insert stores: " Pune " is refused when
  // "pune" exists.
  if (TRY(conn.exists(kNameTaken, {company_id, name})))
    return validation_error("A cost centre named '" + name + "' already exists");

  const std::string id = new_uuid_v4();
  TRY(conn.execute(kInsertCostCentre, {id, company_id, name, input.parent_id, now_rfc3339()}));
  // The status is a literal in the insert, so reading the row back gives the reply its stored
  // value.
  return conn.query_one<CostCentre>(kCostCentreById, {id});
}

void register_cost_centre(Registry& registry) {
  bind_company_command(registry, "list_cost_centres", &query_cost_centres, {});
  // No row here names a grant; only creation is marked as writing.
  bind_company_command(registry, "create_cost_centre", &insert_cost_centre, {.writes = true});
  bind_company_command(registry, "cost_centre_report", &cost_centre_report, {});
}

}  // namespace korva
