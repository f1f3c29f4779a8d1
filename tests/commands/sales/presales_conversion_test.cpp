// Conversions through the dispatcher: a quotation into an order (figures
// copied) or an invoice (priced afresh), once; an order invoiced line by line
// with its pending quantities, discount share and status; refusals in order
// with nothing written; failures injected between the invoice and its
// source's update leaving neither; and the SALES checks.
#include "commands/sales/presales_conversion.h"

#include <gtest/gtest.h>

#include "commands/sales/presales_fixture.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

class Conversions : public PresalesTest {
 protected:
  json to_order(const std::string& id, json extra = json::object()) {
    return ok("convert_quotation_to_sales_order", with({{"id", id}}, extra));
  }
  json to_invoice(const std::string& id) {
    return ok("convert_quotation_to_sales_invoice", {{"id", id}, {"invoiceStatus", "POSTED"}});
  }
  std::string refuse_to_invoice(const std::string& id, const std::string& status = "POSTED") {
    return err("convert_quotation_to_sales_invoice", {{"id", id}, {"invoiceStatus", status}});
  }

  static json pick(const json& order_line, int64_t milli) {
    return {{"sales_order_line_id", order_line["id"]}, {"quantity_scaled", milli}};
  }
  json fulfil(const std::string& order, json lines) {
    return ok("convert_sales_order_to_invoice",
              {{"id", order}, {"lines", std::move(lines)}, {"invoiceStatus", "POSTED"}});
  }
  std::string refuse_fulfil(const std::string& order, json lines, const std::string& status = "POSTED") {
    return err("convert_sales_order_to_invoice",
               {{"id", order}, {"lines", std::move(lines)}, {"invoiceStatus", status}});
  }
  json order(const std::string& id) { return ok("get_sales_order", {{"id", id}}); }
  json quotation(const std::string& id) { return ok("get_quotation", {{"id", id}}); }

  std::string worked_quotation(json extra = json::object()) {
    return create_quotation(quotation_input({worked_line()}, extra))["id"];
  }
};

// ---- quotation to sales order ----

TEST_F(Conversions, AnOrderCopiesItsQuotationUnchangedAndPointsBack) {
  const std::string qid = worked_quotation({{"terms", "7 days"}, {"narration", "n"}, {"place_of_supply", "Goa"}});
  ok("set_quotation_status", {{"id", qid}, {"status", "REJECTED"}});  // still convertible
  // The item's tax has changed since: the order keeps the quotation's.
  exec("UPDATE items SET gst_rate_basis_points = 1200 WHERE id = ?1", {tea});
  const json o = to_order(qid, {{"expectedDeliveryDate", "2024-06-01"}});
  EXPECT_EQ(o["order_number"], "SO/24-25/00001");
  EXPECT_EQ(o["order_date"], "2024-05-10");
  EXPECT_EQ(o["customer_ledger_id"], ravi);
  EXPECT_EQ(o["expected_delivery_date"], "2024-06-01");
  EXPECT_EQ(o["place_of_supply"], "Goa");
  EXPECT_EQ(o["terms"], "7 days");
  EXPECT_EQ(o["narration"], "n");
  EXPECT_EQ(o["status"], "CONFIRMED");
  EXPECT_EQ(o["source_quotation_id"], qid);
  EXPECT_EQ(o["igst_paise"], 450);
  EXPECT_EQ(o["grand_total_paise"], 9450);
  ASSERT_EQ(o["lines"].size(), 1u);
  EXPECT_EQ(o["lines"][0]["taxable_paise"], 9000);
  EXPECT_EQ(o["lines"][0]["igst_paise"], 450);
  EXPECT_EQ(o["lines"][0]["discount_paise"], 1000);
  EXPECT_EQ(o["lines"][0]["invoiced_quantity_scaled"], 0);
  EXPECT_EQ(count("SELECT gst_rate_basis_points FROM sales_order_lines"), 500);
  EXPECT_EQ(ok("get_sales_order", {{"id", o["id"]}}), o);

  const json q = quotation(qid);
  EXPECT_EQ(q["status"], "CONVERTED");
  EXPECT_EQ(q["converted_sales_order_id"], o["id"]);
  EXPECT_TRUE(q["converted_voucher_id"].is_null());

  // Once: to either target.
  EXPECT_EQ(err("convert_quotation_to_sales_order", {{"id", qid}}), "This quotation has already been converted");
  EXPECT_EQ(refuse_to_invoice(qid), "This quotation has already been converted");
  // Without a delivery date the order has none.
  EXPECT_TRUE(to_order(worked_quotation())["expected_delivery_date"].is_null());
}

