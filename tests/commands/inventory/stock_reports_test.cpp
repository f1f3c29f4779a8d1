// The stock reports through the dispatcher: valuation and cost of goods sold
// (exact rows, the item set and its order, the method echoed, zero rows left
// out, the method refusal), the expiry, ageing and reorder edges, the expiry
// refusals, the stock summary the reorder report stands on, and a randomized
// cross-check of valuation and cost of goods sold against a plain replay
// written here. The movements are planted as rows so that every date, status,
// batch and line amount is the test's to choose.
#include "commands/inventory/stock_reports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <tuple>

#include "codec/field_codec.h"
#include "core/date.h"
#include "engine/engine_fixture.h"
#include "reports/stock_reports.h"
#include "reports/stock_summary.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

constexpr const char* kMethodText = "Valuation method must be one of: FIFO, WEIGHTED_AVERAGE";

class StockReports : public EngineTest {
 protected:
  // A stock item counted in PCS with its opening stock.
  std::string stock_item(const std::string& name, int64_t opening_qty = 0, int64_t opening_value = 0,
                         json extra = json::object()) {
    json in = {{"unit_id", unit_id("PCS")}, {"track_inventory", true}, {"opening_qty_milli", opening_qty}};
    in.update(extra);
    const std::string id = create_item(name, in)["id"];
    exec("UPDATE items SET opening_value_paise = ?1 WHERE id = ?2", {opening_value, id});
    return id;
  }

  struct Move {
    std::string type;
    int64_t qty;
    std::string date = "2024-05-10";
    std::optional<int64_t> line_amount;  // the movement's own inventory line
    std::string status = "POSTED";
    std::optional<std::string> batch;
    std::optional<std::string> godown;
    std::string created_at = "2024-05-10T10:00:00Z";
  };

  // One movement on a voucher of its own.
  void move(const std::string& item, const Move& m) {
    const std::string voucher = add_voucher("STOCK_JOURNAL", new_uuid_v4(), m.date, m.status);
    std::optional<std::string> line;
    if (m.line_amount) {
      line = new_uuid_v4();
      exec("INSERT INTO voucher_inventory_lines (id, voucher_id, item_id, quantity_scaled, rate_paise, amount_paise,"
           " line_order) VALUES (?1, ?2, ?3, ?4, 0, ?5, 0)",
           {*line, voucher, item, m.qty, *m.line_amount});
    }
    exec("INSERT INTO inventory_movements (id, voucher_id, item_id, movement_type, quantity_scaled, movement_date,"
         " created_at, batch_id, godown_id, inventory_line_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
         {new_uuid_v4(), voucher, item, m.type, m.qty, m.date, m.created_at, m.batch, m.godown, line});
  }

  std::string batch(const std::string& item, const std::string& number, const std::optional<std::string>& expiry,
                    int64_t opening = 0, const std::string& status = "ACTIVE") {
    const std::string id = new_uuid_v4();
    exec("INSERT INTO item_batches (id, company_id, item_id, batch_number, expiry_date, opening_qty_milli, status,"
         " created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
         {id, company_id, item, number, expiry, opening, status, now_rfc3339()});
    return id;
  }

  // The reply's exact text.
  std::string body(std::string_view command, json args) {
    Reply r = app.call(command, with_company(std::move(args)));
    EXPECT_TRUE(r.ok) << r.body;
    return r.body;
  }

  json valuation(const std::string& method, const std::string& as_of = "2025-03-31") {
    return ok("get_stock_valuation_report", {{"method", method}, {"asOfDate", as_of}});
  }
  json cogs(const std::string& method, const std::string& from, const std::string& to) {
    return ok("get_cogs_report", {{"method", method}, {"fromDate", from}, {"toDate", to}});
  }
};

ojson valuation_row(const std::string& id, const std::string& name, int64_t qty, int64_t value, int64_t average,
                    const std::string& method, bool estimated = false, bool negative = false) {
  return {{"item_id", id},
          {"item_name", name},
          {"unit_code", "PCS"},
          {"quantity_on_hand_scaled", qty},
          {"valuation_paise", value},
          {"average_cost_paise_per_unit", average},
          {"method", method},
          {"has_estimated_cost_movements", estimated},
          {"has_negative_stock_movements", negative}};
}

// ---- valuation and cost of goods sold ----

TEST_F(StockReports, ValuationListsEveryStockItemByNameIgnoringCase) {
  // Banana: 10 units for 1000 paise, 3 sold. apple: 3 units bought for 100.
  const std::string banana = stock_item("Banana", 10000, 1000);
  const std::string apple = stock_item("apple");
  move(banana, {.type = "SALE_OUT", .qty = 3000});
  move(apple, {.type = "PURCHASE_IN", .qty = 3000, .line_amount = 100});
  // An inactive item still holds its stock; never listed: a service, not tracked.
  const std::string cherry = stock_item("Cherry", 5000, 500);
  exec("UPDATE items SET status = 'INACTIVE' WHERE id = ?1", {cherry});
  exec("UPDATE items SET item_type = 'SERVICE' WHERE id = ?1", {stock_item("Delivery", 5000, 500)});
  create_item("Apricot", {{"unit_id", unit_id("PCS")}, {"opening_qty_milli", 5000}});

  for (const std::string method : {"FIFO", "WEIGHTED_AVERAGE"}) {
    SCOPED_TRACE(method);
    const ojson expected = {valuation_row(apple, "apple", 3000, 100, 33, method),
                            valuation_row(banana, "Banana", 7000, 700, 100, method),
                            valuation_row(cherry, "Cherry", 5000, 500, 100, method),
                            valuation_row(pen, "Pen", 0, 0, 0, method)};
    EXPECT_EQ(body("get_stock_valuation_report", {{"method", method}, {"asOfDate", "2025-03-31"}}),
              expected.dump());
  }
}

TEST_F(StockReports, ValuationReplaysOnlyUpToTheAsOfDateAndCarriesTheFlags) {
  // An estimated receipt (no line, nothing in stock) and a sale that runs short.
  move(pen, {.type = "ADJUSTMENT_IN", .qty = 2000, .date = "2024-05-01"});
  move(pen, {.type = "PURCHASE_IN", .qty = 2000, .date = "2024-05-02", .line_amount = 500});
  move(pen, {.type = "SALE_OUT", .qty = 5000, .date = "2024-05-03"});
  move(pen, {.type = "PURCHASE_IN", .qty = 1000, .date = "2024-05-04", .line_amount = 300});

  EXPECT_EQ(valuation("WEIGHTED_AVERAGE", "2024-05-02")[0],
            json(valuation_row(pen, "Pen", 4000, 500, 125, "WEIGHTED_AVERAGE", true, false)));
  EXPECT_EQ(valuation("WEIGHTED_AVERAGE", "2024-05-04")[0],
            json(valuation_row(pen, "Pen", 0, 300, 0, "WEIGHTED_AVERAGE", true, true)));
  // FIFO carried the sale's shortage of 1000 and the last purchase filled it.
  EXPECT_EQ(valuation("FIFO", "2024-05-04")[0], json(valuation_row(pen, "Pen", 0, 0, 0, "FIFO", true, true)));
}

