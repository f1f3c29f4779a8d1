// Stock adjustments through the dispatcher: the voucher and its one movement,
// numbering, the refusals in their order with nothing written, the batch that
// must belong to the item, the negative-stock switch and the permission.
#include "commands/inventory/stock_adjustment.h"

#include <gtest/gtest.h>

#include "commands/inventory/stock_postings_fixture.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

// Posts stock adjustments through the dispatcher and checks the voucher that comes back, or the
// refusal. Both helpers lay a test's changes over one valid default input, an increase of the Pen
// by 5000 thousandths, that is 5 PCS. A test therefore states only the fields it is about, and a
// refusal can be traced to them. Numbering and stock carry on from one adjustment to the next
// within a test, so the order of calls matters.
class StockAdjustments : public StockPostingsTest {
 protected:
  json adjust(json extra = json::object()) { return ok("create_stock_adjustment", {{"input", adjustment(extra)}}); }
  std::string refused(json extra) { return err("create_stock_adjustment", {{"input", adjustment(extra)}}); }
};

TEST_F(StockAdjustments, AnIncreaseIsAStockJournalWithOneMovementAndNoEntries) {
  const json v = adjust({{"reason", "  found in store  "}});
  EXPECT_EQ(v["voucher_type"], "STOCK_JOURNAL");
  // The number carries the financial year, and its counter starts at 1 for the first stock journal
  // of these books.
  EXPECT_EQ(v["voucher_number"], "STJ/24-25/00001");
  EXPECT_EQ(v["status"], "POSTED");
  EXPECT_EQ(v["source"], "MANUAL");
  EXPECT_EQ(v["voucher_date"], "2024-05-10");
  EXPECT_EQ(v["narration"], "  found in store  ");  // the reason as given
  EXPECT_TRUE(v["reference_number"].is_null());
  // An adjustment moves quantity only: it has no ledger entries and no priced lines.
  EXPECT_EQ(v["entries"], json::array());
  EXPECT_EQ(v["inventory_lines"], json::array());
  // ASSERT stops the test here, because the next line indexes the first movement of a const array,
  // which must exist.
  ASSERT_EQ(v["movements"].size(), 1u);
  const json& m = v["movements"][0];
  EXPECT_EQ(m["item_id"], pen);
  EXPECT_EQ(m["movement_type"], "ADJUSTMENT_IN");
  EXPECT_EQ(m["quantity_scaled"], 5000);
  EXPECT_EQ(m["movement_date"], "2024-05-10");
  EXPECT_EQ(m["godown_id"], main_godown);  // no godown given: the system godown
  EXPECT_TRUE(m["batch_id"].is_null());
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE entity_type = 'VOUCHER' AND action = 'POSTED'"), 1);
}

TEST_F(StockAdjustments, ADecreaseTakesFromTheGivenGodownAndBatchAndNumbersOn) {
  const std::string store = add_godown("Back Store");
  const std::string tea = create_item("Tea", {{"unit_id", unit_id("PCS")}, {"track_inventory", true},
                                              {"batch_tracking", true}})["id"];
  const std::string lot = ok("create_item_batch", {{"input", {{"item_id", tea}, {"batch_number", "L1"}}}})["id"];
  // The increase puts 5 PCS of this batch into the store first; the decrease of 2 PCS that follows
  // needs stock to draw on.
  adjust({{"item_id", tea}, {"godown_id", store}, {"batch_id", lot}});
  const json v = adjust({{"item_id", tea}, {"godown_id", store}, {"batch_id", lot}, {"mode", "DECREASE"},
                         {"quantity_scaled", 2000}});
  // Increases and decreases share one number series, so the decrease takes the next number.
  EXPECT_EQ(v["voucher_number"], "STJ/24-25/00002");
  const json& m = v["movements"][0];
  EXPECT_EQ(m["movement_type"], "ADJUSTMENT_OUT");
  EXPECT_EQ(m["quantity_scaled"], 2000);  // positive: the direction is in the type
  EXPECT_EQ(m["godown_id"], store);
  EXPECT_EQ(m["batch_id"], lot);
}

