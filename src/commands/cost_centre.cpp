#include "commands/cost_centre.h"

#include <limits>

#include "dispatch/command_binding.h"
#include "core/text.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "auth/company_gate.h"
#include "db/queries_masters.h"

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

Result<CostCentre> cost_centre_from_row(const db::Row& r) {
  return CostCentre{TRY(r.text("id")), TRY(r.text("name")), TRY(r.opt_text("parent_id")), TRY(r.text("status"))};
}

Result<std::vector<CostCentre>> list_cost_centres(AppState& state, const std::string& company_id) {
  auto conn = TRY(open_company_db(state, company_id));
  return conn.query_all("SELECT id, name, parent_id, status FROM cost_centres ORDER BY name COLLATE NOCASE, id", {},
                        cost_centre_from_row);
}

Result<CostCentre> create_cost_centre(AppState& state, const std::string& company_id,
                                      const NewCostCentreInput& input) {
  auto conn = TRY(open_company_db(state, company_id));
  const std::string name(trim_unicode_space(input.name));
  if (name.empty()) return validation_error("Cost centre name is required");

  auto txn = TRY(db::Transaction::begin(conn));
  if (input.parent_id && !TRY(conn.exists("SELECT 1 FROM cost_centres WHERE id = ?1 AND company_id = ?2",
                                          {*input.parent_id, company_id})))
    return validation_error("Parent cost centre not found");
  if (TRY(conn.exists("SELECT 1 FROM cost_centres WHERE company_id = ?1 AND name = ?2 COLLATE NOCASE",
                      {company_id, name})))
    return validation_error("A cost centre named '" + name + "' already exists");

  const std::string id = new_uuid_v4();
  TRY(conn.execute(
      "INSERT INTO cost_centres (id, company_id, name, parent_id, status, created_at) VALUES (?1, ?2, ?3, ?4, 'ACTIVE', ?5)",
      {id, company_id, name, input.parent_id, now_rfc3339()}));
  auto centre = TRY(db::stmt_query_cost_centre(conn, id, cost_centre_from_row));
  TRY_OK(txn.commit());
  return centre;
}

Result<std::vector<CostCentreReportRow>> cost_centre_report(AppState& state, const std::string& company_id,
                                                            const std::string& from_date,
                                                            const std::string& to_date) {
  auto conn = TRY(open_company_db(state, company_id));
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

void register_cost_centre(Registry& registry) {
  bind_command(registry, "list_cost_centres", &list_cost_centres);
  bind_command(registry, "create_cost_centre", &create_cost_centre);
  bind_command(registry, "cost_centre_report", &cost_centre_report);
}

}  // namespace korva
