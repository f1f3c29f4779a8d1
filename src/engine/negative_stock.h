// The negative-stock check: a voucher may not leave any godown with less than
// nothing of an item, unless its caller allows negative stock.
//
// What a godown holds of an item is the kept quantity of its movements in
// POSTED vouchers (drafts and cancelled vouchers do not count; see
// kept_balances.h), a few rows per movement type and month whatever the
// length of the item's history, plus the item's opening quantity, which
// belongs to the system godown only (as the voucher's read of its items,
// voucher_checks.h, found it). The voucher's own movements are netted per
// (item, godown) first, so a voucher that moves 5 out and 3 back in asks for
// 2; keys are checked in the order they first appear in the voucher, and the
// first short one is reported:
//   "Insufficient stock for Pen in Main Location. Available: 0 PCS.
//    Requested: 2.5 PCS. Shortage: 2.5 PCS."
// Runs on the engine's connection inside its transaction, so it sees the
// transaction's own earlier writes (an edit's deleted lines are gone).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/app_error.h"
#include "db/sqlite.h"
#include "engine/voucher_checks.h"
#include "engine/voucher_records.h"

namespace korva {

Status check_negative_stock(const db::Connection& conn, std::string_view company_id, const VoucherMasters& masters,
                            std::span<const InventoryMovementDraft> movements);

// Thousandths as decimal text: up to three decimals, trailing zeros dropped,
// "-" for negatives (1500 -> "1.5", -500 -> "-0.5", 5000 -> "5").
std::string format_quantity_milli(int64_t q);

}  // namespace korva
