// Amounts a command takes as its own arguments (not inside an input record)
// are held to the same bound as every amount field: beyond ₹10,00,000 crore
// either way they are refused naming the argument, and nothing is written.
#include <gtest/gtest.h>

#include "support/books_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

constexpr int64_t kBound = 1'000'000'000'000'000;

class AmountArguments : public BooksTest {};

TEST_F(AmountArguments, EachAmountArgumentIsRefusedBeyondTheBound) {
  struct Case {
    const char* command;
    const char* key;
    json args;
  };
  const Case cases[] = {
      {"set_einvoice_settings", "minTurnoverPaise", {{"enabled", true}}},
      {"set_eway_bill_settings", "minValuePaise", {{"enabled", true}}},
      {"add_price_list_item",
       "ratePaise",
       {{"priceListId", "no-list"}, {"itemId", "no-item"}, {"effectiveFrom", "2024-04-01"}}},
      {"reconcile_itc", "tolerancePaise", {{"sourcePeriod", "2024-05"}, {"fromDate", "2024-05-01"}, {"toDate", "2024-05-31"}}},
      {"allocate_tax_challan", "amountPaise", {{"challanId", "no-challan"}, {"deductionId", "no-deduction"}}},
  };
  for (const Case& c : cases)
    for (const int64_t amount : {kBound + 1, -kBound - 1, INT64_MAX}) {
      if (amount < 0 && std::string(c.key) == "ratePaise") continue;  // refused as negative first
      SCOPED_TRACE(std::string(c.command) + " " + std::to_string(amount));
      json args = c.args;
      args[c.key] = amount;
      EXPECT_EQ(err(c.command, args),
                std::string("Amount is too large: `") + c.key + "` is beyond ₹10,00,000 crore");
    }
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM companies WHERE e_invoice_enabled = 1 OR e_way_bill_enabled = 1"), 0);
}

TEST_F(AmountArguments, TheBoundItselfIsAccepted) {
  ok("set_einvoice_settings", {{"enabled", true}, {"minTurnoverPaise", kBound}});
  ok("set_eway_bill_settings", {{"enabled", true}, {"minValuePaise", kBound}});
  EXPECT_EQ(app.count("SELECT e_invoice_min_turnover_paise FROM companies WHERE id = ?1", {company_id}), kBound);
  EXPECT_EQ(app.count("SELECT e_way_bill_min_value_paise FROM companies WHERE id = ?1", {company_id}), kBound);
}

}  // namespace
}  // namespace korva::testing
