#include "engine/negative_stock.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "engine/kept_balances.h"
#include "engine/voucher_checks.h"

namespace korva {

namespace {

constexpr std::string_view kNames =
    "SELECT i.name,g.name,u.code FROM items i JOIN units_of_measure u ON u.id=i.unit_id "
    "JOIN godowns g ON g.id=?2 WHERE i.id=?1 AND i.company_id=?3 AND g.company_id=?3";

constexpr std::string_view kQuantityTooLarge = "Stock quantity is too large";

struct NetChange {
  std::string item_id;
  std::string godown_id;
  QuantitySum net;
};

Quantity signed_quantity(std::string_view movement_type, Quantity q) {
  return is_inbound_movement(movement_type) ? q : Quantity(-q.milli());
}

// The godown an item's opening lies in: its own, else the system godown.
constexpr std::string_view kOpeningGodown = "SELECT COALESCE(opening_godown_id, ?2) FROM items WHERE id = ?1";

// Opening (where it lies) plus the kept posted quantities of the item in the
// godown, in 128 bits.
Result<Quantity> available_stock(const db::Connection& conn, const VoucherMasters& masters, const NetChange& key,
                                 std::string_view system_godown) {
  QuantitySum available;
  // An item the voucher's read did not find counts as no opening stock.
  if (auto opening = masters.item_openings.find(key.item_id);
      opening != masters.item_openings.end() && opening->second && *opening->second != 0) {
    const auto lies_in = TRY(conn.query_opt(kOpeningGodown, {key.item_id, system_godown},
                                            [](const db::Row& r) { return r.text(0); }));
    if (lies_in && *lies_in == key.godown_id) available += Quantity(*opening->second);
  }
  auto stmt = TRY(conn.prepare(kKeptItemGodownQuantities));
  const db::Value params[] = {key.item_id, key.godown_id};
  TRY_OK(stmt.bind(params));
  while (TRY(stmt.step())) {
    const db::Row row = stmt.row();
    const std::string type = TRY(row.text(0));
    const Quantity q(TRY(row.i64(1)));
    available += is_inbound_movement(type) ? q : Quantity(-q.milli());
  }
  return available.total(kQuantityTooLarge);
}

}  // namespace

Status check_negative_stock(const db::Connection& conn, std::string_view company_id, const VoucherMasters& masters,
                            std::span<const InventoryMovementDraft> movements) {
  // Net per (item, godown), keys in order of first appearance: a voucher has
  // few keys, so a linear search beats a map and keeps the order.
  std::vector<NetChange> keys;
  // The system godown, read once and only when a movement or a short key needs it.
  std::optional<std::string> system_godown_id;
  const auto system_godown = [&]() -> Result<std::string> {
    if (!system_godown_id) system_godown_id = TRY(default_godown_id(conn, company_id));
    return *system_godown_id;
  };
  for (const auto& m : movements) {
    const std::string godown = m.godown_id ? *m.godown_id : TRY(system_godown());
    auto it = std::find_if(keys.begin(), keys.end(),
                           [&](const NetChange& k) { return k.item_id == m.item_id && k.godown_id == godown; });
    if (it == keys.end()) it = keys.insert(keys.end(), NetChange{m.item_id, godown, {}});
    it->net += signed_quantity(m.movement_type, m.quantity_scaled);
  }
  for (const auto& key : keys) {
    const Quantity net = TRY(key.net.total(kQuantityTooLarge));
    if (net >= Quantity(0)) continue;
    const Quantity available = TRY(available_stock(conn, masters, key, TRY(system_godown())));
    QuantitySum after;
    after += available;
    after += net;
    if (TRY(after.total(kQuantityTooLarge)) >= Quantity(0)) continue;

    QuantitySum requested_sum;
    requested_sum -= net;
    const Quantity requested = TRY(requested_sum.total(kQuantityTooLarge));
    QuantitySum shortage_sum = requested_sum;
    shortage_sum -= available;
    const Quantity shortage = TRY(shortage_sum.total(kQuantityTooLarge));
    struct Names {
      std::string item, godown, unit;
    };
    // A godown of another company, or none at all, has no names: that is the
    // Db error, not a shortage message naming nothing.
    const Names names = TRY(conn.query_one(kNames, {key.item_id, key.godown_id, company_id},
                                           [](const db::Row& r) -> Result<Names> {
                                             return Names{TRY(r.text(0)), TRY(r.text(1)), TRY(r.text(2))};
                                           }));
    const auto q = [&](Quantity v) { return format_quantity_milli(v.milli()) + " " + names.unit; };
    return validation_error("Insufficient stock for " + names.item + " in " + names.godown +
                            ". Available: " + q(available) + ". Requested: " + q(requested) +
                            ". Shortage: " + q(shortage) + ".");
  }
  return {};
}

std::string format_quantity_milli(int64_t q) {
  const int64_t whole = q / 1000;  // toward zero
  const int64_t fraction = std::llabs(q - whole * 1000);
  // The sign comes from q, not from the whole part: -500 has a whole part of 0.
  std::string text = q < 0 ? "-" : "";
  // |whole| without overflow for INT64_MIN: whole is at most 2^63 / 1000.
  text += std::to_string(whole < 0 ? -whole : whole);
  if (fraction == 0) return text;
  const std::string frac_digits = std::to_string(fraction);  // 1..999
  std::string frac = std::string(3 - frac_digits.size(), '0') + frac_digits;
  while (frac.back() == '0') frac.pop_back();
  return text + "." + frac;
}

}  // namespace korva
