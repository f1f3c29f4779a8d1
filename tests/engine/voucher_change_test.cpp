// Editing a posted voucher in the engine, the invoice hooks the sales and
// purchase features bind, bills and the available advance, and freight.
#include "engine/voucher_change.h"

#include <gtest/gtest.h>

#include "codec/json_writer.h"
#include "engine/billing.h"
#include "engine/voucher_freight.h"
#include "engine/voucher_hooks.h"
#include "engine_fixture.h"

namespace korva::testing {
namespace {

// Edits posted vouchers and compares what the database holds before and after, then does the same
// for the bills, advances and freight charges that hang on a voucher. The fixture keeps one
// customer ledger with 30 credit days and one freight ledger, and its helpers build drafts and
// hook contexts around them. A draft goes through a create or update call, a bound hook writes the
// bill rows during that call, and the test reads the result back by SQL or load_voucher. An
// invoice can use an advance only if the receipt was posted first, so the tests call
// advance_receipt before they apply one.
class VoucherEdit : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ravi = add_ledger("Ravi Stores");
    exec("UPDATE ledgers SET credit_days = 30 WHERE id = ?1", {ravi});
    freight_ledger = add_ledger("Freight Outward", "Indirect Expenses", "NONE");
  }

  // Edits under the fixture's normal scope. The hook is empty by default, so a plain edit writes
  // no bill rows.
  Result<Voucher> edit(const std::string& id, const VoucherDraft& d, const PostSaveHook& hook = {}) {
    return update_posted_voucher(conn, scope(), id, d, hook);
  }
  // Takes the scope as a parameter so that a case can close the year. An edit that goes through
  // returns "(edited)", which makes the comparison fail with a readable text instead of asking a
  // successful result for its error.
  std::string edit_refusal(const std::string& id, const VoucherDraft& d, const PostingScope& s) {
    auto v = update_posted_voucher(conn, s, id, d, {});
    return v ? std::string("(edited)") : v.error().message();
  }

  // Ravi's money in: a receipt credited to him, on account.
  std::string advance_receipt(int64_t paise) {
    // journal() puts the debit in entry 0 and the credit in entry 1, so replacing the ledger of
    // entry 1 credits the customer.
    VoucherDraft d = journal(paise, "RECEIPT");
    d.entries[1].ledger_id = ravi;
    // The allocation list is empty, and the hook then books the whole amount as one on-account
    // row.
    SimpleVoucherHookContext ctx{company_id, PartyEntry{ravi, Money(paise)}, {}};
    auto v = create_voucher_with_allocations(conn, scope(), d, std::nullopt, bind_hook(ctx));
    EXPECT_TRUE(v) << v.error().debug();
    // A helper that returns a value cannot use ASSERT, so a failed posting is recorded by the
    // EXPECT above and the caller gets an empty id.
    return v ? v->header.id : "";
  }

  // The mirror of advance_receipt: entry 0 is the debit side, so the customer owes the total.
  VoucherDraft invoice_draft(int64_t total) {
    VoucherDraft d = journal(total, "SALES");
    d.entries[0].ledger_id = ravi;
    return d;
  }
  // The 30 days repeat what SetUp stored on the ledger. bill_id and the freight fields keep their
  // defaults; the invoice hook fills in bill_id.
  InvoiceHookContext invoice_context(int64_t total, int64_t advance) {
    InvoiceHookContext ctx;
    ctx.company_id = company_id;
    ctx.party_ledger_id = ravi;
    ctx.credit_days = 30;
    ctx.grand_total = Money(total);
    ctx.advance = Money(advance);
    return ctx;
  }

  Money advance() {
    // The figure is computed for the ledger as a whole, from its credits and debits, and not per
    // receipt.
    auto a = available_advance_paise(conn, ravi);
    EXPECT_TRUE(a) << a.error().debug();
    // -1 cannot be mistaken for a real answer, because the available advance stops at zero.
    return a ? *a : Money(-1);
  }

  std::string ravi, freight_ledger;
};

// ---- the edit ----

