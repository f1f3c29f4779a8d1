// Stock costing: the value of one item's stock, by weighted average or by
// first-in-first-out, replayed from its posted movements every time.
//
// Nothing is stored. A call reads the item's movements of POSTED vouchers up
// to the as-of date, oldest first, and replays them from the opening stock
// the caller passes in. The engine only reads and opens no transaction: it
// runs on its caller's connection (the stock reports, the dashboard, a
// manufacturing entry inside its own posting).
//
// Rules of the replay, all in 128 bits, every division truncating toward 0:
//   - Inbound movement: valued at its own line's amount (the movement names
//     its line, so two lines of one item are each valued at their own); a
//     movement without one is estimated at the running average (0 with less
//     than one thousandth in stock) and marks the result estimated.
//   - A sales return comes back at cost, never at its sale price: at what the
//     sale it names took out, per unit, else at the average cost of the stock
//     at its date (the last known cost when none is left), an estimate.
//   - Outbound, weighted average: q × value ÷ quantity; a movement that finds
//     less than it takes (or less than one thousandth) takes all the running
//     value, at least 0, and marks the result as having gone negative. A
//     purchase return that names its purchase leaves at that purchase's cost
//     per unit, never more than the stock's value.
//   - Outbound, FIFO: takes from the oldest layers (a purchase return first
//     from the layers of the purchase it names), each take costing
//     lv × t ÷ max(lq, 1) with the remainder left in the layer, so the last
//     take of a layer carries it. What the layers cannot give is a shortage:
//     a negative layer at the last known cost, which the next receipt fills
//     before it makes a layer of its own. The running totals are left alone,
//     so a later estimate uses the average of everything received so far.
//   - The five "_OUT" types are outbound; any other text is replayed as
//     inbound. Only SALE_OUT counts as cost of goods sold, and only from the
//     window's first date on (a text comparison); the flags cover the whole
//     history replayed.
//   - The closing quantity is the stock on hand under both methods, short
//     stock included; the weighted-average value is floored at 0.
// Movements sharing date and creation time (one voucher's) replay in the
// order they were written.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "core/app_error.h"
#include "core/money.h"
#include "db/closed_sets.h"
#include "db/sqlite.h"
#include "engine/voucher_records.h"

