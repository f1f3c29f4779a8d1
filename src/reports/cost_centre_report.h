// The cost-centre report: income and expense per cost centre over a period.
//
// The shape every report copies: one set-based query that returns the lines
// in report order, read through a record description; a fold into checked
// totals (MoneySum), refused rather than wrapped; rows out in paise.
// Rendering (screen, CSV, PDF) happens elsewhere from these same rows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "core/money.h"
#include "db/sqlite.h"

namespace korva {

struct CostCentreReportRow {
  std::string cost_centre_id;
  std::string cost_centre_name;
  Money income_paise;
  Money expense_paise;
  Money net_paise;
};
KORVA_RECORD(CostCentreReportRow, FIELD(cost_centre_id), FIELD(cost_centre_name), FIELD(income_paise),
             FIELD(expense_paise), FIELD(net_paise))

// Per cost centre with tagged lines of POSTED vouchers dated from..to (text
// comparison, both included): income is credit minus debit on ledgers whose
// own group is of nature INCOME, expense debit minus credit on EXPENSE
// groups; lines of other natures do not count and children are not rolled up
// into parents. Centres without a qualifying line are left out. Rows by name
// ignoring ASCII case, then id.
Result<std::vector<CostCentreReportRow>> cost_centre_report(const db::Connection& conn, std::string_view company_id,
                                                            const std::string& from_date, const std::string& to_date);

}  // namespace korva
