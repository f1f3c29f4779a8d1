// Items and units through the dispatcher: the stored record, the checks and
// their order, the opening-value arithmetic, listing and barcode look-up,
// update, and deletion guarded by every table that can name an item.
#include "commands/inventory/item.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "support/books_fixture.h"
#include "support/permission_fixture.h"

namespace korva {
namespace {

using json = nlohmann::json;
using testing::AuditRow;
using testing::BooksTest;

// Runs the item and unit commands through the dispatcher and compares replies, refusal texts, row
// counts and the audit log. Most tests create items with the fixture's helpers, send one command
// through ok() or err(), and then check what was stored. Refusals are kept in tables whose rows
// often break two rules at once, so that the text returned also proves which check runs first. The
// last test inserts referring rows directly in SQL, because it needs one reference at a time from
// each table. This helper keeps the order of the reply, so the listing tests can check sorting as
// well as content.
std::vector<std::string> names_of(const json& items) {
  std::vector<std::string> names;
  for (const auto& i : items) names.push_back(i["name"]);
  return names;
}

class ItemTest : public BooksTest {
 protected:
  // Counts the rows of the whole table, without a company filter; used to show that refused
  // commands neither added nor removed an item.
  int64_t item_count() { return count("SELECT COUNT(*) FROM items"); }
};

TEST_F(ItemTest, NewCompanyListsTheElevenSystemUnitsByName) {
  json units = ok("list_units_of_measure");
  std::vector<std::string> names;
  for (const auto& u : units) {
    names.push_back(u["name"]);
    EXPECT_EQ(u["is_system"], true);
    // An exact member count, so a field added to the unit's reply fails here.
    EXPECT_EQ(u.size(), 4u);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Box", "Grams", "Kilograms", "Litres", "Metres", "Millilitres", "Numbers",
                                             "Pair", "Pieces", "Set", "Square Metres"}));
  // Position 6 in the name order above is "Numbers". Its code, NOS, differs from its name, which
  // shows that the list is sorted by name and the code is carried separately.
  EXPECT_EQ(units[6]["code"], "NOS");
}

TEST_F(ItemTest, CreateStoresTheTrimmedItemAndWritesItsAuditRow) {
  // Most text values are padded with blanks, so that the checks below can tell fields that are
  // trimmed from those kept as sent. The item type, rate type and brand are left out to show their
  // defaults.
  json item = ok("create_item", {{"input",
                                  {{"name", "  Green Tea  "},
                                   {"unit_id", unit_id("KG")},
                                   {"item_code", " GT-1 "},
                                   {"barcode", " 8901 "},
                                   {"hsn_sac", " 0902 "},
                                   {"gst_rate_basis_points", 500},
                                   {"category", " Beverages "},
                                   {"track_inventory", true},
                                   {"opening_qty_milli", 2500},
                                   {"opening_rate_paise", 40000},
                                   {"reorder_level_milli", 1000}}}});
  // The reply's members in their declared order.
  auto raw = nlohmann::ordered_json::parse(app.call("list_items", with_company({{"filter", json::object()}})).body);
  // The order is read from the raw body through ordered_json, which keeps members as they appear
  // in the text. Plain json sorts its keys by name and would hide a change of order.
  std::vector<std::string> keys;
  for (auto it = raw[0].begin(); it != raw[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id",
                                            "company_id",
                                            "name",
                                            "item_code",
                                            "barcode",
                                            "item_type",
                                            "hsn_sac",
                                            "gst_rate_type",
                                            "gst_rate_basis_points",
                                            "unit_id",
                                            "unit_code",
                                            "category",
                                            "brand",
                                            "description",
                                            "track_inventory",
                                            "opening_qty_milli",
                                            "opening_rate_paise",
                                            "opening_value_paise",
                                            "batch_tracking",
                                            "expiry_tracking",
                                            "reorder_level_milli",
                                            "minimum_stock_milli",
                                            "maximum_stock_milli",
                                            "status",
                                            "created_at",
                                            "updated_at"}));

  EXPECT_EQ(item["company_id"], company_id);
  EXPECT_EQ(item["name"], "Green Tea");
  EXPECT_EQ(item["item_code"], "GT-1");
  EXPECT_EQ(item["barcode"], "8901");
  // The code is text, so its leading zero survives.
  EXPECT_EQ(item["hsn_sac"], "0902");
  // Neither type was sent: GOODS and TAXABLE are the defaults.
  EXPECT_EQ(item["item_type"], "GOODS");
  EXPECT_EQ(item["gst_rate_type"], "TAXABLE");
  // The input carried only the unit's id; the reply adds the code that belongs to it.
  EXPECT_EQ(item["unit_code"], "KG");
  EXPECT_EQ(item["category"], " Beverages ");  // free text is kept as sent
  EXPECT_EQ(item["brand"], nullptr);
  EXPECT_EQ(item["track_inventory"], true);
  // 2500 thousandths at 40000 paise each: 2500 × 40000 / 1000 = 100000 paise.
  EXPECT_EQ(item["opening_value_paise"], 100000);
  EXPECT_EQ(item["reorder_level_milli"], 1000);
  EXPECT_EQ(item["minimum_stock_milli"], nullptr);
  EXPECT_EQ(item["status"], "ACTIVE");
  // Creation writes the same time to both fields; the update test relies on only the second one
  // moving afterwards.
  EXPECT_EQ(item["created_at"], item["updated_at"]);

  // The whole log is compared, so creation writes exactly one row, and the summary quotes the
  // trimmed name.
  EXPECT_EQ(audit_rows(), (std::vector<AuditRow>{{"ITEM", item["id"], "CREATED", "Item 'Green Tea' created", "asha"}}));
}