namespace korva {

enum class ValuationMethod { Fifo, WeightedAverage };
KORVA_ENUM_NAMES(ValuationMethod, {ValuationMethod::Fifo, "FIFO"},
                 {ValuationMethod::WeightedAverage, "WEIGHTED_AVERAGE"})

// The method named exactly (upper case, no blanks), or Validation
// "Valuation method must be one of: FIFO, WEIGHTED_AVERAGE".
Result<ValuationMethod> check_valuation_method(std::string_view text);

struct ItemCostSummary {
  Quantity closing_quantity_scaled;
  Money closing_value_paise;
  Money cogs_paise;
  bool has_estimated_cost_movements = false;
  bool has_negative_stock_movements = false;
  bool operator==(const ItemCostSummary&) const = default;
};

// One movement as the replay sees it.
struct CostMovement {
  StoredEnum<MovementType> movement_type;  // a text of no type is kept, and replays as inbound
  int64_t quantity_scaled = 0;
  std::string movement_date;
  std::optional<int64_t> line_amount;  // the movement's own line; none: estimated
  std::string voucher_id;
  // A return: the posted sale or purchase it names by number, if any.
  std::optional<std::string> returned_from;
};
KORVA_RECORD(CostMovement, FIELD(movement_type), FIELD(quantity_scaled), FIELD(movement_date),
             FIELD_OPTIONAL(line_amount), FIELD(voucher_id), FIELD_OPTIONAL(returned_from))

// The opening stock and the window of one replay.
struct CostReplay {
  ValuationMethod method = ValuationMethod::WeightedAverage;
  Quantity opening_qty;
  Money opening_value;
  std::optional<std::string> cogs_from_date;  // none: every sale counts
};

// The replay itself, over movements already in order. A closing figure or
// cost of goods sold outside 64 bits is refused, never wrapped.
Result<ItemCostSummary> replay_item_cost(const CostReplay& replay, const std::vector<CostMovement>& movements);

// A replay resumed where an earlier one stopped: `state` is the running state
// an earlier replay of the same item and method ended with (empty: start from
// the opening in `replay`), and the result carries the state after these
// movements, so a kept snapshot of it can stand for every movement before.
// The state holds the running quantity and value, the last known cost, the
// FIFO layers and both flags; it does not hold the sales and purchases a
// return may name, so a resumed replay that meets a return naming its invoice
// (or a state it cannot read) says so, and only a replay from the opening
// gives that return its exact cost. Cost of goods sold covers these movements
// only. Without movements a state of the current form comes back as given.
struct ResumedCost {
  ItemCostSummary summary;
  std::string state;
  bool needs_opening_replay = false;
};
Result<ResumedCost> resume_item_cost(const CostReplay& replay, std::string_view state,
                                     const std::vector<CostMovement>& movements);

// A state of the current form holds its flags and the totals a summary needs
// ahead of its layers, in at most this many characters (nine numbers of 40
// characters at most, each after a blank, after the form's own "2"): a kept
// state's first kKeptStateHead characters give its figures without its layers,
// which grow with the receipts not yet consumed.
inline constexpr size_t kKeptStateHead = 400;

// The figures of a kept state with nothing replayed after it, exactly those
// resume_item_cost gives with no movements, read from the state's first
// kKeptStateHead characters (or all of it, when shorter). None for a state of
// an earlier form or one that cannot be read: such a state is resumed whole.
Result<std::optional<ItemCostSummary>> kept_state_summary(const CostReplay& replay, std::string_view head);

// Whether a kept state is the one a replay reached: the same text, or a state
// of an earlier form that reads as the same.
bool same_cost_state(std::string_view kept, std::string_view replayed);

// Each movement's value is that of the line it names. A receipt note's
// goods come in before any invoice line exists: each is valued at its own
// line of the note (quantity × rate), found by position, since the note
// writes one movement per line in line order; a line too large to price in
// 64 bits is left to the estimate. A return names the
// invoice it reverses only by number (the note's reference): the latest
// posted sale (or purchase) of that number dated on or before the return.
// The invoice is sought through idx_vouchers_number_type alone (hence the
// unary + on its status), newest first as that index holds it. Movements of
// one voucher share their creation time; the row id keeps them
// in the order written. The order matches idx_inventory_movements_item_date,
// so no sort is needed.
#define KORVA_ITEM_MOVEMENTS(AFTER)                                                                                 \
  "SELECT m.movement_type, m.quantity_scaled, m.movement_date,"                                                     \
  " COALESCE(vil.amount_paise, CASE WHEN v.voucher_type = 'RECEIPT_NOTE' THEN (SELECT"                              \
  "  (l.quantity_scaled * l.rate_paise + 500) / 1000 FROM receipt_notes n"                                         \
  "  JOIN receipt_note_lines l ON l.receipt_note_id = n.id WHERE n.voucher_id = m.voucher_id"                       \
  "  AND l.item_id = m.item_id AND l.quantity_scaled = m.quantity_scaled"                                           \
  "  AND l.rate_paise <= (9223372036854775807 - 500) / l.quantity_scaled"                                           \
  "  AND l.line_order = (SELECT COUNT(*) FROM inventory_movements p"                                                \
  "   WHERE p.voucher_id = m.voucher_id AND p.rowid < m.rowid)) END) AS line_amount,"                               \
  " m.voucher_id,"                                                                                                  \
  " CASE m.movement_type"                                                                                           \
  "  WHEN 'SALES_RETURN_IN' THEN (SELECT o.id FROM vouchers o"                                                      \
  "   WHERE o.voucher_number = v.reference_number AND o.voucher_type = 'SALES' AND +o.status = 'POSTED'"            \
  "   AND o.voucher_date <= m.movement_date ORDER BY o.voucher_date DESC, o.rowid DESC LIMIT 1)"                    \
  "  WHEN 'PURCHASE_RETURN_OUT' THEN (SELECT o.id FROM vouchers o"                                                  \
  "   WHERE o.voucher_number = v.reference_number AND o.voucher_type = 'PURCHASE' AND +o.status = 'POSTED'"         \
  "   AND o.voucher_date <= m.movement_date ORDER BY o.voucher_date DESC, o.rowid DESC LIMIT 1)"                    \
  " END AS returned_from"                                                                                           \
  " FROM inventory_movements m JOIN vouchers v ON v.id = m.voucher_id"                                              \
  " LEFT JOIN voucher_inventory_lines vil ON vil.id = m.inventory_line_id"                                          \
  " WHERE m.item_id = ?1 AND v.status = 'POSTED' AND m.movement_date <= ?2" AFTER                                   \
  " ORDER BY m.movement_date, m.created_at, m.rowid"
inline constexpr std::string_view kItemMovements = KORVA_ITEM_MOVEMENTS("");
// The same after a kept snapshot of the item dated ?3 (the end of its month).
inline constexpr std::string_view kItemMovementsAfter = KORVA_ITEM_MOVEMENTS(" AND m.movement_date > ?3");
#undef KORVA_ITEM_MOVEMENTS

// The item's movements of POSTED vouchers dated on or before `as_of`, in
// replay order, each with the amount of its own line.
Result<std::vector<CostMovement>> item_cost_movements(const db::Connection& conn, std::string_view item_id,
                                                      std::string_view as_of);

// Reads and replays one item.
Result<ItemCostSummary> cost_item_movements(const db::Connection& conn, std::string_view item_id,
                                            std::string_view as_of, const CostReplay& replay);

struct ProductionUnitCost {
  Money unit_cost_paise;  // per whole unit (1000 thousandths)
  bool is_estimated = false;
  bool operator==(const ProductionUnitCost&) const = default;
};

// The weighted-average cost of one unit of the item as of the date, from its
// own opening stock: closing value × 1000 ÷ closing quantity, 0 without stock.
// Estimated when a movement was estimated, stock went short, or none is left.
// A missing item is the database error.
Result<ProductionUnitCost> item_unit_cost_for_production(const db::Connection& conn, std::string_view item_id,
                                                         std::string_view as_of);

}  // namespace korva
