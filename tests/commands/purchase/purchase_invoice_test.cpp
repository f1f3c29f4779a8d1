// Purchase invoices through the dispatcher: the worked invoice with its
// entries in order, bill, freight and movements; the supplier invoice that
// may not be recorded twice; every refusal in order with nothing left behind;
// editing; the reads with their PURCHASE VIEW and type checks; the list's
// supplier; the input record's texts; and the shared GST case table run
// through the purchase builder.
#include "commands/purchase/purchase_invoice.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "engine/engine_fixture.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

json with(json in, const json& extra) {
  in.update(extra);
  return in;
}

class PurchaseInvoices : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    app.exec("UPDATE companies SET state = 'Maharashtra' WHERE id = ?1", {company_id});
    kumar = add_ledger("Kumar Traders", "Sundry Creditors", "SUPPLIER");
    freight_in = add_ledger("Freight Inward", "Direct Expenses", "NONE");
    widget = add_item("Widget");  // 18% taxable goods, stock-tracked
    service = create_item("Fitting", {{"item_type", "SERVICE"}, {"unit_id", unit_id("PCS")}})["id"];
  }

  static json line(const std::string& item, int64_t milli, int64_t rate, json extra = json::object()) {
    return with({{"item_id", item}, {"quantity_scaled", milli}, {"rate_paise", rate}}, extra);
  }
  json input(json lines, json extra = json::object()) {
    return with({{"financial_year_id", year_id},
                 {"voucher_date", "2024-04-10"},
                 {"supplier_ledger_id", kumar},
                 {"place_of_supply", "Maharashtra"},
                 {"supplier_invoice_number", "INV-1"},
                 {"supplier_invoice_date", "2024-04-08"},
                 {"status", "POSTED"},
                 {"lines", std::move(lines)}},
                extra);
  }
  // 2.500 Widgets at 199.99: 499.98 + 18% = 589.98, billed 590.00.
  json worked(json extra = json::object()) { return input({line(widget, 2500, 19999)}, extra); }
  json numbered(const std::string& number, json extra = json::object()) {
    return worked(with({{"supplier_invoice_number", number}}, extra));
  }

  json create(json in, json args = json::object()) {
    return ok("create_purchase_invoice", with({{"input", std::move(in)}}, args));
  }
  std::string refuse(json in, json args = json::object()) {
    return err("create_purchase_invoice", with({{"input", std::move(in)}}, args));
  }
  json update(const std::string& id, json in) {
    return ok("update_purchase_invoice", {{"id", id}, {"input", std::move(in)}});
  }
  std::string refuse_update(const std::string& id, json in) {
    return err("update_purchase_invoice", {{"id", id}, {"input", std::move(in)}});
  }

  // Entries as (ledger name, debit, credit, description) for comparison.
  static json entry_view(const json& voucher) {
    json out = json::array();
    for (const json& e : voucher["entries"])
      out.push_back({e["ledger_name"], e["debit_paise"], e["credit_paise"], e["description"]});
    return out;
  }

  int64_t book_rows() {
    return written_rows() + count("SELECT COUNT(*) FROM bill_allocations") +
           count("SELECT COUNT(*) FROM voucher_charges");
  }

  std::string kumar, freight_in, widget, service;
};

// ---- posting ----

