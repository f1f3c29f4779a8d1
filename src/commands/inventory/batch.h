// Item batches: lots of a batch-tracked item, each with a number unique
// within its item (letter case ignored), optional manufacturing and expiry
// dates, an optional godown for its opening stock and an opening quantity of
// any sign. A batch's stock is never stored; reports work it out from the
// opening quantity and the posted movements that name the batch.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "core/app_error.h"
#include "core/money.h"
#include "db/sqlite.h"

namespace korva {

struct NewItemBatchInput {
  std::string item_id;
  std::string batch_number;
  std::optional<std::string> manufacturing_date;
  std::optional<std::string> expiry_date;
  std::optional<std::string> godown_id;
  Quantity opening_qty_milli;
};
KORVA_RECORD(NewItemBatchInput, FIELD(item_id), FIELD(batch_number, ONE_LINE), FIELD_DEFAULT_NONE(manufacturing_date),
             FIELD_DEFAULT_NONE(expiry_date), FIELD_DEFAULT_NONE(godown_id), FIELD_DEFAULT(opening_qty_milli))

struct ItemBatch {
  std::string id;
  std::string item_id;
  std::string batch_number;
  std::optional<std::string> manufacturing_date;
  std::optional<std::string> expiry_date;
  std::optional<std::string> godown_id;
  Quantity opening_qty_milli;
  std::string status;
};
KORVA_RECORD(ItemBatch, FIELD(id), FIELD(item_id), FIELD(batch_number), FIELD_OPTIONAL(manufacturing_date),
             FIELD_OPTIONAL(expiry_date), FIELD_OPTIONAL(godown_id), FIELD(opening_qty_milli), FIELD(status))

// Every batch of the item, by number in byte order; an unknown item has none.
Result<db::Rows<ItemBatch>> query_item_batches(const db::Connection& conn, std::string_view company_id,
                                               const std::string& item_id);
// Refusals, in order: "Item not found", "Batch tracking is not enabled for
// this item", "Batch number is required", the two date checks, "Batch '<n>'
// already exists for this item", "Godown not found". No audit row.
Result<ItemBatch> insert_item_batch(const db::Connection& conn, std::string_view company_id,
                                    const NewItemBatchInput& input);

}  // namespace korva
