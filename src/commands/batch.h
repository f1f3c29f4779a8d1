// Item batches: lots of a batch-tracked item, each with a number unique
// within its item (letter case ignored), optional manufacturing and expiry
// dates, an optional godown for its opening stock and an opening quantity of
// any sign. A batch's stock is never stored; reports work it out from the
// opening quantity and the posted movements that name the batch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.h"
#include "db/app_state.h"
#include "codec/record.h"

namespace korva {

class Registry;

struct NewItemBatchInput {
  std::string item_id;
  std::string batch_number;
  std::optional<std::string> manufacturing_date;
  std::optional<std::string> expiry_date;
  std::optional<std::string> godown_id;
  int64_t opening_qty_milli = 0;
};
KORVA_RECORD(NewItemBatchInput, FIELD(item_id), FIELD(batch_number), FIELD_DEFAULT_NONE(manufacturing_date),
             FIELD_DEFAULT_NONE(expiry_date), FIELD_DEFAULT_NONE(godown_id), FIELD_DEFAULT(opening_qty_milli))

struct ItemBatch {
  std::string id;
  std::string item_id;
  std::string batch_number;
  std::optional<std::string> manufacturing_date;
  std::optional<std::string> expiry_date;
  std::optional<std::string> godown_id;
  int64_t opening_qty_milli = 0;
  std::string status;
};
KORVA_RECORD(ItemBatch, FIELD(id), FIELD(item_id), FIELD(batch_number), FIELD_OPTIONAL(manufacturing_date),
             FIELD_OPTIONAL(expiry_date), FIELD_OPTIONAL(godown_id), FIELD(opening_qty_milli), FIELD(status))

// Every batch of the item, by number in byte order; an unknown item has none.
Result<std::vector<ItemBatch>> list_item_batches(AppState& state, const std::string& company_id,
                                                 const std::string& item_id);
// Needs ITEMS CREATE.
Result<ItemBatch> create_item_batch(AppState& state, const std::string& company_id, const NewItemBatchInput& input);

void register_batch(Registry& registry);

}  // namespace korva
