// Manufacturing entries through the dispatcher: the arithmetic as one table
// (consumed quantity, skipped components, cost, rate and the stored line
// amount), the result's shape and movements, the refusals in their order with
// nothing written, reactivating a BOM, the value the costing engine then
// gives the finished item and the components, and the permission.
#include "commands/inventory/manufacturing.h"

#include <gtest/gtest.h>

#include "commands/inventory/stock_postings_fixture.h"
#include "engine/stock_costing.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

class Manufacturing : public StockPostingsTest {
 protected:
  json manufacture(const std::string& finished, int64_t milli, json extra = json::object()) {
    return ok("create_manufacturing_entry", {{"input", production(finished, milli, extra)}});
  }
  std::string refused(const std::string& finished, int64_t milli, json extra = json::object()) {
    return err("create_manufacturing_entry", {{"input", production(finished, milli, extra)}});
  }

  // The item's stock as the costing engine values it today.
  ItemCostSummary valued(const std::string& item, ValuationMethod method) {
    const auto opening = company_db().query_one(
        "SELECT opening_qty_milli, opening_value_paise FROM items WHERE id = ?1", {item},
        [](const db::Row& r) -> Result<std::pair<int64_t, int64_t>> { return std::pair(TRY(r.i64(0)), TRY(r.i64(1))); });
    EXPECT_TRUE(opening.has_value());
    auto summary = cost_item_movements(conn, item, "2025-03-31",
                                       {method, Quantity(opening->first), Money(opening->second), std::nullopt});
    EXPECT_TRUE(summary.has_value()) << summary.error().debug();
    return *summary;
  }
};