TEST_F(VoucherEdit, RefusalsBeforeTheTransactionInTheirOrder) {
  const std::string id = post(journal()).header.id;
  using Edit = std::function<void(VoucherDraft&, PostingScope&)>;
  // The first three rows carry two faults each, and the expected text names the one that is
  // checked first. The "draft" row also closes the year, for example, yet the status is what gets
  // reported. Reordering the checks in the engine breaks these rows.
  struct Case {
    const char* name;
    Edit edit;
    std::string expected;
  } cases[] = {
      {"no lines", [](VoucherDraft& d, PostingScope&) { d.entries.clear(), d.status = VoucherStatus::Draft; },
       "Voucher must have at least one ledger entry or inventory movement"},
      {"draft", [](VoucherDraft& d, PostingScope& s) { d.status = VoucherStatus::Draft, s.year_closed = true; },
       "Only a POSTED voucher can be edited through this workflow"},
      {"closed year", [](VoucherDraft& d, PostingScope& s) { s.year_closed = true, d.voucher_date = "2030-01-01"; },
       "Cannot edit a voucher in a closed financial year"},
      {"not a date", [](VoucherDraft& d, PostingScope&) { d.voucher_date = "2024-02-30"; }, "Invalid voucher date"},
      {"day after the year", [](VoucherDraft& d, PostingScope&) { d.voucher_date = "2025-04-01"; },
       "Voucher date is outside the selected financial year"},
      {"unbalanced", [](VoucherDraft& d, PostingScope&) { d.entries[1].credit_paise = Money(1); },
       "Voucher is not balanced: total debit 150000 != total credit 1"},
      {"unknown ledger", [](VoucherDraft& d, PostingScope&) { d.entries[1].ledger_id = "nope"; },
       "Ledger nope not found"},
  };
  // The encoded JSON covers header, entries, lines and movements at once, so one string comparison
  // shows whether a refused edit touched any of them.
  const std::string before = codec::encode_json(*load_voucher(conn, id));
  for (const auto& c : cases) {
    // Draft and scope are rebuilt for each row, so the fault of one case does not leak into the
    // next.
    VoucherDraft d = journal();
    PostingScope s = scope();
    c.edit(d, s);
    EXPECT_EQ(edit_refusal(id, d, s), c.expected) << c.name;
    EXPECT_EQ(codec::encode_json(*load_voucher(conn, id)), before) << c.name;
  }
  VoucherDraft last_day = journal();
  // The last day of the year is still inside it, while 2025-04-01 in the table above is refused.
  last_day.voucher_date = "2025-03-31";
  EXPECT_EQ(edit(id, last_day)->header.voucher_date, "2025-03-31");
}

TEST_F(VoucherEdit, TheVoucherIsReplacedUnderItsIdentity) {
  VoucherDraft d = journal();
  // One pen at 11800 with 18% tax included: the stored line amount is 11800 / 1.18 = 10000. No
  // godown is given, so the engine has to fill in the main one.
  d.inventory_lines = {{pen, Quantity(1000), Money(11800), Money(0), Rate(1800), true, std::nullopt, std::nullopt}};
  d.movements = {{pen, "PURCHASE_IN", Quantity(1000)}};
  const Voucher first = post(d);
  // Inserted by plain SQL because the draft has no freight. It is there to show whether the edit
  // clears charge rows as well as lines.
  exec("INSERT INTO voucher_charges (id, voucher_id, charge_type, ledger_id, amount_paise) VALUES ('c', ?1, 'FREIGHT',"
       " ?2, 100)",
       {first.header.id, freight_ledger});

  // The draft's movement has no date of its own; the new voucher date must reach the stored
  // movement.
  d.voucher_date = "2024-06-30";
  d.narration = "corrected";
  d.movements[0].quantity_scaled = Quantity(3000);
  const Voucher v = *edit(first.header.id, d);
  // Version goes from 1 to 2, while number and creation time stay. Those fields belong to the
  // voucher's identity and the rest of the header may change.
  EXPECT_EQ(v.header.version, 2);
  EXPECT_EQ(v.header.voucher_number, first.header.voucher_number);
  EXPECT_EQ(v.header.created_at, first.header.created_at);
  EXPECT_EQ(v.header.narration, "corrected");
  ASSERT_EQ(v.inventory_lines.size(), 1u);
  EXPECT_EQ(v.inventory_lines[0].amount_paise, Money(10000));
  EXPECT_EQ(v.inventory_lines[0].godown_id, main_godown);
  // Lines and entries are written as new rows with new ids, so an id read before an edit no longer
  // points at anything afterwards.
  EXPECT_NE(v.inventory_lines[0].id, first.inventory_lines[0].id);
  EXPECT_NE(v.entries[0].id, first.entries[0].id);
  ASSERT_EQ(v.movements.size(), 1u);
  EXPECT_EQ(v.movements[0].movement_date, "2024-06-30");
  EXPECT_EQ(v.movements[0].quantity_scaled, Quantity(3000));
  // Only what the edit wrote is left: the freight row went with the old lines.
  EXPECT_EQ(count("SELECT COUNT(*) FROM voucher_charges"), 0);
  // Two and not four: the old entries are removed before or with the writing of the new ones.
  EXPECT_EQ(count("SELECT COUNT(*) FROM voucher_entries"), 2);
  // The same draft again still counts as an edit and raises the version.
  EXPECT_EQ(edit(first.header.id, d)->header.version, 3);
  const auto rows = audit_rows();
  // An edit has its own audit action, separate from the one written when a voucher is posted.
  EXPECT_EQ(rows.back().action, "VOUCHER_UPDATED");
  EXPECT_EQ(rows.back().summary, "JOURNAL " + first.header.voucher_number + " updated");
}

