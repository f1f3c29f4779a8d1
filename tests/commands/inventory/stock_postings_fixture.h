// Books for the stock-posting commands (adjustments, BOMs, manufacturing):
// the engine's books (year 2024-25, "Main Location", the item "Pen") with a
// few stock-tracked goods whose opening stock sets their unit cost, and the
// commands' inputs in the JSON form the screens send.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/engine_fixture.h"

namespace korva::testing {

class StockPostingsTest : public EngineTest {
 protected:
  // A stock-tracked GOODS item in PCS; `rate` paise per unit values its
  // opening stock, so it is also its weighted-average unit cost.
  std::string stock_item(const std::string& name, int64_t opening_milli = 0, int64_t rate = 0) {
    return create_item(name, {{"unit_id", unit_id("PCS")},
                              {"track_inventory", true},
                              {"opening_qty_milli", opening_milli},
                              {"opening_rate_paise", rate}})["id"];
  }

  static json bom_input(const std::string& finished, const std::vector<std::pair<std::string, int64_t>>& parts) {
    json components = json::array();
    for (const auto& [item, per_unit] : parts)
      components.push_back({{"component_item_id", item}, {"quantity_per_unit_scaled", per_unit}});
    return {{"finished_item_id", finished}, {"components", components}};
  }
  json save_bom(const std::string& finished, const std::vector<std::pair<std::string, int64_t>>& parts) {
    return ok("create_or_replace_bom", {{"input", bom_input(finished, parts)}});
  }

  json adjustment(json extra = json::object()) {
    json in = {{"financial_year_id", year_id}, {"voucher_date", "2024-05-10"}, {"item_id", pen},
               {"quantity_scaled", 5000},      {"mode", "INCREASE"},          {"reason", "count difference"}};
    in.update(extra);
    return in;
  }

  json production(const std::string& finished, int64_t milli, json extra = json::object()) {
    json in = {{"financial_year_id", year_id},
               {"voucher_date", "2024-05-10"},
               {"finished_item_id", finished},
               {"quantity_to_produce_scaled", milli}};
    in.update(extra);
    return in;
  }

  void allow_negative_stock(bool allow) {
    app.exec("UPDATE companies SET allow_negative_stock = ?1 WHERE id = ?2", {allow ? 1 : 0, company_id});
  }

  // A second company's year, for the refusals that must not accept it.
  std::string foreign_year() {
    const std::string other = app.add_company({.name = "Other Co"});
    const std::string id = new_uuid_v4();
    app.exec("INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, created_at)"
             " VALUES (?1, ?2, '2024-04-01', '2025-03-31', 1, ?3)",
             {id, other, now_rfc3339()});
    return id;
  }
};

}  // namespace korva::testing
