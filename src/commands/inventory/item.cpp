#include "commands/inventory/item.h"
#include "commands/inventory/register.h"

#include <array>

#include "auth/access.h"
#include "auth/role_checks.h"
#include "auth/audit_log.h"
#include "auth/company_gate.h"
#include "auth/team_client.h"
#include "db/list_page.h"
#include "commands/team_client/team_config.h"
#include "core/tax_ids.h"
#include "core/text.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/closed_sets.h"
#include "db/closed_years.h"
#include "db/queries_masters.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace {

constexpr std::string_view kHasHistory =
    "This item has transaction or inventory history and cannot be deleted. Deactivate it instead.";
constexpr std::string_view kValueTooLarge = "Opening value is too large";

// An item is read with its unit's code as `unit_code`.
constexpr std::string_view kItemById = R"sql(SELECT i.*, u.code as unit_code FROM items i
       JOIN units_of_measure u ON u.id = i.unit_id
       WHERE i.id = ?1)sql";

constexpr std::string_view kItemsByIds = R"sql(SELECT i.*, u.code as unit_code FROM items i
       JOIN units_of_measure u ON u.id = i.unit_id
       WHERE i.id IN (SELECT value FROM json_each(?2)) AND i.company_id = ?1
       ORDER BY i.name COLLATE NOCASE ASC, i.id)sql";

// Barcodes compare exactly; only an active item is found.
constexpr std::string_view kActiveItemByBarcode = R"sql(SELECT i.*, u.code as unit_code FROM items i
       JOIN units_of_measure u ON u.id = i.unit_id
       WHERE i.company_id = ?1 AND i.barcode = ?2 AND i.status = 'ACTIVE')sql";

// One statement for every filter: a filter value that is absent binds NULL
// and drops its condition. The rate condition never matches an item without
// a rate.
constexpr std::string_view kQueryItems = R"sql(SELECT i.*, u.code as unit_code FROM items i
       JOIN units_of_measure u ON u.id = i.unit_id
       WHERE i.company_id = ?1
         AND (?2 IS NULL OR i.name LIKE ?2 ESCAPE '\' OR i.item_code LIKE ?2 ESCAPE '\'
              OR i.barcode LIKE ?2 ESCAPE '\')
         AND (?3 IS NULL OR i.item_type = ?3)
         AND (?4 IS NULL OR i.status = ?4)
         AND (?5 IS NULL OR i.gst_rate_basis_points = ?5)
       ORDER BY i.name COLLATE NOCASE ASC, i.id)sql";

// Byte order of the name, as the unit pickers show it; the id only breaks
// ties between imported units of one name.
constexpr std::string_view kUnitsOfMeasure = "SELECT id, code, name, is_system FROM units_of_measure ORDER BY name, id";

constexpr std::string_view kInsertItem =
    "INSERT INTO items (id, company_id, name, item_code, barcode, item_type, hsn_sac, gst_rate_type, "
    "gst_rate_basis_points, unit_id, category, brand, description, track_inventory, opening_qty_milli, "
    "opening_rate_paise, opening_value_paise, batch_tracking, expiry_tracking, reorder_level_milli, "
    "minimum_stock_milli, maximum_stock_milli, status, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, "
    "'ACTIVE', ?23, ?23)";

// The row keeps its company and creation time; one company per file, so the
// id alone names it.
constexpr std::string_view kUpdateItem =
    "UPDATE items SET name = ?2, item_code = ?3, barcode = ?4, item_type = ?5, hsn_sac = ?6, gst_rate_type = ?7, "
    "gst_rate_basis_points = ?8, unit_id = ?9, category = ?10, brand = ?11, description = ?12, "
    "track_inventory = ?13, opening_qty_milli = ?14, opening_rate_paise = ?15, opening_value_paise = ?16, "
    "batch_tracking = ?17, expiry_tracking = ?18, reorder_level_milli = ?19, minimum_stock_milli = ?20, "
    "maximum_stock_milli = ?21, status = ?22, updated_at = ?23 WHERE id = ?1";

// One company per file: the unit needs no company condition.
constexpr std::string_view kUnitExists = "SELECT 1 FROM units_of_measure WHERE id = ?1";

