/*
 * Builds the report in one pass over lines the query has already sorted, so a cost centre's lines
 * lie together. Two running sums serve one centre at a time, become a row at its last line and are
 * then cleared. Without the id in the sort, centres sharing a name could interleave and come out
 * as several partial rows.
 */
#include "reports/cost_centre_report.h"

#include "db/closed_sets.h"

namespace korva {

namespace {

// The nature is that of the line ledger's own group, not of any ancestor.
constexpr std::string_view kTaggedLines =
    "SELECT cc.id AS cost_centre_id, cc.name AS cost_centre_name, g.nature, e.debit_paise, e.credit_paise"
    " FROM voucher_entries e"
    " JOIN vouchers v ON v.id = e.voucher_id"
    " JOIN ledgers l ON l.id = e.ledger_id"
    " JOIN account_groups g ON g.id = l.group_id"
    " JOIN cost_centres cc ON cc.id = e.cost_centre_id"
    " WHERE v.status = 'POSTED' AND v.voucher_date BETWEEN ?1 AND ?2 AND g.nature IN ('INCOME', 'EXPENSE')"
    " ORDER BY cc.name COLLATE NOCASE, cc.id";

// A figure that would not fit the reply's 64-bit integers is refused rather
// than wrapped.
constexpr std::string_view kCostCentreTooLarge = "Cost centre totals are too large to report";

struct TaggedLine {
  std::string cost_centre_id;
  std::string cost_centre_name;
  StoredEnum<GroupNature> nature;
  Money debit_paise;
  Money credit_paise;
};
KORVA_RECORD(TaggedLine, FIELD(cost_centre_id), FIELD(cost_centre_name), FIELD(nature), FIELD(debit_paise),
             FIELD(credit_paise))

}  // namespace

Result<std::vector<CostCentreReportRow>> cost_centre_report(const db::Connection& conn, std::string_view,
                                                            const std::string& from_date, const std::string& to_date) {
  const auto lines = TRY(conn.query_all<TaggedLine>(kTaggedLines, {from_date, to_date}));

  std::vector<CostCentreReportRow> rows;
  MoneySum income, expense;
  for (size_t i = 0; i < lines.size(); ++i) {
    const TaggedLine& line = lines[i];
    // The query lets through only INCOME and EXPENSE, so the else branch means expense.
    if (line.nature == GroupNature::Income) {
      income += line.credit_paise;
      income -= line.debit_paise;
    } else {
      // Debits of 500 and a credit of 120 leave an expense of 380; credits alone make it negative.
      expense += line.debit_paise;
      expense -= line.credit_paise;
    }
    // The size test comes first, so the last line never reads past the end.
    const bool last_of_centre = i + 1 == lines.size() || lines[i + 1].cost_centre_id != line.cost_centre_id;
    if (!last_of_centre) continue;
    const Money income_total = TRY(income.total(kCostCentreTooLarge));
    const Money expense_total = TRY(expense.total(kCostCentreTooLarge));
    // The subtraction is checked too: a large income minus a negative expense can overflow though
    // both fit.
    rows.push_back(CostCentreReportRow{line.cost_centre_id, line.cost_centre_name, income_total, expense_total,
                                       TRY(checked_sub(income_total, expense_total, kCostCentreTooLarge))});
    // Without this reset the next centre would start from this one's sums.
    income = expense = MoneySum();
  }
  return rows;
}

}  // namespace korva