TEST_F(PurchaseInvoices, TheWorkedInvoiceBooksItsEntriesInOrderWithItsBill) {
  exec("UPDATE ledgers SET credit_days = 30 WHERE id = ?1", {kumar});
  const json v = create(worked({{"freight", {{"amount_paise", 50000}, {"ledger_id", freight_in},
                                             {"taxable", true}, {"gst_rate_basis_points", 1800}}},
                                {"narration", "April stock"}}));
  EXPECT_EQ(v["voucher_number"], "PUR/24-25/00001");
  EXPECT_EQ(v["voucher_type"], "PURCHASE");
  EXPECT_EQ(v["source"], "MANUAL");
  EXPECT_EQ(v["reference_number"], "INV-1");
  EXPECT_EQ(v["reference_date"], "2024-04-08");
  EXPECT_EQ(v["narration"], "April stock");
  // Lines 499.98 + freight 500.00; 90.00 GST on each, split in halves; the
  // input tax before the freight, the supplier last.
  EXPECT_EQ(entry_view(v), json::parse(R"([
    ["Purchase", 49998, 0, null],
    ["Input CGST", 9000, 0, null],
    ["Input SGST", 9000, 0, null],
    ["Freight Inward", 50000, 0, "Shipping / Freight"],
    ["Round Off", 2, 0, "Invoice round off"],
    ["Kumar Traders", 0, 118000, null]])"));
  EXPECT_EQ(v["taxable_paise"], 99998);
  EXPECT_EQ(v["cgst_paise"], 9000);
  EXPECT_EQ(v["sgst_paise"], 9000);
  EXPECT_EQ(v["igst_paise"], 0);
  EXPECT_EQ(v["grand_total_paise"], 118000);
  EXPECT_EQ(v["freight_paise"], 50000);
  EXPECT_EQ(v["freight_gst_paise"], 9000);
  ASSERT_EQ(v["movements"].size(), 1u);
  EXPECT_EQ(v["movements"][0]["movement_type"], "PURCHASE_IN");
  EXPECT_EQ(v["movements"][0]["quantity_scaled"], 2500);
  EXPECT_EQ(v["inventory_lines"][0]["amount_paise"], 49998);

  // The supplier's bill: the invoice's own number and date, due 30 days on.
  ASSERT_TRUE(v["bill_id"].is_string());
  const std::string bill = v["bill_id"];
  EXPECT_EQ(text("SELECT reference_type || ' ' || bill_reference || ' ' || bill_date || ' ' || due_date"
                 " || ' ' || amount_paise || ' ' || party_ledger_id FROM bill_allocations WHERE id = ?1",
                 {bill}),
            "NEW_REF PUR/24-25/00001 2024-04-10 2024-05-10 118000 " + kumar);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bill_allocations"), 1);
  EXPECT_EQ(count("SELECT cgst_paise FROM voucher_charges WHERE voucher_id = ?1", {v["id"].get<std::string>()}),
            4500);

  // The flat result: the voucher's keys, then the totals in their order.
  const Reply raw = app.call("create_purchase_invoice", with_company({{"input", numbered("INV-2")}}));
  ASSERT_TRUE(raw.ok) << raw.body;
  const size_t movements = raw.body.find("\"movements\"");
  const size_t taxable = raw.body.find("\"taxable_paise\"");
  EXPECT_LT(raw.body.find("\"id\""), movements);
  EXPECT_LT(movements, taxable);
  EXPECT_LT(taxable, raw.body.find("\"freight_gst_paise\""));
  EXPECT_LT(raw.body.find("\"freight_gst_paise\""), raw.body.find("\"bill_id\""));
  EXPECT_EQ(raw.body.find("advance"), std::string::npos);
}

