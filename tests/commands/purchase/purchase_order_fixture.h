// Books for the purchase order tests: the presales books (a Maharashtra
// company with its 2024-25 year, the supplier "Kumar Traders", the customer
// "Ravi Stores", "Widget" at 18% and "Tea" at 5%) and the helpers that make
// and read orders through the dispatcher.
#pragma once

#include <string>

#include "commands/sales/presales_fixture.h"

namespace korva::testing {

class PurchaseOrderTest : public PresalesTest {
 protected:
  json po_input(json lines, json extra = json::object()) {
    return with({{"financial_year_id", year_id},
                 {"order_date", "2024-05-12"},
                 {"supplier_ledger_id", kumar},
                 {"place_of_supply", "Maharashtra"},
                 {"lines", std::move(lines)}},
                extra);
  }
  static json po_line(const std::string& item, int64_t milli, int64_t rate) {
    return {{"item_id", item}, {"quantity_scaled", milli}, {"rate_paise", rate}};
  }
  json create_po(json in) { return ok("create_purchase_order", {{"input", std::move(in)}}); }
  json po(const std::string& id) { return ok("get_purchase_order", {{"id", id}}); }

  // What an order or a conversion may change: every row written by a posting
  // or an order, every number taken, the received quantities and the
  // orders' statuses.
  std::string purchase_state() {
    return std::to_string(written_rows()) + "|" +
           std::to_string(count("SELECT (SELECT COUNT(*) FROM purchase_orders)"
                                " + (SELECT COUNT(*) FROM purchase_order_lines)"
                                " + (SELECT COUNT(*) FROM bill_allocations)"
                                " + (SELECT COALESCE(SUM(last_number), 0) FROM voucher_sequences)")) +
           "|" + std::to_string(count("SELECT COALESCE(SUM(received_quantity_scaled), 0) FROM purchase_order_lines")) +
           "|" +
           text("SELECT GROUP_CONCAT(status, ',') FROM (SELECT status FROM purchase_orders ORDER BY id)").value_or("");
  }
};

}  // namespace korva::testing