// The uniqueness probes: every status counts; names and codes fold ASCII
// case, barcodes compare exactly. The second form leaves out the item being
// updated.
constexpr std::string_view kNameTaken = "SELECT 1 FROM items WHERE company_id = ?1 AND name = ?2 COLLATE NOCASE";
constexpr std::string_view kNameTakenByOther =
    "SELECT 1 FROM items WHERE company_id = ?1 AND name = ?2 COLLATE NOCASE AND id != ?3";
constexpr std::string_view kCodeTaken = "SELECT 1 FROM items WHERE company_id = ?1 AND item_code = ?2 COLLATE NOCASE";
constexpr std::string_view kCodeTakenByOther =
    "SELECT 1 FROM items WHERE company_id = ?1 AND item_code = ?2 COLLATE NOCASE AND id != ?3";
constexpr std::string_view kBarcodeTaken = "SELECT 1 FROM items WHERE company_id = ?1 AND barcode = ?2";
constexpr std::string_view kBarcodeTakenByOther =
    "SELECT 1 FROM items WHERE company_id = ?1 AND barcode = ?2 AND id != ?3";

// What deletion checks before it tries: the name for the audit row and the
// opening figures, which no foreign key guards.
constexpr std::string_view kItemOpening =
    "SELECT name, opening_qty_milli, opening_value_paise FROM items WHERE id = ?1 AND company_id = ?2";
constexpr std::string_view kDeleteItem = "DELETE FROM items WHERE id = ?1 AND company_id = ?2";

struct ItemOpening {
  std::string name;
  Quantity opening_qty_milli;
  Money opening_value_paise;
};
KORVA_RECORD(ItemOpening, FIELD(name), FIELD(opening_qty_milli), FIELD(opening_value_paise))

constexpr std::string_view kStoredOpening =
    "SELECT opening_qty_milli, opening_rate_paise, opening_value_paise FROM items WHERE id = ?1";
// Whether the item is stock the valuation counts, and whether that counts an
// opening of it.
constexpr std::string_view kStoredStock =
    "SELECT name, track_inventory, item_type, opening_value_paise > 0 AS has_opening FROM items WHERE id = ?1";
// Through the index of the item's movements by status and date.
constexpr std::string_view kFirstPostedMovement =
    "SELECT MIN(movement_date) FROM inventory_movements WHERE item_id = ?1 AND voucher_status = 'POSTED'";

struct StoredOpening {
  Quantity opening_qty_milli;
  Money opening_rate_paise;
  Money opening_value_paise;
};
KORVA_RECORD(StoredOpening, FIELD(opening_qty_milli), FIELD(opening_rate_paise), FIELD(opening_value_paise))

struct StoredStock {
  std::string name;
  bool track_inventory = false;
  std::string item_type;
  bool has_opening = false;
};
KORVA_RECORD(StoredStock, FIELD(name), FIELD(track_inventory), FIELD(item_type), FIELD(has_opening))

// The stock the valuation counts: tracked goods, whatever the status.
bool is_stock(bool track_inventory, std::string_view item_type) {
  return track_inventory && codec::enum_from_name<ItemType>(item_type) == ItemType::Goods;
}

std::string trimmed(std::string_view text) { return std::string(trim_unicode_space(text)); }

// Trimmed, with a blank value counting as absent.
std::optional<std::string> trimmed_or_none(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string t = trimmed(*text);
  if (t.empty()) return std::nullopt;
  return t;
}

// A service carries no opening stock and no stock tracking; its batch and
// expiry flags are kept as sent.
void apply_service_rule(NewItemInput& input) {
  input.opening_qty_milli = Quantity(0);
  input.opening_rate_paise = Money(0);
  input.track_inventory = false;
}

Result<bool> probe(const db::Connection& conn, std::string_view sql, std::string_view sql_except,
                   std::string_view company_id, std::string_view value, std::optional<std::string_view> except_id) {
  if (except_id) return conn.exists(sql_except, {company_id, value, *except_id});
  return conn.exists(sql, {company_id, value});
}

// The values creation and update store, after the checks and the probes.
struct ItemRowValues {
  std::string name;
  std::optional<std::string> item_code;
  std::optional<std::string> barcode;
  std::optional<std::string> hsn_sac;
  Money opening_value;
};

