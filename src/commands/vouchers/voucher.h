// The voucher commands of the engine itself: the number preview of the
// voucher screens. The commands that post (simple vouchers, invoices, notes,
// stock) live with their features and call the engine's create forms.
#pragma once

#include <string>

#include "db/app_state.h"

namespace korva {

// The number the next voucher of the type would get in the year: a preview
// only, reserving nothing. Any member of the company may ask. Refusals: the
// company gate's, then NotFound "Financial year not found" when the year is
// not the company's; the number's own ("Invalid financial year start date").
Result<std::string> peek_next_voucher_number(AppState& state, const db::Connection& conn, std::string_view company_id,
                                             const std::string& financial_year_id, const std::string& voucher_type);

}  // namespace korva
