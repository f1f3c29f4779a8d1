// The tax summary: the recorded deductions of one tax type whose deduction
// voucher is dated in a period, with the party, the section's name, the
// base, the rate stored on the deduction (the section's rate when posted),
// the tax and the journal's number and date. The tax summary command shows
// these rows; a TDS or TCS tax working embeds the same rows.
//
// One query: a deduction whose party, section or voucher row is missing drops
// out; the dates are compared as text, both included; no filter on the
// voucher's status (a deduction's journal cannot be cancelled). Rows by
// voucher date, then number, then deduction id, so equal numbers of two
// years still come in a fixed order.
#pragma once

#include <string>
#include <string_view>

#include "codec/record.h"
#include "core/money.h"
#include "db/sqlite.h"

namespace korva {

struct TaxSummaryRow {
  std::string party_name;
  std::string section_display_name;
  Money base_amount_paise;
  Rate rate_basis_points;
  Money tax_amount_paise;
  std::string voucher_number;
  std::string voucher_date;
};
KORVA_RECORD(TaxSummaryRow, FIELD(party_name), FIELD(section_display_name), FIELD(base_amount_paise),
             FIELD(rate_basis_points), FIELD(tax_amount_paise), FIELD(voucher_number), FIELD(voucher_date))

// Company. The rows in order, read one at a time.
Result<db::Rows<TaxSummaryRow>> tax_summary_rows(const db::Connection& conn, std::string_view tax_type,
                                                 std::string_view from_date, std::string_view to_date);

}  // namespace korva
