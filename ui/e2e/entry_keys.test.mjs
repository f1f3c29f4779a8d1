// What the user types is what is booked, against a real korva, by keyboard:
// a cell entered by Enter has its text selected, so digits typed replace the
// default "1" or "0" instead of joining it; a new invoice starts without the
// last one's freight, and an emptied freight amount is no freight; the
// freight section stays open while its amount is typed; a contra asks where
// the money leaves before where it goes, warns before cash goes below zero,
// and its list names both accounts; Ctrl+A in a field selects its text. A
// Tab through a box chooses nothing: only what the user picked is posted,
// and an Enter pressed before a picker's answer waits for it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { TODAY, createLedger, focused, ok, pick, retype, row, until } from './support/flows.mjs';
import { salesBooks } from './support/books.mjs';
import { installation, openShell, toVoucherList } from './shell.setup.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const selection = (locator) => locator.evaluate((el) => [el.value, el.selectionStart, el.selectionEnd]);

test('digits typed into a line replace its default, and an invoice carries no freight of the last one', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva);
    const companyId = company.id;
    await salesBooks(korva, companyId, {
      customer: { state: 'Maharashtra' },
      item: { track_inventory: true, opening_qty_milli: 100_000, opening_rate_paise: 50_000 },
    });
    await createLedger(korva, companyId, 'Freight Outward', 'Indirect Expenses');
    const { page, problems } = await openShell(browser, korva, { beforeGoto: (s) => s.context.clock.setFixedTime(TODAY) });

    await page.keyboard.press('F8');
    await focused(page.getByRole('combobox', { name: 'Customer' }));
    await pick(page, 'shree', page.getByRole('combobox', { name: 'Item 1' }));
    const quantity = page.getByLabel('Quantity 1');
    await pick(page, 'steel', quantity);
    // The item chosen with Enter, the quantity's "1" is selected: typing 2 gives 2, not 12.
    assert.deepEqual(await selection(quantity), ['1', 0, 1]);
    await page.keyboard.type('2');
    assert.equal(await quantity.inputValue(), '2');
    await page.keyboard.press('Enter');
    const rate = page.getByLabel('Rate 1');
    await focused(rate);
    // And the rate's "0": 1,350 is 1,350, not a refused "01,350".
    assert.deepEqual(await selection(rate), ['0', 0, 1]);
    await page.keyboard.type('1,350');
    assert.equal(await rate.inputValue(), '1,350');

    // ---- the freight section stays open while its amount is typed ----
    const summary = page.getByText('Freight / Other Charges', { exact: true });
    const section = page.locator('details').filter({ has: summary });
    await summary.focus();
    await page.keyboard.press('Enter');
    await page.keyboard.press('Tab');
    const freight = section.getByLabel('Amount');
    await focused(freight);
    for (const typed of ['0', '0.5', '2,500']) {
      await page.keyboard.press('Control+a');
      for (const key of typed) {
        await page.keyboard.type(key);
        assert.equal(await section.evaluate((d) => d.open), true, `open after typing ${key} of ${typed}`);
      }
      assert.equal(await freight.inputValue(), typed);
    }
    await page.keyboard.press('Tab');
    await pick(page, 'freight');
    // 2 x 1,350 and 2,500 of freight, with 18% on the goods.
    await page.getByLabel('Totals').getByText('Grand Total ₹5,686.00', { exact: true }).waitFor();
    await page.keyboard.press('Control+Enter');
    await page.getByText('Sales Invoice SAL/25-26/00001 saved', { exact: true }).waitFor();
    const [first] = await ok(korva, 'list_sales_invoices', { companyId });
    assert.equal((await ok(korva, 'get_voucher_freight_charge', { companyId, voucherId: first.id })).amount_paise, 250_000);

    // ---- the next invoice starts from its defaults: no freight ----
    await focused(page.getByRole('combobox', { name: 'Customer' }));
    assert.equal(await section.evaluate((d) => d.open), false);
    assert.equal(await freight.inputValue(), '0');
    await pick(page, 'shree', page.getByRole('combobox', { name: 'Item 1' }));
    await pick(page, 'steel', quantity);
    await page.keyboard.press('Enter');
    await focused(rate);
    await page.keyboard.type('4,200');
    await page.getByLabel('Totals').getByText('Grand Total ₹4,956.00', { exact: true }).waitFor();
    await page.keyboard.press('Control+Enter');
    await page.getByText('Sales Invoice SAL/25-26/00002 saved', { exact: true }).waitFor();

    // ---- an emptied freight amount is no freight, not an error ----
    await focused(page.getByRole('combobox', { name: 'Customer' }));
    await pick(page, 'shree', page.getByRole('combobox', { name: 'Item 1' }));
    await pick(page, 'steel', quantity);
    await page.keyboard.press('Enter');
    await page.keyboard.type('100');
    await summary.focus();
    await page.keyboard.press('Enter');
    await page.keyboard.press('Tab');
    await focused(freight);
    await page.keyboard.press('Backspace');
    assert.equal(await freight.inputValue(), '');
    await page.keyboard.press('Control+Enter');
    await page.getByText('Sales Invoice SAL/25-26/00003 saved', { exact: true }).waitFor();

    const invoices = await ok(korva, 'list_sales_invoices', { companyId });
    const byNumber = Object.fromEntries(invoices.map((v) => [v.voucher_number, v]));
    assert.deepEqual(
      ['SAL/25-26/00001', 'SAL/25-26/00002', 'SAL/25-26/00003'].map((n) => byNumber[n].grand_total_paise),
      [568_600, 495_600, 11_800],
    );
    for (const n of ['SAL/25-26/00002', 'SAL/25-26/00003'])
      assert.equal(await ok(korva, 'get_voucher_freight_charge', { companyId, voucherId: byNumber[n].id }), null, n);
    assert.deepEqual(problems, []);
  } finally {
    await korva.stop();
  }
});

