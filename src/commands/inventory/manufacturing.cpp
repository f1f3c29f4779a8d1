/*
 * Turns a production request into a posted voucher. create_manufacturing_entry refuses bad
 * requests, then plan_consumption works out and prices the components, manufacturing_draft lays
 * the result out as one valued line plus stock movements, and create_voucher posts it. The plan is
 * complete before anything is posted, so a failed cost or an oversized figure leaves no partial
 * entry.
 */
#include "commands/inventory/manufacturing.h"

#include <limits>

#include "auth/company_gate.h"
#include "commands/inventory/bom.h"
#include "commands/inventory/stock_adjustment.h"
#include "db/closed_sets.h"
#include "engine/stock_costing.h"
#include "engine/voucher_engine.h"

namespace korva {

namespace {

constexpr std::string_view kManufacturingTooLarge = "Manufacturing figures are too large";

// Both ends are tested before the cast, since a plain narrowing would give a wrong figure without
// any error.
Result<int64_t> fits_64_bits(__int128 value) {
  if (value > std::numeric_limits<int64_t>::max() || value < std::numeric_limits<int64_t>::min())
    return validation_error(std::string(kManufacturingTooLarge));
  return static_cast<int64_t>(value);
}

// ⌊produced × per unit ÷ 1000⌋: both are positive, so this rounds down.
Result<Quantity> consumed_quantity(Quantity produced, Quantity per_unit) {
  // Two quantities in thousandths multiply to millionths, hence the division. Making 2.5 units at
  // 1.5 each gives 2500 × 1500 ÷ 1000 = 3750, that is 3.75.
  return Quantity(TRY(fits_64_bits(static_cast<__int128>(produced.milli()) * per_unit.milli() / 1000)));
}

// ⌊total × 1000 ÷ produced⌋, per whole finished unit. The engine rounds the
// line's amount again from this rate; the few paise that can be lost there
// are accepted rather than carried as an exact amount the line cannot hold.
Result<Money> finished_unit_rate(Money total, Quantity produced) {
  // The quantity must not be zero here; create_manufacturing_entry refuses anything below one
  // thousandth first. For 10000 paise over 3 units, 10000 × 1000 ÷ 3000 gives 3333, and 3 × 3333
  // is one paisa short of the total.
  return Money(TRY(fits_64_bits(static_cast<__int128>(total.paise()) * 1000 / produced.milli())));
}

// The finished plan, used twice: for the draft and then for the figures reported back.
struct Consumption {
  std::vector<ConsumedComponent> components;
  Money total;
  bool estimated = false;
};

// What the run consumes of each component, in BOM order, costed by weighted
// average as of the entry's date. Reads only; runs before the engine's
// transaction.
Result<Consumption> plan_consumption(const db::Connection& conn, const Bom& bom, Quantity produced,
                                     std::string_view as_of) {
  Consumption out;
  MoneySum total;
  for (const BomComponent& component : bom.components) {
    const Quantity consumed = TRY(consumed_quantity(produced, component.quantity_per_unit_scaled));
    // Stands before the cost lookup, so a component that rounds to nothing cannot fail the run
    // through its cost.
    if (consumed < Quantity(1)) continue;
    const ProductionUnitCost unit = TRY(item_unit_cost_for_production(conn, component.component_item_id, as_of));
    const Money cost = TRY(line_value(consumed, unit.unit_cost_paise, kManufacturingTooLarge));
    out.components.push_back({component.component_item_id, consumed, cost, unit.is_estimated});
    total += cost;
    // Once one component's cost is an estimate, the whole run stays marked as estimated.
    out.estimated = out.estimated || unit.is_estimated;
  }
  out.total = TRY(total.total(kManufacturingTooLarge));
  return out;
}

// Builds the voucher in memory only. The finished item is the sole inventory line and carries the
// value of the run; components appear as movements of quantity.
Result<VoucherDraft> manufacturing_draft(const NewManufacturingEntryInput& input, const Consumption& consumption) {
  VoucherDraft d;
  d.financial_year_id = input.financial_year_id;
  d.voucher_type = VoucherType::ManufacturingEntry;
  d.voucher_date = input.voucher_date;
  d.narration = input.narration;
  d.source = VoucherSource::Manual;
  d.status = VoucherStatus::Posted;
  const Money rate = TRY(finished_unit_rate(consumption.total, input.quantity_to_produce_scaled));
  d.inventory_lines.push_back({input.finished_item_id, input.quantity_to_produce_scaled, rate, Money(0), Rate(0),
                               false, std::nullopt, std::nullopt});
  for (const ConsumedComponent& c : consumption.components)
    d.movements.push_back({c.item_id, "CONSUMPTION_OUT", c.quantity_scaled, std::nullopt, std::nullopt, std::nullopt});
  d.movements.push_back({input.finished_item_id, "PRODUCTION_IN", input.quantity_to_produce_scaled, std::nullopt,
                         std::nullopt, std::nullopt, 0});
  return d;
}

}  // namespace

Result<ManufacturingResult> create_manufacturing_entry(AppState& state, const db::Connection& conn,
                                                       std::string_view company_id, NewManufacturingEntryInput input) {
  const PostingScope scope = TRY(stock_posting_scope(state, company_id, input.financial_year_id));
  // Also keeps the division in finished_unit_rate away from zero.
  if (input.quantity_to_produce_scaled < Quantity(1)) return validation_error("Quantity to produce must be positive");
  const auto bom = TRY(find_bom_for_finished_item(conn, input.finished_item_id));
  if (!bom) return validation_error("No BOM defined for this finished item");
  // A status text that names no known status yields no value, which differs from Active, so it is
  // refused as well.
  if (codec::enum_from_name<MasterStatus>(bom->status) != MasterStatus::Active)
    return validation_error("This item's BOM is inactive");
  Consumption consumption = TRY(plan_consumption(conn, *bom, input.quantity_to_produce_scaled, input.voucher_date));
  // Reached when the BOM lists no components or each rounds to zero: one thousandth produced at
  // 0.5 per unit gives 1 × 500 ÷ 1000 = 0.
  if (consumption.components.empty())
    return validation_error("Requested quantity is too small to consume any whole component unit");

  const VoucherDraft draft = TRY(manufacturing_draft(input, consumption));
  ManufacturingResult result;
  result.voucher = TRY(create_voucher(conn, scope, draft));
  result.quantity_produced_scaled = input.quantity_to_produce_scaled;
  result.total_component_cost_paise = consumption.total;
  // Moved only after the draft has been built from this vector and posted; consumption.components
  // must not be read after this.
  result.components_consumed = std::move(consumption.components);
  result.has_estimated_cost_movements = consumption.estimated;
  return result;
}

}  // namespace korva
