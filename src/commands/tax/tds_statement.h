// The quarterly TDS/TCS statement working: for one company, tax type and
// quarter, the deductions whose journal is dated in the period (both ends
// included, whatever the voucher's status), their total tax, how many are
// not yet fully covered by allocations from any challan, the challans of the
// quarter, and the issues that stand in the way of filing:
//   "MISSING_TAN"                          the tax profile has no TAN
//   "MISSING_DEDUCTEE_PAN"                 a deduction's party has no PAN (NULL,
//                                          empty or spaces only)
//   "MISSING_OR_SHORT_CHALLAN_ALLOCATION"  some deduction is not fully covered
//   "FY_QUARTER_MISMATCH"                  the period is not the quarter's
// in that order. No issue: "READY_FOR_REVIEW", else "VALIDATION_FAILED". The
// statement's file schema is not verified, so its form status always reads
// "SCHEMA_VERIFICATION_REQUIRED" and no filing file is made.
//
// prepare_tds_statement needs TDS_TCS/CREATE and is refused on a Team Mode
// client, since every call writes one audit row ("TDS_STATEMENT_PREPARED");
// the reads and that row are one transaction, so the figures are one
// snapshot and a failed audit row returns no statement.
#pragma once

#include <string>
#include <string_view>

#include "commands/tax/tax_records.h"
#include "core/app_error.h"
#include "db/app_state.h"

namespace korva {

// The mismatch rule. The first four bytes of the financial year are its
// start year Y when they are four digits or a sign and three digits;
// otherwise nothing is judged (false). Q1-Q3 expect April-June, July-September
// and October-December of Y, Q4 January-March of Y+1, the year written
// without leading zeros; any other quarter expects two empty dates.
bool fy_quarter_mismatch(std::string_view financial_year, std::string_view quarter, std::string_view from_date,
                         std::string_view to_date);

Result<TdsStatement> prepare_tds_statement(const db::Connection& conn, std::string_view company_id,
                                           const std::string& tax_type,
                                           const std::string& financial_year, const std::string& quarter,
                                           const std::string& from_date, const std::string& to_date);

}  // namespace korva
