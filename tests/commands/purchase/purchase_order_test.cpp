// Purchase orders through the dispatcher: the worked order with its record in
// order, the state test, every refusal in its order with nothing written and
// no number taken, the list's order, cancelling, the input record's texts,
// and the PURCHASE checks.
#include "commands/purchase/purchase_order.h"

#include <gtest/gtest.h>

#include "commands/purchase/purchase_order_fixture.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// Adds the failing counterpart of the fixture's create_po: refuse sends the same input and hands
// back the error text, so a test can compare the exact wording.
class PurchaseOrders : public PurchaseOrderTest {
 protected:
  std::string refuse(json in) { return err("create_purchase_order", {{"input", std::move(in)}}); }
};

TEST_F(PurchaseOrders, TheWorkedOrderIsConfirmedWithItsLinesInOrder) {
  // 100.00 at 18%; 1.5 at 9.99 = 14.99 (half up) at 18% = 2.70; 1.01 of Tea
  // at 5% = 0.05, split 2 and 3 within the state.
  const json o = create_po(po_input({po_line(widget, 1000, 10000), po_line(widget, 1500, 999), po_line(tea, 1000, 101)},
                                    {{"place_of_supply", " maharashtra\u00a0"}, {"terms", "30 days"}}));
  // Tax is rounded line by line, then summed: 1800 + 270 + 5 = 2075 on a taxable 11600, so the
  // grand total is 13675. Tea's 5 paise cannot be halved evenly, and the odd paisa goes to SGST.
  // The place of supply comes back with its spaces and capitals as typed, yet is matched to the
  // company's state without them. The id and the lines are taken from the reply itself, so this
  // comparison fixes the other values and the set of keys.
  EXPECT_EQ(o, json({{"id", o["id"]},
                     {"order_number", "PO/24-25/00001"},
                     {"order_date", "2024-05-12"},
                     {"supplier_ledger_id", kumar},
                     {"expected_delivery_date", nullptr},
                     {"place_of_supply", " maharashtra\u00a0"},
                     {"status", "CONFIRMED"},
                     {"terms", "30 days"},
                     {"narration", nullptr},
                     {"taxable_paise", 10000 + 1499 + 101},
                     {"cgst_paise", 900 + 135 + 2},
                     {"sgst_paise", 900 + 135 + 3},
                     {"igst_paise", 0},
                     {"grand_total_paise", 11600 + 2075},
                     {"lines", o["lines"]}}));
  // Must stop the test on a wrong size: o is const, and indexing a const json array past its end
  // is undefined.
  ASSERT_EQ(o["lines"].size(), 3u);
  EXPECT_EQ(o["lines"][0], json({{"id", o["lines"][0]["id"]},
                                 {"item_id", widget},
                                 {"quantity_scaled", 1000},
                                 {"received_quantity_scaled", 0},
                                 {"rate_paise", 10000},
                                 {"taxable_paise", 10000},
                                 {"cgst_paise", 900},
                                 {"sgst_paise", 900},
                                 {"igst_paise", 0}}));
  EXPECT_EQ(o["lines"][1]["taxable_paise"], 1499);
  EXPECT_EQ(o["lines"][2]["item_id"], tea);
  // Reading the order back must give exactly what creating it returned, line ids and line order
  // included.
  EXPECT_EQ(ok("get_purchase_order", {{"id", o["id"]}}), o);
  // The rate is kept on the order line itself, in basis points (5% is 500). line_order counts from
  // 0, so 2 is the third line, Tea.
  EXPECT_EQ(count("SELECT gst_rate_basis_points FROM purchase_order_lines WHERE line_order = 2"), 500);
  // An order is not a posting: it leaves no voucher behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);

  // Another state: IGST only; a company without a state taxes any place so.
  EXPECT_EQ(create_po(po_input({po_line(widget, 1000, 10000)}, {{"place_of_supply", "Goa"}}))["igst_paise"], 1800);
  // With no state on the company there is nothing for "Maharashtra" to match, so the same place
  // that gave CGST and SGST above now gives 1800 of IGST.
  app.exec("UPDATE companies SET state = NULL WHERE id = ?1", {company_id});
  const json no_state = create_po(po_input({po_line(widget, 1000, 10000)}, {{"expected_delivery_date", "x"}}));
  EXPECT_EQ(no_state["igst_paise"], 1800);
  // The expected delivery date is free text and is stored as given, unlike the order date, which
  // has to be a real date.
  EXPECT_EQ(no_state["expected_delivery_date"], "x");
  EXPECT_EQ(no_state["order_number"], "PO/24-25/00003");
  // A sequence of its own: a sales order still starts at 1.
  EXPECT_EQ(create_order(order_input({worked_line()}))["order_number"], "SO/24-25/00001");
}