TEST_F(VoucherEdit, StockReleasedByTheOldMovementsCountsForTheNewOnes) {
  // Quantities are in thousandths, so 5000 is five pens, and the sale below takes the stock to
  // zero.
  post(stock("PURCHASE_IN", 5000));
  const Voucher sale = post(stock("SALE_OUT", 5000));
  // Selling the same five again is fine: the old five are gone first.
  EXPECT_TRUE(edit(sale.header.id, stock("SALE_OUT", 5000)));
  // With the old sale released five pens are available, so six leave a shortage of one. Without
  // the release the message would say that none are available.
  auto short_of_stock = edit(sale.header.id, stock("SALE_OUT", 6000));
  ASSERT_FALSE(short_of_stock);
  EXPECT_EQ(short_of_stock.error().message(),
            "Insufficient stock for Pen in Main Location. Available: 5 PCS. Requested: 6 PCS. Shortage: 1 PCS.");
  const Voucher kept = *load_voucher(conn, sale.header.id);
  // Version 2 comes from the edit that succeeded. The refused one neither raised it nor removed
  // the five pens' movement.
  EXPECT_EQ(kept.header.version, 2);
  ASSERT_EQ(kept.movements.size(), 1u);
  EXPECT_EQ(kept.movements[0].quantity_scaled, Quantity(5000));
}

TEST_F(VoucherEdit, AFailingHookLeavesEveryOldRow) {
  const std::string receipt = advance_receipt(100000);
  const std::string before = codec::encode_json(*load_voucher(conn, receipt));
  VoucherDraft d = journal(100000, "RECEIPT");
  d.entries[1].ledger_id = ravi;
  // The draft itself is balanced and valid. The single allocation of 5 does not add up to the
  // party's 100000, so it is the hook that refuses.
  SimpleVoucherHookContext bad{company_id, PartyEntry{ravi, Money(100000)}, {{std::nullopt, Money(5), "ON_ACCOUNT"}}};
  auto v = edit(receipt, d, bind_hook(bad));
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().message(), "Allocations (5) must add up to the receipt/payment amount (100000)");
  EXPECT_EQ(codec::encode_json(*load_voucher(conn, receipt)), before);
  // The voucher JSON does not contain bill allocations, so the receipt's on-account row needs a
  // check of its own.
  EXPECT_EQ(count("SELECT COUNT(*) FROM bill_allocations WHERE source_voucher_id = ?1", {receipt}), 1);
}

