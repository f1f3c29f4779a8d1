// What the user types is what is booked, against a real korva, by keyboard:
// a cell entered by Enter has its text selected, so digits typed replace the
// default "1" or "0" instead of joining it; a new invoice starts without the
// last one's freight, and an emptied freight amount is no freight; the
// freight section stays open while its amount is typed; a contra asks where
// the money leaves before where it goes, warns before cash goes below zero,
// and its list names both accounts; Ctrl+A in a field selects its text.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { TODAY, createLedger, focused, ok, pick, row } from './support/flows.mjs';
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