// Steps shared by creation and update once the fields have passed their
// checks: the three uniqueness probes, in this order, then the opening value.
Result<ItemRowValues> prepare_row(const db::Connection& conn, std::string_view company_id, const NewItemInput& input,
                                  std::optional<std::string_view> except_id) {
  ItemRowValues v;
  v.name = trimmed(input.name);
  if (TRY(item_name_exists(conn, company_id, v.name, except_id)))
    return validation_error("An item named '" + v.name + "' already exists");
  v.item_code = trimmed_or_none(input.item_code);
  if (v.item_code && TRY(item_code_exists(conn, company_id, *v.item_code, except_id)))
    return validation_error("Item code '" + *v.item_code + "' is already in use");
  v.barcode = trimmed_or_none(input.barcode);
  if (v.barcode && TRY(item_barcode_exists(conn, company_id, *v.barcode, except_id)))
    return validation_error("Barcode '" + *v.barcode + "' is already in use");
  // Stored trimmed: blank stays as empty text, absent as NULL.
  if (input.hsn_sac) v.hsn_sac = trimmed(*input.hsn_sac);
  v.opening_value = TRY(line_value(input.opening_qty_milli, input.opening_rate_paise, kValueTooLarge));
  return v;
}

// A closed year's figures (and a locked period's) hold the items' opening
// stock and every posted movement up to their end. An update that changes
// the item's opening, or whether it is stock at all while it has an opening
// or a movement the closed books hold, is refused; its status plays no part
// in the figures, so making it inactive is not.
Status check_closed_figures_kept(const db::Connection& conn, const std::string& id, const NewItemInput& item,
                                 Money opening_value) {
  TRY_OK(check_item_opening_kept(conn, id, item.opening_qty_milli, item.opening_rate_paise, opening_value));
  const auto stored = TRY(conn.query_opt<StoredStock>(kStoredStock, {id}));
  // An unknown id is reported by the update itself.
  if (!stored) return {};
  if (is_stock(stored->track_inventory, stored->item_type) == is_stock(item.track_inventory, item.item_type))
    return {};
  if (stored->has_opening) TRY_OK(db::check_opening_position_open(conn));
  const auto first = TRY(conn.query_opt(kFirstPostedMovement, {id}, [](const db::Row& r) { return r.opt_text(0); }));
  if (!first || !*first) return {};
  if (const auto year = TRY(db::closed_year_holding(conn, **first)))
    return validation_error(stored->name + "'s stock counts in " +
                            db::financial_year_label(year->start_date, year->end_date) +
                            ", which is closed: reopen the years to change its type or stock tracking");
  if (const auto lock = TRY(db::query_accounting_lock_date(conn)); lock && !lock->empty() && **first <= *lock)
    return validation_error(stored->name + "'s stock moved on or before the accounting lock date (" + *lock +
                            "): an Owner/Admin must move or clear the lock date first");
  return {};
}

}  // namespace

Status check_item_opening_kept(const db::Connection& conn, std::string_view item_id, Quantity qty, Money rate,
                               Money value) {
  const auto stored = TRY(conn.query_opt<StoredOpening>(kStoredOpening, {item_id}));
  if (!stored || (stored->opening_qty_milli == qty && stored->opening_rate_paise == rate &&
                  stored->opening_value_paise == value))
    return {};
  return db::check_opening_position_open(conn);
}

// ---- reading ----

Result<Item> load_item(const db::Connection& conn, std::string_view item_id) {
  return conn.query_one<Item>(kItemById, {item_id});
}

Result<db::Rows<Item>> query_items(const db::Connection& conn, std::string_view company_id,
                                   const ItemFilter& filter) {
  db::Value item_type, status;
  // A search no name can hold reads no row: no item has a NULL company.
  const ListSearch search = list_search(filter.search);
  if (filter.item_type && !filter.item_type->empty()) item_type = *filter.item_type;
  if (filter.status && !filter.status->empty()) status = *filter.status;
  const std::array<db::Value, 5> params{search.finds_nothing ? db::Value() : db::Value(company_id),
                                        db::Value(search.pattern), item_type, status,
                                        db::Value(filter.gst_rate_basis_points)};
  return conn.query_rows<Item>(kQueryItems, params);
}

Result<db::Rows<Item>> query_items_by_ids(const db::Connection& conn, std::string_view company_id,
                                          const std::vector<std::string>& ids) {
  const std::array<db::Value, 2> params{db::Value(company_id), db::Value(TRY(ids_param(ids)))};
  return conn.query_rows<Item>(kItemsByIds, params);
}