// ---- quotation to sales invoice ----

TEST_F(Conversions, AnInvoiceIsPricedAfreshWithTheQuotationAsItsReference) {
  const std::string qid = worked_quotation({{"narration", "as quoted"}, {"terms", "not carried"}});
  const json v = to_invoice(qid);
  EXPECT_EQ(v["voucher_type"], "SALES");
  EXPECT_EQ(v["voucher_number"], "SAL/24-25/00001");
  EXPECT_EQ(v["status"], "POSTED");
  EXPECT_EQ(v["voucher_date"], "2024-05-10");
  EXPECT_EQ(v["reference_number"], "QTN/24-25/00001");
  EXPECT_EQ(v["reference_date"], "2024-05-10");
  EXPECT_EQ(v["narration"], "as quoted");
  // 9450 rounds to the rupee on the invoice; the quotation keeps 9450.
  EXPECT_EQ(v["taxable_paise"], 9000);
  EXPECT_EQ(v["grand_total_paise"], 9500);
  EXPECT_EQ(v["entries"].back()["ledger_name"], "Round Off");
  EXPECT_EQ(v["entries"].back()["credit_paise"], 50);
  EXPECT_TRUE(v["bill_id"].is_string());
  ASSERT_EQ(v["movements"].size(), 1u);
  EXPECT_EQ(v["movements"][0]["quantity_scaled"], 2000);
  const json q = quotation(qid);
  EXPECT_EQ(q["status"], "CONVERTED");
  EXPECT_EQ(q["converted_voucher_id"], v["id"]);
  EXPECT_EQ(q["grand_total_paise"], 9450);
  EXPECT_EQ(refuse_to_invoice(qid), "This quotation has already been converted");
  EXPECT_EQ(err("convert_quotation_to_sales_order", {{"id", qid}}), "This quotation has already been converted");

  // No place of supply: the invoice takes the company's state (the customer
  // has none) and splits the tax; it used to be taxed as another state's.
  const std::string no_place = worked_quotation();
  exec("UPDATE quotations SET place_of_supply = NULL WHERE id = ?1", {no_place});
  const json other = to_invoice(no_place);
  EXPECT_EQ(other["place_of_supply"], "Maharashtra");
  EXPECT_EQ(other["cgst_paise"], 225);
  EXPECT_EQ(other["igst_paise"], 0);
}

TEST_F(Conversions, QuotationRefusalsLeaveTheBooksAndTheQuotationAsTheyWere) {
  const std::string qid = worked_quotation();
  const std::string before = books_state();
  EXPECT_EQ(refuse_to_invoice(qid, "DRAFT"), "Converted invoices must be posted");
  EXPECT_EQ(refuse_to_invoice(qid, "posted"), "Converted invoices must be posted");
  EXPECT_EQ(refuse_to_invoice("ghost"), "Quotation not found");
  EXPECT_EQ(err("convert_quotation_to_sales_order", {{"id", "ghost"}}), "Quotation not found");
  // The invoice core's own refusals: a date outside the year.
  exec("UPDATE quotations SET quotation_date = '2025-04-01' WHERE id = ?1", {qid});
  EXPECT_EQ(refuse_to_invoice(qid), "Voucher date is outside the selected financial year");
  exec("UPDATE quotations SET quotation_date = '2024-05-10' WHERE id = ?1", {qid});
  EXPECT_EQ(books_state(), before);
  EXPECT_EQ(to_invoice(qid)["voucher_number"], "SAL/24-25/00001");
}

// ---- sales order to invoice ----