TEST_F(StockReports, CogsCountsSalesInTheWindowAndLeavesOutItemsWithNone) {
  const std::string apple = stock_item("apple", 10000, 1000);
  const std::string banana = stock_item("Banana", 10000, 2000);
  stock_item("Cherry", 10000, 2000);  // sells nothing: no row
  move(apple, {.type = "SALE_OUT", .qty = 1000, .date = "2024-05-31"});  // before the window: consumed, not counted
  move(apple, {.type = "SALE_OUT", .qty = 1000, .date = "2024-06-01"});  // on the from-date
  move(apple, {.type = "SALE_OUT", .qty = 2000, .date = "2024-06-30"});  // on the to-date
  move(apple, {.type = "SALE_OUT", .qty = 4000, .date = "2024-07-01"});  // after: not replayed at all
  move(banana, {.type = "CONSUMPTION_OUT", .qty = 1000, .date = "2024-06-10"});  // not a sale
  move(banana, {.type = "SALE_OUT", .qty = 20000, .date = "2024-06-10"});        // runs short
  move(pen, {.type = "SALE_OUT", .qty = 1000, .date = "2024-06-10", .status = "DRAFT"});

  for (const std::string method : {"FIFO", "WEIGHTED_AVERAGE"}) {
    SCOPED_TRACE(method);
    const ojson expected = {
        {{"item_id", apple}, {"item_name", "apple"}, {"cogs_paise", 300}, {"method", method},
         {"has_estimated_cost_movements", false}, {"has_negative_stock_movements", false}},
        // Short by 11 units: the average takes what is left (1800); FIFO
        // carries the shortage at the last known cost, 0.20 a unit.
        {{"item_id", banana}, {"item_name", "Banana"}, {"cogs_paise", method == "FIFO" ? 4000 : 1800}, {"method", method},
         {"has_estimated_cost_movements", false}, {"has_negative_stock_movements", true}}};
    EXPECT_EQ(body("get_cogs_report", {{"method", method}, {"fromDate", "2024-06-01"}, {"toDate", "2024-06-30"}}),
              expected.dump());
  }
  // A from-date after the to-date is no error, only no rows.
  EXPECT_EQ(cogs("FIFO", "2024-07-01", "2024-06-30"), json::array());
}

TEST_F(StockReports, AnyOtherMethodIsRefusedOnceTheCompanyIsOpen) {
  for (const char* method : {"fifo", " FIFO", "", "Weighted_Average", "AVERAGE"}) {
    SCOPED_TRACE(method);
    EXPECT_EQ(err("get_stock_valuation_report", {{"method", method}, {"asOfDate", "2025-03-31"}}), kMethodText);
    EXPECT_EQ(err("get_cogs_report", {{"method", method}, {"fromDate", "2024-04-01"}, {"toDate", "2025-03-31"}}),
              kMethodText);
  }
  // The company comes first.
  EXPECT_EQ(app.err("get_stock_valuation_report", {{"companyId", "nope"}, {"method", "fifo"}, {"asOfDate", "x"}}),
            "Company nope not found");
}

TEST_F(StockReports, FiguresBeyond64BitsAreRefused) {
  exec("UPDATE items SET opening_qty_milli = 1, opening_value_paise = ?1 WHERE id = ?2", {INT64_MAX, pen});
  // Average cost per unit: value × 1000 ÷ 1 thousandth.
  EXPECT_EQ(err("get_stock_valuation_report", {{"method", "FIFO"}, {"asOfDate", "2025-03-31"}}),
            "Stock value is too large to report");
}

// ---- expiry, ageing and reorder ----

TEST_F(StockReports, BucketEdgesOfExpiryAndAgeing) {
  // For each case: a batch expiring `days` after the as-of date, and a
  // receipt `days` before it (a negative age is a receipt dated after it).
  struct Case {
    int days;
    const char* expiry_bucket;
    const char* ageing_bucket;
  };
  const Case cases[] = {
      {-1, "EXPIRED", "0-30"},         {0, "EXPIRING_30", "0-30"},   {30, "EXPIRING_30", "0-30"},
      {31, "EXPIRING_60", "31-60"},    {60, "EXPIRING_60", "31-60"}, {61, "EXPIRING_90", "61-90"},
      {90, "EXPIRING_90", "61-90"},    {91, "OK", "91-180"},         {180, "OK", "91-180"},
      {181, "OK", "180+"},             {400, "OK", "180+"},
  };
  const Date as_of = *Date::parse("2024-06-15");
  std::map<std::string, const Case*> by_item;
  for (const Case& c : cases) {
    const std::string item = stock_item("Case " + std::to_string(c.days));
    by_item[item] = &c;
    const std::string lot = batch(item, "B", as_of.plus_days(c.days)->to_string());
    const std::string received = as_of.plus_days(-c.days)->to_string();
    move(item, {.type = "PURCHASE_IN", .qty = 1000, .date = received, .batch = lot});
    // Outbound movements never reach the ageing report.
    move(item, {.type = "SALE_OUT", .qty = 500, .date = received, .batch = lot});
  }
  const json expiry = ok("get_expiry_report", {{"asOfDate", "2024-06-15"}});
  const json ageing = ok("get_stock_ageing_report", {{"asOfDate", "2024-06-15"}});
  ASSERT_EQ(expiry.size(), std::size(cases));
  ASSERT_EQ(ageing.size(), std::size(cases));
  for (const json& row : expiry) {
    SCOPED_TRACE(row.dump());
    EXPECT_EQ(row["bucket"], by_item.at(row["item_id"].get<std::string>())->expiry_bucket);
    EXPECT_EQ(row["closing_qty_scaled"], 500);
  }
  for (const json& row : ageing) {
    SCOPED_TRACE(row.dump());
    EXPECT_EQ(row["bucket"], by_item.at(row["item_id"].get<std::string>())->ageing_bucket);
    EXPECT_EQ(row["quantity_scaled"], 1000);
  }
}

