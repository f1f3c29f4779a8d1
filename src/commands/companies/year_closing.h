// The end of a financial year: the year-end summary, closing a year and
// reopening it.
//
// The summary shows the figures the closing judges, as of the year's end
// date: the trial balance, receivables and payables, the stock value
// (weighted average), the year's drafts and the high-severity findings of the
// data scan (its structural checks, the only ones that find any; the
// comparisons of the kept figures are left to Audit & Integrity). Every
// figure but the draft count is cumulative to the end date.
// It writes nothing and needs only access to the company.
//
// Closing refuses, in this order (the first failing check decides):
//   gate (company, session, membership), COMPANY_SETTINGS EDIT,
//   NotFound "Financial year not found",
//   "This financial year is already closed",
//   "FY 2026-27 ends on 31-03-2027; close it after that date." (the year's
//     last day is today or later, by the machine's local calendar),
//   "Cannot close: trial balance is not balanced as of the financial year end date", followed,
//     when the opening position does not balance, by ": " and what makes the difference and
//     what to do (reports/ledger_balances.h, opening_difference_text),
//   "Cannot close: N high-severity data integrity issue(s) found — resolve them first (see Audit & Integrity)",
//   "Cannot close: SQLite integrity check failed on the company database",
//   "Invalid date" / "Date overflow" (a following year that cannot be dated).
// The high-severity count is read from what the writes keep (data_integrity.h),
// and SQLite's check of the file is not run again when it found the file
// sound and neither the file nor its log has been written since.
// It warns, without refusing, about the year's drafts, unreconciled bank
// statement lines and unreviewed ITC records. It then takes the company's
// next year (the earliest start after this year's end) or creates it, carries
// the year's result into "Reserves / Retained Earnings" (the carry: a system
// OPENING voucher dated the next year's first day that brings every income
// and expense ledger to zero and the system ledger "Opening Stock" to the
// year's closing stock, the difference being the profit or loss the year's
// profit and loss reports, stock change included; the reserves ledger is
// created when missing), closes this year and makes that one current, with
// its audit row, and brings the company file's copy of the closed years in
// line (db/closed_years.h): from then on no voucher is dated inside the year
// and the opening position is final. A carry refused by the voucher engine
// (a closed or locked next year) refuses the close.
//
// Reopening refuses: the gate, COMPANY_SETTINGS EDIT, "Financial year not
// found", "This financial year is not closed". It deletes the year's carry,
// clears the closed mark (no current mark moves), takes the year out of the
// company file's copy, and warns when the following year holds any other
// voucher. The opening position is editable again once no year is closed.
//
// The years change in one transaction on the master connection, the audit
// row included; the carry is written in the company's own transaction before
// it (and taken back out should the years fail to change), and is deleted in
// a company transaction that commits after the years' on reopening. Only a
// missing row takes a default; any failed query is reported as the database
// error.
//
// Lock order: the company gate takes the master mutex for its own checks, so
// the master lock is never held across it. The summary releases the lock
// before it opens the company; closing and reopening get the company opened
// by the gate and then hold the master lock to the end (so no other command
// changes the years meanwhile).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/record.h"
#include "core/money.h"
#include "db/app_state.h"

namespace korva {

struct YearEndSummary {
  std::string fy_id;
  bool is_balanced = true;
  Money total_debit_paise;
  Money total_credit_paise;
  Money receivables_paise;
  Money payables_paise;
  Money stock_value_paise;
  int64_t draft_voucher_count = 0;
  int64_t high_severity_issue_count = 0;
  // The opening position of the trial balance (reports/ledger_balances.h):
  // a difference that is not zero is why it does not balance.
  Money opening_stock_paise;
  Money opening_debit_paise;
  Money opening_credit_paise;
  Money opening_difference_paise;
};
KORVA_RECORD(YearEndSummary, FIELD(fy_id), FIELD(is_balanced), FIELD(total_debit_paise), FIELD(total_credit_paise),
             FIELD(receivables_paise), FIELD(payables_paise), FIELD(stock_value_paise), FIELD(draft_voucher_count),
             FIELD(high_severity_issue_count), FIELD(opening_stock_paise), FIELD(opening_debit_paise),
             FIELD(opening_credit_paise), FIELD(opening_difference_paise))

struct CloseFinancialYearResult {
  std::string closed_fy_id;
  std::string next_fy_id;
  std::vector<std::string> warnings;
};
KORVA_RECORD(CloseFinancialYearResult, FIELD(closed_fy_id), FIELD(next_fy_id), FIELD(warnings))

struct ReopenFinancialYearResult {
  std::optional<std::string> warning;
};
KORVA_RECORD(ReopenFinancialYearResult, FIELD_OPTIONAL(warning))

Result<YearEndSummary> get_year_end_summary(AppState& state, const std::string& company_id, const std::string& fy_id);
Result<CloseFinancialYearResult> close_financial_year(AppState& state, const db::Connection& conn,
                                                      std::string_view company_id, const std::string& fy_id);
Result<ReopenFinancialYearResult> reopen_financial_year(AppState& state, const db::Connection& conn,
                                                        std::string_view company_id, const std::string& fy_id);

}  // namespace korva