TEST_F(VoucherEdit, ANoteIsEditedWithoutAHook) {
  const std::string id = post(journal(500, "CREDIT_NOTE")).header.id;
  // The credit note call takes no hook argument, so an edit replaces the amounts and leaves the
  // bill table alone.
  EXPECT_EQ(update_posted_credit_note(conn, scope(), id, journal(700, "CREDIT_NOTE"))->entries[0].debit_paise,
            Money(700));
  EXPECT_EQ(count("SELECT COUNT(*) FROM bill_allocations"), 0);
}

// ---- bills and the available advance ----

TEST_F(VoucherEdit, AvailableAdvanceCountsEachInvoiceOnce) {
  // Regression: the open bills were subtracted on top of the invoices' debits,
  // so an unpaid invoice of 40000 took 80000 off a 100000 advance.
  advance_receipt(100000);
  EXPECT_EQ(advance(), Money(100000));
  InvoiceHookContext ctx = invoice_context(40000, 0);
  // The invoice debits the customer by 40000 and opens a bill for the same 40000. Only the debit
  // may reduce the advance: 100000 - 40000 = 60000.
  ASSERT_TRUE(create_voucher_with_invoice_hook(conn, scope(), invoice_draft(40000), std::nullopt,
                                               bind_hook(ctx, &sales_invoice_create_hook)));
  EXPECT_EQ(advance(), Money(60000));
  // More debits than credits: no advance, never a negative one.
  create_voucher_with_invoice_hook(conn, scope(), invoice_draft(90000), std::nullopt, {});
  // This invoice had an empty hook and so no bill, but its debit still counts: 100000 - 40000 -
  // 90000 = -30000, shown as 0.
  EXPECT_EQ(advance(), Money(0));
  // An opening credit is money received before the books began.
  exec("UPDATE ledgers SET opening_balance_paise = 50000, opening_balance_type = 'CREDIT' WHERE id = ?1", {ravi});
  // The shortfall of 30000 is still in the sum: credits of 150000 less debits of 130000 leave
  // 20000. Zero is a floor on the answer and not on the running balance.
  EXPECT_EQ(advance(), Money(20000));
}

TEST_F(VoucherEdit, ASalesInvoiceOpensItsBillAndAppliesTheAdvance) {
  advance_receipt(18000);
  InvoiceHookContext ctx = invoice_context(118000, 18000);
  const Voucher invoice = *create_voucher_with_invoice_hook(conn, scope(), invoice_draft(118000), std::nullopt,
                                                            bind_hook(ctx, &sales_invoice_create_hook));
  // The hook writes the id of the new bill into the context it was bound to, so the context has to
  // stay alive until the posting returns.
  ASSERT_TRUE(ctx.bill_id);
  // 118000 invoiced less 18000 advance.
  EXPECT_EQ(*bill_outstanding_paise(conn, *ctx.bill_id), Money(100000));
  EXPECT_EQ(*advance_applied_on_invoice(conn, invoice.header.id), Money(18000));
  // Voucher date 2024-05-10 plus 30 credit days.
  EXPECT_EQ(text("SELECT due_date FROM bill_allocations WHERE id = ?1", {*ctx.bill_id}), "2024-06-09");

  // Regression: saving the invoice again counted its own debit against the
  // advance it had already used, and refused a plain re-save.
  InvoiceHookContext again = invoice_context(118000, 18000);
  // Saving again asks for the same 18000. If the invoice's own debit of 118000 were counted, the
  // available advance would be 0 and the edit would be refused.
  ASSERT_TRUE(update_posted_sales_invoice(conn, scope(), invoice.header.id, invoice_draft(118000),
                                          bind_hook(again, &sales_invoice_edit_hook)));
  ASSERT_TRUE(again.bill_id);
  // The bill is replaced like the lines are, so its id changes, and exactly one new-reference row
  // may remain.
  EXPECT_NE(*again.bill_id, *ctx.bill_id);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bill_allocations WHERE reference_type = 'NEW_REF'"), 1);
  EXPECT_EQ(*advance_applied_on_invoice(conn, invoice.header.id), Money(18000));
  // Its own advance does not block a cancel.
  EXPECT_TRUE(cancel_voucher_tx(conn, company_id, invoice.header.id));
}