// What was wrong: a blank place of supply was taxed as another state even
// from a supplier of the company's own state. A blank place is the
// supplier's state, else the company's.
TEST_F(PurchaseOrders, ABlankPlaceOfSupplyIsTheSuppliersStateElseTheCompanys) {
  // This step alone cannot tell whose state was used, since the company's own is Maharashtra too.
  // The Goa step below separates the two.
  const json same = create_po(po_input({po_line(widget, 1000, 10000)}, {{"place_of_supply", " "}}));
  EXPECT_EQ(same["place_of_supply"], "Maharashtra");
  EXPECT_EQ(same["cgst_paise"], 900);
  EXPECT_EQ(same["sgst_paise"], 900);
  EXPECT_EQ(same["igst_paise"], 0);
  // The state that was filled in is what the order stores, not the blank that was sent.
  EXPECT_EQ(po(same["id"])["place_of_supply"], "Maharashtra");

  // Supplier and company now differ, so the supplier's state must win: 18% of 10000 is charged
  // whole as IGST.
  exec("UPDATE ledgers SET state = 'Goa' WHERE id = ?1", {kumar});
  const json goa = create_po(po_input({po_line(widget, 1000, 10000)}, {{"place_of_supply", " "}}));
  EXPECT_EQ(goa["place_of_supply"], "Goa");
  EXPECT_EQ(goa["cgst_paise"], 0);
  EXPECT_EQ(goa["igst_paise"], 1800);
}

// Several inputs break two rules at once to fix the order of the checks: the unknown year also has
// no lines, and the order without lines also names a customer as its supplier. The cases share one
// set of books, so a row or number left by one would show in the later ones too.
TEST_F(PurchaseOrders, EveryRefusalInItsOrderWritesNothingAndTakesNoNumber) {
  // Only the rate type changes and the stored rate stays, which the exempt order at the end of
  // this test relies on.
  exec("UPDATE items SET gst_rate_type = 'EXEMPT' WHERE id = ?1", {tea});
  const json good = po_line(tea, 1000, 100);
  struct Case {
    const char* name;
    json input;
    std::string expected;
  } cases[] = {
      {"unknown year", po_input(json::array(), {{"financial_year_id", "nope"}}), "Financial year not found"},
      {"no lines before the supplier", po_input(json::array(), {{"supplier_ledger_id", ravi}}),
       "Purchase order must have at least one line"},
      {"not a date", po_input({good}, {{"order_date", "2024-02-30"}}), "Invalid order date"},
      {"unknown supplier", po_input({good}, {{"supplier_ledger_id", "ghost"}}), "Ledger ghost not found"},
      {"a customer", po_input({good}, {{"supplier_ledger_id", ravi}}), "Selected ledger is not a Supplier/Both party"},
      {"quantity", po_input({po_line(tea, -5, 1)}), "Quantity must be positive"},
      {"rate", po_input({po_line(tea, 1, -1)}), "Rate cannot be negative"},
      {"item", po_input({po_line("ghost", 1, 1)}), "Item ghost not found"},
      {"the first bad line decides", po_input({good, good, po_line(tea, 0, 1), po_line("ghost", 1, 1)}),
       "Quantity must be positive"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refuse(c.input), c.expected) << c.name;
    // The three zeros are the rows and numbers, the orders' own tables with the sequences, and the
    // received quantity. The last part is empty because GROUP_CONCAT over no orders gives NULL,
    // which the fixture turns into an empty text.
    EXPECT_EQ(purchase_state(), "0|0|0|") << c.name;
  }
  // An item that is not "TAXABLE" carries no tax, whatever rate it stores; a
  // closed year and a date outside it are no refusal for an order.
  app.exec("UPDATE financial_years SET is_closed = 1 WHERE id = ?1", {year_id});
  // The number's "24-25" comes from the financial year named in the input, not from the 2026 order
  // date. It is still 00001, so the refusals above used none.
  const json exempt = create_po(po_input({good}, {{"order_date", "2026-01-01"}}));
  EXPECT_EQ(exempt["grand_total_paise"], 100);
  EXPECT_EQ(exempt["order_number"], "PO/24-25/00001");
  EXPECT_EQ(count("SELECT gst_rate_basis_points FROM purchase_order_lines"), 0);
}

