/*
 * Binds the five financial statements and books to their commands, each with a VIEW grant on its
 * own module. Three small adapters drop the company id before calling the computation, while the
 * day book and ledger report functions are bound directly. Results and errors pass through
 * unchanged.
 */
#include "commands/reports/financial_reports.h"
#include "commands/reports/register.h"

#include "dispatch/command_binding.h"
#include "reports/day_book.h"
#include "reports/ledger_report.h"

namespace korva {

namespace {

// The statements are computed on the company's connection alone.
Result<TrialBalance> trial_balance_of(const db::Connection& conn, std::string_view,
                                      const std::optional<std::string>& as_of_date) {
  // An absent date is passed on as absent, so the choice of a default belongs to
  // trial_balance_rows.
  return trial_balance_rows(conn, as_of_date);
}

Result<ProfitAndLoss> profit_and_loss_of(const db::Connection& conn, std::string_view, const std::string& from_date,
                                         const std::string& to_date) {
  return profit_and_loss(conn, from_date, to_date);
}

Result<BalanceSheet> balance_sheet_of(const db::Connection& conn, std::string_view, const std::string& as_of_date,
                                      const std::string& period_from_date) {
  // The closing date comes before the period's start, the reverse of profit and loss; both are
  // strings, so the compiler would not catch a swap.
  return compute_balance_sheet(conn, as_of_date, period_from_date);
}

}  // namespace

void register_financial_reports(Registry& registry) {
  bind_company_command(registry, "get_trial_balance", &trial_balance_of,
                       {.grant = Grant{Module::TrialBalance, Action::View}});
  bind_company_command(registry, "get_profit_and_loss", &profit_and_loss_of,
                       {.grant = Grant{Module::ProfitLoss, Action::View}});
  bind_company_command(registry, "get_balance_sheet", &balance_sheet_of,
                       {.grant = Grant{Module::BalanceSheet, Action::View}});
  // These two are bound as lists rather than plain commands, so they need no adapter here.
  bind_company_list(registry, "get_day_book", &day_book_rows, {.grant = Grant{Module::DayBook, Action::View}});
  bind_company_list(registry, "get_ledger_report", &ledger_statement_rows,
                    {.grant = Grant{Module::PartyLedger, Action::View}});
}

}  // namespace korva
