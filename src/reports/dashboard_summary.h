// The dashboard summary of a company for a period: the one computation the
// dashboard command and the Team Mode server's company summary share, a
// plain function of a company connection (Team Mode calls it unchecked, on
// its own connection).
//
// Its steps, in this order; the first that fails ends it with its error and
// no partial summary:
//   1. sales: the turnover of voucher type SALES on the ledger named exactly
//      "Sales", from..to;
//   2. purchases: the same of PURCHASE on "Purchase";
//   3. receivables: the outstanding of the SALES bills as of `to`;
//   4. payables: the same of the PURCHASE bills;
//   5. cash and bank: the trial balance as of `to`, ledgers whose own group
//      is exactly "Bank Accounts" or "Cash-in-Hand";
//   6. stock value: the weighted-average valuation of every stock item as of
//      `to`, and whether any item's value had to be estimated;
//   7. low stock: the rows of the reorder report, whatever the dates.
// Only steps 1 and 2 read `from`. Dates are bound as text, unchecked: a
// from-date after the to-date gives zero turnover, the rest as of `to`.
// Every total is formed in 128 bits and refused outside 64 bits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "codec/record.h"
#include "core/money.h"
#include "db/sqlite.h"

namespace korva {

struct DashboardSummary {
  std::string period_from;
  std::string period_to;
  Money total_sales_paise;
  Money total_purchases_paise;
  Money receivables_paise;
  Money payables_paise;
  Money cash_and_bank_paise;
  Money stock_value_paise;
  bool stock_value_has_estimates = false;
  int64_t low_stock_item_count = 0;
  // Items left out of the stock value because their costing is still being
  // made again after an import or back-dated entries dropped it (the
  // dashboard answers at once instead of replaying the whole book); 0 when
  // the value is whole.
  int64_t stock_value_items_being_completed = 0;
};
KORVA_RECORD(DashboardSummary, FIELD(period_from), FIELD(period_to), FIELD(total_sales_paise),
             FIELD(total_purchases_paise), FIELD(receivables_paise), FIELD(payables_paise),
             FIELD(cash_and_bank_paise), FIELD(stock_value_paise), FIELD(stock_value_has_estimates),
             FIELD(low_stock_item_count), FIELD_DEFAULT(stock_value_items_being_completed))

// Credit plus debit of the entries on the ledger named exactly `ledger_name`
// (case-sensitive) in POSTED vouchers of `voucher_type` dated from..to, both
// included: a voucher that credits the ledger counts its credit, one that
// debits it its debit.
Result<Money> ledger_turnover_for_voucher_type(const db::Connection& conn, std::string_view voucher_type,
                                               std::string_view ledger_name, std::string_view from_date,
                                               std::string_view to_date);

Result<DashboardSummary> compute_dashboard_summary(const db::Connection& conn, const std::string& from_date,
                                                   const std::string& to_date);

// The summary the value-tree way, as the Team Mode server writes it: the
// same keys and JSON types with the keys in ascending byte order. nullopt
// only when the text cannot be formed (a date that is not UTF-8).
std::optional<std::string> value_tree(const DashboardSummary& summary);

}  // namespace korva
