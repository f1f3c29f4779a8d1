// Sales invoices through the dispatcher: the worked invoice with its entries
// in order, bill, freight and movements; drafts; the advance on create and
// edit; every refusal in order with nothing left behind; editing; the reads
// with their SALES VIEW check and type check; the input record's texts.
#include "commands/sales/sales_invoice.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "commands/team_client/team_config.h"
#include "engine/engine_fixture.h"
#include "engine/voucher_hooks.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// Merges `extra` over `in` and returns the result, so a key present in both takes the value from
// `extra`. The merge is one level deep: a nested object or array such as `freight` or `lines` is
// replaced whole, not combined. `in` is taken by value, so the caller's object stays as it was.
json with(json in, const json& extra) {
  in.update(extra);
  return in;
}

// Each test starts from a company in Maharashtra with one customer, one stocked item and one
// service. Commands run through `ok` and `err`, while `exec` and `app.exec` change rows directly
// to set up states the invoice commands then meet.
class SalesInvoices : public EngineTest {
 protected:
  // The base set-up has to run first, because `company_id` and the add helpers are used right
  // after it. The company's state matches the default place of supply in `input`, so an invoice is
  // taxed as CGST and SGST unless a test changes one of the two.
  void SetUp() override {
    EngineTest::SetUp();
    app.exec("UPDATE companies SET state = 'Maharashtra' WHERE id = ?1", {company_id});
    ravi = add_ledger("Ravi Stores");
    freight_out = add_ledger("Freight Outward", "Indirect Expenses", "NONE");
    // Quantities are in thousandths, so 100000 is 100 pieces and 100001 is the smallest quantity
    // that overdraws the stock.
    widget = add_item("Widget", 100000);  // 100 in stock, 18% taxable goods
    service = create_item("Fitting", {{"item_type", "SERVICE"}, {"unit_id", unit_id("PCS")}})["id"];
  }

  // `milli` is the quantity in thousandths and `rate` is in paise per unit: 2500 at 19999 is 2.5
  // pieces at 199.99. `extra` is merged last, so it can add optional keys or replace one of the
  // three set here, as the fractional quantity test does.
  static json line(const std::string& item, int64_t milli, int64_t rate, json extra = json::object()) {
    return with({{"item_id", item}, {"quantity_scaled", milli}, {"rate_paise", rate}}, extra);
  }
  // Builds a complete input that posts by default. A test passes in `extra` just what it wants to
  // differ, including `status` for a draft or `lines` to replace the whole array.
  json input(json lines, json extra = json::object()) {
    return with({{"financial_year_id", year_id},
                 {"voucher_date", "2024-05-10"},
                 {"customer_ledger_id", ravi},
                 {"place_of_supply", "Maharashtra"},
                 {"status", "POSTED"},
                 {"lines", std::move(lines)}},
                extra);
  }
  // 2.500 Widgets at 199.99: 499.98 + 18% = 589.98, billed 590.00.
  json worked(json extra = json::object()) { return input({line(widget, 2500, 19999)}, extra); }

  json create(json in) { return ok("create_sales_invoice", {{"input", std::move(in)}}); }
  // Returns the error text, so tests compare the full message and thereby learn which check
  // answered first.
  std::string refuse(json in) { return err("create_sales_invoice", {{"input", std::move(in)}}); }
  json update(const std::string& id, json in) {
    return ok("update_sales_invoice", {{"id", id}, {"input", std::move(in)}});
  }

  // Entries as (ledger name, debit, credit, description) for comparison.
  static json entry_view(const json& voucher) {
    // An array keeps the entries in the order the command returned them, so comparing two views
    // also checks the order. A missing description stays JSON null and is matched by `null` in the
    // expected text.
    json out = json::array();
    for (const json& e : voucher["entries"])
      out.push_back({e["ledger_name"], e["debit_paise"], e["credit_paise"], e["description"]});
    return out;
  }

  // Gives the customer a credit opening balance, which the invoice commands count as an available
  // advance. The balance is set, not added to, so a second call would replace the first amount.
  void give_advance(int64_t paise) {
    exec("UPDATE ledgers SET opening_balance_paise = ?1, opening_balance_type = 'CREDIT' WHERE id = ?2",
         {paise, ravi});
  }

  // Adds bills and charges to the fixture's own row count. Taking it before and after a refused
  // command shows whether rows were left behind; as a count, it does not notice a row changed in
  // place.
  int64_t book_rows() {
    return written_rows() + count("SELECT COUNT(*) FROM bill_allocations") +
           count("SELECT COUNT(*) FROM voucher_charges");
  }

  std::string ravi, freight_out, widget, service;
};

// ---- posting ----

