// A purchase order invoiced through the dispatcher: line by line until
// nothing is pending, with the order's date and the supplier's reference;
// refusals in order with nothing written; failures injected between the
// invoice and the order's update leaving neither; the argument's texts; and
// the PURCHASE check.
#include "commands/purchase/purchase_order_conversion.h"

#include <gtest/gtest.h>

#include "commands/purchase/purchase_order_fixture.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// The decoding test further down spells this command name out again inside its expected messages,
// so a rename has to reach both places.
constexpr const char* kConvert = "convert_purchase_order_to_invoice";

// Helpers that build a conversion request and send it through the fixture's ok, for the resulting
// invoice, or err, for the refusal text. Order creation, re-reading and state snapshots come from
// the base fixture.
class PurchaseOrderConversions : public PurchaseOrderTest {
 protected:
  // Builds one entry of the lines argument. Quantities are in thousandths of a unit: 7000 on a
  // line priced at 1000 paise is 7 units, or 7000 paise taxable.
  static json pick(const json& order_line, int64_t milli) {
    return {{"purchase_order_line_id", order_line["id"]}, {"quantity_scaled", milli}};
  }
  // The outer keys are camelCase while the entries made by pick use snake_case; the command
  // expects exactly this mix. The defaults suit requests whose bill number and status don't matter
  // to the test.
  static json args(const std::string& order, json lines, const std::string& bill = "B-1",
                   const std::string& status = "POSTED") {
    return {{"id", order},
            {"supplierInvoiceNumber", bill},
            {"supplierInvoiceDate", "2024-05-15"},
            {"lines", std::move(lines)},
            {"invoiceStatus", status}};
  }
  // The bill number has no default here because a successful conversion records it, and the same
  // supplier cannot use it again in that financial year.
  json convert(const std::string& order, json lines, const std::string& bill) {
    return ok(kConvert, args(order, std::move(lines), bill));
  }
  std::string refuse(const std::string& order, json lines, const std::string& bill = "B-1",
                     const std::string& status = "POSTED") {
    return err(kConvert, args(order, std::move(lines), bill, status));
  }
};

// Takes an order of 10000 and 5000 through three invoices, 7000 with 1000, then 3000, then 4000,
// checking the order's status and received quantities on the way.
TEST_F(PurchaseOrderConversions, AnOrderIsInvoicedUpToWhatRemainsPending) {
  const json o = create_po(po_input({po_line(widget, 10000, 1000), po_line(tea, 5000, 500)}, {{"narration", "May"}}));
  const std::string id = o["id"];
  const json& a = o["lines"][0];
  const json& b = o["lines"][1];

  // The lines follow the request, not the order.
  const json first = convert(id, {pick(b, 1000), pick(a, 7000)}, "B-1");
  EXPECT_EQ(first["voucher_type"], "PURCHASE");
  EXPECT_EQ(first["voucher_number"], "PUR/24-25/00001");
  EXPECT_EQ(first["status"], "POSTED");
  // Two dates are in play: the voucher takes the order's, while the 2024-05-15 sent in the request
  // ends up as the reference date.
  EXPECT_EQ(first["voucher_date"], "2024-05-12");  // the order's date
  EXPECT_EQ(first["reference_number"], "B-1");
  EXPECT_EQ(first["reference_date"], "2024-05-15");
  EXPECT_EQ(first["narration"], "May");
  // Tea comes first, as requested: 1000 thousandths at 500 paise gives 500, and 7000 of the widget
  // at 1000 paise gives 7000.
  EXPECT_EQ(first["taxable_paise"], 500 + 7000);
  EXPECT_EQ(first["freight_paise"], 0);
  EXPECT_TRUE(first["bill_id"].is_string());
  ASSERT_EQ(first["inventory_lines"].size(), 2u);
  EXPECT_EQ(first["inventory_lines"][0]["item_id"], tea);
  EXPECT_EQ(first["inventory_lines"][1]["quantity_scaled"], 7000);
  ASSERT_EQ(first["movements"].size(), 2u);
  EXPECT_EQ(first["movements"][1]["movement_type"], "PURCHASE_IN");
  // The order is read again because o is a copy from creation time. Its lines keep their own
  // order, so the widget is still at index 0 although it was invoiced second.
  json now = po(id);
  EXPECT_EQ(now["status"], "PARTIALLY_RECEIVED");
  EXPECT_EQ(now["lines"][0]["received_quantity_scaled"], 7000);
  EXPECT_EQ(now["lines"][1]["received_quantity_scaled"], 1000);

  const std::string before = purchase_state();
  // One thousandth over the limit: 10000 ordered less 7000 invoiced leaves 3000, so 3001 is the
  // smallest quantity that must fail.
  EXPECT_EQ(refuse(id, {pick(a, 3001)}, "B-2"),
            "Cannot invoice 3001 \u2014 only 3000 remains pending for this line (ordered 10000, already invoiced 7000)");
  EXPECT_EQ(purchase_state(), before);

  // Exactly what is pending on one line: still partial while the other waits.
  convert(id, {pick(a, 3000)}, "B-2");
  now = po(id);
  EXPECT_EQ(now["status"], "PARTIALLY_RECEIVED");
  EXPECT_EQ(now["lines"][0]["received_quantity_scaled"], 10000);
  // Tea reaches 1000 + 4000 = 5000 and the widget is already at 10000, so nothing is pending and
  // the status moves on.
  convert(id, {pick(b, 4000)}, "B-3");
  EXPECT_EQ(po(id)["status"], "RECEIVED");
  // A fully received order is refused through the pending quantity of the line, not through its
  // status, hence the "only 0 remains" text.
  EXPECT_EQ(refuse(id, {pick(b, 1)}, "B-4"),
            "Cannot invoice 1 \u2014 only 0 remains pending for this line (ordered 5000, already invoiced 5000)");
  EXPECT_EQ(err("cancel_purchase_order", {{"id", id}}), "A fully received purchase order cannot be cancelled");
  // Three conversions succeeded, so three posted vouchers and three bill allocations; the refused
  // ones added nothing.
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_type = 'PURCHASE' AND status = 'POSTED'"), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bill_allocations"), 3);
}

