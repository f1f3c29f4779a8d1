// Bills of material through the dispatcher: the order components are kept
// in, a second save of the same item, the refusals in their order with the
// stored BOM left as it was (a failed write included), the status switch,
// the reads and the permissions.
#include "commands/inventory/bom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "commands/inventory/stock_postings_fixture.h"
#include "support/page_walk.h"
#include "support/permission_fixture.h"
#include "db/queries_fixture.h"

namespace korva::testing {
namespace {

class Boms : public StockPostingsTest {
 protected:
  void SetUp() override {
    StockPostingsTest::SetUp();
    table = stock_item("Table");
    top = stock_item("Top");
    leg = stock_item("Leg");
    screw = stock_item("Screw");
  }

  json bom_of(const std::string& item) { return ok("get_bom_for_item", {{"finishedItemId", item}}); }

  // The components as (item, quantity) pairs, in the order returned.
  static json parts(const json& bom) {
    json out = json::array();
    for (const json& c : bom["components"]) out.push_back({c["component_item_id"], c["quantity_per_unit_scaled"]});
    return out;
  }

  std::string table, top, leg, screw;
};

TEST_F(Boms, ComponentsComeBackInTheOrderGivenNotSorted) {
  // Ids are random, so a sort on them would put these two in either order;
  // the test saves both orders.
  const json first = save_bom(table, {{top, 1000}, {leg, 4000}});
  EXPECT_EQ(parts(first), json::array({{top, 1000}, {leg, 4000}}));
  const json second = save_bom(table, {{leg, 4000}, {top, 500}});
  EXPECT_EQ(parts(second), json::array({{leg, 4000}, {top, 500}}));
  EXPECT_EQ(bom_of(table), second);
  EXPECT_EQ(first["finished_item_id"], table);
  EXPECT_EQ(first["status"], "ACTIVE");
  EXPECT_EQ(count("SELECT COUNT(*) FROM bom_components"), 2);
  EXPECT_EQ(count("SELECT line_order FROM bom_components WHERE component_item_id = ?1", {top}), 1);
}

TEST_F(Boms, SavingAnInactiveBomAgainKeepsItsIdAndMakesItActiveWithOnlyTheNewComponents) {
  const json first = save_bom(table, {{top, 1000}, {leg, 4000}});
  const std::string created = *text("SELECT created_at FROM bom_headers");
  EXPECT_TRUE(ok("set_bom_status", {{"finishedItemId", table}, {"status", "INACTIVE"}}).is_null());
  EXPECT_EQ(bom_of(table)["status"], "INACTIVE");

  const json again = save_bom(table, {{screw, 16000}});
  EXPECT_EQ(again["id"], first["id"]);
  EXPECT_EQ(again["status"], "ACTIVE");
  EXPECT_EQ(parts(again), json::array({{screw, 16000}}));
  EXPECT_NE(again["components"][0]["id"], first["components"][0]["id"]);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bom_headers"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bom_components"), 1);
  EXPECT_EQ(*text("SELECT created_at FROM bom_headers"), created);
}

