// The openings of an export whose range starts after the books' first day:
// where the books stand as that day begins, so that a company made from the
// file opens on it with the source's trial balance, open bills and stock.
//
//   - Each ledger's balance at the end of the day before, with the year-end
//     carry dated the first day itself (an OPENING voucher of the system:
//     it belongs to the day's opening, not to its vouchers).
//   - Income and expense ledgers open at zero, as a new year does; their
//     balances, with the stock gained since the openings (the system
//     "Opening Stock" ledger's balance against the items' stock that day),
//     are the result of earlier years nobody closed, and go to the reserves
//     ledger with what closed years carried there. So the openings add up as
//     the source's trial balance does. A book without a reserves ledger gets
//     one written for it.
//   - Each party's bills open that day, as the receivables and payables
//     report lists them (so they add up to its balance), with their dates and
//     due dates.
//   - Each item's stock and weighted-average value that day (as the year-end
//     carry values it), by godown.
//
// Only reads; the rules are the reports' (ledger_balances.h, bill_ageing.h,
// stock_reports.h, stock_summary.h).
#pragma once

#include <optional>
#include <string_view>

#include "core/app_error.h"
#include "db/sqlite.h"
#include "exchange/tally_xml_writer.h"

namespace korva {

// None when the range starts on or before the books' first day (then the
// stored openings are the range's) or `from_date` is no date.
Result<std::optional<TallyPeriodOpenings>> tally_period_openings(const db::Connection& conn,
                                                                 std::string_view from_date);

}  // namespace korva