TEST_F(PurchaseOrders, AFailedLineWriteLeavesNoHeaderAndNoUsedNumber) {
  // RAISE(ABORT) undoes only the statement that failed. Whatever the command wrote before the
  // line, such as the header or the taken number, goes away only if the command rolls back its
  // whole transaction.
  exec("CREATE TRIGGER refuse_line BEFORE INSERT ON purchase_order_lines BEGIN SELECT RAISE(ABORT, 'injected'); END");
  EXPECT_EQ(refuse(po_input({po_line(tea, 1000, 100)})), kDbText);
  EXPECT_EQ(purchase_state(), "0|0|0|");
  exec("DROP TRIGGER refuse_line");
  // The same input succeeds once the trigger is gone and gets the first number, so the failed
  // attempt left no gap.
  EXPECT_EQ(create_po(po_input({po_line(tea, 1000, 100)}))["order_number"], "PO/24-25/00001");
}

TEST_F(PurchaseOrders, ListingAndCancelling) {
  const std::string first = create_po(po_input({po_line(tea, 1000, 100)}))["id"];
  const std::string second = create_po(po_input({po_line(tea, 1000, 100)}))["id"];
  const std::string later = create_po(po_input({po_line(tea, 1000, 100)}, {{"order_date", "2024-07-01"}}))["id"];
  const json rows = ok("list_purchase_orders");
  ASSERT_EQ(rows.size(), 3u);
  // Newest order date first. The other two share 2024-05-12, so the higher order number decides
  // and second comes before first.
  EXPECT_EQ(rows[0]["id"], later);
  EXPECT_EQ(rows[1]["id"], second);
  EXPECT_EQ(rows[2]["id"], first);
  EXPECT_FALSE(rows[0].contains("lines"));
  // A listed row is the full record without its lines, so the header fields of the two commands
  // must stay the same.
  EXPECT_EQ(rows[2], [&] {
    json header = po(first);
    header.erase("lines");
    return header;
  }());

  // The receiving states are planted by SQL, so this test depends on cancelling alone and not on
  // how goods are received.
  exec("UPDATE purchase_orders SET status = 'PARTIALLY_RECEIVED' WHERE id = ?1", {second});
  exec("UPDATE purchase_order_lines SET received_quantity_scaled = 400 WHERE purchase_order_id = ?1", {second});
  exec("UPDATE purchase_orders SET status = 'RECEIVED' WHERE id = ?1", {later});
  // Covers a confirmed order, a partly received one, and first again when it is already cancelled:
  // a repeated cancel succeeds and changes nothing.
  for (const std::string& id : {first, second, first}) {
    EXPECT_TRUE(ok("cancel_purchase_order", {{"id", id}}).is_null());
    EXPECT_EQ(po(id)["status"], "CANCELLED");
  }
  // Cancelling changes the status but keeps what was already received.
  EXPECT_EQ(po(second)["lines"][0]["received_quantity_scaled"], 400);
  EXPECT_EQ(err("cancel_purchase_order", {{"id", later}}), "A fully received purchase order cannot be cancelled");
  EXPECT_EQ(err("cancel_purchase_order", {{"id", "ghost"}}), "Purchase order not found");
  EXPECT_EQ(err("get_purchase_order", {{"id", "ghost"}}), "Purchase order not found");
  EXPECT_EQ(po(later)["status"], "RECEIVED");
  EXPECT_EQ(ok("list_purchase_orders").size(), 3u);  // every status listed
}

// The table does not hold the status to its set: a row written by another
// program lists as stored, and only exactly RECEIVED refuses a cancel.
TEST_F(PurchaseOrders, AStoredStatusOutsideTheSetReadsAsStoredAndCancels) {
  const std::string id = create_po(po_input({po_line(tea, 1000, 100)}))["id"];
  // The lower-case "received" shows that the comparison with RECEIVED is case-sensitive. Each
  // round plants its status anew, because the round before left the order CANCELLED.
  for (const char* stored : {"ON_HOLD", "received"}) {
    SCOPED_TRACE(stored);
    exec("UPDATE purchase_orders SET status = ?2 WHERE id = ?1", {id, std::string(stored)});
    EXPECT_EQ(ok("list_purchase_orders")[0]["status"], stored);
    EXPECT_TRUE(ok("cancel_purchase_order", {{"id", id}}).is_null());
    EXPECT_EQ(po(id)["status"], "CANCELLED");
  }
}

