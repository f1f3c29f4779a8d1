// Income-tax adjustments and the taxable income working.
//
// An adjustment is one manual line of the bridge from a company's book
// profit to its taxable income: an amount added to ("ADD") or deducted from
// ("DEDUCT") the book profit of one financial year and assessment year, with
// a category, a reason and an optional source reference. It is born
// "REVIEW_REQUIRED", marked "REVIEWED" by review, and sent back to
// "REVIEW_REQUIRED" by every update; only an unreviewed one can be deleted.
// Adjustments never post vouchers. The year labels are free text compared
// exactly ("2025-26" is not "2025-2026"); category and labels may be empty.
//
// Commands, all on module INCOME_TAX; the writing ones are refused on a
// Team Mode client first, then the grant, then the company gate:
//   create_income_tax_adjustment  CREATE  "Positive amount, ADD/DEDUCT
//                                         direction and reason are required"
//                                         (reason checked trimmed, stored as sent)
//   update_income_tax_adjustment  EDIT    the same text, then NotFound
//                                         "Adjustment not found"; an absent
//                                         source reference clears it
//   review_income_tax_adjustment  EDIT    NotFound "Adjustment not found"
//   delete_income_tax_adjustment  EDIT    "Only unreviewed adjustments can be
//                                         removed" (reviewed, or no such row)
//   list_income_tax_adjustments   VIEW    oldest first, then by id
//   get_taxable_income_working    VIEW    book profit of the dates + additions
//                                         - deductions of the labels
// Update, review and delete each test company, id and review status in the
// one statement that writes and read its changed-row count; that statement,
// the read-back and the audit row ("TAX_ADJUSTMENT_CREATED", "_UPDATED",
// "_REVIEWED", "_DELETED") are one transaction.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "commands/tax/tax_records.h"
#include "core/app_error.h"
#include "db/app_state.h"
#include "db/sqlite.h"

namespace korva {

// The company's adjustments of the two labels, oldest first.
Result<std::vector<IncomeTaxAdjustment>> query_income_tax_adjustments(const db::Connection& conn,
                                                                      std::string_view company_id,
                                                                      std::string_view financial_year,
                                                                      std::string_view assessment_year);

// Book profit (income less expense of the posted vouchers dated from
// `from_date` to `to_date`) plus the "ADD" adjustments less the "DEDUCT"
// ones; "REVIEWED" when every adjustment is, or there are none.
Result<TaxableIncomeWorking> taxable_income_working(const db::Connection& conn, std::string_view company_id,
                                                    const std::string& financial_year,
                                                    const std::string& assessment_year, const std::string& from_date,
                                                    const std::string& to_date);

Result<IncomeTaxAdjustment> create_income_tax_adjustment(const db::Connection& conn, std::string_view company_id,
                                                         AdjustmentInput input);
Result<IncomeTaxAdjustment> update_income_tax_adjustment(const db::Connection& conn, std::string_view company_id,
                                                         const std::string& adjustment_id, AdjustmentInput input);
Result<IncomeTaxAdjustment> review_income_tax_adjustment(const db::Connection& conn, std::string_view company_id,
                                                         const std::string& adjustment_id);
Status delete_income_tax_adjustment(const db::Connection& conn, std::string_view company_id, const std::string& adjustment_id);
Result<std::vector<IncomeTaxAdjustment>> list_income_tax_adjustments(const db::Connection& conn, std::string_view company_id,
                                                                     const std::string& financial_year,
                                                                     const std::string& assessment_year);
Result<TaxableIncomeWorking> get_taxable_income_working(const db::Connection& conn, std::string_view company_id,
                                                        const std::string& financial_year,
                                                        const std::string& assessment_year,
                                                        const std::string& from_date, const std::string& to_date);

}  // namespace korva