TEST_F(ItemTest, CreateRefusesBadFieldsInOrderAndWritesNothing) {
  // Holds the name, code and barcode that the last three cases collide with.
  create_item("Green Tea", {{"item_code", "C1"}, {"barcode", "B1"}});
  // Two rows carry two faults each: a blank name is reported before a bad type, and a negative
  // quantity before a negative rate. The HSN rows sit just outside the limits with 3 and 9 digits,
  // while "1234567A" has an allowed length of 8, leaving the letter as its only fault.
  struct Case {
    const char* what;
    json extra;
    std::string error;
  } cases[] = {
      {"blank name before a bad type", {{"name", "   "}, {"item_type", "Thing"}}, "Item name is required"},
      {"type in the wrong case", {{"item_type", "Goods"}}, "Invalid item type"},
      {"taxable without a rate", {{"gst_rate_basis_points", nullptr}}, "Invalid GST rate"},
      {"rate outside the set", {{"gst_rate_basis_points", 1000}}, "Invalid GST rate"},
      {"rate type in small letters", {{"gst_rate_type", "taxable"}}, "Invalid GST rate type"},
      {"unknown unit", {{"unit_id", "no-such-unit"}}, "Selected unit does not exist"},
      {"three-digit HSN", {{"hsn_sac", "100"}}, "HSN/SAC must be 4-8 digits"},
      {"nine-digit HSN", {{"hsn_sac", "123456789"}}, "HSN/SAC must be 4-8 digits"},
      {"HSN with a letter", {{"hsn_sac", "1234567A"}}, "HSN/SAC must be 4-8 digits"},
      {"negative quantity and rate",
       {{"opening_qty_milli", -1}, {"opening_rate_paise", -1}},
       "Opening quantity cannot be negative"},
      {"negative rate", {{"opening_rate_paise", -5}}, "Opening rate cannot be negative"},
      {"name taken in other case", {{"name", "  GREEN tea "}}, "An item named 'GREEN tea' already exists"},
      {"code taken in other case", {{"item_code", " c1 "}}, "Item code 'c1' is already in use"},
      {"barcode taken", {{"barcode", " B1 "}}, "Barcode 'B1' is already in use"},
  };
  for (const auto& c : cases) {
    json extra = c.extra;
    // Cases that don't concern the name get "Black Tea", which is free, so that a name collision
    // cannot stand in for the expected refusal.
    std::string name = extra.contains("name") ? extra["name"].get<std::string>() : std::string("Black Tea");
    EXPECT_EQ(err("create_item", {{"input", item_input(name, extra)}}), c.error) << c.what;
  }
  // Only Green Tea and the audit row of its creation remain, so none of the refused calls wrote to
  // either table.
  EXPECT_EQ(item_count(), 1);
  EXPECT_EQ(audit_rows().size(), 1u);
}

