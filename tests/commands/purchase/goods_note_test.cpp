// Delivery and receipt notes through the dispatcher: the stock-only voucher
// and the note written together, numbers, lists and gets; refusals in order
// with nothing written; the negative-stock switch for deliveries only;
// failures injected after the voucher is written leaving neither; the line
// record's own texts; and the SALES and PURCHASE checks.
#include "commands/purchase/goods_note.h"

#include <gtest/gtest.h>

#include "commands/purchase/goods_note_fixture.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// Adds nothing to the fixture. TEST_F takes the suite's name from this class, so the tests report
// as GoodsNotes while the helpers stay in the shared header.
class GoodsNotes : public GoodsNoteTest {};

TEST_F(GoodsNotes, ADeliveryNoteMovesItsGoodsOutAndKeepsItsLines) {
  // Quantities are in thousandths, so 5000 is 5 Widgets. Widget stands on two lines on purpose:
  // the note must keep three lines in the order sent, not merge the two into one of 6000.
  const json n = deliver(delivery_input({line(widget, 5000, 1000), line(tea, 2000, 0), line(widget, 1000, 1000)},
                                        {{"narration", "by van"}}));
  EXPECT_EQ(n["delivery_note_number"], "DN/24-25/00001");
  EXPECT_EQ(n["delivery_date"], "2024-05-10");
  EXPECT_EQ(n["customer_ledger_id"], ravi);
  // An optional key left out of the input comes back as null, not as an empty string.
  EXPECT_TRUE(n["place_of_supply"].is_null());
  EXPECT_EQ(n["narration"], "by van");
  EXPECT_EQ(n["status"], "ACTIVE");
  EXPECT_TRUE(n["converted_voucher_id"].is_null());
  ASSERT_EQ(n["lines"].size(), 3u);
  EXPECT_EQ(n["lines"][0]["item_id"], widget);
  EXPECT_EQ(n["lines"][1]["item_id"], tea);
  EXPECT_EQ(n["lines"][1]["rate_paise"], 0);  // a zero rate is kept
  EXPECT_EQ(n["lines"][2]["quantity_scaled"], 1000);
  // The whole answer is compared, so the read must return each key and line exactly as the create
  // did, not just the fields checked above.
  EXPECT_EQ(ok("get_delivery_note", {{"id", n["id"]}}), n);

  // Its voucher: the same number, no entries, one movement per line out of
  // the system godown, without a batch.
  const std::string v = n["voucher_id"];
  EXPECT_EQ(text("SELECT voucher_type || ' ' || voucher_number || ' ' || status FROM vouchers WHERE id = ?1", {v}),
            "DELIVERY_NOTE DN/24-25/00001 POSTED");
  EXPECT_EQ(count("SELECT COUNT(*) FROM voucher_entries WHERE voucher_id = ?1", {v}), 0);
  // The conditions are part of the count, so a movement with another type, another godown or a
  // batch drops out and the result falls below 3. The two Widget lines count separately.
  EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_movements WHERE voucher_id = ?1 AND movement_type = 'SALE_OUT'"
                  " AND godown_id = ?2 AND batch_id IS NULL",
                  {v, main_godown}),
            3);
  // Opening stock is 100000 thousandths: 100000 - 5000 - 1000 = 94000 for Widget, and 100000 -
  // 2000 = 98000 for Tea.
  EXPECT_EQ(stock(widget), 94000);
  EXPECT_EQ(stock(tea), 98000);

  // The next note takes the next number, with no gap after the first.
  EXPECT_EQ(deliver(delivery_input({line(tea, 1000, 100)}))["delivery_note_number"], "DN/24-25/00002");
}

