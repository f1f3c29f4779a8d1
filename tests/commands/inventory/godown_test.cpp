// Godowns through the dispatcher: the seeded system godown, creation with its
// name rules, and the listing order.
#include "commands/inventory/godown.h"

#include <gtest/gtest.h>

#include "support/books_fixture.h"
#include "support/permission_fixture.h"

namespace korva {
namespace {

using json = nlohmann::json;
using testing::BooksTest;

using GodownTest = BooksTest;

// Checks the creation and listing of godowns on the plain books fixture, with no set-up of its
// own. Every TEST_F runs on a new fixture object, so each starts from the one system godown that
// this first test pins down. The later tests build on that: it is part of the expected row count
// and heads the expected list.
TEST_F(GodownTest, ANewCompanyHasOnlyTheSystemGodown) {
  json godowns = ok("list_godowns");
  ASSERT_EQ(godowns.size(), 1u);
  EXPECT_EQ(godowns[0], (json{{"id", godowns[0]["id"]},
                              {"name", "Main Location"},
                              {"address", nullptr},
                              {"status", "ACTIVE"},
                              {"is_system", true}}));
}

TEST_F(GodownTest, CreateStoresTheTrimmedNameAndTheAddressAsSent) {
  json shop = ok("create_godown", {{"input", {{"name", "  Shop Floor "}, {"address", ""}}}});
  EXPECT_EQ(
      shop,
      (json{{"id", shop["id"]}, {"name", "Shop Floor"}, {"address", ""}, {"status", "ACTIVE"}, {"is_system", false}}));
  EXPECT_EQ(ok("create_godown", {{"input", {{"name", "Store"}}}})["address"], nullptr);
  // Array form of the input, with the name in first position and the address left out.
  EXPECT_EQ(ok("create_godown", {{"input", json::array({"Annexe"})}})["name"], "Annexe");

  // The comparison ignores case and outer blanks, while the message quotes the name trimmed but in
  // the spelling sent.
  EXPECT_EQ(err("create_godown", {{"input", {{"name", " shop FLOOR "}}}}),
            "A godown named 'shop FLOOR' already exists");
  EXPECT_EQ(err("create_godown", {{"input", {{"name", "   "}}}}), "Godown name is required");
  EXPECT_EQ(err("create_godown", {{"input", {{"address", "x"}}}}),
            "invalid args `input` for command `create_godown`: missing field `name`");
  // The system godown plus Shop Floor, Store and Annexe make 4, so the three refused calls stored
  // nothing.
  EXPECT_EQ(count("SELECT COUNT(*) FROM godowns"), 4);
  // Godowns keep no audit trail.
  EXPECT_TRUE(audit_rows().empty());
}

TEST_F(GodownTest, ListShowsTheSystemGodownFirstThenNamesIgnoringCase) {
  ok("create_godown", {{"input", {{"name", "warehouse"}}}});
  ok("create_godown", {{"input", {{"name", "Annexe"}}}});
  ok("create_godown", {{"input", {{"name", "Back Room"}}}});
  std::vector<std::string> names;
  for (const auto& g : ok("list_godowns")) names.push_back(g["name"]);
  // By name alone Main Location would come third, after Back Room; it leads because it is the
  // system godown.
  EXPECT_EQ(names, (std::vector<std::string>{"Main Location", "Annexe", "Back Room", "warehouse"}));
}

TEST(GodownPermissions, CreatingNeedsItemsCreate) {
  testing::expect_permission_refusals({{"create_godown", "ITEMS", "CREATE", testing::Scope::Company,
                                        testing::company_args({{"input", {{"name", "Store"}}}})}},
                                      testing::company_with_file);
}

}  // namespace
}  // namespace korva