TEST_F(ItemTest, CreateAcceptsWhatTheRulesAllow) {
  // A taxable rate of 0.25 %; an exempt item keeps the rate it was given.
  EXPECT_EQ(create_item("Gold", {{"gst_rate_basis_points", 25}})["gst_rate_basis_points"], 25);
  json exempt = create_item("Milk", {{"gst_rate_type", "EXEMPT"}, {"gst_rate_basis_points", 1800}});
  // The rate is kept although the item is exempt; it is neither cleared nor refused.
  EXPECT_EQ(exempt["gst_rate_basis_points"], 1800);
  // A missing rate is accepted here, while a TAXABLE item without one is refused as "Invalid GST
  // rate".
  EXPECT_EQ(create_item("Rice",
                        {{"gst_rate_type", "NIL_RATED"}, {"gst_rate_basis_points", nullptr}})["gst_rate_basis_points"],
            nullptr);
  // HSN: trimmed; blank is kept as empty text, absent as null.
  EXPECT_EQ(create_item("Dal", {{"hsn_sac", " 1006 "}})["hsn_sac"], "1006");
  // A blank HSN skips the 4-8 digit check and is stored as empty text, unlike a blank item code,
  // which becomes null.
  EXPECT_EQ(create_item("Salt", {{"hsn_sac", "   "}})["hsn_sac"], "");
  EXPECT_EQ(create_item("Sugar")["hsn_sac"], nullptr);
  // Codes and barcodes: blank is none, none never collides, case matters
  // for barcodes only.
  EXPECT_EQ(create_item("Oil", {{"item_code", "   "}, {"barcode", ""}})["item_code"], nullptr);
  // Oil already has no code, so this second item without one shows that the uniqueness check
  // passes over nulls.
  EXPECT_EQ(create_item("Ghee")["item_code"], nullptr);
  create_item("Soap", {{"barcode", "abc"}});
  EXPECT_EQ(create_item("Soap Bar", {{"barcode", "ABC"}})["barcode"], "ABC");
  // Letters outside ASCII in another case are different names.
  create_item("Éclair");
  EXPECT_EQ(create_item("éclair")["name"], "éclair");
}

TEST_F(ItemTest, AServiceCarriesNoOpeningStockButKeepsItsBatchFlags) {
  json service = create_item("Repair", {{"item_type", "SERVICE"},
                                        {"opening_qty_milli", 5000},
                                        {"opening_rate_paise", 10000},
                                        {"track_inventory", true},
                                        {"batch_tracking", true},
                                        {"expiry_tracking", true}});
  // The opening figures sent for a service are set to 0 rather than refused, and stock tracking is
  // switched off in the same way.
  EXPECT_EQ(service["opening_qty_milli"], 0);
  EXPECT_EQ(service["opening_rate_paise"], 0);
  EXPECT_EQ(service["opening_value_paise"], 0);
  EXPECT_EQ(service["track_inventory"], false);
  EXPECT_EQ(service["batch_tracking"], true);
  EXPECT_EQ(service["expiry_tracking"], true);
  // The rule runs before the checks, so a service's negative figures are
  // never reported.
  json negative = create_item("Audit", {{"item_type", "SERVICE"}, {"opening_qty_milli", -1}});
  EXPECT_EQ(negative["opening_qty_milli"], 0);
}

TEST_F(ItemTest, OpeningValueIsQuantityTimesRateToTheNearestPaisa) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // The value is quantity × rate / 1000, with halves rounded up. 1500 × 333 = 499500 gives 499.5,
  // so 500; 1 × 499 gives 0.499, so 0; 1 × 500 gives 0.5, so 1. With the largest 64-bit quantity,
  // a rate of 1000 brings the value back to exactly that limit, while 1001 goes past it. The
  // product therefore has to be formed in more than 64 bits before dividing.
  struct Case {
    int64_t qty_milli, rate_paise;
    std::optional<int64_t> value;  // none: refused
  } cases[] = {
      {1500, 333, 500},
      {1, 499, 0},
      {1, 500, 1},
      {0, 999999, 0},
      {2000, 0, 0},
      // The product leaves 64 bits but the value does not.
      {kMax, 1000, kMax},
      {kMax, 1001, std::nullopt},
      // The largest rate an input may carry.
      {kMax, 1'000'000'000'000'000, std::nullopt},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Item names are unique within the company, so each case gets a number of its own; a repeated
    // name would be refused before the value could be compared.
    json input = item_input("Item " + std::to_string(n++),
                            {{"opening_qty_milli", c.qty_milli}, {"opening_rate_paise", c.rate_paise}});
    if (c.value) {
      json created = ok("create_item", {{"input", input}});
      EXPECT_EQ(created["opening_value_paise"], *c.value) << c.qty_milli;
      // An update computes it the same way.
      input["id"] = created["id"];
      // The same input goes back with only the id added. The item's own name does not count as
      // taken, so the update reaches the arithmetic.
      EXPECT_EQ(ok("update_item", {{"input", input}})["opening_value_paise"], *c.value) << c.qty_milli;
    } else {
      EXPECT_EQ(err("create_item", {{"input", input}}), "Opening value is too large") << c.qty_milli;
    }
  }
}

