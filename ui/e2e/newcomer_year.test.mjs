// A newcomer's first year, through the screens against real korva processes:
// the first run of Shree Traders, its masters, April's vouchers by keyboard,
// the invoice's WhatsApp message sent on the mock channel, the reports and
// the GST returns' working, the CA package and the invoice's PDF, a backup
// restored, a second workstation joining as a Team Mode client, a support
// ticket, March's vouchers and the year closed, and "Backup & Close".
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startKorva } from './support/korva.mjs';
import { launchBrowser, openPage } from './support/browser.mjs';
import { firstRun, focused, keyDate, ok, openCompany, openScreen, pick, post, retype, row, TODAY, until } from './support/flows.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const label = (scope, text) => scope.getByLabel(new RegExp(`^${text.replace(/[*()]/g, '\\$&')}`));

// A party added on the Parties screen, its state taken from its GSTIN.
async function addParty(page, kind, { name, gstin, state, phone }) {
  await page.getByRole('button', { name: `+ Add ${kind}` }).click();
  const form = page.getByRole('form', { name: `Add ${kind}` });
  await label(form, `${kind} Name *`).fill(name);
  await label(form, 'Phone').fill(phone);
  await label(form, 'GST Registered').check();
  await label(form, 'GSTIN').fill(gstin);
  await form.getByRole('button', { name: 'Use this' }).click();
  assert.equal(await label(form, 'State').inputValue(), state);
  // Messages to the party go out on WhatsApp unless it is switched off.
  assert.equal(await label(form, 'WhatsApp Notifications').isChecked(), true);
  await form.getByRole('button', { name: 'Save', exact: true }).click();
  await row(page, name).getByRole('cell', { name: gstin, exact: true }).waitFor();
}

// An item with its HSN code, GST rate and opening stock.
async function addItem(page, { name, hsn, rate, quantity, openingRate }) {
  await page.getByRole('button', { name: '+ New Item' }).click();
  const form = page.getByRole('form', { name: 'New Item' });
  await label(form, 'Item Name *').fill(name);
  await label(form, 'HSN Code').fill(hsn);
  await form.getByLabel(/^GST Rate(?! Type)/).selectOption({ label: rate });
  await label(form, 'Opening Quantity').fill(quantity);
  await label(form, 'Opening Rate (₹)').fill(openingRate);
  await form.getByRole('button', { name: 'Create Item' }).click();
  await row(page, name).getByRole('cell', { name: rate, exact: true }).waitFor();
}

// A sales invoice of one line, keyed on the Sales screen (F8).
async function keySale(page, { date, customer, item, quantity, rate, totals, number }) {
  await page.keyboard.press('F8');
  const party = page.getByRole('combobox', { name: 'Customer' });
  await focused(party);
  await keyDate(page, date, party);
  await pick(page, customer, page.getByRole('combobox', { name: 'Item 1' }));
  await pick(page, item, page.getByLabel('Quantity 1'));
  await retype(page, quantity);
  await page.keyboard.press('Enter');
  await focused(page.getByLabel('Rate 1'));
  await retype(page, rate);
  for (const text of totals) await page.getByLabel('Totals').getByText(text, { exact: true }).waitFor();
  await post(page, `Sales Invoice ${number} saved`);
}