TEST_F(StockReports, ExpiryRowsInBatchOrderWithTheirClosingQuantities) {
  const std::string zinc = stock_item("Zinc");
  const std::string alum = stock_item("alum");
  exec("UPDATE items SET status = 'INACTIVE', track_inventory = 0 WHERE id = ?1", {alum});  // still listed
  const std::string z2 = batch(zinc, "Z-2", "2024-09-10", 5000);
  const std::string a1 = batch(alum, "A-1", "2024-06-01", 0);
  const std::string z1 = batch(zinc, "Z-1", "2024-07-01", -1000);
  batch(zinc, "Z-3", std::nullopt, 1000);                       // no expiry date
  batch(zinc, "Z-4", "2024-07-01", 1000, "INACTIVE");           // not active
  for (const std::string type : {"PURCHASE_IN", "SALES_RETURN_IN", "ADJUSTMENT_IN", "PRODUCTION_IN", "TRANSFER_IN"})
    move(zinc, {.type = type, .qty = 1000, .batch = z2});
  for (const std::string type :
       {"SALE_OUT", "PURCHASE_RETURN_OUT", "TRANSFER_OUT", "ADJUSTMENT_OUT", "CONSUMPTION_OUT"})
    move(zinc, {.type = type, .qty = 100, .batch = z2});
  move(zinc, {.type = "PURCHASE_IN", .qty = 9000, .status = "DRAFT", .batch = z2});
  move(zinc, {.type = "PURCHASE_IN", .qty = 9000, .status = "CANCELLED", .batch = z2});
  move(zinc, {.type = "PURCHASE_IN", .qty = 7000});  // no batch
  move(zinc, {.type = "SALE_OUT", .qty = 3000, .batch = z1});

  const ojson expected = {
      {{"batch_id", z2}, {"item_id", zinc}, {"item_name", "Zinc"}, {"batch_number", "Z-2"},
       {"expiry_date", "2024-09-10"}, {"closing_qty_scaled", 9500}, {"bucket", "EXPIRING_90"}},
      {{"batch_id", a1}, {"item_id", alum}, {"item_name", "alum"}, {"batch_number", "A-1"},
       {"expiry_date", "2024-06-01"}, {"closing_qty_scaled", 0}, {"bucket", "EXPIRED"}},
      {{"batch_id", z1}, {"item_id", zinc}, {"item_name", "Zinc"}, {"batch_number", "Z-1"},
       {"expiry_date", "2024-07-01"}, {"closing_qty_scaled", -4000}, {"bucket", "EXPIRING_30"}}};
  EXPECT_EQ(body("get_expiry_report", {{"asOfDate", "2024-06-15"}}), expected.dump());
}

TEST_F(StockReports, ExpiryRefusesDatesThatAreNotDays) {
  for (const char* as_of : {"2024-02-30", "2023-02-29", "15-06-2024", "2024-6-15", "", "2024-06-15 "}) {
    SCOPED_TRACE(as_of);
    EXPECT_EQ(err("get_expiry_report", {{"asOfDate", as_of}}), "Invalid date");
  }
  EXPECT_EQ(ok("get_expiry_report", {{"asOfDate", "2024-02-29"}}), json::array());

  batch(pen, "B0", "2024-12-31");
  batch(pen, "B1", "2024-13-01");
  batch(pen, "B2", "soon");
  EXPECT_EQ(err("get_expiry_report", {{"asOfDate", "2024-06-15"}}), "Invalid expiry date on batch B1");
  // A bad batch that is not listed is never read.
  exec("UPDATE item_batches SET status = 'INACTIVE' WHERE batch_number IN ('B1', 'B2')");
  EXPECT_EQ(ok("get_expiry_report", {{"asOfDate", "2024-06-15"}}).size(), 1u);
}

TEST_F(StockReports, AgeingSumsReceiptsPerItemAndBucketInTextOrder) {
  const std::string apple = stock_item("apple", 50000);  // the opening is not a receipt
  const std::string banana = stock_item("Banana");
  move(banana, {.type = "PURCHASE_IN", .qty = 1000, .date = "2024-06-01"});
  move(banana, {.type = "TRANSFER_IN", .qty = 2000, .date = "2024-06-10"});      // same bucket: summed
  move(banana, {.type = "PRODUCTION_IN", .qty = 4000, .date = "2023-01-01"});    // 180+
  move(banana, {.type = "SALES_RETURN_IN", .qty = 8000, .date = "2024-05-01"});  // 31-60
  move(banana, {.type = "PURCHASE_IN", .qty = 9000, .date = "2024-06-01", .status = "DRAFT"});
  for (const std::string type :
       {"SALE_OUT", "PURCHASE_RETURN_OUT", "TRANSFER_OUT", "ADJUSTMENT_OUT", "CONSUMPTION_OUT"})
    move(banana, {.type = type, .qty = 500, .date = "2024-06-01"});
  move(apple, {.type = "ADJUSTMENT_IN", .qty = 3000, .date = "2024-01-01"});  // 91-180
  move(apple, {.type = "PURCHASE_IN", .qty = 5000, .date = "not a date"});     // 0-30

  auto row = [](const std::string& id, const std::string& name, const std::string& bucket, int64_t qty) {
    return ojson{{"item_id", id}, {"item_name", name}, {"bucket", bucket}, {"quantity_scaled", qty}};
  };
  const ojson expected = {row(banana, "Banana", "0-30", 3000), row(banana, "Banana", "180+", 4000),
                          row(banana, "Banana", "31-60", 8000), row(apple, "apple", "0-30", 5000),
                          row(apple, "apple", "91-180", 3000)};
  EXPECT_EQ(body("get_stock_ageing_report", {{"asOfDate", "2024-06-15"}}), expected.dump());

  // An as-of date that cannot be read puts every receipt in "0-30".
  const ojson unread = {row(banana, "Banana", "0-30", 15000), row(apple, "apple", "0-30", 8000)};
  EXPECT_EQ(body("get_stock_ageing_report", {{"asOfDate", "15/06/2024"}}), unread.dump());
}

TEST_F(StockReports, ReorderListsItemsStrictlyBelowTheirLevel) {
  struct Case {
    const char* name;
    int64_t opening, level;
    json extra;
    bool listed;
  };
  const Case cases[] = {
      {"At the level", 5000, 5000, json::object(), false},
      {"One unit below", 4000, 5000, json::object(), true},
      {"No level", 0, -1, json::object(), false},
      {"Not tracked", 0, 5000, {{"track_inventory", false}}, false},
      {"Inactive", 0, 5000, json::object(), false},
  };
  std::map<std::string, std::string> ids;
  for (const Case& c : cases) {
    json extra = c.extra;
    if (c.level >= 0) extra["reorder_level_milli"] = c.level;
    ids[c.name] = stock_item(c.name, c.opening, 0, extra);
  }
  exec("UPDATE items SET status = 'INACTIVE' WHERE name = 'Inactive'");
  // Movements count: a purchase lifts an item over its level, only when posted.
  const std::string lifted = stock_item("Lifted", 0, 0, {{"reorder_level_milli", 2000}});
  move(lifted, {.type = "PURCHASE_IN", .qty = 2000});
  const std::string drafted = stock_item("drafted", 0, 0, {{"reorder_level_milli", 2000}});
  move(drafted, {.type = "PURCHASE_IN", .qty = 2000, .status = "DRAFT"});
  move(drafted, {.type = "SALE_OUT", .qty = 500});

  const ojson expected = {
      {{"item_id", drafted}, {"item_name", "drafted"}, {"closing_qty_scaled", -500}, {"reorder_level_milli", 2000},
       {"shortfall_scaled", 2500}},
      {{"item_id", ids["One unit below"]}, {"item_name", "One unit below"}, {"closing_qty_scaled", 4000},
       {"reorder_level_milli", 5000}, {"shortfall_scaled", 1000}}};
  EXPECT_EQ(body("get_reorder_report", json::object()), expected.dump());
}