TEST_F(VoucherEdit, AnAdvanceAboveTheAvailableOneIsRefusedInRupees) {
  advance_receipt(5000);
  // The first posting uses no advance, so the whole 5000 is still free for the edits below.
  InvoiceHookContext ctx = invoice_context(10000, 0);
  const Voucher invoice = *create_voucher_with_invoice_hook(conn, scope(), invoice_draft(10000), std::nullopt,
                                                            bind_hook(ctx, &sales_invoice_create_hook));
  const std::string before = codec::encode_json(*load_voucher(conn, invoice.header.id));
  // Both amounts lie just above the limit of 5000. They also pin the rupee text, where the paise
  // keep two digits: 5005 is 50.05.
  for (const auto& [paise, expected] : std::vector<std::pair<int64_t, std::string>>{
           {5005, "Advance applied (Rs. 50.05) exceeds this customer's available advance (Rs. 50.00)"},
           {5001, "Advance applied (Rs. 50.01) exceeds this customer's available advance (Rs. 50.00)"}}) {
    InvoiceHookContext edit_ctx = invoice_context(10000, paise);
    auto v = update_posted_sales_invoice(conn, scope(), invoice.header.id, invoice_draft(10000),
                                         bind_hook(edit_ctx, &sales_invoice_edit_hook));
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().message(), expected);
    EXPECT_EQ(codec::encode_json(*load_voucher(conn, invoice.header.id)), before);
  }
  // The limit itself is allowed: exactly 5000 passes where 5001 was refused.
  InvoiceHookContext exact = invoice_context(10000, 5000);
  EXPECT_TRUE(update_posted_sales_invoice(conn, scope(), invoice.header.id, invoice_draft(10000),
                                          bind_hook(exact, &sales_invoice_edit_hook)));
}

TEST_F(VoucherEdit, APurchaseWritesItsBillAndFreightInsideThePosting) {
  const std::string supplier = add_ledger("Kumar Traders", "Sundry Creditors", "SUPPLIER");
  VoucherDraft d = journal(11800, "PURCHASE");
  // On a purchase the party stands on the credit side, which is entry 1.
  d.entries[1].ledger_id = supplier;
  InvoiceHookContext ctx = invoice_context(11800, 0);
  ctx.party_ledger_id = supplier;
  // Without credit days the bill falls due on the voucher date itself.
  ctx.credit_days = std::nullopt;
  ctx.freight = {Money(1000), freight_ledger, true, Rate(1800)};
  // The charge is worked out before the posting and handed over in the context beside its input.
  // Within the state, 18% of 1000 is 180, split into 90 and 90.
  ctx.freight_charge = *compute_freight_charge(conn, ctx.freight, false);
  const Voucher v = *create_voucher_for_purchase(conn, scope(), d, std::nullopt, bind_hook(ctx, &purchase_invoice_hook));
  ASSERT_TRUE(ctx.bill_id);
  EXPECT_EQ(text("SELECT due_date FROM bill_allocations WHERE id = ?1", {*ctx.bill_id}), "2024-05-10");
  // Packs both tax columns into one number, 90090, so a single query checks the two halves.
  EXPECT_EQ(count("SELECT cgst_paise * 1000 + sgst_paise FROM voucher_charges WHERE voucher_id = ?1", {v.header.id}),
            90 * 1000 + 90);

  // The edit replaces the bill: a new id, the new total, the new due date.
  const std::string old_bill = *ctx.bill_id;
  exec("UPDATE ledgers SET credit_days = 15 WHERE id = ?1", {supplier});
  // The copy still holds the old bill's id and the freight. The hook must overwrite bill_id, or
  // the query on the new bill below would find nothing.
  InvoiceHookContext again = ctx;
  again.credit_days = 15;
  again.grand_total = Money(20000);
  // Both sides change together to keep the voucher balanced, and they match the new grand total in
  // the context.
  d.entries[0].debit_paise = Money(20000), d.entries[1].credit_paise = Money(20000);
  ASSERT_TRUE(update_posted_purchase_invoice(conn, scope(), v.header.id, d, bind_hook(again, &purchase_invoice_hook)));
  EXPECT_EQ(count("SELECT COUNT(*) FROM bill_allocations WHERE id = ?1", {old_bill}), 0);
  // 2024-05-10 plus 15 days, joined with the new amount.
  EXPECT_EQ(text("SELECT due_date || ' ' || amount_paise FROM bill_allocations WHERE id = ?1", {*again.bill_id}),
            "2024-05-25 20000");
  // The edit writes the freight again after clearing the old row, so there is one charge and not
  // two.
  EXPECT_EQ(count("SELECT COUNT(*) FROM voucher_charges"), 1);
}