TEST_F(GoodsNotes, AReceiptNoteBringsGoodsInAndCountsItsOwnNumbers) {
  // A delivery goes first so that the receipt below shows its own series: with a shared counter it
  // would get 00002 rather than 00001.
  deliver(delivery_input({line(tea, 1000, 100)}));
  const json r = receive(receipt_input({line(widget, 3000, 2500)}, {{"place_of_supply", "Goa"}}));
  EXPECT_EQ(r["receipt_note_number"], "RN/24-25/00001");
  EXPECT_EQ(r["supplier_ledger_id"], kumar);
  EXPECT_EQ(r["place_of_supply"], "Goa");
  EXPECT_TRUE(r["narration"].is_null());
  EXPECT_EQ(r["status"], "ACTIVE");
  EXPECT_EQ(ok("get_receipt_note", {{"id", r["id"]}}), r);
  const std::string v = r["voucher_id"];
  EXPECT_EQ(text("SELECT voucher_type || ' ' || voucher_number FROM vouchers WHERE id = ?1", {v}),
            "RECEIPT_NOTE RN/24-25/00001");
  EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_movements WHERE voucher_id = ?1 AND movement_type = 'PURCHASE_IN'",
                  {v}),
            1);
  // 100000 + 3000 received. The delivery above moved only Tea, so Widget shows the receipt alone.
  EXPECT_EQ(stock(widget), 103000);
  // A party of type BOTH may be either side.
  const std::string both = add_ledger("Both Ways", "Sundry Debtors", "BOTH");
  // A quantity of 1 is a thousandth of a unit, the smallest that passes the check for a positive
  // quantity.
  EXPECT_EQ(receive(receipt_input({line(tea, 1, 1)}, {{"supplier_ledger_id", both}}))["receipt_note_number"],
            "RN/24-25/00002");
  // The two receipts in between have not moved the delivery counter: this is the second delivery,
  // so it gets 00002.
  EXPECT_EQ(deliver(delivery_input({line(tea, 1, 1)}, {{"customer_ledger_id", both}}))["delivery_note_number"],
            "DN/24-25/00002");
}

TEST_F(GoodsNotes, ListsPutTheLatestDateAndThenTheHighestNumberFirst) {
  const std::string a = deliver(delivery_input({line(tea, 1000, 100)}))["id"];
  // Dated later than the other two but numbered between them. Sorting by number alone would give
  // c, b, a; the date must decide first, giving b, and only then the number puts c before a.
  const std::string b = deliver(delivery_input({line(tea, 1000, 100)}, {{"delivery_date", "2024-06-01"}}))["id"];
  const std::string c = deliver(delivery_input({line(tea, 1000, 100)}))["id"];
  const json list = ok("list_delivery_notes");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["id"], b);
  EXPECT_EQ(list[1]["id"], c);
  EXPECT_EQ(list[2]["id"], a);
  // List rows carry the note without its lines; those come from the get command.
  EXPECT_FALSE(list[0].contains("lines"));

  const std::string x = receive(receipt_input({line(tea, 1000, 100)}, {{"receipt_date", "2024-04-02"}}))["id"];
  const std::string y = receive(receipt_input({line(tea, 1000, 100)}))["id"];
  const json receipts = ok("list_receipt_notes");
  ASSERT_EQ(receipts.size(), 2u);
  EXPECT_EQ(receipts[0]["id"], y);
  EXPECT_EQ(receipts[1]["id"], x);

  EXPECT_EQ(err("get_delivery_note", {{"id", "ghost"}}), "Delivery note not found");
  // The id is that of a real delivery note, so this shows that the receipt lookup does not answer
  // for the other kind of note.
  EXPECT_EQ(err("get_receipt_note", {{"id", a}}), "Receipt note not found");
}