TEST_F(StockReports, TheReadsNeedCompanyAccessOnly) {
  stock_item("Low", 0, 0, {{"reorder_level_milli", 1000}});
  log_in_new_user("sam", "SALES_USER");
  EXPECT_EQ(ok("get_reorder_report").size(), 1u);
  EXPECT_EQ(ok("get_stock_valuation_report", {{"method", "FIFO"}, {"asOfDate", "2025-03-31"}}).size(), 2u);
  EXPECT_EQ(ok("get_expiry_report", {{"asOfDate", "2025-03-31"}}), json::array());
  EXPECT_EQ(ok("get_stock_ageing_report", {{"asOfDate", "2025-03-31"}}), json::array());
  EXPECT_EQ(ok("get_cogs_report", {{"method", "FIFO"}, {"fromDate", "2024-04-01"}, {"toDate", "2025-03-31"}}),
            json::array());
  app.log_in(app.add_user({.username = "outsider", .role = "ACCOUNTANT"}));
  EXPECT_EQ(err("get_reorder_report"), "You do not have access to this company.");
}

// ---- the stock summary ----

TEST_F(StockReports, StockSummarySortsEveryMovementIntoItsColumn) {
  exec("UPDATE items SET opening_qty_milli = 10000 WHERE id = ?1", {pen});
  const std::string shop = add_godown("Shop");
  const std::vector<std::pair<std::string, int64_t>> moves = {
      {"PURCHASE_IN", 5000},  {"SALE_OUT", 2000},     {"SALES_RETURN_IN", 1000}, {"PURCHASE_RETURN_OUT", 1000},
      {"TRANSFER_IN", 3000},  {"ADJUSTMENT_OUT", 4000}, {"SOMETHING_ELSE", 7000}};
  for (const auto& [type, qty] : moves) move(pen, {.type = type, .qty = qty, .godown = main_godown});
  move(pen, {.type = "PURCHASE_IN", .qty = 9000, .status = "CANCELLED", .godown = main_godown});
  move(pen, {.type = "PRODUCTION_IN", .qty = 600, .godown = shop});
  move(pen, {.type = "CONSUMPTION_OUT", .qty = 100, .godown = shop});
  exec("UPDATE items SET track_inventory = 1, status = 'INACTIVE' WHERE id = ?1", {stock_item("Gone", 1000)});
  const std::string bare = stock_item("bare");
  // A service that tracks stock is still in the summary (not in the valuation).
  const std::string fee = stock_item("Fee", 2000);
  exec("UPDATE items SET item_type = 'SERVICE' WHERE id = ?1", {fee});

  auto rows = [&](const std::optional<std::string>& godown) {
    auto r = stock_summary_rows(conn, godown);
    EXPECT_TRUE(r) << r.error().debug();
    return codec::encode_json(r.value_or(std::vector<StockSummaryRow>{}));
  };
  auto row = [](const std::string& id, const std::string& name, std::vector<int64_t> f) {
    return ojson{{"item_id", id},           {"item_name", name},     {"opening_qty_scaled", f[0]},
                 {"purchase_in", f[1]},     {"sales_out", f[2]},     {"sales_return_in", f[3]},
                 {"purchase_return_out", f[4]}, {"adjustment_net", f[5]}, {"closing_qty_scaled", f[6]}};
  };
  EXPECT_EQ(rows(std::nullopt), ojson({row(bare, "bare", {0, 0, 0, 0, 0, 0, 0}),
                                       row(fee, "Fee", {2000, 0, 0, 0, 0, 0, 2000}),
                                       row(pen, "Pen", {10000, 5000, 2000, 1000, 1000, -500, 12500})})
                                    .dump());
  EXPECT_EQ(rows(main_godown), ojson({row(bare, "bare", {0, 0, 0, 0, 0, 0, 0}),
                                      row(fee, "Fee", {2000, 0, 0, 0, 0, 0, 2000}),
                                      row(pen, "Pen", {10000, 5000, 2000, 1000, 1000, -1000, 12000})})
                                   .dump());
  // The openings lie in the system godown only.
  EXPECT_EQ(rows(shop), ojson({row(bare, "bare", {0, 0, 0, 0, 0, 0, 0}), row(fee, "Fee", {0, 0, 0, 0, 0, 0, 0}),
                               row(pen, "Pen", {0, 0, 0, 0, 0, 500, 500})})
                            .dump());
  EXPECT_EQ(rows("no-such-godown"), ojson({row(bare, "bare", {0, 0, 0, 0, 0, 0, 0}),
                                           row(fee, "Fee", {0, 0, 0, 0, 0, 0, 0}),
                                           row(pen, "Pen", {0, 0, 0, 0, 0, 0, 0})})
                                        .dump());
}

// ---- posted through the invoices and notes, as the screens post them ----

class PostedStock : public StockReports {
 protected:
  void SetUp() override {
    StockReports::SetUp();
    app.exec("UPDATE companies SET state = 'Maharashtra' WHERE id = ?1", {company_id});
    kumar = add_ledger("Kumar Traders", "Sundry Creditors", "SUPPLIER");
    ravi = add_ledger("Ravi Stores");
  }

  static json line(const std::string& item, int64_t milli, int64_t rate) {
    return {{"item_id", item}, {"quantity_scaled", milli}, {"rate_paise", rate}};
  }
  json document(const std::string& party_key, const std::string& party, const std::string& date, json lines,
                json extra = json::object()) {
    json in = {{"financial_year_id", year_id}, {"voucher_date", date},     {party_key, party},
               {"place_of_supply", "Maharashtra"}, {"status", "POSTED"}, {"lines", std::move(lines)}};
    in.update(extra);
    return in;
  }
  // The voucher number each posting was given.
  std::string buy(const std::string& date, json lines) {
    return ok("create_purchase_invoice", {{"input", document("supplier_ledger_id", kumar, date, std::move(lines),
                                                             {{"supplier_invoice_number", "B-" + std::to_string(++bills)},
                                                              {"supplier_invoice_date", date}})}})
        ["voucher_number"];
  }
  std::string sell(const std::string& date, json lines) {
    return ok("create_sales_invoice", {{"input", document("customer_ledger_id", ravi, date, std::move(lines))}})
        ["voucher_number"];
  }
  void credit_note(const std::string& date, json lines, const std::optional<std::string>& sale) {
    json extra = json::object();
    if (sale) extra["original_invoice_reference"] = *sale;
    ok("create_credit_note", {{"input", document("customer_ledger_id", ravi, date, std::move(lines), extra)}});
  }
  void debit_note(const std::string& date, json lines, const std::optional<std::string>& purchase) {
    json extra = json::object();
    if (purchase) extra["original_invoice_reference"] = *purchase;
    ok("create_debit_note", {{"input", document("supplier_ledger_id", kumar, date, std::move(lines), extra)}});
  }

