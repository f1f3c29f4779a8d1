/*
 * Answers the dashboard and MIS commands by passing each request's dates to a report function on
 * the company's connection. The handlers leave the company id parameter unnamed because the
 * computations take only the connection and the report's own arguments. Registration binds each
 * handler to its command name, and a refusal or failure from a computation is returned unchanged.
 */
#include "commands/reports/dashboard_reports.h"
#include "commands/reports/register.h"

#include "dispatch/command_binding.h"
#include "reports/dashboard_summary.h"
#include "reports/mis_reports.h"

namespace korva {

namespace {

Result<DashboardSummary> dashboard(const db::Connection& conn, std::string_view, const std::string& from_date,
                                   const std::string& to_date) {
  return compute_dashboard_summary(conn, from_date, to_date);
}

Result<std::vector<MisPeriodRow>> sales_mis(const db::Connection& conn, std::string_view,
                                            const std::string& from_date, const std::string& to_date) {
  // Sales and purchase MIS share one computation and differ only in these two texts, so a change
  // to monthly_mis_rows reaches both commands.
  return monthly_mis_rows(conn, "SALES", "Sales", from_date, to_date);
}

Result<std::vector<MisPeriodRow>> purchase_mis(const db::Connection& conn, std::string_view,
                                               const std::string& from_date, const std::string& to_date) {
  return monthly_mis_rows(conn, "PURCHASE", "Purchase", from_date, to_date);
}

Result<GrossProfitReport> profitability(const db::Connection& conn, std::string_view, const std::string& method,
                                        const std::string& from_date, const std::string& to_date) {
  // The method is passed on as received, ahead of the dates; all three are strings, so a swapped
  // order would still compile.
  return gross_profit_report(conn, method, from_date, to_date);
}

Result<std::vector<MarketplaceSalesRow>> marketplace(const db::Connection& conn, std::string_view,
                                                     const std::string& from_date, const std::string& to_date) {
  return marketplace_sales_rows(conn, from_date, to_date);
}

}  // namespace

void register_dashboard_reports(Registry& registry) {
  bind_company_command(registry, "get_dashboard_summary", &dashboard, {});
  bind_company_command(registry, "get_sales_mis", &sales_mis, {});
  bind_company_command(registry, "get_purchase_mis", &purchase_mis, {});
  // This is the one binding here with a grant; the empty options on the others name no module
  // permission.
  bind_company_command(registry, "get_profitability_report", &profitability,
                       {.grant = Grant{Module::ProfitLoss, Action::View}});
  bind_company_command(registry, "get_marketplace_sales_summary", &marketplace, {});
}

}  // namespace korva