test('a contra asks where the money leaves first, warns before cash goes below zero, and lists both accounts', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva);
    const companyId = company.id;
    await createLedger(korva, companyId, 'HDFC Bank', 'Bank Accounts');
    const { page, problems } = await openShell(browser, korva, { beforeGoto: (s) => s.context.clock.setFixedTime(TODAY) });

    await page.keyboard.press('F4');
    const from = page.getByRole('combobox', { name: 'Transfer From (Cash/Bank)' });
    const to = page.getByRole('combobox', { name: 'Transfer To (Cash/Bank)' });
    await focused(from);
    assert.deepEqual(await page.getByRole('form').getByRole('combobox').evaluateAll((boxes) => boxes.map((b) => b.getAttribute('aria-label'))), [
      'Transfer From (Cash/Bank)',
      'Transfer To (Cash/Bank)',
    ]);
    await pick(page, 'cash', to);
    const amount = page.getByLabel('Amount (₹) *');
    await pick(page, 'hdfc', amount);
    await page.keyboard.type('20,000');
    // Ctrl+A in the amount selects it, as in any field; it posts nothing.
    await page.keyboard.press('Control+a');
    assert.deepEqual(await selection(amount), ['20,000', 0, 6]);
    assert.deepEqual(await ok(korva, 'list_simple_vouchers', { companyId, voucherType: 'CONTRA' }), []);

    // The cash in hand holds nothing: the contra asks before it posts.
    await page.keyboard.press('Control+Enter');
    const warning = page.getByRole('alertdialog', { name: 'Cash would go below zero' });
    await warning.getByText('Cash would stand at -₹20,000.00 on 15-06-2025.', { exact: false }).waitFor();
    await focused(warning.getByRole('button', { name: 'Go Back' }));
    await page.keyboard.press('Enter');
    await warning.waitFor({ state: 'detached' });
    assert.deepEqual(await ok(korva, 'list_simple_vouchers', { companyId, voucherType: 'CONTRA' }), []);

    await page.keyboard.press('Control+Enter');
    await warning.waitFor();
    await page.keyboard.press('Tab');
    await focused(warning.getByRole('button', { name: 'Post Anyway' }));
    await page.keyboard.press('Enter');
    await page.getByText('Contra CTR/25-26/00001 saved', { exact: true }).waitFor();
    const [contra] = await ok(korva, 'list_simple_vouchers', { companyId, voucherType: 'CONTRA' });
    const posted = await ok(korva, 'get_simple_voucher', { companyId, id: contra.id });
    assert.deepEqual(
      posted.entries.map((e) => [e.ledger_name, e.debit_paise, e.credit_paise]),
      [['HDFC Bank', 2_000_000, 0], ['Cash', 0, 2_000_000]],
    );

    // Back from the bank to cash: no warning.
    await focused(from);
    await pick(page, 'hdfc', to);
    await pick(page, 'cash', amount);
    await page.keyboard.type('5,000');
    await page.keyboard.press('Control+Enter');
    await page.getByText('Contra CTR/25-26/00002 saved', { exact: true }).waitFor();

    await toVoucherList(page, 'Transactions › Contra');
    const headings = await page.getByRole('columnheader').allTextContents();
    assert.deepEqual(headings.slice(0, 5), ['Voucher No', 'Date', 'From', 'To', 'Amount']);
    for (const [number, source, target] of [['CTR/25-26/00001', 'Cash', 'HDFC Bank'], ['CTR/25-26/00002', 'HDFC Bank', 'Cash']]) {
      const cells = await row(page, number).getByRole('cell').allTextContents();
      assert.deepEqual(cells.slice(2, 4), [source, target], number);
    }
    assert.deepEqual(problems, []);
  } finally {
    await korva.stop();
  }
});

