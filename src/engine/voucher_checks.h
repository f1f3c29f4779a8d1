// The checks on what a voucher contains, and the lookups they and the write
// stage share.
//
// The ledgers and items a voucher names are read once each
// (read_voucher_masters), before its checks; the checks, the negative-stock
// check and the rows' build take what they need from that read, so a ledger
// or item named on several lines, or checked by several stages, is read once.
// Items its builder read already (VoucherDraft::read_item_openings) are not
// read again.
//
// Each check walks its list from the first element and returns the first
// rule broken as a Validation error with a fixed text (the user sees it
// unchanged); nothing here writes. A failed ledger or item lookup reads as
// that ledger or item not being found.
//
// Refusals, in the order each check tests them:
//   check_entries_balanced  "Entry amounts cannot be negative",
//                           "An entry cannot have both debit and credit",
//                           "An entry must have a non-zero debit or credit",
//                           "Voucher total is too large" (a total outside 64 bits),
//                           POSTED only: "Voucher is not balanced: total debit <d> != total credit <c>"
//   check_ledgers_exist     "Ledger <id> not found"
//   check_opening_stock_untouched
//                           "Opening Stock is the items' opening stock and takes no voucher
//                           entries: change it on the items" (every voucher but the system's
//                           year-end carry)
//   check_not_in_closed_year (db/closed_years.h)
//                           "Voucher date falls in FY 2024-25, which is closed"
//   check_inventory_lines   "Inventory line quantity must be positive", "Discount cannot be negative",
//                           "Line amount is too large", "Discount cannot exceed the line amount",
//                           "Item <id> not found"
//   check_movements         "Movement quantity must be positive", "Invalid movement type", "Item <id> not found"
//   check_lock_date         "Voucher date is on or before the accounting lock date (<date>) — an
//                           Owner/Admin must move or clear the lock date first"
//   default_godown_id       NotFound "Default godown not found"
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "core/app_error.h"
#include "db/sqlite.h"
#include "engine/gst_line.h"
#include "engine/voucher_records.h"

namespace korva {

// What a voucher's checks and rows need of the ledgers and items it names,
// by id: a ledger's name, an item's opening quantity (thousandths), and which
// of the ledgers is the system ledger "Opening Stock" (db/seeds.h). An id
// missing here is a ledger or item not found. An item's opening is read
// only when the voucher takes it out (the negative-stock check's need);
// any other item is only tested for its row.
struct VoucherMasters {
  std::map<std::string, std::string, std::less<>> ledger_names;
  std::map<std::string, std::optional<int64_t>, std::less<>> item_openings;
  std::set<std::string, std::less<>> opening_stock_ledgers;
};
// The draft's ledgers (of its entries) and items (of its lines and
// movements), each read once; an id whose read fails is left out. What
// `known` holds (an earlier voucher's read in the same transaction) is taken
// from it instead of read again.
VoucherMasters read_voucher_masters(const db::Connection& conn, const VoucherDraft& draft,
                                    const VoucherMasters* known = nullptr);

// Adds what `read` found to `seen`, an item's opening over its bare existence.
void remember_masters(VoucherMasters& seen, const VoucherMasters& read);

Status check_entries_balanced(std::span<const VoucherEntryDraft> entries, VoucherStatus status);
Status check_ledgers_exist(const VoucherMasters& masters, std::span<const VoucherEntryDraft> entries);
// The items' triggers keep "Opening Stock" at their opening stock and the
// year-end carry (a system OPENING voucher) moves it on to each closed year's
// closing stock; an entry of any other voucher there would put the balance
// sheet out by its amount for good.
Status check_opening_stock_untouched(const VoucherMasters& masters, const VoucherDraft& draft);
Status check_inventory_lines(const VoucherMasters& masters, std::span<const VoucherInventoryLineDraft> lines);
Status check_movements(const VoucherMasters& masters, std::span<const InventoryMovementDraft> movements);
// Db when the lock date cannot be read: a guard whose read fails refuses.
Status check_lock_date(const db::Connection& conn, std::string_view voucher_date);

// The company's system godown.
Result<std::string> default_godown_id(const db::Connection& conn, std::string_view company_id);

// ---- the line amount, the one rounding point of an inventory line ----

// The stored amount of a line: gross (gst_line.h) less the discount; for a
// GST-inclusive rate, brought back to the taxable value (inclusive_taxable),
// and 0 when the amount is below 0. An amount outside 64 bits is refused.
Result<Money> inventory_line_amount(const VoucherInventoryLineDraft& line);

}  // namespace korva
