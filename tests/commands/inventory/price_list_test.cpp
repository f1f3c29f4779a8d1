// Price lists through the dispatcher: lists and their names, dated rates,
// customers' default lists and the resolution of a customer's rate.
#include "commands/inventory/price_list.h"

#include <gtest/gtest.h>

#include "support/books_fixture.h"
#include "support/permission_fixture.h"

namespace korva {
namespace {

using json = nlohmann::json;
using testing::BooksTest;

// Drives the price-list commands end to end against real books and checks their JSON replies and
// error texts. Set-up leaves one item and one customer ledger, whose ids the helpers fill in, so a
// test names only what varies. The usual path is to create a list, add dated rates to it, make it
// the customer's default and then resolve a price for a date. Resolving reaches the rates only
// through that default, so a test that skips set_default gets null. Entry time also matters when
// two rates share a start, which is why some tests fix the clock.
class PriceListTest : public BooksTest {
 protected:
  // The base set-up comes first because the item and the ledger are created in the books it
  // prepares.
  void SetUp() override {
    BooksTest::SetUp();
    item_id = create_item("Tea")["id"];
    customer_id = add_ledger("Ravi Stores");
  }

  std::string create_list(const std::string& name) { return ok("create_price_list", {{"name", name}})["id"]; }

  // Leaving out `to` sends an explicit null, which makes the rate open-ended. Rates are whole
  // paise, so 10000 is 100 rupees.
  json add_rate(const std::string& list, int64_t rate, const std::string& from, json to = nullptr) {
    return ok("add_price_list_item", {{"priceListId", list},
                                      {"itemId", item_id},
                                      {"ratePaise", rate},
                                      {"effectiveFrom", from},
                                      {"effectiveTo", to}});
  }

  // An empty customer stands for the fixture's own ledger, so this helper cannot send an empty
  // ledger id. The reply is a bare number of paise, or null when no rate applies.
  json resolve(const std::string& date, const std::string& customer = "") {
    return ok(
        "resolve_customer_item_price",
        {{"customerLedgerId", customer.empty() ? customer_id : customer}, {"itemId", item_id}, {"asOfDate", date}});
  }

  // The command answers null on success, so comparing with nullptr is the success check.
  void set_default(const std::string& list) {
    EXPECT_EQ(ok("set_customer_default_price_list", {{"ledgerId", customer_id}, {"priceListId", list}}), nullptr);
  }