TEST_F(SalesInvoices, TheWorkedInvoiceBooksItsEntriesInOrderWithItsBill) {
  // Thirty credit days put the bill's due date at 2024-05-10 plus 30 days, which is the 2024-06-09
  // checked below.
  exec("UPDATE ledgers SET credit_days = 30 WHERE id = ?1", {ravi});
  // 2.5 x 199.99 is 499.975, rounded to 499.98, and its 18% is 90.00. Freight of 500.00 adds
  // another 90.00, which makes 1,179.98. The bill is rounded to 1,180.00 and the 0.02 gained is
  // credited to Round Off.
  const json v = create(worked({{"freight", {{"amount_paise", 50000}, {"ledger_id", freight_out},
                                             {"taxable", true}, {"gst_rate_basis_points", 1800}}}}));
  EXPECT_EQ(v["voucher_number"], "SAL/24-25/00001");
  EXPECT_EQ(v["voucher_type"], "SALES");
  EXPECT_EQ(v["place_of_supply"], "Maharashtra");
  // Lines 499.98 + freight 500.00; 90.00 GST on each, split in halves.
  EXPECT_EQ(entry_view(v), json::parse(R"([
    ["Ravi Stores", 118000, 0, null],
    ["Sales", 0, 49998, null],
    ["Freight Outward", 0, 50000, "Shipping / Freight"],
    ["Output CGST", 0, 9000, null],
    ["Output SGST", 0, 9000, null],
    ["Round Off", 0, 2, "Invoice round off"]])"));
  // Taxable freight counts towards the taxable value: 499.98 of goods plus 500.00 of freight.
  EXPECT_EQ(v["taxable_paise"], 99998);
  EXPECT_EQ(v["cgst_paise"], 9000);
  EXPECT_EQ(v["sgst_paise"], 9000);
  EXPECT_EQ(v["igst_paise"], 0);
  EXPECT_EQ(v["grand_total_paise"], 118000);
  EXPECT_EQ(v["freight_paise"], 50000);
  EXPECT_EQ(v["freight_gst_paise"], 9000);
  EXPECT_EQ(v["advance_applied_paise"], 0);
  EXPECT_EQ(v["balance_due_paise"], 118000);
  // Asserted, not just expected, because the next check reads the id as a string and would throw
  // on null.
  ASSERT_TRUE(v["bill_id"].is_string());
  EXPECT_EQ(text("SELECT due_date FROM bill_allocations WHERE id = ?1", {v["bill_id"].get<std::string>()}),
            "2024-06-09");
  // `count` returns the integer the query selects, so here it reads the bill's amount and not a
  // number of rows.
  EXPECT_EQ(count("SELECT amount_paise FROM bill_allocations WHERE reference_type = 'NEW_REF'"), 118000);
  EXPECT_EQ(v["inventory_lines"][0]["amount_paise"], 49998);
  ASSERT_EQ(v["movements"].size(), 1u);
  EXPECT_EQ(v["movements"][0]["movement_type"], "SALE_OUT");
  EXPECT_EQ(v["movements"][0]["quantity_scaled"], 2500);
  // The charge row holds the freight's own share of the tax: half of its 90.00, not the voucher's
  // 90.00 of CGST.
  EXPECT_EQ(count("SELECT cgst_paise FROM voucher_charges"), 4500);

  // The flat result: the voucher's keys, then the totals in their order.
  const Reply raw = app.call("create_sales_invoice", with_company({{"input", worked()}}));
  ASSERT_TRUE(raw.ok) << raw.body;
  const size_t movements = raw.body.find("\"movements\"");
  const size_t taxable = raw.body.find("\"taxable_paise\"");
  const size_t balance = raw.body.find("\"balance_due_paise\"");
  EXPECT_LT(raw.body.find("\"id\""), movements);
  EXPECT_LT(movements, taxable);
  EXPECT_LT(raw.body.find("\"bill_id\""), raw.body.find("\"advance_applied_paise\""));
  EXPECT_LT(taxable, balance);
}

// What was wrong: freight marked Non-Taxable was added to the invoice's
// "Taxable" total. It is in the total the customer owes and in no taxable
// value, and takes no GST whatever rate the form still holds.
TEST_F(SalesInvoices, FreightWithoutGstIsInTheTotalAndInNoTaxableValue) {
  // The same invoice is tried with an expense and an income ledger, as both kinds of group are
  // accepted for freight and must give the same figures.
  const std::string income = add_ledger("Freight Charged", "Indirect Incomes", "NONE");
  for (const std::string& ledger : {freight_out, income}) {
    SCOPED_TRACE(ledger == income ? "an income ledger" : "an expense ledger");
    // `taxable` is left out while the 18% rate is still sent. The absent flag decides, so the rate
    // has no effect on the freight.
    const json v = create(worked({{"freight", {{"amount_paise", 50000}, {"ledger_id", ledger},
                                               {"gst_rate_basis_points", 1800}}}}));
    // 499.98 + 90.00 GST on the goods + 500.00 freight = 1,089.98, billed 1,090.00.
    EXPECT_EQ(v["taxable_paise"], 49998);
    EXPECT_EQ(v["cgst_paise"], 4500);
    EXPECT_EQ(v["sgst_paise"], 4500);
    EXPECT_EQ(v["grand_total_paise"], 109000);
    EXPECT_EQ(v["freight_paise"], 50000);
    EXPECT_EQ(v["freight_gst_paise"], 0);
    // The entries run customer, Sales, freight, taxes, Round Off. Index 2 is therefore the freight
    // entry, and column 2 of its row is the credit.
    const json entries = entry_view(v);
    EXPECT_EQ(entries[0], json::parse(R"(["Ravi Stores", 109000, 0, null])"));
    EXPECT_EQ(entries[2][2], 50000);
    EXPECT_EQ(entries.back(), json::parse(R"(["Round Off", 0, 2, "Invoice round off"])"));
  }
}

