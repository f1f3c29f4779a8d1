// The negative-stock check: what counts as available (posted movements and
// the opening quantity of the godown it lies in), the voucher's own netting per
// item and godown, the message, and the quantity text in it.
#include "engine/kept_balances.h"
#include "engine/negative_stock.h"

#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace korva::testing {
namespace {

TEST(QuantityText, ThousandthsAsShortDecimals) {
  const std::pair<int64_t, const char*> cases[] = {
      {5000, "5"},      {-2000, "-2"},   {0, "0"},         {1500, "1.5"},
      {1250, "1.25"},   {1005, "1.005"}, {-1500, "-1.5"},
      // The sign comes from the quantity: the whole part of -0.5 is 0.
      {-500, "-0.5"},   {-1, "-0.001"},  {999, "0.999"},
      {INT64_MAX, "9223372036854775.807"}, {INT64_MIN, "-9223372036854775.808"},
  };
  for (const auto& [q, text] : cases) EXPECT_EQ(format_quantity_milli(q), text) << q;
}

class NegativeStock : public EngineTest {
 protected:
  std::string short_text(const std::string& available, const std::string& requested, const std::string& shortage,
                         const std::string& item = "Pen", const std::string& godown = "Main Location") {
    return "Insufficient stock for " + item + " in " + godown + ". Available: " + available +
           " PCS. Requested: " + requested + " PCS. Shortage: " + shortage + " PCS.";
  }
  VoucherDraft out_and_in(int64_t out, int64_t in) {
    VoucherDraft d = stock("SALE_OUT", out);
    d.movements.push_back({pen, "SALES_RETURN_IN", Quantity(in)});
    return d;
  }
};

TEST_F(NegativeStock, NothingAvailableGivesTheFullMessage) {
  EXPECT_EQ(refusal(stock("SALE_OUT", 2500)),
            "Insufficient stock for Pen in Main Location. Available: 0 PCS. Requested: 2.5 PCS. Shortage: 2.5 PCS.");
}

TEST_F(NegativeStock, InboundOnlyIsNeverRefusedAndAllowingSkipsTheCheck) {
  post(stock("SALE_OUT", 3000), /*allow_negative_stock=*/true);
  post(stock("PURCHASE_IN", 1000));  // still -2 on hand
  EXPECT_EQ(refusal(stock("SALE_OUT", 1)), short_text("-2", "0.001", "2.001"));
}

TEST_F(NegativeStock, TheVoucherIsNettedPerItemAndGodown) {
  post(stock("PURCHASE_IN", 2000));
  post(out_and_in(5000, 3000));  // asks for 2 of the 2 on hand
  post(stock("PURCHASE_IN", 2000));
  EXPECT_EQ(refusal(out_and_in(6000, 3000)), short_text("2", "3", "1"));
}

TEST_F(NegativeStock, OnlyTheGodownGivingUpStockIsChecked) {
  const std::string a = add_godown("Godown A"), b = add_godown("Godown B");
  VoucherDraft transfer = stock("TRANSFER_OUT", 4000, pen, a);
  transfer.movements.push_back({pen, "TRANSFER_IN", Quantity(4000), std::nullopt, b});
  EXPECT_EQ(refusal(transfer), short_text("0", "4", "4", "Pen", "Godown A"));
  post(stock("PURCHASE_IN", 4000, pen, a));
  post(transfer);
}

TEST_F(NegativeStock, OpeningQuantityBelongsToTheSystemGodownOnly) {
  const std::string pencil = add_item("Pencil", 10000);
  const std::string shop = add_godown("Shop");
  EXPECT_EQ(refusal(stock("SALE_OUT", 1000, pencil, shop)), short_text("0", "1", "1", "Pencil", "Shop"));
  post(stock("SALE_OUT", 4000, pencil));                 // no godown: the system godown
  post(stock("SALE_OUT", 6000, pencil, main_godown));    // and by its id
  EXPECT_EQ(refusal(stock("SALE_OUT", 500, pencil)), short_text("0", "0.5", "0.5", "Pencil"));
}

// Was: an opening always lay in the system godown. An item whose opening
// lies in a godown of its own (brought over from another program) has it
// there, and none in the system godown.
TEST_F(NegativeStock, AnOpeningHeldInAnotherGodownIsAvailableThereOnly) {
  const std::string pencil = add_item("Pencil", 10000);
  const std::string shop = add_godown("Shop");
  exec("UPDATE items SET opening_godown_id = ?1 WHERE id = ?2", {shop, pencil});
  EXPECT_EQ(refusal(stock("SALE_OUT", 1000, pencil)), short_text("0", "1", "1", "Pencil"));
  post(stock("SALE_OUT", 10000, pencil, shop));
  EXPECT_EQ(refusal(stock("SALE_OUT", 500, pencil, shop)), short_text("0", "0.5", "0.5", "Pencil", "Shop"));
}

TEST_F(NegativeStock, OnlyPostedVouchersCount) {
  VoucherDraft draft = stock("PURCHASE_IN", 5000);
  draft.status = VoucherStatus::Draft;
  post(draft);
  const Voucher cancelled = post(stock("PURCHASE_IN", 5000));
  exec("UPDATE vouchers SET status = 'CANCELLED' WHERE id = ?1", {cancelled.header.id});
  EXPECT_EQ(refusal(stock("SALE_OUT", 1000)), short_text("0", "1", "1"));
}

TEST_F(NegativeStock, ANegativeBalanceIsWrittenWithItsSign) {
  post(stock("SALE_OUT", 500), true);
  EXPECT_EQ(refusal(stock("SALE_OUT", 1000)), short_text("-0.5", "1", "1.5"));
}

TEST_F(NegativeStock, TheFirstShortKeyOfTheVoucherIsReported) {
  const std::string pencil = add_item("Pencil");
  VoucherDraft d = stock("SALE_OUT", 1000, pencil);
  d.movements.push_back({pen, "SALE_OUT", Quantity(2000)});
  EXPECT_EQ(refusal(d), short_text("0", "1", "1", "Pencil"));
  // A key's place is its first movement, even when a later one makes it short.
  VoucherDraft e = stock("PURCHASE_IN", 1000);
  e.movements.push_back({pencil, "SALE_OUT", Quantity(1000)});
  e.movements.push_back({pen, "SALE_OUT", Quantity(3000)});
  EXPECT_EQ(refusal(e), short_text("0", "2", "2"));
}

TEST_F(NegativeStock, AGodownOfNoCompanyIsADatabaseFaultAndAMissingSystemGodownIsNamed) {
  EXPECT_EQ(refusal(stock("SALE_OUT", 1000, pen, "no-such-godown")), kDbText);
  exec("DELETE FROM godowns WHERE is_system = 1");
  EXPECT_EQ(refusal(stock("PURCHASE_IN", 1000)), "Default godown not found");
}

TEST_F(NegativeStock, TheStockQueryReadsTheKeptQuantitiesOfTheItemAndGodown) {
  // The movements themselves would cost a row per movement of the item's
  // whole history on every posting, the month rows one per month of it.
  auto plan = conn.query_all("EXPLAIN QUERY PLAN " + std::string(kKeptItemGodownQuantities), {pen, main_godown},
                             [](const db::Row& r) { return r.text(3); });
  ASSERT_TRUE(plan.has_value());
  std::string all;
  for (const auto& line : *plan) all += line + "\n";
  EXPECT_NE(all.find("SEARCH kept_stock_totals USING PRIMARY KEY (item_id=? AND godown_id=?)"), std::string::npos)
      << all;
}

}  // namespace
}  // namespace korva::testing
