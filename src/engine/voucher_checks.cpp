/*
 * Resolves the ledgers and items a voucher draft names into one in-memory lookup, then tests the
 * draft's entries, inventory lines and movements against it. read_voucher_masters has to run
 * first, because the checks that take a VoucherMasters treat an id missing from it as not found
 * and query nothing themselves. Within that lookup an item is either present with an opening
 * quantity or present with no value, which means only that its row exists; the reading and merging
 * code is ordered to keep the two apart. The balance check, the lock date, the default godown and
 * the line amount work without the lookup.
 */
#include "engine/voucher_checks.h"

#include <algorithm>
#include <string>

#include "db/queries_masters.h"
#include "db/seeds.h"

namespace korva {

namespace {

constexpr std::string_view kItemOpening = "SELECT opening_qty_milli FROM items WHERE id = ?1";
// A ledger's name, and whether it is the system ledger "Opening Stock" (?2).
constexpr std::string_view kLedgerNamed =
    "SELECT name, is_system = 1 AND name = ?2 COLLATE NOCASE FROM ledgers WHERE id = ?1";
constexpr std::string_view kItemExists = "SELECT 1 FROM items WHERE id = ?1";
constexpr std::string_view kSystemGodown = "SELECT id FROM godowns WHERE company_id = ?1 AND is_system = 1 LIMIT 1";
constexpr std::string_view kLockDate = "SELECT lock_date FROM accounting_settings WHERE id = 1";

constexpr std::string_view kTotalTooLarge = "Voucher total is too large";

std::string to_decimal(int64_t v) { return std::to_string(v); }

}  // namespace

// With no entries both totals are 0, so a voucher made only of movements passes even when POSTED.
Status check_entries_balanced(std::span<const VoucherEntryDraft> entries, VoucherStatus status) {
  // Summed in 128 bits: a wrapped 64-bit sum could make an unbalanced voucher
  // look balanced.
  MoneySum debit, credit;
  for (const auto& e : entries) {
    // The sign is tested first, so the two tests below need only tell zero from non-zero: 500/0
    // passes, 500/500 and 0/0 do not.
    if (e.debit_paise < Money(0) || e.credit_paise < Money(0))
      return validation_error("Entry amounts cannot be negative");
    if (e.debit_paise != Money(0) && e.credit_paise != Money(0))
      return validation_error("An entry cannot have both debit and credit");
    if (e.debit_paise == Money(0) && e.credit_paise == Money(0))
      return validation_error("An entry must have a non-zero debit or credit");
    debit += e.debit_paise;
    credit += e.credit_paise;
  }
  // Narrowing back to 64 bits can fail, and it does so for any status; only the comparison below
  // is limited to POSTED. Debits of 10000 and 1800 paise against one credit of 11800 balance,
  // while a voucher that is not yet posted may be stored with unequal totals.
  const Money debit_total = TRY(debit.total(kTotalTooLarge));
  const Money credit_total = TRY(credit.total(kTotalTooLarge));
  if (status == VoucherStatus::Posted && debit_total != credit_total)
    return validation_error("Voucher is not balanced: total debit " + to_decimal(debit_total.paise()) +
                            " != total credit " + to_decimal(credit_total.paise()));
  return {};
}

namespace {

// Reads each id not yet in `found` once with `sql` (one statement, reset for
// each), keeping what `value_of` makes of its row; an id without a row, or
// whose read fails, is left out.
template <class Map, class F>
void read_each(const db::Connection& conn, std::string_view sql, std::string_view id, Map& found, F&& value_of) {
  if (found.contains(id)) return;
  auto value = conn.query_one(sql, {id}, value_of);
  if (value) found.emplace(std::string(id), std::move(*value));
}

}  // namespace

namespace {

// What `known` holds of the draft's ledgers and items, as read_voucher_masters
// would read it: an item the draft takes out only with its opening.
void take_known(const VoucherMasters& known, const VoucherDraft& draft, VoucherMasters& out) {
  for (const auto& e : draft.entries)
    if (auto it = known.ledger_names.find(e.ledger_id); it != known.ledger_names.end()) {
      out.ledger_names.emplace(it->first, it->second);
      // The mark has to travel with the name: read_voucher_masters skips a ledger whose name is
      // already present, so a mark left behind here would let an entry on "Opening Stock" through.
      if (known.opening_stock_ledgers.contains(e.ledger_id)) out.opening_stock_ledgers.insert(it->first);
    }
  for (const auto& m : draft.movements)
    if (auto it = known.item_openings.find(m.item_id); it != known.item_openings.end() && it->second)
      out.item_openings.emplace(it->first, it->second);
  // True when at least one movement of the draft takes the item out. A movement type that is not
  // recognised counts as outgoing too.
  const auto taken_out = [&](std::string_view item) {
    return std::any_of(draft.movements.begin(), draft.movements.end(), [&](const InventoryMovementDraft& m) {
      return m.item_id == item && !is_inbound_movement(m.movement_type);
    });
  };
  const auto take_found = [&](const std::string& item) {
    // An item known only to exist must not be copied when this draft takes it out: its empty value
    // would make read_each skip the id, and the negative-stock check would lack the opening. Left
    // out here, it is read afresh with kItemOpening.
    if (auto it = known.item_openings.find(item); it != known.item_openings.end() && !taken_out(item))
      out.item_openings.emplace(it->first, it->second);
  };
  for (const auto& l : draft.inventory_lines) take_found(l.item_id);
  for (const auto& m : draft.movements) take_found(m.item_id);
}

}  // namespace

// Sources are used in order of precedence: the openings the draft's builder read, then `known`,
// then the database. emplace keeps the first value stored for an id, so a later source never
// replaces an earlier one.
VoucherMasters read_voucher_masters(const db::Connection& conn, const VoucherDraft& draft,
                                    const VoucherMasters* known) {
  VoucherMasters out;
  for (const auto& [id, opening] : draft.read_item_openings) out.item_openings.emplace(id, opening);
  if (known) take_known(*known, draft, out);
  for (const auto& e : draft.entries) {
    if (out.ledger_names.contains(e.ledger_id)) continue;
    struct Named {
      std::string name;
      bool opening_stock;
    };
    auto read = conn.query_one(kLedgerNamed, {e.ledger_id, db::kOpeningStockLedger},
                               [](const db::Row& r) -> Result<Named> { return Named{TRY(r.text(0)), TRY(r.boolean(1))}; });
    if (!read) continue;
    out.ledger_names.emplace(e.ledger_id, std::move(read->name));
    if (read->opening_stock) out.opening_stock_ledgers.insert(e.ledger_id);
  }
  // A NULL opening is stored as 0, so an empty optional in item_openings keeps its single meaning:
  // the row exists and its opening was not read.
  const auto opening_of = [](const db::Row& r) -> Result<std::optional<int64_t>> {
    return TRY(r.opt_i64(0)).value_or(0);
  };
  const auto found = [](const db::Row&) -> Result<std::optional<int64_t>> { return std::nullopt; };
  // Outgoing movements go before the two existence passes. An item that is on an inventory line
  // and also in a SaleOut movement would otherwise be entered without its opening, and read_each
  // would not visit it again.
  for (const auto& m : draft.movements)
    if (!is_inbound_movement(m.movement_type)) read_each(conn, kItemOpening, m.item_id, out.item_openings, opening_of);
  for (const auto& l : draft.inventory_lines) read_each(conn, kItemExists, l.item_id, out.item_openings, found);
  for (const auto& m : draft.movements) read_each(conn, kItemExists, m.item_id, out.item_openings, found);
  return out;
}

void remember_masters(VoucherMasters& seen, const VoucherMasters& read) {
  for (const auto& [id, name] : read.ledger_names) seen.ledger_names.emplace(id, name);
  seen.opening_stock_ledgers.insert(read.opening_stock_ledgers.begin(), read.opening_stock_ledgers.end());
  for (const auto& [id, opening] : read.item_openings) {
    auto [it, added] = seen.item_openings.emplace(id, opening);
    // Upgrades a bare existence to a real opening, never the reverse. If one voucher of a batch
    // only received an item and a later one read its opening as 5000 (5 units), 5000 is kept for
    // the vouchers after them.
    if (!added && !it->second) it->second = opening;
  }
}

Status check_ledgers_exist(const VoucherMasters& masters, std::span<const VoucherEntryDraft> entries) {
  for (const auto& e : entries)
    if (!masters.ledger_names.contains(e.ledger_id)) return validation_error("Ledger " + e.ledger_id + " not found");
  return {};
}

Status check_opening_stock_untouched(const VoucherMasters& masters, const VoucherDraft& draft) {
  // The set holds only ledgers this draft names, even when a batch's earlier reads were passed in,
  // so an empty set means no entry can touch the system ledger.
  if (masters.opening_stock_ledgers.empty()) return {};
  // Both conditions are needed: an Opening voucher from any other source is still refused.
  if (draft.voucher_type == VoucherType::Opening && draft.source == VoucherSource::System) return {};
  for (const auto& e : draft.entries)
    if (masters.opening_stock_ledgers.contains(e.ledger_id))
      return validation_error(
          "Opening Stock is the items' opening stock and takes no voucher entries: change it on the items");
  return {};
}

Status check_inventory_lines(const VoucherMasters& masters, std::span<const VoucherInventoryLineDraft> lines) {
  for (const auto& line : lines) {
    if (line.quantity_scaled <= Quantity(0)) return validation_error("Inventory line quantity must be positive");
    if (line.discount_paise < Money(0)) return validation_error("Discount cannot be negative");
    // The gross is computed before the discount is compared, so a product too large to hold is
    // refused here. A discount equal to the gross is accepted and leaves a line amount of 0.
    const Money gross = TRY(line_gross(line.quantity_scaled, line.rate_paise));
    if (line.discount_paise > gross) return validation_error("Discount cannot exceed the line amount");
    if (!masters.item_openings.contains(line.item_id))
      return validation_error("Item " + line.item_id + " not found");
  }
  return {};
}

Status check_movements(const VoucherMasters& masters, std::span<const InventoryMovementDraft> movements) {
  for (const auto& m : movements) {
    if (m.quantity_scaled <= Quantity(0)) return validation_error("Movement quantity must be positive");
    // read_voucher_masters has already treated an unknown type as outgoing without complaint; this
    // is where it is refused. check_voucher_content runs this check before the negative-stock
    // check, which therefore sees only recognised types.
    if (!codec::enum_from_name<MovementType>(m.movement_type)) return validation_error("Invalid movement type");
    if (!masters.item_openings.contains(m.item_id)) return validation_error("Item " + m.item_id + " not found");
  }
  return {};
}

Status check_lock_date(const db::Connection& conn, std::string_view voucher_date) {
  auto row = TRY(conn.query_opt(kLockDate, {}, [](const db::Row& r) { return r.opt_text(0); }));
  // No settings row and a NULL lock date both mean that nothing is locked. With a lock date of
  // 2024-03-31, a voucher dated 2024-03-31 is refused and one dated 2024-04-01 passes.
  if (!row || !*row) return {};
  const std::string& lock_date = **row;
  // Both are "YYYY-MM-DD", so text order is date order; the lock date itself is locked.
  if (voucher_date <= std::string_view(lock_date))
    return validation_error("Voucher date is on or before the accounting lock date (" + lock_date +
                            ") \u2014 an Owner/Admin must move or clear the lock date first");
  return {};
}

Result<std::string> default_godown_id(const db::Connection& conn, std::string_view company_id) {
  auto id = conn.query_text(kSystemGodown, {company_id});
  // A query that fails ends in this same NotFound; its own error is not passed on.
  if (!id) return not_found_error("Default godown not found");
  return id;
}

// This does not run check_inventory_lines, so a discount above the gross is still possible here. A
// tax-exclusive rate then returns the negative amount as it is; only the inclusive path raises it
// to 0. For an inclusive amount of 11800 paise at 1800 basis points, the taxable value is 10000.
Result<Money> inventory_line_amount(const VoucherInventoryLineDraft& line) {
  const Money gross = TRY(line_gross(line.quantity_scaled, line.rate_paise));
  const Money amount = TRY(checked_sub(gross, line.discount_paise, kLineAmountTooLarge));
  if (!line.rate_is_inclusive) return amount;
  if (amount < Money(0)) return Money(0);
  return inclusive_taxable(amount, line.gst_rate_basis_points);
}

// The switch names each type without a default, so a compiler that warns about unhandled
// enumerators points here when a type is added. Until it is listed, a new type falls through to
// the last return and counts as outgoing.
bool is_inbound_movement(MovementType type) {
  switch (type) {
    case MovementType::PurchaseIn:
    case MovementType::SalesReturnIn:
    case MovementType::AdjustmentIn:
    case MovementType::ProductionIn:
    case MovementType::TransferIn:
      return true;
    case MovementType::SaleOut:
    case MovementType::PurchaseReturnOut:
    case MovementType::TransferOut:
    case MovementType::AdjustmentOut:
    case MovementType::ConsumptionOut:
      return false;
  }
  return false;
}

// A name that matches no type gives false, the same answer as an outgoing movement, so callers
// cannot use this to validate a type.
bool is_inbound_movement(std::string_view movement_type) {
  const auto type = codec::enum_from_name<MovementType>(movement_type);
  return type && is_inbound_movement(*type);
}

}  // namespace korva
