// The input records of the stock postings: stock adjustments, bills of
// material and manufacturing entries. Decoding checks shape and JSON types
// only; every rule on the values belongs to the command that consumes the
// record (stock_adjustment.h, bom.h, manufacturing.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "codec/record.h"
#include "core/money.h"

namespace korva {

struct NewStockAdjustmentInput {
  std::string financial_year_id;
  std::string voucher_date;
  std::string item_id;
  std::optional<std::string> godown_id;
  std::optional<std::string> batch_id;
  Quantity quantity_scaled;
  std::string mode;
  std::string reason;
};
KORVA_RECORD(NewStockAdjustmentInput, FIELD(financial_year_id), FIELD(voucher_date), FIELD(item_id),
             FIELD_DEFAULT_NONE(godown_id), FIELD_DEFAULT_NONE(batch_id), FIELD(quantity_scaled), FIELD(mode), FIELD(reason))

struct BomComponentInput {
  std::string component_item_id;
  Quantity quantity_per_unit_scaled;
};
KORVA_RECORD(BomComponentInput, FIELD(component_item_id), FIELD(quantity_per_unit_scaled))

struct NewBomInput {
  std::string finished_item_id;
  std::vector<BomComponentInput> components;
};
KORVA_RECORD(NewBomInput, FIELD(finished_item_id), FIELD(components))

struct NewManufacturingEntryInput {
  std::string financial_year_id;
  std::string voucher_date;
  std::string finished_item_id;
  Quantity quantity_to_produce_scaled;
  std::optional<std::string> narration;
};
KORVA_RECORD(NewManufacturingEntryInput, FIELD(financial_year_id), FIELD(voucher_date), FIELD(finished_item_id),
             FIELD(quantity_to_produce_scaled), FIELD_DEFAULT_NONE(narration))

}  // namespace korva
