/*
 * Lists and creates cost centres and binds these commands together with the report, which is
 * implemented elsewhere. Creation checks the trimmed name, the parent and then duplicates before
 * it inserts, and reads the new row back through the row reader the list also uses.
 */
#include "commands/cost_centre.h"

#include "dispatch/command_binding.h"
#include "reports/cost_centre_report.h"
#include "core/text.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/queries_masters.h"

namespace korva {

Result<CostCentre> cost_centre_from_row(const db::Row& r) {
  return CostCentre{TRY(r.text("id")), TRY(r.text("name")), TRY(r.opt_text("parent_id")), TRY(r.text("status"))};
}

Result<std::vector<CostCentre>> query_cost_centres(const db::Connection& conn, std::string_view) {
  // The id settles equal names, so the order is repeatable.
  return conn.query_all("SELECT id, name, parent_id, status FROM cost_centres ORDER BY name COLLATE NOCASE, id", {},
                        cost_centre_from_row);
}

Result<CostCentre> insert_cost_centre(const db::Connection& conn, std::string_view company_id,
                                      const NewCostCentreInput& input) {
  // The trimmed name is used for the duplicate test and for storage alike: " Sales " is refused
  // when "sales" exists.
  const std::string name(trim_unicode_space(input.name));
  if (name.empty()) return validation_error("Cost centre name is required");
  // The parent must already exist in the same company, so an insert cannot close a cycle. Without
  // a parent no query runs.
  if (input.parent_id && !TRY(conn.exists("SELECT 1 FROM cost_centres WHERE id = ?1 AND company_id = ?2",
                                          {*input.parent_id, company_id})))
    return validation_error("Parent cost centre not found");
  if (TRY(conn.exists("SELECT 1 FROM cost_centres WHERE company_id = ?1 AND name = ?2 COLLATE NOCASE",
                      {company_id, name})))
    return validation_error("A cost centre named '" + name + "' already exists");

  const std::string id = new_uuid_v4();
  TRY(conn.execute(
      "INSERT INTO cost_centres (id, company_id, name, parent_id, status, created_at) VALUES (?1, ?2, ?3, ?4, 'ACTIVE', ?5)",
      {id, company_id, name, input.parent_id, now_rfc3339()}));
  // Reading back returns the stored status, which the insert sets itself.
  return db::stmt_query_cost_centre(conn, id, cost_centre_from_row);
}

void register_cost_centre(Registry& registry) {
  bind_company_command(registry, "list_cost_centres", &query_cost_centres, {});
  bind_company_command(registry, "create_cost_centre", &insert_cost_centre, {.writes = true});
  bind_company_command(registry, "cost_centre_report", &cost_centre_report, {});
}

}  // namespace korva
