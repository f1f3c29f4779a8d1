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
//
// The shared operations run on the caller's connection and begin no
// transaction of their own (the importers call insert_item and
// update_item_record inside theirs); only delete_item_tx opens one. The
// create and update commands wrap the write and its audit row in one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"
#include "db/app_state.h"
#include "commands/item_records.h"
#include "db/sqlite.h"

namespace korva {

class Registry;

// ---- shared operations ----

// The company's items matching the filter, by name without regard to ASCII
// case.
Result<std::vector<Item>> query_items(const db::Connection& conn, std::string_view company_id,
                                      const ItemFilter& filter);
// The item with this id as stored; Db when there is none.
Result<Item> load_item(const db::Connection& conn, std::string_view item_id);

// The GST rates a taxable item may carry, in basis points.
bool is_valid_gst_rate(int64_t basis_points);
// The field checks creation and update share, first failure first.
Status validate_item_input(const db::Connection& conn, const NewItemInput& input);
// (qty_milli x rate_paise + 500) / 1000 in 128 bits: the value to the nearest
// paisa, halves up; Validation when it does not fit in 64 bits.
Result<int64_t> opening_value_paise(int64_t qty_milli, int64_t rate_paise);

// Whether another item of the company holds the (trimmed) value; every status
// counts. Names and codes compare with ASCII case folded, barcodes exactly.
Result<bool> item_name_exists(const db::Connection& conn, std::string_view company_id, std::string_view name,
                              std::optional<std::string_view> except_id = std::nullopt);
Result<bool> item_code_exists(const db::Connection& conn, std::string_view company_id, std::string_view code,
                              std::optional<std::string_view> except_id = std::nullopt);
Result<bool> item_barcode_exists(const db::Connection& conn, std::string_view company_id, std::string_view barcode,
                                 std::optional<std::string_view> except_id = std::nullopt);

// Creates an item and its audit row; the stored item.
Result<Item> insert_item(const db::Connection& conn, std::string_view company_id, NewItemInput input);
// Replaces every field of an item and writes its audit row; the stored item.
Result<Item> update_item_record(const db::Connection& conn, std::string_view company_id, UpdateItemInput input);
// Removes an unused item with its audit row, in a transaction of its own.
// `role` is the acting user's own role.
Status delete_item_tx(const db::Connection& conn, std::string_view company_id, std::string_view item_id,
                      std::string_view role);

// The item with this barcode (trimmed; blank finds nothing), ACTIVE only.
Result<std::optional<Item>> query_item_by_barcode(const db::Connection& conn, std::string_view company_id,
                                                  const std::string& barcode);
Result<std::vector<UnitOfMeasure>> query_units_of_measure(const db::Connection& conn, std::string_view company_id);

// ---- commands ----

// list_items, find_item_by_barcode, list_units_of_measure (any member),
// create_item (ITEMS CREATE) and update_item (ITEMS EDIT) bind the shared
// operations above; deletion has its own order of checks.
Status delete_item(AppState& state, const std::string& company_id, const std::string& id);

void register_item(Registry& registry);

}  // namespace korva
