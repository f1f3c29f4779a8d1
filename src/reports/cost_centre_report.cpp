#include "reports/cost_centre_report.h"

#include <limits>

namespace korva {

namespace {

struct TaggedLine {
  std::string cost_centre_id, cost_centre_name, nature;
  int64_t debit_paise = 0, credit_paise = 0;
};

bool fits_i64(__int128 v) {
  return v >= std::numeric_limits<int64_t>::min() && v <= std::numeric_limits<int64_t>::max();
}

// Totals are formed in 128 bits; a figure that would not fit the reply's
// 64-bit integers is refused rather than wrapped.
Result<CostCentreReportRow> close_row(const TaggedLine& first, __int128 income, __int128 expense) {
  const __int128 net = income - expense;
  if (!fits_i64(income) || !fits_i64(expense) || !fits_i64(net))
    return validation_error("Cost centre totals are too large to report");
  return CostCentreReportRow{first.cost_centre_id, first.cost_centre_name, static_cast<int64_t>(income),
                             static_cast<int64_t>(expense), static_cast<int64_t>(net)};
}

}  // namespace

Result<std::vector<CostCentreReportRow>> cost_centre_report(const db::Connection& conn, std::string_view,
                                                            const std::string& from_date, const std::string& to_date) {
  // The nature is that of the line ledger's own group, not of any ancestor.
  auto lines = TRY(conn.query_all(
      "SELECT cc.id, cc.name, g.nature, e.debit_paise, e.credit_paise"
      " FROM voucher_entries e"
      " JOIN vouchers v ON v.id = e.voucher_id"
      " JOIN ledgers l ON l.id = e.ledger_id"
      " JOIN account_groups g ON g.id = l.group_id"
      " JOIN cost_centres cc ON cc.id = e.cost_centre_id"
      " WHERE v.status = 'POSTED' AND v.voucher_date BETWEEN ?1 AND ?2 AND g.nature IN ('INCOME', 'EXPENSE')"
      " ORDER BY cc.name COLLATE NOCASE, cc.id",
      {from_date, to_date}, [](const db::Row& r) -> Result<TaggedLine> {
        return TaggedLine{TRY(r.text(0)), TRY(r.text(1)), TRY(r.text(2)), TRY(r.i64(3)), TRY(r.i64(4))};
      }));

  std::vector<CostCentreReportRow> rows;
  __int128 income = 0, expense = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const TaggedLine& line = lines[i];
    if (line.nature == "INCOME")
      income += static_cast<__int128>(line.credit_paise) - line.debit_paise;
    else
      expense += static_cast<__int128>(line.debit_paise) - line.credit_paise;
    const bool last_of_centre = i + 1 == lines.size() || lines[i + 1].cost_centre_id != line.cost_centre_id;
    if (!last_of_centre) continue;
    rows.push_back(TRY(close_row(line, income, expense)));
    income = expense = 0;
  }
  return rows;
}

}  // namespace korva
