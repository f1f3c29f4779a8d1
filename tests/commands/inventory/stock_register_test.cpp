// The stock summary and the stock movement register through the dispatcher:
// the records in field order, the movement mix and its columns, the statuses
// that count, the godown and batch rules of the opening, the from-date's
// strict bound, unknown movement types, the line that gives a row its rate
// and value, the party or narration of a row and the order of equal dates.
// Movements are planted as rows so that every date, status, godown, batch
// and line is the test's to choose.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/engine_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// Checks the stock summary and the movement register against vouchers, lines and movements written
// straight into the tables. Going round the posting commands lets a test plant combinations it
// could not easily post, such as unknown movement types or a batch with negative stock. The
// helpers build on each other: a voucher is added first, then any inventory lines, then the
// movements that refer to them. Each test starts with the Pen at an opening of 10000 thousandths,
// that is 10 PCS, and with a second godown, Shop. The reports are then read through the dispatcher
// and compared with totals worked out by hand.
class StockRegister : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    exec("UPDATE items SET opening_qty_milli = 10000 WHERE id = ?1", {pen});
    shop = add_godown("Shop");
  }

  std::string voucher(const std::string& number, const std::string& date, const std::string& status = "POSTED",
                      const std::string& type = "STOCK_JOURNAL") {
    return add_voucher(type, number, date, status);
  }

  // Rate and amount are free of each other and of the fixed quantity of 1000, so a test can tell
  // whether a report copies the amount or works it out.
  std::string line(const std::string& v, int64_t rate, int64_t amount, int line_order, const std::string& item = "") {
    const std::string id = new_uuid_v4();
    exec("INSERT INTO voucher_inventory_lines (id, voucher_id, item_id, quantity_scaled, rate_paise, amount_paise,"
         " line_order) VALUES (?1, ?2, ?3, 1000, ?4, ?5, ?6)",
         {id, v, item.empty() ? pen : item, rate, amount, line_order});
    return id;
  }

  // Tests fill this with designated initializers, which must follow the order of declaration, so
  // reordering the fields breaks their calls. The movement's date and its creation time are
  // separate because the register orders by both.
  struct Move {
    std::string type;
    int64_t qty;
    std::string date = "2024-05-10";
    std::string created_at = "2024-05-10T10:00:00Z";
    std::optional<std::string> godown;  // the system godown when none
    std::optional<std::string> batch;
    std::optional<std::string> reference;
    std::optional<std::string> line;  // the inventory line the movement carries
  };
  // A movement without a godown is stored under the system godown, not as null; batch, reference
  // and line do stay null when unset.
  void move(const std::string& v, const Move& m, const std::string& item = "") {
    exec("INSERT INTO inventory_movements (id, voucher_id, item_id, movement_type, quantity_scaled, movement_date,"
         " created_at, reference, godown_id, batch_id, inventory_line_id)"
         " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
         {new_uuid_v4(), v, item.empty() ? pen : item, m.type, m.qty, m.date, m.created_at, m.reference,
          m.godown.value_or(main_godown), m.batch, m.line});
  }
  // A voucher holding one movement.
  std::string moved(const std::string& number, const Move& m, const std::string& status = "POSTED") {
    // The voucher takes the movement's date, so the two cannot disagree in tests that filter by
    // date.
    const std::string v = voucher(number, m.date, status);
    move(v, m);
    return v;
  }

  // The batch gets an opening of 7000 of its own. The register's batch cases expect openings of 0
  // and -1000, which shows that this figure is not counted there.
  std::string batch(const std::string& number) {
    const std::string id = new_uuid_v4();
    exec("INSERT INTO item_batches (id, company_id, item_id, batch_number, opening_qty_milli, created_at)"
         " VALUES (?1, ?2, ?3, ?4, 7000, ?5)",
         {id, company_id, pen, number, now_rfc3339()});
    return id;
  }

  json summary(json godown = nullptr) { return ok("get_stock_summary", {{"godownId", godown}}); }

  json summary_row(const json& rows, const std::string& item) {
    for (const json& r : rows)
      if (r["item_id"] == item) return r;
    // Reports the missing item by id, which says more than a failed comparison on an empty row
    // would.
    ADD_FAILURE() << "no row for " << item;
    return json();
  }

  // Every filter is sent as an explicit null unless the test overrides it, and the item is the Pen
  // unless replaced.
  json registry(json extra = json::object()) {
    json args = {{"itemId", pen}, {"godownId", nullptr}, {"batchId", nullptr}, {"fromDate", nullptr},
                 {"toDate", nullptr}};
    args.update(extra);
    return ok("get_stock_movement_report", args);
  }

  std::string shop;
};

// ---- the stock summary ----