TEST_F(GoodsNotes, RefusalsComeInOrderAndWriteNothing) {
  // Two ways to fail the same check: an item that is a service, and one created without any stock
  // tracking asked for. Both refusals name the item by its id, not by its name.
  const std::string service = create_item("Fitting", {{"item_type", "SERVICE"}, {"unit_id", unit_id("PCS")}})["id"];
  const std::string untracked = create_item("Loose", {{"unit_id", unit_id("PCS")}})["id"];
  const std::string not_tracked = " is not a stock-tracked goods item \u2014 Delivery/Receipt Notes only apply to "
                                  "physical stock movement";
  const std::string none_party = add_ledger("Nobody", "Sundry Debtors", "NONE");
  // Some inputs hold two faults to fix the order of the checks: the unknown year also has no
  // lines, and the zero quantity also has an unknown item. The zero quantity stands on the second
  // line, after a good one, so a valid first line must not leave anything behind either. The date
  // 2025-04-01 is the first day after the financial year.
  struct Case {
    const char* name;
    std::string command;
    json input;
    std::string refusal;
  } cases[] = {
      {"unknown year", "create_delivery_note", delivery_input(json::array(), {{"financial_year_id", "nope"}}),
       "Financial year not found"},
      {"no lines", "create_delivery_note", delivery_input(json::array()), "Delivery note must have at least one line"},
      {"no receipt lines", "create_receipt_note", receipt_input(json::array()),
       "Receipt note must have at least one line"},
      {"unknown party", "create_delivery_note", delivery_input({line(tea, 1000, 1)}, {{"customer_ledger_id", "nope"}}),
       "Ledger nope not found"},
      {"supplier as customer", "create_delivery_note",
       delivery_input({line(tea, 1000, 1)}, {{"customer_ledger_id", kumar}}),
       "Selected ledger is not a Customer/Both party"},
      {"party type NONE", "create_delivery_note",
       delivery_input({line(tea, 1000, 1)}, {{"customer_ledger_id", none_party}}),
       "Selected ledger is not a Customer/Both party"},
      {"customer as supplier", "create_receipt_note",
       receipt_input({line(tea, 1000, 1)}, {{"supplier_ledger_id", ravi}}),
       "Selected ledger is not a Supplier/Both party"},
      // The quantity is judged before the item is looked at.
      {"zero quantity", "create_delivery_note", delivery_input({line(tea, 1000, 1), line("nope", 0, 1)}),
       "Quantity must be positive"},
      {"negative rate", "create_receipt_note", receipt_input({line(tea, 1000, -1)}), "Rate cannot be negative"},
      {"unknown item", "create_receipt_note", receipt_input({line("nope", 1000, 1)}), "Item nope not found"},
      {"service", "create_delivery_note", delivery_input({line(service, 1000, 1)}), "Item " + service + not_tracked},
      {"untracked goods", "create_receipt_note", receipt_input({line(untracked, 1000, 1)}),
       "Item " + untracked + not_tracked},
      {"date outside the year", "create_receipt_note",
       receipt_input({line(tea, 1000, 1)}, {{"receipt_date", "2025-04-01"}}),
       "Voucher date is outside the selected financial year"},
  };
  // Taken after the items and the ledger above are created, so that only what the refused commands
  // write could change it.
  const int64_t before = note_rows();
  for (const Case& c : cases) {
    EXPECT_EQ(err(c.command, {{"input", c.input}}), c.refusal) << c.name;
    // Compared after each command rather than once at the end, so that a row left behind is
    // reported under the case that wrote it.
    EXPECT_EQ(note_rows(), before) << c.name;
  }
}

TEST_F(GoodsNotes, ADeliveryFollowsTheNegativeStockSwitchAndAReceiptNeverChecksIt) {
  // 150 Widgets against the 100 in stock, so the delivery would leave -50.
  const json over = delivery_input({line(widget, 150000, 100)});
  const std::string refusal = err("create_delivery_note", {{"input", over}});
  // rfind with position 0 matches only at the start, which makes this a prefix check. The rest of
  // the message, from the godown on, is shown on failure but not compared.
  EXPECT_EQ(refusal.rfind("Insufficient stock for Widget in ", 0), 0u) << refusal;
  EXPECT_EQ(count("SELECT COUNT(*) FROM delivery_notes"), 0);

  // The switch is a column of the company's row, changed through the application database and not
  // through the company's own books.
  app.exec("UPDATE companies SET allow_negative_stock = 1 WHERE id = ?1", {company_id});
  deliver(over);
  EXPECT_EQ(stock(widget), -50000);

  // Still below zero after it, yet a receipt only brings stock in.
  app.exec("UPDATE companies SET allow_negative_stock = 0 WHERE id = ?1", {company_id});
  // -50000 + 10000 = -40000. The switch is off again and the balance stays negative, so a receipt
  // that ran the delivery's check would be refused here.
  receive(receipt_input({line(widget, 10000, 100)}));
  EXPECT_EQ(stock(widget), -40000);
}

