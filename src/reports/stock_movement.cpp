/*
 * Settles the opening quantity first, from the item's own opening and the earlier movements summed
 * by type, then reads the period's movements one by one. The same running sum carries on from the
 * opening into the rows, so each row's balance depends on all rows read before it and the
 * statement's order must be kept. The whole register is drawn from the same row reader, which
 * keeps both forms in agreement.
 */
#include "reports/stock_movement.h"

#include "db/row_source.h"
#include "engine/voucher_records.h"
#include "reports/stock_summary.h"

namespace korva {

namespace {

// The movements before the from-date, one sum per type: the same opening as
// adding them one by one, without carrying every earlier movement out.
constexpr std::string_view kMovementsBefore =
    "SELECT m.movement_type, COALESCE(SUM(m.quantity_scaled), 0) AS quantity"
    " FROM inventory_movements m JOIN vouchers v ON v.id = m.voucher_id"
    " WHERE m.item_id = ?1 AND v.status = 'POSTED' AND m.movement_date < ?2"
    " AND (?3 IS NULL OR m.godown_id = ?3) AND (?4 IS NULL OR m.batch_id = ?4)"
    " GROUP BY m.movement_type";

constexpr std::string_view kMovementTooLarge = "Stock quantity is too large to report";

// The type is kept beside its sum because the direction is decided here in C++, not in the
// statement.
struct TypeSum {
  std::string movement_type;
  Quantity quantity;
};
KORVA_RECORD(TypeSum, FIELD(movement_type), FIELD(quantity))

struct MovementLine {
  std::string movement_date;
  std::string voucher_id;
  std::string voucher_number;
  std::string voucher_type;
  std::string item_name;
  std::string godown_name;
  std::optional<std::string> batch_number;
  std::string movement_type;
  std::string particular;
  std::optional<std::string> reference;
  std::optional<Money> rate_paise;
  std::optional<Money> value_paise;
  // Carries no side of its own; next() places it under in or out by the movement type.
  Quantity quantity_scaled;
};
KORVA_RECORD(MovementLine, FIELD(movement_date), FIELD(voucher_id), FIELD(voucher_number), FIELD(voucher_type),
             FIELD(item_name), FIELD(godown_name), FIELD(batch_number), FIELD(movement_type), FIELD(particular),
             FIELD(reference), FIELD(rate_paise), FIELD(value_paise), FIELD(quantity_scaled))

void add_movement(QuantitySum& running, std::string_view type, Quantity qty) {
  // The opening and the rows both pass through here, so a type cannot count as inward in one and
  // outward in the other. From 10, an inward 5 and an outward 3 leave 12.
  if (is_inbound_movement(type))
    running += qty;
  else
    running -= qty;
}

}  // namespace

namespace {

class MovementReading final : public StockMovementRows::Reading {
 public:
  MovementReading(StockMovementReport opening, QuantitySum running, db::Rows<MovementLine> lines)
      : running_(running), lines_(std::move(lines)) {
    // The report is a member of the base, so it is set in the body and not in the initializer
    // list.
    report = std::move(opening);
  }

  Result<bool> next(StockMovementReportRow& row) override {
    MovementLine& m = line_;
    // At the end the caller's row is left as it was.
    if (!TRY(lines_.next(m))) return false;
    // The direction and the running sum are taken before the row below moves the movement type's
    // text away.
    const bool inward = is_inbound_movement(m.movement_type);
    add_movement(running_, m.movement_type, m.quantity_scaled);
    // From a balance of 10, an outward 3 gives in 0, out 3 and running 7. The balance is tested at
    // each row, so one that does not fit fails at that row, after earlier ones were handed out.
    row = {std::move(m.movement_date),
           std::move(m.voucher_id),
           std::move(m.voucher_number),
           std::move(m.voucher_type),
           std::move(m.item_name),
           std::move(m.godown_name),
           std::move(m.batch_number),
           std::move(m.movement_type),
           std::move(m.particular),
           std::move(m.reference),
           m.rate_paise,
           inward ? m.quantity_scaled : Quantity(0),
           inward ? Quantity(0) : m.quantity_scaled,
           m.value_paise,
           TRY(running_.total(kMovementTooLarge))};
    return true;
  }

 private:
  QuantitySum running_;
  db::Rows<MovementLine> lines_;
  // Reused from call to call; its strings are moved into the caller's row.
  MovementLine line_;
};

}  // namespace

Result<StockMovementRows> stock_movement_report_rows(const db::Connection& conn, const std::string& item_id,
                                                     const std::optional<std::string>& godown_id,
                                                     const std::optional<std::string>& batch_id,
                                                     const std::optional<std::string>& from_date,
                                                     const std::optional<std::string>& to_date) {
  QuantitySum running;
  if (!batch_id) running += TRY(item_opening_in_godown(conn, item_id, godown_id));
  // Without a from-date the lines start at the first movement, so nothing comes before them. With
  // one, this sum stops short of that date and the lines include it, so a movement on the day
  // itself counts once, as a row.
  if (from_date)
    for (const TypeSum& s : TRY(conn.query_all<TypeSum>(kMovementsBefore, {item_id, *from_date, godown_id, batch_id})))
      add_movement(running, s.movement_type, s.quantity);

  StockMovementReport report;
  // An opening that does not fit is refused here, before the lines are queried.
  report.opening_qty_scaled = TRY(running.total(kMovementTooLarge));
  // Bound as ?1 to ?5 in this order; the statement for earlier movements takes its date second
  // instead.
  const db::Value params[] = {item_id, godown_id, batch_id, from_date, to_date};
  auto lines = TRY(conn.query_rows<MovementLine>(kStockMovementLines, params));
  return StockMovementRows(std::make_unique<MovementReading>(std::move(report), running, std::move(lines)));
}

Result<StockMovementReport> stock_movement_rows(const db::Connection& conn, const std::string& item_id,
                                                const std::optional<std::string>& godown_id,
                                                const std::optional<std::string>& batch_id,
                                                const std::optional<std::string>& from_date,
                                                const std::optional<std::string>& to_date) {
  auto rows = TRY(stock_movement_report_rows(conn, item_id, godown_id, batch_id, from_date, to_date));
  return read_whole_object(rows);
}

}  // namespace korva
