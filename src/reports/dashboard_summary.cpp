#include "reports/dashboard_summary.h"

#include <chrono>

#include "codec/field_codec.h"
#include "engine/kept_balances.h"
#include "reports/bill_ageing.h"
#include "reports/ledger_balances.h"
#include "reports/stock_reports.h"

namespace korva {

namespace {

// Whole months from the kept balances, the rest from the entries; the type
// and the name follow the span's seventeen values. Each kept reading takes
// the rows of the named ledgers alone, so only theirs are added up (not
// every ledger's of the type, to keep one).
constexpr std::string_view kLedgerTurnover =
    "SELECT COALESCE(SUM(s.credit_paise + s.debit_paise), 0)"
    " FROM (" KORVA_KEPT_LEDGER_SUMS(
        " AND voucher_type = ?18 AND ledger_id IN (SELECT id FROM ledgers WHERE name = ?19)") ") s"
    " JOIN ledgers l ON l.id = s.ledger_id WHERE l.name = ?19";

constexpr std::string_view kDashboardTooLarge = "Dashboard figures are too large to report";

}  // namespace

Result<Money> ledger_turnover_for_voucher_type(const db::Connection& conn, std::string_view voucher_type,
                                               std::string_view ledger_name, std::string_view from_date,
                                               std::string_view to_date) {
  auto params = kept_span_params(kept_span(std::string(from_date), std::string(to_date)));
  params.emplace_back(voucher_type);
  params.emplace_back(ledger_name);
  return Money(TRY(conn.query_one(kLedgerTurnover, params, [](const db::Row& r) { return r.i64(0); })));
}

Result<DashboardSummary> compute_dashboard_summary(const db::Connection& conn, const std::string& from_date,
                                                   const std::string& to_date) {
  // The page's first screen answers at once: items whose costing was dropped
  // are replayed for a moment, the rest left to the background's rebuild.
  const auto replay_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  DashboardSummary s;
  s.total_sales_paise = TRY(ledger_turnover_for_voucher_type(conn, "SALES", "Sales", from_date, to_date));
  s.total_purchases_paise = TRY(ledger_turnover_for_voucher_type(conn, "PURCHASE", "Purchase", from_date, to_date));
  // Every ledger's sums as of the end of the period, read once for the
  // receivables and payables and for the cash and bank.
  const KeptLedgerSums posted =
      TRY(kept_ledger_sums(conn, kept_span(std::nullopt, to_date), KeptVouchers::kEvery, kDashboardTooLarge));
  const OutstandingTotals outstanding = TRY(outstanding_totals(conn, to_date, posted));
  s.receivables_paise = outstanding.receivables_paise;
  s.payables_paise = outstanding.payables_paise;
  s.cash_and_bank_paise = TRY(cash_and_bank_balance(conn, posted));
  MoneySum stock;
  for (const StockValuationRow& row : TRY(stock_valuation_rows_at_once(conn, "WEIGHTED_AVERAGE", to_date, replay_until,
                                                                       s.stock_value_items_being_completed))) {
    stock += row.valuation_paise;
    s.stock_value_has_estimates = s.stock_value_has_estimates || row.has_estimated_cost_movements;
  }
  s.stock_value_paise = TRY(stock.total(kDashboardTooLarge));
  s.low_stock_item_count = static_cast<int64_t>(TRY(reorder_rows(conn)).size());
  s.period_from = from_date;
  s.period_to = to_date;
  return s;
}

std::optional<std::string> value_tree(const DashboardSummary& summary) { return codec::encode_value_tree(summary); }

}  // namespace korva
