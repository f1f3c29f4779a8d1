// The stock summary: one row per active stock-tracked item with its opening,
// its inward and outward quantities by kind of movement and its closing
// quantity. It is the one rule for an item's quantity on hand that the rest
// of the system shares: the reorder report compares its closing quantities
// with the reorder levels (and the dashboard counts those), and the stock
// summary screen shows it as it is.
//
// Only movements of POSTED vouchers count, whatever their date. The direction
// lies in the movement type, never in the sign of the stored quantity:
//   PURCHASE_IN, SALE_OUT, SALES_RETURN_IN, PURCHASE_RETURN_OUT have their
//   own columns; TRANSFER_IN, ADJUSTMENT_IN, PRODUCTION_IN add to
//   adjustment_net and TRANSFER_OUT, ADJUSTMENT_OUT, CONSUMPTION_OUT take
//   from it; any other text is ignored.
// The opening quantity lies in the system godown: a summary for another
// godown (or an unknown one) opens every item at 0.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "core/money.h"
#include "db/sqlite.h"

namespace korva {

struct StockSummaryRow {
  std::string item_id;
  std::string item_name;
  Quantity opening_qty_scaled;
  Quantity purchase_in;
  Quantity sales_out;
  Quantity sales_return_in;
  Quantity purchase_return_out;
  Quantity adjustment_net;
  Quantity closing_qty_scaled;
};
KORVA_RECORD(StockSummaryRow, FIELD(item_id), FIELD(item_name), FIELD(opening_qty_scaled), FIELD(purchase_in),
             FIELD(sales_out), FIELD(sales_return_in), FIELD(purchase_return_out), FIELD(adjustment_net),
             FIELD(closing_qty_scaled))

// One grouped pass over the kept quantities of all dates (per item, godown
// and movement type, of POSTED vouchers only), joined to the listed items in
// name order through the kept rows' item key: the cost follows the items,
// not the movements or the length of the books. A type outside the ten falls
// out of every sum.
inline constexpr std::string_view kStockSummarySums =
    "SELECT i.id AS item_id, i.name AS item_name,"
    " CASE WHEN ?1 IS NULL OR ?1 = COALESCE(i.opening_godown_id, (SELECT g.id FROM godowns g WHERE g.is_system = 1"
    "  ORDER BY g.rowid LIMIT 1)) THEN i.opening_qty_milli ELSE 0 END AS opening,"
    " COALESCE(SUM(m.quantity_milli) FILTER (WHERE m.movement_type = 'PURCHASE_IN'), 0) AS purchase_in,"
    " COALESCE(SUM(m.quantity_milli) FILTER (WHERE m.movement_type = 'SALE_OUT'), 0) AS sales_out,"
    " COALESCE(SUM(m.quantity_milli) FILTER (WHERE m.movement_type = 'SALES_RETURN_IN'), 0) AS sales_return_in,"
    " COALESCE(SUM(m.quantity_milli) FILTER (WHERE m.movement_type = 'PURCHASE_RETURN_OUT'), 0)"
    "  AS purchase_return_out,"
    " COALESCE(SUM(m.quantity_milli) FILTER (WHERE"
    "  m.movement_type IN ('TRANSFER_IN', 'ADJUSTMENT_IN', 'PRODUCTION_IN')), 0) AS other_in,"
    " COALESCE(SUM(m.quantity_milli) FILTER (WHERE"
    "  m.movement_type IN ('TRANSFER_OUT', 'ADJUSTMENT_OUT', 'CONSUMPTION_OUT')), 0) AS other_out"
    " FROM items i"
    " LEFT JOIN kept_stock_totals m ON m.item_id = i.id AND (?1 IS NULL OR m.godown_id = ?1)"
    " WHERE i.track_inventory = 1 AND i.status = 'ACTIVE'"
    " GROUP BY i.id"
    " ORDER BY i.name COLLATE NOCASE, i.id";

// Items with track_inventory = 1 and status ACTIVE, of any item type, by name
// ignoring case; every item gets a row, also when every figure is 0. Without
// a godown the whole company; with one, only its movements and the openings
// that lie there (an item's opening godown, else the system godown). Sums are exact:
// a figure outside 64 bits is refused, never wrapped.
Result<std::vector<StockSummaryRow>> stock_summary_rows(const db::Connection& conn,
                                                        const std::optional<std::string>& godown_id);

// What an item holds in one godown at the end of a day.
struct GodownStock {
  std::string item_id;
  std::string godown_id;
  std::string godown_name;
  Quantity quantity;
};
KORVA_RECORD(GodownStock, FIELD(item_id), FIELD(godown_id), FIELD(godown_name), FIELD(quantity))

// The stock of each item in each godown at the end of `as_of`: its opening
// in the godown it lies in (its opening godown, else the system godown) and
// the movements of POSTED vouchers dated on or before the day, each type in
// the direction the summary gives it (a type outside the ten counts
// nowhere). Items as the valuation lists them (tracked GOODS, ACTIVE); a
// quantity of 0 is left out. By item, then godown name ignoring case.
Result<std::vector<GodownStock>> godown_stock_as_of(const db::Connection& conn, std::string_view as_of);

// The item's opening quantity as a report for `godown_id` counts it: all of
// it without a godown, else only in the godown it lies in (its opening
// godown, else the system godown); an unknown item or godown: 0. A failed
// look-up is the database error, not a silent 0.
Result<Quantity> item_opening_in_godown(const db::Connection& conn, std::string_view item_id,
                                        const std::optional<std::string>& godown_id);

}  // namespace korva