TEST_F(ItemTest, InputDecodingTextsReachThePage) {
  // The decoder's messages carry the command's name, so the two prefixes are kept apart and each
  // expectation below shows only the part that varies.
  const std::string create = "invalid args `input` for command `create_item`: ";
  const std::string update = "invalid args `input` for command `update_item`: ";
  EXPECT_EQ(err("create_item", {{"input", {{"name", "Tea"}}}}), create + "missing field `unit_id`");
  // Both required fields are missing here, and `name` is the one reported.
  EXPECT_EQ(err("create_item", {{"input", json::object()}}), create + "missing field `name`");
  // Leaving the type out gives the default, but an explicit null is refused: null does not mean
  // absent for this field.
  EXPECT_EQ(err("create_item", {{"input", item_input("Tea", {{"item_type", nullptr}})}}),
            create + "invalid type: null, expected a string");
  EXPECT_EQ(err("create_item", {{"input", item_input("Tea", {{"track_inventory", 1}})}}),
            create + "invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(err("create_item", {{"input", item_input("Tea", {{"opening_qty_milli", 2.5}})}}),
            create + "invalid type: floating point `2.5`, expected i64");
  // The array has one element, so the 7 in this text is not its length. Creation does accept a
  // sequence in principle, whereas an update refuses it outright, as checked further down.
  EXPECT_EQ(err("create_item", {{"input", json::array({"Tea"})}}),
            create + "invalid length 7, expected struct NewItemInput with 19 elements");
  EXPECT_EQ(err("create_item", {{"input", item_input("Tea", {{"unit_id", nullptr}})}}),
            create + "invalid type: null, expected a string");

  // The missing id is reported although the name has the wrong type as well; once an id is
  // present, the next check gets the complaint about the name.
  EXPECT_EQ(err("update_item", {{"input", {{"name", 5}}}}), update + "missing field `id`");
  EXPECT_EQ(err("update_item", {{"input", {{"id", "x"}, {"name", 5}}}}),
            update + "invalid type: integer `5`, expected a string");
  // The same mistake reads "null" for a creation and "unit value" for an update. The two commands
  // word it differently, so their texts cannot be shared.
  EXPECT_EQ(err("update_item", {{"input", {{"id", "x"}, {"name", "Tea"}, {"unit_id", nullptr}}}}),
            update + "invalid type: unit value, expected a string");
  EXPECT_EQ(err("update_item", {{"input", {{"id", "x"}, {"status", nullptr}, {"name", nullptr}}}}),
            update + "invalid type: null, expected a string");
  EXPECT_EQ(err("update_item", {{"input", json::array({"x"})}}),
            update + "invalid type: sequence, expected struct UpdateItemInput");
  // Leaving out the filter is an error in itself; a caller that wants everything has to send an
  // empty one.
  EXPECT_EQ(err("list_items"),
            "invalid args `filter` for command `list_items`: command list_items missing required key filter");
  EXPECT_EQ(err("list_items", {{"filter", {{"gst_rate_basis_points", 18.5}}}}),
            "invalid args `filter` for command `list_items`: invalid type: floating point `18.5`, expected i64");
}

TEST_F(ItemTest, ListFiltersBySearchTypeRateAndStatus) {
  create_item("green tea", {{"item_code", "GT"}});
  create_item("Black Tea", {{"barcode", "89-a_b"}});
  // Pairs with "Masala 500g": a search for "50%" that took % as a wildcard would find both.
  create_item("Masala 50% off", {{"gst_rate_basis_points", 0}});
  create_item("Masala 500g");
  // Pairs with "a_b" in the same way: if _ stood for any one character, this name would match that
  // search too.
  create_item("axb");
  create_item("a_b");
  create_item("back\\slash");
  create_item("Consulting",
              {{"item_type", "SERVICE"}, {"gst_rate_type", "EXEMPT"}, {"gst_rate_basis_points", nullptr}});
  json old = create_item("Old Stock");
  // An item is made inactive by an ordinary update carrying the status.
  json update = item_input("Old Stock", {{"id", old["id"]}, {"status", "INACTIVE"}});
  ok("update_item", {{"input", update}});

  // Returns only the names, in listing order, so each expectation below checks the filter and the
  // sorting together.
  auto list = [&](json filter) { return names_of(ok("list_items", {{"filter", filter}})); };
  using V = std::vector<std::string>;
  // Sorted without regard to case; in plain byte order "Black Tea" would come before "a_b". Among
  // the Masalas '%' (0x25) sorts before '0' (0x30). Without a status filter the inactive item is
  // listed too.
  EXPECT_EQ(list(json::object()), (V{"a_b", "axb", "back\\slash", "Black Tea", "Consulting", "green tea",
                                     "Masala 50% off", "Masala 500g", "Old Stock"}));
  // A search of blanks counts as no search, so all nine items come back.
  EXPECT_EQ(list({{"search", "   "}}).size(), 9u);
  // The text is trimmed, and matches anywhere in the name whatever its case.
  EXPECT_EQ(list({{"search", "  tea "}}), (V{"Black Tea", "green tea"}));
  EXPECT_EQ(list({{"search", "50%"}}), (V{"Masala 50% off"}));
  EXPECT_EQ(list({{"search", "a_b"}}), (V{"a_b", "Black Tea"}));  // the second by its barcode
  EXPECT_EQ(list({{"search", "\\"}}), (V{"back\\slash"}));
  EXPECT_EQ(list({{"search", "gt"}}), (V{"green tea"}));  // by its code
  // The type is compared exactly, and an unknown value gives an empty list rather than a refusal.
  EXPECT_EQ(list({{"item_type", "goods"}}), V{});
  EXPECT_EQ(list({{"item_type", "SERVICE"}}), (V{"Consulting"}));
  // Empty text in either filter means no restriction, not a search for an empty value.
  EXPECT_EQ(list({{"item_type", ""}, {"status", ""}}).size(), 9u);
  EXPECT_EQ(list({{"status", "INACTIVE"}}), (V{"Old Stock"}));
  // Rate 0 is not "no rate"; a rate and a search must both hold.
  EXPECT_EQ(list({{"gst_rate_basis_points", 0}}), (V{"Masala 50% off"}));
  // Both Masala items match the text, but the first has rate 0, so only the second meets both
  // conditions.
  EXPECT_EQ(list({{"gst_rate_basis_points", 1800}, {"search", "masala"}}), (V{"Masala 500g"}));
  // An empty array is accepted as a filter with no field set.
  EXPECT_EQ(list(json::array()).size(), 9u);
}