  // An item's quantity and value in the valuation report, its closing
  // quantity in the stock summary, and the dashboard's stock figure.
  std::pair<int64_t, int64_t> valued(const std::string& item, const std::string& method,
                                     const std::string& as_of = "2025-03-31") {
    for (const json& r : valuation(method, as_of))
      if (r["item_id"] == item) return {r["quantity_on_hand_scaled"], r["valuation_paise"]};
    ADD_FAILURE() << "no valuation row for " << item;
    return {};
  }
  int64_t on_hand(const std::string& item) {
    for (const json& r : ok("get_stock_summary", {{"godownId", nullptr}}))
      if (r["item_id"] == item) return r["closing_qty_scaled"];
    ADD_FAILURE() << "no summary row for " << item;
    return 0;
  }
  int64_t dashboard_stock() {
    return ok("get_dashboard_summary", {{"fromDate", "2024-04-01"}, {"toDate", "2025-03-31"}})["stock_value_paise"];
  }
  // The register's rows of the item as "in rate value".
  std::vector<std::string> register_rows(const std::string& item) {
    std::vector<std::string> out;
    const json report = ok("get_stock_movement_report", {{"itemId", item}});
    for (const json& r : report["rows"])
      out.push_back(std::to_string(r["in_qty"].get<int64_t>()) + " " + r["rate_paise"].dump() + " " +
                    r["value_paise"].dump());
    return out;
  }

  std::string kumar, ravi;
  int bills = 0;
};

TEST_F(PostedStock, AnItemOnSeveralLinesOfOneVoucherIsValuedAtEachLine) {
  // Fault this guards: each movement took the amount of one line of its
  // voucher, so 10 at 1.00 and 10 at 3.00 on one purchase (books: 40.00)
  // were stock worth 20.00, in every report that values stock.
  const std::string fitting = create_item("Fitting", {{"item_type", "SERVICE"}, {"unit_id", unit_id("PCS")}})["id"];
  struct Case {
    const char* name;
    std::vector<std::tuple<int, int64_t, int64_t>> lines;  // item (0 or 1, 2 the service), quantity, rate
    int64_t qty[2], value[2];
    std::vector<std::string> first_register;  // the first item's rows
  };
  const Case cases[] = {
      {"two lines", {{0, 10000, 100}, {0, 10000, 300}}, {20000, 0}, {4000, 0},
       {"10000 100 1000", "10000 300 3000"}},
      {"three lines", {{0, 5000, 200}, {0, 5000, 400}, {0, 10000, 100}}, {20000, 0}, {4000, 0},
       {"5000 200 1000", "5000 400 2000", "10000 100 1000"}},
      {"a mixed voucher", {{0, 10000, 100}, {1, 4000, 500}, {2, 1000, 9900}, {1, 1000, 700}, {0, 10000, 300}},
       {20000, 5000}, {4000, 2700}, {"10000 100 1000", "10000 300 3000"}},
  };
  int64_t total = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string items[] = {stock_item(std::string(c.name) + " A"), stock_item(std::string(c.name) + " B"),
                                 fitting};
    json lines = json::array();
    for (const auto& [item, qty, rate] : c.lines) lines.push_back(line(items[item], qty, rate));
    buy("2024-05-01", lines);
    for (int i = 0; i < 2; ++i)
      for (const std::string method : {"WEIGHTED_AVERAGE", "FIFO"}) {
        SCOPED_TRACE(method + " item " + std::to_string(i));
        EXPECT_EQ(valued(items[i], method), std::pair(c.qty[i], c.value[i]));
        EXPECT_EQ(on_hand(items[i]), c.qty[i]);
      }
    EXPECT_EQ(register_rows(items[0]), c.first_register);
    total += c.value[0] + c.value[1];
  }
  EXPECT_EQ(dashboard_stock(), total);
}