TEST_F(Boms, RefusedSavesComeInTheirOrderAndLeaveTheStoredBomUnchanged) {
  const std::string service =
      create_item("Assembly", {{"item_type", "SERVICE"}, {"unit_id", unit_id("PCS")}})["id"];
  const std::string loose = create_item("Loose Nails", {{"unit_id", unit_id("PCS")}})["id"];  // not tracked
  const json stored = save_bom(table, {{top, 1000}, {leg, 4000}});
  ASSERT_TRUE(ok("set_bom_status", {{"finishedItemId", table}, {"status", "INACTIVE"}}).is_null());
  const json before = bom_of(table);
  const std::string updated = *text("SELECT updated_at FROM bom_headers");

  using Parts = std::vector<std::pair<std::string, int64_t>>;
  struct Case {
    std::string finished;
    Parts components;
    std::string text;
  } cases[] = {
      {"no-such-item", {}, "BOM must have at least one component"},
      {"no-such-item", {{top, 1000}}, "Item no-such-item not found"},
      {service, {{top, 1000}}, "Item " + service + " must be a stock-tracked GOODS item"},
      {loose, {{top, 1000}}, "Item " + loose + " must be a stock-tracked GOODS item"},
      // Each component's own checks run in order before the next component's.
      {table, {{top, 1000}, {table, 0}}, "A finished item cannot be a component of its own BOM"},
      {table, {{top, 0}, {top, 1000}}, "Component quantity per unit must be positive"},
      {table, {{top, -500}}, "Component quantity per unit must be positive"},
      {table, {{top, 1000}, {leg, 4000}, {top, 2000}}, "Component " + top + " listed more than once"},
      {table, {{top, 1000}, {"no-such-part", 1}}, "Item no-such-part not found"},
      {table, {{top, 1000}, {service, 1000}}, "Item " + service + " must be a stock-tracked GOODS item"},
      {table, {{screw, 1000}, {loose, 1000}}, "Item " + loose + " must be a stock-tracked GOODS item"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(err("create_or_replace_bom", {{"input", bom_input(c.finished, c.components)}}), c.text) << c.text;

  EXPECT_EQ(bom_of(table), before);
  EXPECT_EQ(*text("SELECT updated_at FROM bom_headers"), updated);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bom_headers"), 1);
  EXPECT_EQ(before["id"], stored["id"]);
}

// A save that fails between its statements must not leave the header
// reactivated with part of the new components: all of it is one transaction.
TEST_F(Boms, ASaveThatFailsHalfWayLeavesTheStoredBomAsItWas) {
  save_bom(table, {{top, 1000}, {leg, 4000}});
  ASSERT_TRUE(ok("set_bom_status", {{"finishedItemId", table}, {"status", "INACTIVE"}}).is_null());
  const json before = bom_of(table);
  exec("CREATE TRIGGER refuse_second_line BEFORE INSERT ON bom_components WHEN NEW.line_order = 1"
       " BEGIN SELECT RAISE(ABORT, 'disk trouble'); END");
  EXPECT_EQ(err("create_or_replace_bom", {{"input", bom_input(table, {{screw, 1000}, {leg, 2000}})}}), kDbText);
  EXPECT_EQ(bom_of(table), before);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bom_components"), 2);
}

TEST_F(Boms, StatusSwitchReadsAndLists) {
  const std::string chair = stock_item("Chair");
  EXPECT_TRUE(bom_of(table).is_null());  // no BOM: null, not an error
  EXPECT_EQ(ok("list_boms"), json::array());

  save_bom(table, {{top, 1000}});
  save_bom(chair, {{leg, 4000}, {screw, 8000}});
  struct Case {
    std::string item, status, text;
  } refusals[] = {
      {table, "inactive", "Status must be ACTIVE or INACTIVE"},
      {table, " ACTIVE", "Status must be ACTIVE or INACTIVE"},
      {top, "INACTIVE", "BOM not found"},
  };
  for (const Case& c : refusals)
    EXPECT_EQ(err("set_bom_status", {{"finishedItemId", c.item}, {"status", c.status}}), c.text) << c.status;

  ok("set_bom_status", {{"finishedItemId", chair}, {"status", "INACTIVE"}});
  // Setting the status a BOM already has is still a change.
  ok("set_bom_status", {{"finishedItemId", chair}, {"status", "INACTIVE"}});
  // Every status, ordered by the finished item's id (not its name).
  json expected = json::array();
  for (const auto& [item, status] : std::map<std::string, std::string>{{table, "ACTIVE"}, {chair, "INACTIVE"}})
    expected.push_back({{"id", bom_of(item)["id"]}, {"finished_item_id", item}, {"status", status}});
  EXPECT_EQ(ok("list_boms"), expected);
  EXPECT_EQ(parts(bom_of(chair)), json::array({{leg, 4000}, {screw, 8000}}));
}

TEST_F(Boms, SavingNeedsItemsCreateAndTheStatusItemsEditWhileReadsNeedOnlyAccess) {
  expect_permission_refusals(
      {{"create_or_replace_bom", "ITEMS", "CREATE", Scope::Company,
        company_args({{"input", bom_input("f", {{"c", 1000}})}})},
       {"set_bom_status", "ITEMS", "EDIT", Scope::Company,
        company_args({{"finishedItemId", "f"}, {"status", "ACTIVE"}})}},
      company_with_file);
  app.log_in(owner_id);  // the check above signed in users of its own books
  save_bom(table, {{top, 1000}});
  log_in_new_user("vera", "VIEWER");
  EXPECT_EQ(err("create_or_replace_bom", {{"input", bom_input(table, {{leg, 1000}})}}),
            "You do not have permission to CREATE ITEMS.");
  EXPECT_EQ(err("set_bom_status", {{"finishedItemId", table}, {"status", "INACTIVE"}}),
            "You do not have permission to EDIT ITEMS.");
  EXPECT_EQ(parts(bom_of(table)), json::array({{top, 1000}}));
  EXPECT_EQ(ok("list_boms").size(), 1u);
}

// ---- the Manufacturing screen's pages ----

class BomPages : public PageWalkTest {
 protected:
  void SetUp() override {
    PageWalkTest::SetUp();
    const std::string leg = stock("Leg", json::object());
    // id by name; the list's order is the finished item's id.
    for (const auto& [name, extra] : std::vector<std::pair<std::string, json>>{
             {"Oak Table", {{"item_code", "TBL-1"}}},
             {"Pine Chair", {{"barcode", "8901234"}}},
             {"Desk 50%_off", json::object()},
             {"Oak Shelf", json::object()},
         }) {
      ids[name] = stock(name, extra);
      ok("create_or_replace_bom",
         {{"input", {{"finished_item_id", ids[name]},
                     {"components", json::array({{{"component_item_id", leg}, {"quantity_per_unit_scaled", 4000}}})}}}});
    }
    ok("set_bom_status", {{"finishedItemId", ids["Oak Shelf"]}, {"status", "INACTIVE"}});
  }

  std::string stock(const std::string& name, json extra) {
    extra["track_inventory"] = true;
    return create_item(name, std::move(extra))["id"];
  }

  // The finished items of `names`, in the list's order.
  Ids of(std::initializer_list<const char*> names) {
    Ids out;
    for (const char* n : names) out.push_back(ids.at(n));
    std::sort(out.begin(), out.end());
    return out;
  }

  std::map<std::string, std::string> ids;
};

TEST_F(BomPages, EveryFilterWalksItsRowsInTheWholeListsOrder) {
  expect_cases("list_boms_page",
               {
                   {json::object(), of({"Oak Table", "Pine Chair", "Desk 50%_off", "Oak Shelf"})},
                   {{{"status", ""}, {"search", " "}}, of({"Oak Table", "Pine Chair", "Desk 50%_off", "Oak Shelf"})},
                   {{{"status", "ACTIVE"}}, of({"Oak Table", "Pine Chair", "Desk 50%_off"})},
                   {{{"status", "INACTIVE"}}, of({"Oak Shelf"})},
                   // The finished item's name (any case), code or barcode.
                   {{{"search", "OAK"}}, of({"Oak Table", "Oak Shelf"})},
                   {{{"search", "oak"}, {"status", "ACTIVE"}}, of({"Oak Table"})},
                   {{{"search", "tbl-"}}, of({"Oak Table"})},
                   {{{"search", "0123"}}, of({"Pine Chair"})},
                   // A component's name finds nothing: only finished items are listed.
                   {{{"search", "Leg"}}, {}},
                   // % and _ are the text's own characters, not wildcards.
                   {{{"search", "%"}}, of({"Desk 50%_off"})},
                   {{{"search", "_"}}, of({"Desk 50%_off"})},
               },
               json::object(), "finished_item_id");
  // The rows are the whole list's, field for field.
  EXPECT_EQ(walk("list_boms_page", json::object(), 3), ok("list_boms"));
}

TEST_F(BomPages, APageAfterTheCursorReadsTheUniqueKeyWithoutSorting) {
  expect_index("(company_id=? AND finished_item_id>?)", [this](const db::Connection& conn, const PageRequest& p) {
    auto r = list_boms_page(conn, company_id, BomFilter{}, p);
    EXPECT_TRUE(r) << (r ? "" : r.error().debug());
    return r ? r->next_cursor : std::nullopt;
  });
}

TEST_F(BomPages, ABadFilterOrPageIsRefused) {
  expect_refusals("list_boms_page",
                  {
                      {{{"status", "inactive"}}, json::object(), "Status must be ACTIVE or INACTIVE"},
                      {json::object(), {{"cursor", "bm90IGEgY3Vyc29y"}},
                       "The list position is not valid; open the list again from the start"},
                      {json::object(), {{"limit", 0}}, "Page size must be at least 1"},
                  });
}

using BomStoredRow = db::testing::NamedQueries;

// A BOM read by its id is "BOM not found" on any failure; read by its
// finished item, only a missing header means "no BOM".
TEST_F(BomStoredRow, ByIdOrByFinishedItem) {
  using db::testing::field_of;
  using db::testing::kDb;
  check({
      {"load_bom", RUN(field_of(load_bom(x.c, x.id("bom1")), [](const Bom& b) { return b.id; })), "\"bom1\"",
       "NotFound: BOM not found", "NotFound: BOM not found"},
      {"find_bom_for_finished_item",
       RUN(field_of(find_bom_for_finished_item(x.c, x.id("it1")), [](const std::optional<Bom>& b) {
         return b ? std::optional<std::string>(b->id) : std::nullopt;
       })),
       "\"bom1\"", "none", kDb},
  });
}

}  // namespace
}  // namespace korva::testing
