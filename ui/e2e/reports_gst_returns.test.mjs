// The reports screen's three GST return tabs against a real korva: the
// workings open on the last complete return month; the GSTR-1 working shows
// its B2B, B2C, notes, HSN and documents tables, the GSTR-3B working its
// tables 3.1, 4 and 6.1, and the validation tab counts the actionable
// issues; each exports its sections as CSV.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { until } from './support/flows.mjs';
import { openReport, openReportsShell, reportBooks } from './reports.setup.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const view = (page) => page.locator('.report-card').last();
const header = (page) => page.locator('.reports-header');

test('the GSTR-1 and GSTR-3B workings and the validation warnings show their results', async () => {
  const korva = await startKorva();
  try {
    const books = await reportBooks(korva);
    const { page, problems, context } = await openReportsShell(browser, korva);

    // The returns open on the last complete month: May, when the books are in June.
    await openReport(page, 'GSTR-1 Working');
    await view(page).getByText('GSTR-1 Working Report (01-05-2025 — 31-05-2025) — local working figures, not a GSTN-schema file.').waitFor();
    assert.equal(await page.getByLabel('From', { exact: true }).inputValue(), '01-05-2025');
    assert.equal(await page.getByLabel('To', { exact: true }).inputValue(), '31-05-2025');
    await page.getByLabel('From', { exact: true }).fill('01-06-2025');
    await page.getByLabel('To', { exact: true }).fill('15-06-2025');
    await page.getByRole('button', { name: 'Run' }).click();
    await view(page).getByText('GSTR-1 Working Report (01-06-2025 — 15-06-2025) — local working figures, not a GSTN-schema file.').waitFor();
    const cells = async (text) => view(page).locator('tbody tr', { has: page.getByText(text, { exact: true }) }).first().locator('td').allTextContents();
    assert.deepEqual(await cells('B2C invoices'), ['B2C invoices', '1 voucher', '₹1,500.00', '₹270.00']);
    for (const heading of ['B2B — invoices to registered persons', 'B2C — invoices to unregistered persons', 'Credit / Debit Notes', 'HSN Summary', 'Documents Issued']) {
      await view(page).getByRole('heading', { name: heading }).waitFor();
    }
    assert.deepEqual(await cells(books.sale.voucher_number), ['-', 'M/s Acme Traders', books.sale.voucher_number, '04-06-2025', 'Maharashtra', '₹1,500.00', '₹0.00', '₹0.00', '₹270.00', '₹1,770.00']);
    assert.deepEqual(await cells('Total (1 voucher)'), ['Total (1 voucher)', '', '', '', '', '₹1,500.00', '₹0.00', '₹0.00', '₹270.00', '₹1,770.00']);
    assert.deepEqual(await cells('Invoices for outward supply'), ['Invoices for outward supply', books.sale.voucher_number, books.sale.voucher_number, '1 voucher']);
    assert.equal((await cells('7214'))[0], '7214');
    await header(page).getByRole('button', { name: 'Export CSV' }).click();
    const path = join(korva.exportDir, 'KORVA_GSTR_1_Working_2025-06-01_to_2025-06-15.csv');
    await until(() => existsSync(path) && readFileSync(path).length > 0);
    const csv = readFileSync(path, 'utf8');
    assert.ok(csv.includes('"B2C invoices","1 voucher","₹1,500.00","₹270.00"'));
    assert.ok(csv.includes('"Invoices for outward supply"'));

    // The chosen period stays when the next return is opened.
    await page.getByRole('tab', { name: 'GSTR-3B Working' }).click();
    await view(page).getByText('GSTR-3B Working (01-06-2025 — 15-06-2025) — prepared from local accounting data only.').waitFor();
    assert.deepEqual(await cells('(a) Outward taxable supplies — invoices'), ['(a) Outward taxable supplies — invoices', '₹1,500.00', '₹270.00', '₹0.00', '₹0.00']);
    assert.deepEqual(await cells('of which inter-state'), ['of which inter-state', '₹1,500.00', '', '', '']);
    assert.deepEqual(await cells('Net output tax'), ['Net output tax', '', '₹270.00', '₹0.00', '₹0.00']);
    assert.deepEqual(await cells('(C) Net ITC available (A) − (B)'), ['(C) Net ITC available (A) − (B)', '₹180.00', '₹0.00', '₹0.00']);
    // IGST 270 payable, IGST credit 180 used, 90 in cash.
    assert.deepEqual(await cells('Integrated Tax'), ['Integrated Tax', '₹270.00', '₹180.00', '₹0.00', '₹0.00', '₹90.00']);

    await page.getByRole('tab', { name: 'GST Validation' }).click();
    await view(page).getByText(/^\d+ issues? found$/).waitFor();
    const severities = await view(page).locator('tbody tr td:first-child').allTextContents();
    const actionable = severities.filter((s) => s !== 'INFO' && s !== 'No issues found in this period.').length;
    assert.equal(await view(page).getByText(/issues? found$/).textContent(), `${actionable} issue${actionable === 1 ? '' : 's'} found`);

    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});
