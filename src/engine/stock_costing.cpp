#include "engine/stock_costing.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <iterator>
#include <optional>
#include <span>
#include <unordered_map>

#include "engine/voucher_records.h"

namespace korva {

namespace {

constexpr std::string_view kItemOpening = "SELECT opening_qty_milli, opening_value_paise FROM items WHERE id = ?1";

constexpr std::string_view kValueTooLarge = "Stock value is too large to report";

using i128 = __int128;

// Only the five "_OUT" types take stock away; costing replays any other text
// as inbound.
bool is_outbound(const StoredEnum<MovementType>& movement_type) {
  const auto type = movement_type.known();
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

// A FIFO layer; `origin` is the purchase that made it (an index into the
// replay's purchases), -1 for any other. A negative layer is a shortage,
// and is then the only layer.
struct Layer {
  i128 quantity;
  i128 value;
  int64_t origin = -1;
};

// What one voucher moved of the item: quantity and value (a purchase) or
// cost (a sale).
struct Moved {
  i128 quantity = 0;
  i128 value = 0;
};

// The running state of one replay.
struct Replay {
  bool fifo = false;
  i128 quantity = 0;
  i128 value = 0;
  i128 cogs = 0;
  std::deque<Layer> layers;
  bool estimated = false;
  bool negative = false;
  // The last known cost: the quantity and value of the last receipt.
  i128 last_quantity = 0;
  i128 last_value = 0;
  std::unordered_map<std::string, Moved> sales;                        // by voucher
  std::unordered_map<std::string, std::pair<int64_t, Moved>> purchases;  // by voucher: origin, what came in

  i128 at_last_cost(i128 q) const { return last_quantity < 1 ? 0 : q * last_value / last_quantity; }

  // The average cost of q of the stock now held: the running average, or
  // under FIFO the layers' average; the last known cost when none is held.
  i128 at_average_cost(i128 q) const {
    i128 held = quantity, worth = value;
    if (fifo) {
      held = 0;
      worth = 0;
      for (const Layer& layer : layers) {
        held += layer.quantity;
        worth += layer.value;
      }
    }
    return held < 1 ? at_last_cost(q) : q * worth / held;
  }

  i128 inbound_value(const CostMovement& m) {
    const i128 q = m.quantity_scaled;
    if (m.movement_type == MovementType::SalesReturnIn) {
      // Back at what the sale took out, never at the price it was sold for.
      if (m.returned_from)
        if (auto sale = sales.find(*m.returned_from); sale != sales.end() && sale->second.quantity >= 1)
          return q * sale->second.value / sale->second.quantity;
      estimated = true;
      return at_average_cost(q);
    }
    if (m.line_amount) return *m.line_amount;
    estimated = true;
    return quantity < 1 ? 0 : q * value / quantity;
  }

  // Returns the value the movement brought in.
  i128 inbound(const CostMovement& m) {
    const i128 q = m.quantity_scaled;
    const i128 v = inbound_value(m);
    quantity += q;
    value += v;
    if (q > 0) {
      last_quantity = q;
      last_value = v;
    }
    int64_t origin = -1;
    if (m.movement_type == MovementType::PurchaseIn) {
      auto [it, added] = purchases.try_emplace(m.voucher_id, static_cast<int64_t>(purchases.size()), Moved{});
      it->second.second.quantity += q;
      it->second.second.value += v;
      origin = it->second.first;
    }
    if (fifo) add_layer(q, v, origin);
    return v;
  }

  // A receipt first fills a shortage; what is left of it is a new layer.
  void add_layer(i128 q, i128 v, int64_t origin) {
    if (!layers.empty() && layers.front().quantity < 0) {
      Layer& short_layer = layers.front();
      if (q <= 0) {
        short_layer.quantity += q;
        short_layer.value += v;
        return;
      }
      const i128 filled = std::min(q, -short_layer.quantity);
      short_layer.value -= short_layer.value * filled / -short_layer.quantity;
      short_layer.quantity += filled;
      if (short_layer.quantity == 0) layers.pop_front();
      const i128 rest = q - filled;
      if (rest <= 0) return;
      v -= v * filled / q;
      q = rest;
    }
    layers.push_back({q, v, origin});
  }

  const Moved* named_purchase(const CostMovement& m) const {
    if (m.movement_type != MovementType::PurchaseReturnOut || !m.returned_from) return nullptr;
    auto it = purchases.find(*m.returned_from);
    return it == purchases.end() || it->second.second.quantity < 1 ? nullptr : &it->second.second;
  }

  i128 outbound_weighted(const CostMovement& m) {
    const i128 q = m.quantity_scaled;
    if (quantity < 1 || quantity < q) {
      const i128 cost = std::max<i128>(value, 0);
      value = 0;
      quantity -= q;
      negative = true;
      return cost;
    }
    i128 cost = q * value / quantity;
    if (const Moved* purchase = named_purchase(m)) {
      // Back to the supplier at what it cost, as far as the stock's value goes.
      cost = q == quantity ? value : std::min(q * purchase->value / purchase->quantity, value);
    }
    value -= cost;
    quantity -= q;
    return cost;
  }

  // Takes up to `remaining` from one layer; returns its cost.
  static i128 take(Layer& layer, i128& remaining) {
    const i128 t = std::min(layer.quantity, remaining);
    const i128 part = layer.value * t / std::max<i128>(layer.quantity, 1);
    layer.quantity -= t;
    layer.value -= part;
    remaining -= t;
    return part;
  }

  i128 outbound_fifo(const CostMovement& m) {
    const i128 q = m.quantity_scaled;
    if (q <= 0) return 0;
    i128 cost = 0;
    i128 remaining = q;
    if (named_purchase(m)) {
      // A purchase return takes its own purchase's goods first.
      const int64_t origin = purchases.at(*m.returned_from).first;
      for (auto it = layers.begin(); it != layers.end() && remaining > 0;) {
        if (it->origin != origin || it->quantity <= 0) {
          ++it;
          continue;
        }
        cost += take(*it, remaining);
        it = it->quantity <= 0 ? layers.erase(it) : std::next(it);
      }
    }
    while (remaining > 0 && !layers.empty() && layers.front().quantity > 0) {
      cost += take(layers.front(), remaining);
      if (layers.front().quantity <= 0) layers.pop_front();
    }
    if (remaining > 0) {
      // A shortage: carried as a negative layer at the last known cost,
      // which the next receipt fills.
      negative = true;
      const i128 part = at_last_cost(remaining);
      cost += part;
      if (!layers.empty() && layers.back().quantity < 0) {
        layers.back().quantity -= remaining;
        layers.back().value -= part;
      } else {
        layers.push_back({-remaining, -part});
      }
    }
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

namespace {

// The opening stock as the first layer: a short opening is a shortage layer
// like any other.
Replay from_opening(const CostReplay& replay) {
  Replay r;
  r.fifo = replay.method == ValuationMethod::Fifo;
  r.quantity = replay.opening_qty.milli();
  r.value = replay.opening_value.paise();
  if (r.quantity != 0) r.layers.push_back({r.quantity, r.value});
  if (r.quantity > 0) {
    r.last_quantity = r.quantity;
    r.last_value = r.value;
  }
  return r;
}

// Whether the movement is a return that names the invoice it reverses.
bool names_invoice(const CostMovement& m) {
  return m.returned_from &&
         (m.movement_type == MovementType::SalesReturnIn || m.movement_type == MovementType::PurchaseReturnOut);
}

void run(Replay& r, const CostReplay& replay, const std::vector<CostMovement>& movements) {
  for (const CostMovement& m : movements) {
    const bool in_window = !replay.cogs_from_date || m.movement_date >= *replay.cogs_from_date;
    if (!is_outbound(m.movement_type)) {
      const i128 value = r.inbound(m);
      // Goods a customer sends back were not sold: their cost comes off the
      // cost of goods sold, as the returned sale is taken off the revenue.
      if (m.movement_type == MovementType::SalesReturnIn && in_window) r.cogs -= value;
      continue;
    }
    const i128 cost = r.fifo ? r.outbound_fifo(m) : r.outbound_weighted(m);
    if (m.movement_type != MovementType::SaleOut) continue;
    Moved& sale = r.sales[m.voucher_id];
    sale.quantity += m.quantity_scaled;
    sale.value += cost;
    if (in_window) r.cogs += cost;
  }
}

Result<ItemCostSummary> summary_of(const Replay& r) {
  // The closing quantity is the stock on hand, short or not; an average
  // value below 0 is shown as 0.
  i128 quantity = r.quantity, value = std::max<i128>(r.value, 0);
  if (r.fifo) {
    quantity = 0;
    value = 0;
    for (const Layer& layer : r.layers) {
      quantity += layer.quantity;
      value += layer.value;
    }
  }
  return ItemCostSummary{TRY(narrow_quantity(quantity)), TRY(narrow_money(value)), TRY(narrow_money(r.cogs)),
                         r.estimated, r.negative};
}

// 128-bit integers as decimal text and back, for the kept state. Most fit in
// 64 bits, which print and read without 128-bit division or multiplication.
void put_i128(std::string& out, i128 v) {
  out += ' ';
  char digits[48];
  if (v >= INT64_MIN && v <= INT64_MAX) {
    const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<int64_t>(v)).ptr;
    out.append(digits, end);
    return;
  }
  int n = 0;
  const bool minus = v < 0;
  // Negated digit by digit, so the smallest value prints too.
  do {
    const int d = static_cast<int>(v % 10);
    digits[n++] = static_cast<char>('0' + (d < 0 ? -d : d));
    v /= 10;
  } while (v != 0);
  if (minus) out += '-';
  while (n > 0) out += digits[--n];
}

std::optional<i128> take_i128(std::string_view& in) {
  while (!in.empty() && in.front() == ' ') in.remove_prefix(1);
  const bool minus = !in.empty() && in.front() == '-';
  if (minus) in.remove_prefix(1);
  const auto digit = [&] { return !in.empty() && in.front() >= '0' && in.front() <= '9'; };
  if (!digit()) return std::nullopt;
  // The first 18 digits in 64 bits, any more in 128.
  uint64_t head = 0;
  int digits = 0;
  for (; digits < 18 && digit(); ++digits, in.remove_prefix(1))
    head = head * 10 + static_cast<uint64_t>(in.front() - '0');
  i128 v = minus ? -static_cast<i128>(head) : static_cast<i128>(head);
  while (digit()) {
    if (++digits > 38) return std::nullopt;
    v = v * 10 + (minus ? -(in.front() - '0') : in.front() - '0');
    in.remove_prefix(1);
  }
  return v;
}

// "2" quantity value last-quantity last-value estimated negative layers
// (count, then the quantity and value they hold, then quantity and value of
// each). A layer's purchase is not kept: only a return naming its purchase
// asks for it, and such a return is never replayed from a kept state. The
// earlier form "1" lacks the two totals and is still read.
std::string encode_state(const Replay& r) {
  i128 held = 0, worth = 0;
  for (const Layer& layer : r.layers) {
    held += layer.quantity;
    worth += layer.value;
  }
  std::string out = "2";
  for (i128 v : {r.quantity, r.value, r.last_quantity, r.last_value, static_cast<i128>(r.estimated),
                 static_cast<i128>(r.negative), static_cast<i128>(r.layers.size()), held, worth})
    put_i128(out, v);
  for (const Layer& layer : r.layers) {
    put_i128(out, layer.quantity);
    put_i128(out, layer.value);
  }
  return out;
}

// With `totals_only` (nothing to replay after the state, so only the summary
// is asked for) a state of the current form gives its layers as one layer of
// their totals, without reading them: the summary only sums them. `cut`: the
// text is the state's first kKeptStateHead characters only, so the count of
// its layers is not checked against what follows.
bool decode_state(std::string_view in, Replay& r, bool totals_only, bool cut = false) {
  const bool current = in.starts_with("2 ");
  if (!current && !in.starts_with("1 ")) return false;
  in.remove_prefix(1);
  i128 fields[9];
  for (i128& f : std::span(fields, current ? 9 : 7)) {
    const auto v = take_i128(in);
    if (!v) return false;
    f = *v;
  }
  r.quantity = fields[0];
  r.value = fields[1];
  r.last_quantity = fields[2];
  r.last_value = fields[3];
  r.estimated = fields[4] != 0;
  r.negative = fields[5] != 0;
  if (fields[6] < 0 || (!cut && fields[6] > static_cast<i128>(in.size()))) return false;
  r.layers.clear();
  // A cut text goes on with its layers: a number cut short would read wrong.
  if (cut && !in.starts_with(' ')) return false;
  if (current && totals_only) {
    r.layers.push_back({fields[7], fields[8]});
    return true;
  }
  i128 held = 0, worth = 0;
  for (i128 k = 0; k < fields[6]; ++k) {
    const auto q = take_i128(in);
    const auto v = q ? take_i128(in) : std::nullopt;
    if (!v) return false;
    r.layers.push_back({*q, *v});
    held += *q;
    worth += *v;
  }
  return in.empty() && (!current || (held == fields[7] && worth == fields[8]));
}

}  // namespace

Result<ItemCostSummary> replay_item_cost(const CostReplay& replay, const std::vector<CostMovement>& movements) {
  Replay r = from_opening(replay);
  run(r, replay, movements);
  return summary_of(r);
}

Result<ResumedCost> resume_item_cost(const CostReplay& replay, std::string_view state,
                                     const std::vector<CostMovement>& movements) {
  Replay r = from_opening(replay);
  ResumedCost out;
  const bool as_it_was = movements.empty() && state.starts_with("2 ");
  if (!state.empty()) {
    if (!decode_state(state, r, as_it_was) || std::ranges::any_of(movements, names_invoice)) {
      out.needs_opening_replay = true;
      return out;
    }
  }
  run(r, replay, movements);
  out.summary = TRY(summary_of(r));
  // Nothing replayed after a state of the current form leaves it as it was.
  out.state = as_it_was ? std::string(state) : encode_state(r);
  return out;
}

Result<std::optional<ItemCostSummary>> kept_state_summary(const CostReplay& replay, std::string_view head) {
  if (!head.starts_with("2 ")) return std::nullopt;
  Replay r = from_opening(replay);
  if (!decode_state(head, r, true, head.size() >= kKeptStateHead)) return std::nullopt;
  return std::optional<ItemCostSummary>(TRY(summary_of(r)));
}

bool same_cost_state(std::string_view kept, std::string_view replayed) {
  if (kept == replayed) return true;
  Replay r;
  return decode_state(kept, r, false) && encode_state(r) == replayed;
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