// The place of supply is compared as text, so a state code in front of the name makes it a
// different place even though the state is the same.
TEST_F(SalesInvoices, InterStateRoundingDownAndLinesWithoutMovements) {
  // 27-Maharashtra is another state; IGST only. 123.45 total rounds down.
  exec("UPDATE items SET gst_rate_type = 'EXEMPT' WHERE id = ?1", {service});
  // The three lines cover an ordinary sale, goods delivered earlier and an exempt service whose
  // rate includes tax. The rounding goes down here, so Round Off takes a debit of 0.25, where the
  // worked invoice has a credit.
  const json v = create(input({line(widget, 1000, 10000), line(widget, 1000, 1000, {{"already_delivered", true}}),
                               line(service, 1000, 345, {{"rate_is_inclusive", true}})},
                              {{"place_of_supply", "27-Maharashtra"}}));
  // 100.00 + 10.00 at 18% = 19.80 IGST; 3.45 exempt: 133.25 -> 133.00.
  EXPECT_EQ(entry_view(v), json::parse(R"([
    ["Ravi Stores", 13300, 0, null],
    ["Sales", 0, 11345, null],
    ["Output IGST", 0, 1980, null],
    ["Round Off", 25, 0, "Invoice round off"]])"));
  // Only the first line moves stock: the second was delivered, the third is a service.
  ASSERT_EQ(v["movements"].size(), 1u);
  EXPECT_EQ(v["movements"][0]["quantity_scaled"], 1000);
  EXPECT_EQ(v["inventory_lines"].size(), 3u);
  // With an exempt item there is no tax to take out of an inclusive rate, so the whole 3.45 stays
  // as the line's amount.
  EXPECT_EQ(v["inventory_lines"][2]["amount_paise"], 345);

  // The same place written with other case and surrounding spaces is this state.
  const json local = create(input({line(widget, 1000, 10000)}, {{"place_of_supply", "\u00a0maharashtra "}}));
  // The surrounding spaces, including a no-break space, and the letter case do not count in the
  // comparison: 18.00 of tax is split into 9.00 and 9.00.
  EXPECT_EQ(local["cgst_paise"], 900);
  EXPECT_EQ(local["sgst_paise"], 900);
  // 100.00 plus 18.00 is exactly 118.00. That leaves four entries: the customer, Sales and the two
  // tax halves.
  EXPECT_EQ(local["igst_paise"], 0);
  // An exact total makes no Round Off entry; the list shows one row per invoice.
  EXPECT_EQ(local["entries"].size(), 4u);
}

TEST_F(SalesInvoices, ADraftHasNoBillAndAnUpdatePostsItsEditOfAPostedOne) {
  // A draft gets a voucher but opens no bill, so nothing is due from the customer until an invoice
  // is posted.
  const json draft = create(worked({{"status", "DRAFT"}}));
  EXPECT_EQ(draft["status"], "DRAFT");
  EXPECT_TRUE(draft["bill_id"].is_null());
  EXPECT_EQ(count("SELECT COUNT(*) FROM bill_allocations"), 0);
  // Only a posted invoice can be edited.
  EXPECT_EQ(err("update_sales_invoice", {{"id", draft["id"]}, {"input", worked()}}),
            "Posted voucher " + draft["id"].get<std::string>() + " not found");

  const json posted = create(worked());
  const std::string id = posted["id"];
  // The input asks for DRAFT, but editing a posted invoice keeps it posted. It also keeps its
  // number, while the version goes up by one.
  const json edited = update(id, input({line(widget, 1000, 10000)}, {{"status", "DRAFT"}}));
  EXPECT_EQ(edited["status"], "POSTED");
  EXPECT_EQ(edited["voucher_number"], posted["voucher_number"]);
  EXPECT_EQ(edited["version"], posted["version"].get<int64_t>() + 1);
  EXPECT_EQ(edited["grand_total_paise"], 11800);
  ASSERT_TRUE(edited["bill_id"].is_string());
  // The edit replaces the bill instead of changing it, so an id held from before the edit no
  // longer points to this invoice's bill. The next two checks show that the old row is gone and
  // one bill for the new 118.00 remains.
  EXPECT_NE(edited["bill_id"], posted["bill_id"]);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bill_allocations WHERE source_voucher_id = ?1", {id}), 1);
  EXPECT_EQ(count("SELECT amount_paise FROM bill_allocations WHERE source_voucher_id = ?1", {id}), 11800);
}

TEST_F(SalesInvoices, NegativeStockIsRefusedWhateverTheCompanyAllows) {
  // Switches on the company's own permission for negative stock, to show that sales invoices
  // refuse a shortage regardless of it.
  app.exec("UPDATE companies SET allow_negative_stock = 1 WHERE id = ?1", {company_id});
  const std::string before = std::to_string(book_rows());
  // 100.001 pieces are asked for and 100 are in stock, the smallest possible shortage.
  const std::string refusal = refuse(input({line(widget, 100001, 100)}));
  // `rfind` with position 0 tests whether the text starts with the phrase, leaving the item and
  // the quantities out of the comparison.
  EXPECT_EQ(refusal.rfind("Insufficient stock for ", 0), 0u) << refusal;
  EXPECT_EQ(std::to_string(book_rows()), before);
}

