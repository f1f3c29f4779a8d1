// Items and units of measure: listing, barcode look-up, creation, update and
// deletion, and the shared operations the importers and the Team Mode server
// call.
//
// Invariants kept here:
// - Names, codes and barcodes are stored trimmed; a blank code or barcode is
//   NULL (never collides), a blank HSN/SAC is "" and an absent one NULL.
// - The opening value is always derived from quantity and rate, never taken
//   from the input, and never wraps.
// - A service carries no opening stock and no stock tracking; that rule runs
//   before the checks, so a service's opening figures are never reported.
// - An item is deleted only when nothing refers to it: the foreign keys of
//   the referring tables decide, and only their refusal reads as "history".
// - A closed year's figures stay as they were (db/closed_years.h): once the
//   opening position is final, an opening stock is neither given to a new
//   item nor changed on one (its quantity, rate or value), and whether an
//   item is stock (tracked goods) changes only while nothing it held is in
//   a closed year or a locked period ("<name>'s stock counts in FY 2024-25,
//   which is closed: reopen the years to change its type or stock tracking").
//   Its status is no part of the figures: an inactive item still held its
//   stock.
//
// The shared operations run on the caller's connection and begin no
// transaction of their own (the importers call insert_item and
// update_item_record inside theirs); the create, update and delete commands
// wrap the write and its audit row in one.
//
// Records as they cross the bridge: decoding checks shape and JSON types only
// (texts as sent, integers of any sign); every rule on the values belongs to
// the operations. The closed sets (item type, GST rate type, status) stay
// texts in the records, as the wire and the table carry them, and are parsed
// once by the checks into ItemType and GstRateType (db/closed_sets.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "core/app_error.h"
#include "core/money.h"
#include "db/app_state.h"
#include "db/closed_sets.h"
#include "db/sqlite.h"

