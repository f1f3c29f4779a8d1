// Manufacturing entries: one production run. It consumes the components of
// the finished item's active BOM in proportion to the quantity produced and
// brings the finished quantity into stock at the cost of what was consumed.
// It is a posted "MANUFACTURING_ENTRY" voucher ("MFG/…") with one
// "CONSUMPTION_OUT" movement per consumed component in BOM order, then one
// "PRODUCTION_IN" of the finished item, and one inventory line of the
// finished item that carries its value; no ledger entry.
//
// The arithmetic, per component, in 128 bits (a result outside 64 bits is
// refused):
//   consumed = ⌊quantity × per unit ÷ 1000⌋; a component below one
//              thousandth is skipped (no movement, no cost, not listed);
//   cost     = (weighted-average unit cost as of the entry's date × consumed
//              + 500) ÷ 1000, rounded half up;
//   rate     = ⌊total cost × 1000 ÷ quantity⌋ for the finished line, whose
//              amount the engine rounds again from quantity × rate, so the
//              stored value can fall a few paise short of the total cost.
// The component costs are read before the engine's transaction begins.
//
// create_manufacturing_entry, refusals in order:
//   the binding's gate ("Company <id> not found", "Authentication
//   required.", "You do not have access to this company.", the company
//   file's opening, "You do not have permission to CREATE ITEMS."), then in
//   its transaction "Financial year not found"; "Quantity to
//   produce must be positive", "No BOM defined for this finished item",
//   "This item's BOM is inactive", the database error of a component's cost
//   lookup, a figure outside 64 bits, "Requested quantity is too small to
//   consume any whole component unit"; then the engine's (closed year, dates,
//   lock date, "Insufficient stock for …" unless the company allows negative
//   stock).
#pragma once

#include <string>
#include <vector>

#include "codec/record.h"
#include "commands/inventory/stock_inputs.h"
#include "core/app_error.h"
#include "core/money.h"
#include "db/app_state.h"
#include "engine/voucher_records.h"

namespace korva {

struct ConsumedComponent {
  std::string item_id;
  Quantity quantity_scaled;
  Money cost_paise;
  bool has_estimated_cost = false;
};
KORVA_RECORD(ConsumedComponent, FIELD(item_id), FIELD(quantity_scaled), FIELD(cost_paise), FIELD(has_estimated_cost))

// The posted voucher, then what the run consumed, in one flat object. The
// consumption figures are reported here once and not stored apart from the
// voucher's movements.
struct ManufacturingResult {
  Voucher voucher;
  Quantity quantity_produced_scaled;
  Money total_component_cost_paise;
  std::vector<ConsumedComponent> components_consumed;  // BOM order, skipped ones left out
  bool has_estimated_cost_movements = false;
};
KORVA_RECORD(ManufacturingResult, FIELD_FLATTEN(voucher), FIELD(quantity_produced_scaled),
             FIELD(total_component_cost_paise), FIELD(components_consumed), FIELD(has_estimated_cost_movements))

Result<ManufacturingResult> create_manufacturing_entry(AppState& state, const db::Connection& conn,
                                                       std::string_view company_id, NewManufacturingEntryInput input);

}  // namespace korva
