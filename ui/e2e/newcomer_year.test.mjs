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
import { copyDataFolder, freePort, startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { card, clickOption, firstRun, focused, keyDate, label, login, ok, open, openCompany, openScreen, OWNER, pick, post, retype, row, until } from './support/flows.mjs';
import { exitCode, requestClose, toVoucherList } from './shell.setup.mjs';
import { openReport } from './reports.setup.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// A party added on the Parties screen, its state filled from its GSTIN.
async function addParty(page, kind, { name, gstin, state, phone }) {
  await page.getByRole('button', { name: `+ Add ${kind}` }).click();
  const form = page.getByRole('form', { name: `Add ${kind}` });
  await label(form, `${kind} Name *`).fill(name);
  await label(form, 'Phone').fill(phone);
  await label(form, 'GST Registered').check();
  await label(form, 'GSTIN').fill(gstin);
  // The GSTIN fills the blank State.
  await form.getByText(`State detected from GSTIN: ${state}`).waitFor();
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

// Types into the focused picker and takes the first match once one is
// offered (in Team Mode the list comes from the server a moment later).
async function pickOffered(page, text, next) {
  await page.keyboard.type(text);
  await page.getByRole('option', { name: new RegExp(text, 'i') }).first().waitFor();
  await page.keyboard.press('Enter');
  await focused(next);
}

// A sales invoice of one line, keyed on the Sales screen (F8, unless it is open).
async function keySale(page, { date, customer, item, quantity, rate, totals, number }) {
  const party = page.getByRole('combobox', { name: 'Customer' });
  if (await party.isVisible()) await party.focus();
  else await page.keyboard.press('F8');
  await focused(party);
  await keyDate(page, date, party);
  await pickOffered(page, customer, page.getByRole('combobox', { name: 'Item 1' }));
  await pickOffered(page, item, page.getByLabel('Quantity 1'));
  await retype(page, quantity);
  await page.keyboard.press('Enter');
  await focused(page.getByLabel('Rate 1'));
  await retype(page, rate);
  for (const text of totals) await page.getByLabel('Totals').getByText(text, { exact: true }).waitFor();
  await post(page, `Sales Invoice ${number} saved`);
}

// A receipt (F6) or a payment (F5) in cash, keyed; `allocate` sets it against bills.
const CASH_VOUCHERS = { F6: ['Receive Into (Cash/Bank)', 'Received From'], F5: ['Pay From (Cash/Bank)', 'Pay To Ledger'] };
// `belowZero` is the warning a payment that overdraws the cash must be posted past.
async function keyCashVoucher(page, key, { date, party, amount, saved, allocate, belowZero }) {
  const [cashLabel, partyLabel] = CASH_VOUCHERS[key];
  await page.keyboard.press(key);
  const cash = page.getByRole('combobox', { name: cashLabel });
  await focused(cash);
  await keyDate(page, date, cash);
  await pickOffered(page, 'cash', page.getByRole('combobox', { name: partyLabel }));
  await pickOffered(page, party, page.getByLabel('Amount (₹) *'));
  await page.keyboard.type(amount);
  await allocate?.();
  if (belowZero) {
    await page.keyboard.press('Control+Enter');
    const warning = page.getByRole('alertdialog', { name: 'Cash would go below zero' });
    await warning.getByText(belowZero, { exact: false }).waitFor();
    await page.keyboard.press('Tab');
    await focused(warning.getByRole('button', { name: 'Post Anyway' }));
    await page.keyboard.press('Enter');
    await page.getByText(saved, { exact: true }).waitFor();
    return;
  }
  await post(page, saved);
}

// A page on `korva` with the owner signed in and the company open.
async function signedIn(korva) {
  const session = await open(browser, korva);
  await login(session.page, OWNER.email, OWNER.password);
  await openCompany(session.page, 'Shree Traders');
  return session;
}

// The sign-in that a voucher screen in Team Mode asks for before its first request.
async function signInToServer(page) {
  const dialog = page.getByRole('dialog', { name: 'Sign in to the Team Server' });
  await dialog.getByLabel('Username').fill(OWNER.email);
  await dialog.getByLabel('Password').fill(OWNER.password);
  await dialog.getByRole('button', { name: 'Sign In' }).click();
  await dialog.waitFor({ state: 'detached' });
}

async function openTeamBlock(page) {
  await openScreen(page, 'Settings Center');
  await page.getByRole('navigation', { name: 'Settings categories' }).getByRole('button', { name: 'Application' }).click();
  await page.getByRole('region', { name: 'Team / LAN Data' }).waitFor();
}

async function setReportDate(page, label, ddmmyyyy) {
  const input = page.getByLabel(label, { exact: true });
  await input.fill(ddmmyyyy);
  await input.press('Tab');
  await page.getByRole('button', { name: 'Run' }).click();
  await page.locator('.reports-context').getByText(`As of ${ddmmyyyy}`, { exact: false }).waitFor();
}

// The trial balance's rows as shown: ledger, debit, credit.
async function balances(page) {
  const rows = page.locator('.report-card').last().locator('tbody tr:not(.report-total-row)');
  await rows.first().waitFor();
  return (await rows.evaluateAll((trs) => trs.map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent)))).map(([name, , debit, credit]) => [name, debit, credit]);
}