TEST_F(VoucherEdit, BillsAndTheirDueDates) {
  const std::string invoice = post(invoice_draft(1000)).header.id;
  // Days are added on the calendar, and a negative count goes backwards: 2025-01-15 less 5 days is
  // 2025-01-10. A count that leads past 9999-12-31 is refused, as is one far too large such as
  // 2^40.
  struct Case {
    std::string date;
    std::optional<int64_t> credit_days;
    std::string expected;  // the due date, or the refusal
  } cases[] = {
      {"2025-01-15", 30, "2025-02-14"},
      {"2025-01-15", std::nullopt, "2025-01-15"},
      {"2025-01-15", -5, "2025-01-10"},
      {"15/01/2025", 30, "Invalid date: 15/01/2025"},
      {"2025-01-15", int64_t(1) << 40, "Due date is out of range"},
      {"9999-12-31", 1, "Due date is out of range"},
  };
  for (const auto& c : cases) {
    // The same reference is inserted again for every row and is not refused as a duplicate, so the
    // cases do not depend on one another.
    auto id = insert_new_ref_bill(conn, company_id, ravi, invoice, "INV/1", c.date, c.credit_days, Money(1000));
    const std::string got =
        id ? *text("SELECT due_date FROM bill_allocations WHERE id = ?1", {*id}) : id.error().message();
    EXPECT_EQ(got, c.expected) << c.date;
  }
  // An empty allocation list books the 5 on account, which gives the loop below a row that exists
  // but is not a bill.
  ASSERT_TRUE(apply_bill_allocations(conn, company_id, ravi, invoice, "2025-01-15", Money(5), {}));
  const std::string on_account = *text("SELECT id FROM bill_allocations WHERE reference_type = 'ON_ACCOUNT'");
  // Only a bill has an outstanding amount. An on-account row in the same table gets the same
  // answer as an unknown id.
  for (const std::string& id : {on_account, std::string("nope")})
    EXPECT_EQ(bill_outstanding_paise(conn, id).error().message(), "Bill " + id + " not found");
}

// ---- freight ----

