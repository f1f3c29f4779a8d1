// The stock movement register of one item: every movement of a POSTED
// voucher in a period, with its voucher, party, rate, value and the running
// quantity, starting from the quantity on hand at the start of the period.
//
// The opening:
//   - the item's opening quantity, which lies in the system godown: 0 with a
//     batch filter (a batch's own opening is never counted), 0 with any other
//     godown, 0 for an unknown item;
//   - with a from-date, plus the inward and less the outward movements dated
//     strictly before it (under the same godown and batch filters).
// Direction lies in the movement type: the five inward types add, every
// other text, unknown ones included, takes away (the summary ignores
// unknown types; the register cannot, since a row needs a side).
//
// A row's rate and value are those of the inventory line the movement
// carries (so two lines of one item show each its own), the value being that
// whole line's amount whatever the movement's quantity; both null for a
// movement without a line. The particular is the voucher's first party ledger by line
// order, else its narration, else "". Rows by date, then created_at, then
// the order they were written. Dates compare as text and are not checked.
// The running quantity is kept in 128 bits; a figure outside 64 bits is
// refused, never wrapped.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/record.h"
#include "core/money.h"
#include "db/sqlite.h"

namespace korva {

struct StockMovementReportRow {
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
  Quantity in_qty;
  Quantity out_qty;
  std::optional<Money> value_paise;
  Quantity running_qty;
};
KORVA_RECORD(StockMovementReportRow, FIELD(movement_date), FIELD(voucher_id), FIELD(voucher_number),
             FIELD(voucher_type), FIELD(item_name), FIELD(godown_name), FIELD(batch_number), FIELD(movement_type),
             FIELD(particular), FIELD(reference), FIELD(rate_paise), FIELD(in_qty), FIELD(out_qty),
             FIELD(value_paise), FIELD(running_qty))

struct StockMovementReport {
  Quantity opening_qty_scaled;
  std::vector<StockMovementReportRow> rows;
};
KORVA_RECORD(StockMovementReport, FIELD(opening_qty_scaled), FIELD(rows))

// The period's movements of one item, in register order, each with its
// voucher's first party and the inventory line it names. The optional
// filters are bound as NULL when not given. Read through
// idx_inventory_movements_item_date, already in date and created_at order.
inline constexpr std::string_view kStockMovementLines =
    "SELECT m.movement_date, v.id AS voucher_id, v.voucher_number, v.voucher_type, i.name AS item_name,"
    " g.name AS godown_name,"
    " (SELECT b.batch_number FROM item_batches b WHERE b.id = m.batch_id) AS batch_number,"
    " m.movement_type,"
    " COALESCE((SELECT l.name FROM voucher_entries e JOIN ledgers l ON l.id = e.ledger_id"
    "   WHERE e.voucher_id = v.id AND l.party_type IN ('CUSTOMER', 'SUPPLIER', 'BOTH')"
    "   ORDER BY e.line_order, e.rowid LIMIT 1), v.narration, '') AS particular,"
    " COALESCE(m.reference, v.reference_number) AS reference,"
    " vil.rate_paise, vil.amount_paise AS value_paise, m.quantity_scaled"
    " FROM inventory_movements m"
    " JOIN vouchers v ON v.id = m.voucher_id"
    " JOIN items i ON i.id = m.item_id"
    " JOIN godowns g ON g.id = m.godown_id"
    " LEFT JOIN voucher_inventory_lines vil ON vil.id = m.inventory_line_id"
    " WHERE m.item_id = ?1 AND v.status = 'POSTED'"
    " AND (?2 IS NULL OR m.godown_id = ?2) AND (?3 IS NULL OR m.batch_id = ?3)"
    " AND (?4 IS NULL OR m.movement_date >= ?4) AND (?5 IS NULL OR m.movement_date <= ?5)"
    " ORDER BY m.movement_date, m.created_at, m.rowid";

// The register read one row at a time, for a reply written as its rows are
// read: the opening is settled when it is made, and each row takes its
// running quantity as it is read.
class StockMovementRows {
 public:
  static constexpr auto kRows = &StockMovementReport::rows;

  // The statement and the running quantity.
  struct Reading {
    virtual ~Reading() = default;
    virtual Result<bool> next(StockMovementReportRow& row) = 0;
    StockMovementReport report;  // its rows stay empty
  };
  explicit StockMovementRows(std::unique_ptr<Reading> reading) : reading_(std::move(reading)) {}

  Result<bool> next(StockMovementReportRow& row) { return reading_->next(row); }
  const StockMovementReport& object() const { return reading_->report; }

 private:
  std::unique_ptr<Reading> reading_;
};

// The register of `item_id`; unknown ids are no error (an opening of 0 and
// no rows).
Result<StockMovementRows> stock_movement_report_rows(const db::Connection& conn, const std::string& item_id,
                                                     const std::optional<std::string>& godown_id,
                                                     const std::optional<std::string>& batch_id,
                                                     const std::optional<std::string>& from_date,
                                                     const std::optional<std::string>& to_date);

// The same register whole.
Result<StockMovementReport> stock_movement_rows(const db::Connection& conn, const std::string& item_id,
                                                const std::optional<std::string>& godown_id,
                                                const std::optional<std::string>& batch_id,
                                                const std::optional<std::string>& from_date,
                                                const std::optional<std::string>& to_date);

}  // namespace korva
