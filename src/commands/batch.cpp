/*
 * Lists the batches of an item and creates new ones in the company's database. Creation checks the
 * item, the number, the dates and then duplicates, and inserts only when all of them pass. The new
 * row is read back through the same row mapper that listing uses, so both commands return batches
 * in the same form.
 */
#include "commands/batch.h"

#include "dispatch/command_binding.h"
#include "commands/item.h"
#include "core/date.h"
#include "core/text.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "auth/company_gate.h"

namespace korva {

namespace {

// Columns are found by name, which lets both queries use SELECT * whatever the order of the
// table's columns. The first column that cannot be read ends the mapping with its error.
Result<ItemBatch> batch_from_row(const db::Row& r) {
  ItemBatch b;
  b.id = TRY(r.text("id"));
  b.item_id = TRY(r.text("item_id"));
  b.batch_number = TRY(r.text("batch_number"));
  b.manufacturing_date = TRY(r.opt_text("manufacturing_date"));
  b.expiry_date = TRY(r.opt_text("expiry_date"));
  b.godown_id = TRY(r.opt_text("godown_id"));
  b.opening_qty_milli = TRY(r.i64("opening_qty_milli"));
  b.status = TRY(r.text("status"));
  return b;
}

// The expiry report compares and buckets these dates, so only real days are
// stored.
Status require_optional_date(const std::optional<std::string>& text, std::string_view what) {
  // Only an absent date skips the parse; an empty string is still a given value and is parsed.
  if (text && !Date::parse(*text)) return validation_error(std::string(what) + " must be a valid date (YYYY-MM-DD)");
  return {};
}

}  // namespace

Result<std::vector<ItemBatch>> list_item_batches(AppState& state, const std::string& company_id,
                                                 const std::string& item_id) {
  auto conn = TRY(open_company_db(state, company_id));
  return conn.query_all("SELECT * FROM item_batches WHERE item_id = ?1 ORDER BY batch_number, id", {item_id},
                        batch_from_row);
}

Result<ItemBatch> create_item_batch(AppState& state, const std::string& company_id, const NewItemBatchInput& input) {
  auto conn = TRY(open_company_db_with_permission(state, company_id, Grant{Module::Items, Action::Create}));
  // The item is checked first, even when the batch number is empty.
  auto tracking = conn.query_i64("SELECT batch_tracking FROM items WHERE id = ?1", {input.item_id});
  // Only the no-row error means an unknown item. Other database errors are passed on as they are,
  // so a failed read is not reported as a missing item.
  if (!tracking) {
    if (tracking.error().is_no_rows()) return not_found_error("Item not found");
    return std::unexpected(std::move(tracking).error());
  }
  if (*tracking == 0) return validation_error("Batch tracking is not enabled for this item");
  // The trimmed number is the one compared and stored: " B1 " becomes "B1", and a number of spaces
  // alone counts as empty.
  const std::string number(trim_unicode_space(input.batch_number));
  if (number.empty()) return validation_error("Batch number is required");
  TRY_OK(require_optional_date(input.manufacturing_date, "Manufacturing date"));
  TRY_OK(require_optional_date(input.expiry_date, "Expiry date"));
  // NOCASE folds only the ASCII letters: with "b1" stored, "B1" is refused, while "É1" and "é1"
  // count as different. Another item may use the same number.
  if (TRY(conn.exists(
          "SELECT 1 FROM item_batches WHERE company_id = ?1 AND item_id = ?2 AND batch_number = ?3 COLLATE NOCASE",
          {company_id, input.item_id, number})))
    return validation_error("Batch '" + number + "' already exists for this item");
  const std::string id = new_uuid_v4();
  // An unknown godown breaks its foreign key: the Db error.
  TRY(conn.execute(
      "INSERT INTO item_batches (id, company_id, item_id, batch_number, manufacturing_date, expiry_date, godown_id,"
      " opening_qty_milli, status, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'ACTIVE', ?9)",
      {id, company_id, input.item_id, number, input.manufacturing_date, input.expiry_date, input.godown_id,
       input.opening_qty_milli, now_rfc3339()}));
  // The id made above finds the row again, so the caller gets what the table holds, including the
  // ACTIVE status set by the insert.
  return conn.query_one("SELECT * FROM item_batches WHERE id = ?1", {id}, batch_from_row);
}

void register_batch(Registry& registry) {
  bind_command(registry, "list_item_batches", &list_item_batches);
  bind_command(registry, "create_item_batch", &create_item_batch);
}

}  // namespace korva