// An order stored without a place of supply (before blank places took the
// company's state) is invoiced where the company is, not across states.
TEST_F(PurchaseOrderConversions, AnOrderWithoutPlaceOfSupplyIsInvoicedWhereTheCompanyIs) {
  const json o = create_po(po_input({po_line(widget, 1000, 10000)}));
  // The column is cleared directly in the table to reproduce such a stored order.
  exec("UPDATE purchase_orders SET place_of_supply = NULL WHERE id = ?1", {o["id"].get<std::string>()});
  const json v = convert(o["id"], {pick(o["lines"][0], 1000)}, "B-1");
  EXPECT_EQ(v["place_of_supply"], "Maharashtra");
  // The taxable value is 1 unit at 10000 paise. CGST of 900 is 9% of it, and a zero IGST shows the
  // supply was treated as within the state.
  EXPECT_EQ(v["igst_paise"], 0);
  EXPECT_EQ(v["cgst_paise"], 900);
}

TEST_F(PurchaseOrderConversions, RefusalsInTheirOrderWriteNothing) {
  const json o = create_po(po_input({po_line(widget, 5000, 1000), po_line(tea, 5000, 1000)}));
  // Supplies a line id that exists but belongs to a different order.
  const json other = create_po(po_input({po_line(widget, 5000, 1000)}));
  const std::string id = o["id"];
  const json& a = o["lines"][0];
  const json& b = o["lines"][1];
  // Records B-9 through a direct purchase invoice, so the duplicate check is tried against a bill
  // that did not come from an order. It has to run before the snapshot below.
  ok("create_purchase_invoice", {{"input",
                                  {{"financial_year_id", year_id},
                                   {"voucher_date", "2024-05-01"},
                                   {"supplier_ledger_id", kumar},
                                   {"place_of_supply", "Maharashtra"},
                                   {"supplier_invoice_number", "B-9"},
                                   {"supplier_invoice_date", "2024-05-01"},
                                   {"status", "POSTED"},
                                   {"lines", {po_line(tea, 1000, 100)}}}}});
  const std::string twice = "Purchase order line " + a["id"].get<std::string>() + " is listed more than once";
  // One row per refusal. Several rows carry a detail that isolates the rule: 3000 + 2000 equals
  // the 5000 pending, so that row can fail just for the repeated line; " B-9 " matches B-9 once
  // trimmed; and a bill number of one space counts as missing.
  struct Case {
    const char* name;
    std::string order;
    json lines;
    std::string bill;
    std::string status;
    std::string expected;
  } cases[] = {
      {"a draft", id, {pick(a, 1000)}, "B-1", "DRAFT", "Converted invoices must be posted"},
      {"no such order", "ghost", {pick(a, 1000)}, "B-1", "POSTED", "Purchase order not found"},
      {"nothing chosen", id, json::array(), "B-1", "POSTED", "At least one line must be selected to invoice"},
      {"another order's line", id, {pick(other["lines"][0], 1000)}, "B-1", "POSTED", "Purchase order line not found"},
      {"a line twice, each within what is pending", id, {pick(a, 3000), pick(b, 1000), pick(a, 2000)}, "B-1",
       "POSTED", twice},
      {"a line twice beats a later bad quantity", id, {pick(a, 1000), pick(a, 1000), pick(b, 0)}, "B-1", "POSTED",
       twice},
      {"zero", id, {pick(a, 1000), pick(b, 0)}, "B-1", "POSTED", "Received quantity must be positive"},
      {"below zero", id, {pick(b, -1000)}, "B-1", "POSTED", "Received quantity must be positive"},
      {"the supplier's invoice again", id, {pick(a, 1000)}, " B-9 ", "POSTED",
       "Supplier invoice 'B-9' is already recorded for this supplier in this financial year"},
      {"no supplier invoice", id, {pick(a, 1000)}, " ", "POSTED", "Supplier invoice number is required"},
  };
  const std::string before = purchase_state();
  // The rows share one order and rely on the refusals before them leaving it untouched, which the
  // state comparison confirms after each row.
  for (const auto& c : cases) {
    EXPECT_EQ(refuse(c.order, c.lines, c.bill, c.status), c.expected) << c.name;
    EXPECT_EQ(purchase_state(), before) << c.name;
  }
  // A cancelled order is refused before its empty request is.
  EXPECT_TRUE(ok("cancel_purchase_order", {{"id", id}}).is_null());
  EXPECT_EQ(refuse(id, json::array()), "Cannot invoice a cancelled purchase order");
  EXPECT_EQ(refuse(id, {pick(a, 1000)}), "Cannot invoice a cancelled purchase order");
}

