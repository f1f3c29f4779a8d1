// The stock commands' input records decode exactly as their wrappers read
// them: a record that decodes goes on to the company gate.
#include "commands/inventory/stock_inputs.h"

#include <gtest/gtest.h>

#include "dispatch/dispatcher.h"
#include "support/test_app.h"

namespace korva::testing {
namespace {

// Sends input records to three stock commands and tells from the error text whether each one
// decoded. No case is meant to succeed: a bad record stops with a decoding error, and a good one
// goes on to fail at the company lookup. The table covers records given as objects and as arrays,
// and the expected text is built from each row's reason.
TEST(StockInputs, DecodingErrorsAndWhatDecodes) {
  // No company "c" exists, so this message can only appear once decoding is over, and it serves as
  // the sign of success.
  const std::string decoded = "Company c not found";
  const nlohmann::json adjustment = {{"financial_year_id", "fy"}, {"voucher_date", "2026-04-01"},
                                     {"item_id", "i"},            {"quantity_scaled", 1000},
                                     {"mode", "INCREASE"},        {"reason", "count"}};
  // The record is taken by value, so each case edits its own copy and the shared valid one stays
  // intact.
  auto without = [](nlohmann::json v, std::initializer_list<const char*> keys) {
    for (auto k : keys) v.erase(k);
    return v;
  };
  // Calls can be nested to put two faults in one record, as the case with a bad mode and a bad
  // godown does.
  auto with = [](nlohmann::json v, const char* key, nlohmann::json value) {
    v[key] = std::move(value);
    return v;
  };
  // When two fields are missing, the earlier one is named. A quantity of -5 decodes, since its
  // sign is the command's rule and not the decoder's. In arrays, fields go by position: three
  // elements for an adjustment are followed by two optional fields, so the count reported at the
  // missing quantity is 5. A manufacturing array of four decodes because only the optional
  // narration is absent.
  struct Case {
    const char* command;
    nlohmann::json input;
    std::string reason;  // empty: the record decodes
  } cases[] = {
      {"create_stock_adjustment", adjustment, ""},
      {"create_stock_adjustment", without(adjustment, {"reason"}), "missing field `reason`"},
      {"create_stock_adjustment", without(adjustment, {"item_id", "mode"}), "missing field `item_id`"},
      {"create_stock_adjustment", with(with(adjustment, "mode", 1), "godown_id", 7),
       "invalid type: integer `7`, expected a string"},
      {"create_stock_adjustment", with(adjustment, "quantity_scaled", 1.5),
       "invalid type: floating point `1.5`, expected i64"},
      {"create_stock_adjustment", with(adjustment, "quantity_scaled", -5), ""},
      {"create_stock_adjustment", nlohmann::json::array({"fy", "2026-04-01", "i", nullptr, nullptr, 5, "INCREASE"}),
       "invalid length 7, expected struct NewStockAdjustmentInput with 8 elements"},
      // The godown and the batch may be left off like any field with a default
      // of none; the first field the array then lacks is the quantity.
      {"create_stock_adjustment", nlohmann::json::array({"fy", "2026-04-01", "i"}),
       "invalid length 5, expected struct NewStockAdjustmentInput with 8 elements"},
      {"create_or_replace_bom",
       {{"finished_item_id", "f"}, {"components", {{{"component_item_id", "a"}, {"quantity_per_unit_scaled", 2}}, {{"component_item_id", "b"}}}}},
       "missing field `quantity_per_unit_scaled`"},
      {"create_or_replace_bom", {{"finished_item_id", "f"}, {"components", nullptr}},
       "invalid type: null, expected a sequence"},
      {"create_or_replace_bom", {{"finished_item_id", "f"}, {"components", nlohmann::json::array()}}, ""},
      {"create_manufacturing_entry",
       {{"financial_year_id", "fy"}, {"voucher_date", "d"}, {"finished_item_id", "f"}, {"quantity_to_produce_scaled", 3}, {"narration", nullptr}},
       ""},
      {"create_manufacturing_entry", nlohmann::json::array({"fy", "d", "f", 3}), ""},
      {"create_manufacturing_entry", nlohmann::json::array({"fy", "d", "f"}),
       "invalid length 3, expected struct NewManufacturingEntryInput with 5 elements"},
  };
  TestApp app;
  for (const auto& c : cases) {
    // Decoding errors are wrapped with the argument and command names, while the company error is
    // given bare, so the two need different expected texts.
    const std::string expected =
        c.reason.empty() ? decoded : "invalid args `input` for command `" + std::string(c.command) + "`: " + c.reason;
    EXPECT_EQ(app.err(c.command, {{"companyId", "c"}, {"input", c.input}}), expected) << c.command << " " << c.input;
  }
}

}  // namespace
}  // namespace korva::testing