// What was wrong: the voucher was committed before the note's rows were
// written, so a failure in between left stock moved with no note to invoice.
// The note and its lines are now written inside the voucher's transaction.
TEST_F(GoodsNotes, AFailureAfterTheVoucherIsWrittenLeavesNoVoucherAndNoNote) {
  // Each note kind fails once at its note row and once at its line rows, so both places are shown
  // to undo the voucher.
  struct Case {
    const char* fails;
    std::string command;
    json input;
  } cases[] = {
      {"INSERT ON delivery_notes", "create_delivery_note", delivery_input({line(tea, 1000, 1)})},
      {"INSERT ON delivery_note_lines", "create_delivery_note", delivery_input({line(tea, 1000, 1)})},
      {"INSERT ON receipt_notes", "create_receipt_note", receipt_input({line(tea, 1000, 1)})},
      {"INSERT ON receipt_note_lines", "create_receipt_note", receipt_input({line(tea, 1000, 1)})},
  };
  const int64_t before = note_rows();
  for (const Case& c : cases) {
    // RAISE(ABORT) undoes only the failing statement and leaves the transaction open. The voucher
    // rows written before it therefore disappear only if the command itself rolls back.
    exec(std::string("CREATE TRIGGER inject BEFORE ") + c.fails + " BEGIN SELECT RAISE(ABORT, 'injected'); END");
    // The caller gets the general database text; the trigger's own word "injected" must not come
    // through.
    EXPECT_EQ(err(c.command, {{"input", c.input}}), kDbText) << c.fails;
    // Dropped within each round because the next one creates a trigger of the same name, and
    // because the postings after the loop must succeed.
    exec("DROP TRIGGER inject");
    EXPECT_EQ(note_rows(), before) << c.fails;
  }
  EXPECT_EQ(stock(tea), 100000);
  // Each kind failed twice above, yet both start at 00001: the number is taken in the same
  // transaction and goes back with it.
  EXPECT_EQ(deliver(delivery_input({line(tea, 1000, 1)}))["delivery_note_number"], "DN/24-25/00001");
  EXPECT_EQ(receive(receipt_input({line(tea, 1000, 1)}))["receipt_note_number"], "RN/24-25/00001");
}

TEST_F(GoodsNotes, TheLineRecordNamesItselfAsTheOtherNoteLineDoes) {
  const std::string prefix = "invalid args `input` for command `create_receipt_note`: ";
  auto refuse = [&](json lines) { return err("create_receipt_note", {{"input", receipt_input(std::move(lines))}}); };
  EXPECT_EQ(refuse({7}), prefix + "invalid type: integer `7`, expected struct NoteLineInput");
  // The nested json::array calls are needed. In a plain brace list, a pair that starts with a
  // string is read by the JSON library as a key and its value, so the line would become an object.
  EXPECT_EQ(refuse(json::array({json::array({tea, 1000})})), prefix + "invalid length 2, expected struct NoteLineInput with 3 elements");
  EXPECT_EQ(refuse({{{"item_id", tea}, {"quantity_scaled", 1000}}}), prefix + "missing field `rate_paise`");
  // The array form, and a key of the other line record ignored.
  EXPECT_EQ(receive(receipt_input({json::array({tea, 1000, 50}), line(tea, 1000, 50, {{"discount_paise", 9}})}))
                ["lines"][0]["rate_paise"],
            50);
  // `lines` is last and required, so a short array fails at its place.
  EXPECT_EQ(err("create_delivery_note", {{"input", json::array({year_id, "2024-05-10", ravi})}}),
            "invalid args `input` for command `create_delivery_note`: invalid length 5, expected struct "
            "NewDeliveryNoteInput with 6 elements");
}