test("a newcomer's year: first run to the year closed, with a backup restored, a team client and Backup & Close", async () => {
  const dataDir = mkdtempSync(join(tmpdir(), 'korva-year-'));
  const clientDir = `${dataDir}-client`;
  let korva = await startKorva({ dataDir });
  let client;
  try {
    const { page, problems, context } = await open(browser, korva);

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
    // The owner brought the stock in as capital (100 × ₹500 + 200 × ₹350), so
    // the books open balanced with it.
    const groups = await ok(korva, 'list_account_groups', { companyId });
    await ok(korva, 'create_ledger', {
      companyId,
      input: { name: 'Capital', group_id: groups.find((g) => g.name === 'Capital Account').id, opening_balance_paise: 12_000_000, opening_balance_type: 'CREDIT' },
    });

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

    // A receipt that settles part of the first bill.
    await keyCashVoucher(page, 'F6', {
      date: '15-04-2025', party: 'ravi', amount: '5,000', saved: 'Receipt RCT/25-26/00001 saved',
      // The open bill is offered with what is outstanding on it; the amount is set against it.
      allocate: async () => {
        await page.getByText('Outstanding ₹9,440.00', { exact: false }).waitFor();
        await page.getByLabel('Allocate to SAL/25-26/00001').focus();
        await page.keyboard.type('5,000');
      },
    });
    const ravi = (await ok(korva, 'list_ledgers', { companyId, filter: {} })).find((l) => l.name === 'Ravi Traders');
    const [bill] = await ok(korva, 'get_outstanding_bills_for_party', { companyId, partyLedgerId: ravi.id });
    assert.deepEqual([bill.bill_reference, bill.outstanding_paise], ['SAL/25-26/00001', 444_000]);

    // The supplier paid in full, from more cash than the books hold: the
    // screen says so before it posts, and the owner posts it anyway.
    await keyCashVoucher(page, 'F5', {
      date: '20-04-2025', party: 'pune', amount: '11,800', saved: 'Payment PMT/25-26/00001 saved',
      belowZero: 'Cash would stand at -₹6,800.00 on 20-04-2025.',
    });

    // A credit note for one rod returned from the first invoice.
    await page.keyboard.press('Control+Shift+C');
    const noteCustomer = page.getByRole('combobox', { name: 'Customer' });
    await focused(noteCustomer);
    await keyDate(page, '25-04-2025', noteCustomer);
    await pick(page, 'ravi', page.getByRole('combobox', { name: 'Item 1' }));
    const original = page.getByRole('combobox', { name: 'Original Invoice' });
    await until(async () => !(await original.isDisabled()));
    await clickOption(page, original, 'SAL/25-26/00001 · 10-04-2025 · ₹9,440.00');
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
    // The opening stock's row balances the capital.
    assert.deepEqual(total.slice(0, 3), ['Total', '₹1,45,536.00', '₹1,45,536.00']);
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

    await keyCashVoucher(page, 'F6', { date: '30-04-2025', party: 'bengal', amount: '10,240', saved: 'Receipt RCT/25-26/00002 saved' });
    await toVoucherList(page, 'Transactions › Receipt');
    await row(page, 'RCT/25-26/00002').waitFor();

    await openScreen(page, 'Backup & Restore');
    await backups.getByRole('listitem').filter({ hasText: backupName }).getByRole('button', { name: 'Restore...' }).click();
    await page.getByRole('region', { name: `Restore "${backupName}"?` }).getByRole('button', { name: 'Confirm Restore' }).click();
    // The restore signs everybody out; the sign-in page says what happened.
    await page.getByRole('status').filter({ hasText: /^Restored 1 company\./ }).waitFor({ timeout: 90_000 });
    await login(page, OWNER.email, OWNER.password);
    await page.getByText('Business overview for This Month').waitFor();
    // The shell listens for its keys once drawn anew: F6 again until it opens the form.
    const receiveInto = page.getByRole('combobox', { name: 'Receive Into (Cash/Bank)' });
    await until(async () => (await receiveInto.count()) > 0 || (await page.keyboard.press('F6'), false));
    await focused(receiveInto);
    await toVoucherList(page, 'Transactions › Receipt');
    await row(page, 'RCT/25-26/00001').waitFor();
    assert.equal(await row(page, 'RCT/25-26/00002').count(), 0);

    assert.deepEqual(problems, []);
    await context.close();

    // ---- 8. Team Mode: a second workstation from a copy of the books joins as a client ----
    await korva.stop();
    copyDataFolder(dataDir, clientDir);
    korva = await startKorva({ dataDir });
    client = await startKorva({ dataDir: clientDir });

    // The first becomes the Team Server from Settings › Application.
    const office = await signedIn(korva);
    await openTeamBlock(office.page);
    const serverBlock = office.page.getByRole('region', { name: 'Team / LAN Data' });
    await serverBlock.getByLabel('Mode').selectOption('TEAM');
    await serverBlock.getByLabel('Server role').selectOption({ label: 'Team Server' });
    await serverBlock.getByLabel('Port').fill(String(await freePort()));
    await serverBlock.getByRole('button', { name: 'Start Team Server' }).click();
    // The section stays, with the message; the address is the server's own.
    await serverBlock.getByText(/^Team Server running at /).waitFor();
    const address = office.page.getByRole('region', { name: 'Team / LAN Data' }).getByLabel('Team Server Address');
    await until(async () => /^http:\/\/127\.0\.0\.1:\d+$/.test(await address.inputValue()));
    const endpoint = await address.inputValue();
    assert.equal(await ok(korva, 'get_team_server_endpoint'), endpoint);

    // The second tests the server's address, saves it, and is connected.
    const counter = await signedIn(client);
    await openTeamBlock(counter.page);
    const clientBlock = counter.page.getByRole('region', { name: 'Team / LAN Data' });
    await clientBlock.getByLabel('Mode').selectOption('TEAM');
    await clientBlock.getByLabel('Team Server Address').fill(endpoint);
    await clientBlock.getByRole('button', { name: 'Test Connection' }).click();
    await clientBlock.getByText('Connected to Shree Traders.').waitFor();
    // The save reloads the page under its new policy; it opens the company and the section again.
    const reloaded = counter.page.waitForEvent('load');
    await clientBlock.getByRole('button', { name: 'Save Team Settings' }).click();
    await reloaded;
    await counter.page.getByRole('region', { name: 'Team / LAN Data' }).getByText('Team settings saved.').waitFor();
    await counter.page.getByText('Team Mode · Connected').waitFor();

    // A sales invoice posted through the server, after its sign-in.
    await counter.page.keyboard.press('F8');
    await signInToServer(counter.page);
    await keySale(counter.page, {
      date: '28-04-2025', customer: 'ravi', item: 'steel', quantity: '2', rate: '800', number: 'SAL/25-26/00003',
      totals: ['Taxable ₹1,600.00', 'CGST ₹144.00', 'SGST ₹144.00', 'Grand Total ₹1,888.00'],
    });
    assert.deepEqual(counter.problems, []);
    await counter.context.close();

    // The server's day book lists it.
    await openScreen(office.page, 'Day Book');
    await office.page.locator('.reports-header h1', { hasText: 'Day Book' }).waitFor();
    await row(office.page, 'SAL/25-26/00003').getByRole('cell', { name: 'Ravi Traders', exact: true }).waitFor();
    const teamSale = (await ok(korva, 'list_sales_invoices', { companyId })).find((v) => v.voucher_number === 'SAL/25-26/00003');
    assert.equal(teamSale.grand_total_paise, 188_800);
    assert.equal((await ok(client, 'list_sales_invoices', { companyId })).some((v) => v.voucher_number === 'SAL/25-26/00003'), false);

    // ---- 9. a support ticket, listed under My Tickets ----
    const desk = office.page;
    await openScreen(desk, 'Help & Support');
    const report = desk.getByRole('form', { name: 'Report an Issue' });
    await report.getByLabel('Issue Category *').selectOption('Reports');
    await report.getByLabel('Subject *').fill('GSTR-1 question');
    await report.getByLabel('Description *').fill('How do I file the April return from the working?');
    await report.getByRole('button', { name: 'Submit' }).click();
    const submitted = desk.getByRole('region', { name: 'Ticket Submitted' });
    const ticketId = await submitted.locator('strong').innerText();
    assert.match(ticketId, /^KORVA-\d{6}-00001$/);
    await submitted.getByRole('button', { name: 'View My Tickets' }).click();
    const ticket = desk.getByRole('table', { name: 'My Tickets' }).getByRole('row').filter({ hasText: ticketId });
    await ticket.getByText('GSTR-1 question').waitFor();
    await ticket.getByText('Pending Submission').waitFor();

    // ---- 10. March 2026, the year-end summary, 2025-26 closed and 2026-27 begun ----
    // The server's own workstation posts to its own books, with no sign-in to its server.
    await desk.keyboard.press('F8');
    await keySale(desk, {
      date: '10-03-2026', customer: 'bengal', item: 'steel', quantity: '5', rate: '900', number: 'SAL/25-26/00004',
      totals: ['Taxable ₹4,500.00', 'IGST ₹810.00', 'Grand Total ₹5,310.00'],
    });
    await keyCashVoucher(desk, 'F6', { date: '25-03-2026', party: 'bengal', amount: '10,240', saved: 'Receipt RCT/25-26/00002 saved' });
    await toVoucherList(desk, 'Transactions › Receipt');

    // The year-end figures before the close, to compare the new year's opening with.
    await openReport(desk, 'Trial Balance');
    await setReportDate(desk, 'As Of', '31-03-2026');
    // The rows of the earlier date stay until the new ones arrive: March's sale and receipt show in these.
    await row(desk, 'Bengaluru Hardware').getByRole('cell', { name: '₹5,310.00', exact: true }).waitFor();
    const closing = await balances(desk);

    await openScreen(desk, 'Settings Center');
    await desk.getByRole('navigation', { name: 'Settings categories' }).getByRole('button', { name: 'Data & Backup' }).click();
    await desk.getByRole('button', { name: 'Open Financial Year Closing' }).click();
    await desk.getByRole('heading', { name: 'Financial Years — Shree Traders' }).waitFor();
    const fy2526 = desk.getByRole('listitem', { name: '2025-04-01 to 2026-03-31' });
    await fy2526.getByRole('button', { name: 'Year-End Summary' }).click();
    const summary = desk.getByRole('region', { name: 'Year-End Summary' });
    await summary.getByText(/^Trial Balance: ₹[\d,.]+ Dr \/ ₹[\d,.]+ Cr — balanced$/).waitFor();
    await summary.getByText('Draft vouchers: 0 · High-severity integrity issues: 0').waitFor();
    await fy2526.getByRole('button', { name: 'Close Financial Year' }).click();
    await desk.getByRole('button', { name: 'Yes, Close Year' }).click();
    await desk.getByRole('status').filter({ hasText: 'Financial year closed.' }).waitFor();
    assert.match(await fy2526.textContent(), /31-03-2026 · Closed/);
    await desk.getByRole('listitem', { name: '2026-04-01 to 2027-03-31' }).getByText('Current').waitFor();

    // The new year's trial balance opens with the closing balances: every
    // balance sheet ledger as it closed, the opening stock at the year's
    // closing stock (104 rods at ₹500 and 180 bags at ₹350), and the year's
    // whole result in the retained earnings (sales ₹21,300 less purchases
    // ₹10,000 less the ₹5,000 the stock went down from ₹1,20,000).
    await openReport(desk, 'Trial Balance');
    await setReportDate(desk, 'As Of', '01-04-2026');
    const earnings = 'Reserves / Retained Earnings';
    await row(desk, earnings).waitFor();
    const opening = await balances(desk);
    const stock = 'Opening Stock';
    assert.deepEqual(
      opening.filter(([name]) => name !== earnings && name !== stock),
      closing.filter(([name]) => name !== 'Sales' && name !== 'Purchase' && name !== stock),
    );
    assert.deepEqual(closing.find(([name]) => name === stock), [stock, '₹1,20,000.00', '-']);
    assert.deepEqual(opening.find(([name]) => name === stock), [stock, '₹1,15,000.00', '-']);
    assert.deepEqual(opening.find(([name]) => name === earnings), [earnings, '-', '₹6,300.00']);
    const newTotal = await desk.locator('.report-card').last().locator('tr.report-total-row td').allTextContents();
    assert.deepEqual(newTotal.slice(0, 3), ['Total', '₹1,30,934.00', '₹1,30,934.00']);

    // ---- 11. "Backup & Close" ends the program with code 0 ----
    await requestClose(korva);
    const exit = desk.getByRole('alertdialog', { name: 'Exit KORVA ERP' });
    await exit.getByText('Would you like to create a backup before closing?').waitFor();
    await exit.getByRole('button', { name: 'Backup & Close' }).click();
    assert.equal(await exitCode(korva, 60_000), 0);
    assert.deepEqual(office.problems, []);
    await office.context.close();
  } finally {
    await korva.stop();
    await client?.stop();
    rmSync(dataDir, { recursive: true, force: true });
    rmSync(clientDir, { recursive: true, force: true });
  }
});
