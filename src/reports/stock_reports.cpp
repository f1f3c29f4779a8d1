/*
 * Turns item openings and stored stock movements into report rows along two paths. The money
 * reports run each stock item through the costing engine from its opening quantity and value: cost
 * of goods sold replays the history through ItemHistories, while valuation first asks for kept
 * costing states and falls back to the same replay. The quantity reports do no costing; they add
 * up in QuantitySum and narrow to 64 bits through total(), where a figure that does not fit
 * becomes an error. Failures leave through TRY, so the caller gets an error in place of the rows
 * gathered so far.
 */
#include "reports/stock_reports.h"

#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "core/date.h"
#include "engine/stock_costing.h"
#include "engine/voucher_records.h"
#include "reports/kept_stock_costs.h"
#include "reports/bill_ageing.h"
#include "reports/stock_summary.h"

namespace korva {

namespace {

using i128 = __int128;

// The inner join drops an item whose unit row is missing. The id settles equal names, so the order
// stays the same from run to run.
constexpr std::string_view kValuationItems =
    "SELECT i.id AS item_id, i.name AS item_name, u.code AS unit_code, i.opening_qty_milli AS opening_qty,"
    " i.opening_value_paise AS opening_value"
    " FROM items i JOIN units_of_measure u ON u.id = i.unit_id"
    " WHERE i.track_inventory = 1 AND i.item_type = 'GOODS'"
    " ORDER BY i.name COLLATE NOCASE, i.id";

// Fills the same StockItem record without the unit join: a cost-of-goods row carries no unit, so
// unit_code is a constant here, and an item whose unit row is missing still counts.
constexpr std::string_view kCogsItems =
    "SELECT i.id AS item_id, i.name AS item_name, '' AS unit_code, i.opening_qty_milli AS opening_qty,"
    " i.opening_value_paise AS opening_value"
    " FROM items i"
    " WHERE i.track_inventory = 1 AND i.item_type = 'GOODS'"
    " ORDER BY i.name COLLATE NOCASE, i.id";

// Batches of every item, whatever the item's status or tracking flags, in
// the order they were created.
constexpr std::string_view kExpiryBatches =
    "SELECT b.id AS batch_id, b.item_id, i.name AS item_name, b.batch_number, b.expiry_date,"
    " b.opening_qty_milli AS opening_qty"
    " FROM item_batches b JOIN items i ON i.id = b.item_id"
    " WHERE b.expiry_date IS NOT NULL AND b.status = 'ACTIVE'"
    " ORDER BY b.rowid";

// No filter on status or tracking is needed, because reorder_rows looks these levels up only for
// items that the stock summary lists.
constexpr std::string_view kReorderLevels =
    "SELECT id, reorder_level_milli FROM items WHERE reorder_level_milli IS NOT NULL";

// Only receipts are aged, so only they are read.
constexpr std::string_view kAgeingReceipts =
    "SELECT m.item_id, i.name AS item_name, m.movement_date, m.quantity_scaled"
    " FROM inventory_movements m JOIN vouchers v ON v.id = m.voucher_id JOIN items i ON i.id = m.item_id"
    " WHERE v.status = 'POSTED'"
    " AND m.movement_type IN ('PURCHASE_IN', 'SALES_RETURN_IN', 'ADJUSTMENT_IN', 'PRODUCTION_IN', 'TRANSFER_IN')";

constexpr std::string_view kValueTooLarge = "Stock value is too large to report";
constexpr std::string_view kQuantityTooLarge = "Stock quantity is too large to report";

// The opening position from which an item's replay starts; both item queries above fill it.
struct StockItem {
  std::string item_id;
  std::string item_name;
  std::string unit_code;
  Quantity opening_qty;
  Money opening_value;
};
KORVA_RECORD(StockItem, FIELD(item_id), FIELD(item_name), FIELD(unit_code), FIELD(opening_qty),
             FIELD(opening_value))

struct ExpiryBatch {
  std::string batch_id;
  std::string item_id;
  std::string item_name;
  std::string batch_number;
  std::string expiry_date;
  Quantity opening_qty;
};
KORVA_RECORD(ExpiryBatch, FIELD(batch_id), FIELD(item_id), FIELD(item_name), FIELD(batch_number),
             FIELD(expiry_date), FIELD(opening_qty))

struct BatchTypeSum {
  std::string batch_id;
  std::string movement_type;
  // Carries no direction of its own; expiry_report_rows adds or subtracts it by movement_type.
  Quantity quantity;
};
KORVA_RECORD(BatchTypeSum, FIELD(batch_id), FIELD(movement_type), FIELD(quantity))

struct ReorderLevel {
  std::string id;
  Quantity reorder_level_milli;
};
KORVA_RECORD(ReorderLevel, FIELD(id), FIELD(reorder_level_milli))

struct Receipt {
  std::string item_id;
  std::string item_name;
  std::string movement_date;
  Quantity quantity_scaled;
};
KORVA_RECORD(Receipt, FIELD(item_id), FIELD(item_name), FIELD(movement_date), FIELD(quantity_scaled))

// The costing engine's history statement, prepared once for a whole report
// and bound again for each item.
class ItemHistories {
 public:
  static Result<ItemHistories> prepare(const db::Connection& conn) {
    return ItemHistories(TRY(conn.prepare(kItemMovements)));
  }