// Presses Tab until `target` holds the focus, as a user tabs past every box
// on the way; fails when it never does.
async function tabTo(page, target, most = 30) {
  for (let i = 0; i < most; i += 1) {
    if (await target.evaluate((el) => el === document.activeElement)) return;
    await page.keyboard.press('Tab');
  }
  assert.fail(`Tab never reached ${await target.evaluate((el) => el.outerHTML.slice(0, 120))}`);
}

const entriesOf = (voucher) => voucher.entries.map((e) => [e.ledger_name, e.debit_paise, e.credit_paise]).sort((a, b) => a[0].localeCompare(b[0]));

// A Tab through a picker took its first option: a Tab past an empty line put
// the first item on the invoice at ₹0, past the freight ledger booked the
// freight to the bank, past a journal's second ledger filled the bank.
test('a Tab through every empty box books nothing the user did not choose: a sales invoice, a purchase and a journal', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva);
    const companyId = company.id;
    const { item } = await salesBooks(korva, companyId, {
      customer: { state: 'Maharashtra' },
      item: { track_inventory: true, opening_qty_milli: 100_000, opening_rate_paise: 50_000 },
    });
    // The bank is the first ledger any ledger picker offers.
    await createLedger(korva, companyId, 'Canara Bank', 'Bank Accounts');
    await createLedger(korva, companyId, 'Freight Outward', 'Indirect Expenses');
    await createLedger(korva, companyId, 'Transport Payable', 'Current Liabilities');
    const groups = await ok(korva, 'list_account_groups', { companyId });
    await ok(korva, 'create_ledger', {
      companyId,
      input: { name: 'Karnataka Spices', group_id: groups.find((g) => g.name === 'Sundry Creditors').id, party_type: 'SUPPLIER', state: 'Karnataka',
        opening_balance_paise: 0, opening_balance_type: 'CREDIT', gst_registered: false },
    });
    const { page, problems } = await openShell(browser, korva, { beforeGoto: (s) => s.context.clock.setFixedTime(TODAY) });
    const alert = page.locator('.voucher-entry [role="alert"]');

    // ---- a sales invoice: one line, Tab past the second and past the freight ledger ----
    await page.keyboard.press('F8');
    await focused(page.getByRole('combobox', { name: 'Customer' }));
    await pick(page, 'shree', page.getByRole('combobox', { name: 'Item 1' }));
    await pick(page, 'steel', page.getByLabel('Quantity 1'));
    await page.keyboard.type('2');
    await page.keyboard.press('Enter');
    await focused(page.getByLabel('Rate 1'));
    await page.keyboard.type('1,000');
    await page.keyboard.press('Enter');
    await focused(page.getByLabel('Discount 1'));
    await page.keyboard.press('Enter');
    const item2 = page.getByRole('combobox', { name: 'Item 2' });
    await focused(item2);
    const freightSummary = page.getByText('Freight / Other Charges', { exact: true });
    await tabTo(page, freightSummary);
    assert.equal(await item2.inputValue(), '');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Tab');
    await focused(page.getByLabel('Amount', { exact: true }));
    await page.keyboard.type('500');
    const freightLedger = page.getByRole('combobox', { name: 'Freight ledger' });
    await tabTo(page, freightLedger);
    const narration = page.getByLabel('Narration');
    await tabTo(page, narration);
    assert.equal(await freightLedger.inputValue(), '');
    // 2 x ₹1,000 at 18 %, and ₹500 of freight: the one line's figures.
    await page.getByLabel('Totals').getByText('Grand Total ₹2,860.00', { exact: true }).waitFor();
    await page.keyboard.press('Control+Enter');
    await alert.getByText('Select a Shipping / Freight ledger').waitFor();
    assert.deepEqual(await ok(korva, 'list_sales_invoices', { companyId }), []);
    await freightLedger.focus();
    await pick(page, 'freight');
    await page.keyboard.press('Control+Enter');
    await page.getByText('Sales Invoice SAL/25-26/00001 saved', { exact: true }).waitFor();
    const [sale] = await ok(korva, 'list_sales_invoices', { companyId });
    const posted = await ok(korva, 'get_sales_invoice', { companyId, id: sale.id });
    assert.deepEqual(posted.inventory_lines.map((l) => [l.item_id, l.quantity_scaled, l.rate_paise]), [[item.id, 2000, 100_000]]);
    // The company names no state: the core books IGST.
    assert.deepEqual(entriesOf(posted), [['Freight Outward', 0, 50_000], ['Output IGST', 0, 36_000], ['Sales', 0, 200_000], ['Shree Traders', 286_000, 0]]);

    // ---- a purchase: Tab past its empty second line ----
    await page.keyboard.press('F9');
    await focused(page.getByRole('combobox', { name: 'Supplier' }));
    await pick(page, 'karna', page.getByRole('combobox', { name: 'Item 1' }));
    await pick(page, 'steel', page.getByLabel('Quantity 1'));
    await page.keyboard.type('3');
    await page.keyboard.press('Enter');
    await focused(page.getByLabel('Rate 1'));
    await page.keyboard.type('400');
    await page.keyboard.press('Enter');
    await focused(page.getByLabel('Discount 1'));
    await page.keyboard.press('Enter');
    await focused(page.getByRole('combobox', { name: 'Item 2' }));
    await tabTo(page, narration);
    const supplierNumber = page.getByLabel('Supplier Inv No *');
    const supplierDate = page.getByLabel('Supplier Inv Date *');
    // The supplier's date starts at the voucher's.
    assert.equal(await supplierDate.inputValue(), '15-06-2025');
    await supplierNumber.fill('KS-1');
    await supplierDate.fill('10-06-2025');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Control+Enter');
    await page.getByText('Purchase Voucher PUR/25-26/00001 saved', { exact: true }).waitFor();
    const [purchase] = await ok(korva, 'list_purchase_invoices', { companyId });
    const bought = await ok(korva, 'get_purchase_invoice', { companyId, id: purchase.id });
    assert.deepEqual(bought.inventory_lines.map((l) => [l.item_id, l.quantity_scaled, l.rate_paise]), [[item.id, 3000, 40_000]]);
    assert.deepEqual([bought.reference_number, bought.reference_date], ['KS-1', '2025-06-10']);
    // The next purchase does not carry the last supplier's date.
    await focused(supplierNumber);
    assert.equal(await supplierDate.inputValue(), '15-06-2025');
    await page.keyboard.press('Escape');
    await page.getByRole('heading', { name: 'Transactions › Purchase' }).waitFor();

    // ---- a journal: Tab past the second line's ledger ----
    await page.keyboard.press('F7');
    const ledgers = page.getByRole('combobox', { name: 'Ledger' });
    await focused(ledgers.nth(0));
    await pick(page, 'freight');
    const amounts = page.getByLabel('Amount', { exact: true });
    await tabTo(page, amounts.nth(0));
    await page.keyboard.type('750');
    await tabTo(page, ledgers.nth(1));
    await tabTo(page, amounts.nth(1));
    await page.keyboard.type('750');
    assert.equal(await ledgers.nth(1).inputValue(), '');
    await page.getByLabel('Side').nth(1).selectOption('CR');
    await page.keyboard.press('Control+Enter');
    await page.getByText('Select a ledger').waitFor();
    assert.deepEqual(await ok(korva, 'list_simple_vouchers', { companyId, voucherType: 'JOURNAL' }), []);
    await ledgers.nth(1).focus();
    await pick(page, 'transport');
    await page.keyboard.press('Control+Enter');
    await page.getByText('Journal JRN/25-26/00001 saved', { exact: true }).waitFor();
    const [journal] = await ok(korva, 'list_simple_vouchers', { companyId, voucherType: 'JOURNAL' });
    assert.deepEqual(entriesOf(await ok(korva, 'get_simple_voucher', { companyId, id: journal.id })), [['Freight Outward', 75_000, 0], ['Transport Payable', 0, 75_000]]);
    assert.deepEqual(problems, []);
  } finally {
    await korva.stop();
  }
});

