// The Team Mode writes that post no voucher: reserving the next number of a
// year's sequence, and editing a voucher's narration under its version.
//
// Both act as the token's user with the grant of the voucher type's module
// (CREATE to reserve, EDIT to edit) and leave an audit row in the same
// transaction as their change. A reservation takes only the known voucher
// types. An edit keeps to the rules of any other change of a booked voucher:
// never a cancelled one, one on or before the lock date, or one in a closed
// year; an unknown voucher or a stale version is "RECORD_CHANGED".
#pragma once

#include <string>
#include <string_view>

#include "core/app_error.h"
#include "db/sqlite.h"
#include "team/team_exchange.h"

namespace korva::team {

// POST /voucher-number and POST /voucher-edit: the reply text. The caller
// holds the write lock; the body has not been read yet.
Result<std::string> reserve_team_voucher_number(const db::Connection& company, std::string_view body,
                                                const ServedContext& served);
Result<std::string> edit_team_voucher_narration(const db::Connection& company, std::string_view body,
                                                const ServedContext& served);

}  // namespace korva::team
