// Sales orders through the dispatcher: the worked order with its record in
// order, the state test, every refusal in its order with nothing written and
// no number taken, the list's order, cancelling, and the SALES checks.
#include "commands/sales/sales_order.h"

#include <gtest/gtest.h>

#include "commands/sales/presales_fixture.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// The ledgers, items and input builders used below (ravi, kumar, widget, tea, order_input,
// worked_line) come from the base fixture. This class adds only the refused counterpart of
// create_order.
class SalesOrders : public PresalesTest {
 protected:
  // Wraps the order under the "input" key and returns the error text, so a case needs to state
  // only the order itself.
  std::string refuse(json in) { return err("create_sales_order", {{"input", std::move(in)}}); }
};

TEST_F(SalesOrders, TheWorkedOrderIsConfirmedWithItsLinesInOrder) {
  // Quantities count thousandths and rates count paise, so 1000 at 10000 is one unit at 100.00.
  // The place of supply is in lower case with a space before it and a no-break space after it. It
  // must still match the company's state, which splits the tax into CGST and SGST, while the order
  // keeps the text as typed. The id and the lines are copied from the reply, so this comparison
  // pins the other values and the exact set of keys.
  const json o = create_order(order_input({line(widget, 1000, 10000), worked_line(), line(widget, 335, 100)},
                                          {{"place_of_supply", " maharashtra\u00a0"}, {"terms", "cash"}}));
  // 100.00 at 18%, 90.00 at 5%, 0.335 x 1.00 = 0.34 (half up) at 18% = 0.06.
  EXPECT_EQ(o, json({{"id", o["id"]},
                     {"order_number", "SO/24-25/00001"},
                     {"order_date", "2024-05-12"},
                     {"customer_ledger_id", ravi},
                     {"expected_delivery_date", nullptr},
                     {"place_of_supply", " maharashtra\u00a0"},
                     {"status", "CONFIRMED"},
                     {"terms", "cash"},
                     {"narration", nullptr},
                     {"source_quotation_id", nullptr},
                     {"taxable_paise", 10000 + 9000 + 34},
                     {"cgst_paise", 900 + 225 + 3},
                     {"sgst_paise", 900 + 225 + 3},
                     {"igst_paise", 0},
                     {"grand_total_paise", 19034 + 2256},
                     {"lines", o["lines"]}}));
  // Asserted rather than expected, because the checks below index into the lines.
  ASSERT_EQ(o["lines"].size(), 3u);
  EXPECT_EQ(o["lines"][0], json({{"id", o["lines"][0]["id"]},
                                 {"item_id", widget},
                                 {"quantity_scaled", 1000},
                                 {"invoiced_quantity_scaled", 0},
                                 {"rate_paise", 10000},
                                 {"discount_paise", 0},
                                 {"taxable_paise", 10000},
                                 {"cgst_paise", 900},
                                 {"sgst_paise", 900},
                                 {"igst_paise", 0}}));
  EXPECT_EQ(o["lines"][1]["item_id"], tea);
  EXPECT_EQ(o["lines"][2]["taxable_paise"], 34);
  // Creating and reading must give the same record, so the reply to a create cannot drift from
  // what was stored.
  EXPECT_EQ(ok("get_sales_order", {{"id", o["id"]}}), o);
  // Line order counts from zero: the third line, of 0.335 units, is stored with 2.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sales_order_lines WHERE line_order = 2 AND quantity_scaled = 335"), 1);
  // An order is a commitment only and posts nothing to the accounts.
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);

  // Another state: IGST only; a company without a state taxes any place so.
  EXPECT_EQ(create_order(order_input({line(widget, 1000, 10000)}, {{"place_of_supply", "Goa"}}))["igst_paise"], 1800);
  app.exec("UPDATE companies SET state = NULL WHERE id = ?1", {company_id});
  // The expected delivery date is free text here: "x" is kept as given, while a wrong order date
  // is refused in the next test.
  const json no_state = create_order(order_input({line(widget, 1000, 10000)}, {{"expected_delivery_date", "x"}}));
  EXPECT_EQ(no_state["igst_paise"], 1800);
  EXPECT_EQ(no_state["expected_delivery_date"], "x");
  // The Goa order took number 2, so this one is the third.
  EXPECT_EQ(no_state["order_number"], "SO/24-25/00003");

  // A blank place of supply takes the customer's state, else the company's,
  // and the order keeps it (it used to be taxed as another state).
  app.exec("UPDATE companies SET state = 'Maharashtra' WHERE id = ?1", {company_id});
  const json blank = create_order(order_input({line(widget, 1000, 10000)}, {{"place_of_supply", ""}}));
  EXPECT_EQ(blank["place_of_supply"], "Maharashtra");
  EXPECT_EQ(blank["cgst_paise"], 900);
  // Once the customer has a state of its own, it wins over the company's. A place of one space
  // resolves to Goa, which differs from Maharashtra, so the whole 18% of 100.00 becomes IGST.
  exec("UPDATE ledgers SET state = 'Goa' WHERE id = ?1", {ravi});
  const json goa = create_order(order_input({line(widget, 1000, 10000)}, {{"place_of_supply", " "}}));
  EXPECT_EQ(goa["place_of_supply"], "Goa");
  EXPECT_EQ(goa["igst_paise"], 1800);
}