namespace korva {

// ---- records ----

// In the array form only `name` and `unit_id` must stand, so every field
// between them is a default or default-none field: ["Tea"] fails at position
// 7, not 2.
struct NewItemInput {
  std::string name;
  std::string item_type = "GOODS";
  std::optional<std::string> item_code;
  std::optional<std::string> barcode;
  std::optional<std::string> hsn_sac;
  std::string gst_rate_type = "TAXABLE";
  std::optional<Rate> gst_rate_basis_points;
  std::string unit_id;
  std::optional<std::string> category;
  std::optional<std::string> brand;
  std::optional<std::string> description;
  bool track_inventory = false;
  Quantity opening_qty_milli;
  Money opening_rate_paise;
  bool batch_tracking = false;
  bool expiry_tracking = false;
  std::optional<Quantity> reorder_level_milli;
  std::optional<Quantity> minimum_stock_milli;
  std::optional<Quantity> maximum_stock_milli;
};
KORVA_RECORD(NewItemInput, FIELD(name, ONE_LINE), FIELD_DEFAULT(item_type), FIELD_DEFAULT_NONE(item_code, ONE_LINE),
             FIELD_DEFAULT_NONE(barcode, ONE_LINE), FIELD_DEFAULT_NONE(hsn_sac, ONE_LINE), FIELD_DEFAULT(gst_rate_type),
             FIELD_DEFAULT_NONE(gst_rate_basis_points), FIELD(unit_id), FIELD_DEFAULT_NONE(category, ONE_LINE),
             FIELD_DEFAULT_NONE(brand, ONE_LINE), FIELD_DEFAULT_NONE(description), FIELD_DEFAULT(track_inventory),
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
  std::optional<Rate> gst_rate_basis_points;
  std::optional<std::string> status;
};
KORVA_RECORD(ItemFilter, FIELD_DEFAULT_NONE(search), FIELD_DEFAULT_NONE(item_type),
             FIELD_DEFAULT_NONE(gst_rate_basis_points), FIELD_DEFAULT_NONE(status))

// One item with its unit's code, read from an items row joined with its unit
// (`unit_code`); every key is always written, null where the value is absent.
struct Item {
  std::string id;
  std::string company_id;
  std::string name;
  std::optional<std::string> item_code;
  std::optional<std::string> barcode;
  std::string item_type;
  std::optional<std::string> hsn_sac;
  std::string gst_rate_type;
  std::optional<Rate> gst_rate_basis_points;
  std::string unit_id;
  std::string unit_code;
  std::optional<std::string> category;
  std::optional<std::string> brand;
  std::optional<std::string> description;
  bool track_inventory = false;
  Quantity opening_qty_milli;
  Money opening_rate_paise;
  Money opening_value_paise;
  bool batch_tracking = false;
  bool expiry_tracking = false;
  std::optional<Quantity> reorder_level_milli;
  std::optional<Quantity> minimum_stock_milli;
  std::optional<Quantity> maximum_stock_milli;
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

// ---- shared operations ----

// The company's items matching the filter, by name without regard to ASCII
// case. The rows are read one at a time as the list's reply is written.
Result<db::Rows<Item>> query_items(const db::Connection& conn, std::string_view company_id,
                                   const ItemFilter& filter);
// The company's items of these ids (any status), in the list's order; an id
// of no such item is left out. At most a page's worth of ids.
Result<db::Rows<Item>> query_items_by_ids(const db::Connection& conn, std::string_view company_id,
                                          const std::vector<std::string>& ids);
// The item with this id as stored; Db when there is none.
Result<Item> load_item(const db::Connection& conn, std::string_view item_id);

// The GST rates a taxable item may carry.
bool is_valid_gst_rate(Rate rate);

// The closed sets of an input, as the checks parsed them.
struct ItemKinds {
  ItemType item_type = ItemType::Goods;
  GstRateType gst_rate_type = GstRateType::Taxable;
};
// The field checks creation and update share, first failure first. The
// service rule is applied to `input` as soon as its type is known, before
// the opening figures are checked.
Result<ItemKinds> validate_item_input(const db::Connection& conn, NewItemInput& input);

// Whether another item of the company holds the (trimmed) value; every status
// counts. Names and codes compare with ASCII case folded, barcodes exactly.
Result<bool> item_name_exists(const db::Connection& conn, std::string_view company_id, std::string_view name,
                              std::optional<std::string_view> except_id = std::nullopt);
Result<bool> item_code_exists(const db::Connection& conn, std::string_view company_id, std::string_view code,
                              std::optional<std::string_view> except_id = std::nullopt);
Result<bool> item_barcode_exists(const db::Connection& conn, std::string_view company_id, std::string_view barcode,
                                 std::optional<std::string_view> except_id = std::nullopt);

// Once the opening position is final, refuses (db/closed_years.h) a write
// that changes the item's opening: its quantity, rate or value against the
// stored ones. An unknown item passes.
Status check_item_opening_kept(const db::Connection& conn, std::string_view item_id, Quantity qty, Money rate,
                               Money value);

// Creates an item and its audit row; the stored item.
Result<Item> insert_item(const db::Connection& conn, std::string_view company_id, NewItemInput input);
// Replaces every field of an item and writes its audit row; the stored item.
Result<Item> update_item_record(const db::Connection& conn, std::string_view company_id, UpdateItemInput input);
// Removes an unused item with its audit row, in the caller's transaction.
// `role` is the acting user's own role.
Status delete_unused_item(const db::Connection& conn, std::string_view company_id, std::string_view item_id,
                          std::string_view role);

// The item with this barcode (trimmed; blank finds nothing), ACTIVE only.
Result<std::optional<Item>> query_item_by_barcode(const db::Connection& conn, std::string_view company_id,
                                                  const std::string& barcode);
Result<std::vector<UnitOfMeasure>> query_units_of_measure(const db::Connection& conn, std::string_view company_id);

// ---- commands ----

// list_items, find_item_by_barcode, list_units_of_measure (any member),
// create_item (ITEMS CREATE) and update_item (ITEMS EDIT) bind the shared
// operations above; deletion has its own order of checks.
Status delete_item(const db::Connection& conn, std::string_view company_id, const std::string& id);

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