Result<std::optional<Item>> query_item_by_barcode(const db::Connection& conn, std::string_view company_id,
                                                  const std::string& barcode) {
  std::string_view code = trim_unicode_space(barcode);
  if (code.empty()) return std::nullopt;
  return conn.query_opt<Item>(kActiveItemByBarcode, {company_id, code});
}

Result<std::vector<UnitOfMeasure>> query_units_of_measure(const db::Connection& conn, std::string_view) {
  return conn.query_all<UnitOfMeasure>(kUnitsOfMeasure);
}

// ---- checks ----

bool is_valid_gst_rate(Rate rate) {
  switch (rate.basis_points()) {
    case 0:
    case 25:
    case 300:
    case 500:
    case 1200:
    case 1800:
    case 2800:
      return true;
    default:
      return false;
  }
}

Result<ItemKinds> validate_item_input(const db::Connection& conn, NewItemInput& input) {
  if (trim_unicode_space(input.name).empty()) return validation_error("Item name is required");
  const auto item_type = codec::enum_from_name<ItemType>(input.item_type);
  if (!item_type) return validation_error("Invalid item type");
  if (*item_type == ItemType::Service) apply_service_rule(input);
  const auto gst_rate_type = codec::enum_from_name<GstRateType>(input.gst_rate_type);
  if (!gst_rate_type) return validation_error("Invalid GST rate type");
  // Only a taxable item carries a rate, and it must be one of the slabs.
  if (*gst_rate_type == GstRateType::Taxable &&
      (!input.gst_rate_basis_points || !is_valid_gst_rate(*input.gst_rate_basis_points)))
    return validation_error("Invalid GST rate");
  if (!TRY(conn.exists(kUnitExists, {input.unit_id})))
    return validation_error("Selected unit does not exist");
  if (input.hsn_sac) {
    std::string_view hsn = trim_unicode_space(*input.hsn_sac);
    if (!hsn.empty() && !is_valid_hsn_sac(hsn))
      return validation_error("HSN/SAC must be 4-8 digits");
  }
  if (input.opening_qty_milli < Quantity(0)) return validation_error("Opening quantity cannot be negative");
  if (input.opening_rate_paise < Money(0)) return validation_error("Opening rate cannot be negative");
  return ItemKinds{*item_type, *gst_rate_type};
}

Result<bool> item_name_exists(const db::Connection& conn, std::string_view company_id, std::string_view name,
                              std::optional<std::string_view> except_id) {
  return probe(conn, kNameTaken, kNameTakenByOther, company_id, name, except_id);
}

Result<bool> item_code_exists(const db::Connection& conn, std::string_view company_id, std::string_view code,
                              std::optional<std::string_view> except_id) {
  return probe(conn, kCodeTaken, kCodeTakenByOther, company_id, code, except_id);
}

Result<bool> item_barcode_exists(const db::Connection& conn, std::string_view company_id, std::string_view barcode,
                                 std::optional<std::string_view> except_id) {
  return probe(conn, kBarcodeTaken, kBarcodeTakenByOther, company_id, barcode, except_id);
}

// ---- writing ----

Result<Item> insert_item(const db::Connection& conn, std::string_view company_id, NewItemInput input) {
  TRY(validate_item_input(conn, input));
  const ItemRowValues v = TRY(prepare_row(conn, company_id, input, std::nullopt));
  if (input.opening_qty_milli != Quantity(0) || v.opening_value != Money(0))
    TRY_OK(db::check_opening_position_open(conn));
  const std::string id = new_uuid_v4();
  TRY(conn.execute(kInsertItem, {id, company_id, v.name, v.item_code, v.barcode, input.item_type, v.hsn_sac,
                                  input.gst_rate_type, input.gst_rate_basis_points, input.unit_id, input.category,
                                  input.brand, input.description, input.track_inventory, input.opening_qty_milli,
                                  input.opening_rate_paise, v.opening_value, input.batch_tracking,
                                  input.expiry_tracking, input.reorder_level_milli, input.minimum_stock_milli,
                                  input.maximum_stock_milli, now_rfc3339()}));
  TRY_OK(write_audit_log(conn, company_id, "ITEM", id, "CREATED", "Item '" + v.name + "' created"));
  return load_item(conn, id);
}