// What was wrong: the invoice was committed before the order was updated, so
// a failure in between left a posted invoice with its quantities still
// pending, and a retry posted a second one. The order's update now runs
// inside the invoice's transaction.
TEST_F(PurchaseOrderConversions, AFailureAfterTheInvoiceIsWrittenLeavesNeitherAndARetryConvertsOnce) {
  const json o = create_po(po_input({po_line(widget, 5000, 1000), po_line(tea, 1000, 1000)}));
  const std::string id = o["id"];
  // Covers both lines in full, so a single successful conversion completes the order.
  const json picked = {pick(o["lines"][0], 5000), pick(o["lines"][1], 1000)};
  const std::string before = purchase_state();
  // The first trigger breaks the update of the order's lines, the second the update of the order
  // itself. RAISE(ABORT) undoes just the failing statement and leaves the transaction open, so the
  // invoice disappears only if the command rolls back.
  for (const char* fails : {"UPDATE ON purchase_order_lines", "UPDATE ON purchase_orders"}) {
    exec(std::string("CREATE TRIGGER inject BEFORE ") + fails + " BEGIN SELECT RAISE(ABORT, 'injected'); END");
    EXPECT_EQ(err(kConvert, args(id, picked)), kDbText) << fails;
    // The trigger must go before the next pass creates another of the same name, and before the
    // retry.
    exec("DROP TRIGGER inject");
    // No invoice, bill, movement, used number or changed order.
    EXPECT_EQ(purchase_state(), before) << fails;
  }
  // Number 00001 and bill B-1 are both still free, so the failed attempts used up neither.
  EXPECT_EQ(convert(id, picked, "B-1")["voucher_number"], "PUR/24-25/00001");
  EXPECT_EQ(po(id)["status"], "RECEIVED");
  EXPECT_EQ(refuse(id, {pick(o["lines"][1], 1)}, "B-2"),
            "Cannot invoice 1 \u2014 only 0 remains pending for this line (ordered 1000, already invoiced 1000)");
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 1);
}

// Malformed lines are reported with the argument and command named. The last call sends an entry
// as [id, 5000]; it needs json::array, since plain braces around a string and a value would build
// an object.
TEST_F(PurchaseOrderConversions, TheLinesArgumentIsDecodedUnderItsOwnKey) {
  const json o = create_po(po_input({po_line(widget, 5000, 1000)}));
  const std::string prefix = "invalid args `lines` for command `convert_purchase_order_to_invoice`: ";
  EXPECT_EQ(refuse(o["id"], {{{"purchase_order_line_id", o["lines"][0]["id"]}}}),
            prefix + "missing field `quantity_scaled`");
  EXPECT_EQ(refuse(o["id"], json::array({json::array({o["lines"][0]["id"]})})),
            prefix + "invalid length 1, expected struct ReceiptLineInput with 2 elements");
  EXPECT_EQ(refuse(o["id"], json::object()), prefix + "invalid type: map, expected a sequence");
  // Removing the key differs from sending an empty array, which decodes and is refused later for
  // having no line selected.
  json no_lines = args(o["id"], json::array());
  no_lines.erase("lines");
  EXPECT_EQ(err(kConvert, no_lines), prefix + "command convert_purchase_order_to_invoice missing required key lines");
  // The array form of an entry.
  EXPECT_EQ(convert(o["id"], json::array({json::array({o["lines"][0]["id"], 5000})}), "B-1")["taxable_paise"], 5000);
}

// The order id and empty lines here merely have to decode; what is under test is the PURCHASE POST
// grant at company scope.
TEST(PurchaseOrderConversionGrants, TheConversionChecksPurchasePost) {
  expect_permission_refusals(
      {
          {kConvert, "PURCHASE", "POST", Scope::Company,
           company_args({{"id", "o"},
                         {"supplierInvoiceNumber", "B"},
                         {"supplierInvoiceDate", "2024-05-01"},
                         {"lines", json::array()},
                         {"invoiceStatus", "POSTED"}})},
      },
      company_with_file);
}

}  // namespace
}  // namespace korva::testing
