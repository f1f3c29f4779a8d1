// Books for the delivery and receipt note tests: the presales books (customer
// "Ravi Stores", supplier "Kumar Traders", "Widget" at 18% and "Tea" at 5%,
// 100 of each in stock) with note inputs and an item's stock as the books
// stand.
#pragma once

#include <string>

#include "commands/sales/presales_fixture.h"

namespace korva::testing {

class GoodsNoteTest : public PresalesTest {
 protected:
  json delivery_input(json lines, json extra = json::object()) {
    return with({{"financial_year_id", year_id},
                 {"delivery_date", "2024-05-10"},
                 {"customer_ledger_id", ravi},
                 {"lines", std::move(lines)}},
                extra);
  }
  json receipt_input(json lines, json extra = json::object()) {
    return with({{"financial_year_id", year_id},
                 {"receipt_date", "2024-05-10"},
                 {"supplier_ledger_id", kumar},
                 {"lines", std::move(lines)}},
                extra);
  }
  json deliver(json in) { return ok("create_delivery_note", {{"input", std::move(in)}}); }
  json receive(json in) { return ok("create_receipt_note", {{"input", std::move(in)}}); }

  // Opening stock and every posted movement, in thousandths.
  int64_t stock(const std::string& item) {
    return count(
        "SELECT (SELECT opening_qty_milli FROM items WHERE id = ?1) + COALESCE((SELECT SUM(CASE"
        " WHEN m.movement_type LIKE '%\\_IN' ESCAPE '\\' THEN m.quantity_scaled ELSE -m.quantity_scaled END)"
        " FROM inventory_movements m JOIN vouchers v ON v.id = m.voucher_id"
        " WHERE m.item_id = ?1 AND v.status = 'POSTED'), 0)",
        {item});
  }

  // Rows of every table a note or an invoice writes, and every number taken.
  int64_t note_rows() {
    return document_rows() +
           count("SELECT (SELECT COUNT(*) FROM delivery_notes) + (SELECT COUNT(*) FROM delivery_note_lines)"
                 " + (SELECT COUNT(*) FROM receipt_notes) + (SELECT COUNT(*) FROM receipt_note_lines)");
  }
};

}  // namespace korva::testing
