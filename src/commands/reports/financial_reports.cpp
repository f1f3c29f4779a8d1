#include "commands/reports/financial_reports.h"
#include "commands/reports/register.h"

#include "auth/company_gate.h"
#include "dispatch/command_binding.h"
#include "reports/day_book.h"
#include "reports/ledger_report.h"

namespace korva {

namespace {

// The grant first (under the master lock, released after), then the gate
// that opens the file.
Result<db::Connection> open_for_statement(AppState& state, std::string_view company_id, Module module) {
  TRY_OK(require_company_permission(state, company_id, Grant{module, Action::View}));
  return open_company_db(state, company_id);
}

}  // namespace

Result<TrialBalance> get_trial_balance(AppState& state, const std::string& company_id,
                                       const std::optional<std::string>& as_of_date) {
  const auto conn = TRY(open_for_statement(state, company_id, Module::TrialBalance));
  return trial_balance_rows(conn, as_of_date);
}

Result<ProfitAndLoss> get_profit_and_loss(AppState& state, const std::string& company_id, const std::string& from_date,
                                          const std::string& to_date) {
  const auto conn = TRY(open_for_statement(state, company_id, Module::ProfitLoss));
  return profit_and_loss(conn, from_date, to_date);
}

Result<BalanceSheet> get_balance_sheet(AppState& state, const std::string& company_id, const std::string& as_of_date,
                                       const std::string& period_from_date) {
  const auto conn = TRY(open_for_statement(state, company_id, Module::BalanceSheet));
  return compute_balance_sheet(conn, as_of_date, period_from_date);
}

void register_financial_reports(Registry& registry) {
  bind_command(registry, "get_trial_balance", &get_trial_balance);
  bind_command(registry, "get_profit_and_loss", &get_profit_and_loss);
  bind_command(registry, "get_balance_sheet", &get_balance_sheet);
  bind_company_list(registry, "get_day_book", &day_book_rows, {.grant = Grant{Module::DayBook, Action::View}});
  bind_company_list(registry, "get_ledger_report", &ledger_statement_rows,
                    {.grant = Grant{Module::PartyLedger, Action::View}});
}

}  // namespace korva
