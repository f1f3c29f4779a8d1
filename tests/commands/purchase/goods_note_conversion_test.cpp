// Invoices made from delivery and receipt notes through the dispatcher: no
// second stock movement, the note's date, year and number on the invoice,
// once only; the invoice locked against edit and cancel; the purchase core's
// supplier-invoice checks; failures injected between the invoice and the
// note's mark leaving neither; and the SALES and PURCHASE POST checks.
#include "commands/purchase/goods_note_conversion.h"

#include <gtest/gtest.h>

#include "commands/purchase/goods_note_fixture.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// Compared in full against the error text, so a change of wording in the command must be made here
// too. One string serves edits and cancels, for sales and purchase invoices alike.
constexpr const char* kLocked =
    "This voucher was generated from a delivery/receipt note and cannot be changed without breaking that document "
    "link.";

// Builds the conversion arguments once, so that a test expecting success and one expecting a
// refusal send the same shape and differ only in the value under test.
class NoteConversions : public GoodsNoteTest {
 protected:
  // The status is a parameter only so that the refusal cases can send DRAFT; the conversion
  // accepts POSTED.
  json dn_args(const std::string& id, const std::string& status = "POSTED") {
    return {{"id", id}, {"invoiceStatus", status}};
  }
  // The supplier's date is a day before the note's 2024-05-10, so a voucher date taken from the
  // wrong source shows up in the comparison.
  json rn_args(const std::string& id, const std::string& number = "K-101", const std::string& status = "POSTED") {
    return {{"id", id}, {"supplierInvoiceNumber", number}, {"supplierInvoiceDate", "2024-05-09"},
            {"invoiceStatus", status}};
  }
  json invoice_delivery(const std::string& id) { return ok("convert_delivery_note_to_sales_invoice", dn_args(id)); }
  // The default number can be used for one successful conversion per test: a second receipt note
  // invoiced as K-101 meets the duplicate check.
  json invoice_receipt(const std::string& id, const std::string& number = "K-101") {
    return ok("convert_receipt_note_to_purchase_invoice", rn_args(id, number));
  }
  // Counts by the invoice's own voucher id, so the movement made when the note was saved is not
  // included.
  int64_t movements_of(const std::string& voucher) {
    return count("SELECT COUNT(*) FROM inventory_movements WHERE voucher_id = ?1", {voucher});
  }
};

TEST_F(NoteConversions, ADeliveryNoteIsInvoicedWithoutMovingItsStockAgain) {
  const json n = deliver(delivery_input({line(widget, 5000, 1000), line(tea, 2000, 5000)},
                                        {{"place_of_supply", "Maharashtra"}, {"narration", "by van"}}));
  const std::string id = n["id"];
  // Read after the note has moved the goods, so any later difference can come only from the
  // conversion.
  const int64_t widget_after_note = stock(widget), tea_after_note = stock(tea);

  const json inv = invoice_delivery(id);
  EXPECT_EQ(inv["voucher_number"], "SAL/24-25/00001");
  EXPECT_EQ(inv["status"], "POSTED");
  // 5 x 10.00 at 18% and 2 x 50.00 at 5% within the state, rates exclusive.
  EXPECT_EQ(inv["taxable_paise"], 15000);
  // Widget: 5 x 1000 paise = 5000, 18% is 900, half of it 450. Tea: 2 x 5000 = 10000, 5% is 500,
  // half of it 250. Each half of the tax is therefore 700.
  EXPECT_EQ(inv["cgst_paise"], 450 + 250);
  EXPECT_EQ(inv["sgst_paise"], 450 + 250);
  const std::string v = inv["id"];
  EXPECT_EQ(movements_of(v), 0);
  // The invoice still carries both item lines; the missing movements do not come from dropping the
  // lines.
  EXPECT_EQ(count("SELECT COUNT(*) FROM voucher_inventory_lines WHERE voucher_id = ?1", {v}), 2);
  EXPECT_EQ(stock(widget), widget_after_note);
  EXPECT_EQ(stock(tea), tea_after_note);
  // Six columns are joined into one string. In SQLite a NULL in any of them makes the whole result
  // NULL, so an unset column fails the comparison as surely as a wrong one.
  EXPECT_EQ(text("SELECT voucher_date || '|' || financial_year_id || '|' || reference_number || '|' || reference_date"
                 " || '|' || delivery_note_number || '|' || narration FROM vouchers WHERE id = ?1",
                 {v}),
            "2024-05-10|" + year_id + "|DN/24-25/00001|2024-05-10|DN/24-25/00001|by van");

  const json after = ok("get_delivery_note", {{"id", id}});
  EXPECT_EQ(after["status"], "CONVERTED");
  EXPECT_EQ(after["converted_voucher_id"], v);
  // Conversion changes the note's status and link but leaves its lines as they were first
  // returned.
  EXPECT_EQ(after["lines"], n["lines"]);

  // Taken after the first conversion, so it already includes that invoice and the repeat must add
  // nothing to it.
  const int64_t before = note_rows();
  EXPECT_EQ(err("convert_delivery_note_to_sales_invoice", dn_args(id)),
            "This delivery note has already been converted to an invoice");
  EXPECT_EQ(note_rows(), before);
}