TEST_F(PurchaseOrders, InputRecordTextsAndForms) {
  const std::string prefix = "invalid args `input` for command `create_purchase_order`: ";
  // Two faults in one record: a wrong type is reported ahead of a missing field.
  json no_date = po_input({po_line(tea, 1000, 100)}, {{"financial_year_id", 5}});
  no_date.erase("order_date");
  EXPECT_EQ(refuse(no_date), prefix + "invalid type: integer `5`, expected a string");
  EXPECT_EQ(refuse(po_input({po_line(tea, 1000, 100)}, {{"lines", "x"}})),
            prefix + "invalid type: string \"x\", expected a sequence");
  EXPECT_EQ(refuse(po_input({7})), prefix + "invalid type: integer `7`, expected struct PurchaseOrderLineInput");
  // A fractional quantity is refused, not truncated to 1.
  EXPECT_EQ(refuse(po_input({with(po_line(tea, 1000, 100), {{"quantity_scaled", 1.5}})})),
            prefix + "invalid type: floating point `1.5`, expected i64");
  json no_rate = po_line(tea, 1000, 100);
  no_rate.erase("rate_paise");
  EXPECT_EQ(refuse(po_input({no_rate})), prefix + "missing field `rate_paise`");
  // The length in the text is the first required position without a value, not the number of
  // values sent. Four are given, positions 4 to 6 counted from 0 are optional texts, so the
  // missing one is the lines at 7.
  EXPECT_EQ(refuse(json::array({year_id, "2024-05-12", kumar, "Maharashtra"})),
            prefix + "invalid length 7, expected struct NewPurchaseOrderInput with 8 elements");
  EXPECT_EQ(refuse(po_input(json::array({json::array({tea, 1000})}))),
            prefix + "invalid length 2, expected struct PurchaseOrderLineInput with 3 elements");

  // Optional texts given as null are none; a line's discount is ignored; the
  // array form with every position.
  const json o = create_po(po_input({with(po_line(tea, 1000, 100), {{"discount_paise", 50}})},
                                    {{"terms", nullptr}, {"narration", nullptr}, {"expected_delivery_date", nullptr}}));
  EXPECT_TRUE(o["terms"].is_null());
  EXPECT_TRUE(o["expected_delivery_date"].is_null());
  // One unit at 100 stays 100, so the discount of 50 was not taken off.
  EXPECT_EQ(o["taxable_paise"], 100);
  const json positional = create_po(json::array(
      {year_id, "2024-05-12", kumar, "Maharashtra", nullptr, "net 30", nullptr, json::array({json::array({tea, 2000, 100})})}));
  EXPECT_EQ(positional["terms"], "net 30");
  EXPECT_EQ(positional["taxable_paise"], 200);
}

TEST_F(PurchaseOrders, TheListAndLinesAreReadThroughTheirIndexes) {
  // Joins the plan's steps into one text. Column 3 of EXPLAIN QUERY PLAN holds the readable
  // description of a step. If the query fails the text is empty, and the index check below fails
  // as well.
  auto plan = [&](const std::string& sql) {
    auto rows = company_db().query_all("EXPLAIN QUERY PLAN " + sql, {}, [](const db::Row& r) { return r.text(3); });
    EXPECT_TRUE(rows);
    std::string all;
    for (const std::string& step : rows.value_or(std::vector<std::string>{})) all += step + ";";
    return all;
  };
  for (const std::string& sql : {
           std::string("SELECT * FROM purchase_orders ORDER BY order_date DESC, order_number DESC"),
           std::string("SELECT * FROM purchase_order_lines WHERE purchase_order_id = 'o' ORDER BY line_order"),
       }) {
    const std::string steps = plan(sql);
    EXPECT_NE(steps.find("USING INDEX"), std::string::npos) << sql << ": " << steps;
    // SQLite reports a TEMP B-TREE step when it has to sort rows itself. Its absence means the
    // index already delivers them in the ORDER BY sequence, so an index must cover the sort
    // columns as well as the filter.
    EXPECT_EQ(steps.find("TEMP B-TREE"), std::string::npos) << sql << ": " << steps;
  }
}

TEST(PurchaseOrderGrants, WritesAndReadsCheckThePurchaseModule) {
  // The record has the required fields, but its ids are made up and it has no lines. Past the
  // permission check it would meet the order's own refusals, which carry other texts.
  const json in = {{"financial_year_id", "fy"}, {"order_date", "2024-05-10"}, {"supplier_ledger_id", "s"},
                   {"place_of_supply", ""}, {"lines", json::array()}};
  // Cancelling counts as EDIT, since it changes the status and deletes nothing. Both reads need
  // VIEW.
  expect_permission_refusals(
      {
          {"create_purchase_order", "PURCHASE", "CREATE", Scope::Company, company_args({{"input", in}})},
          {"cancel_purchase_order", "PURCHASE", "EDIT", Scope::Company, company_args({{"id", "o"}})},
          {"get_purchase_order", "PURCHASE", "VIEW", Scope::Company, company_args({{"id", "o"}})},
          {"list_purchase_orders", "PURCHASE", "VIEW", Scope::Company, company_args({})},
      },
      company_with_file);
}

}  // namespace
}  // namespace korva::testing
