/*
 * Stores the component list of a finished item and reads it back, both for the bound commands and
 * for other callers. A save checks the whole input, upserts the header, replaces the component
 * rows and returns the stored result through load_bom. Reads of a single BOM fetch a header and
 * let with_components add its lines, while the list and page reads return headers alone. Nothing
 * here opens a transaction, so the writes rely on the one their caller holds.
 */
#include "commands/inventory/bom.h"

#include <array>
#include <unordered_set>

#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/queries_masters.h"
#include "dispatch/command_binding.h"
#include "db/closed_sets.h"

namespace korva {

namespace {

// line_order holds each component's position in the saved input; id only settles ties, so the
// order is always the same.
constexpr std::string_view kComponents =
    "SELECT id, component_item_id, quantity_per_unit_scaled FROM bom_components WHERE bom_header_id = ?1"
    " ORDER BY line_order, id";
// The unique key (company, finished item) turns a second save into an update
// of the same header: its id and first-save time stay, and it is active again.
constexpr std::string_view kUpsertHeader =
    "INSERT INTO bom_headers (id, company_id, finished_item_id, status, created_at, updated_at)"
    " VALUES (?1, ?2, ?3, 'ACTIVE', ?4, ?4)"
    " ON CONFLICT(company_id, finished_item_id) DO UPDATE SET status = 'ACTIVE', updated_at = excluded.updated_at"
    " RETURNING id";
constexpr std::string_view kBomHeaderById = "SELECT id, finished_item_id, status FROM bom_headers WHERE id = ?1";
constexpr std::string_view kBomHeaderByItem =
    "SELECT id, finished_item_id, status FROM bom_headers WHERE finished_item_id = ?1";
constexpr std::string_view kDeleteComponents = "DELETE FROM bom_components WHERE bom_header_id = ?1";
constexpr std::string_view kInsertComponent =
    "INSERT INTO bom_components (id, bom_header_id, component_item_id, quantity_per_unit_scaled, line_order)"
    " VALUES (?1, ?2, ?3, ?4, ?5)";
// Matches on the finished item and the company, not on the header id, so callers need not know
// that id. Components are left alone when the status changes.
constexpr std::string_view kSetStatus =
    "UPDATE bom_headers SET status = ?1, updated_at = ?2 WHERE finished_item_id = ?3 AND company_id = ?4";
// The finished item is unique within the company, so it orders fully.
constexpr std::string_view kBoms =
    "SELECT id, finished_item_id, status FROM bom_headers WHERE company_id = ?1 ORDER BY finished_item_id";
// The same order from the unique key (company, finished item), starting after
// the cursor's item; a search reads the matching items' ids once.
//   ?7 status
constexpr std::string_view kBomPage =
    "SELECT h.id, h.finished_item_id, h.status FROM bom_headers h"
    " WHERE h.company_id = ?1 AND h.finished_item_id > COALESCE(?2, '') AND (?7 IS NULL OR h.status = ?7)"
    " AND (?5 IS NULL OR h.finished_item_id IN (SELECT i.id FROM items i WHERE i.company_id = ?1"
    "      AND (i.name LIKE ?5 ESCAPE '\\' OR i.item_code LIKE ?5 ESCAPE '\\' OR i.barcode LIKE ?5 ESCAPE '\\')))"
    " ORDER BY h.finished_item_id LIMIT ?6";
constexpr std::string_view kBadStatus = "Status must be ACTIVE or INACTIVE";

Result<Bom> with_components(const db::Connection& conn, BomRow header) {
  Bom bom{std::move(header.id), std::move(header.finished_item_id), std::move(header.status), {}};
  // The lookup uses bom.id because header.id has already been moved from. A header without
  // component rows gives an empty list, not an error.
  bom.components = TRY(conn.query_all<BomComponent>(kComponents, {bom.id}));
  return bom;
}

// The refusals of one component, in their order, before any write.
Status check_component(const db::Connection& conn, const NewBomInput& input, const BomComponentInput& component,
                       std::unordered_set<std::string>& seen) {
  const std::string& id = component.component_item_id;
  if (id == input.finished_item_id) return validation_error("A finished item cannot be a component of its own BOM");
  // Quantities count thousandths, so Quantity(1) is 0.001 of a unit, the least accepted; zero and
  // negative values are refused.
  if (component.quantity_per_unit_scaled < Quantity(1))
    return validation_error("Component quantity per unit must be positive");
  // The caller passes the same set for every component of one save. For components A, B, A the
  // third insert finds A present, returns false in second, and the save is refused.
  if (!seen.insert(id).second) return validation_error("Component " + id + " listed more than once");
  return ensure_stock_goods_item(conn, id);
}

}  // namespace

// ---- shared operations ----

Status ensure_stock_goods_item(const db::Connection& conn, std::string_view item_id) {
  const db::ItemTaxInfo item = TRY(db::query_item_tax_info(conn, item_id));
  // A stored type text that names no ItemType does not equal Goods either, so such an item is
  // refused like a service would be.
  if (codec::enum_from_name<ItemType>(item.item_type) != ItemType::Goods || item.track_inventory == 0)
    return validation_error("Item " + std::string(item_id) + " must be a stock-tracked GOODS item");
  return {};
}

Result<Bom> load_bom(const db::Connection& conn, std::string_view bom_id) {
  // Every failure of the header read becomes this one text, unlike in find_bom_for_finished_item.
  // A failure while reading the components still comes back as its own error.
  auto header = db::message_on_any_error(conn.query_one<BomRow>(kBomHeaderById, {bom_id}),
                                         [] { return AppError::not_found("BOM not found"); });
  return with_components(conn, TRY(std::move(header)));
}

// Only a missing header means "no BOM"; any other failure of the read is the
// database error, so a manufacturing entry never mistakes a broken read for
// an item without a BOM.
Result<std::optional<Bom>> find_bom_for_finished_item(const db::Connection& conn, std::string_view finished_item_id) {
  auto header = TRY(conn.query_opt<BomRow>(kBomHeaderByItem, {finished_item_id}));
  if (!header) return std::nullopt;
  return with_components(conn, std::move(*header));
}

// ---- command bodies ----

Result<Bom> save_bom(const db::Connection& conn, std::string_view company_id, const NewBomInput& input) {
  if (input.components.empty()) return validation_error("BOM must have at least one component");
  TRY_OK(ensure_stock_goods_item(conn, input.finished_item_id));
  std::unordered_set<std::string> seen;
  // This loop finishes for all components before the first write below; checking and inserting in
  // one pass would leave the undoing of earlier rows to the rollback alone.
  for (const BomComponentInput& component : input.components) TRY_OK(check_component(conn, input, component, seen));

  // One timestamp serves both created_at and updated_at of a new header; on a repeat save only
  // updated_at takes it.
  const std::string now = now_rfc3339();
  // The returned id must be used, not the fresh one. If the first save stored header A and a
  // second offers B, the conflict keeps A and RETURNING gives A; components inserted under B would
  // belong to no header.
  const std::string header_id = TRY(conn.query_one(
      kUpsertHeader, {new_uuid_v4(), company_id, input.finished_item_id, now}, [](const db::Row& r) { return r.text(0); }));
  // Has to run before the inserts, since it removes every component of the header, new ones
  // included. On a first save it removes nothing.
  TRY(conn.execute(kDeleteComponents, {header_id}));
  // Numbers the rows 0, 1, 2 in input order, which is the order kComponents reads them back in.
  int64_t line_order = 0;
  for (const BomComponentInput& component : input.components)
    TRY(conn.execute(kInsertComponent, {new_uuid_v4(), header_id, component.component_item_id,
                                        component.quantity_per_unit_scaled, line_order++}));
  return load_bom(conn, header_id);
}

Status update_bom_status(const db::Connection& conn, std::string_view company_id, const std::string& finished_item_id,
                         const std::string& status) {
  // Checked before the update, so an unknown status is refused even when the item has no BOM.
  if (!codec::enum_from_name<MasterStatus>(status)) return validation_error(std::string(kBadStatus));
  // Setting the status a BOM already has still counts as a change.
  if (TRY(conn.execute(kSetStatus, {status, now_rfc3339(), finished_item_id, company_id})) == 0)
    return not_found_error("BOM not found");
  return {};
}

Result<std::optional<Bom>> query_bom_for_item(const db::Connection& conn, std::string_view,
                                              const std::string& finished_item_id) {
  return find_bom_for_finished_item(conn, finished_item_id);
}

Result<db::Rows<BomRow>> query_boms(const db::Connection& conn, std::string_view company_id) {
  const std::array<db::Value, 1> params{db::Value(company_id)};
  return conn.query_rows<BomRow>(kBoms, params);
}

Result<BomPage> list_boms_page(const db::Connection& conn, std::string_view company_id, const BomFilter& filter,
                               const PageRequest& request) {
  const PageStart start = TRY(start_page(request, filter.search, 1));
  const db::Value status = filter_value(filter.status);
  // The Null test comes first because an absent status must not be dereferenced; it also lets an
  // unfiltered request skip the name check.
  if (status.kind() != db::Value::Kind::Null && !codec::enum_from_name<MasterStatus>(*filter.status))
    return validation_error(std::string(kBadStatus));
  // The page key must be the column kBomPage sorts by and compares with the cursor, or pages would
  // skip or repeat rows. After a page ending at item 'b', the next one starts at the first id
  // greater than 'b'.
  return read_page<BomRow>(conn, kBomPage, page_params(company_id, start, {status}), start,
                           [](const BomRow& b) { return PageKey{{b.finished_item_id}, b.id}; });
}

void register_bom(Registry& registry) {
  // The writes flag gives the save its transaction, without which a failure between removing and
  // inserting components could leave a BOM incomplete.
  bind_company_command(registry, "create_or_replace_bom", &save_bom,
                       {.grant = Grant{Module::Items, Action::Create}, .writes = true});
  bind_company_command(registry, "set_bom_status", &update_bom_status,
                       {.grant = Grant{Module::Items, Action::Edit}, .writes = true});
  bind_company_command(registry, "get_bom_for_item", &query_bom_for_item, {});
  bind_company_list(registry, "list_boms", &query_boms, {});
  bind_company_command(registry, "list_boms_page", &list_boms_page, {});
}

}  // namespace korva
