#include "engine/stock_costing.h"

#include <algorithm>
#include <deque>

#include "engine/voucher_records.h"

namespace korva {

namespace {

constexpr std::string_view kItemOpening = "SELECT opening_qty_milli, opening_value_paise FROM items WHERE id = ?1";

constexpr std::string_view kValueTooLarge = "Stock value is too large to report";

using i128 = __int128;

// Only the five "_OUT" types take stock away; costing replays any other text
// as inbound.
bool is_outbound(std::string_view movement_type) {
  const auto type = codec::enum_from_name<MovementType>(movement_type);
  if (!type) return false;
  switch (*type) {
    case MovementType::SaleOut:
    case MovementType::PurchaseReturnOut:
    case MovementType::TransferOut:
    case MovementType::AdjustmentOut:
    case MovementType::ConsumptionOut:
      return true;
    default:
      return false;
  }
}

struct Layer {
  i128 quantity;
  i128 value;
};

// The running state of one replay.
struct Replay {
  i128 quantity = 0;
  i128 value = 0;
  i128 cogs = 0;
  std::deque<Layer> layers;
  bool estimated = false;
  bool negative = false;

  void inbound(const CostMovement& m) {
    const i128 q = m.quantity_scaled;
    i128 v = 0;
    if (m.line_amount) {
      v = *m.line_amount;
    } else {
      estimated = true;
      v = quantity < 1 ? 0 : q * value / quantity;
    }
    quantity += q;
    value += v;
    layers.push_back({q, v});
  }

  i128 outbound_weighted(i128 q) {
    if (quantity < 1 || quantity < q) {
      const i128 cost = std::max<i128>(value, 0);
      value = 0;
      quantity -= q;
      negative = true;
      return cost;
    }
    const i128 cost = q * value / quantity;
    value -= cost;
    quantity -= q;
    return cost;
  }

  i128 outbound_fifo(i128 q) {
    if (q <= 0) return 0;
    i128 cost = 0;
    i128 remaining = q;
    while (remaining > 0 && !layers.empty()) {
      Layer& front = layers.front();
      const i128 take = std::min(front.quantity, remaining);
      const i128 part = front.value * take / std::max<i128>(front.quantity, 1);
      front.quantity -= take;
      front.value -= part;
      cost += part;
      if (front.quantity <= 0) layers.pop_front();
      remaining -= take;
    }
    // What the layers could not hold costs nothing, but the stock went short
    // just as it does under weighted average.
    if (remaining > 0) negative = true;
    return cost;
  }
};

// The replay runs in 128 bits; a result that does not fit the reply's 64 bits
// is refused rather than wrapped.
bool fits_64(i128 v) { return v >= INT64_MIN && v <= INT64_MAX; }

Result<Money> narrow_money(i128 v) {
  if (!fits_64(v)) return validation_error(std::string(kValueTooLarge));
  return Money(static_cast<int64_t>(v));
}

Result<Quantity> narrow_quantity(i128 v) {
  if (!fits_64(v)) return validation_error("Stock quantity is too large to report");
  return Quantity(static_cast<int64_t>(v));
}

}  // namespace

Result<ValuationMethod> check_valuation_method(std::string_view text) {
  if (auto method = codec::enum_from_name<ValuationMethod>(text)) return *method;
  return validation_error("Valuation method must be one of: FIFO, WEIGHTED_AVERAGE");
}

Result<ItemCostSummary> replay_item_cost(const CostReplay& replay, const std::vector<CostMovement>& movements) {
  Replay r;
  r.quantity = replay.opening_qty.milli();
  r.value = replay.opening_value.paise();
  if (replay.opening_qty.milli() > 0) r.layers.push_back({r.quantity, r.value});
  const bool fifo = replay.method == ValuationMethod::Fifo;

  for (const CostMovement& m : movements) {
    if (!is_outbound(m.movement_type)) {
      r.inbound(m);
      continue;
    }
    const i128 cost = fifo ? r.outbound_fifo(m.quantity_scaled) : r.outbound_weighted(m.quantity_scaled);
    const bool in_window = !replay.cogs_from_date || m.movement_date >= *replay.cogs_from_date;
    if (m.movement_type == "SALE_OUT" && in_window) r.cogs += cost;
  }

  i128 quantity = 0, value = 0;
  if (fifo) {
    for (const Layer& layer : r.layers) {
      quantity += layer.quantity;
      value += layer.value;
    }
  } else {
    // Each floored on its own: a short stock may leave value without quantity.
    quantity = std::max<i128>(r.quantity, 0);
    value = std::max<i128>(r.value, 0);
  }
  return ItemCostSummary{TRY(narrow_quantity(quantity)), TRY(narrow_money(value)), TRY(narrow_money(r.cogs)),
                         r.estimated, r.negative};
}

Result<std::vector<CostMovement>> item_cost_movements(const db::Connection& conn, std::string_view item_id,
                                                      std::string_view as_of) {
  return conn.query_all<CostMovement>(kItemMovements, {item_id, as_of});
}

Result<ItemCostSummary> cost_item_movements(const db::Connection& conn, std::string_view item_id,
                                            std::string_view as_of, const CostReplay& replay) {
  return replay_item_cost(replay, TRY(item_cost_movements(conn, item_id, as_of)));
}

Result<ProductionUnitCost> item_unit_cost_for_production(const db::Connection& conn, std::string_view item_id,
                                                         std::string_view as_of) {
  struct Opening {
    int64_t quantity, value;
  };
  const Opening opening = TRY(conn.query_one(kItemOpening, {item_id}, [](const db::Row& r) -> Result<Opening> {
    return Opening{TRY(r.i64(0)), TRY(r.i64(1))};
  }));
  const ItemCostSummary s = TRY(cost_item_movements(
      conn, item_id, as_of, {ValuationMethod::WeightedAverage, Quantity(opening.quantity), Money(opening.value)}));
  const int64_t quantity = s.closing_quantity_scaled.milli();
  const Money unit = quantity >= 1
                         ? TRY(narrow_money(static_cast<i128>(s.closing_value_paise.paise()) * 1000 / quantity))
                         : Money(0);
  return ProductionUnitCost{unit, s.has_estimated_cost_movements || s.has_negative_stock_movements || quantity <= 0};
}

}  // namespace korva