// A voucher's items are read once for all its lines and checks: an item on
// two lines is one item whose lines are netted, and every item of a long
// invoice is priced, found and checked against its own opening stock.
TEST_F(SalesInvoices, AnItemOnSeveralLinesIsOneItemAndEveryItemIsItsOwn) {
  // Neither line of 60 exceeds the stock of 100, so the shortage of 20 shows up when both are
  // added. The service line between them shows that the lines need not be adjacent to be netted.
  const std::string short_of =
      "Insufficient stock for Widget in Main Location. Available: 100 PCS. Requested: 120 PCS. Shortage: 20 PCS.";
  EXPECT_EQ(refuse(input({line(widget, 60000, 100), line(service, 1000, 100), line(widget, 60000, 100)})), short_of);
  // 60 and 40 use up the stock exactly and are accepted. Netting serves the stock check alone: the
  // invoice still has two lines and writes two movements.
  const json two = create(input({line(widget, 60000, 100), line(widget, 40000, 100)}));
  EXPECT_EQ(two["inventory_lines"].size(), 2u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_movements WHERE voucher_id = ?1 AND item_id = ?2",
                  {two["id"].get<std::string>(), widget}),
            2);
  // The stock is now zero, so even a single piece is refused.
  EXPECT_EQ(refuse(input({line(widget, 1000, 100)})),
            "Insufficient stock for Widget in Main Location. Available: 0 PCS. Requested: 1 PCS. Shortage: 1 PCS.");

  std::vector<std::string> items;
  for (int i = 0; i < 40; ++i) items.push_back(add_item("Part " + std::to_string(i), 1000));
  // Builds a 40-line invoice in which the callback chooses each line, so a test can spoil one
  // position and leave the others valid.
  const auto lines_of = [&](const std::function<json(int, const std::string&)>& line_at) {
    json lines = json::array();
    for (int i = 0; i < 40; ++i) lines.push_back(line_at(i, items[i]));
    return lines;
  };
  const int64_t before = book_rows();
  EXPECT_EQ(refuse(input(lines_of([](int i, const std::string& id) {
              return line(i == 36 ? "ghost" : id, 1000, 100);
            }))),
            "Item ghost not found");
  // Part 34 has 1 piece and is asked for 1.001. The message has to name that part and its own
  // stock, not those of a neighbour.
  EXPECT_EQ(refuse(input(lines_of([](int i, const std::string& id) { return line(id, i == 34 ? 1001 : 1000, 100); }))),
            "Insufficient stock for Part 34 in Main Location. Available: 1 PCS. Requested: 1.001 PCS. "
            "Shortage: 0.001 PCS.");
  EXPECT_EQ(book_rows(), before);
  // The two refused invoices used no stock, so all 40 parts can still be sold down to zero here.
  // Tax is worked out line by line: 18% of 1.00 is 0.18, split into 0.09 and 0.09, and 40 x 0.09
  // gives 3.60 for each half.
  const json all = create(input(lines_of([](int, const std::string& id) { return line(id, 1000, 100); })));
  ASSERT_EQ(all["inventory_lines"].size(), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(all["inventory_lines"][i]["item_id"], items[i]) << i;
  // 40 lines of 1.00 at 18%: 40.00 + 3.60 + 3.60 = 47.20, billed 47.00.
  EXPECT_EQ(count("SELECT debit_paise FROM voucher_entries WHERE voucher_id = ?1 AND ledger_id = ?2",
                  {all["id"].get<std::string>(), ravi}),
            4700);
  EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_movements WHERE voucher_id = ?1", {all["id"].get<std::string>()}),
            40);
}

// ---- the advance ----

TEST_F(SalesInvoices, TheAdvanceIsBoundedByWhatTheCustomerHasAvailable) {
  // 5.50 is available, so 10.00 is too much. The 5.00 tried next would fit and is refused purely
  // because the invoice is a draft.
  give_advance(550);
  EXPECT_EQ(refuse(worked({{"advance_applied_paise", 1000}})),
            "Advance applied (Rs. 10.00) exceeds this customer's available advance (Rs. 5.50)");
  EXPECT_EQ(refuse(worked({{"advance_applied_paise", 500}, {"status", "DRAFT"}})),
            "Advance can only be applied when posting the invoice, not saving a draft");
  EXPECT_EQ(refuse(worked({{"advance_applied_paise", -1}})), "Advance applied cannot be negative");
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);

  // Equal to the available amount: accepted, settled against its own bill.
  const json v = create(worked({{"advance_applied_paise", 550}}));
  // The worked invoice is billed at 590.00, and the 5.50 applied leaves 584.50 due.
  EXPECT_EQ(v["balance_due_paise"], 59000 - 550);
  EXPECT_EQ(ok("get_sales_invoice_advance_applied", {{"id", v["id"]}}), 550);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bill_allocations WHERE reference_type = 'AGAINST_REF'"
                  " AND against_bill_id = ?1",
                  {v["bill_id"].get<std::string>()}),
            1);
  // Used up: the next invoice has nothing left to apply.
  EXPECT_EQ(refuse(worked({{"advance_applied_paise", 1}})),
            "Advance applied (Rs. 0.01) exceeds this customer's available advance (Rs. 0.00)");
  // Saving the same invoice again may keep its own advance.
  EXPECT_EQ(update(v["id"], worked({{"advance_applied_paise", 550}}))["advance_applied_paise"], 550);
  // Still 5.50 and not 11.00: the edit replaces the earlier allocation instead of adding a second
  // one.
  EXPECT_EQ(ok("get_sales_invoice_advance_applied", {{"id", v["id"]}}), 550);

  const json draft = create(worked({{"status", "DRAFT"}}));
  EXPECT_EQ(ok("get_sales_invoice_advance_applied", {{"id", draft["id"]}}), 0);
}

