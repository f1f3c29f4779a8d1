// The financial report commands: trial balance, profit and loss, balance
// sheet, day book and ledger report. The reports themselves are functions in
// src/reports/ (ledger_balances, financial_statements, day_book,
// ledger_report) that internal callers (year-end close, tax workings, the
// dashboard, Team Mode) call on their own connection.
//
// Every command checks VIEW of its own module. The trial balance, profit and
// loss and balance sheet check the grant before the company gate, so a
// company the user holds no role in (an unknown id included) answers "You do
// not have access to this company." and a deactivated one where the user
// still holds a role "Company <id> not found". The day book (DAY_BOOK) and
// ledger report (PARTY_LEDGER) go through the gate first, as every other
// company command. Nothing is written and no audit row is made.
#pragma once

#include <optional>
#include <string>

#include "db/app_state.h"
#include "reports/financial_statements.h"
#include "reports/ledger_balances.h"

namespace korva {

Result<TrialBalance> get_trial_balance(AppState& state, const std::string& company_id,
                                       const std::optional<std::string>& as_of_date);
Result<ProfitAndLoss> get_profit_and_loss(AppState& state, const std::string& company_id, const std::string& from_date,
                                          const std::string& to_date);
Result<BalanceSheet> get_balance_sheet(AppState& state, const std::string& company_id, const std::string& as_of_date,
                                       const std::string& period_from_date);

}  // namespace korva
