/*
 * Binds a tax type and a period to one query and hands back the open row source, so no rows are
 * collected here and the caller meets later read errors while it steps through them.
 */
#include "reports/tax_summary.h"

#include <array>

namespace korva {

namespace {

constexpr std::string_view kTaxSummary =
    "SELECT l.name AS party_name, s.display_name AS section_display_name, td.base_amount_paise,"
    " td.rate_basis_points, td.tax_amount_paise, v.voucher_number, v.voucher_date"
    " FROM tax_deductions td"
    " JOIN ledgers l ON l.id = td.party_ledger_id"
    " JOIN tax_sections s ON s.id = td.section_id"
    " JOIN vouchers v ON v.id = td.deduction_voucher_id"
    " WHERE td.tax_type = ?1 AND v.voucher_date BETWEEN ?2 AND ?3"
    " ORDER BY v.voucher_date, v.voucher_number, td.id";

}  // namespace

Result<db::Rows<TaxSummaryRow>> tax_summary_rows(const db::Connection& conn, std::string_view tax_type,
                                                 std::string_view from_date, std::string_view to_date) {
  // The order follows ?1 to ?3. With the dates swapped, BETWEEN matches nothing and no error is
  // raised.
  const std::array<db::Value, 3> params{db::Value(tax_type), db::Value(from_date), db::Value(to_date)};
  return conn.query_rows<TaxSummaryRow>(kTaxSummary, params);
}

}  // namespace korva