TEST_F(ItemTest, BarcodeLookUpFindsOnlyTheActiveItemWithThatExactCode) {
  json tea = create_item("Tea", {{"barcode", "8901ab"}});
  json old = create_item("Old", {{"barcode", "777"}});
  // The barcode is sent again because an update resets whatever is left out. Without it the
  // look-up of "777" below would fail for want of a barcode and prove nothing about the status.
  ok("update_item", {{"input", item_input("Old", {{"id", old["id"]}, {"barcode", "777"}, {"status", "INACTIVE"}})}});

  EXPECT_EQ(ok("find_item_by_barcode", {{"barcode", "  8901ab "}})["id"], tea["id"]);
  // Barcodes are matched with case, in line with creation, where "abc" and "ABC" may exist side by
  // side.
  EXPECT_EQ(ok("find_item_by_barcode", {{"barcode", "8901AB"}}), nullptr);
  EXPECT_EQ(ok("find_item_by_barcode", {{"barcode", "777"}}), nullptr);
  // A blank code is answered with null, like any code that isn't found, and not with an error.
  EXPECT_EQ(ok("find_item_by_barcode", {{"barcode", "   "}}), nullptr);
}

TEST_F(ItemTest, UpdateReplacesEveryFieldAndTellsWhichWayTheStatusWent) {
  // The clock is held still and moved only by advance(), so the times stored for the creation and
  // the updates are under the test's control.
  FixedClock clock(UtcTime{} + std::chrono::hours(24 * 365 * 54));
  json tea = create_item("Tea", {{"item_code", "T1"}, {"barcode", "B1"}, {"brand", "Tata"}});
  create_item("Coffee");
  const std::string id = tea["id"];
  // Without this step the update would carry the same time as the creation, and the check that
  // updated_at changed would fail.
  clock.advance(std::chrono::seconds(5));

  // Keeping its own name, code and barcode passes the probes; a key left out
  // takes its creation default.
  json inactive =
      ok("update_item",
         {{"input", item_input("Tea", {{"id", id}, {"item_code", "t1"}, {"barcode", "B1"}, {"status", "INACTIVE"}})}});
  EXPECT_EQ(inactive["status"], "INACTIVE");
  EXPECT_EQ(inactive["item_code"], "t1");
  // The brand was "Tata" and was not sent again: an update replaces the whole record and does not
  // merge into it.
  EXPECT_EQ(inactive["brand"], nullptr);
  EXPECT_EQ(inactive["created_at"], tea["created_at"]);
  EXPECT_NE(inactive["updated_at"], tea["updated_at"]);

  clock.advance(std::chrono::seconds(5));
  // The status is left out, so it falls back to ACTIVE and the item becomes active again.
  json active = ok("update_item", {{"input", item_input(" Tea Leaves ", {{"id", id}})}});
  EXPECT_EQ(active["status"], "ACTIVE");
  EXPECT_EQ(active["name"], "Tea Leaves");

  auto rows = audit_rows();
  // Two creations and two updates: each update adds exactly one row.
  ASSERT_EQ(rows.size(), 4u);
  // Becoming inactive is logged under its own action instead of UPDATED. The way back, in the next
  // row, is logged as a plain update.
  EXPECT_EQ(rows[2], (AuditRow{"ITEM", id, "INACTIVATED", "Item 'Tea' inactivated", "asha"}));
  EXPECT_EQ(rows[3], (AuditRow{"ITEM", id, "UPDATED", "Item 'Tea Leaves' updated", "asha"}));
}

