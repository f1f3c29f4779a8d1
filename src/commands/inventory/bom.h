// Bills of material: which stock items, and how much of each, make one unit
// of a finished item. A company keeps at most one per finished item; saving
// again replaces its components as a whole and makes it active again, and
// its status can be switched between "ACTIVE" and "INACTIVE". Manufacturing
// entries consume the components of an active one.
//
// Invariants kept by the save: the finished item and every component are
// stock-tracked GOODS items (their own status is not looked at), no component
// is the finished item, none is listed twice, and every quantity is at least
// one thousandth. Components keep the order they were given in.
//
// create_or_replace_bom (ITEMS CREATE), refusals in order:
//   "BOM must have at least one component"; for the finished item
//   "Item <id> not found" / "Item <id> must be a stock-tracked GOODS item";
//   then per component, in the order given: "A finished item cannot be a
//   component of its own BOM", "Component quantity per unit must be
//   positive", "Component <id> listed more than once", and the two item
//   refusals. Every check runs before the first write, and the header upsert,
//   the removal of the old components and the insertion of the new ones run
//   in the command's one transaction, so a refused or failed save leaves the
//   stored BOM as it was.
// set_bom_status (ITEMS EDIT): "Status must be ACTIVE or INACTIVE" (exact
//   text), NotFound "BOM not found".
// get_bom_for_item (null when the item has none), list_boms (every
//   status, by finished item id) and list_boms_page (the same order, a page
//   at a time) need company access only.
// None of them writes an audit row.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "db/list_page.h"
#include "commands/inventory/stock_inputs.h"
#include "core/app_error.h"
#include "core/money.h"
#include "db/sqlite.h"

namespace korva {

class Registry;

struct BomComponent {
  std::string id;
  std::string component_item_id;
  Quantity quantity_per_unit_scaled;  // thousandths per one whole finished unit
};
KORVA_RECORD(BomComponent, FIELD(id), FIELD(component_item_id), FIELD(quantity_per_unit_scaled))

struct Bom {
  std::string id;
  std::string finished_item_id;
  std::string status;
  std::vector<BomComponent> components;  // in the order saved
};
KORVA_RECORD(Bom, FIELD(id), FIELD(finished_item_id), FIELD(status), FIELD(components))

// A BOM in a list, without its components.
struct BomRow {
  std::string id;
  std::string finished_item_id;
  std::string status;
};
KORVA_RECORD(BomRow, FIELD(id), FIELD(finished_item_id), FIELD(status))

// ---- shared operations (the caller's connection, no transaction of their own) ----

// The finished item's BOM, none when it has none.
Result<std::optional<Bom>> find_bom_for_finished_item(const db::Connection& conn, std::string_view finished_item_id);
// NotFound "BOM not found" when the header cannot be read.
Result<Bom> load_bom(const db::Connection& conn, std::string_view bom_id);
// Succeeds for an existing GOODS item that tracks inventory.
Status ensure_stock_goods_item(const db::Connection& conn, std::string_view item_id);

// The command bodies, on the company connection the binding opened (the
// save and the status change inside its write transaction).
Result<Bom> save_bom(const db::Connection& conn, std::string_view company_id, const NewBomInput& input);
Status update_bom_status(const db::Connection& conn, std::string_view company_id, const std::string& finished_item_id,
                         const std::string& status);
Result<std::optional<Bom>> query_bom_for_item(const db::Connection& conn, std::string_view company_id,
                                              const std::string& finished_item_id);
Result<db::Rows<BomRow>> query_boms(const db::Connection& conn, std::string_view company_id);

// The Manufacturing screen's filter: one status, and a text found in the
// finished item's name, code or barcode. Absent or empty parts do not filter.
struct BomFilter {
  std::optional<std::string> status;
  std::optional<std::string> search;
};
KORVA_RECORD(BomFilter, FIELD_DEFAULT_NONE(status), FIELD_DEFAULT_NONE(search))

using BomPage = Page<BomRow>;
KORVA_RECORD(BomPage, FIELD(rows), FIELD_OPTIONAL(next_cursor))

// A page of the company's BOMs in list_boms' order (the finished item's id),
// read by keyset from the table's unique key. A status other than ACTIVE or
// INACTIVE is refused as set_bom_status refuses it.
Result<BomPage> list_boms_page(const db::Connection& conn, std::string_view company_id, const BomFilter& filter,
                               const PageRequest& page);

// Binds the four BOM commands.
void register_bom(Registry& registry);

}  // namespace korva