TEST_F(SalesOrders, EveryRefusalInItsOrderWritesNothingAndTakesNoNumber) {
  // The worked line sells tea, so this makes the order created after the loop exempt. None of the
  // refusals below depends on it.
  exec("UPDATE items SET gst_rate_type = 'EXEMPT' WHERE id = ?1", {tea});
  // Some inputs carry two faults to pin which check comes first: the unknown year also has no
  // lines, and the order without lines also names a supplier. In the case above the gross, one
  // unit at 1.00 grosses 100 paise, so a discount of 101 is one paisa too much.
  struct Case {
    const char* name;
    json input;
    std::string expected;
  } cases[] = {
      {"unknown year", order_input(json::array(), {{"financial_year_id", "nope"}}), "Financial year not found"},
      {"no lines before the customer", order_input(json::array(), {{"customer_ledger_id", kumar}}),
       "Sales order must have at least one line"},
      {"not a date", order_input({worked_line()}, {{"order_date", "2024-02-30"}}), "Invalid order date"},
      {"unknown customer", order_input({worked_line()}, {{"customer_ledger_id", "ghost"}}), "Ledger ghost not found"},
      {"a supplier", order_input({worked_line()}, {{"customer_ledger_id", kumar}}),
       "Selected ledger is not a Customer/Both party"},
      {"quantity", order_input({line(tea, -5, 1)}), "Quantity must be positive"},
      {"rate", order_input({line(tea, 1, -1)}), "Rate cannot be negative"},
      {"discount", order_input({line(tea, 1, 1, {{"discount_paise", -1}})}), "Discount cannot be negative"},
      {"item", order_input({line("ghost", 1, 1)}), "Item ghost not found"},
      {"above the gross", order_input({line(tea, 1000, 100, {{"discount_paise", 101}})}),
       "Discount cannot exceed the line amount"},
      {"the first bad line decides", order_input({worked_line(), line(tea, 0, 1), line("ghost", 1, 1)}),
       "Quantity must be positive"},
  };
  // The cases share one database, so a row left behind by one refusal would show up in the count
  // at once.
  for (const auto& c : cases) {
    EXPECT_EQ(refuse(c.input), c.expected) << c.name;
    EXPECT_EQ(document_rows(), 0) << c.name;
  }
  // An item that is not "TAXABLE" carries no tax, whatever rate it stores.
  const json exempt = create_order(order_input({worked_line()}));
  EXPECT_EQ(exempt["grand_total_paise"], 9000);
  // After eleven refusals the first accepted order still gets number 1.
  EXPECT_EQ(exempt["order_number"], "SO/24-25/00001");
  // The line stores a rate of 0, not the rate held by the item.
  EXPECT_EQ(count("SELECT gst_rate_basis_points FROM sales_order_lines"), 0);
}

TEST_F(SalesOrders, AFailedLineWriteLeavesNoHeaderAndNoUsedNumber) {
  // The trigger lets the input pass every check and then fails the write itself, which the
  // refusals above never reach.
  exec("CREATE TRIGGER refuse_line BEFORE INSERT ON sales_order_lines BEGIN SELECT RAISE(ABORT, 'injected'); END");
  EXPECT_EQ(refuse(order_input({worked_line()})), kDbText);
  EXPECT_EQ(document_rows(), 0);
  exec("DROP TRIGGER refuse_line");
  // With the trigger gone the same order gets number 1, so the number was given back together with
  // the header.
  EXPECT_EQ(create_order(order_input({worked_line()}))["order_number"], "SO/24-25/00001");
}

