// The stock report commands: the stock summary and an item's movement
// register, valuation, cost of goods sold, expiry, reorder and stock ageing.
// All only read, and need company access only: the inventory module guards
// screens, not these reads, and the items screen, which sales and purchase
// users open, reads the stock summary and the reorder report (and fails
// whole when one of its calls fails).
//
// The computations are src/reports/stock_summary.h, stock_movement.h and
// stock_reports.h; the dashboard, the year-end summary, the integrity scan
// and the profitability report call those directly.
#pragma once

namespace korva {

}  // namespace korva
