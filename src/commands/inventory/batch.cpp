/*
 * Lists the batches of one item and adds new ones, exposed as two commands bound at the end. An
 * insert does its lookups and checks first and writes a single row last, so a refused input leaves
 * nothing behind. The new row is then read back by id, which gives the caller what the table holds
 * instead of an echo of the input.
 */
#include "commands/inventory/batch.h"
#include "commands/inventory/register.h"

#include "commands/inventory/godown.h"

#include "core/date.h"
#include "core/text.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace {

constexpr std::string_view kItemBatches = "SELECT * FROM item_batches WHERE item_id = ?1 ORDER BY batch_number, id";
constexpr std::string_view kBatchById = "SELECT * FROM item_batches WHERE id = ?1";
constexpr std::string_view kItemBatchTracking = "SELECT batch_tracking FROM items WHERE id = ?1";
// NOCASE folds ASCII letters only: with 'Lot-a' stored, 'LOT-A' counts as taken for the same item,
// while another item may still use it.
constexpr std::string_view kNumberTaken =
    "SELECT 1 FROM item_batches WHERE company_id = ?1 AND item_id = ?2 AND batch_number = ?3 COLLATE NOCASE";
constexpr std::string_view kInsertBatch =
    "INSERT INTO item_batches (id, company_id, item_id, batch_number, manufacturing_date, expiry_date, godown_id,"
    " opening_qty_milli, status, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'ACTIVE', ?9)";

// The expiry report compares and buckets these dates, so only real days are
// stored.
Status require_optional_date(const std::optional<std::string>& text, std::string_view what) {
  if (text && !Date::parse(*text)) return validation_error(std::string(what) + " must be a valid date (YYYY-MM-DD)");
  return {};
}

}  // namespace

Result<db::Rows<ItemBatch>> query_item_batches(const db::Connection& conn, std::string_view,
                                               const std::string& item_id) {
  // The company id is not used; the item id alone selects the rows.
  const db::Value params[] = {item_id};
  return conn.query_rows<ItemBatch>(kItemBatches, params);
}

Result<ItemBatch> insert_item_batch(const db::Connection& conn, std::string_view company_id,
                                    const NewItemBatchInput& input) {
  // The item is checked first, even when the batch number is empty.
  auto tracking = conn.query_i64(kItemBatchTracking, {input.item_id});
  if (!tracking) {
    // Only a missing row means an unknown item. Any other failure is passed on unchanged, so a
    // broken read is not reported as "Item not found".
    if (tracking.error().is_no_rows()) return not_found_error("Item not found");
    return std::unexpected(std::move(tracking).error());
  }
  if (*tracking == 0) return validation_error("Batch tracking is not enabled for this item");
  // The trimmed text is what gets checked, stored and quoted in the refusal, so ' L1 ' collides
  // with an existing 'L1'.
  const std::string number(trim_unicode_space(input.batch_number));
  if (number.empty()) return validation_error("Batch number is required");
  TRY_OK(require_optional_date(input.manufacturing_date, "Manufacturing date"));
  TRY_OK(require_optional_date(input.expiry_date, "Expiry date"));
  if (TRY(conn.exists(kNumberTaken, {company_id, input.item_id, number})))
    return validation_error("Batch '" + number + "' already exists for this item");
  TRY_OK(require_godown(conn, input.godown_id));
  const std::string id = new_uuid_v4();
  TRY(conn.execute(kInsertBatch, {id, company_id, input.item_id, number, input.manufacturing_date, input.expiry_date,
                                  input.godown_id, input.opening_qty_milli, now_rfc3339()}));
  return conn.query_one<ItemBatch>(kBatchById, {id});
}

void register_batch(Registry& registry) {
  bind_company_list(registry, "list_item_batches", &query_item_batches, {});
  bind_company_command(registry, "create_item_batch", &insert_item_batch,
                       {.grant = Grant{Module::Items, Action::Create}, .writes = true});
}

}  // namespace korva