TEST_F(Manufacturing, ConsumptionCostAndRateFollowTheRoundingRules) {
  struct Part {
    int64_t per_unit, unit_cost, opening_milli;
  };
  struct Consumed {
    size_t part;
    int64_t quantity, cost;
  };
  struct Case {
    const char* name;
    std::vector<Part> parts;
    int64_t produce;
    std::vector<Consumed> consumed;  // in BOM order; a skipped part is absent
    int64_t total, rate, stored_amount;
    bool estimated = false;
    bool allow_negative = false;
  } cases[] = {
      // 6000 × 1050 → 6300; 1500 × 333 = 499.5 → 500; rate 6800000 ÷ 3000 =
      // 2266.67 → 2266; the line stores 3000 × 2266 = 6798, two paise short.
      {"two parts, three units", {{2000, 1050, 100000}, {500, 333, 100000}}, 3000,
       {{0, 6000, 6300}, {1, 1500, 500}}, 6800, 2266, 6798},
      {"a quarter part per unit, half a paisa rounds up", {{250, 1050, 10000}}, 1000, {{0, 250, 263}}, 263, 263, 263},
      // 1 × 500 ÷ 1000 = 0: the first part is skipped; 1 × 2000 ÷ 1000 = 2.
      {"one thousandth skips the part that rounds to nothing", {{500, 1050, 10000}, {2000, 333, 10000}}, 1,
       {{1, 2, 1}}, 1, 1000, 1},
      // 7000 × 333 ÷ 1000 = 2331 costing 233.1 → 233; rate 33.28 → 33; the
      // line stores 7000 × 33 = 231: the loss grows with the quantity.
      {"the rate's truncation loses more on a larger run", {{333, 100, 100000}}, 7000, {{0, 2331, 233}}, 233, 33, 231},
      {"a part with no stock or history costs nothing and is an estimate", {{1000, 0, 0}}, 2000, {{0, 2000, 0}}, 0, 0,
       0, true, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    allow_negative_stock(c.allow_negative);
    std::vector<std::string> parts;
    std::vector<std::pair<std::string, int64_t>> bom;
    for (const Part& p : c.parts) {
      parts.push_back(stock_item("Part " + std::to_string(n) + "." + std::to_string(parts.size()), p.opening_milli,
                                 p.unit_cost));
      bom.emplace_back(parts.back(), p.per_unit);
    }
    const std::string finished = stock_item("Product " + std::to_string(n));
    save_bom(finished, bom);

    const json r = manufacture(finished, c.produce);
    json consumed = json::array(), expected = json::array(), movements = json::array(), expected_moves = json::array();
    for (const json& cc : r["components_consumed"])
      consumed.push_back({cc["item_id"], cc["quantity_scaled"], cc["cost_paise"], cc["has_estimated_cost"]});
    for (const Consumed& e : c.consumed) {
      expected.push_back({parts[e.part], e.quantity, e.cost, c.estimated});
      expected_moves.push_back({parts[e.part], "CONSUMPTION_OUT", e.quantity});
    }
    expected_moves.push_back({finished, "PRODUCTION_IN", c.produce});
    for (const json& m : r["movements"]) movements.push_back({m["item_id"], m["movement_type"], m["quantity_scaled"]});
    EXPECT_EQ(consumed, expected);
    EXPECT_EQ(movements, expected_moves);
    EXPECT_EQ(r["quantity_produced_scaled"], c.produce);
    EXPECT_EQ(r["total_component_cost_paise"], c.total);
    EXPECT_EQ(r["has_estimated_cost_movements"], c.estimated);
    ASSERT_EQ(r["inventory_lines"].size(), 1u);
    const json& line = r["inventory_lines"][0];
    EXPECT_EQ(line["item_id"], finished);
    EXPECT_EQ(line["quantity_scaled"], c.produce);
    EXPECT_EQ(line["rate_paise"], c.rate);
    EXPECT_EQ(line["amount_paise"], c.stored_amount);
  }
}

TEST_F(Manufacturing, TheResultIsTheVoucherFollowedByTheRunAndConsumesInBomOrder) {
  const std::string a = stock_item("Flour", 100000, 40), b = stock_item("Sugar", 100000, 90);
  const std::string cake = stock_item("Cake");
  save_bom(cake, {{b, 200}, {a, 500}});  // B before A: kept, not sorted
  const Reply reply = app.call("create_manufacturing_entry",
                               with_company({{"input", production(cake, 2000, {{"narration", "batch 7"}})}}));
  ASSERT_TRUE(reply.ok) << reply.body;
  // The voucher's members first, then the run's four, in this order.
  const std::string& body = reply.body;
  size_t at = 0;
  for (const char* key : {"\"id\"", "\"voucher_number\"", "\"movements\"", "\"quantity_produced_scaled\"",
                          "\"total_component_cost_paise\"", "\"components_consumed\"",
                          "\"has_estimated_cost_movements\""}) {
    const size_t next = body.find(key, at);
    ASSERT_NE(next, std::string::npos) << key << " after " << at << " in " << body;
    at = next;
  }
  const json r = json::parse(body);
  EXPECT_EQ(r["voucher_type"], "MANUFACTURING_ENTRY");
  EXPECT_EQ(r["voucher_number"], "MFG/24-25/00001");
  EXPECT_EQ(r["narration"], "batch 7");
  EXPECT_EQ(r["entries"], json::array());
  ASSERT_EQ(r["movements"].size(), 3u);
  EXPECT_EQ(r["movements"][0]["item_id"], b);
  EXPECT_EQ(r["movements"][1]["item_id"], a);
  for (const json& m : r["movements"]) {
    EXPECT_EQ(m["godown_id"], main_godown);
    EXPECT_TRUE(m["batch_id"].is_null());
    EXPECT_TRUE(m["reference"].is_null());
  }
  EXPECT_EQ(r["inventory_lines"][0]["godown_id"], main_godown);
  EXPECT_EQ(r["components_consumed"][0]["item_id"], b);  // 400 × 90 → 36
  EXPECT_EQ(r["total_component_cost_paise"], 36 + 40);   // + 1000 × 40 → 40
  EXPECT_EQ(manufacture(cake, 1000)["voucher_number"], "MFG/24-25/00002");
}

TEST_F(Manufacturing, RefusalsComeInTheirOrderAndWriteNothing) {
  const std::string bolt = stock_item("Bolt");  // no stock, no history
  const std::string plate = stock_item("Plate", 100000, 500);
  const std::string frame = stock_item("Frame"), shelf = stock_item("Shelf"), bare = stock_item("Bare");
  const std::string lamp = stock_item("Lamp"), huge = stock_item("Huge");
  save_bom(frame, {{plate, 1000}, {bolt, 2000}});
  save_bom(shelf, {{plate, 500}});
  save_bom(lamp, {{plate, 1000}});
  save_bom(huge, {{plate, 4'000'000'000'000'000'000}});
  ok("set_bom_status", {{"finishedItemId", lamp}, {"status", "INACTIVE"}});
  // The bolt's only stock is in another godown: the main one still has none.
  ok("create_stock_adjustment", {{"input", adjustment({{"item_id", bolt}, {"godown_id", add_godown("Yard")}})}});
  app.exec("INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, is_closed, created_at)"
           " VALUES ('closed-year', ?1, '2023-04-01', '2024-03-31', 0, 1, ?2)",
           {company_id, now_rfc3339()});
  const json closed = {{"financial_year_id", "closed-year"}, {"voucher_date", "2024-01-10"}};
  struct Case {
    std::string item;
    int64_t milli;
    json extra;
    std::string text;
  } cases[] = {
      {bare, 0, {{"financial_year_id", foreign_year()}}, "Financial year not found"},
      {bare, 0, json::object(), "Quantity to produce must be positive"},
      {frame, -1000, json::object(), "Quantity to produce must be positive"},
      {bare, 1000, json::object(), "No BOM defined for this finished item"},
      {lamp, 1000, closed, "This item's BOM is inactive"},
      {shelf, 1, closed, "Requested quantity is too small to consume any whole component unit"},
      {huge, 4'000'000'000'000'000'000, json::object(), "Manufacturing figures are too large"},
      {shelf, 1000, closed, "Cannot post a voucher into a closed financial year"},
      {frame, 1000, json::object(),
       "Insufficient stock for Bolt in Main Location. Available: 0 PCS. Requested: 2 PCS. Shortage: 2 PCS."},
  };
  const int64_t before = written_rows();
  for (const Case& c : cases) EXPECT_EQ(refused(c.item, c.milli, c.extra), c.text) << c.text;
  EXPECT_EQ(written_rows(), before);
}

TEST_F(Manufacturing, ReactivatingAnInactiveBomLetsTheSameEntryPass) {
  const std::string plate = stock_item("Plate", 100000, 500), lamp = stock_item("Lamp");
  save_bom(lamp, {{plate, 1000}});
  ok("set_bom_status", {{"finishedItemId", lamp}, {"status", "INACTIVE"}});
  EXPECT_EQ(refused(lamp, 1000), "This item's BOM is inactive");
  ok("set_bom_status", {{"finishedItemId", lamp}, {"status", "ACTIVE"}});
  EXPECT_EQ(manufacture(lamp, 1000)["total_component_cost_paise"], 500);
}

// The valuation of the finished item is the stored line amount, under either
// method, and each component's stock value drops by what the entry took.
TEST_F(Manufacturing, TheCostingEngineValuesTheProductAtItsStoredLineAmount) {
  const std::string a = stock_item("Resin", 100000, 1050), b = stock_item("Hardener", 100000, 333);
  const std::string glue = stock_item("Glue");
  save_bom(glue, {{a, 2000}, {b, 500}});
  const json r = manufacture(glue, 3000);
  ASSERT_EQ(r["total_component_cost_paise"], 6800);
  for (ValuationMethod method : {ValuationMethod::WeightedAverage, ValuationMethod::Fifo}) {
    const ItemCostSummary product = valued(glue, method);
    EXPECT_EQ(product.closing_quantity_scaled, Quantity(3000));
    EXPECT_EQ(product.closing_value_paise, Money(6798));  // the line amount, not the 6800 consumed
    EXPECT_FALSE(product.has_estimated_cost_movements);
    EXPECT_EQ(valued(a, method).closing_value_paise, Money(105000 - 6300));
    EXPECT_EQ(valued(a, method).closing_quantity_scaled, Quantity(100000 - 6000));
    // The replay takes 1500 × 33300 ÷ 100000 = 499.5 truncated, where the
    // entry's cost rounded the same half paisa up to 500.
    EXPECT_EQ(valued(b, method).closing_value_paise, Money(33300 - 499));
  }
}

TEST_F(Manufacturing, OnlyRolesThatCreateItemsMayManufacture) {
  expect_permission_refusals({{"create_manufacturing_entry", "ITEMS", "CREATE", Scope::Company,
                               company_args({{"input", production("f", 1000)}})}},
                             company_with_file);
  app.log_in(owner_id);  // the check above signed in users of its own books
  const std::string plate = stock_item("Plate", 100000, 500), lamp = stock_item("Lamp");
  save_bom(lamp, {{plate, 1000}});
  log_in_new_user("sam", "SALES_USER");
  EXPECT_EQ(refused(lamp, 1000), "You do not have permission to CREATE ITEMS.");
}

}  // namespace
}  // namespace korva::testing
