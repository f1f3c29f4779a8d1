/*
 * Builds the period figures from SQL sums and finishes in checked arithmetic what the statements
 * leave open. The monthly rows need one subtraction for the tax and the marketplace rows go out as
 * read, while the gross profit joins a revenue sum with the cost rows of the stock reports and
 * then takes its margin. A failed query or a figure that does not fit ends the call with that
 * error, so no partial report comes back.
 */
#include "reports/mis_reports.h"

#include <limits>

#include "engine/voucher_records.h"
#include "reports/stock_reports.h"

namespace korva {

namespace {

// The group and every group below it, matched by name ignoring case; the
// year-end carry, which empties those ledgers into the reserves, is no sale.
constexpr std::string_view kGroupRevenue =
    "WITH RECURSIVE grp(id) AS ("
    " SELECT id FROM account_groups WHERE name = ?1 COLLATE NOCASE"
    " UNION ALL"
    " SELECT g.id FROM account_groups g JOIN grp ON g.parent_id = grp.id)"
    " SELECT COALESCE(SUM(e.credit_paise - e.debit_paise), 0)"
    " FROM voucher_entries e"
    " JOIN vouchers v ON v.id = e.voucher_id"
    " JOIN ledgers l ON l.id = e.ledger_id"
    " WHERE v.status = 'POSTED' AND v.voucher_date BETWEEN ?2 AND ?3" KORVA_NOT_YEAR_END_CARRY("v.voucher_type")
    " AND l.group_id IN (SELECT id FROM grp)";

constexpr std::string_view kMisTooLarge = "MIS figures are too large to report";
constexpr std::string_view kProfitTooLarge = "Gross profit is too large to report";

struct MonthSums {
  std::string period;
  Money taxable;
  Money grand_total;
  int64_t cnt = 0;
};
KORVA_RECORD(MonthSums, FIELD(period), FIELD(taxable), FIELD(grand_total), FIELD(cnt))

}  // namespace

Result<std::vector<MisPeriodRow>> monthly_mis_rows(const db::Connection& conn, std::string_view voucher_type,
                                                   std::string_view ledger_name, std::string_view from_date,
                                                   std::string_view to_date) {
  std::vector<MisPeriodRow> rows;
  // The ledger name is bound last because the statement takes it as ?4. A month with taxable
  // 100000 and grand_total 118000 paise gives a tax of 18000.
  for (const MonthSums& m :
       TRY(conn.query_all<MonthSums>(kMonthlyMis, {voucher_type, from_date, to_date, ledger_name})))
    rows.push_back({m.period, m.taxable, TRY(checked_sub(m.grand_total, m.taxable, kMisTooLarge)), m.grand_total,
                    m.cnt});
  return rows;
}

Result<std::vector<MarketplaceSalesRow>> marketplace_sales_rows(const db::Connection& conn, std::string_view from_date,
                                                                std::string_view to_date) {
  return conn.query_all<MarketplaceSalesRow>(kMarketplaceSales, {from_date, to_date});
}

Result<int64_t> gross_margin_basis_points(Money gross_profit, Money revenue) {
  // Besides avoiding a division by zero, this keeps a loss over negative revenue from reading as a
  // gain: -100 over -50 would give 20000.
  if (revenue.paise() <= 0) return 0;
  // C++ division truncates toward zero: -100 × 10000 ÷ 300 is -3333, not -3334.
  const __int128 margin = static_cast<__int128>(gross_profit.paise()) * 10000 / revenue.paise();
  // Tested before the cast narrows it: a loss of 10^15 paise on a revenue of 1 paise gives -10^19,
  // below the 64-bit minimum of about -9.22 × 10^18.
  if (margin > std::numeric_limits<int64_t>::max() || margin < std::numeric_limits<int64_t>::min())
    return std::unexpected(AppError::validation("Gross margin is too large to report"));
  return static_cast<int64_t>(margin);
}

Result<GrossProfitReport> gross_profit_report(const db::Connection& conn, const std::string& method,
                                              const std::string& from_date, const std::string& to_date) {
  GrossProfitReport r{.from_date = from_date, .to_date = to_date, .method = method};
  r.revenue_paise = Money(TRY(conn.query_i64(kGroupRevenue, {"Sales Accounts", from_date, to_date})));
  MoneySum cogs;
  for (const CogsItemRow& row : TRY(cogs_rows(conn, method, from_date, to_date))) {
    cogs += row.cogs_paise;
    // One item with the flag marks the whole report, and later items cannot clear it.
    r.has_estimated_cogs = r.has_estimated_cogs || row.has_estimated_cost_movements;
    r.has_negative_stock_movements = r.has_negative_stock_movements || row.has_negative_stock_movements;
  }
  r.cogs_paise = TRY(cogs.total(kProfitTooLarge));
  // Revenue 50000 less cost 42000 leaves 8000, a margin of 1600 basis points; a cost above a
  // positive revenue makes both negative.
  r.gross_profit_paise = TRY(checked_sub(r.revenue_paise, r.cogs_paise, kProfitTooLarge));
  r.gross_margin_basis_points = TRY(gross_margin_basis_points(r.gross_profit_paise, r.revenue_paise));
  return r;
}

}  // namespace korva
