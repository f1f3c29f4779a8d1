// The reports screen's three GST return tabs against a real korva: the
// GSTR-1 working counts the period's invoices and lists the document series,
// the GSTR-3B working shows its outward and tax lines, and the validation tab
// counts the actionable issues; each exports its sections as CSV.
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

    await openReport(page, 'GSTR-1 Working');
    await view(page).getByText('GSTR-1 Working Report (01-04-2025 — 15-06-2025) — local working figures, not a GSTN-schema file.').waitFor();
    await view(page).getByText(/^B2C invoices: 1 · Taxable ₹1,500\.00 · Tax ₹270\.00$/).waitFor();
    await view(page).getByText(/^HSN\/SAC lines: 1$/).waitFor();
    await view(page).getByText(`SALES: 1 vouchers (${books.sale.voucher_number} – ${books.sale.voucher_number})`).waitFor();
    await header(page).getByRole('button', { name: 'Export CSV' }).click();
    const path = join(korva.exportDir, 'KORVA_GSTR_1_Working_2025-04-01_to_2025-06-15.csv');
    await until(() => existsSync(path) && readFileSync(path).length > 0);
    assert.ok(readFileSync(path, 'utf8').includes('"B2C invoices","1","Rs. 1,500.00","Rs. 270.00"'));

    await page.getByRole('tab', { name: 'GSTR-3B Working' }).click();
    await view(page).getByText('GSTR-3B Working (01-04-2025 — 15-06-2025) — prepared from local accounting data only.').waitFor();
    await view(page).getByText(/^Outward — Intrastate: ₹0\.00 · Interstate: ₹1,500\.00$/).waitFor();
    await view(page).getByText(/^Net Output — CGST ₹0\.00 · SGST ₹0\.00 · IGST ₹270\.00$/).waitFor();
    await view(page).getByText(/^Net Input \(Working\) — CGST ₹0\.00 · SGST ₹0\.00 · IGST ₹180\.00$/).waitFor();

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