TEST_F(GoodsNotes, TheListsLinesAndTheConversionLockAreReadThroughIndexes) {
  // Returns the steps of SQLite's query plan as one text. Column 3 holds the description of a
  // step. The lambda returns a value, so it cannot use ASSERT; a failed query yields an empty
  // text, which then fails the search for "USING " below.
  auto plan = [&](const std::string& sql) {
    auto rows = company_db().query_all("EXPLAIN QUERY PLAN " + sql, {}, [](const db::Row& r) { return r.text(3); });
    EXPECT_TRUE(rows);
    std::string all;
    // The semicolon closes each step, which lets the checks below tell a bare "SCAN
    // delivery_notes;" from a scan that goes on with "USING INDEX" and is allowed.
    for (const std::string& step : rows.value_or(std::vector<std::string>{})) all += step + ";";
    return all;
  };
  for (const std::string& sql : {
           std::string("SELECT * FROM delivery_notes ORDER BY delivery_date DESC, delivery_note_number DESC"),
           std::string("SELECT * FROM receipt_notes ORDER BY receipt_date DESC, receipt_note_number DESC"),
           std::string("SELECT * FROM delivery_note_lines WHERE delivery_note_id = 'n' ORDER BY line_order"),
           std::string("SELECT * FROM receipt_note_lines WHERE receipt_note_id = 'n' ORDER BY line_order"),
           // The engine's guard on every edit and cancel of a voucher.
           std::string("SELECT (SELECT COUNT(*) FROM delivery_notes WHERE converted_voucher_id='v')"
                       " + (SELECT COUNT(*) FROM receipt_notes WHERE converted_voucher_id='v')"),
       }) {
    const std::string steps = plan(sql);
    EXPECT_NE(steps.find("USING "), std::string::npos) << sql << ": " << steps;
    EXPECT_EQ(steps.find("SCAN delivery_notes;"), std::string::npos) << sql << ": " << steps;
    EXPECT_EQ(steps.find("SCAN receipt_notes;"), std::string::npos) << sql << ": " << steps;
    // SQLite names a temporary B-tree when it has to sort the rows itself. Its absence shows that
    // the index already delivers them in the order asked for.
    EXPECT_EQ(steps.find("TEMP B-TREE"), std::string::npos) << sql << ": " << steps;
  }
}

TEST(GoodsNoteGrants, NotesCheckTheSalesAndPurchaseModules) {
  // Each row gives a command with the module and action it must check. The ids match nothing and
  // the lists of lines are empty, which the create commands refuse on their own, so the permission
  // has to be judged before the note's contents.
  expect_permission_refusals(
      {
          {"create_delivery_note", "SALES", "POST", Scope::Company,
           company_args({{"input",
                          {{"financial_year_id", "fy"}, {"delivery_date", "d"}, {"customer_ledger_id", "c"},
                           {"lines", json::array()}}}})},
          {"create_receipt_note", "PURCHASE", "POST", Scope::Company,
           company_args({{"input",
                          {{"financial_year_id", "fy"}, {"receipt_date", "d"}, {"supplier_ledger_id", "s"},
                           {"lines", json::array()}}}})},
          {"list_delivery_notes", "SALES", "VIEW", Scope::Company, company_args(json::object())},
          {"list_receipt_notes", "PURCHASE", "VIEW", Scope::Company, company_args(json::object())},
          {"get_delivery_note", "SALES", "VIEW", Scope::Company, company_args({{"id", "n"}})},
          {"get_receipt_note", "PURCHASE", "VIEW", Scope::Company, company_args({{"id", "n"}})},
      },
      company_with_file);
}

}  // namespace
}  // namespace korva::testing