TEST_F(VoucherEdit, FreightIsCheckedAndTaxedToTheNearestPaisa) {
  // An inactive ledger is reported as unavailable, just like an id that does not exist.
  exec("UPDATE ledgers SET status = 'INACTIVE' WHERE id = ?1", {ravi});
  const std::string income = add_ledger("Freight Charged", "Indirect Incomes", "NONE");
  const std::string bank = add_ledger("Canara Bank", "Bank Accounts", "NONE");
  const std::string party = add_ledger("Kumar Traders", "Sundry Creditors", "SUPPLIER");
  const std::string reserves = add_ledger("General Reserve", "Reserves / Retained Earnings", "NONE");
  // Tax is rounded once on the total and then halved: 361 at 18% is 64.98, so 65, split 32 and 33.
  // The INT64_MAX row needs a product wider than 64 bits. A rate of 10000 is 100% and still
  // allowed, 10001 is not, and an amount of 0 gives no charge whatever else is set.
  struct Case {
    FreightChargeInput input;
    bool inter_state;
    std::string expected;  // "cgst/sgst/igst", "none" or the refusal
  } cases[] = {
      {{Money(10000), freight_ledger, true, Rate(1800)}, false, "900/900/0"},
      // 500.5 paise: the half rounds up, and the odd paisa goes to SGST.
      {{Money(10010), freight_ledger, true, Rate(500)}, false, "250/251/0"},
      {{Money(333), freight_ledger, true, Rate(1800)}, false, "30/30/0"},
      {{Money(361), freight_ledger, true, Rate(1800)}, false, "32/33/0"},
      {{Money(10000), freight_ledger, true, Rate(1200)}, true, "0/0/1200"},
      {{Money(10000), freight_ledger, true, Rate(10000)}, false, "5000/5000/0"},
      {{Money(INT64_MAX), freight_ledger, true, Rate(10000)}, true, "0/0/9223372036854775807"},
      {{Money(5000), freight_ledger, false, Rate(1800)}, false, "0/0/0"},
      {{Money(0), std::nullopt, true, std::nullopt}, false, "none"},
      {{Money(-1), freight_ledger, false, std::nullopt}, false, "Shipping / Freight cannot be negative"},
      {{Money(100), std::nullopt, false, std::nullopt}, false, "Select a Shipping / Freight ledger"},
      {{Money(100), " ", false, std::nullopt}, false, "Select a Shipping / Freight ledger"},
      {{Money(100), ravi, false, std::nullopt}, false, "Selected Shipping / Freight ledger is unavailable"},
      // The id is matched as sent, not trimmed.
      {{Money(100), " " + freight_ledger, false, std::nullopt}, false,
       "Selected Shipping / Freight ledger is unavailable"},
      {{Money(100), freight_ledger, true, std::nullopt}, false, "Select a GST rate for taxable Shipping / Freight"},
      {{Money(100), freight_ledger, true, Rate(0)}, false, "Select a GST rate for taxable Shipping / Freight"},
      {{Money(100), freight_ledger, true, Rate(10001)}, false, "Shipping / Freight GST rate is invalid"},
      // Freight is income or expense: a bank, a party or an equity ledger
      // would be credited or debited with money that never moved, and that
      // is said before the rate.
      {{Money(5000), income, false, std::nullopt}, false, "0/0/0"},
      {{Money(100), bank, true, std::nullopt}, false,
       "Shipping / Freight ledger must be under an income or expense group"},
      {{Money(100), party, false, std::nullopt}, false,
       "Shipping / Freight ledger must be under an income or expense group"},
      {{Money(100), reserves, false, std::nullopt}, false,
       "Shipping / Freight ledger must be under an income or expense group"},
  };
  for (const auto& c : cases) {
    // Three outcomes are possible: an error, success without a charge, and a charge. The outer
    // result has to be tested before the optional inside it.
    auto charge = compute_freight_charge(conn, c.input, c.inter_state);
    std::string got;
    if (!charge)
      got = charge.error().message();
    else if (!*charge)
      got = "none";
    else
      got = std::to_string((*charge)->cgst_paise.paise()) + "/" + std::to_string((*charge)->sgst_paise.paise()) + "/" +
            std::to_string((*charge)->igst_paise.paise());
    // Rows without a rate are labelled -1 in the failure text.
    EXPECT_EQ(got, c.expected) << c.input.amount_paise.paise() << " at " << c.input.gst_rate_basis_points.value_or(Rate(-1)).basis_points();
  }
}

TEST_F(VoucherEdit, TheStoredChargeReadsBackThroughTheDispatcher) {
  const std::string invoice = post(invoice_draft(1000)).header.id;
  // Not taxable, but with a rate: the charge has no tax, and the rate is still stored and read
  // back.
  const FreightChargeInput input{Money(5000), freight_ledger, false, Rate(1800)};
  ASSERT_TRUE(insert_freight_charge(conn, invoice, input, *compute_freight_charge(conn, input, false)));
  EXPECT_EQ(ok("get_voucher_freight_charge", {{"voucherId", invoice}}),
            (json{{"amount_paise", 5000}, {"ledger_id", freight_ledger}, {"taxable", false},
                  {"gst_rate_basis_points", 1800}, {"sac_code", "9965"}}));
  // A voucher without freight answers null and not an error.
  EXPECT_TRUE(ok("get_voucher_freight_charge", {{"voucherId", post(invoice_draft(1)).header.id}}).is_null());
  // An absent charge is a successful no-op, so callers need not test for freight before the call.
  // The row count below stays at one.
  EXPECT_TRUE(insert_freight_charge(conn, invoice, {}, std::nullopt));
  EXPECT_EQ(count("SELECT COUNT(*) FROM voucher_charges"), 1);
}

}  // namespace
}  // namespace korva::testing
