// The access paths of the period and register statements that grow with the
// books, read on a company file as the gate leaves it (no ANALYZE): the
// register walks one item's movements through the item-and-date index in
// its own order (only ties are sorted), the MIS finds vouchers by status and date and
// their entries through the covering index, and the marketplace totals read
// only the mapped vouchers' entries, never every entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine_fixture.h"
#include "reports/mis_reports.h"
#include "reports/stock_movement.h"

namespace korva::testing {
namespace {

class DashboardPlans : public EngineTest {
 protected:
  std::string plan(std::string_view sql, std::span<const db::Value> params) {
    auto rows = conn.query_all("EXPLAIN QUERY PLAN " + std::string(sql), params,
                               [](const db::Row& r) { return r.text(3); });
    EXPECT_TRUE(rows) << rows.error().debug();
    std::string all;
    for (const auto& line : rows.value_or(std::vector<std::string>{})) all += line + "\n";
    return all;
  }
};

TEST_F(DashboardPlans, PeriodAndRegisterStatementsFollowTheirIndexes) {
  const db::Value register_params[] = {pen, nullptr, nullptr, "2024-04-01", "2025-03-31"};
  const std::string movements = plan(kStockMovementLines, register_params);
  EXPECT_NE(movements.find("SEARCH m USING INDEX idx_inventory_movements_item_date (item_id=?)"), std::string::npos)
      << movements;
  // Only ties of date and creation time are put in the order written.
  EXPECT_EQ(movements.find("USE TEMP B-TREE FOR ORDER BY"), std::string::npos) << movements;

  const db::Value mis_params[] = {"SALES", "2024-04-01", "2025-03-31", "Sales"};
  const std::string mis = plan(kMonthlyMis, mis_params);
  EXPECT_NE(mis.find("SEARCH v USING"), std::string::npos) << mis;
  EXPECT_NE(mis.find("SEARCH e USING COVERING INDEX idx_voucher_entries_voucher_lines"), std::string::npos) << mis;
  EXPECT_EQ(mis.find("SCAN e"), std::string::npos) << mis;

  const db::Value market_params[] = {"2024-04-01", "2025-03-31"};
  const std::string market = plan(kMarketplaceSales, market_params);
  EXPECT_NE(market.find("SEARCH e USING COVERING INDEX idx_voucher_entries_voucher_lines (voucher_id=?)"),
            std::string::npos)
      << market;
  EXPECT_EQ(market.find("SCAN e"), std::string::npos) << market;
  EXPECT_EQ(market.find("SCAN voucher_entries"), std::string::npos) << market;
}

}  // namespace
}  // namespace korva::testing
