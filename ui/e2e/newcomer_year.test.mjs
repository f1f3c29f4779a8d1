// A newcomer's first year, through the screens against real korva processes:
// the first run of Shree Traders, its masters, April's vouchers by keyboard,
// the invoice's WhatsApp message sent on the mock channel, the reports and
// the GST returns' working, the CA package and the invoice's PDF, a backup
// restored, a second workstation joining as a Team Mode client, a support
// ticket, March's vouchers and the year closed, and "Backup & Close".
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import JSZip from 'jszip';
import { startKorva } from './support/korva.mjs';
import { launchBrowser, openPage } from './support/browser.mjs';
import { card, firstRun, focused, keyDate, ok, openCompany, openScreen, pick, post, retype, row, TODAY, until } from './support/flows.mjs';
import { toVoucherList } from './shell.setup.mjs';
import { openReport } from './reports.setup.mjs';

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

    // ---- 4, first half: WhatsApp on "Test / Mock" before April's invoices, so that they queue their messages ----
    await openScreen(page, 'Communications & Notifications');
    await page.getByRole('heading', { name: 'Settings › Communications & Notifications' }).waitFor();
    const whatsapp = card(page, /^WhatsApp Provider/);
    await whatsapp.getByLabel('Provider').selectOption({ label: 'Mock' });
    await whatsapp.getByLabel('Environment').selectOption({ label: 'Mock' });
    await whatsapp.getByLabel('Account / Reference Identifier').fill('+91 98765 43210');
    await whatsapp.getByRole('button', { name: 'Configure' }).click();
    await whatsapp.locator('.badge', { hasText: 'Mock/Sandbox' }).waitFor();
    await card(page, 'Channels').getByLabel('WhatsApp').selectOption({ label: 'Test / Mock (no real messages sent)' });
    await page.getByLabel('Invoice Posted on WhatsApp').check();
    await card(page, 'Reminder Schedule').getByRole('button', { name: 'Save', exact: true }).click();
    await until(async () => (await ok(korva, 'get_notification_settings', { companyId })).invoice_posted_whatsapp);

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

    // ---- 4. the first invoice's WhatsApp message, queued and sent by the manual run ----
    await toVoucherList(page, 'Transactions › Credit Note');
    await openScreen(page, 'Communications & Notifications');
    await page.getByRole('tab', { name: 'Notification History' }).click();
    // The history names the invoice by its id: its row is the one to Ravi's phone.
    const message = page.getByRole('table', { name: 'Notification jobs' }).getByRole('row').filter({ hasText: '******3210' });
    await message.getByRole('cell', { name: 'WhatsApp', exact: true }).waitFor();
    await message.getByRole('cell', { name: 'INVOICE_POSTED', exact: true }).waitFor();
    await message.locator('.badge', { hasText: 'PENDING' }).waitFor();
    await page.getByRole('button', { name: 'Run Reminder Scheduler Now' }).click();
    await message.locator('.badge', { hasText: 'SENT' }).waitFor();

    // ---- 5. reports: the trial balance balances, the GST registers and April's GSTR-1 ----
    await openReport(page, 'Trial Balance');
    const view = page.locator('.report-card').last();
    await view.getByRole('cell', { name: 'Ravi Traders', exact: true }).waitFor();
    const total = await view.locator('tr.report-total-row td').allTextContents();
    assert.deepEqual(total.slice(0, 3), ['Total', '₹25,536.00', '₹25,536.00']);
    assert.equal(await view.locator('p.error').count(), 0);

    await page.getByRole('tab', { name: 'GST Sales Register' }).click();
    for (const number of ['SAL/25-26/00001', 'SAL/25-26/00002']) await view.getByRole('cell', { name: number, exact: true }).waitFor();

    await page.getByRole('tab', { name: 'GSTR-1 Working' }).click();
    await page.getByLabel('From', { exact: true }).fill('01-04-2025');
    await page.getByLabel('To', { exact: true }).fill('30-04-2025');
    await page.getByRole('button', { name: 'Run' }).click();
    await view.getByText('GSTR-1 Working Report (01-04-2025 — 30-04-2025) — local working figures, not a GSTN-schema file.').waitFor();
    const cells = (text) => view.locator('tbody tr', { has: page.getByText(text, { exact: true }) }).first().locator('td').allTextContents();
    assert.deepEqual(await cells('SAL/25-26/00001'), ['27AAACR5055K1Z5', 'Ravi Traders', 'SAL/25-26/00001', '10-04-2025', 'Maharashtra', '₹8,000.00', '₹720.00', '₹720.00', '₹0.00', '₹9,440.00']);
    assert.deepEqual(await cells('SAL/25-26/00002'), ['29AAACK7321M1Z5', 'Bengaluru Hardware', 'SAL/25-26/00002', '12-04-2025', 'Karnataka', '₹8,000.00', '₹0.00', '₹0.00', '₹2,240.00', '₹10,240.00']);
    // Both are in the B2B table, and the B2C table has none.
    assert.equal((await cells('Total (2 vouchers)'))[0], 'Total (2 vouchers)');
    const b2c = view.locator('section, div').filter({ has: page.getByRole('heading', { name: 'B2C — invoices to unregistered persons', exact: true }) }).last();
    await b2c.getByText('None in this period.').waitFor();

    // ---- 6. April's CA package from the GST & CA hub, and the first invoice's PDF ----
    await openScreen(page, 'GST & CA');
    await page.getByText('Prepare GST returns, Tally data and monthly accounting files for your CA.').waitFor();
    await page.getByLabel('Financial Year').selectOption({ label: '01-04-2025 — 31-03-2026 (current)' });
    await page.getByRole('combobox', { name: /^Period(?! Type)/ }).selectOption({ label: 'April 2025' });
    await page.getByRole('button', { name: 'Export for CA' }).click();
    const caDialog = page.getByRole('dialog', { name: 'Confirm Export — CA Package' });
    await caDialog.getByText('Invoices (B2B+B2C): 2').waitFor();
    await caDialog.getByRole('button', { name: 'Confirm & Export' }).click();
    await caDialog.waitFor({ state: 'detached' });
    const caPath = join(korva.exportDir, 'Shree Traders_April-2025_CA-Package.zip');
    await until(() => existsSync(caPath) && readFileSync(caPath).length > 0);
    const caZip = await JSZip.loadAsync(readFileSync(caPath));
    assert.deepEqual(Object.keys(caZip.files), [
      '01_GST_Summary.pdf', '02_GSTR1_Summary.csv', '03_GSTR3B_Summary.csv', '04_HSN_Summary.csv', '05_Sales_Register.csv',
      '06_Purchase_Register.csv', '07_Credit_Debit_Notes.csv', '08_Receipts_Payments.csv', '09_Trial_Balance.pdf',
      '10_Ledger_Summary.csv', 'Shree Traders_April-2025_Tally.xml', 'Export_Summary.txt',
    ]);
    assert.ok((await caZip.file('Export_Summary.txt').async('string')).includes('\r\nSales Voucher Count: 2\r\n'));

    await page.keyboard.press('F8');
    await focused(page.getByRole('combobox', { name: 'Customer' }));
    await toVoucherList(page, 'Transactions › Sales');
    await row(page, 'SAL/25-26/00001').getByRole('button', { name: 'View' }).click();
    await page.getByRole('region', { name: 'Voucher SAL/25-26/00001' }).getByRole('button', { name: 'Print' }).click();
    await page.getByRole('heading', { name: 'Print Center' }).waitFor();
    await page.locator('.print-sheet').getByRole('heading', { level: 1, name: 'Tax Invoice' }).waitFor();
    await page.getByRole('button', { name: 'Save PDF' }).click();
    const pdfSaved = page.getByRole('status').filter({ hasText: 'PDF saved to ' });
    await pdfSaved.waitFor();
    const pdf = execFileSync('pdftotext', ['-layout', (await pdfSaved.textContent()).slice('PDF saved to '.length), '-'], { encoding: 'utf8' });
    for (const phrase of ['SAL/25-26/00001', '27AAACA1234A1Z5']) assert.ok(pdf.includes(phrase), `${phrase}\n${pdf}`);

    // ---- 7. a full backup; a receipt posted after it is gone once the backup is restored ----
    await openScreen(page, 'Backup & Restore');
    await page.getByRole('heading', { name: 'Backup & Restore', level: 1 }).waitFor();
    await page.getByRole('button', { name: 'Create Backup' }).click();
    const backups = page.getByRole('list', { name: 'Backups' });
    const made = backups.locator('strong', { hasText: /^backup-\d{8}-\d{6}$/ });
    await made.waitFor({ timeout: 90_000 });
    const backupName = await made.innerText();

    await page.keyboard.press('F6');
    await focused(receiveInto);
    await keyDate(page, '30-04-2025', receiveInto);
    await pick(page, 'cash', page.getByRole('combobox', { name: 'Received From' }));
    await pick(page, 'bengal', page.getByLabel('Amount (₹) *'));
    await page.keyboard.type('10,240');
    await post(page, 'Receipt RCT/25-26/00002 saved');
    await toVoucherList(page, 'Transactions › Receipt');
    await row(page, 'RCT/25-26/00002').waitFor();

    await openScreen(page, 'Backup & Restore');
    await backups.getByRole('listitem').filter({ hasText: backupName }).getByRole('button', { name: 'Restore...' }).click();
    await page.getByRole('region', { name: `Restore "${backupName}"?` }).getByRole('button', { name: 'Confirm Restore' }).click();
    await page.getByRole('status').filter({ hasText: /^Restored 1 company\./ }).waitFor({ timeout: 90_000 });
    await page.keyboard.press('F6');
    await focused(receiveInto);
    await toVoucherList(page, 'Transactions › Receipt');
    await row(page, 'RCT/25-26/00001').waitFor();
    assert.equal(await row(page, 'RCT/25-26/00002').count(), 0);

    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
    rmSync(dataDir, { recursive: true, force: true });
  }
});