TEST_F(PostedStock, ReturnsComeBackAndGoBackAtCostNotAtTheirPrice) {
  // 10 bought at 1.00, 10 at 3.00, 10 sold at 5.00; the customer returns 5
  // (credited at 5.00), then 5 go back to the supplier (debited at 3.20).
  // Average: the sale took 20.00; the 5 return at 2.00 and the 5 leave at
  // 3.00. FIFO: the sale took the 1.00 layer; the 5 return at 1.00 and the 5
  // leave from the 3.00 purchase's layer.
  struct Case {
    const char* name;
    bool names_invoices;
    std::map<std::string, std::pair<int64_t, int64_t>> after_credit, after_debit;  // method -> quantity, value
  };
  const Case cases[] = {
      {"notes naming their invoices", true,
       {{"WEIGHTED_AVERAGE", {15000, 3000}}, {"FIFO", {15000, 3500}}},
       {{"WEIGHTED_AVERAGE", {10000, 1500}}, {"FIFO", {10000, 2000}}}},
      // Without the invoice: the return at the average cost held (2.00 and
      // 3.00), the purchase return at the stock's own cost.
      {"notes naming nothing", false,
       {{"WEIGHTED_AVERAGE", {15000, 3000}}, {"FIFO", {15000, 4500}}},
       {{"WEIGHTED_AVERAGE", {10000, 2000}}, {"FIFO", {10000, 3000}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string item = stock_item(c.name);
    buy("2024-06-01", {line(item, 10000, 100)});
    const std::string dear = buy("2024-06-02", {line(item, 10000, 300)});
    const std::string sale = sell("2024-06-03", {line(item, 10000, 500)});
    credit_note("2024-06-04", {line(item, 5000, 500)}, c.names_invoices ? std::optional(sale) : std::nullopt);
    for (const auto& [method, expected] : c.after_credit) {
      SCOPED_TRACE(method);
      EXPECT_EQ(valued(item, method, "2024-06-04"), expected);
    }
    debit_note("2024-06-05", {line(item, 5000, 320)}, c.names_invoices ? std::optional(dear) : std::nullopt);
    for (const auto& [method, expected] : c.after_debit) {
      SCOPED_TRACE(method);
      EXPECT_EQ(valued(item, method, "2024-06-05"), expected);
      EXPECT_EQ(on_hand(item), expected.first);
    }
  }
}

TEST_F(PostedStock, AReturnedSaleComesOffTheCostOfGoodsSold) {
  // Fault this guards: the revenue took the credit note off but the cost of
  // goods sold kept the whole sale, so a returned sale showed as a loss.
  // 10 bought at 1.00, 10 sold at 5.00, 4 come back on a credit note at
  // their cost of 1.00 each: June's cost is 6.00 and its revenue 30.00.
  const std::string item = stock_item("Kettle");
  buy("2024-06-01", {line(item, 10000, 100)});
  const std::string sale = sell("2024-06-03", {line(item, 10000, 500)});
  credit_note("2024-06-04", {line(item, 4000, 500)}, sale);
  struct Case {
    const char* from;
    const char* to;
    int64_t cogs, revenue;
  };
  const Case cases[] = {
      {"2024-06-01", "2024-06-30", 600, 3000},
      {"2024-06-04", "2024-06-30", -400, -2000},  // the return alone, its sale in an earlier window
      {"2024-06-01", "2024-06-03", 1000, 5000},   // the sale before its return
  };
  for (const std::string method : {"WEIGHTED_AVERAGE", "FIFO"})
    for (const Case& c : cases) {
      SCOPED_TRACE(method + " " + c.from + ".." + c.to);
      EXPECT_EQ(cogs(method, c.from, c.to),
                json::array({{{"item_id", item}, {"item_name", "Kettle"}, {"cogs_paise", c.cogs}, {"method", method},
                              {"has_estimated_cost_movements", false}, {"has_negative_stock_movements", false}}}));
      const json profit = ok("get_profitability_report", {{"method", method}, {"fromDate", c.from}, {"toDate", c.to}});
      EXPECT_EQ(profit["revenue_paise"], c.revenue);
      EXPECT_EQ(profit["cogs_paise"], c.cogs);
      EXPECT_EQ(profit["gross_profit_paise"], c.revenue - c.cogs);
    }
}

TEST_F(PostedStock, GoodsOnAReceiptNoteAreValuedAtTheNotesRate) {
  // Fault this guards: a receipt note has no invoice line, so its goods were
  // valued at the running average, which is nothing when nothing is held:
  // 15 units worth 45.00 stood in the books at 0.00, invoiced or not.
  const std::string item = stock_item("Drum");
  const json note = ok("create_receipt_note",
                       {{"input",
                         {{"financial_year_id", year_id},
                          {"receipt_date", "2024-06-01"},
                          {"supplier_ledger_id", kumar},
                          {"lines", {line(item, 10000, 250), line(item, 5000, 400)}}}}});
  auto check = [&](const std::string& as_of) {
    for (const std::string method : {"WEIGHTED_AVERAGE", "FIFO"}) {
      SCOPED_TRACE(method + " as of " + as_of);
      EXPECT_EQ(valued(item, method, as_of), (std::pair<int64_t, int64_t>(15000, 4500)));
      for (const json& r : valuation(method, as_of))
        if (r["item_id"] == item) {
          EXPECT_EQ(r["has_estimated_cost_movements"], false);
        }
    }
  };
  check("2024-06-01");
  ok("convert_receipt_note_to_purchase_invoice", {{"id", note["id"]},
                                                  {"supplierInvoiceNumber", "K-77"},
                                                  {"supplierInvoiceDate", "2024-06-02"},
                                                  {"invoiceStatus", "POSTED"}});
  check("2024-06-02");
  // A sale then costs the goods at what they were bought for: the first
  // line's 10 under FIFO, the average of both otherwise.
  sell("2024-06-03", {line(item, 10000, 900)});
  EXPECT_EQ(cogs("FIFO", "2024-06-01", "2024-06-30")[0]["cogs_paise"], 2500);
  EXPECT_EQ(cogs("WEIGHTED_AVERAGE", "2024-06-01", "2024-06-30")[0]["cogs_paise"], 3000);
}

TEST_F(PostedStock, AShortageIsStockOnHandAndTheNextReceiptFillsIt) {
  // Fault this guards: FIFO forgot what it could not take, so after 3 taken
  // out of 2 and 4 bought it valued 4 units where 3 were on hand.
  ok("set_allow_negative_stock", {{"allow", true}});
  const std::string item = stock_item("Ink");
  buy("2024-07-01", {line(item, 2000, 100)});
  ok("create_stock_adjustment", {{"input",
                                  {{"financial_year_id", year_id}, {"voucher_date", "2024-07-02"}, {"item_id", item},
                                   {"quantity_scaled", 3000}, {"mode", "DECREASE"}, {"reason", "breakage"}}}});
  buy("2024-07-03", {line(item, 4000, 200)});
  struct Case {
    const char* as_of;
    std::string method;
    std::pair<int64_t, int64_t> expected;
  };
  const Case cases[] = {
      // Short by 1: FIFO carries it at the last cost, 1.00; the average has no value left.
      {"2024-07-02", "FIFO", {-1000, -100}},
      {"2024-07-02", "WEIGHTED_AVERAGE", {-1000, 0}},
      // The receipt of 4 at 2.00 fills the shortage first: 3 left at 2.00.
      {"2024-07-03", "FIFO", {3000, 600}},
      {"2024-07-03", "WEIGHTED_AVERAGE", {3000, 800}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.as_of) + " " + c.method);
    EXPECT_EQ(valued(item, c.method, c.as_of), c.expected);
  }
  EXPECT_EQ(on_hand(item), 3000);
}

TEST_F(PostedStock, TheStatementsCarryOpeningAndClosingStock) {
  // Fault this guards: the profit and loss took every purchase as a cost and
  // the balance sheet held no stock, so a month that bought 10 and sold 4
  // showed a loss of 400.00 and the 6 still held were nowhere.
  const std::string item = stock_item("Lamp");
  buy("2024-05-05", {line(item, 10000, 10000)});   // 1,000.00 + 180.00 tax
  sell("2024-05-20", {line(item, 4000, 15000)});   // 600.00 + 108.00 tax
  auto pl = [&](const std::string& from, const std::string& to) {
    const json r = ok("get_profit_and_loss", {{"fromDate", from}, {"toDate", to}});
    return std::vector<int64_t>{r["income_paise"], r["expense_paise"], r["opening_stock_paise"],
                                r["closing_stock_paise"], r["profit_or_loss_paise"]};
  };
  struct Case {
    const char* from;
    const char* to;
    std::vector<int64_t> expected;  // income, expense, opening stock, closing stock, result
  };
  const Case cases[] = {
      {"2024-05-01", "2024-05-31", {60000, 100000, 0, 60000, 20000}},  // 4 sold at a margin of 50.00
      {"2024-06-01", "2024-06-30", {0, 0, 60000, 60000, 0}},            // nothing moved: no result
      {"2024-05-10", "2024-05-31", {60000, 0, 100000, 60000, 20000}},  // the opening holds the purchase
      {"2024-04-01", "2025-03-31", {60000, 100000, 0, 60000, 20000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + ".." + c.to);
    EXPECT_EQ(pl(c.from, c.to), c.expected);
  }
  EXPECT_EQ(err("get_profit_and_loss", {{"fromDate", "May"}, {"toDate", "2024-05-31"}}), "Invalid date");

  // The balance sheet holds the closing stock the valuation report gives,
  // and still balances.
  const json bs = ok("get_balance_sheet", {{"asOfDate", "2024-05-31"}, {"periodFromDate", "2024-04-01"}});
  const json stock_line = {{"ledger_id", ""}, {"ledger_name", "Closing Stock"}, {"balance_paise", 60000},
                           {"group_name", "Current Assets"}, {"is_abnormal_balance", false}};
  EXPECT_EQ(bs["assets"].back(), stock_line);
  EXPECT_EQ(valued(item, "WEIGHTED_AVERAGE", "2024-05-31"), (std::pair<int64_t, int64_t>(6000, 60000)));
  EXPECT_EQ(bs["total_assets_paise"], 70800 + 60000);  // the customer and the stock
  EXPECT_EQ(bs["current_period_result_paise"], 20000);
  EXPECT_EQ(bs["balance_difference_paise"], 0);
  EXPECT_TRUE(bs["is_balanced"]);
  // Before the purchase there is no stock and no stock line.
  const json before = ok("get_balance_sheet", {{"asOfDate", "2024-05-04"}, {"periodFromDate", "2024-04-01"}});
  EXPECT_TRUE(before["assets"].empty());
}

// Fault this guards: year closing carried the year's income and expenses
// into the reserves but not the change in the stock's value, so the year
// after a closed one with stock on hand did not balance on its first day
// (and then balanced only through a line of no ledger). The carry takes the
// stock gained into the reserves and opens the next year with it.
TEST_F(PostedStock, TheYearAfterAClosedYearWithStockBalances) {
  const std::string item = stock_item("Lamp");
  buy("2024-05-05", {line(item, 10000, 10000)});  // 1,000.00 + 180.00 tax
  sell("2024-05-20", {line(item, 4000, 15000)});  // 600.00 + 108.00 tax
  const json first_day = {{"asOfDate", "2025-04-01"}, {"periodFromDate", "2025-04-01"}};
  ok("close_financial_year", {{"fyId", year_id}});
  const json bs = ok("get_balance_sheet", first_day);
  EXPECT_EQ(bs["current_period_result_paise"], 0);
  // 600.00 sold less 1,000.00 bought plus 600.00 of stock held: 200.00.
  const json reserves = {{"ledger_id", ledger_id("Reserves / Retained Earnings")},
                         {"ledger_name", "Reserves / Retained Earnings"}, {"balance_paise", 20000},
                         {"group_name", "Reserves / Retained Earnings"}, {"is_abnormal_balance", false}};
  EXPECT_EQ(bs["equity"], json::array({reserves}));
  EXPECT_EQ(bs["balance_difference_paise"], 0);
  EXPECT_TRUE(bs["is_balanced"]);
  const json tb = ok("get_trial_balance", {{"asOfDate", "2025-04-01"}});
  bool opening_stock = false;
  for (const json& r : tb["rows"])
    if (r["ledger_name"] == "Opening Stock") opening_stock = r["debit_paise"] == 60000;
  EXPECT_TRUE(opening_stock);
  // The next year's own statement opens with that stock.
  const json pl = ok("get_profit_and_loss", {{"fromDate", "2025-04-01"}, {"toDate", "2026-03-31"}});
  EXPECT_EQ(pl["opening_stock_paise"], 60000);
  EXPECT_EQ(pl["profit_or_loss_paise"], 0);
}

// ---- against a plain replay ----

// The valuation rules spelled out one by one, for reading rather than speed:
// FIFO layers in a vector taken from the front, every figure in 128 bits.
struct Plain {
  __int128 qty = 0, value = 0, cogs = 0;
  bool estimated = false, negative = false;
};

struct PlainMove {
  std::string type;
  int64_t qty;
  std::string date;
  std::optional<int64_t> amount;
};

// Each planted movement is a voucher of its own naming no invoice, so a
// sales return comes back at the average cost held (the last known cost
// when nothing is held), an estimate; a shortage under FIFO is a negative
// layer at the last known cost, filled by the next receipt.
Plain plain_replay(bool fifo, int64_t opening_qty, int64_t opening_value, const std::vector<PlainMove>& moves,
                   const std::string& cogs_from) {
  const std::vector<std::string> outbound = {"SALE_OUT", "PURCHASE_RETURN_OUT", "TRANSFER_OUT", "ADJUSTMENT_OUT",
                                             "CONSUMPTION_OUT"};
  Plain p;
  __int128 running_qty = opening_qty, running_value = opening_value;
  __int128 last_qty = opening_qty > 0 ? opening_qty : 0, last_value = opening_qty > 0 ? opening_value : 0;
  auto last_cost = [&](__int128 q) -> __int128 { return last_qty >= 1 ? q * last_value / last_qty : 0; };
  std::vector<std::pair<__int128, __int128>> layers;
  if (opening_qty != 0) layers.push_back({opening_qty, opening_value});
  for (const PlainMove& m : moves) {
    const __int128 q = m.qty;
    if (std::find(outbound.begin(), outbound.end(), m.type) == outbound.end()) {
      __int128 v = 0;
      if (m.type == "SALES_RETURN_IN") {
        p.estimated = true;
        __int128 held = running_qty, worth = running_value;
        if (fifo) {
          held = 0, worth = 0;
          for (const auto& [lq, lv] : layers) held += lq, worth += lv;
        }
        v = held >= 1 ? q * worth / held : last_cost(q);
      } else if (m.amount) {
        v = *m.amount;
      } else {
        p.estimated = true;
        if (running_qty >= 1) v = q * running_value / running_qty;
      }
      if (m.type == "SALES_RETURN_IN" && m.date >= cogs_from) p.cogs -= v;
      running_qty += q;
      running_value += v;
      last_qty = q, last_value = v;
      if (!layers.empty() && layers.front().first < 0) {
        auto& [sq, sv] = layers.front();
        const __int128 filled = std::min(q, -sq);
        sv -= sv * filled / -sq;
        sq += filled;
        if (sq == 0) layers.erase(layers.begin());
        if (q > filled) layers.push_back({q - filled, v - v * filled / q});
      } else {
        layers.push_back({q, v});
      }
      continue;
    }
    __int128 cost = 0;
    if (fifo) {
      __int128 left = q;
      while (left > 0 && !layers.empty() && layers.front().first > 0) {
        auto& [lq, lv] = layers.front();
        const __int128 take = std::min(lq, left);
        const __int128 part = lv * take / std::max<__int128>(lq, 1);
        lq -= take;
        lv -= part;
        cost += part;
        left -= take;
        if (lq <= 0) layers.erase(layers.begin());
      }
      if (left > 0) {
        p.negative = true;
        const __int128 part = last_cost(left);
        cost += part;
        if (!layers.empty() && layers.back().first < 0)
          layers.back().first -= left, layers.back().second -= part;
        else
          layers.push_back({-left, -part});
      }
    } else if (running_qty < 1 || running_qty < q) {
      cost = std::max<__int128>(running_value, 0);
      running_value = 0;
      running_qty -= q;
      p.negative = true;
    } else {
      cost = q * running_value / running_qty;
      running_value -= cost;
      running_qty -= q;
    }
    if (m.type == "SALE_OUT" && m.date >= cogs_from) p.cogs += cost;
  }
  if (fifo) {
    for (const auto& [lq, lv] : layers) p.qty += lq, p.value += lv;
  } else {
    p.qty = running_qty;
    p.value = std::max<__int128>(running_value, 0);
  }
  return p;
}

TEST_F(StockReports, ValuationAndCogsMatchAPlainReplayOnRandomBooks) {
  std::mt19937_64 rng(260626);
  auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
  // Purchases and sales most often; returns; adjustments, which carry no line
  // and are valued at the running average (0 before anything was bought).
  const std::vector<std::string> types = {"PURCHASE_IN",    "PURCHASE_IN",     "SALE_OUT",      "SALE_OUT",
                                          "SALE_OUT",       "SALES_RETURN_IN", "PURCHASE_RETURN_OUT",
                                          "ADJUSTMENT_IN",  "ADJUSTMENT_OUT",  "TRANSFER_IN",   "TRANSFER_OUT",
                                          "PRODUCTION_IN",  "CONSUMPTION_OUT"};
  const std::vector<std::string> statuses = {"POSTED", "POSTED", "POSTED", "POSTED", "DRAFT", "CANCELLED"};
  struct Planted {
    Move m;
    size_t order;
  };
  struct Book {
    std::string id, name;
    int64_t opening_qty, opening_value;
    std::vector<Planted> moves;
  };
  std::vector<Book> books;
  for (int n = 0; n < 12; ++n) {
    Book b{"", "Item " + std::to_string(n), pick(0, 2) == 0 ? 0 : pick(1, 20) * 500, pick(0, 30000), {}};
    b.id = stock_item(b.name, b.opening_qty, b.opening_value);
    for (size_t i = 0; i < 30; ++i) {
      Move m{.type = types[pick(0, types.size() - 1)], .qty = pick(1, 8) * 1000 + (pick(0, 4) == 0 ? pick(1, 999) : 0)};
      m.date = "2024-05-" + std::to_string(10 + pick(0, 9));
      m.created_at = "2024-05-10T1" + std::to_string(pick(0, 3)) + ":00:00Z";
      const bool inbound = m.type.ends_with("_IN");
      if (m.type.starts_with("ADJUSTMENT")) {
        // no line: the engine estimates it
      } else if (inbound ? pick(0, 5) != 0 : pick(0, 2) == 0) {
        m.line_amount = pick(0, 9000);
      }
      m.status = statuses[pick(0, statuses.size() - 1)];
      move(b.id, m);
      b.moves.push_back({m, i});
    }
    books.push_back(std::move(b));
  }
  std::sort(books.begin(), books.end(), [](const Book& a, const Book& b) { return a.name < b.name; });

  for (int round = 0; round < 4; ++round) {
    const std::string from = "2024-05-1" + std::to_string(pick(0, 5));
    const std::string to = "2024-05-1" + std::to_string(pick(3, 9));
    for (const std::string method : {"FIFO", "WEIGHTED_AVERAGE"}) {
      SCOPED_TRACE(method + " " + from + ".." + to);
      ojson values = ojson::array(), costs = ojson::array();
      for (const Book& b : books) {
        // What the books say: posted, up to the date, by date, creation, then order written.
        std::vector<Planted> kept;
        for (const Planted& p : b.moves)
          if (p.m.status == "POSTED" && p.m.date <= to) kept.push_back(p);
        std::sort(kept.begin(), kept.end(), [](const Planted& x, const Planted& y) {
          return std::tie(x.m.date, x.m.created_at, x.order) < std::tie(y.m.date, y.m.created_at, y.order);
        });
        std::vector<PlainMove> history;
        for (const Planted& p : kept) history.push_back({p.m.type, p.m.qty, p.m.date, p.m.line_amount});
        const Plain v = plain_replay(method == "FIFO", b.opening_qty, b.opening_value, history, "");
        const int64_t qty = static_cast<int64_t>(v.qty), value = static_cast<int64_t>(v.value);
        values.push_back(valuation_row(b.id, b.name, qty, value, qty >= 1 ? value * 1000 / qty : 0, method,
                                       v.estimated, v.negative));
        const Plain c = plain_replay(method == "FIFO", b.opening_qty, b.opening_value, history, from);
        if (c.cogs != 0)
          costs.push_back({{"item_id", b.id}, {"item_name", b.name}, {"cogs_paise", static_cast<int64_t>(c.cogs)},
                           {"method", method}, {"has_estimated_cost_movements", c.estimated},
                           {"has_negative_stock_movements", c.negative}});
      }
      values.push_back(valuation_row(pen, "Pen", 0, 0, 0, method));
      EXPECT_EQ(body("get_stock_valuation_report", {{"method", method}, {"asOfDate", to}}), values.dump());
      EXPECT_EQ(body("get_cogs_report", {{"method", method}, {"fromDate", from}, {"toDate", to}}), costs.dump());
    }
  }
}

// ---- query plans ----

TEST_F(StockReports, GroupedReadsFollowTheirIndexes) {
  auto plan = [&](std::string_view sql, db::Params params) {
    auto rows = conn.query_all("EXPLAIN QUERY PLAN " + std::string(sql), params,
                               [](const db::Row& r) { return r.text(3); });
    EXPECT_TRUE(rows) << rows.error().debug();
    std::string all;
    for (const auto& line : rows.value_or(std::vector<std::string>{})) all += line + "\n";
    return all;
  };
  // One pass over the listed batches' movements, already in group order.
  const std::string expiry = plan(kExpiryBatchSums, {});
  EXPECT_NE(expiry.find("SEARCH m USING INDEX idx_inventory_movements_batch_type (batch_id=?)"), std::string::npos)
      << expiry;
  EXPECT_EQ(expiry.find("SCAN m"), std::string::npos) << expiry;
  // Each item's movements through the item index.
  const std::string summary = plan(kStockSummarySums, {nullptr});
  EXPECT_NE(summary.find("SEARCH m USING"), std::string::npos) << summary;
  EXPECT_NE(summary.find("(item_id=?"), std::string::npos) << summary;
  EXPECT_EQ(summary.find("SCAN m"), std::string::npos) << summary;
}

}  // namespace
}  // namespace korva::testing