// What was wrong: the advance was checked only before the posting's
// transaction, so a concurrent posting could apply it twice. The hook now
// re-reads it inside the transaction and the whole posting rolls back.
TEST_F(SalesInvoices, TheCreateHookRechecksTheAdvanceInsideThePosting) {
  give_advance(550);
  // The voucher is built by hand and given straight to the engine, so the check made by the create
  // command before posting does not run. A refusal here can come just from the hook.
  VoucherDraft d;
  d.financial_year_id = year_id;
  d.voucher_type = VoucherType::Sales;
  d.voucher_date = "2024-05-10";
  d.entries = {{ravi, Money(1000), Money(0), std::nullopt, std::nullopt},
               {sales, Money(0), Money(1000), std::nullopt, std::nullopt}};
  InvoiceHookContext ctx;
  ctx.company_id = company_id;
  ctx.party_ledger_id = ravi;
  ctx.grand_total = Money(1000);
  // 6.00 is below the total of 10.00 but above the 5.50 available, so the limit being tested is
  // the customer's advance and not the invoice's total.
  ctx.advance = Money(600);
  auto refused = create_voucher_with_invoice_hook(conn, scope(), d, std::nullopt,
                                                  bind_hook(ctx, &sales_invoice_create_hook));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(),
            "Advance applied (Rs. 6.00) exceeds this customer's available advance (Rs. 5.50)");
  // The hook belongs to the posting itself, so its error also undoes the voucher and its entries.
  // Checking the message alone would not show that.
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bill_allocations"), 0);
}

// ---- refusals ----

TEST_F(SalesInvoices, EveryRefusalInItsOrderLeavesOnlyTheRoundOffLedger) {
  const std::string supplier = add_ledger("Kumar Traders", "Sundry Creditors", "SUPPLIER");
  // The party type is stored in lower case on purpose: it is compared exactly, so `customer` does
  // not pass as a customer.
  const std::string lower = add_ledger("Lower Case", "Sundry Debtors", "customer");
  const std::string bank = add_ledger("Canara Bank", "Bank Accounts", "NONE");
  exec("UPDATE ledgers SET status = 'INACTIVE' WHERE id = ?1", {freight_out});
  const json some_freight = {{"amount_paise", 100}, {"ledger_id", freight_out}};
  // Several inputs hold two faults, and the expected text tells which check comes first. The
  // unknown year, for example, comes with an empty list of lines, and a negative freight with a
  // zero quantity. Moving a check in the command changes which message the user sees.
  struct Case {
    const char* name;
    json input;
    std::string expected;
  } cases[] = {
      {"unknown year first", input(json::array(), {{"financial_year_id", "nope"}}), "Financial year not found"},
      {"no lines", input(json::array()), "Invoice must have at least one line"},
      {"unknown party", worked({{"customer_ledger_id", "ghost"}}), "Ledger ghost not found"},
      {"a supplier", worked({{"customer_ledger_id", supplier}}), "Selected ledger is not a Customer/Both party"},
      {"customer in lower case", worked({{"customer_ledger_id", lower}}),
       "Selected ledger is not a Customer/Both party"},
      {"freight before lines", input({line(widget, 0, 100)}, {{"freight", {{"amount_paise", -1}}}}),
       "Shipping / Freight cannot be negative"},
      {"freight without a ledger", worked({{"freight", {{"amount_paise", 100}, {"ledger_id", " "}}}}),
       "Select a Shipping / Freight ledger"},
      {"inactive freight ledger", worked({{"freight", some_freight}}),
       "Selected Shipping / Freight ledger is unavailable"},
      // What was wrong: a Tab through the empty freight ledger took the bank,
      // and the invoice credited the bank with the customer's freight.
      {"freight to a bank ledger", worked({{"freight", {{"amount_paise", 50000}, {"ledger_id", bank}}}}),
       "Shipping / Freight ledger must be under an income or expense group"},
      {"freight to the customer", worked({{"freight", {{"amount_paise", 50000}, {"ledger_id", ravi}}}}),
       "Shipping / Freight ledger must be under an income or expense group"},
      {"quantity before rate", input({line(widget, 0, -1)}), "Quantity must be positive"},
      {"rate before discount", input({line(widget, 1, -1, {{"discount_paise", -1}})}), "Rate cannot be negative"},
      {"negative discount before the item", input({line("ghost", 1, 1, {{"discount_paise", -1}})}),
       "Discount cannot be negative"},
      {"unknown item", input({line("ghost", 1000, 100)}), "Item ghost not found"},
      {"discount above the gross", input({line(widget, 1000, 100, {{"discount_paise", 101}})}),
       "Discount cannot exceed the line amount"},
      {"the first bad line decides", input({line(widget, 1000, 100), line("ghost", 1000, 100), line(widget, 0, 1)}),
       "Item ghost not found"},
      {"advance above the grand total", worked({{"advance_applied_paise", 59001}}),
       "Advance applied (Rs. 590.01) exceeds this customer's available advance (Rs. 0.00)"},
      {"engine: outside the year", worked({{"voucher_date", "2025-04-01"}}),
       "Voucher date is outside the selected financial year"},
      {"engine: zero entries", input({line(widget, 1000, 100, {{"discount_paise", 100}})}),
       "An entry must have a non-zero debit or credit"},
  };
  // The rows are counted anew before each case, so a failure points to the case that left
  // something behind.
  for (const auto& c : cases) {
    const int64_t before = book_rows();
    EXPECT_EQ(refuse(c.input), c.expected) << c.name;
    EXPECT_EQ(book_rows(), before) << c.name;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);
  // `app.err` is used directly so that the test can supply a company id of its own.
  EXPECT_EQ(app.err("create_sales_invoice", {{"companyId", "nope"}, {"input", worked()}}), "Company nope not found");
}

