// Books for the quotation and sales order tests: the engine's company in
// Maharashtra with its 2024-25 year, a customer "Ravi Stores", a supplier,
// and two stocked goods: "Widget" at 18% and "Tea" at 5%, 100 of each.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "engine/engine_fixture.h"

namespace korva::testing {

class PresalesTest : public EngineTest {
 protected:
  using json = nlohmann::json;

  void SetUp() override {
    EngineTest::SetUp();
    app.exec("UPDATE companies SET state = 'Maharashtra' WHERE id = ?1", {company_id});
    ravi = add_ledger("Ravi Stores");
    kumar = add_ledger("Kumar Traders", "Sundry Creditors", "SUPPLIER");
    widget = add_item("Widget", 100000);
    tea = create_item("Tea", {{"unit_id", unit_id("PCS")},
                              {"track_inventory", true},
                              {"opening_qty_milli", 100000},
                              {"gst_rate_basis_points", 500}})["id"];
  }

  static json with(json in, const json& extra) {
    in.update(extra);
    return in;
  }
  static json line(const std::string& item, int64_t milli, int64_t rate, json extra = json::object()) {
    return with({{"item_id", item}, {"quantity_scaled", milli}, {"rate_paise", rate}}, extra);
  }

  // 2 Tea at 50.00 less 10.00, 5% within the state: 9000 + 225 + 225 = 9450.
  json worked_line() { return line(tea, 2000, 5000, {{"discount_paise", 1000}}); }

  json quotation_input(json lines, json extra = json::object()) {
    return with({{"financial_year_id", year_id},
                 {"quotation_date", "2024-05-10"},
                 {"customer_ledger_id", ravi},
                 {"place_of_supply", "Maharashtra"},
                 {"lines", std::move(lines)}},
                extra);
  }
  json order_input(json lines, json extra = json::object()) {
    return with({{"financial_year_id", year_id},
                 {"order_date", "2024-05-12"},
                 {"customer_ledger_id", ravi},
                 {"place_of_supply", "Maharashtra"},
                 {"lines", std::move(lines)}},
                extra);
  }

  json create_quotation(json in) { return ok("create_quotation", {{"input", std::move(in)}}); }
  json create_order(json in) { return ok("create_sales_order", {{"input", std::move(in)}}); }

  // Rows of every table a quotation, an order or a posting writes, and every
  // number taken.
  int64_t document_rows() {
    return written_rows() +
           count("SELECT (SELECT COUNT(*) FROM quotations) + (SELECT COUNT(*) FROM quotation_lines)"
                 " + (SELECT COUNT(*) FROM sales_orders) + (SELECT COUNT(*) FROM sales_order_lines)"
                 " + (SELECT COUNT(*) FROM bill_allocations)"
                 " + (SELECT COALESCE(SUM(last_number), 0) FROM voucher_sequences)");
  }

  // What a conversion may change: the rows and numbers above, the invoiced
  // quantities and the documents' statuses.
  std::string books_state() {
    return std::to_string(document_rows()) + "|" +
           std::to_string(count("SELECT COALESCE(SUM(invoiced_quantity_scaled), 0) FROM sales_order_lines")) + "|" +
           text("SELECT GROUP_CONCAT(status, ',') FROM (SELECT status FROM quotations ORDER BY id)").value_or("") +
           "|" +
           text("SELECT GROUP_CONCAT(status, ',') FROM (SELECT status FROM sales_orders ORDER BY id)").value_or("");
  }

  std::string ravi, kumar, widget, tea;
};

}  // namespace korva::testing
