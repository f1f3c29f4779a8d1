// The item master's records as they cross the bridge: the inputs of creation,
// update and listing, and the Item and UnitOfMeasure results.
//
// Decoding checks shape and JSON types only (texts as sent, integers of any
// sign); every rule on the values belongs to the item operations. In the
// array form of NewItemInput only `name` and `unit_id` must stand, so every
// field between them is a default or default-none field: ["Tea"] fails at
// position 7, not 2.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "codec/record.h"

namespace korva {

struct NewItemInput {
  std::string name;
  std::string item_type = "GOODS";
  std::optional<std::string> item_code;
  std::optional<std::string> barcode;
  std::optional<std::string> hsn_sac;
  std::string gst_rate_type = "TAXABLE";
  std::optional<int64_t> gst_rate_basis_points;
  std::string unit_id;
  std::optional<std::string> category;
  std::optional<std::string> brand;
  std::optional<std::string> description;
  bool track_inventory = false;
  int64_t opening_qty_milli = 0;
  int64_t opening_rate_paise = 0;
  bool batch_tracking = false;
  bool expiry_tracking = false;
  std::optional<int64_t> reorder_level_milli;
  std::optional<int64_t> minimum_stock_milli;
  std::optional<int64_t> maximum_stock_milli;
};
KORVA_RECORD(NewItemInput, FIELD(name), FIELD_DEFAULT(item_type), FIELD_DEFAULT_NONE(item_code),
             FIELD_DEFAULT_NONE(barcode), FIELD_DEFAULT_NONE(hsn_sac), FIELD_DEFAULT(gst_rate_type),
             FIELD_DEFAULT_NONE(gst_rate_basis_points), FIELD(unit_id), FIELD_DEFAULT_NONE(category),
             FIELD_DEFAULT_NONE(brand), FIELD_DEFAULT_NONE(description), FIELD_DEFAULT(track_inventory),
             FIELD_DEFAULT(opening_qty_milli), FIELD_DEFAULT(opening_rate_paise), FIELD_DEFAULT(batch_tracking),
             FIELD_DEFAULT(expiry_tracking), FIELD_DEFAULT_NONE(reorder_level_milli),
             FIELD_DEFAULT_NONE(minimum_stock_milli), FIELD_DEFAULT_NONE(maximum_stock_milli))

// The whole replacement of an item: a key left out takes its creation
// default, `status` included ("ACTIVE").
struct UpdateItemInput {
  std::string id;
  std::string status = "ACTIVE";
  NewItemInput item;
};
KORVA_RECORD(UpdateItemInput, FIELD(id), FIELD_DEFAULT(status), FIELD_FLATTEN(item))

struct ItemFilter {
  std::optional<std::string> search;
  std::optional<std::string> item_type;
  std::optional<int64_t> gst_rate_basis_points;
  std::optional<std::string> status;
};
KORVA_RECORD(ItemFilter, FIELD_DEFAULT_NONE(search), FIELD_DEFAULT_NONE(item_type),
             FIELD_DEFAULT_NONE(gst_rate_basis_points), FIELD_DEFAULT_NONE(status))

// One item with its unit's code; every key is always written, null where the
// value is absent.
struct Item {
  std::string id;
  std::string company_id;
  std::string name;
  std::optional<std::string> item_code;
  std::optional<std::string> barcode;
  std::string item_type;
  std::optional<std::string> hsn_sac;
  std::string gst_rate_type;
  std::optional<int64_t> gst_rate_basis_points;
  std::string unit_id;
  std::string unit_code;
  std::optional<std::string> category;
  std::optional<std::string> brand;
  std::optional<std::string> description;
  bool track_inventory = false;
  int64_t opening_qty_milli = 0;
  int64_t opening_rate_paise = 0;
  int64_t opening_value_paise = 0;
  bool batch_tracking = false;
  bool expiry_tracking = false;
  std::optional<int64_t> reorder_level_milli;
  std::optional<int64_t> minimum_stock_milli;
  std::optional<int64_t> maximum_stock_milli;
  std::string status;
  std::string created_at;
  std::string updated_at;
};
KORVA_RECORD(Item, FIELD(id), FIELD(company_id), FIELD(name), FIELD_OPTIONAL(item_code), FIELD_OPTIONAL(barcode),
             FIELD(item_type), FIELD_OPTIONAL(hsn_sac), FIELD(gst_rate_type), FIELD_OPTIONAL(gst_rate_basis_points),
             FIELD(unit_id), FIELD(unit_code), FIELD_OPTIONAL(category), FIELD_OPTIONAL(brand),
             FIELD_OPTIONAL(description), FIELD(track_inventory), FIELD(opening_qty_milli), FIELD(opening_rate_paise),
             FIELD(opening_value_paise), FIELD(batch_tracking), FIELD(expiry_tracking),
             FIELD_OPTIONAL(reorder_level_milli), FIELD_OPTIONAL(minimum_stock_milli),
             FIELD_OPTIONAL(maximum_stock_milli), FIELD(status), FIELD(created_at), FIELD(updated_at))

struct UnitOfMeasure {
  std::string id;
  std::string code;
  std::string name;
  bool is_system = false;
};
KORVA_RECORD(UnitOfMeasure, FIELD(id), FIELD(code), FIELD(name), FIELD(is_system))

}  // namespace korva

namespace korva::codec {

// The update's own reader: the shared flattened decoding, except that a null
// among the item keys (set aside and decoded after `id` and `status`) is
// described as "unit value" rather than "null", the text the item update has
// always given for it; a null `id` or `status` stays "null".
template <>
struct FieldCodec<UpdateItemInput> {
  static std::string kind() { return "record:UpdateItemInput"; }
  static bool decode(UpdateItemInput& out, const json& v, std::string& err);
};

}  // namespace korva::codec
