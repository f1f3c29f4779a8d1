// The ledgers and items a screen holds ids of, read by those ids through the
// dispatcher: whatever their status, in the list's order, an unknown id left
// out, and no more than a page's worth at once.
#include <gtest/gtest.h>

#include "support/books_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

class MastersByIds : public BooksTest {
 protected:
  std::vector<std::string> names(const std::string& command, const json& ids) {
    std::vector<std::string> out;
    for (const auto& r : ok(command, {{"ids", ids}})) out.push_back(r.at("name"));
    return out;
  }
};

TEST_F(MastersByIds, LedgersOfTheIdsInNameOrderWhateverTheirStatus) {
  exec("UPDATE ledgers SET status = 'INACTIVE' WHERE name = 'Round Off'");
  const json ids = {ledger_id("Sales"), "no-such-ledger", ledger_id("Round Off"), ledger_id("Cash"), ledger_id("Cash")};
  EXPECT_EQ(names("list_ledgers_by_ids", ids), (std::vector<std::string>{"Cash", "Round Off", "Sales"}));
  // The whole record, as the list gives it.
  const json cash = ok("list_ledgers_by_ids", {{"ids", {ledger_id("Cash")}}});
  ASSERT_EQ(cash.size(), 1u);
  for (const auto& row : ok("list_ledgers", {{"filter", json::object()}})) {
    if (row.at("id") == ledger_id("Cash")) {
      EXPECT_EQ(cash[0], row);
    }
  }
  EXPECT_EQ(ok("list_ledgers_by_ids", {{"ids", json::array()}}), json::array());
}

TEST_F(MastersByIds, ItemsOfTheIdsInNameOrderWhateverTheirStatus) {
  const std::string lamp = create_item("Lamp")["id"];
  const std::string bolt = create_item("bolt")["id"];
  create_item("Chair");
  exec("UPDATE items SET status = 'INACTIVE' WHERE id = ?1", {lamp});
  EXPECT_EQ(names("list_items_by_ids", {lamp, "x", bolt}), (std::vector<std::string>{"bolt", "Lamp"}));
  const json got = ok("list_items_by_ids", {{"ids", {bolt}}});
  ASSERT_EQ(got.size(), 1u);
  for (const auto& row : ok("list_items", {{"filter", json::object()}})) {
    if (row.at("id") == bolt) {
      EXPECT_EQ(got[0], row);
    }
  }
}

TEST_F(MastersByIds, MoreThanAPageOfIdsIsRefused) {
  const json many(std::vector<std::string>(201, "id"));
  for (const char* command : {"list_ledgers_by_ids", "list_items_by_ids"}) {
    EXPECT_EQ(err(command, {{"ids", many}}), "At most 200 records can be read at once") << command;
    EXPECT_EQ(ok(command, {{"ids", json(std::vector<std::string>(200, "id"))}}), json::array()) << command;
    EXPECT_NE(err(command, {{"ids", "not a list"}}), "") << command;
  }
}

}  // namespace
}  // namespace korva::testing
