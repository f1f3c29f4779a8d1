// The dashboard and MIS commands: the dashboard summary, the sales and
// purchase MIS, the profitability report and the marketplace sales summary.
// All only read, and write no audit row.
//
// Access: the profitability report is a profit-and-loss figure (revenue,
// cost of goods sold, gross profit) and checks PROFIT_LOSS VIEW after the
// company gate; the other four need company access only, as the dashboard
// and MIS screens are gated by the screen catalogue, not these reads.
//
// The computations are src/reports/dashboard_summary.h (shared with the Team
// Mode server) and src/reports/mis_reports.h.
#pragma once

namespace korva {

}  // namespace korva
