// Voucher entry as a newcomer meets it, against a real korva: payment and
// receipt ask for the cash or bank ledger first, then the party; a typed name
// that matches nothing stays with an error beside it; a refused voucher shows
// every field's error at once with the first one focused; the screen's own
// F-key starts a new voucher from its list; the line grid's boxes and
// headings stand apart at 1024 and 1366 pixels; a credit note takes its
// original invoice from the customer's invoices and rounds to the rupee.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { TODAY, focused, until, ok } from './support/flows.mjs';
import { installation, openShell, toVoucherList } from './shell.setup.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

async function ledger(korva, companyId, name, group) {
  const groups = await ok(korva, 'list_account_groups', { companyId });
  return ok(korva, 'create_ledger', {
    companyId,
    input: { name, group_id: groups.find((g) => g.name === group).id, party_type: 'NONE', opening_balance_paise: 0, opening_balance_type: 'DEBIT', gst_registered: false },
  });
}

const pickerNames = (page) => page.getByRole('form').getByRole('combobox').evaluateAll((boxes) => boxes.map((b) => b.getAttribute('aria-label')));

test('payment and receipt ask alike, keep an unmatched name, show every error at once and start anew on their F-key', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva);
    const companyId = company.id;
    await ledger(korva, companyId, 'HDFC Bank', 'Bank Accounts');
    await ledger(korva, companyId, 'Office Rent', 'Indirect Expenses');
    const { page, problems } = await openShell(browser, korva, { beforeGoto: (s) => s.context.clock.setFixedTime(TODAY) });

    await page.keyboard.press('F5');
    const payFrom = page.getByRole('combobox', { name: 'Pay From (Cash/Bank)' });
    const payTo = page.getByRole('combobox', { name: 'Pay To Ledger' });
    await focused(payFrom);
    assert.deepEqual(await pickerNames(page), ['Pay From (Cash/Bank)', 'Pay To Ledger']);

    // A name that matches nothing stays in the box: Enter says there is no
    // match and stays; left, the box keeps it, with the reason beside it.
    await page.keyboard.type('Kotak');
    await page.keyboard.press('Enter');
    await page.getByRole('listbox', { name: 'Pay From (Cash/Bank)' }).getByText('No matches').waitFor();
    assert.equal(await payFrom.evaluate((el) => el === document.activeElement), true);
    await page.keyboard.press('Tab');
    await focused(payTo);
    const unmatched = page.getByText('Nothing matches "Kotak" — choose one from the list');
    await unmatched.waitFor();
    assert.equal(await payFrom.inputValue(), 'Kotak');
    assert.equal(await payFrom.getAttribute('aria-invalid'), 'true');

    // Posting now names both missing ledgers and a bad amount at once; the first takes the focus.
    await page.getByLabel('Amount (₹) *').fill('12,34');
    await payTo.focus();
    await page.keyboard.press('Control+Enter');
    const fieldError = (name) => page.getByRole('group', { name }).locator('.error').allTextContents();
    await until(async () => (await fieldError('Pay To Ledger *')).includes('Select a ledger'));
    assert.ok((await fieldError('Pay From (Cash/Bank) *')).includes('Select a ledger'));
    await page.getByText('Amount must be a valid amount, e.g. 1,25,000 or 1250.50').waitFor();
    await focused(payFrom);

    await payFrom.fill('HDFC Bank');
    await page.keyboard.press('Enter');
    await focused(payTo);
    await page.keyboard.type('office');
    await page.keyboard.press('Enter');
    const amount = page.getByRole('textbox', { name: /^Amount \(₹\) \*/ });
    await focused(amount);
    await page.keyboard.type('1,25,000');
    await page.keyboard.press('Control+Enter');
    await page.getByText('Payment PMT/25-26/00001 saved').waitFor();
    const [payment] = await ok(korva, 'list_simple_vouchers', { companyId, voucherType: 'PAYMENT' });
    assert.equal(payment.total_paise, 12_500_000);

    // On the list, F5 starts the next payment.
    await toVoucherList(page, 'Transactions › Payment');
    await page.keyboard.press('F5');
    await focused(page.getByRole('combobox', { name: 'Pay From (Cash/Bank)' }));
    await toVoucherList(page, 'Transactions › Payment');

    // A receipt asks in the same order.
    await page.keyboard.press('F6');
    await focused(page.getByRole('combobox', { name: 'Receive Into (Cash/Bank)' }));
    assert.deepEqual(await pickerNames(page), ['Receive Into (Cash/Bank)', 'Received From']);
    await toVoucherList(page, 'Transactions › Receipt');
    await page.keyboard.press('F6');
    await focused(page.getByRole('combobox', { name: 'Receive Into (Cash/Bank)' }));

    assert.deepEqual(problems, []);
  } finally {
    await korva.stop();
  }
});