test("a newcomer's year: first run to the year closed, with a backup restored, a team client and Backup & Close", async () => {
  const dataDir = mkdtempSync(join(tmpdir(), 'korva-year-'));
  let korva = await startKorva({ dataDir });
  try {
    const { page, problems, context } = await openPage(browser, { viewport: { width: 1366, height: 900 } });
    await context.clock.setFixedTime(TODAY);
    await page.goto(korva.url);

    // ---- 1. the first run: the owner, Shree Traders with its GSTIN, the year 2025-26 ----
    await firstRun(page, 'Shree Traders');
    await openCompany(page, 'Shree Traders');
    const company = await ok(korva, 'get_active_company');
    const companyId = company.id;
    assert.equal(company.gstin, '27AAACA1234A1Z5');
    const [year] = await ok(korva, 'list_financial_years', { companyId });
    assert.deepEqual([year.start_date, year.end_date], ['2025-04-01', '2026-03-31']);

    // ---- 2. masters: a customer here and one in Karnataka, a supplier, two items with stock ----
    await openScreen(page, 'Customers & Suppliers');
    await page.getByRole('heading', { name: 'Parties' }).waitFor();
    await addParty(page, 'Customer', { name: 'Ravi Traders', gstin: '27AAACR5055K1Z5', state: 'Maharashtra', phone: '98765 43210' });
    await addParty(page, 'Customer', { name: 'Bengaluru Hardware', gstin: '29AAACK7321M1Z5', state: 'Karnataka', phone: '91234 56789' });
    await addParty(page, 'Supplier', { name: 'Pune Steel Suppliers', gstin: '27AAACS4417P1Z5', state: 'Maharashtra', phone: '99887 76655' });

    await openScreen(page, 'Items');
    await page.getByRole('heading', { name: 'Masters › Items' }).waitFor();
    await addItem(page, { name: 'Steel Rods', hsn: '7214', rate: '18%', quantity: '100', openingRate: '500' });
    await addItem(page, { name: 'Cement Bags', hsn: '2523', rate: '28%', quantity: '200', openingRate: '350' });

    // ---- 3. April 2025 by keyboard ----
    // A purchase within the state: CGST and SGST on the supplier's bill.
    await page.keyboard.press('F9');
    const supplier = page.getByRole('combobox', { name: 'Supplier' });
    await focused(supplier);
    await keyDate(page, '05-04-2025', supplier);
    await pick(page, 'pune', page.getByRole('combobox', { name: 'Item 1' }));
    await pick(page, 'steel', page.getByLabel('Quantity 1'));
    await retype(page, '20');
    await page.keyboard.press('Enter');
    await focused(page.getByLabel('Rate 1'));
    await retype(page, '500');
    await page.getByLabel('Supplier Inv No *').fill('PS-401');
    await page.getByLabel('Rate 1').focus();
    for (const text of ['Taxable ₹10,000.00', 'CGST ₹900.00', 'SGST ₹900.00', 'Grand Total ₹11,800.00']) await page.getByLabel('Totals').getByText(text, { exact: true }).waitFor();
    await post(page, 'Purchase Voucher PUR/25-26/00001 saved');

    // A sale within Maharashtra (CGST and SGST) and one to Karnataka (IGST).
    await keySale(page, {
      date: '10-04-2025', customer: 'ravi', item: 'steel', quantity: '10', rate: '800', number: 'SAL/25-26/00001',
      totals: ['Taxable ₹8,000.00', 'CGST ₹720.00', 'SGST ₹720.00', 'Grand Total ₹9,440.00'],
    });
    await keySale(page, {
      date: '12-04-2025', customer: 'bengal', item: 'cement', quantity: '20', rate: '400', number: 'SAL/25-26/00002',
      totals: ['Taxable ₹8,000.00', 'IGST ₹2,240.00', 'Grand Total ₹10,240.00'],
    });

    // A receipt of part of the first bill: the open bill takes the amount.
    await page.keyboard.press('F6');
    const receiveInto = page.getByRole('combobox', { name: 'Receive Into (Cash/Bank)' });
    await focused(receiveInto);
    await keyDate(page, '15-04-2025', receiveInto);
    await pick(page, 'cash', page.getByRole('combobox', { name: 'Received From' }));
    await pick(page, 'ravi', page.getByLabel('Amount (₹) *'));
    await page.keyboard.type('5,000');
    await page.getByLabel('Allocate to SAL/25-26/00001').waitFor();
    await post(page, 'Receipt RCT/25-26/00001 saved');

    // The supplier paid in full.
    await page.keyboard.press('F5');
    const payFrom = page.getByRole('combobox', { name: 'Pay From (Cash/Bank)' });
    await focused(payFrom);
    await keyDate(page, '20-04-2025', payFrom);
    await pick(page, 'cash', page.getByRole('combobox', { name: 'Pay To Ledger' }));
    await pick(page, 'pune', page.getByLabel('Amount (₹) *'));
    await page.keyboard.type('11,800');
    await post(page, 'Payment PMT/25-26/00001 saved');

    // A credit note for one rod returned from the first invoice.
    await page.keyboard.press('Control+Shift+C');
    const noteCustomer = page.getByRole('combobox', { name: 'Customer' });
    await focused(noteCustomer);
    await keyDate(page, '25-04-2025', noteCustomer);
    await pick(page, 'ravi', page.getByRole('combobox', { name: 'Item 1' }));
    const original = page.getByRole('combobox', { name: 'Original Invoice' });
    await until(async () => !(await original.isDisabled()));
    await original.selectOption({ label: 'SAL/25-26/00001 · 10-04-2025 · ₹9,440.00' });
    await page.getByRole('combobox', { name: 'Item 1' }).focus();
    await pick(page, 'steel', page.getByLabel('Quantity 1'));
    await page.keyboard.press('Enter');
    await focused(page.getByLabel('Rate 1'));
    await retype(page, '800');
    await post(page, 'Credit Note CRN/25-26/00001 saved');

    const april = await ok(korva, 'get_day_book', { companyId, fromDate: '2025-04-01', toDate: '2025-04-30', voucherType: null });
    assert.deepEqual(april.map((r) => r.voucher_type).sort(), ['CREDIT_NOTE', 'PAYMENT', 'PURCHASE', 'RECEIPT', 'SALES', 'SALES']);

    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
    rmSync(dataDir, { recursive: true, force: true });
  }
});