// On a busy machine the item list arrived after the user's Enter, which was
// lost: the focus stayed behind and no item was taken.
test('an Enter pressed before the picker has its answer waits for it and takes its first match', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva);
    const companyId = company.id;
    await salesBooks(korva, companyId);
    const { page, problems } = await openShell(browser, korva, { beforeGoto: (s) => s.context.clock.setFixedTime(TODAY) });
    // The items' first page and any search of them are held back.
    const held = [];
    let holding = true;
    await page.route('**/ipc/list_items_page', (route) => void (holding ? held.push(route) : route.continue()));
    await page.keyboard.press('F8');
    await focused(page.getByRole('combobox', { name: 'Customer' }));
    const item = page.getByRole('combobox', { name: 'Item 1' });
    await pick(page, 'shree', item);
    await page.keyboard.type('rods');
    await page.keyboard.press('Enter');
    await until(async () => held.length > 0);
    await page.getByRole('listbox', { name: 'Item 1' }).getByText('Searching…').waitFor();
    assert.equal(await item.evaluate((el) => el === document.activeElement), true);
    assert.equal(await item.inputValue(), 'rods');
    holding = false;
    for (const route of held.splice(0)) await route.continue();
    await focused(page.getByLabel('Quantity 1'));
    assert.equal(await item.inputValue(), 'Steel Rods');

    // What matches nothing stays in the box with "No matches" after the Enter.
    await page.getByRole('combobox', { name: 'Item 1' }).focus();
    await retype(page, 'copper');
    await page.keyboard.press('Enter');
    await page.getByRole('listbox', { name: 'Item 1' }).getByText('No matches').waitFor();
    assert.equal(await item.evaluate((el) => el === document.activeElement), true);
    assert.deepEqual(problems, []);
  } finally {
    await korva.stop();
  }
});