TEST_F(StockRegister, SummaryRowInFieldOrderWithTheMovementMix) {
  // The closing is 10000 + 5500 - 2000 + 1000 - 1000 + 3000 - 4000 = 12500, where 5500 includes
  // the 500 dated 2026. The transfer has no column of its own: it joins the adjustments, giving
  // 3000 - 4000 = -1000.
  const std::vector<std::pair<std::string, int64_t>> mix = {{"PURCHASE_IN", 5000},     {"SALE_OUT", 2000},
                                                            {"SALES_RETURN_IN", 1000}, {"PURCHASE_RETURN_OUT", 1000},
                                                            {"TRANSFER_IN", 3000},     {"ADJUSTMENT_OUT", 4000}};
  int n = 0;
  for (const auto& [type, qty] : mix) moved("M" + std::to_string(++n), {.type = type, .qty = qty});
  // None of these counts: other statuses, a type outside the ten.
  moved("D1", {.type = "PURCHASE_IN", .qty = 9000}, "DRAFT");
  moved("C1", {.type = "SALE_OUT", .qty = 9000}, "CANCELLED");
  // Movement types are matched with their case, so the lower-case spelling adds nothing to the
  // summary.
  moved("X1", {.type = "purchase_in", .qty = 9000});
  // No date bound: a purchase dated next year already counts.
  moved("F1", {.type = "PURCHASE_IN", .qty = 500, .date = "2026-01-01"});

  // ordered_json keeps the keys as written here, which makes the dumped text usable for checking
  // field order.
  const ojson expected = {{{"item_id", pen},
                           {"item_name", "Pen"},
                           {"opening_qty_scaled", 10000},
                           {"purchase_in", 5500},
                           {"sales_out", 2000},
                           {"sales_return_in", 1000},
                           {"purchase_return_out", 1000},
                           {"adjustment_net", -1000},
                           {"closing_qty_scaled", 12500}}};
  // The raw reply is needed because parsing into plain json sorts the keys and would hide a change
  // in their order.
  Reply r = app.call("get_stock_summary", with_company({{"godownId", nullptr}}));
  ASSERT_TRUE(r.ok) << r.body;
  EXPECT_EQ(r.body, expected.dump());
  // Absent means all godowns too.
  EXPECT_EQ(ok("get_stock_summary"), json::parse(expected.dump()));
}

