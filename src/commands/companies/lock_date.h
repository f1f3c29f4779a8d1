// The accounting lock date: vouchers dated on or before it cannot be posted or
// changed. One date per company, in the company's own database (one row,
// id 1); the voucher engine enforces it.
//
// Only a user whose own global role is Owner or Admin may move it. The date
// must be a real "YYYY-MM-DD" date, because the voucher engine compares it
// with voucher dates as text; null or an empty text clears it.
#pragma once

#include <optional>
#include <string>

#include "db/app_state.h"

namespace korva {

// The company's connection; none when no lock date is set.
Result<std::optional<std::string>> query_accounting_lock_date(const db::Connection& conn, std::string_view company_id);
// Only an Owner or Admin (the session's global role) sets or clears it.
Status set_accounting_lock_date(const db::Connection& conn, std::string_view company_id,
                                const std::optional<std::string>& lock_date);

}  // namespace korva
