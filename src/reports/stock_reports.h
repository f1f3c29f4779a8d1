// The stock reports: valuation as of a date and the cost of goods sold of a
// period (both replay the costing engine per item), and the expiry, reorder
// and stock-ageing reports (quantities only). All only read; all count only
// movements of POSTED vouchers. The dashboard, the year-end summary and the
// profitability report call stock_valuation_rows, cogs_rows and reorder_rows
// on their own connection.
//
// Dates:
//   - valuation and cost of goods sold compare their dates as text, unchecked
//     (a from-date after the to-date simply yields no rows);
//   - the expiry report refuses an as-of date that is not a real YYYY-MM-DD
//     ("Invalid date") and a listed batch whose stored expiry date is not
//     ("Invalid expiry date on batch " + its number), and returns nothing;
//   - the ageing report puts a receipt in "0-30" when its date or the as-of
//     date cannot be read.
// Every sum is formed in 128 bits; a figure outside 64 bits is refused.
#pragma once

#include <chrono>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "core/money.h"
#include "db/row_source.h"
#include "db/sqlite.h"

namespace korva {

struct StockValuationRow {
  std::string item_id;
  std::string item_name;
  std::string unit_code;
  Quantity quantity_on_hand_scaled;
  Money valuation_paise;
  Money average_cost_paise_per_unit;  // per whole unit; 0 below one thousandth in stock
  std::string method;
  bool has_estimated_cost_movements = false;
  bool has_negative_stock_movements = false;
};
KORVA_RECORD(StockValuationRow, FIELD(item_id), FIELD(item_name), FIELD(unit_code), FIELD(quantity_on_hand_scaled),
             FIELD(valuation_paise), FIELD(average_cost_paise_per_unit), FIELD(method),
             FIELD(has_estimated_cost_movements), FIELD(has_negative_stock_movements))

struct CogsItemRow {
  std::string item_id;
  std::string item_name;
  Money cogs_paise;
  std::string method;
  bool has_estimated_cost_movements = false;
  bool has_negative_stock_movements = false;
};
KORVA_RECORD(CogsItemRow, FIELD(item_id), FIELD(item_name), FIELD(cogs_paise), FIELD(method),
             FIELD(has_estimated_cost_movements), FIELD(has_negative_stock_movements))

struct ExpiryReportRow {
  std::string batch_id;
  std::string item_id;
  std::string item_name;
  std::string batch_number;
  std::string expiry_date;
  Quantity closing_qty_scaled;
  std::string bucket;  // EXPIRED, EXPIRING_30, EXPIRING_60, EXPIRING_90 or OK
};
KORVA_RECORD(ExpiryReportRow, FIELD(batch_id), FIELD(item_id), FIELD(item_name), FIELD(batch_number),
             FIELD(expiry_date), FIELD(closing_qty_scaled), FIELD(bucket))

struct ReorderReportRow {
  std::string item_id;
  std::string item_name;
  Quantity closing_qty_scaled;
  Quantity reorder_level_milli;
  Quantity shortfall_scaled;
};
KORVA_RECORD(ReorderReportRow, FIELD(item_id), FIELD(item_name), FIELD(closing_qty_scaled),
             FIELD(reorder_level_milli), FIELD(shortfall_scaled))

struct StockAgeingRow {
  std::string item_id;
  std::string item_name;
  std::string bucket;  // "0-30", "31-60", "61-90", "91-180" or "180+"
  Quantity quantity_scaled;
};
KORVA_RECORD(StockAgeingRow, FIELD(item_id), FIELD(item_name), FIELD(bucket), FIELD(quantity_scaled))

// The posted movements of every listed batch, summed per batch and type in
// one pass over idx_inventory_movements_batch_type (not one query per batch).
// CROSS JOIN keeps the movements outside: driven by the posted vouchers, the
// planner would read every movement of the books.
inline constexpr std::string_view kExpiryBatchSums =
    "SELECT m.batch_id, m.movement_type, COALESCE(SUM(m.quantity_scaled), 0) AS quantity"
    " FROM inventory_movements m CROSS JOIN vouchers v ON v.id = m.voucher_id"
    " WHERE m.batch_id IN (SELECT id FROM item_batches WHERE expiry_date IS NOT NULL AND status = 'ACTIVE')"
    " AND v.status = 'POSTED'"
    " GROUP BY m.batch_id, m.movement_type";

// The stock items of valuation and cost of goods sold: track_inventory = 1,
// item_type GOODS, by name ignoring case. The item's status plays no part:
// an inactive item still holds what it held (its stock in a closed year
// stays part of that year's figures, and stock not yet sold or written off
// is still worth it).

// One row per stock item, valued by the method (exactly "FIFO" or
// "WEIGHTED_AVERAGE", checked before anything is read) as of the date.
Result<std::vector<StockValuationRow>> stock_valuation_rows(const db::Connection& conn, std::string_view method,
                                                            std::string_view as_of);

// As stock_valuation_rows, for a screen that must answer at once (the
// dashboard): an item whose kept costing states were dropped (an import, a
// back-dated change on many items) and are not yet kept again in the
// background is replayed from its opening only until `until`; the items
// after that are left out of the rows and counted in `being_completed`.
Result<std::vector<StockValuationRow>> stock_valuation_rows_at_once(const db::Connection& conn,
                                                                    std::string_view method, std::string_view as_of,
                                                                    std::chrono::steady_clock::time_point until,
                                                                    int64_t& being_completed);

// The cost of each stock item's SALE_OUT movements dated from..to, the
// history replayed up to the to-date; items with a cost of 0 are left out.
Result<std::vector<CogsItemRow>> cogs_rows(const db::Connection& conn, std::string_view method,
                                           std::string_view from_date, std::string_view to_date);

// The expiry report read a row at a time: the listed batches' movements are
// summed first (one pass, above), then each batch's row is made as the
// batches are read, so the rows are never held together.
class ExpiryRows {
 public:
  struct Reading {
    virtual ~Reading() = default;
    virtual Result<bool> next(ExpiryReportRow& row) = 0;
  };
  explicit ExpiryRows(std::unique_ptr<Reading> reading) : reading_(std::move(reading)) {}

  Result<bool> next(ExpiryReportRow& row) { return reading_->next(row); }

 private:
  std::unique_ptr<Reading> reading_;
};

// Active batches with an expiry date, in the order they were created, each
// with its opening plus its posted inbound movements less the rest, and its
// bucket by whole days from the as-of date to the expiry date: below 0
// EXPIRED, up to 30 EXPIRING_30, 60 EXPIRING_60, 90 EXPIRING_90, then OK.
// An as-of date that is not a date is refused before anything is read.
Result<ExpiryRows> expiry_report_rows(const db::Connection& conn, std::string_view as_of);
// The same rows whole.
Result<std::vector<ExpiryReportRow>> expiry_rows(const db::Connection& conn, std::string_view as_of);

// Items of the stock summary (all godowns) whose closing quantity is strictly
// below their reorder level, with the shortfall, in the summary's order.
Result<std::vector<ReorderReportRow>> reorder_rows(const db::Connection& conn);

// Receipts (the five inbound types) of each item summed by their age in days
// at the as-of date: up to 30 (and any later date) "0-30", then "31-60",
// "61-90", "91-180", "180+". Outbound movements and openings play no part.
// Rows by item name, then bucket, both as bytes, so "180+" sorts before "31-60".
Result<std::vector<StockAgeingRow>> stock_ageing_rows(const db::Connection& conn, std::string_view as_of);

}  // namespace korva
