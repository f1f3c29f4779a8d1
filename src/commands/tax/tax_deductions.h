// TDS and TCS deductions: the tax deducted or collected on a voucher already
// in the books, posted as a two-line journal and recorded as one
// `tax_deductions` row that ties the source voucher, the journal, the party
// and the section together. A deduction is never edited or removed, and the
// voucher engine refuses to change either of its vouchers.
//
// The four flows fix the tax type, the source voucher's types and the sides:
//   flow                        tax  source types        debit            credit
//   TDS_DEDUCTED_ON_PAYMENT     TDS  PURCHASE, PAYMENT   the party        "TDS Payable"
//   TDS_DEDUCTED_ON_RECEIPT     TDS  SALES, RECEIPT      "TDS Receivable" the party
//   TCS_COLLECTED_ON_SALE       TCS  SALES, RECEIPT      the party        "TCS Payable"
//   TCS_COLLECTED_ON_PURCHASE   TCS  PURCHASE, PAYMENT   "TCS Receivable" the party
//
// create_tax_deduction, refusals in this order:
//   "Server connection is required to post this voucher." (a Team Mode client),
//   the user's grant TDS_TCS/CREATE (login and access first),
//   NotFound "Company <id> not found", NotFound "Financial year not found",
//   the switches unreadable (Db), then on the company's file: the gate,
//   "Invalid tax deduction flow", "TDS is not enabled for this company" /
//   "TCS is not enabled for this company", "Base amount must be positive",
//   NotFound "Tax section not found", "Selected section is a <type> section,
//   not <type>", "Selected tax section is not active", "Selected tax section
//   is not effective on this date", "Computed tax amount must be greater than
//   zero", "Source voucher '<number>' not found for this company (expected a
//   posted <A> or <B> voucher)", "Source voucher '<number>' matches more than
//   one posted <A> or <B> voucher", "A <type> deduction under this section
//   has already been posted for this source voucher", "System ledger '<name>'
//   not found — reopen the company to seed it", then the voucher engine's own.
//
// The journal, the deduction row and the deduction's audit row are written in
// the engine's one posting transaction (the row and its audit row by the
// engine's post-save hook): a failure anywhere leaves no voucher, no used
// number and no row, so a retry can never post the tax twice.
#pragma once

#include <string>

#include "commands/tax/tax_records.h"
#include "core/app_error.h"
#include "core/money.h"
#include "db/app_state.h"
#include "db/sqlite.h"
#include "reports/tax_summary.h"

namespace korva {

// The tax on a base at a rate, to the nearest paisa, half a paisa up:
// (base × rate + 5000) / 10000 in 128 bits, truncating. Refused when the
// result leaves 64 bits.
Result<Money> tax_on_base(Money base, Rate rate);

Result<TaxDeductionResult> create_tax_deduction(AppState& state, const db::Connection& conn,
                                                std::string_view company_id, NewTaxDeductionInput input);

// Company. The tax summary command's rows (tax_summary_rows); needs
// TDS_TCS/VIEW.
Result<db::Rows<TaxSummaryRow>> query_tax_summary(const db::Connection& conn, std::string_view company_id,
                                                  const std::string& tax_type, const std::string& from_date,
                                                  const std::string& to_date);

}  // namespace korva