// What was wrong: a blank place of supply was compared as another state, so
// a Maharashtra customer of a Maharashtra company was charged IGST.
TEST_F(SalesInvoices, ABlankPlaceOfSupplyTakesTheCustomersStateElseTheCompanys) {
  struct Case {
    const char* name;
    std::string place;
    // An empty optional is stored as NULL, which is a different case from a state made of blanks;
    // both mean that no state is known.
    std::optional<std::string> customer_state, company_state;
    std::string used;  // the place stored, and shown by the register
    // One figure serves for CGST and SGST, as the halves are equal: 45.00 each within the state,
    // or 90.00 of IGST outside it.
    int64_t cgst, igst;
  };
  const std::vector<Case> cases = {
      {"blank, a customer of the company's state", "", "Maharashtra", "Maharashtra", "Maharashtra", 4500, 0},
      {"white space, a customer in Goa", " \u00a0", "Goa", "Maharashtra", "Goa", 0, 9000},
      {"blank, a customer without a state", "", std::nullopt, "Maharashtra", "Maharashtra", 4500, 0},
      {"blank, a customer's blank state", "", " ", "Maharashtra", "Maharashtra", 4500, 0},
      {"given, kept as given", "Goa", "Maharashtra", "Maharashtra", "Goa", 0, 9000},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exec("UPDATE ledgers SET state = ?2 WHERE id = ?1", {ravi, c.customer_state});
    app.exec("UPDATE companies SET state = ?2 WHERE id = ?1", {company_id, c.company_state});
    // Each case gets its own day, from 2024-05-11 to 2024-05-15. The register is then asked for
    // that single day and returns just this invoice.
    const std::string date = "2024-05-" + std::to_string(11 + n++);
    const json v = create(worked({{"place_of_supply", c.place}, {"voucher_date", date}}));
    EXPECT_EQ(v["place_of_supply"], c.used);
    EXPECT_EQ(v["cgst_paise"], c.cgst);
    EXPECT_EQ(v["sgst_paise"], c.cgst);
    EXPECT_EQ(v["igst_paise"], c.igst);
    const json rows = ok("get_gst_sales_register", {{"fromDate", date}, {"toDate", date}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["place_of_supply"], c.used);
  }

  // Neither known: refused before anything is priced or written.
  exec("UPDATE ledgers SET state = NULL WHERE id = ?1", {ravi});
  // A state made of spaces counts as none, the same as the customer's NULL.
  app.exec("UPDATE companies SET state = '  ' WHERE id = ?1", {company_id});
  const int64_t before = book_rows();
  EXPECT_EQ(refuse(worked({{"place_of_supply", ""}})),
            "Place of supply is required: neither the party nor the company has a state");
  // The item is unknown too, yet the place of supply is what gets reported, so it is settled
  // before the lines are looked up.
  EXPECT_EQ(refuse(input({line("ghost", 1000, 100)}, {{"place_of_supply", ""}})),
            "Place of supply is required: neither the party nor the company has a state");
  EXPECT_EQ(book_rows(), before);
}

TEST_F(SalesInvoices, TheBuilderBoundsTheAdvanceByTheRoundedTotal) {
  // 1,000.00 is available, far above the total, so the refusal below comes from the limit set by
  // the invoice. Without this advance the same 590.01 is refused for exceeding what the customer
  // has available.
  give_advance(100000);
  EXPECT_EQ(refuse(worked({{"advance_applied_paise", 59001}})),
            "Advance applied cannot exceed the invoice's grand total");
  // The total before rounding is 589.98. Accepting 590.00 shows that the limit is the rounded
  // amount, and it brings the balance to exactly zero.
  EXPECT_EQ(create(worked({{"advance_applied_paise", 59000}}))["balance_due_paise"], 0);
}

TEST_F(SalesInvoices, SystemLedgersAreLookedUpOnlyForTheEntriesMade) {
  // The two missing ledgers behave differently: Round Off is created again when an invoice needs
  // it, while a missing tax ledger refuses the invoice.
  exec("DELETE FROM ledgers WHERE name = 'Output IGST'");
  exec("DELETE FROM ledgers WHERE name = 'Round Off'");
  // Within the state: no IGST needed; the Round Off ledger is made again.
  EXPECT_EQ(create(worked())["igst_paise"], 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ledgers WHERE name = 'Round Off' AND is_system = 1"), 1);
  // A place in another state needs IGST, so the missing ledger now matters, although the invoice
  // before it posted without one.
  EXPECT_EQ(refuse(worked({{"place_of_supply", "Goa"}})), "System ledger 'Output IGST' not found");
  // A company without a state taxes any place of supply as another state's.
  app.exec("UPDATE companies SET state = NULL WHERE id = ?1", {company_id});
  EXPECT_EQ(refuse(worked()), "System ledger 'Output IGST' not found");
}

TEST_F(SalesInvoices, TeamClientAndPermissions) {
  log_in_new_user("clerk", insert_role_lacking(app, "SALES", "POST"));
  EXPECT_EQ(refuse(worked()), "You do not have permission to POST SALES.");
  // Saving a draft does not ask for the POST grant, so the same user can still prepare invoices.
  EXPECT_EQ(create(worked({{"status", "DRAFT"}}))["status"], "DRAFT");
  {
    // The inner block releases the lock on the master data as soon as the mode is written, before
    // the commands below run.
    auto m = app.state().master.lock();
    ASSERT_TRUE(write_app_setting(*m, "team.mode", "TEAM"));
  }
  // This user lacks POST and the company does not exist, yet the answer is about the server. The
  // team mode check therefore comes before both the permission check and the company lookup.
  EXPECT_EQ(app.err("create_sales_invoice", {{"companyId", "nope"}, {"input", worked()}}),
            "Server connection is required to post this voucher.");
  EXPECT_EQ(app.err("update_sales_invoice", {{"companyId", "nope"}, {"id", "x"}, {"input", worked()}}),
            "Server connection is required to post this voucher.");
}

TEST(SalesInvoiceGrants, WritesAndReadsCheckTheSalesModule) {
  // There is no `status` here, which makes the input a draft. The first case below adds POSTED,
  // and the grant asked for changes from CREATE to POST.
  const json in = {{"financial_year_id", "fy"}, {"voucher_date", "2024-05-10"}, {"customer_ledger_id", "c"},
                   {"place_of_supply", ""}, {"lines", json::array()}};
  expect_permission_refusals(
      {
          {"create_sales_invoice", "SALES", "POST", Scope::Company,
           company_args({{"input", with(in, {{"status", "POSTED"}})}})},
          {"create_sales_invoice", "SALES", "CREATE", Scope::Company, company_args({{"input", in}})},
          {"update_sales_invoice", "SALES", "EDIT", Scope::Company, company_args({{"id", "v"}, {"input", in}})},
          {"get_sales_invoice", "SALES", "VIEW", Scope::Company, company_args({{"id", "v"}})},
          {"list_sales_invoices", "SALES", "VIEW", Scope::Company, company_args({})},
          {"get_sales_invoice_advance_applied", "SALES", "VIEW", Scope::Company, company_args({{"id", "v"}})},
      },
      company_with_file);
}

// ---- reads ----

TEST_F(SalesInvoices, ReadsAnswerOnlyForSalesInvoices) {
  const json v = create(worked());
  EXPECT_EQ(ok("get_sales_invoice", {{"id", v["id"]}})["entries"], v["entries"]);
  // A voucher that exists but is of another type gets the same answer as an unknown id, so the
  // reads do not reveal that the id belongs to a journal.
  const std::string journal = add_voucher("JOURNAL", "JRN/1", "2024-05-10");
  for (const std::string& id : {journal, std::string("nope")}) {
    EXPECT_EQ(err("get_sales_invoice", {{"id", id}}), "Voucher not found");
    EXPECT_EQ(err("get_sales_invoice_advance_applied", {{"id", id}}), "Voucher not found");
  }
  // Asked twice with the same answer: looking at the next number does not use it up.
  EXPECT_EQ(ok("peek_next_voucher_number", {{"financialYearId", year_id}, {"voucherType", "SALES"}}),
            "SAL/24-25/00002");
  EXPECT_EQ(ok("peek_next_voucher_number", {{"financialYearId", year_id}, {"voucherType", "SALES"}}),
            "SAL/24-25/00002");
}

TEST_F(SalesInvoices, ListsEveryStatusNewestFirstByTheFirstDebit) {
  const std::string mehta = add_ledger("Mehta & Sons");
  // 123.45 is billed as 123.00, so Round Off gets a debit of 0.45 beside the customer's. The list
  // has to take the name and the total from the first debit, or it could show Round Off as the
  // customer.
  create(input({line(widget, 1000, 12345, {{"rate_is_inclusive", true}})}));  // rounds down: Round Off debit
  // Entered second and dated later, so it belongs at the top. 499.98 plus 90.00 of tax and 10.00
  // of untaxed freight is 599.98, billed as 600.00.
  create(worked({{"status", "DRAFT"}, {"customer_ledger_id", mehta}, {"voucher_date", "2024-06-01"},
                 {"freight", {{"amount_paise", 1000}, {"ledger_id", freight_out}}}}));
  const json rows = ok("list_sales_invoices");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["customer_name"], "Mehta & Sons");
  EXPECT_EQ(rows[0]["status"], "DRAFT");
  EXPECT_EQ(rows[0]["taxable_paise"], 49998);  // freight is not Sales
  EXPECT_EQ(rows[0]["gst_paise"], 9000);
  EXPECT_EQ(rows[0]["grand_total_paise"], 60000);
  // 123.45 inclusive of 18%: 104.62 + 18.83 = 123.45 -> 123.00.
  EXPECT_EQ(rows[1]["customer_name"], "Ravi Stores");
  EXPECT_EQ(rows[1]["voucher_number"], "SAL/24-25/00001");
  EXPECT_EQ(rows[1]["taxable_paise"], 10462);
  EXPECT_EQ(rows[1]["gst_paise"], 1883);
  EXPECT_EQ(rows[1]["grand_total_paise"], 12300);
}

// ---- the input record ----

TEST_F(SalesInvoices, InputRecordTextsAndForms) {
  const std::string prefix = "invalid args `input` for command `create_sales_invoice`: ";
  // `freight` and `status` may be left out, but an explicit null is refused for both; leaving a
  // key out and sending null are not the same.
  EXPECT_EQ(refuse(worked({{"freight", nullptr}})), prefix + "invalid type: null, expected struct FreightChargeInput");
  EXPECT_EQ(refuse(worked({{"status", nullptr}})), prefix + "invalid type: null, expected a string");
  EXPECT_EQ(refuse(worked({{"lines", {line(widget, 1, 1, {{"already_delivered", nullptr}})}}})),
            prefix + "invalid type: null, expected a boolean");
  EXPECT_EQ(refuse(worked({{"lines", "x"}})), prefix + "invalid type: string \"x\", expected a sequence");
  // A wrong type anywhere beats a missing field, even one that sorts later.
  json no_lines = worked({{"status", 5}});
  no_lines.erase("lines");
  EXPECT_EQ(refuse(no_lines), prefix + "invalid type: integer `5`, expected a string");
  no_lines.erase("status");
  EXPECT_EQ(refuse(no_lines), prefix + "missing field `lines`");
  // Two required fields are now missing and `voucher_date` is named, though `lines` sorts first.
  // Missing fields are reported in the record's own order, where `lines` is last, while wrong
  // types are found in the order of the keys.
  no_lines.erase("voucher_date");
  EXPECT_EQ(refuse(no_lines), prefix + "missing field `voucher_date`");
  no_lines["advance_applied_paise"] = "5";
  EXPECT_EQ(refuse(no_lines), prefix + "invalid type: string \"5\", expected i64");
  // Keys in byte order: a bad discount beats a bad item id, a bad freight a bad line.
  EXPECT_EQ(refuse(worked({{"lines", {{{"item_id", 7}, {"discount_paise", "d"}, {"quantity_scaled", 1},
                                        {"rate_paise", 1}}}}})),
            prefix + "invalid type: string \"d\", expected i64");
  EXPECT_EQ(refuse(worked({{"freight", {{"taxable", 1}}}, {"lines", {{{"item_id", 7}}}}})),
            prefix + "invalid type: integer `1`, expected a boolean");
  // A fractional number is refused and not cut down to 1.
  EXPECT_EQ(refuse(worked({{"lines", {line(widget, 1, 1, {{"quantity_scaled", 1.5}})}}})),
            prefix + "invalid type: floating point `1.5`, expected i64");

  // The array form needs all 20 positions, since `lines` is the last.
  json positional = json::array({year_id, "2024-05-10", ravi, "Maharashtra"});
  // Tries the lengths 4 to 19. All give the same message, since the 19 in it is the zero-based
  // position of the missing `lines` and not the number of values sent.
  for (int n = 4; n < 20; ++n) {
    EXPECT_EQ(refuse(positional), prefix + "invalid length 19, expected struct NewSalesInvoiceInput with 20 elements")
        << n;
    if (n < 19)
      positional.push_back(n == 15 ? json(0) : n == 16 ? json::array() : n == 18 ? json("POSTED") : json(nullptr));
  }
  // Here the third position, the customer, is the first required one missing, so the message says
  // 2.
  EXPECT_EQ(refuse(json::array({year_id, "2024-05-10"})),
            prefix + "invalid length 2, expected struct NewSalesInvoiceInput with 20 elements");
  // A line can be given by position as well: item, quantity and rate, with the rest left to
  // defaults. One piece at 100.00 plus 18% is 118.00.
  positional.push_back(json::array({json::array({widget, 1000, 10000})}));
  const json v = create(positional);
  EXPECT_EQ(v["grand_total_paise"], 11800);
  EXPECT_TRUE(v["reference_number"].is_null());
  // Five values fill the freight record, so the sixth is refused instead of being ignored as an
  // unknown key would be.
  EXPECT_EQ(refuse(worked({{"freight", json::array({0, nullptr, false, nullptr, nullptr, 1})}})),
            prefix + "invalid length 6, expected fewer elements in array");

  // Only the five required keys: the defaults; unknown keys are ignored.
  json minimal = input({with(line(widget, 1000, 100), {{"colour", "red"}})},
                       {{"customer_name", "ignored"}, {"reference_number", nullptr}, {"freight", json::object()}});
  minimal.erase("status");
  const json d = create(minimal);
  // A missing status means DRAFT, so a caller who forgets it does not post to the books by
  // accident. An empty `freight` object is accepted and counts as no freight.
  EXPECT_EQ(d["status"], "DRAFT");
  EXPECT_EQ(d["freight_paise"], 0);
  EXPECT_TRUE(d["reference_number"].is_null());
}

}  // namespace
}  // namespace korva::testing
