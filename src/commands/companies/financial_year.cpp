#include "commands/companies/financial_year.h"
#include "commands/companies/register.h"

#include "dispatch/command_binding.h"
#include "auth/access.h"
#include "core/date.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "auth/company_gate.h"
#include "db/closed_years.h"
#include "db/queries_company.h"

namespace korva {

Result<std::vector<FinancialYear>> query_financial_years(const db::Connection& master, std::string_view company_id) {
  return master.query_all<FinancialYear>(
      "SELECT * FROM financial_years WHERE company_id = ?1 ORDER BY start_date DESC, end_date DESC, id",
      {company_id});
}

namespace {

// The company's earliest year sharing a day with start..end (both included).
constexpr std::string_view kOverlappingYear =
    "SELECT * FROM financial_years WHERE company_id = ?1 AND start_date <= ?3 AND end_date >= ?2"
    " ORDER BY start_date, id LIMIT 1";

// A day belongs to one year only: a voucher is posted through the year its
// date falls in, so two years sharing days would let a voucher into a closed
// year's dates through the open one. An exact repeat is the same overlap.
Status check_no_overlap(const db::Connection& master, const NewFinancialYearInput& input) {
  const auto other =
      TRY(master.query_opt<FinancialYear>(kOverlappingYear, {input.company_id, input.start_date, input.end_date}));
  if (!other) return {};
  // A year stored before dates were checked may hold other text: shown as it is.
  const auto shown = [](const std::string& date) {
    const auto d = Date::parse(date);
    return d ? d->to_day_first() : date;
  };
  return validation_error("These dates overlap " + db::financial_year_label(other->start_date, other->end_date) +
                          " (" + shown(other->start_date) + " to " + shown(other->end_date) +
                          "): a day can belong to one financial year only");
}

}  // namespace

Result<FinancialYear> create_financial_year(const db::Connection& master, const NewFinancialYearInput& input) {
  if (!Date::parse(input.start_date))
    return validation_error("Financial year start date must be a valid date (YYYY-MM-DD)");
  if (!Date::parse(input.end_date))
    return validation_error("Financial year end date must be a valid date (YYYY-MM-DD)");
  // Canonical dates: text order is date order.
  if (!(input.start_date < input.end_date))
    return validation_error("Financial year start date must be before end date");

  const std::string id = new_uuid_v4();
  return db::in_transaction(master, [&]() -> Result<FinancialYear> {
    TRY_OK(ensure_company_active(master, input.company_id));
    TRY_OK(require_company_access(master, input.company_id));
    TRY_OK(check_no_overlap(master, input));
    if (input.set_current)
      TRY(master.execute("UPDATE financial_years SET is_current = 0 WHERE company_id = ?1", {input.company_id}));
    TRY(master.execute(
        "INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, is_closed, created_at)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6)",
        {id, input.company_id, input.start_date, input.end_date, input.set_current, now_rfc3339()}));
    return db::query_financial_year(master, id, db::read_record<FinancialYear>);
  });
}

Status set_current_financial_year(const db::Connection& master, std::string_view company_id, const std::string& id) {
  if (!TRY(master.exists("SELECT 1 FROM financial_years WHERE id = ?1 AND company_id = ?2", {id, company_id})))
    return not_found_error("Financial year " + id + " not found");
  TRY(master.execute("UPDATE financial_years SET is_current = 0 WHERE company_id = ?1", {company_id}));
  TRY(master.execute("UPDATE financial_years SET is_current = 1 WHERE id = ?1", {id}));
  return {};
}

void register_financial_year(Registry& registry) {
  // The years live on the master file; any member may read and switch them.
  bind_company_command(registry, "list_financial_years", &query_financial_years, {.master_file = true});
  // Begins its own transaction after the date checks, which need no database.
  bind_master_command(registry, "create_financial_year", &create_financial_year, {});
  bind_company_command(registry, "set_current_financial_year", &set_current_financial_year,
                       {.writes = true, .master_file = true});
}

}  // namespace korva
