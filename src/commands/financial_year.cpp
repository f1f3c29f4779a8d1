/*
 * Lists a company's financial years, adds new ones and moves the mark that says which year is
 * current, all in the master database. Each command locks the master connection and checks company
 * access before it touches the year rows. The two that write do so in one transaction, so clearing
 * the old mark and setting the new one succeed or fail together.
 */
#include "commands/financial_year.h"

#include "dispatch/command_binding.h"
#include "auth/access.h"
#include "core/date.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "auth/company_gate.h"
#include "db/queries_company.h"

namespace korva {

// Columns are fetched by name, so the SELECT * in the list query does not depend on column order;
// a column that cannot be read ends the call with an error.
Result<FinancialYear> financial_year_from_row(const db::Row& row) {
  FinancialYear y;
  y.id = TRY(row.text("id"));
  y.company_id = TRY(row.text("company_id"));
  y.start_date = TRY(row.text("start_date"));
  y.end_date = TRY(row.text("end_date"));
  y.is_current = TRY(row.boolean("is_current"));
  y.is_closed = TRY(row.boolean("is_closed"));
  y.created_at = TRY(row.text("created_at"));
  return y;
}

Result<std::vector<FinancialYear>> list_financial_years(AppState& state, const std::string& company_id) {
  auto m = state.master.lock();
  TRY_OK(require_company_access(*m, company_id));
  return m->query_all(
      "SELECT * FROM financial_years WHERE company_id = ?1 ORDER BY start_date DESC, end_date DESC, id",
      {company_id}, financial_year_from_row);
}

Result<FinancialYear> create_financial_year(AppState& state, const NewFinancialYearInput& input) {
  // Parsing only validates; the text itself is compared and stored as sent. From 2024-04-01 to
  // 2025-03-31 passes, while two equal dates are refused because the comparison is strict.
  if (!Date::parse(input.start_date))
    return validation_error("Financial year start date must be a valid date (YYYY-MM-DD)");
  if (!Date::parse(input.end_date))
    return validation_error("Financial year end date must be a valid date (YYYY-MM-DD)");
  // Canonical dates: text order is date order.
  if (!(input.start_date < input.end_date))
    return validation_error("Financial year start date must be before end date");

  const std::string id = new_uuid_v4();
  auto m = state.master.lock();
  // Declared after the lock and so destroyed before it: on an early return the rollback runs while
  // the connection is still locked.
  auto txn = TRY(db::Transaction::begin(*m));
  TRY_OK(ensure_company_active(*m, input.company_id));
  TRY_OK(require_company_access(*m, input.company_id));
  if (input.set_current)
    TRY(m->execute("UPDATE financial_years SET is_current = 0 WHERE company_id = ?1", {input.company_id}));
  // A year with the same company, start and end fails the table's UNIQUE
  // rule; the rollback then also restores the cleared current mark.
  TRY(m->execute(
      "INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, is_closed, created_at)\n"
      "VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6)",
      {id, input.company_id, input.start_date, input.end_date, input.set_current, now_rfc3339()}));
  // Read back before the commit, so a failed read also undoes the insert.
  FinancialYear year = TRY(db::query_financial_year(*m, id, financial_year_from_row));
  TRY_OK(txn.commit());
  return year;
}

Status set_current_financial_year(AppState& state, const std::string& company_id, const std::string& id) {
  auto m = state.master.lock();
  auto txn = TRY(db::Transaction::begin(*m));
  TRY_OK(require_company_access(*m, company_id));
  // Ties the id to the company, which is why the second update below can go by id alone. It also
  // keeps an unknown id from clearing the current mark.
  if (!TRY(m->exists("SELECT 1 FROM financial_years WHERE id = ?1 AND company_id = ?2", {id, company_id})))
    return not_found_error("Financial year " + id + " not found");
  TRY(m->execute("UPDATE financial_years SET is_current = 0 WHERE company_id = ?1", {company_id}));
  TRY(m->execute("UPDATE financial_years SET is_current = 1 WHERE id = ?1", {id}));
  return txn.commit();
}

void register_financial_year(Registry& registry) {
  bind_command(registry, "list_financial_years", &list_financial_years);
  bind_command(registry, "create_financial_year", &create_financial_year);
  bind_command(registry, "set_current_financial_year", &set_current_financial_year);
}

}  // namespace korva