TEST_F(ItemTest, UpdateRefusalsComeInTheirOrder) {
  json tea = create_item("Tea");
  create_item("Coffee", {{"item_code", "C"}, {"barcode", "B"}});
  const std::string id = tea["id"];
  // Has the form of an id but belongs to no item.
  const std::string ghost = "00000000-0000-4000-8000-000000000000";
  // The rows fix the order: field checks, status, then name, and only after that whether the id
  // exists. An unknown id with a free name is "not found", but with a taken name the name is
  // reported first.
  struct Case {
    const char* what;
    json input;
    std::string error;
  } cases[] = {
      {"status in small letters", item_input("Tea", {{"id", id}, {"status", "inactive"}}), "Invalid status"},
      {"a field check before the status", item_input("Tea", {{"id", id}, {"status", "x"}, {"hsn_sac", "1"}}),
       "HSN/SAC must be 4-8 digits"},
      {"another item's name", item_input("COFFEE", {{"id", id}}), "An item named 'COFFEE' already exists"},
      {"another item's code", item_input("Tea", {{"id", id}, {"item_code", "c"}}), "Item code 'c' is already in use"},
      {"another item's barcode", item_input("Tea", {{"id", id}, {"barcode", "B"}}), "Barcode 'B' is already in use"},
      {"unknown id, free name", item_input("Chai", {{"id", ghost}}), "Item " + ghost + " not found"},
      {"unknown id, taken name", item_input("Coffee", {{"id", ghost}}), "An item named 'Coffee' already exists"},
  };
  for (const auto& c : cases) EXPECT_EQ(err("update_item", {{"input", c.input}}), c.error) << c.what;
  // The two rows are those of the creations; refused updates leave no trace in the log.
  EXPECT_EQ(audit_rows().size(), 2u);
}

TEST(ItemPermissions, WritesNeedTheirItemsGrant) {
  using testing::company_args;
  const json input = {{"name", "Tea"}, {"unit_id", "u"}};
  // Each of the three writes asks for a different action on ITEMS, and deleting asks for CANCEL.
  // The ids are placeholders, enough for a command that is refused over its permission.
  testing::expect_permission_refusals(
      {
          {"create_item", "ITEMS", "CREATE", testing::Scope::Company, company_args({{"input", input}})},
          {"update_item", "ITEMS", "EDIT", testing::Scope::Company,
           company_args({{"input", {{"id", "x"}, {"name", "Tea"}, {"unit_id", "u"}}}})},
          {"delete_item", "ITEMS", "CANCEL", testing::Scope::Company, company_args({{"id", "x"}})},
      },
      testing::company_with_file);
}

TEST_F(ItemTest, ReadingNeedsOnlyAccessToTheCompany) {
  json tea = create_item("Tea");
  log_in_new_user("vinod", "VIEWER", "VIEWER");
  // A viewer can list items and units, so these reads ask for no ITEMS grant.
  EXPECT_EQ(ok("list_items", {{"filter", json::object()}}).size(), 1u);
  EXPECT_EQ(ok("list_units_of_measure").size(), 11u);
  // From here nobody is signed in. The reads are refused as well, and the deletion reports the
  // missing session although the item exists.
  clear_session();
  EXPECT_EQ(err("list_items", {{"filter", json::object()}}), "Authentication required.");
  EXPECT_EQ(err("find_item_by_barcode", {{"barcode", "x"}}), "Authentication required.");
  EXPECT_EQ(err("delete_item", {{"id", tea["id"]}}), "Authentication required.");
}

TEST_F(ItemTest, DeleteRemovesAnUnusedItemForAnOwnerOrAdminOnly) {
  json tea = create_item("Tea");
  // The rate is 0, so the opening value is 0 too: the opening quantity alone is enough to count as
  // history.
  json stocked = create_item("Stocked", {{"opening_qty_milli", 1000}, {"opening_rate_paise", 0}});
  // The user's own role decides, not the role held in the company.
  log_in_new_user("ravi", "ACCOUNTANT", "OWNER");
  // Being OWNER in the company does not help, because this user's own role is ACCOUNTANT. The next
  // user has the two the other way round and gets past this check.
  EXPECT_EQ(err("delete_item", {{"id", tea["id"]}}), "Only an Owner or Admin can permanently delete an item.");
  log_in_new_user("meera", "ADMIN", "ACCOUNTANT");
  EXPECT_EQ(err("delete_item", {{"id", "no-such-item"}}), "Item not found for this company");
  EXPECT_EQ(err("delete_item", {{"id", stocked["id"]}}),
            "This item has transaction or inventory history and cannot be deleted. Deactivate it instead.");
  // None of the three refusals removed anything; the one deletion that succeeds comes after this.
  EXPECT_EQ(item_count(), 2);

  EXPECT_EQ(ok("delete_item", {{"id", tea["id"]}}), nullptr);
  EXPECT_EQ(count("SELECT COUNT(*) FROM items WHERE id = ?1", {tea["id"].get<std::string>()}), 0);
  // The newest row is last in the log. It names the user who deleted the item, not the one who
  // created it, and keeps the item's name after its row has gone.
  EXPECT_EQ(audit_rows().back(),
            (AuditRow{"ITEM", tea["id"], "ITEM_DELETED", "Unused item 'Tea' permanently deleted", "meera"}));
}