  std::string item_id;
  std::string customer_id;
};

TEST_F(PriceListTest, ListsAreNamedOnceIgnoringAsciiCase) {
  json dealer = ok("create_price_list", {{"name", "  Dealer  "}});
  // The generated id is copied from the reply, and the rest is compared as a whole object, so an
  // extra or missing field fails too.
  EXPECT_EQ(dealer, (json{{"id", dealer["id"]}, {"name", "Dealer"}, {"status", "ACTIVE"}}));
  EXPECT_EQ(ok("list_price_lists"), json::array({dealer}));
  create_list("wholesale");
  // The name is trimmed before it is compared without regard to case: " Wholesale " becomes
  // "Wholesale" and clashes with "wholesale". The message quotes the new spelling, not the stored
  // one.
  EXPECT_EQ(err("create_price_list", {{"name", " Wholesale "}}), "A price list named 'Wholesale' already exists");
  EXPECT_EQ(err("create_price_list", {{"name", "   "}}), "Price list name is required");
  create_list("retail");
  std::vector<std::string> names;
  for (const auto& l : ok("list_price_lists")) names.push_back(l["name"]);
  // The lists were created as Dealer, wholesale, retail, so this order comes from sorting by name
  // and not from creation.
  EXPECT_EQ(names, (std::vector<std::string>{"Dealer", "retail", "wholesale"}));
  // No price-list command writes an audit row; the one row is the item's.
  EXPECT_EQ(audit_rows().size(), 1u);
}

TEST_F(PriceListTest, StatusIsExactlyActiveOrInactive) {
  const std::string list = create_list("Retail");
  // Unlike list names, the status is compared with its case, so lower case is refused.
  EXPECT_EQ(err("set_price_list_status", {{"id", list}, {"status", "inactive"}}),
            "Status must be one of: ACTIVE, INACTIVE");
  EXPECT_EQ(ok("set_price_list_status", {{"id", list}, {"status", "INACTIVE"}}), nullptr);
  // Setting the status a list already has succeeds again and is not an error.
  EXPECT_EQ(ok("set_price_list_status", {{"id", list}, {"status", "INACTIVE"}}), nullptr);
  EXPECT_EQ(ok("list_price_lists")[0]["status"], "INACTIVE");
  EXPECT_EQ(err("set_price_list_status", {{"id", "no-such-list"}, {"status", "ACTIVE"}}), "Price list not found");
}

TEST_F(PriceListTest, RatesAreCheckedRateFirstThenTheirDates) {
  const std::string list = create_list("Retail");
  // The first row breaks two rules, a negative rate and an end before the start, and expects the
  // rate's message, which fixes the order of the checks. The second lacks zero padding, the third
  // names a day February does not have even in a leap year, and in the fourth both dates are valid
  // but reversed.
  struct Case {
    int64_t rate;
    const char* from;
    json to;
    std::string error;
  } cases[] = {
      {-1, "2024-04-01", "2024-03-31", "Rate cannot be negative"},
      {100, "2024-4-1", nullptr, "effective_from must be a valid date (YYYY-MM-DD)"},
      {100, "2024-04-01", "2024-02-30", "effective_to must be a valid date (YYYY-MM-DD)"},
      {100, "2024-04-01", "2024-03-31", "effective_to cannot be before effective_from"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(err("add_price_list_item", {{"priceListId", list},
                                          {"itemId", item_id},
                                          {"ratePaise", c.rate},
                                          {"effectiveFrom", c.from},
                                          {"effectiveTo", c.to}}),
              c.error)
        << c.from;
  // A refused rate must leave no row behind, so the count is taken before the first rate that is
  // accepted.
  EXPECT_EQ(count("SELECT COUNT(*) FROM price_list_items"), 0);

  // Zero is a rate; a one-day window is a window; the reply always carries
  // `effective_to`.
  json one_day = add_rate(list, 0, "2024-04-01", "2024-04-01");
  EXPECT_EQ(one_day["rate_paise"], 0);
  EXPECT_EQ(one_day["effective_to"], "2024-04-01");
  json open = add_rate(list, 100, "2024-05-01");
  EXPECT_EQ(open, (json{{"id", open["id"]},
                        {"item_id", item_id},
                        {"rate_paise", 100},
                        {"effective_from", "2024-05-01"},
                        {"effective_to", nullptr}}));
  // Was: an unknown list or item broke a foreign key and answered the
  // generic database text; each now has its own.
  EXPECT_EQ(
      err("add_price_list_item",
          {{"priceListId", "no-such-list"}, {"itemId", "no-such-item"}, {"ratePaise", 1}, {"effectiveFrom", "2024-04-01"}}),
      "Price list not found");
  // With both ids unknown the list was reported; with a real list the check gets as far as the
  // item.
  EXPECT_EQ(err("add_price_list_item",
                {{"priceListId", list}, {"itemId", "no-such-item"}, {"ratePaise", 1}, {"effectiveFrom", "2024-04-01"}}),
            "Item not found");
  // A fractional rate fails while the arguments are decoded, so the message names the argument and
  // not a pricing rule.
  EXPECT_EQ(
      err("add_price_list_item",
          {{"priceListId", list}, {"itemId", item_id}, {"ratePaise", 1.5}, {"effectiveFrom", "2024-04-01"}}),
      "invalid args `ratePaise` for command `add_price_list_item`: invalid type: floating point `1.5`, expected i64");
}

TEST_F(PriceListTest, ListingRatesPutsTheLatestStartFirst) {
  const std::string list = create_list("Retail");
  // The start, 54 times 365 or 19,710 days after the default UtcTime, is arbitrary. What counts is
  // that time moves only when the test advances it.
  FixedClock clock(UtcTime{} + std::chrono::hours(24 * 365 * 54));
  json a = add_rate(list, 100, "2024-04-01");
  json b = add_rate(list, 200, "2024-07-01");
  // Rates a and c share a start date, so they need different entry times for their order to be
  // decided: c, one second later, must come before a.
  clock.advance(std::chrono::seconds(1));
  json c = add_rate(list, 300, "2024-04-01");
  std::vector<std::string> ids;
  for (const auto& r : ok("list_price_list_items", {{"priceListId", list}})) ids.push_back(r["id"]);
  // Equal starts: the rate entered last first.
  EXPECT_EQ(ids, (std::vector<std::string>{b["id"], c["id"], a["id"]}));
  // Reading an unknown list gives an empty array, whereas adding a rate to one is refused.
  EXPECT_EQ(ok("list_price_list_items", {{"priceListId", "no-such-list"}}), json::array());
}

TEST_F(PriceListTest, ACustomerGetsTheRateOfTheirDefaultListOnTheDate) {
  const std::string list = create_list("Retail");
  json april = add_rate(list, 10000, "2024-04-01");
  // The April rate is left open, so both rates cover every date from 1 July on.
  add_rate(list, 12000, "2024-07-01");
  EXPECT_EQ(resolve("2024-06-30"), nullptr);  // no default list yet
  set_default(list);

  EXPECT_EQ(resolve("2024-03-31"), nullptr);
  EXPECT_EQ(resolve("2024-04-01"), 10000);
  EXPECT_EQ(resolve("2024-06-30"), 10000);
  // Both rates are in force here and the later start wins, so a new price takes over without
  // closing the old one.
  EXPECT_EQ(resolve("2024-07-01"), 12000);
  EXPECT_EQ(resolve("2025-01-01"), 12000);

  EXPECT_EQ(ok("close_price_list_item", {{"id", april["id"]}, {"effectiveTo", "2024-05-31"}}), nullptr);
  // The end date is inclusive: closed on 31 May, the rate still applies that day.
  EXPECT_EQ(resolve("2024-05-31"), 10000);
  // Mid-June lies after the April rate's new end and before the July rate's start, so nothing
  // applies.
  EXPECT_EQ(resolve("2024-06-15"), nullptr);

  // Closing does not compare with the start: such a rate never applies.
  EXPECT_EQ(ok("close_price_list_item", {{"id", april["id"]}, {"effectiveTo", "2024-03-01"}}), nullptr);
  // The window now runs from 1 April back to 1 March and contains no date.
  EXPECT_EQ(resolve("2024-04-01"), nullptr);

  // An inactive default list still answers.
  ok("set_price_list_status", {{"id", list}, {"status", "INACTIVE"}});
  EXPECT_EQ(resolve("2024-08-01"), 12000);

  // Clearing the default leaves nothing to resolve; so does an unknown ledger.
  EXPECT_EQ(ok("set_customer_default_price_list", {{"ledgerId", customer_id}, {"priceListId", nullptr}}), nullptr);
  // The July rate still exists; only the customer's link to its list is gone.
  EXPECT_EQ(resolve("2024-08-01"), nullptr);
  EXPECT_EQ(resolve("2024-08-01", "no-such-ledger"), nullptr);
}

TEST_F(PriceListTest, EqualStartsResolveToTheRateEnteredLast) {
  const std::string list = create_list("Retail");
  set_default(list);
  FixedClock clock(UtcTime{} + std::chrono::hours(24 * 365 * 54));
  add_rate(list, 100, "2024-04-01");
  clock.advance(std::chrono::seconds(1));
  add_rate(list, 150, "2024-04-01");
  clock.advance(std::chrono::seconds(1));
  add_rate(list, 90, "2024-04-01", "2024-04-30");
  // All three rates cover 15 April from the same start, and 90 wins because it was entered last.
  // By 1 May it has ended, and 150 wins over 100 for the same reason.
  EXPECT_EQ(resolve("2024-04-15"), 90);
  EXPECT_EQ(resolve("2024-05-01"), 150);
}

TEST_F(PriceListTest, RefusalsOfClosingAssigningAndResolving) {
  const std::string list = create_list("Retail");
  EXPECT_EQ(err("close_price_list_item", {{"id", "no-such-rate"}, {"effectiveTo", "2024-05-31"}}),
            "Price list item not found");
  // The rate id is unknown here as well, yet the date is what gets reported: the date is checked
  // before the rate is looked up.
  EXPECT_EQ(err("close_price_list_item", {{"id", "no-such-rate"}, {"effectiveTo", "31-05-2024"}}),
            "effective_to must be a valid date (YYYY-MM-DD)");
  EXPECT_EQ(err("set_customer_default_price_list", {{"ledgerId", "no-such-ledger"}, {"priceListId", list}}),
            "Ledger not found");
  EXPECT_EQ(err("set_customer_default_price_list", {{"ledgerId", customer_id}, {"priceListId", "no-such-list"}}),
            "Price list not found");
  // This customer has no default list, which would otherwise resolve to null, so a bad date is
  // refused rather than treated as having no price.
  EXPECT_EQ(err("resolve_customer_item_price",
                {{"customerLedgerId", customer_id}, {"itemId", item_id}, {"asOfDate", "2024-13-01"}}),
            "As-of date must be a valid date (YYYY-MM-DD)");
  // The optional list id may be left out altogether.
  EXPECT_EQ(ok("set_customer_default_price_list", {{"ledgerId", customer_id}}), nullptr);
}

TEST(PriceListPermissions, WritesNeedTheirGrant) {
  using testing::company_args;
  using testing::Scope;
  // Each row gives a command, the module and action it needs, its scope and its arguments. Setting
  // a customer's default list changes the party, so it needs PARTIES rather than ITEMS. The ids
  // match no rows, so the permission refusal must come before any lookup.
  testing::expect_permission_refusals(
      {
          {"create_price_list", "ITEMS", "CREATE", Scope::Company, company_args({{"name", "Retail"}})},
          {"set_price_list_status", "ITEMS", "EDIT", Scope::Company, company_args({{"id", "x"}, {"status", "ACTIVE"}})},
          {"add_price_list_item", "ITEMS", "CREATE", Scope::Company,
           company_args({{"priceListId", "x"}, {"itemId", "y"}, {"ratePaise", 1}, {"effectiveFrom", "2024-04-01"}})},
          {"close_price_list_item", "ITEMS", "EDIT", Scope::Company,
           company_args({{"id", "x"}, {"effectiveTo", "2024-04-01"}})},
          {"set_customer_default_price_list", "PARTIES", "EDIT", Scope::Company,
           company_args({{"ledgerId", "x"}, {"priceListId", nullptr}})},
      },
      testing::company_with_file);
}

}  // namespace
}  // namespace korva