TEST_F(Conversions, AnOrderIsInvoicedUpToWhatRemainsPending) {
  const json o = create_order(order_input({line(widget, 10000, 1000), line(tea, 2000, 500)},
                                          {{"narration", "rush"}, {"order_date", "2024-05-20"}}));
  const std::string id = o["id"];
  const json& a = o["lines"][0];
  const json& b = o["lines"][1];

  const json first = fulfil(id, {pick(a, 3000)});
  EXPECT_EQ(first["voucher_date"], "2024-05-20");
  EXPECT_EQ(first["reference_number"], "SO/24-25/00001");
  EXPECT_EQ(first["narration"], "rush");
  EXPECT_EQ(first["taxable_paise"], 3000);
  EXPECT_EQ(first["movements"][0]["quantity_scaled"], 3000);
  json now = order(id);
  EXPECT_EQ(now["status"], "PARTIALLY_FULFILLED");
  EXPECT_EQ(now["lines"][0]["invoiced_quantity_scaled"], 3000);

  const std::string before = books_state();
  EXPECT_EQ(refuse_fulfil(id, {pick(a, 7001)}),
            "Cannot invoice 7001 \u2014 only 7000 remains pending for this line (ordered 10000, already invoiced 3000)");
  EXPECT_EQ(books_state(), before);

  // Every pending quantity of one line: still partial while the other waits.
  fulfil(id, {pick(a, 7000)});
  EXPECT_EQ(order(id)["status"], "PARTIALLY_FULFILLED");
  fulfil(id, {pick(b, 2000)});
  now = order(id);
  EXPECT_EQ(now["status"], "FULFILLED");
  EXPECT_EQ(now["lines"][1]["invoiced_quantity_scaled"], 2000);
  EXPECT_EQ(refuse_fulfil(id, {pick(b, 1)}),
            "Cannot invoice 1 \u2014 only 0 remains pending for this line (ordered 2000, already invoiced 2000)");
  EXPECT_EQ(err("cancel_sales_order", {{"id", id}}), "A fully fulfilled sales order cannot be cancelled");
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_type = 'SALES' AND status = 'POSTED'"), 3);
}

TEST_F(Conversions, TheDiscountIsSharedRoundingDownAtEachInvoice) {
  // 3 units at 10.00 less 1.00: 33 paise each time, 99 in all (kept as it is).
  const json o = create_order(order_input({line(widget, 3000, 1000, {{"discount_paise", 100}})}));
  for (int i = 0; i < 3; ++i) {
    const json v = fulfil(o["id"], {pick(o["lines"][0], 1000)});
    EXPECT_EQ(v["inventory_lines"][0]["discount_paise"], 33);
    EXPECT_EQ(v["taxable_paise"], 1000 - 33);
  }
  EXPECT_EQ(order(o["id"])["status"], "FULFILLED");
}

TEST_F(Conversions, FulfilmentRefusalsInTheirOrderWriteNothing) {
  const json o = create_order(order_input({line(widget, 5000, 1000), line(tea, 5000, 1000)}));
  const json other = create_order(order_input({line(widget, 5000, 1000)}));
  const std::string id = o["id"];
  const json& a = o["lines"][0];
  const json& b = o["lines"][1];
  const std::string twice = "Sales order line " + a["id"].get<std::string>() + " is listed more than once";
  struct Case {
    const char* name;
    std::string order;
    json lines;
    std::string status;
    std::string expected;
  } cases[] = {
      {"a draft", id, {pick(a, 1000)}, "DRAFT", "Converted invoices must be posted"},
      {"no such order", "ghost", {pick(a, 1000)}, "POSTED", "Sales order not found"},
      {"nothing chosen", id, json::array(), "POSTED", "At least one line must be selected to invoice"},
      {"another order's line", id, {pick(other["lines"][0], 1000)}, "POSTED", "Sales order line not found"},
      {"a line twice, each within what is pending", id, {pick(a, 3000), pick(b, 1000), pick(a, 3000)}, "POSTED",
       twice},
      {"a line twice beats a later bad quantity", id, {pick(a, 1000), pick(a, 1000), pick(b, 0)}, "POSTED", twice},
      {"zero", id, {pick(a, 1000), pick(b, 0)}, "POSTED", "Invoiced quantity must be positive"},
      {"below zero", id, {pick(b, -1000)}, "POSTED", "Invoiced quantity must be positive"},
  };
  const std::string before = books_state();
  for (const auto& c : cases) {
    EXPECT_EQ(refuse_fulfil(c.order, c.lines, c.status), c.expected) << c.name;
    EXPECT_EQ(books_state(), before) << c.name;
  }
  EXPECT_TRUE(ok("cancel_sales_order", {{"id", id}}).is_null());
  EXPECT_EQ(refuse_fulfil(id, json::array()), "Cannot invoice a cancelled sales order");
  // The invoice core's refusal leaves the order as it was.
  const json big = create_order(order_input({line(widget, 200000, 1000)}));
  const std::string stock = books_state();
  EXPECT_EQ(refuse_fulfil(big["id"], {pick(big["lines"][0], 150000)}).rfind("Insufficient stock for ", 0), 0u);
  EXPECT_EQ(books_state(), stock);
}

