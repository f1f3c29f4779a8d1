// The stock report commands: valuation, cost of goods sold, expiry, reorder
// and stock ageing. All only read, and need company access only: the
// inventory module guards screens, not these reads, and the items screen,
// which sales and purchase users open, reads the reorder report.
//
// The computations are src/reports/stock_reports.h; the dashboard, the
// year-end summary and the profitability report call those directly.
#pragma once

namespace korva {

class Registry;
void register_stock_reports(Registry& registry);

}  // namespace korva
