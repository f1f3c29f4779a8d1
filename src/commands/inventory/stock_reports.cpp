/*
 * Exposes seven stock reports as named commands, through adapters that hold no logic of their own.
 * Each adapter ignores its unnamed text argument, passes the connection and the other arguments on
 * in the same order, and returns the report function's Result unchanged, errors included. The
 * adapters have internal linkage, so other code reaches them through register_stock_reports.
 */
#include "commands/inventory/stock_reports.h"
#include "commands/inventory/register.h"

#include "dispatch/command_binding.h"
#include "reports/stock_movement.h"
#include "reports/stock_reports.h"
#include "reports/stock_summary.h"

namespace korva {

namespace {

// `method` and `as_of` go on unchecked; judging them is left to stock_valuation_rows.
Result<std::vector<StockValuationRow>> valuation(const db::Connection& conn, std::string_view,
                                                 const std::string& method, const std::string& as_of) {
  return stock_valuation_rows(conn, method, as_of);
}

// The three texts share one type, so a swapped pair would still compile.
Result<std::vector<CogsItemRow>> cogs(const db::Connection& conn, std::string_view, const std::string& method,
                                      const std::string& from_date, const std::string& to_date) {
  return cogs_rows(conn, method, from_date, to_date);
}

Result<ExpiryRows> expiry(const db::Connection& conn, std::string_view, const std::string& as_of) {
  return expiry_report_rows(conn, as_of);
}

Result<std::vector<ReorderReportRow>> reorder(const db::Connection& conn, std::string_view) {
  return reorder_rows(conn);
}

Result<std::vector<StockAgeingRow>> ageing(const db::Connection& conn, std::string_view, const std::string& as_of) {
  return stock_ageing_rows(conn, as_of);
}

Result<std::vector<StockSummaryRow>> summary(const db::Connection& conn, std::string_view,
                                             const std::optional<std::string>& godown_id) {
  return stock_summary_rows(conn, godown_id);
}

// Absent filters stay empty optionals, never blank strings; the four are interchangeable to the
// compiler, so their order matters.
Result<StockMovementRows> movements(const db::Connection& conn, std::string_view, const std::string& item_id,
                                    const std::optional<std::string>& godown_id,
                                    const std::optional<std::string>& batch_id,
                                    const std::optional<std::string>& from_date,
                                    const std::optional<std::string>& to_date) {
  return stock_movement_report_rows(conn, item_id, godown_id, batch_id, from_date, to_date);
}

}  // namespace

void register_stock_reports(Registry& registry) {
  bind_company_command(registry, "get_stock_valuation_report", &valuation, {});
  bind_company_command(registry, "get_cogs_report", &cogs, {});
  // This report and the movements are bound as lists; their adapters return a named rows type,
  // where the other five spell out a std::vector.
  bind_company_list(registry, "get_expiry_report", &expiry, {});
  bind_company_command(registry, "get_reorder_report", &reorder, {});
  bind_company_command(registry, "get_stock_ageing_report", &ageing, {});
  bind_company_command(registry, "get_stock_summary", &summary, {});
  bind_company_list(registry, "get_stock_movement_report", &movements, {});
}

}  // namespace korva