// ---- one unit of work ----

// What was wrong: the invoice was committed before its source was updated,
// so a failure in between left a posted invoice with its quotation or order
// still convertible, and a retry posted a second one. The source's update now
// runs inside the invoice's transaction (and the order made from a quotation
// is written with the quotation's mark).
TEST_F(Conversions, AFailureAfterTheInvoiceIsWrittenLeavesNeitherAndARetryConvertsOnce) {
  const std::string qid = worked_quotation();
  const json o = create_order(order_input({line(widget, 5000, 1000), line(tea, 1000, 1000)}));
  const std::string oid = o["id"];
  const json picked = {pick(o["lines"][0], 5000), pick(o["lines"][1], 1000)};
  struct Case {
    const char* name;
    const char* fails;
    std::string command;
    json args;
  } cases[] = {
      {"quotation to invoice", "UPDATE ON quotations", "convert_quotation_to_sales_invoice",
       {{"id", qid}, {"invoiceStatus", "POSTED"}}},
      {"quotation to order", "UPDATE ON quotations", "convert_quotation_to_sales_order", {{"id", qid}}},
      {"order lines", "UPDATE ON sales_order_lines", "convert_sales_order_to_invoice",
       {{"id", oid}, {"lines", picked}, {"invoiceStatus", "POSTED"}}},
      {"order status", "UPDATE ON sales_orders", "convert_sales_order_to_invoice",
       {{"id", oid}, {"lines", picked}, {"invoiceStatus", "POSTED"}}},
  };
  const std::string before = books_state();
  for (const Case& c : cases) {
    exec(std::string("CREATE TRIGGER inject BEFORE ") + c.fails + " BEGIN SELECT RAISE(ABORT, 'injected'); END");
    EXPECT_EQ(err(c.command, c.args), kDbText) << c.name;
    exec("DROP TRIGGER inject");
    // No invoice, bill, movement, used number, order or changed source.
    EXPECT_EQ(books_state(), before) << c.name;
  }

  // The retries convert, once each.
  EXPECT_EQ(to_invoice(qid)["voucher_number"], "SAL/24-25/00001");
  EXPECT_EQ(refuse_to_invoice(qid), "This quotation has already been converted");
  EXPECT_EQ(fulfil(oid, picked)["voucher_number"], "SAL/24-25/00002");
  EXPECT_EQ(order(oid)["status"], "FULFILLED");
  EXPECT_EQ(refuse_fulfil(oid, {pick(o["lines"][1], 1)}),
            "Cannot invoice 1 \u2014 only 0 remains pending for this line (ordered 1000, already invoiced 1000)");
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sales_orders"), 1);
}

TEST(ConversionGrants, ConversionsCheckTheSalesModule) {
  expect_permission_refusals(
      {
          {"convert_quotation_to_sales_order", "SALES", "CREATE", Scope::Company, company_args({{"id", "q"}})},
          {"convert_quotation_to_sales_invoice", "SALES", "POST", Scope::Company,
           company_args({{"id", "q"}, {"invoiceStatus", "POSTED"}})},
          {"convert_sales_order_to_invoice", "SALES", "POST", Scope::Company,
           company_args({{"id", "o"}, {"lines", json::array()}, {"invoiceStatus", "POSTED"}})},
      },
      company_with_file);
}

}  // namespace
}  // namespace korva::testing