  // Gathers the item's movements in the order the statement gives them and hands them to
  // replay_item_cost with the opening. cogs_from is empty for a valuation and holds the period's
  // first date for cost of goods sold.
  Result<ItemCostSummary> cost(const StockItem& item, ValuationMethod method, std::string_view as_of,
                               std::optional<std::string> cogs_from) {
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so the reset
    // comes before each bind.
    TRY_OK(stmt_.reset());
    const db::Value params[] = {item.item_id, as_of};
    TRY_OK(stmt_.bind(params));
    // Without this the previous item's movements would be costed into this one.
    movements_.clear();
    while (TRY(stmt_.step())) {
      // The row is read straight into the new element. The reference is not used after the next
      // emplace_back, which may move the elements.
      CostMovement& m = movements_.emplace_back();
      TRY_OK(reader_.read(stmt_.row(), &m));
    }
    return replay_item_cost({method, item.opening_qty, item.opening_value, std::move(cogs_from)}, movements_);
  }

 private:
  explicit ItemHistories(db::Statement stmt) : stmt_(std::move(stmt)) {}
  db::Statement stmt_;
  // The typed null pointer only selects the description of CostMovement; it is not a record to
  // read.
  db::RecordReader reader_{korva_record_desc(static_cast<const CostMovement*>(nullptr))};
  std::vector<CostMovement> movements_;  // kept from item to item for its room
};

Result<Money> average_cost_per_unit(const ItemCostSummary& s) {
  // Quantities are in thousandths, so the value is multiplied by 1000 before dividing: 10000 paise
  // for 2500 thousandths gives 10000 * 1000 / 2500 = 4000 paise per whole unit, any fraction of a
  // paisa being dropped. Zero and negative stock give 0, which also keeps the divisor positive.
  const int64_t quantity = s.closing_quantity_scaled.milli();
  if (quantity < 1) return Money(0);
  // Widened first, because a 64-bit value times 1000 can overflow. The quotient may still not fit:
  // with 1 thousandth in stock it is 1000 times the value.
  const i128 exact = static_cast<i128>(s.closing_value_paise.paise()) * 1000 / quantity;
  if (exact > INT64_MAX || exact < INT64_MIN) return validation_error(std::string(kValueTooLarge));
  return Money(static_cast<int64_t>(exact));
}

// The bucket by whole days from the as-of date to the expiry date. A limit
// beyond the last representable day lies after every stored date.
std::string expiry_bucket(const Date& expiry, const Date& as_of) {
  auto within = [&](int days) {
    const auto limit = as_of.plus_days(days);
    return !limit || expiry <= *limit;
  };
  // The limits are tried from the nearest outwards, so the first match is the tightest bucket: 0
  // and 30 days ahead give EXPIRING_30, 31 gives EXPIRING_60 and 91 gives OK. The as-of day itself
  // is not yet expired.
  if (expiry < as_of) return "EXPIRED";
  if (within(30)) return "EXPIRING_30";
  if (within(60)) return "EXPIRING_60";
  if (within(90)) return "EXPIRING_90";
  return "OK";
}

}  // namespace

namespace {

Result<std::vector<StockValuationRow>> valuation_rows(const db::Connection& conn, std::string_view method,
                                                      std::string_view as_of,
                                                      std::optional<std::chrono::steady_clock::time_point> until,
                                                      int64_t& left_out) {
  const ValuationMethod checked = TRY(check_valuation_method(method));
  // Resumed from the kept costing states where the date allows, else every
  // movement replayed: the same figures either way.
  auto kept = TRY(KeptStockCosts::prepare(conn, checked, as_of));
  // Filled only when there are no kept states, so exactly one of kept and histories has a value;
  // the loop relies on this when it picks one.
  std::optional<ItemHistories> histories;
  if (!kept) histories = TRY(ItemHistories::prepare(conn));
  // The time limit reaches only the kept path. With histories every item is replayed to its end
  // whatever the limit, and left_out stays 0.
  if (kept && until) kept->set_whole_replays_until(*until);
  std::vector<StockValuationRow> rows;
  left_out = 0;
  {
    // The items are read as they are valued: their open statement holds one
    // read of the file for every item's look-ups (one snapshot, and not a
    // read begun and ended, with its locks, for each of them).
    auto items = TRY(conn.query_rows<StockItem>(kValuationItems));
    StockItem item;
    while (TRY(items.next(item))) {
      const CostReplay opening{checked, item.opening_qty, item.opening_value, std::nullopt};
      const std::optional<ItemCostSummary> s = kept ? TRY(kept->cost_in_time(item.item_id, opening))
                                                    : TRY(histories->cost(item, checked, as_of, std::nullopt));
      // Only cost_in_time can come back empty. Such an item gets no row, not a row of zeros, and
      // is counted so that the caller can tell the list is incomplete.
      if (!s) {
        ++left_out;
        continue;
      }
      rows.push_back({item.item_id, item.item_name, item.unit_code, s->closing_quantity_scaled, s->closing_value_paise,
                      TRY(average_cost_per_unit(*s)), std::string(method), s->has_estimated_cost_movements,
                      s->has_negative_stock_movements});
    }
  }
  // Runs after the block above has closed the items statement, and only if every item went through
  // without an error.
  if (kept) kept->keep(conn);
  return rows;
}

}  // namespace

Result<std::vector<StockValuationRow>> stock_valuation_rows(const db::Connection& conn, std::string_view method,
                                                            std::string_view as_of) {
  int64_t left_out = 0;
  // No time limit is passed, and the count of items left out is not handed on.
  return valuation_rows(conn, method, as_of, std::nullopt, left_out);
}

Result<std::vector<StockValuationRow>> stock_valuation_rows_at_once(const db::Connection& conn,
                                                                    std::string_view method, std::string_view as_of,
                                                                    std::chrono::steady_clock::time_point until,
                                                                    int64_t& being_completed) {
  return valuation_rows(conn, method, as_of, until, being_completed);
}

Result<std::vector<CogsItemRow>> cogs_rows(const db::Connection& conn, std::string_view method,
                                           std::string_view from_date, std::string_view to_date) {
  const ValuationMethod checked = TRY(check_valuation_method(method));
  const auto items = TRY(conn.query_all<StockItem>(kCogsItems));
  ItemHistories histories = TRY(ItemHistories::prepare(conn));
  std::vector<CogsItemRow> rows;
  for (const StockItem& item : items) {
    // The replay starts at the item's opening and not at from_date, since the cost of a sale in
    // the period depends on the stock held before it.
    const ItemCostSummary s = TRY(histories.cost(item, checked, to_date, std::string(from_date)));
    // Known only after the replay, so an item without sales in the period costs as much time as
    // the others. Its estimate and negative-stock flags are dropped with it.
    if (s.cogs_paise.paise() == 0) continue;
    rows.push_back({item.item_id, item.item_name, s.cogs_paise, std::string(method), s.has_estimated_cost_movements,
                    s.has_negative_stock_movements});
  }
  return rows;
}

Result<ExpiryRows> expiry_report_rows(const db::Connection& conn, std::string_view as_of_text) {
  const auto as_of = Date::parse(as_of_text);
  if (!as_of) return validation_error("Invalid date");
  // Owns the open batch statement and the summed movements, so both outlive this function; the
  // connection must outlive the reading in turn.
  struct Reading final : ExpiryRows::Reading {
    Reading(Date day, db::Rows<ExpiryBatch> rows) : as_of(day), batches(std::move(rows)) {}
    Result<bool> next(ExpiryReportRow& row) override {
      if (!TRY(batches.next(batch))) return false;
      QuantitySum closing;
      closing += batch.opening_qty;
      // A batch without posted movements has no entry and closes at its opening. Otherwise the net
      // is added: an opening of 5000 with 2000 in and 3000 out has a net of -1000 and closes at
      // 4000.
      if (auto it = net.find(batch.batch_id); it != net.end()) closing += TRY(it->second.total(kQuantityTooLarge));
      const auto expiry = Date::parse(batch.expiry_date);
      // Found only when the reading gets to this batch, so rows before it may already have been
      // handed out.
      if (!expiry) return validation_error("Invalid expiry date on batch " + batch.batch_number);
      row = {batch.batch_id, batch.item_id, batch.item_name, batch.batch_number, batch.expiry_date,
             TRY(closing.total(kQuantityTooLarge)), expiry_bucket(*expiry, as_of)};
      return true;
    }
    Date as_of;
    db::Rows<ExpiryBatch> batches;
    ExpiryBatch batch;
    std::unordered_map<std::string, QuantitySum> net;
  };
  auto reading = std::make_unique<Reading>(*as_of, TRY(conn.query_rows<ExpiryBatch>(kExpiryBatches)));
  for (const BatchTypeSum& s : TRY(conn.query_all<BatchTypeSum>(kExpiryBatchSums))) {
    // Several types of one batch land in the same sum. The map must be complete before the reading
    // is returned, because next() only looks batches up in it.
    QuantitySum& sum = reading->net[s.batch_id];
    if (is_inbound_movement(s.movement_type))
      sum += s.quantity;
    else
      sum -= s.quantity;
  }
  return ExpiryRows(std::move(reading));
}

Result<std::vector<ExpiryReportRow>> expiry_rows(const db::Connection& conn, std::string_view as_of) {
  ExpiryRows rows = TRY(expiry_report_rows(conn, as_of));
  return read_all_rows(rows);
}

Result<std::vector<ReorderReportRow>> reorder_rows(const db::Connection& conn) {
  const auto summary = TRY(stock_summary_rows(conn, std::nullopt));
  std::unordered_map<std::string, Quantity> levels;
  for (ReorderLevel& l : TRY(conn.query_all<ReorderLevel>(kReorderLevels)))
    levels.emplace(std::move(l.id), l.reorder_level_milli);
  std::vector<ReorderReportRow> rows;
  for (const StockSummaryRow& s : summary) {
    const auto it = levels.find(s.item_id);
    // Items without a level are skipped, and so is stock exactly at its level. A level of 0 still
    // lists an item whose stock is negative.
    if (it == levels.end() || !(s.closing_qty_scaled < it->second)) continue;
    // Level less closing: 10000 against 7500 gives 2500, and against -2000 gives 12000. Negative
    // stock can push the difference past 64 bits, hence the checked sum.
    QuantitySum shortfall;
    shortfall += it->second;
    shortfall -= s.closing_qty_scaled;
    rows.push_back({s.item_id, s.item_name, s.closing_qty_scaled, it->second, TRY(shortfall.total(kQuantityTooLarge))});
  }
  return rows;
}

Result<std::vector<StockAgeingRow>> stock_ageing_rows(const db::Connection& conn, std::string_view as_of) {
  // Keyed so that the map's own order is the report's: name, bucket, id.
  std::map<std::tuple<std::string, std::string, std::string>, QuantitySum> totals;
  auto receipts = TRY(conn.query_rows<Receipt>(kAgeingReceipts));
  // One record is reused for every receipt, so memory grows with the items and buckets, not with
  // the receipts.
  Receipt r;
  while (TRY(receipts.next(r))) {
    // The bills' ageing rule: days from the date to the as-of date, unreadable dates in "0-30".
    totals[{r.item_name, bill_age(r.movement_date, as_of).ageing_bucket, r.item_id}] += r.quantity_scaled;
  }
  std::vector<StockAgeingRow> rows;
  rows.reserve(totals.size());
  for (const auto& [key, sum] : totals) {
    // The key puts the name first for sorting; the id in it keeps two items of the same name
    // apart.
    const auto& [name, bucket, id] = key;
    rows.push_back({id, name, bucket, TRY(sum.total(kQuantityTooLarge))});
  }
  return rows;
}

}  // namespace korva
