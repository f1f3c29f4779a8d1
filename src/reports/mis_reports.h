// The period figures of the MIS screen: sales and purchases month by month,
// the gross profit of a period and the sales per marketplace source. Each is
// summed inside SQLite over POSTED vouchers dated from..to (text, both
// included, unchecked); nothing is written.
//
// MIS: per calendar month of the voucher date, over the vouchers of one type,
//   taxable = credit + debit on the ledger named exactly "Sales" (or
//   "Purchase"), total = credit + debit on the party ledgers (CUSTOMER,
//   SUPPLIER, BOTH), tax = total - taxable: the GST together with freight,
//   round-off and any other line the vouchers carry. Months without a
//   voucher have no row.
// Gross profit: revenue is credit less debit of every ledger under "Sales
//   Accounts" (ignoring case) or any group below it, over vouchers of every
//   type but the year-end carry; the cost of goods sold is that of the
//   costing engine by the method. The revenue is read before the method is
//   checked.
// Marketplace: per source of the imported marketplace records, the distinct
//   posted vouchers they point to in the period and the sum of those
//   vouchers' credit amounts; a voucher pointed to by two sources counts
//   under both, by one source twice only once.
// Totals that would not fit 64 bits are refused, never wrapped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "core/money.h"
#include "db/sqlite.h"

namespace korva {

struct MisPeriodRow {
  std::string period;  // "YYYY-MM"
  Money taxable_paise;
  Money tax_paise;
  Money total_paise;
  int64_t voucher_count = 0;
};
KORVA_RECORD(MisPeriodRow, FIELD(period), FIELD(taxable_paise), FIELD(tax_paise), FIELD(total_paise),
             FIELD(voucher_count))

struct MarketplaceSalesRow {
  std::string source;
  int64_t order_count = 0;
  Money total_paise;
};
KORVA_RECORD(MarketplaceSalesRow, FIELD(source), FIELD(order_count), FIELD(total_paise))

struct GrossProfitReport {
  std::string from_date;
  std::string to_date;
  std::string method;
  Money revenue_paise;
  Money cogs_paise;
  Money gross_profit_paise;
  int64_t gross_margin_basis_points = 0;
  bool has_estimated_cogs = false;
  bool has_negative_stock_movements = false;
};
KORVA_RECORD(GrossProfitReport, FIELD(from_date), FIELD(to_date), FIELD(method), FIELD(revenue_paise),
             FIELD(cogs_paise), FIELD(gross_profit_paise), FIELD(gross_margin_basis_points),
             FIELD(has_estimated_cogs), FIELD(has_negative_stock_movements))

// One grouped pass: the vouchers of the type in the period through
// idx_vouchers_status_date, their entries through the covering
// idx_voucher_entries_voucher_lines.
inline constexpr std::string_view kMonthlyMis =
    "SELECT strftime('%Y-%m', v.voucher_date) AS period,"
    " COALESCE(SUM(CASE WHEN l.name = ?4 THEN e.credit_paise + e.debit_paise ELSE 0 END), 0) AS taxable,"
    " COALESCE(SUM(CASE WHEN l.party_type IN ('CUSTOMER', 'SUPPLIER', 'BOTH')"
    "  THEN e.credit_paise + e.debit_paise ELSE 0 END), 0) AS grand_total,"
    " COUNT(DISTINCT v.id) AS cnt"
    " FROM voucher_entries e"
    " JOIN vouchers v ON v.id = e.voucher_id"
    " JOIN ledgers l ON l.id = e.ledger_id"
    " WHERE v.voucher_type = ?1 AND v.status = 'POSTED' AND v.voucher_date BETWEEN ?2 AND ?3"
    " GROUP BY period ORDER BY period";

// The mapped vouchers first (distinct per source, posted and in the period),
// then each one's credit total through its own entries: not a total of every
// voucher of the company on every refresh. A voucher without entries has no
// total (NULL) and is not counted, as a join on a total of all entries
// would drop it.
inline constexpr std::string_view kMarketplaceSales =
    "WITH mapped AS ("
    " SELECT DISTINCT r.source, r.posted_voucher_id FROM ecommerce_normalized_records r"
    " JOIN vouchers v ON v.id = r.posted_voucher_id"
    " WHERE r.posted_voucher_id IS NOT NULL AND v.status = 'POSTED' AND v.voucher_date BETWEEN ?1 AND ?2),"
    " totals AS ("
    " SELECT m.source, (SELECT SUM(e.credit_paise) FROM voucher_entries e WHERE e.voucher_id = m.posted_voucher_id)"
    " AS total_paise FROM mapped m)"
    " SELECT source, COUNT(*) AS order_count, COALESCE(SUM(total_paise), 0) AS total_paise"
    " FROM totals WHERE total_paise IS NOT NULL"
    " GROUP BY source ORDER BY source";

// `voucher_type` with its named ledger: ("SALES", "Sales"), ("PURCHASE", "Purchase").
Result<std::vector<MisPeriodRow>> monthly_mis_rows(const db::Connection& conn, std::string_view voucher_type,
                                                   std::string_view ledger_name, std::string_view from_date,
                                                   std::string_view to_date);

Result<std::vector<MarketplaceSalesRow>> marketplace_sales_rows(const db::Connection& conn, std::string_view from_date,
                                                                std::string_view to_date);

// Gross profit × 10000 ÷ revenue, truncated toward zero, when the revenue is
// above zero; 0 otherwise. Formed in 128 bits; a margin outside 64 bits is
// refused.
Result<int64_t> gross_margin_basis_points(Money gross_profit, Money revenue);

// The method (exactly "FIFO" or "WEIGHTED_AVERAGE") is checked after the
// revenue is read; the record echoes the dates and the method as given.
Result<GrossProfitReport> gross_profit_report(const db::Connection& conn, const std::string& method,
                                              const std::string& from_date, const std::string& to_date);

}  // namespace korva
