// Item batches through the dispatcher: the item is checked first, numbers are
// unique within an item ignoring case, dates are real days, and the list is
// in byte order.
#include "commands/inventory/batch.h"

#include <gtest/gtest.h>

#include "support/books_fixture.h"
#include "support/permission_fixture.h"

namespace korva {
namespace {

using json = nlohmann::json;
using testing::BooksTest;

// Drives the batch commands through the dispatcher on the books the base fixture prepares. Two
// items, one with batch tracking and one without, are created before each test, and their ids are
// shared by the tests that follow. A small builder makes the input object, which goes to ok()
// where the command should succeed and to err() where the exact refusal text matters. The
// permission check at the end stands outside the fixture and brings its own arguments.
class BatchTest : public BooksTest {
 protected:
  void SetUp() override {
    // The items below are created in the books that the base fixture sets up, so this has to run
    // first.
    BooksTest::SetUp();
    batched = create_item("Syrup", {{"batch_tracking", true}})["id"];
    plain = create_item("Soap")["id"];
  }

  json batch(const std::string& item, const std::string& number, json extra = json::object()) {
    json input = {{"item_id", item}, {"batch_number", number}};
    // update() overwrites keys that already exist, so `extra` can replace the item or number as
    // well as add fields.
    input.update(extra);
    return input;
  }

  std::string batched, plain;
};

TEST_F(BatchTest, CreateStoresTheTrimmedNumberAndWhatWasSent) {
  const std::string godown = ok("list_godowns")[0]["id"];
  json b = ok("create_item_batch", {{"input", batch(batched, "  L-01 ",
                                                    {{"manufacturing_date", "2024-01-15"},
                                                     {"expiry_date", "2025-01-14"},
                                                     {"godown_id", godown},
                                                     {"opening_qty_milli", -2500}})}});
  // The whole object is compared, so a missing or additional member fails too. The id is
  // generated, hence taken from the reply itself. An opening quantity below zero is accepted for a
  // batch and comes back unchanged.
  EXPECT_EQ(b, (json{{"id", b["id"]},
                     {"item_id", batched},
                     {"batch_number", "L-01"},
                     {"manufacturing_date", "2024-01-15"},
                     {"expiry_date", "2025-01-14"},
                     {"godown_id", godown},
                     {"opening_qty_milli", -2500},
                     {"status", "ACTIVE"}}));
  // The input may also be an array with the fields by position: item, then number. Fields past its
  // end take their defaults, null or 0.
  json bare = ok("create_item_batch", {{"input", json::array({batched, "L-02"})}});
  EXPECT_EQ(bare["manufacturing_date"], nullptr);
  EXPECT_EQ(bare["godown_id"], nullptr);
  EXPECT_EQ(bare["opening_qty_milli"], 0);
  // The same number on another batch-tracked item is another batch.
  const std::string other = create_item("Tonic", {{"batch_tracking", true}})["id"];
  EXPECT_EQ(ok("create_item_batch", {{"input", batch(other, "L-01")}})["batch_number"], "L-01");
}

TEST_F(BatchTest, CreateRefusalsComeInTheirOrder) {
  // This stored batch is what the " l-01 " case collides with, and the single row counted at the
  // end.
  ok("create_item_batch", {{"input", batch(batched, "L-01")}});
  // The first two rows break two rules at once, which fixes the order: item, then tracking, then
  // number. 2023 is not a leap year, so its 29 February does not exist.
  struct Case {
    const char* what;
    json input;
    std::string error;
  } cases[] = {
      {"unknown item", batch("no-such-item", ""), "Item not found"},
      {"item without tracking, even with no number", batch(plain, " "), "Batch tracking is not enabled for this item"},
      {"blank number", batch(batched, "   "), "Batch number is required"},
      {"impossible manufacturing date", batch(batched, "L-02", {{"manufacturing_date", "2023-02-29"}}),
       "Manufacturing date must be a valid date (YYYY-MM-DD)"},
      {"expiry date in another form", batch(batched, "L-02", {{"expiry_date", "14/01/2025"}}),
       "Expiry date must be a valid date (YYYY-MM-DD)"},
      {"number taken in other case", batch(batched, " l-01 "), "Batch 'l-01' already exists for this item"},
      // Was: the foreign key's generic database text.
      {"unknown godown", batch(batched, "L-02", {{"godown_id", "no-such-godown"}}), "Godown not found"},
      {"null opening quantity", batch(batched, "L-02", {{"opening_qty_milli", nullptr}}),
       "invalid args `input` for command `create_item_batch`: invalid type: null, expected i64"},
  };
  for (const auto& c : cases) EXPECT_EQ(err("create_item_batch", {{"input", c.input}}), c.error) << c.what;
  EXPECT_EQ(count("SELECT COUNT(*) FROM item_batches"), 1);
}

TEST_F(BatchTest, ListIsInByteOrderOfTheNumbers) {
  for (const char* number : {"c-1", "B-10", "B-2", "a-1"}) ok("create_item_batch", {{"input", batch(batched, number)}});
  std::vector<std::string> numbers;
  for (const auto& b : ok("list_item_batches", {{"itemId", batched}})) numbers.push_back(b["batch_number"]);
  // In bytes 'B' (0x42) comes before 'a' (0x61), and "B-10" before "B-2" because '1' is less than
  // '2'. Ignoring case would put a-1 first; comparing numerically would put B-2 before B-10.
  EXPECT_EQ(numbers, (std::vector<std::string>{"B-10", "B-2", "a-1", "c-1"}));
  // An unknown item gives an empty list, not an error.
  EXPECT_EQ(ok("list_item_batches", {{"itemId", "no-such-item"}}), json::array());
  EXPECT_EQ(err("list_item_batches", {{"itemId", nullptr}}),
            "invalid args `itemId` for command `list_item_batches`: invalid type: null, expected a string");
}

TEST(BatchPermissions, CreatingNeedsItemsCreate) {
  testing::expect_permission_refusals({{"create_item_batch", "ITEMS", "CREATE", testing::Scope::Company,
                                        testing::company_args({{"input", {{"item_id", "x"}, {"batch_number", "1"}}}})}},
                                      testing::company_with_file);
}

}  // namespace
}  // namespace korva