// Every pair of the first line's boxes, and of the headings, overlaps by no
// more than half a pixel; no box spills out of its cell; every heading fits.
function gridOverlaps() {
  const grid = document.querySelector('table.line-grid');
  const rect = (el) => el.getBoundingClientRect();
  const overlap = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5 && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5;
  const found = [];
  const pairs = (els, what) => {
    for (let i = 0; i < els.length; i++)
      for (let j = i + 1; j < els.length; j++) if (overlap(rect(els[i]), rect(els[j]))) found.push(`${what} ${i} and ${j}`);
  };
  const line = grid.querySelector('tbody tr:has(input[aria-label="Item 1"])');
  const boxes = [...line.querySelectorAll(':is(input, select, button)')];
  if (boxes.length < 6) found.push(`only ${boxes.length} boxes on the first line`);
  pairs(boxes, 'boxes');
  for (const box of boxes) {
    const cell = rect(box.closest('td'));
    const r = rect(box);
    if (r.left < cell.left - 0.5 || r.right > cell.right + 0.5) found.push(`${box.getAttribute('aria-label') ?? box.tagName} spills out of its cell`);
  }
  const heads = [...grid.querySelectorAll('thead th')];
  pairs(heads, 'headings');
  for (const th of heads) if (th.scrollWidth > th.clientWidth + 1) found.push(`heading ${th.textContent} does not fit`);
  const form = rect(grid.closest('form') ?? grid.parentElement);
  if (rect(grid).right > form.right + 0.5) found.push('the grid is wider than its form');
  return found;
}

for (const width of [1024, 1366]) {
  test(`the line grid's boxes and headings stand apart at ${width} px`, async () => {
    const korva = await startKorva();
    try {
      await installation(korva);
      const { page, problems } = await openShell(browser, korva, { viewport: { width, height: 768 }, beforeGoto: (s) => s.context.clock.setFixedTime(TODAY) });
      await page.keyboard.press('F8');
      await focused(page.getByRole('combobox', { name: 'Customer' }));
      await page.locator('table.line-grid tbody tr').first().waitFor();
      assert.deepEqual(await page.evaluate(gridOverlaps), []);
      assert.deepEqual(problems, []);
    } finally {
      await korva.stop();
    }
  });
}

test("a credit note picks its original invoice from the customer's invoices and rounds to the rupee", async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva);
    const companyId = company.id;
    const [year] = await ok(korva, 'list_financial_years', { companyId });
    const groups = await ok(korva, 'list_account_groups', { companyId });
    const customer = (name) =>
      ok(korva, 'create_ledger', {
        companyId,
        input: { name, group_id: groups.find((g) => g.name === 'Sundry Debtors').id, party_type: 'CUSTOMER', opening_balance_paise: 0, opening_balance_type: 'DEBIT',
          gst_registered: false, state: 'Maharashtra' },
      });
    const mehta = await customer('Mehta Stores');
    const other = await customer('Other Mart');
    const [unit] = await ok(korva, 'list_units_of_measure', { companyId });
    const rod = await ok(korva, 'create_item', {
      companyId,
      input: { name: 'Steel Rod', hsn_sac: '7214', unit_id: unit.id, gst_rate_type: 'TAXABLE', gst_rate_basis_points: 1800, track_inventory: true,
        opening_qty_milli: 10000, opening_rate_paise: 10000 },
    });
    const sell = (party, date) =>
      ok(korva, 'create_sales_invoice', {
        companyId,
        voucherNumberOverride: null,
        input: { financial_year_id: year.id, voucher_date: date, customer_ledger_id: party.id, place_of_supply: 'Maharashtra', status: 'POSTED',
          lines: [{ item_id: rod.id, quantity_scaled: 1000, rate_paise: 24998 }] },
      });
    await sell(other, '2025-06-01');
    const mehtas = await sell(mehta, '2025-06-03');

    const { page, problems } = await openShell(browser, korva, { beforeGoto: (s) => s.context.clock.setFixedTime(TODAY) });
    await page.keyboard.press('Control+Shift+C');
    const party = page.getByRole('combobox', { name: 'Customer' });
    await focused(party);
    const original = page.getByRole('combobox', { name: 'Original Invoice' });
    assert.equal(await original.isDisabled(), true);
    await page.keyboard.type('mehta');
    await page.keyboard.press('Enter');
    await until(async () => !(await original.isDisabled()));
    // Only the customer's own invoices are offered.
    await original.focus();
    const offered = page.getByRole('listbox', { name: 'Original Invoice' }).getByRole('option');
    await until(async () => (await offered.count()) > 0);
    assert.deepEqual(await offered.allTextContents(), [`${mehtas.voucher_number} · 03-06-2025 · ₹295.00`]);
    await offered.first().click();
    assert.equal(await page.getByRole('textbox', { name: 'Original Invoice Ref' }).inputValue(), mehtas.voucher_number);
    assert.equal(await page.getByRole('textbox', { name: 'Original Invoice Date' }).inputValue(), '03-06-2025');

    // 249.98 and 18% is 294.98: owed as 295.00, as the invoice was.
    const item = page.getByRole('combobox', { name: 'Item 1' });
    await item.focus();
    await page.keyboard.type('steel');
    await page.keyboard.press('Enter');
    await focused(page.getByLabel('Quantity 1'));
    await page.getByLabel('Rate 1').fill('249.98');
    const totals = page.getByLabel('Totals');
    for (const text of ['Round Off ₹0.02', 'Grand Total ₹295.00']) await totals.getByText(text, { exact: true }).waitFor();
    await page.keyboard.press('Control+Enter');
    await page.getByText('Credit Note CRN/25-26/00001 saved').waitFor();
    const [note] = await ok(korva, 'list_notes', { companyId, voucherType: 'CREDIT_NOTE' });
    assert.equal(note.total_paise, 29500);
    const stored = await ok(korva, 'get_note', { companyId, id: note.id });
    assert.deepEqual([stored.reference_number, stored.reference_date], [mehtas.voucher_number, '2025-06-03']);
    assert.deepEqual(problems, []);
  } finally {
    await korva.stop();
  }
});