TEST_F(SalesOrders, ListingAndCancelling) {
  const std::string first = create_order(order_input({worked_line()}))["id"];
  const std::string second = create_order(order_input({worked_line()}))["id"];
  const std::string later = create_order(order_input({worked_line()}, {{"order_date", "2024-07-01"}}))["id"];
  // The first two orders share the default date, so their order number decides between them,
  // highest first. The one dated July leads because dates also run newest first.
  const json rows = ok("list_sales_orders");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["id"], later);
  EXPECT_EQ(rows[1]["id"], second);
  EXPECT_EQ(rows[2]["id"], first);
  EXPECT_FALSE(rows[0].contains("lines"));

  // The statuses are set by SQL to reach states that creating an order does not give.
  exec("UPDATE sales_orders SET status = 'PARTIALLY_FULFILLED' WHERE id = ?1", {second});
  exec("UPDATE sales_orders SET status = 'FULFILLED' WHERE id = ?1", {later});
  // Covers a confirmed order, a partly fulfilled one, and then the first again, because cancelling
  // a cancelled order succeeds and changes nothing.
  for (const std::string& id : {first, second, first}) {
    EXPECT_TRUE(ok("cancel_sales_order", {{"id", id}}).is_null());
    EXPECT_EQ(ok("get_sales_order", {{"id", id}})["status"], "CANCELLED");
  }
  EXPECT_EQ(err("cancel_sales_order", {{"id", later}}), "A fully fulfilled sales order cannot be cancelled");
  EXPECT_EQ(err("cancel_sales_order", {{"id", "ghost"}}), "Sales order not found");
  EXPECT_EQ(err("get_sales_order", {{"id", "ghost"}}), "Sales order not found");
  EXPECT_EQ(ok("get_sales_order", {{"id", later}})["status"], "FULFILLED");
}

// The table does not hold the status to its set: a row written by another
// program lists as stored, and only exactly FULFILLED refuses a cancel.
TEST_F(SalesOrders, AStoredStatusOutsideTheSetReadsAsStoredAndCancels) {
  const std::string id = create_order(order_input({worked_line()}))["id"];
  // The lower-case "fulfilled" pins an exact comparison. The second round starts from the order
  // cancelled in the first, and the update puts it back into a state to cancel.
  for (const char* stored : {"ON_HOLD", "fulfilled"}) {
    SCOPED_TRACE(stored);
    exec("UPDATE sales_orders SET status = ?2 WHERE id = ?1", {id, std::string(stored)});
    EXPECT_EQ(ok("list_sales_orders")[0]["status"], stored);
    EXPECT_TRUE(ok("cancel_sales_order", {{"id", id}}).is_null());
    EXPECT_EQ(ok("get_sales_order", {{"id", id}})["status"], "CANCELLED");
  }
}

TEST_F(SalesOrders, TheListsAndLinesAreReadThroughTheirIndexes) {
  // Column 3 of EXPLAIN QUERY PLAN holds the readable step. The steps are joined into one text to
  // search.
  auto plan = [&](const std::string& sql) {
    auto rows = company_db().query_all("EXPLAIN QUERY PLAN " + sql, {}, [](const db::Row& r) { return r.text(3); });
    EXPECT_TRUE(rows);
    std::string all;
    for (const std::string& step : rows.value_or(std::vector<std::string>{})) all += step + ";";
    return all;
  };
  for (const std::string& sql : {
           std::string("SELECT * FROM quotations ORDER BY quotation_date DESC, quotation_number DESC"),
           std::string("SELECT * FROM sales_orders ORDER BY order_date DESC, order_number DESC"),
           std::string("SELECT * FROM quotation_lines WHERE quotation_id = 'q' ORDER BY line_order"),
           std::string("SELECT * FROM sales_order_lines WHERE sales_order_id = 'o' ORDER BY line_order"),
       }) {
    const std::string steps = plan(sql);
    // An index alone is not enough, because it could find the rows and leave them to be sorted.
    // The next check rules out that temporary sort, so the index must also supply the order.
    EXPECT_NE(steps.find("USING INDEX"), std::string::npos) << sql << ": " << steps;
    EXPECT_EQ(steps.find("TEMP B-TREE"), std::string::npos) << sql << ": " << steps;
  }
}

TEST(SalesOrderGrants, WritesAndReadsCheckTheSalesModule) {
  // The ids are made up and there are no lines, since the rows below are about the missing grant
  // and not about the order.
  const json in = {{"financial_year_id", "fy"}, {"order_date", "2024-05-10"}, {"customer_ledger_id", "c"},
                   {"place_of_supply", ""}, {"lines", json::array()}};
  expect_permission_refusals(
      {
          {"create_sales_order", "SALES", "CREATE", Scope::Company, company_args({{"input", in}})},
          {"cancel_sales_order", "SALES", "EDIT", Scope::Company, company_args({{"id", "o"}})},
          {"get_sales_order", "SALES", "VIEW", Scope::Company, company_args({{"id", "o"}})},
          {"list_sales_orders", "SALES", "VIEW", Scope::Company, company_args({})},
      },
      company_with_file);
}

}  // namespace
}  // namespace korva::testing