TEST_F(StockAdjustments, RefusalsComeInTheirOrderAndWriteNothing) {
  const std::string tea = create_item("Tea", {{"unit_id", unit_id("PCS")}, {"track_inventory", true},
                                              {"batch_tracking", true}})["id"];
  // The batch is real but belongs to Tea, while the default input adjusts the Pen, which is what
  // the batch mismatch case needs.
  const std::string lot = ok("create_item_batch", {{"input", {{"item_id", tea}, {"batch_number", "L1"}}}})["id"];
  // This year exists in another company, and it gets the same answer as a year that does not
  // exist.
  const std::string other_year = foreign_year();
  // The closed year is planted directly. Its case uses 2024-01-10, a date inside it, so being
  // closed is the only ground for refusal.
  app.exec("INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, is_closed, created_at)"
           " VALUES ('closed-year', ?1, '2023-04-01', '2024-03-31', 0, 1, ?2)",
           {company_id, now_rfc3339()});
  // Several rows break two rules to fix which is reported first: the year before the quantity, the
  // quantity before the reason, the reason before the mode, and an unknown godown before an
  // unknown batch. The mode is matched exactly, without trimming or case folding. In the shortage
  // text 2500 thousandths reads as 2.5 PCS.
  struct Case {
    json input;
    std::string text;
  } cases[] = {
      {{{"quantity_scaled", 0}, {"reason", ""}}, "Adjustment quantity must be positive"},
      {{{"quantity_scaled", -1000}}, "Adjustment quantity must be positive"},
      {{{"reason", " \t\n "}, {"mode", "sideways"}}, "Reason is required"},
      {{{"mode", "increase"}}, "Mode must be INCREASE or DECREASE"},
      {{{"mode", " INCREASE"}}, "Mode must be INCREASE or DECREASE"},
      {{{"mode", "DECREASE "}}, "Mode must be INCREASE or DECREASE"},
      {{{"financial_year_id", other_year}, {"quantity_scaled", 0}}, "Financial year not found"},
      {{{"financial_year_id", "no-such-year"}}, "Financial year not found"},
      {{{"batch_id", lot}}, "Batch does not belong to this item"},
      {{{"financial_year_id", "closed-year"}, {"voucher_date", "2024-01-10"}},
       "Cannot post a voucher into a closed financial year"},
      {{{"voucher_date", "2025-04-01"}}, "Voucher date is outside the selected financial year"},
      {{{"item_id", "no-such-item"}}, "Item no-such-item not found"},
      {{{"mode", "DECREASE"}, {"quantity_scaled", 2500}},
       "Insufficient stock for Pen in Main Location. Available: 0 PCS. Requested: 2.5 PCS. Shortage: 2.5 PCS."},
      // Were: the foreign keys' generic database text.
      {{{"godown_id", "no-such-godown"}, {"batch_id", "no-such-batch"}}, "Godown not found"},
      {{{"batch_id", "no-such-batch"}}, "Batch not found"},
  };
  // Counted after the set-up rows are in, so any difference at the end comes from a refused
  // adjustment.
  const int64_t before = written_rows();
  for (const Case& c : cases) EXPECT_EQ(refused(c.input), c.text) << c.input;
  EXPECT_EQ(written_rows(), before);
}

TEST_F(StockAdjustments, ADecreaseBelowZeroPostsWhenTheCompanyAllowsIt) {
  allow_negative_stock(true);
  // The same decrease is refused for shortage when the switch is off; here it takes the Pen from 0
  // to minus 2.5 PCS.
  const json v = adjust({{"mode", "DECREASE"}, {"quantity_scaled", 2500}});
  EXPECT_EQ(v["movements"][0]["movement_type"], "ADJUSTMENT_OUT");
  EXPECT_EQ(v["voucher_number"], "STJ/24-25/00001");
}

TEST_F(StockAdjustments, OnlyRolesThatCreateItemsMayAdjustStock) {
  expect_permission_refusals({{"create_stock_adjustment", "ITEMS", "CREATE", Scope::Company,
                               company_args({{"input", adjustment()}})}},
                             company_with_file);
  app.log_in(owner_id);  // the check above signed in users of its own books
  // The built-in roles: an accountant may, a viewer and a sales user may not.
  log_in_new_user("anil", "ACCOUNTANT");
  // The first number is still free, so nothing before this posted an adjustment in these books.
  EXPECT_EQ(adjust()["voucher_number"], "STJ/24-25/00001");
  for (const char* role : {"VIEWER", "SALES_USER", "PURCHASE_USER"}) {
    log_in_new_user(std::string("u_") + role, role);
    // The accountant has just posted this same input, so the role is the only reason left for a
    // refusal.
    EXPECT_EQ(refused(json::object()), "You do not have permission to CREATE ITEMS.") << role;
  }
}

}  // namespace
}  // namespace korva::testing