TEST_F(NoteConversions, AReceiptNoteIsInvoicedWithTheSuppliersNumberAndChecksIt) {
  const std::string id = receive(receipt_input({line(widget, 3000, 2000)}))["id"];
  const int64_t widget_after_note = stock(widget);
  const int64_t before = note_rows();

  // The purchase core's checks, with the note left ACTIVE.
  EXPECT_EQ(err("convert_receipt_note_to_purchase_invoice", rn_args(id, "")), "Supplier invoice number is required");
  EXPECT_EQ(note_rows(), before);

  const json inv = invoice_receipt(id);
  EXPECT_EQ(inv["voucher_number"], "PUR/24-25/00001");
  // No place of supply on the note: the goods were received where the company is.
  EXPECT_EQ(inv["taxable_paise"], 6000);
  // 3 x 2000 paise = 6000, 18% is 1080, split into 540 and 540. A zero IGST shows the supply was
  // treated as within the state.
  EXPECT_EQ(inv["cgst_paise"], 540);
  EXPECT_EQ(inv["igst_paise"], 0);
  const std::string v = inv["id"];
  EXPECT_EQ(movements_of(v), 0);
  EXPECT_EQ(stock(widget), widget_after_note);
  // Unlike the sales side, the reference is the supplier's number and not the note's. The voucher
  // date is still the note's, not the supplier's 2024-05-09.
  EXPECT_EQ(text("SELECT voucher_date || '|' || reference_number FROM vouchers WHERE id = ?1", {v}),
            "2024-05-10|K-101");
  const json after = ok("get_receipt_note", {{"id", id}});
  EXPECT_EQ(after["status"], "CONVERTED");
  EXPECT_EQ(after["converted_voucher_id"], v);
  // K-102 has not been used before, so the refusal must come from the note's state and not from
  // the duplicate number check.
  EXPECT_EQ(err("convert_receipt_note_to_purchase_invoice", rn_args(id, "K-102")),
            "This receipt note has already been converted to an invoice");

  // The same supplier invoice again, from another note.
  const std::string second = receive(receipt_input({line(tea, 1000, 100)}))["id"];
  // This note is still ACTIVE, so only the repeated supplier number can stop it. The test asks
  // just that the message names the number.
  const std::string duplicate = err("convert_receipt_note_to_purchase_invoice", rn_args(second, "K-101"));
  EXPECT_NE(duplicate.find("K-101"), std::string::npos) << duplicate;
  EXPECT_EQ(ok("get_receipt_note", {{"id", second}})["status"], "ACTIVE");
}

TEST_F(NoteConversions, RefusalsBeforeTheInvoiceWriteNothing) {
  const std::string dn = deliver(delivery_input({line(tea, 1000, 100)}))["id"];
  const std::string rn = receive(receipt_input({line(tea, 1000, 100)}))["id"];
  // The name is printed when a case fails, since several cases share a command or a refusal text.
  struct Case {
    const char* name;
    std::string command;
    json args;
    std::string refusal;
  } cases[] = {
      {"draft", "convert_delivery_note_to_sales_invoice", dn_args(dn, "DRAFT"), "Converted invoices must be posted"},
      {"draft receipt", "convert_receipt_note_to_purchase_invoice", rn_args(rn, "K-1", "DRAFT"),
       "Converted invoices must be posted"},
      {"unknown", "convert_delivery_note_to_sales_invoice", dn_args("ghost"), "Delivery note not found"},
      {"a receipt note's id", "convert_delivery_note_to_sales_invoice", dn_args(rn), "Delivery note not found"},
      {"unknown receipt", "convert_receipt_note_to_purchase_invoice", rn_args("ghost"), "Receipt note not found"},
  };
  const int64_t before = note_rows();
  // The cases can share two notes because each refusal leaves them unconverted; the closed-year
  // check below relies on the same delivery note still being ACTIVE.
  for (const Case& c : cases) {
    EXPECT_EQ(err(c.command, c.args), c.refusal) << c.name;
    EXPECT_EQ(note_rows(), before) << c.name;
  }
  // A year closed since the note was made: the engine refuses the invoice.
  app.exec("UPDATE financial_years SET is_closed = 1 WHERE id = ?1", {year_id});
  EXPECT_EQ(err("convert_delivery_note_to_sales_invoice", dn_args(dn)),
            "Cannot post a voucher into a closed financial year");
  EXPECT_EQ(note_rows(), before);
}