// What was wrong: a blank place of supply was compared as another state, so
// goods bought within the company's state paid IGST. A blank place is the
// supplier's state, else the company's: the tax follows where the supplier is.
TEST_F(PurchaseInvoices, ABlankPlaceOfSupplyIsTheSuppliersStateElseTheCompanys) {
  struct Case {
    const char* name;
    std::string place;
    std::optional<std::string> supplier_state, company_state;
    std::string used;    // the place stored
    std::string listed;  // the register's place: the stored one, else the supplier's state
    int64_t cgst, igst;
  };
  const std::vector<Case> cases = {
      {"blank, a supplier of the company's state", "", "Maharashtra", "Maharashtra", "Maharashtra", "Maharashtra",
       4500, 0},
      {"white space, a supplier in Goa", " \u00a0", "Goa", "Maharashtra", "Goa", "Goa", 0, 9000},
      {"blank, a supplier without a state", "", std::nullopt, "Maharashtra", "Maharashtra", "Maharashtra", 4500, 0},
      {"given, kept as given", "Goa", "Maharashtra", "Maharashtra", "Goa", "Goa", 0, 9000},
      {"blank, a company without a state keeps it blank", "", "Goa", std::nullopt, "", "Goa", 4500, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exec("UPDATE ledgers SET state = ?2 WHERE id = ?1", {kumar, c.supplier_state});
    app.exec("UPDATE companies SET state = ?2 WHERE id = ?1", {company_id, c.company_state});
    const std::string date = "2024-05-" + std::to_string(11 + n);
    const json v = create(numbered("P-" + std::to_string(++n), {{"place_of_supply", c.place}, {"voucher_date", date}}));
    EXPECT_EQ(v["place_of_supply"], c.used);
    EXPECT_EQ(v["cgst_paise"], c.cgst);
    EXPECT_EQ(v["sgst_paise"], c.cgst);
    EXPECT_EQ(v["igst_paise"], c.igst);
    const json rows = ok("get_gst_purchase_register", {{"fromDate", date}, {"toDate", date}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["place_of_supply"], c.listed);
  }
}

TEST_F(PurchaseInvoices, InterStateRoundingDownAndLinesWithoutMovements) {
  // Goa is another state: IGST only. 133.25 rounds down, so Round Off is
  // credited, before the supplier.
  exec("UPDATE items SET gst_rate_type = 'EXEMPT' WHERE id = ?1", {service});
  const json v = create(input({line(widget, 1000, 10000), line(widget, 1000, 1000, {{"already_received", true}}),
                               line(service, 1000, 345, {{"rate_is_inclusive", true}})},
                              {{"place_of_supply", "Goa"}}));
  EXPECT_EQ(entry_view(v), json::parse(R"([
    ["Purchase", 11345, 0, null],
    ["Input IGST", 1980, 0, null],
    ["Round Off", 0, 25, "Invoice round off"],
    ["Kumar Traders", 0, 13300, null]])"));
  // Only the first line brings stock in: the second came with a receipt note,
  // the third is a service.
  ASSERT_EQ(v["movements"].size(), 1u);
  EXPECT_EQ(v["movements"][0]["quantity_scaled"], 1000);
  EXPECT_EQ(v["inventory_lines"].size(), 3u);

  // The company's state written with other case and surrounding spaces is the
  // same state; an exact total makes no Round Off entry.
  const json local = create(input({line(widget, 1000, 10000)},
                                  {{"place_of_supply", "\u00a0maharashtra "}, {"supplier_invoice_number", "INV-2"}}));
  EXPECT_EQ(entry_view(local), json::parse(R"([
    ["Purchase", 10000, 0, null],
    ["Input CGST", 900, 0, null],
    ["Input SGST", 900, 0, null],
    ["Kumar Traders", 0, 11800, null]])"));
}

TEST_F(PurchaseInvoices, ADraftHasNoBillAndTheNumberOverrideIsTrimmed) {
  const json draft = create(worked({{"status", "DRAFT"},
                                    {"freight", {{"amount_paise", 1000}, {"ledger_id", freight_in}}}}));
  EXPECT_EQ(draft["status"], "DRAFT");
  EXPECT_TRUE(draft["bill_id"].is_null());
  EXPECT_EQ(count("SELECT COUNT(*) FROM bill_allocations"), 0);
  // A draft keeps its freight for the screen to load.
  EXPECT_EQ(count("SELECT amount_paise FROM voucher_charges"), 1000);

  EXPECT_EQ(create(numbered("INV-2"), {{"voucherNumberOverride", "  SUP/77 "}})["voucher_number"], "SUP/77");
  EXPECT_EQ(refuse(numbered("INV-3"), {{"voucherNumberOverride", "   "}}), "Invoice number cannot be empty");
}

// What was wrong: after a caller-given "PUR/24-25/00002" the next automatic
// purchase was offered that same number and refused with "already used"
// until someone typed a number by hand. The sequence now passes over numbers
// a voucher of the type and year already holds; untouched, it stays gapless.
TEST_F(PurchaseInvoices, AutomaticNumbersPassOverNumbersTypedAhead) {
  struct Case {
    const char* typed;     // the override of this posting, or null for an automatic number
    const char* expected;  // the number the posting gets
  } cases[] = {
      {nullptr, "PUR/24-25/00001"},
      {"PUR/24-25/00002", "PUR/24-25/00002"},
      {"PUR/24-25/00004", "PUR/24-25/00004"},
      {nullptr, "PUR/24-25/00003"},  // the next free one
      {nullptr, "PUR/24-25/00005"},  // 00004 is taken
      {nullptr, "PUR/24-25/00006"},
      {"SAL/24-25/00007", "SAL/24-25/00007"},  // another series' text blocks nothing
      {nullptr, "PUR/24-25/00007"},
  };
  int n = 0;
  for (const Case& c : cases) {
    json args = json::object();
    if (c.typed) args["voucherNumberOverride"] = c.typed;
    const json v = create(numbered("INV-" + std::to_string(++n)), args);
    EXPECT_EQ(v["voucher_number"], c.expected) << n;
  }
  EXPECT_EQ(ok("peek_next_voucher_number", {{"financialYearId", year_id}, {"voucherType", "PURCHASE"}}),
            "PUR/24-25/00008");
  // A number typed ahead is also passed over by the preview.
  create(numbered("INV-9"), {{"voucherNumberOverride", "PUR/24-25/00008"}});
  EXPECT_EQ(ok("peek_next_voucher_number", {{"financialYearId", year_id}, {"voucherType", "PURCHASE"}}),
            "PUR/24-25/00009");
  // A number that is taken is still refused when typed.
  EXPECT_EQ(refuse(numbered("INV-10"), {{"voucherNumberOverride", "PUR/24-25/00003"}}),
            "\"PUR/24-25/00003\" is already used for this voucher type in this financial year. Choose a different "
            "number.");
}

// What was wrong: a bill written after the voucher's commit could fail and
// leave a posted invoice without its bill. Now both are written in the
// posting's transaction, and a failing bill leaves nothing behind.
TEST_F(PurchaseInvoices, AFailingBillUndoesTheWholePosting) {
  exec("UPDATE ledgers SET credit_days = 9000000000000 WHERE id = ?1", {kumar});
  EXPECT_EQ(refuse(worked({{"freight", {{"amount_paise", 1000}, {"ledger_id", freight_in}}}})),
            "Due date is out of range");
  EXPECT_EQ(book_rows(), 0);
}

// ---- the supplier invoice recorded once ----

TEST_F(PurchaseInvoices, ASupplierInvoiceIsRecordedOncePerSupplierAndYear) {
  const std::string duplicate = "Supplier invoice 'INV-1' is already recorded for this supplier in this financial year";
  const std::string first = create(worked())["id"];
  // Surrounding white space, Unicode's included, does not make another number,
  // on either side; the refusal names the trimmed number.
  for (const char* number : {"INV-1", " INV-1\u00a0", "\u2003INV-1"}) {
    const int64_t before = book_rows();
    EXPECT_EQ(refuse(numbered(number)), duplicate) << number;
    EXPECT_EQ(book_rows(), before) << number;
  }
  create(numbered(" INV-9 "));  // stored as sent, spaces and all
  EXPECT_EQ(refuse(numbered("INV-9")),
            "Supplier invoice 'INV-9' is already recorded for this supplier in this financial year");
  // The check comes before the builder's: even an invoice without lines.
  EXPECT_EQ(refuse(input(json::array())), duplicate);

  // Letter case counts; another supplier may use the same number.
  EXPECT_EQ(create(numbered("inv-1"))["status"], "POSTED");
  const std::string sharma = add_ledger("Sharma Supplies", "Sundry Creditors", "BOTH");
  EXPECT_EQ(create(worked({{"supplier_ledger_id", sharma}}))["status"], "POSTED");

  // Another financial year may use it too.
  const std::string next_year = new_uuid_v4();
  app.exec("INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, created_at)"
           " VALUES (?1, ?2, '2025-04-01', '2026-03-31', 0, ?3)",
           {next_year, company_id, now_rfc3339()});
  EXPECT_EQ(create(worked({{"financial_year_id", next_year}, {"voucher_date", "2025-04-10"}}))["status"], "POSTED");

  // Once cancelled it no longer counts.
  ok("cancel_voucher", {{"id", first}});
  EXPECT_EQ(create(worked())["status"], "POSTED");
}

TEST_F(PurchaseInvoices, ADraftCountsTowardsDuplicates) {
  create(worked({{"status", "DRAFT"}}));
  EXPECT_EQ(refuse(worked()),
            "Supplier invoice 'INV-1' is already recorded for this supplier in this financial year");
}

// What was wrong: a duplicate check whose query failed answered "not
// recorded" and let the same bill in twice. A check that cannot read refuses.
TEST_F(PurchaseInvoices, ADuplicateCheckThatCannotReadRefuses) {
  create(worked());
  exec("ALTER TABLE vouchers RENAME COLUMN reference_number TO supplier_ref");
  auto recorded = supplier_invoice_already_recorded(conn, kumar, year_id, "INV-2");
  ASSERT_FALSE(recorded.has_value());
  EXPECT_EQ(recorded.error().message(), kDbText);
}

TEST_F(PurchaseInvoices, TheDuplicateCheckFollowsTheSuppliersEntries) {
  auto plan = conn.query_all("EXPLAIN QUERY PLAN " + std::string(kSupplierInvoiceCandidates),
                             {kumar, year_id, "INV-1", nullptr}, [](const db::Row& r) { return r.text(3); });
  ASSERT_TRUE(plan.has_value());
  std::string all;
  for (const auto& step : *plan) all += step + "\n";
  EXPECT_EQ(all.find("SCAN"), std::string::npos) << all;
}

// ---- editing ----

TEST_F(PurchaseInvoices, AnEditStaysPostedKeepsItsNumberAndReplacesItsBill) {
  const json posted = create(worked({{"freight", {{"amount_paise", 1000}, {"ledger_id", freight_in}}}}));
  const std::string id = posted["id"];
  create(numbered("INV-2"));

  // Its own number does not collide with itself; a draft status is ignored.
  const json edited = update(id, input({line(widget, 1000, 10000)}, {{"status", "DRAFT"}}));
  EXPECT_EQ(edited["status"], "POSTED");
  EXPECT_EQ(edited["voucher_number"], posted["voucher_number"]);
  EXPECT_EQ(edited["version"], posted["version"].get<int64_t>() + 1);
  EXPECT_EQ(edited["grand_total_paise"], 11800);
  EXPECT_EQ(edited["freight_paise"], 0);
  ASSERT_TRUE(edited["bill_id"].is_string());
  EXPECT_NE(edited["bill_id"], posted["bill_id"]);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bill_allocations WHERE source_voucher_id = ?1", {id}), 1);
  EXPECT_EQ(count("SELECT amount_paise FROM bill_allocations WHERE source_voucher_id = ?1", {id}), 11800);
  EXPECT_EQ(count("SELECT COUNT(*) FROM voucher_charges WHERE voucher_id = ?1", {id}), 0);
  EXPECT_EQ(entry_view(edited).back(), json::parse(R"(["Kumar Traders", 0, 11800, null])"));

  // Another live invoice's number is refused, and nothing changes.
  const int64_t before = book_rows();
  EXPECT_EQ(refuse_update(id, numbered("INV-2")),
            "Supplier invoice 'INV-2' is already recorded for this supplier in this financial year");
  EXPECT_EQ(book_rows(), before);
  EXPECT_EQ(ok("get_purchase_invoice", {{"id", id}})["version"], edited["version"]);
}

TEST_F(PurchaseInvoices, OnlyAPostedPurchaseCanBeEdited) {
  const std::string draft = create(worked({{"status", "DRAFT"}}))["id"];
  EXPECT_EQ(refuse_update(draft, numbered("INV-5")), "Posted voucher " + draft + " not found");
  const std::string other = post(journal()).header.id;
  EXPECT_EQ(refuse_update(other, numbered("INV-6")), "Voucher type cannot be changed while editing");
}

// ---- refusals ----

TEST_F(PurchaseInvoices, EveryRefusalInItsOrderLeavesOnlyTheRoundOffLedger) {
  const std::string customer = add_ledger("Ravi Stores");
  const std::string lower = add_ledger("Lower Case", "Sundry Creditors", "supplier");
  const std::string duty = add_ledger("Professional Tax", "Duties & Taxes", "NONE");
  exec("UPDATE ledgers SET status = 'INACTIVE' WHERE id = ?1", {freight_in});
  const json some_freight = {{"amount_paise", 100}, {"ledger_id", freight_in}};
  struct Case {
    const char* name;
    json input;
    std::string expected;
  } cases[] = {
      {"unknown year first", input(json::array(), {{"financial_year_id", "nope"}}), "Financial year not found"},
      {"no lines before a blank number", input(json::array(), {{"supplier_invoice_number", " "}}),
       "Invoice must have at least one line"},
      {"empty number", numbered(""), "Supplier invoice number is required"},
      {"Unicode blanks only", numbered("\u00a0\u2003\t"), "Supplier invoice number is required"},
      {"blank before the party", numbered(" ", {{"supplier_ledger_id", "ghost"}}),
       "Supplier invoice number is required"},
      {"unknown party", worked({{"supplier_ledger_id", "ghost"}}), "Ledger ghost not found"},
      {"a customer", worked({{"supplier_ledger_id", customer}}), "Selected ledger is not a Supplier/Both party"},
      {"supplier in lower case", worked({{"supplier_ledger_id", lower}}),
       "Selected ledger is not a Supplier/Both party"},
      {"freight before lines", input({line(widget, 0, 100)}, {{"freight", {{"amount_paise", -1}}}}),
       "Shipping / Freight cannot be negative"},
      {"inactive freight ledger", worked({{"freight", some_freight}}),
       "Selected Shipping / Freight ledger is unavailable"},
      {"freight to a tax ledger", worked({{"freight", {{"amount_paise", 100}, {"ledger_id", duty}}}}),
       "Shipping / Freight ledger must be under an income or expense group"},
      {"freight to the supplier", worked({{"freight", {{"amount_paise", 100}, {"ledger_id", kumar}}}}),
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
      {"engine: outside the year", worked({{"voucher_date", "2025-04-01"}}),
       "Voucher date is outside the selected financial year"},
      {"engine: zero entries", input({line(widget, 1000, 100, {{"discount_paise", 100}})}),
       "An entry must have a non-zero debit or credit"},
  };
  for (const auto& c : cases) {
    const int64_t before = book_rows();
    EXPECT_EQ(refuse(c.input), c.expected) << c.name;
    EXPECT_EQ(book_rows(), before) << c.name;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);
  EXPECT_EQ(app.err("create_purchase_invoice", {{"companyId", "nope"}, {"input", worked()}}),
            "Company nope not found");
}

TEST_F(PurchaseInvoices, SystemLedgersAreLookedUpOnlyForTheEntriesMade) {
  exec("DELETE FROM ledgers WHERE name = 'Input IGST'");
  exec("DELETE FROM ledgers WHERE name = 'Round Off'");
  // Within the state: no IGST needed; the Round Off ledger is made again.
  EXPECT_EQ(create(worked())["igst_paise"], 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ledgers WHERE name = 'Round Off' AND is_system = 1"), 1);
  EXPECT_EQ(refuse(numbered("INV-2", {{"place_of_supply", "Goa"}})), "System ledger 'Input IGST' not found");
}

TEST_F(PurchaseInvoices, ADraftNeedsCreateAndAPostingNeedsPost) {
  log_in_new_user("clerk", insert_role_lacking(app, "PURCHASE", "POST"));
  EXPECT_EQ(refuse(worked()), "You do not have permission to POST PURCHASE.");
  EXPECT_EQ(create(worked({{"status", "DRAFT"}}))["status"], "DRAFT");
}

TEST(PurchaseInvoiceGrants, WritesAndReadsCheckThePurchaseModule) {
  const json in = {{"financial_year_id", "fy"}, {"voucher_date", "2024-04-10"}, {"supplier_ledger_id", "s"},
                   {"place_of_supply", ""}, {"supplier_invoice_number", "INV-1"},
                   {"supplier_invoice_date", "2024-04-08"}, {"lines", json::array()}};
  expect_permission_refusals(
      {
          {"create_purchase_invoice", "PURCHASE", "POST", Scope::Company,
           company_args({{"input", with(in, {{"status", "POSTED"}})}})},
          {"create_purchase_invoice", "PURCHASE", "CREATE", Scope::Company, company_args({{"input", in}})},
          {"update_purchase_invoice", "PURCHASE", "EDIT", Scope::Company, company_args({{"id", "v"}, {"input", in}})},
          {"get_purchase_invoice", "PURCHASE", "VIEW", Scope::Company, company_args({{"id", "v"}})},
          {"list_purchase_invoices", "PURCHASE", "VIEW", Scope::Company, company_args({})},
      },
      company_with_file);
}

// ---- reads ----

TEST_F(PurchaseInvoices, ReadsAnswerOnlyForPurchaseInvoices) {
  const json v = create(worked());
  const json read = ok("get_purchase_invoice", {{"id", v["id"]}});
  EXPECT_EQ(read["entries"], v["entries"]);
  EXPECT_EQ(read["reference_number"], "INV-1");
  const std::string sale = add_voucher("SALES", "SAL/1", "2024-05-10");
  for (const std::string& id : {sale, std::string("nope")})
    EXPECT_EQ(err("get_purchase_invoice", {{"id", id}}), "Voucher not found") << id;
}

TEST_F(PurchaseInvoices, ListsEveryStatusNewestFirstWithTheLastCreditAsSupplier) {
  const std::string sharma = add_ledger("Sharma Supplies", "Sundry Creditors", "BOTH");
  // 123.45 inclusive of 18% rounds down: a Round Off credit before the supplier's.
  const std::string rounded = create(input({line(widget, 1000, 12345, {{"rate_is_inclusive", true}})}))["id"];
  create(numbered("S-7", {{"status", "DRAFT"}, {"supplier_ledger_id", sharma}, {"voucher_date", "2024-06-01"},
                          {"freight", {{"amount_paise", 1000}, {"ledger_id", freight_in}}}}));
  const std::string cancelled = create(numbered("INV-3", {{"voucher_date", "2024-04-05"}}))["id"];
  ok("cancel_voucher", {{"id", cancelled}});

  const json rows = ok("list_purchase_invoices");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], json::parse(R"({"id": )" + json(rows[0]["id"]).dump() + R"(,
    "voucher_number": "PUR/24-25/00002", "voucher_date": "2024-06-01", "supplier_name": "Sharma Supplies",
    "supplier_invoice_number": "S-7", "status": "DRAFT", "taxable_paise": 49998, "gst_paise": 9000,
    "grand_total_paise": 60000})"));
  // 123.45 inclusive of 18%: 104.62 + 18.83 = 123.45 -> 123.00.
  EXPECT_EQ(rows[1]["id"], rounded);
  EXPECT_EQ(rows[1]["supplier_name"], "Kumar Traders");
  EXPECT_EQ(rows[1]["taxable_paise"], 10462);
  EXPECT_EQ(rows[1]["gst_paise"], 1883);
  EXPECT_EQ(rows[1]["grand_total_paise"], 12300);
  EXPECT_EQ(rows[2]["id"], cancelled);
  EXPECT_EQ(rows[2]["status"], "CANCELLED");
}

// ---- the input record ----

TEST_F(PurchaseInvoices, InputRecordTextsAndForms) {
  const std::string prefix = "invalid args `input` for command `create_purchase_invoice`: ";
  EXPECT_EQ(refuse(worked({{"freight", nullptr}})), prefix + "invalid type: null, expected struct FreightChargeInput");
  EXPECT_EQ(refuse(worked({{"status", nullptr}})), prefix + "invalid type: null, expected a string");
  EXPECT_EQ(refuse(worked({{"lines", {line(widget, 1, 1, {{"already_received", nullptr}})}}})),
            prefix + "invalid type: null, expected a boolean");
  EXPECT_EQ(refuse(worked({{"lines", "x"}})), prefix + "invalid type: string \"x\", expected a sequence");
  EXPECT_EQ(refuse(worked({{"lines", {7}}})), prefix + "invalid type: integer `7`, expected struct PurchaseLineInput");
  EXPECT_EQ(refuse(worked({{"lines", {line(widget, 1, 1, {{"quantity_scaled", 1.5}})}}})),
            prefix + "invalid type: floating point `1.5`, expected i64");
  // The first absent required field in declaration order is named.
  json partial = worked();
  partial.erase("lines");
  partial.erase("supplier_invoice_date");
  EXPECT_EQ(refuse(partial), prefix + "missing field `supplier_invoice_date`");
  partial = worked();
  partial.erase("supplier_invoice_number");
  EXPECT_EQ(refuse(partial), prefix + "missing field `supplier_invoice_number`");

  // The array form: `lines` is the tenth position and must stand.
  json positional = json::array({year_id, "2024-04-10", kumar, "Maharashtra", "INV-1", "2024-04-08"});
  // Six to nine positions stop short of `lines`, which is named by its index.
  EXPECT_EQ(refuse(positional), prefix + "invalid length 9, expected struct NewPurchaseInvoiceInput with 10 elements");
  EXPECT_EQ(refuse(json::array({year_id, "2024-04-10"})),
            prefix + "invalid length 2, expected struct NewPurchaseInvoiceInput with 10 elements");
  positional.insert(positional.end(), {json::object(), nullptr, "POSTED", json::array({json::array({widget, 1000, 10000})})});
  EXPECT_EQ(create(positional)["grand_total_paise"], 11800);
  EXPECT_EQ(refuse(numbered("INV-2", {{"lines", json::array({json::array({widget, 1000})})}})),
            prefix + "invalid length 2, expected struct PurchaseLineInput with 6 elements");

  // Only the required keys: the defaults; null narration is none; unknown
  // keys (a sales line's flag among them) are ignored.
  json minimal = input({with(line(widget, 1000, 100), {{"already_delivered", true}})},
                       {{"supplier_invoice_number", "INV-3"}, {"narration", nullptr}, {"colour", "red"}});
  minimal.erase("status");
  const json d = create(minimal);
  EXPECT_EQ(d["status"], "DRAFT");
  EXPECT_EQ(d["freight_paise"], 0);
  EXPECT_TRUE(d["narration"].is_null());
  EXPECT_EQ(d["movements"].size(), 1u);
}

// ---- the shared GST cases ----

// The worked line and invoice cases the screens' preview and the GST module
// run, posted as purchase invoices: the builder must reach the same figures,
// with the Round Off sides reversed from a sale's.
TEST_F(PurchaseInvoices, TheSharedGstCasesHoldForThePurchaseBuilder) {
  std::ifstream in(std::string(KORVA_SOURCE_DIR) + "/ui/src/shared/gst_line_cases.json");
  ASSERT_TRUE(in.good()) << "case table missing";
  const json table = json::parse(in);
  std::map<int64_t, std::string> item_at_rate;
  auto item_for = [&](int64_t rate) {
    auto [it, fresh] = item_at_rate.try_emplace(rate);
    if (fresh)
      it->second = create_item("Rated " + std::to_string(rate),
                               {{"gst_rate_type", "TAXABLE"}, {"gst_rate_basis_points", rate}})["id"];
    return it->second;
  };
  auto line_of = [&](const json& c) {
    return line(item_for(c["gst_rate_basis_points"]), c["quantity_milli"], c["rate_paise"],
                {{"discount_paise", c["discount_paise"]}, {"rate_is_inclusive", c["rate_is_inclusive"]}});
  };
  int number = 0;
  auto post = [&](json lines, bool inter_state) {
    return create(input(std::move(lines), {{"supplier_invoice_number", "CASE-" + std::to_string(++number)},
                                           {"place_of_supply", inter_state ? "Goa" : "Maharashtra"}}));
  };

  // Each line beside an untaxed 100.00, so that a line of 0 still posts.
  const json companion = line(item_for(0), 1000, 10000);
  for (const json& c : table["lines"]) {
    const std::string name = c["name"];
    const json v = post({line_of(c), companion}, c["inter_state"]);
    EXPECT_EQ(v["inventory_lines"][0]["amount_paise"], c["taxable_paise"]) << name;
    EXPECT_EQ(v["taxable_paise"], c["taxable_paise"].get<int64_t>() + 10000) << name;
    EXPECT_EQ(v["cgst_paise"], c["cgst_paise"]) << name;
    EXPECT_EQ(v["sgst_paise"], c["sgst_paise"]) << name;
    EXPECT_EQ(v["igst_paise"], c["igst_paise"]) << name;
  }
  for (const json& c : table["invoices"]) {
    const std::string name = c["name"];
    json lines = json::array();
    for (const json& l : c["lines"]) lines.push_back(line_of(l));
    const json v = post(lines, c["inter_state"]);
    EXPECT_EQ(v["taxable_paise"], c["taxable_paise"]) << name;
    EXPECT_EQ(v["cgst_paise"], c["cgst_paise"]) << name;
    EXPECT_EQ(v["sgst_paise"], c["sgst_paise"]) << name;
    EXPECT_EQ(v["igst_paise"], c["igst_paise"]) << name;
    EXPECT_EQ(v["grand_total_paise"], c["grand_total_paise"]) << name;
    int64_t round_off_debit = 0, round_off_credit = 0;
    for (const json& e : v["entries"])
      if (e["ledger_name"] == "Round Off") {
        round_off_debit += e["debit_paise"].get<int64_t>();
        round_off_credit += e["credit_paise"].get<int64_t>();
      }
    // A sale credits Round Off when it rounds up; a purchase debits it.
    EXPECT_EQ(round_off_debit, c["round_off_credit_paise"]) << name;
    EXPECT_EQ(round_off_credit, c["round_off_debit_paise"]) << name;
  }
}

}  // namespace
}  // namespace korva::testing
