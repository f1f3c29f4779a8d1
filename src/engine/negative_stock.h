// The negative-stock check: a voucher may not leave any godown with less than
// nothing of an item, unless its caller allows negative stock.
//
// Stock is never stored. What a godown holds of an item is recomputed here,
// each time, from the movements of POSTED vouchers (drafts and cancelled
// vouchers do not count) plus the item's opening quantity, which belongs to
// the system godown only. The voucher's own movements are netted per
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
#include "engine/voucher_records.h"

namespace korva {

// The posted movements of an item in a godown (?1 item, ?2 godown). The cost
// must follow the item's own history, not the size of the books:
// - the join on the vouchers' primary key costs one probe per movement, where
//   "voucher_id IN (SELECT id FROM vouchers WHERE status = 'POSTED')" would
//   read every voucher of the books on every posting;
// - the "+" keeps the planner on the item's index: nearly every movement of
//   a company is in its main godown, so the godown's index selects almost
//   the whole table.
inline constexpr std::string_view kPostedStockMovements =
    "SELECT m.movement_type, m.quantity_scaled FROM inventory_movements m\n"
    "JOIN vouchers v ON v.id = m.voucher_id\n"
    "WHERE m.item_id = ?1 AND +m.godown_id = ?2 AND v.status = 'POSTED'";

Status check_negative_stock(const db::Connection& conn, std::string_view company_id,
                            std::span<const InventoryMovementDraft> movements);

// Thousandths as decimal text: up to three decimals, trailing zeros dropped,
// "-" for negatives (1500 -> "1.5", -500 -> "-0.5", 5000 -> "5").
std::string format_quantity_milli(int64_t q);

}  // namespace korva
