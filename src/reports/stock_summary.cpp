/*
 * Works out stock quantities from openings and posted movements: a summary from kept totals, stock
 * per godown up to a day from the movements themselves, and the opening alone for one item. The
 * SQL groups and sorts by movement type, and the C++ combines the summary's sums under a range
 * check. All three queries place an opening by the same rule, opening_godown_id or else the first
 * system godown by rowid, so a change to it must also reach kStockSummarySums in the header.
 */
#include "reports/stock_summary.h"

namespace korva {

namespace {

// The NULL test is needed because a comparison with NULL is not true in SQL and would fall through
// to 0.
constexpr std::string_view kItemOpeningInGodown =
    "SELECT CASE WHEN ?2 IS NULL OR ?2 = COALESCE(opening_godown_id, (SELECT g.id FROM godowns g"
    " WHERE g.is_system = 1 ORDER BY g.rowid LIMIT 1)) THEN opening_qty_milli ELSE 0 END FROM items WHERE id = ?1";

constexpr std::string_view kStockTooLarge = "Stock quantity is too large to report";

// Through idx_inventory_movements_item_posted, which holds every column read.
constexpr std::string_view kGodownStockAsOf =
    "WITH held(item_id, godown_id, quantity) AS ("
    " SELECT id, COALESCE(opening_godown_id, (SELECT g.id FROM godowns g WHERE g.is_system = 1"
    "  ORDER BY g.rowid LIMIT 1)), opening_qty_milli FROM items"
    "  WHERE track_inventory = 1 AND item_type = 'GOODS' AND status = 'ACTIVE' AND opening_qty_milli <> 0"
    " UNION ALL SELECT m.item_id, m.godown_id, CASE"
    "  WHEN m.movement_type IN ('PURCHASE_IN', 'SALES_RETURN_IN', 'TRANSFER_IN', 'ADJUSTMENT_IN', 'PRODUCTION_IN')"
    "  THEN m.quantity_scaled"
    "  WHEN m.movement_type IN ('SALE_OUT', 'PURCHASE_RETURN_OUT', 'TRANSFER_OUT', 'ADJUSTMENT_OUT', 'CONSUMPTION_OUT')"
    "  THEN -m.quantity_scaled ELSE 0 END"
    "  FROM inventory_movements m WHERE m.voucher_status = 'POSTED' AND m.movement_date <= ?1)"
    " SELECT h.item_id, h.godown_id, g.name AS godown_name, SUM(h.quantity) AS quantity FROM held h"
    " JOIN items i ON i.id = h.item_id JOIN godowns g ON g.id = h.godown_id"
    " WHERE i.track_inventory = 1 AND i.item_type = 'GOODS' AND i.status = 'ACTIVE'"
    " GROUP BY h.item_id, h.godown_id HAVING SUM(h.quantity) <> 0"
    " ORDER BY h.item_id, g.name COLLATE NOCASE, h.godown_id";

// Outward sums are not negated here; stock_summary_rows subtracts them.
struct ItemSums {
  std::string item_id;
  std::string item_name;
  Quantity opening;
  Quantity purchase_in, sales_out, sales_return_in, purchase_return_out, other_in, other_out;
};
KORVA_RECORD(ItemSums, FIELD(item_id), FIELD(item_name), FIELD(opening), FIELD(purchase_in), FIELD(sales_out),
             FIELD(sales_return_in), FIELD(purchase_return_out), FIELD(other_in), FIELD(other_out))

}  // namespace

Result<Quantity> item_opening_in_godown(const db::Connection& conn, std::string_view item_id,
                                        const std::optional<std::string>& godown_id) {
  const auto opening =
      TRY(conn.query_opt(kItemOpeningInGodown, {item_id, godown_id}, [](const db::Row& r) { return r.i64(0); }));
  // An unknown item yields no row and so 0; a failed query has already returned through TRY.
  return Quantity(opening.value_or(0));
}

Result<std::vector<GodownStock>> godown_stock_as_of(const db::Connection& conn, std::string_view as_of) {
  // The day is compared as text and included.
  return conn.query_all<GodownStock>(kGodownStockAsOf, {as_of});
}

Result<std::vector<StockSummaryRow>> stock_summary_rows(const db::Connection& conn,
                                                        const std::optional<std::string>& godown_id) {
  const auto items = TRY(conn.query_all<ItemSums>(kStockSummarySums, {godown_id}));
  std::vector<StockSummaryRow> rows;
  rows.reserve(items.size());
  for (const ItemSums& s : items) {
    const Quantity opening = s.opening;
    QuantitySum net;
    net += s.other_in;
    net -= s.other_out;
    // Built from the separate sums and checked once at the end, so a large step in between does no
    // harm. Opening 10000, purchases 5000, sales 3000, other in 500 and other out 1500 give a net
    // of -1000 and a closing of 11000.
    QuantitySum closing;
    closing += opening;
    closing += s.purchase_in;
    closing += s.sales_return_in;
    closing += s.other_in;
    closing -= s.sales_out;
    closing -= s.purchase_return_out;
    closing -= s.other_out;
    rows.push_back({s.item_id, s.item_name, opening, s.purchase_in, s.sales_out, s.sales_return_in,
                    s.purchase_return_out, TRY(net.total(kStockTooLarge)), TRY(closing.total(kStockTooLarge))});
  }
  return rows;
}

}  // namespace korva