TEST_F(StockRegister, SummaryOpeningLiesInTheSystemGodown) {
  // One purchase outside the system godown is enough to separate the opening, which counts only
  // for the system godown, from movements, which count where they happened.
  moved("S1", {.type = "PURCHASE_IN", .qty = 2000, .godown = shop});
  struct Case {
    const char* name;
    json godown;
    int64_t opening, purchase_in, closing;
  };
  // An unknown godown is not refused: the item still has its row, with zeros throughout.
  const Case cases[] = {
      {"all godowns", nullptr, 10000, 2000, 12000},
      {"the system godown", main_godown, 10000, 0, 10000},
      {"another godown", shop, 0, 2000, 2000},
      {"an unknown godown", "no-such-godown", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json row = summary_row(summary(c.godown), pen);
    EXPECT_EQ(row["opening_qty_scaled"], c.opening);
    EXPECT_EQ(row["purchase_in"], c.purchase_in);
    EXPECT_EQ(row["closing_qty_scaled"], c.closing);
  }
}

TEST_F(StockRegister, SummaryListsOnlyActiveStockTrackedItems) {
  // The Pen is tracked but now inactive, and the service is active but untracked, so each item
  // fails just one of the two conditions.
  exec("UPDATE items SET status = 'INACTIVE' WHERE id = ?1", {pen});
  create_item("Service fee");  // not tracked
  EXPECT_EQ(summary(), json::array());
}

TEST_F(StockRegister, TheStockReadsNeedCompanyAccessOnly) {
  // The items screen loads the summary for sales users, who hold ITEMS but not INVENTORY.
  log_in_new_user("sam", "SALES_USER");
  EXPECT_EQ(summary().size(), 1u);
  EXPECT_EQ(registry()["opening_qty_scaled"], 10000);
  // The outsider has an accountant's role but no access to this company, so the refusal is about
  // the company and not about the role.
  app.log_in(app.add_user({.username = "outsider", .role = "ACCOUNTANT"}));
  EXPECT_EQ(err("get_stock_summary"), "You do not have access to this company.");
  EXPECT_EQ(err("get_stock_movement_report", {{"itemId", pen}}), "You do not have access to this company.");
  // Sent through app.err so that the test supplies the company id itself; an unknown company gets
  // a different answer from one the user may not open.
  EXPECT_EQ(app.err("get_stock_movement_report", {{"companyId", "nope"}, {"itemId", pen}}), "Company nope not found");
  app.log_out();
  EXPECT_EQ(err("get_stock_summary"), "Authentication required.");
}

// ---- the movement register ----

TEST_F(StockRegister, RegisterRowsInFieldOrderWithTheirLineAndParty) {
  const std::string cash_party = add_ledger("Asha Stores");
  // A purchase whose party entry comes after a non-party one, with two lines
  // of the item: each movement shows the line it carries.
  const std::string bill = voucher("P1", "2024-05-01", "POSTED", "PURCHASE");
  // The voucher's reference is the fallback: the movement with GRN-1 shows its own, and the one
  // without shows INV-9. The narration must not appear because a party is present.
  exec("UPDATE vouchers SET reference_number = 'INV-9', narration = 'not shown' WHERE id = ?1", {bill});
  // The non-party entry is placed first, so taking the first entry's ledger as the particular
  // would show Purchase instead of Asha Stores.
  add_entry(bill, ledger_id("Purchase"), 500, 0, std::nullopt, 0);
  add_entry(bill, cash_party, 0, 500, std::nullopt, 1);
  // The dear line is inserted first but ordered second, and its amount of 99900 does not follow
  // from its rate of 900. The row must therefore find its line by id and copy the amount.
  const std::string dear = line(bill, 900, 99900, 2);
  const std::string cheap = line(bill, 100, 500, 1);
  move(bill, {.type = "PURCHASE_IN", .qty = 3000, .date = "2024-05-01", .reference = "GRN-1", .line = cheap});
  move(bill, {.type = "PURCHASE_IN", .qty = 2000, .date = "2024-05-01", .created_at = "2024-05-10T11:00:00Z",
              .line = dear});
  // An adjustment without party or line: its narration, nulls.
  const std::string adj = moved("A1", {.type = "ADJUSTMENT_OUT", .qty = 1000, .date = "2024-05-02"});
  exec("UPDATE vouchers SET narration = 'count' WHERE id = ?1", {adj});
  // Neither party nor narration: the empty text; an unknown type goes out.
  const std::string odd = moved("Z1", {.type = "WRITTEN_OFF", .qty = 500, .date = "2024-05-03", .godown = shop});

  // Missing references, rates and values are nulls, while the unused quantity side is 0 and a
  // missing particular is an empty string.
  const ojson expected = {
      {"opening_qty_scaled", 10000},
      {"rows",
       {{{"movement_date", "2024-05-01"}, {"voucher_id", bill}, {"voucher_number", "P1"},
         {"voucher_type", "PURCHASE"}, {"item_name", "Pen"}, {"godown_name", "Main Location"},
         {"batch_number", nullptr}, {"movement_type", "PURCHASE_IN"}, {"particular", "Asha Stores"},
         {"reference", "GRN-1"}, {"rate_paise", 100}, {"in_qty", 3000}, {"out_qty", 0}, {"value_paise", 500},
         {"running_qty", 13000}},
        {{"movement_date", "2024-05-01"}, {"voucher_id", bill}, {"voucher_number", "P1"},
         {"voucher_type", "PURCHASE"}, {"item_name", "Pen"}, {"godown_name", "Main Location"},
         {"batch_number", nullptr}, {"movement_type", "PURCHASE_IN"}, {"particular", "Asha Stores"},
         {"reference", "INV-9"}, {"rate_paise", 900}, {"in_qty", 2000}, {"out_qty", 0}, {"value_paise", 99900},
         {"running_qty", 15000}},
        {{"movement_date", "2024-05-02"}, {"voucher_id", adj}, {"voucher_number", "A1"},
         {"voucher_type", "STOCK_JOURNAL"}, {"item_name", "Pen"}, {"godown_name", "Main Location"},
         {"batch_number", nullptr}, {"movement_type", "ADJUSTMENT_OUT"}, {"particular", "count"},
         {"reference", nullptr}, {"rate_paise", nullptr}, {"in_qty", 0}, {"out_qty", 1000},
         {"value_paise", nullptr}, {"running_qty", 14000}},
        {{"movement_date", "2024-05-03"}, {"voucher_id", odd}, {"voucher_number", "Z1"},
         {"voucher_type", "STOCK_JOURNAL"}, {"item_name", "Pen"}, {"godown_name", "Shop"},
         {"batch_number", nullptr}, {"movement_type", "WRITTEN_OFF"}, {"particular", ""},
         {"reference", nullptr}, {"rate_paise", nullptr}, {"in_qty", 0}, {"out_qty", 500},
         {"value_paise", nullptr}, {"running_qty", 13500}}}}};
  Reply r = app.call("get_stock_movement_report", with_company({{"itemId", pen}}));
  ASSERT_TRUE(r.ok) << r.body;
  EXPECT_EQ(r.body, expected.dump());
}

TEST_F(StockRegister, OpeningAndRowsFollowTheFilters) {
  const std::string b1 = batch("B1");
  moved("V1", {.type = "PURCHASE_IN", .qty = 5000, .date = "2024-05-08"});
  moved("V2", {.type = "SALE_OUT", .qty = 1000, .date = "2024-05-09", .batch = b1});  // the day before
  moved("V3", {.type = "TRANSFER_IN", .qty = 3000, .date = "2024-05-10", .godown = shop, .batch = b1});
  moved("V4", {.type = "SALE_OUT", .qty = 2000, .date = "2024-05-11"});
  // The draft falls on the from-date and the cancelled purchase on the day before, so counting
  // either would disturb both the rows and the opening used below.
  moved("V5", {.type = "SALE_OUT", .qty = 7000, .date = "2024-05-10"}, "DRAFT");
  moved("V6", {.type = "PURCHASE_IN", .qty = 7000, .date = "2024-05-09"}, "CANCELLED");
  moved("V7", {.type = "PURCHASE_IN", .qty = 1000, .date = "2024-05-12", .godown = shop});

  struct Case {
    const char* name;
    json args;
    int64_t opening;
    std::vector<std::string> numbers;
    int64_t closing;
  };
  // With a from-date of 10 May the opening is 10000 + 5000 - 1000 = 14000, and the rows then add
  // 3000 - 2000 + 1000 to reach 16000. For the batch only its own sale of 1000 comes earlier, so
  // it opens at -1000 and closes at 2000. With the dates reversed no row fits, but the opening
  // still takes in everything before 12 May, which is 15000.
  const Case cases[] = {
      {"no filter", json::object(), 10000, {"V1", "V2", "V3", "V4", "V7"}, 16000},
      {"from-date: the day before moves the opening", {{"fromDate", "2024-05-10"}}, 14000, {"V3", "V4", "V7"}, 16000},
      {"to-date included", {{"toDate", "2024-05-10"}}, 10000, {"V1", "V2", "V3"}, 17000},
      {"the system godown", {{"godownId", main_godown}}, 10000, {"V1", "V2", "V4"}, 12000},
      {"another godown opens at 0", {{"godownId", shop}, {"fromDate", "2024-05-10"}}, 0, {"V3", "V7"}, 4000},
      {"a batch opens from its own earlier movements", {{"batchId", b1}, {"fromDate", "2024-05-10"}}, -1000,
       {"V3"}, 2000},
      {"a batch without a from-date opens at 0", {{"batchId", b1}}, 0, {"V2", "V3"}, 2000},
      {"an unknown batch", {{"batchId", "no-such-batch"}, {"fromDate", "2024-05-10"}}, 0, {}, 0},
      {"an unknown godown", {{"godownId", "no-such-godown"}}, 0, {}, 0},
      {"an unknown item", {{"itemId", "no-such-item"}, {"fromDate", "2024-05-10"}}, 0, {}, 0},
      {"a from-date after the to-date", {{"fromDate", "2024-05-12"}, {"toDate", "2024-05-01"}}, 15000, {}, 15000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json report = registry(c.args);
    EXPECT_EQ(report["opening_qty_scaled"], c.opening);
    std::vector<std::string> numbers;
    for (const json& row : report["rows"]) numbers.push_back(row["voucher_number"]);
    EXPECT_EQ(numbers, c.numbers);
    // The closing is the last row's running quantity; with no rows there is none to read, and the
    // opening stands in for it.
    EXPECT_EQ(report["rows"].empty() ? report["opening_qty_scaled"] : report["rows"].back()["running_qty"],
              c.closing);
  }
  // The batch's number is shown on its rows.
  EXPECT_EQ(registry({{"batchId", b1}})["rows"][0]["batch_number"], "B1");
}

TEST_F(StockRegister, EqualDatesFollowCreationThenTheOrderWritten) {
  // Voucher numbers play no part; equal creation times keep the order written.
  moved("B", {.type = "PURCHASE_IN", .qty = 1000, .created_at = "2024-05-10T09:00:00Z"});
  // A has the lowest number but the latest creation time, so sorting by number would put it first
  // instead of last.
  moved("A", {.type = "PURCHASE_IN", .qty = 1000, .created_at = "2024-05-10T12:00:00Z"});
  moved("D", {.type = "PURCHASE_IN", .qty = 1000, .created_at = "2024-05-10T10:00:00Z"});
  // D and C share a creation time and D was written first, so D must come before C although its
  // number sorts later.
  moved("C", {.type = "PURCHASE_IN", .qty = 1000, .created_at = "2024-05-10T10:00:00Z"});
  const json report = registry();
  std::vector<std::string> numbers;
  for (const json& row : report["rows"]) numbers.push_back(row["voucher_number"]);
  EXPECT_EQ(numbers, (std::vector<std::string>{"B", "D", "C", "A"}));
}

}  // namespace
}  // namespace korva::testing