// Only the refusal of a foreign key reads as history; any other failure of
// the deletion is reported as the database error it is.
TEST_F(ItemTest, DeleteReportsOtherFailuresAsTheDatabaseError) {
  json tea = create_item("Tea");
  // RAISE(ABORT) makes the DELETE fail with a constraint error in SQLite, but not one of the
  // foreign key kind. Code that looked only at the general constraint code would wrongly report
  // history here.
  exec("CREATE TRIGGER refuse_item_delete BEFORE DELETE ON items BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_EQ(err("delete_item", {{"id", tea["id"]}}),
            "Something went wrong while accessing your data. Please try again.");
  EXPECT_EQ(item_count(), 1);
  // Only the creation is logged; the failed deletion left no ITEM_DELETED row behind.
  EXPECT_EQ(audit_rows().size(), 1u);
}

// Every table that can name an item keeps it from being deleted: the refusal
// is the history message, and the item, the referring row and the audit log
// stay as they were.
TEST_F(ItemTest, DeleteIsRefusedWhileAnyTableNamesTheItem) {
  const std::string now = now_rfc3339();
  // The BOM header below belongs to this item, so that a component row can name the item under
  // test without the header naming it as well.
  json finished = create_item("Finished Good");
  const std::string finished_id = finished["id"];
  // One ledger serves as customer and as supplier for all the parent documents.
  const std::string customer = add_ledger("Ravi Stores");
  // Parents of the referring rows; none of them names the item under test.
  exec(
      "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date,"
      " created_at, updated_at) VALUES ('v1', ?1, 'fy', 'SALES', 'S/1', '2024-04-01', ?2, ?2)",
      {company_id, now});
  exec(
      "INSERT INTO quotations (id, company_id, financial_year_id, quotation_number, quotation_date,"
      " customer_ledger_id, created_at, updated_at) VALUES ('q1', ?1, 'fy', 'Q1', '2024-04-01', ?2, ?3, ?3)",
      {company_id, customer, now});
  exec(
      "INSERT INTO sales_orders (id, company_id, financial_year_id, order_number, order_date, customer_ledger_id,"
      " created_at, updated_at) VALUES ('so1', ?1, 'fy', 'SO1', '2024-04-01', ?2, ?3, ?3)",
      {company_id, customer, now});
  exec(
      "INSERT INTO purchase_orders (id, company_id, financial_year_id, order_number, order_date,"
      " supplier_ledger_id, created_at, updated_at) VALUES ('po1', ?1, 'fy', 'PO1', '2024-04-01', ?2, ?3, ?3)",
      {company_id, customer, now});
  // Refers to voucher 'v1', which therefore has to be inserted earlier; the same goes for the
  // receipt note that follows.
  exec(
      "INSERT INTO delivery_notes (id, company_id, financial_year_id, voucher_id, delivery_note_number,"
      " delivery_date, customer_ledger_id, created_at, updated_at)"
      " VALUES ('dn1', ?1, 'fy', 'v1', 'DN1', '2024-04-01', ?2, ?3, ?3)",
      {company_id, customer, now});
  exec(
      "INSERT INTO receipt_notes (id, company_id, financial_year_id, voucher_id, receipt_note_number,"
      " receipt_date, supplier_ledger_id, created_at, updated_at)"
      " VALUES ('rn1', ?1, 'fy', 'v1', 'RN1', '2024-04-01', ?2, ?3, ?3)",
      {company_id, customer, now});
  exec("INSERT INTO price_lists (id, company_id, name, created_at, updated_at) VALUES ('pl1', ?1, 'Retail', ?2, ?2)",
       {company_id, now});
  exec(
      "INSERT INTO bom_headers (id, company_id, finished_item_id, created_at, updated_at)"
      " VALUES ('bh1', ?1, ?2, ?3, ?3)",
      {company_id, finished_id, now});
  exec(
      "INSERT INTO ecommerce_import_sessions (id, company_id, source, file_label, content_hash, imported_at)"
      " VALUES ('es1', ?1, 'AMAZON', 'f.csv', 'h', ?2)",
      {company_id, now});

  // ?1 the item, ?2 a fresh id, ?3 the company, ?4 the time; `params` is the
  // highest of them the statement uses.
  struct Case {
    // Also used in the item's name and in the failure messages, so a failing case can be told by
    // its table.
    const char* table;
    const char* insert;
    // This is the highest parameter number, not how many are used: inventory_movements leaves out
    // ?3 but uses ?4, so it needs 4 values. Statements that stop at ?2 are given only 2, as SQLite
    // does not accept a value for a parameter number beyond the statement's highest.
    size_t params;
  } cases[] = {
      {"voucher_inventory_lines",
       "INSERT INTO voucher_inventory_lines (id, voucher_id, item_id, quantity_scaled, rate_paise, amount_paise)"
       " VALUES (?2, 'v1', ?1, 1000, 100, 100)",
       2},
      {"inventory_movements",
       "INSERT INTO inventory_movements (id, voucher_id, item_id, movement_type, quantity_scaled, movement_date,"
       " created_at) VALUES (?2, 'v1', ?1, 'SALES_OUT', 1000, '2024-04-01', ?4)",
       4},
      {"item_batches",
       "INSERT INTO item_batches (id, company_id, item_id, batch_number, created_at) VALUES (?2, ?3, ?1, 'B1', ?4)", 4},
      {"item_external_mappings",
       "INSERT INTO item_external_mappings (id, company_id, item_id, source, external_sku, created_at)"
       " VALUES (?2, ?3, ?1, 'AMAZON', ?2, ?4)",
       4},
      {"ecommerce_normalized_records",
       "INSERT INTO ecommerce_normalized_records (id, company_id, import_session_id, source, record_type,"
       " order_reference, order_date, external_sku, quantity_scaled, taxable_value_paise, mapped_item_id,"
       " created_at) VALUES (?2, ?3, 'es1', 'AMAZON', 'ORDER', ?2, '2024-04-01', 'SKU', 1000, 100, ?1, ?4)",
       4},
      {"quotation_lines",
       "INSERT INTO quotation_lines (id, quotation_id, item_id, quantity_scaled, rate_paise, taxable_paise,"
       " line_order) VALUES (?2, 'q1', ?1, 1000, 100, 100, 0)",
       2},
      {"sales_order_lines",
       "INSERT INTO sales_order_lines (id, sales_order_id, item_id, quantity_scaled, rate_paise, taxable_paise,"
       " line_order) VALUES (?2, 'so1', ?1, 1000, 100, 100, 0)",
       2},
      {"purchase_order_lines",
       "INSERT INTO purchase_order_lines (id, purchase_order_id, item_id, quantity_scaled, rate_paise,"
       " taxable_paise, line_order) VALUES (?2, 'po1', ?1, 1000, 100, 100, 0)",
       2},
      {"delivery_note_lines",
       "INSERT INTO delivery_note_lines (id, delivery_note_id, item_id, quantity_scaled, rate_paise, line_order)"
       " VALUES (?2, 'dn1', ?1, 1000, 100, 0)",
       2},
      {"receipt_note_lines",
       "INSERT INTO receipt_note_lines (id, receipt_note_id, item_id, quantity_scaled, rate_paise, line_order)"
       " VALUES (?2, 'rn1', ?1, 1000, 100, 0)",
       2},
      {"price_list_items",
       "INSERT INTO price_list_items (id, price_list_id, item_id, rate_paise, effective_from, created_at)"
       " VALUES (?2, 'pl1', ?1, 100, '2024-04-01', ?4)",
       4},
      {"bom_headers",
       "INSERT INTO bom_headers (id, company_id, finished_item_id, created_at, updated_at) VALUES (?2, ?3, ?1, ?4, ?4)",
       4},
      {"bom_components",
       "INSERT INTO bom_components (id, bom_header_id, component_item_id, quantity_per_unit_scaled, line_order)"
       " VALUES (?2, 'bh1', ?1, 1000, 0)",
       2},
  };
  for (const auto& c : cases) {
    // A new item for each table, so the row inserted next is its only reference and the refusal
    // can come from nothing else. The table in the name keeps the names unique.
    json item = create_item(std::string("Used in ") + c.table);
    const std::string id = item["id"];
    // The positions must follow the numbering of the statements: item, row id, company, time.
    const db::Value values[] = {id, new_uuid_v4(), company_id, now};
    exec(c.insert, std::span<const db::Value>(values, c.params));
    // Taken after the item's creation has been logged, so that any difference later can come only
    // from the attempted deletion.
    const auto audit_before = audit_rows();
    EXPECT_EQ(err("delete_item", {{"id", id}}),
              "This item has transaction or inventory history and cannot be deleted. Deactivate it instead.")
        << c.table;
    // The count is by id, because the items of earlier cases are still in the table.
    EXPECT_EQ(count("SELECT COUNT(*) FROM items WHERE id = ?1", {id}), 1) << c.table;
    EXPECT_EQ(audit_rows(), audit_before) << c.table;
  }
}

}  // namespace
}  // namespace korva