Result<Item> update_item_record(const db::Connection& conn, std::string_view company_id, UpdateItemInput input) {
  NewItemInput& item = input.item;
  TRY(validate_item_input(conn, item));
  const auto status = codec::enum_from_name<MasterStatus>(input.status);
  if (!status) return validation_error("Invalid status");
  const ItemRowValues v = TRY(prepare_row(conn, company_id, item, input.id));
  TRY_OK(check_closed_figures_kept(conn, input.id, item, v.opening_value));
  const int64_t changed = TRY(conn.execute(
      kUpdateItem, {input.id, v.name, v.item_code, v.barcode, item.item_type, v.hsn_sac, item.gst_rate_type,
                    item.gst_rate_basis_points, item.unit_id, item.category, item.brand, item.description,
                    item.track_inventory, item.opening_qty_milli, item.opening_rate_paise, v.opening_value,
                    item.batch_tracking, item.expiry_tracking, item.reorder_level_milli, item.minimum_stock_milli,
                    item.maximum_stock_milli, input.status, now_rfc3339()}));
  if (changed == 0) return not_found_error("Item " + input.id + " not found");
  const bool inactive = *status == MasterStatus::Inactive;
  TRY_OK(write_audit_log(conn, company_id, "ITEM", input.id, inactive ? "INACTIVATED" : "UPDATED",
                             "Item '" + v.name + "' " + (inactive ? "inactivated" : "updated")));
  return load_item(conn, input.id);
}

Status delete_unused_item(const db::Connection& conn, std::string_view company_id, std::string_view item_id,
                          std::string_view role) {
  if (!is_owner_or_admin(role))
    return validation_error("Only an Owner or Admin can permanently delete an item.");
  // Any failure to read the item, a missing row included, is told as this.
  auto read = conn.query_one<ItemOpening>(kItemOpening, {item_id, company_id});
  if (!read) return not_found_error("Item not found for this company");
  const ItemOpening& opening = *read;
  if (opening.opening_qty_milli != Quantity(0) || opening.opening_value_paise != Money(0))
    return validation_error(std::string(kHasHistory));

  auto deleted = conn.execute(kDeleteItem, {item_id, company_id});
  if (!deleted) {
    // A row of a referring table names the item. Any other failure is the
    // database's own, not a statement about the item.
    if (db::is_foreign_key_violation(deleted.error())) return validation_error(std::string(kHasHistory));
    return std::unexpected(std::move(deleted).error());
  }
  if (*deleted == 0) return not_found_error("Item not found for this company");
  TRY_OK(write_audit_log(conn, company_id, "ITEM", item_id, "ITEM_DELETED",
                             "Unused item '" + opening.name + "' permanently deleted"));
  return {};
}

// ---- commands ----

// Deletion also needs the acting user's own role.
Status delete_item(const db::Connection& conn, std::string_view company_id, const std::string& id) {
  const Session session = TRY(require_session());
  return delete_unused_item(conn, company_id, id, session.role);
}

void register_item(Registry& registry) {
  bind_company_list(registry, "list_items", &query_items, {});
  bind_company_list(registry, "list_items_by_ids", &query_items_by_ids, {});
  bind_company_command(registry, "find_item_by_barcode", &query_item_by_barcode, {});
  bind_company_command(registry, "list_units_of_measure", &query_units_of_measure, {});
  bind_company_command(registry, "create_item", &insert_item,
                       {.grant = Grant{Module::Items, Action::Create}, .writes = true});
  bind_company_command(registry, "update_item", &update_item_record,
                       {.grant = Grant{Module::Items, Action::Edit}, .writes = true});
  bind_company_command(registry, "delete_item", &delete_item,
                       {.grant = Grant{Module::Items, Action::Cancel}, .writes = true, .refuses_team_client = true});
}

}  // namespace korva

namespace korva::codec {

bool FieldCodec<UpdateItemInput>::decode(UpdateItemInput& out, const json& v, std::string& err) {
  if (decode_record(record_desc<UpdateItemInput>(), &out, v, err)) return true;
  // `id` and `status` are decoded first, so a null under either of them is
  // their own fault, told as "null"; any other null fault is an item key's.
  constexpr std::string_view kNull = "invalid type: null,";
  if (!v.is_object() || !err.starts_with(kNull)) return false;
  const bool own_null = (v.contains("id") && v["id"].is_null()) || (v.contains("status") && v["status"].is_null());
  if (!own_null) err = "invalid type: unit value," + err.substr(kNull.size());
  return false;
}

}  // namespace korva::codec