TEST_F(NoteConversions, AnInvoiceMadeFromANoteRefusesEditAndCancel) {
  const std::string dn = deliver(delivery_input({line(tea, 1000, 100)}))["id"];
  const std::string rn = receive(receipt_input({line(tea, 1000, 100)}))["id"];
  const std::string sale = invoice_delivery(dn)["id"];
  const std::string purchase = invoice_receipt(rn)["id"];
  // The rate goes from 100 to 200, a real change. The same input is accepted below for an ordinary
  // invoice, which shows that the refusal comes from the link to the note and not from bad input.
  const json sale_edit = {{"financial_year_id", year_id},    {"voucher_date", "2024-05-10"},
                          {"customer_ledger_id", ravi},      {"place_of_supply", "Maharashtra"},
                          {"status", "POSTED"},              {"lines", {line(tea, 1000, 200)}}};
  const json purchase_edit = {{"financial_year_id", year_id},     {"voucher_date", "2024-05-10"},
                              {"supplier_ledger_id", kumar},      {"place_of_supply", "Maharashtra"},
                              {"supplier_invoice_number", "K-9"}, {"supplier_invoice_date", "2024-05-09"},
                              {"status", "POSTED"},               {"lines", {line(tea, 1000, 200)}}};
  const int64_t before = note_rows();
  EXPECT_EQ(err("update_sales_invoice", {{"id", sale}, {"input", sale_edit}}), kLocked);
  EXPECT_EQ(err("update_purchase_invoice", {{"id", purchase}, {"input", purchase_edit}}), kLocked);
  EXPECT_EQ(err("cancel_voucher", {{"id", sale}}), kLocked);
  EXPECT_EQ(err("cancel_voucher", {{"id", purchase}}), kLocked);
  EXPECT_EQ(note_rows(), before);
  // The two invoices are among these four, so a cancel that took effect despite its error would
  // lower the count.
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE status = 'POSTED'"), 4);

  // An invoice made otherwise stays editable.
  const json plain = ok("create_sales_invoice", {{"input", sale_edit}});
  EXPECT_EQ(ok("update_sales_invoice", {{"id", plain["id"]}, {"input", sale_edit}})["status"], "POSTED");
}

// What was wrong: the invoice was committed before the note was marked, so a
// failure in between left a posted invoice with its note still ACTIVE, and a
// retry posted a second one. The mark now runs inside the invoice's
// transaction.
TEST_F(NoteConversions, AFailureAfterTheInvoiceIsWrittenLeavesTheNoteActiveAndNoInvoice) {
  const std::string dn = deliver(delivery_input({line(tea, 1000, 100)}))["id"];
  const std::string rn = receive(receipt_input({line(tea, 1000, 100)}))["id"];
  struct Case {
    // The event and table spliced into the trigger's SQL, chosen to hit the statement that marks
    // the note.
    const char* fails;
    std::string command;
    json args;
  } cases[] = {
      {"UPDATE ON delivery_notes", "convert_delivery_note_to_sales_invoice", dn_args(dn)},
      {"UPDATE ON receipt_notes", "convert_receipt_note_to_purchase_invoice", rn_args(rn)},
  };
  const int64_t before = note_rows();
  for (const Case& c : cases) {
    // RAISE(ABORT) undoes only the failing statement and leaves the transaction open. The invoice
    // rows written before it disappear only if the command itself rolls back, which is what the
    // row count then checks.
    exec(std::string("CREATE TRIGGER inject BEFORE ") + c.fails + " BEGIN SELECT RAISE(ABORT, 'injected'); END");
    EXPECT_EQ(err(c.command, c.args), kDbText) << c.fails;
    // The trigger must go before the next case, which creates one of the same name, and before the
    // retries below, which need the mark to succeed.
    exec("DROP TRIGGER inject");
    EXPECT_EQ(note_rows(), before) << c.fails;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM delivery_notes WHERE status = 'ACTIVE'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM receipt_notes WHERE status = 'ACTIVE'"), 1);
  // The retry gets number 00001, so the failed attempt used up no voucher number as well as
  // leaving no invoice.
  EXPECT_EQ(invoice_delivery(dn)["voucher_number"], "SAL/24-25/00001");
  EXPECT_EQ(invoice_receipt(rn)["voucher_number"], "PUR/24-25/00001");
}

// The grant belongs to the invoice being made: SALES for a delivery note, PURCHASE for a receipt
// note, with POST as the action because the result is a posted voucher.
TEST(NoteConversionGrants, ConversionsCheckTheInvoicesPostGrant) {
  expect_permission_refusals(
      {
          {"convert_delivery_note_to_sales_invoice", "SALES", "POST", Scope::Company,
           company_args({{"id", "n"}, {"invoiceStatus", "POSTED"}})},
          {"convert_receipt_note_to_purchase_invoice", "PURCHASE", "POST", Scope::Company,
           company_args({{"id", "n"},
                         {"supplierInvoiceNumber", "K"},
                         {"supplierInvoiceDate", "2024-05-09"},
                         {"invoiceStatus", "POSTED"}})},
      },
      company_with_file);
}

}  // namespace
}  // namespace korva::testing
