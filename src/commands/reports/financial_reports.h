// The financial report commands: trial balance, profit and loss, balance
// sheet, day book and ledger report. The reports themselves are functions in
// src/reports/ (ledger_balances, financial_statements, day_book,
// ledger_report) that internal callers (year-end close, tax workings, the
// dashboard, Team Mode) call on their own connection.
//
// Every command checks VIEW of its own module through the company gate (an
// unknown or deactivated company answers "Company <id> not found" first).
// Nothing is written and no audit row is made.
#pragma once

#include <optional>
#include <string>

#include "db/app_state.h"
#include "reports/financial_statements.h"
#include "reports/ledger_balances.h"

namespace korva {


}  // namespace korva
