// The GST & CA hub against a real korva, as an accountant prepares April
// 2025 for the CA: validate, the GSTR-1 and GSTR-3B exports with their PDF
// summaries, a cancelled save, the Tally package and the CA package, each
// file read back from the export folder, and a month without books.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import JSZip from 'jszip';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { firstRun, ok, open, openCompany, openScreen, until } from './support/flows.mjs';
import { salesBooks } from './support/books.mjs';
import { nextSaveAnswer } from './reports.setup.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const saved = async (korva, name) => {
  const path = join(korva.exportDir, name);
  await until(() => existsSync(path) && readFileSync(path).length > 0);
  return path;
};
// The select's label holds the select, so its name goes on with the choice.
const periodSelect = (page) => page.getByRole('combobox', { name: /^Period(?! Type)/ });
const pdfText = (path) => execFileSync('pdftotext', [path, '-'], { encoding: 'utf8' });

test('an accountant exports April 2025 for the CA', async () => {
  const korva = await startKorva();
  try {
    const { page, problems, context } = await open(browser, korva);
    await firstRun(page, 'Shree Traders');
    await openCompany(page, 'Shree Traders');
    const companyId = (await ok(korva, 'get_active_company')).id;
    const { year, customer, item } = await salesBooks(korva, companyId, { customer: { name: 'Asha "Corner" Stores' } });
    await ok(korva, 'create_sales_invoice', {
      companyId,
      voucherNumberOverride: null,
      input: {
        financial_year_id: year.id, voucher_date: '2025-04-10', customer_ledger_id: customer.id, place_of_supply: 'Maharashtra', status: 'POSTED',
        lines: [{ item_id: item.id, quantity_scaled: 1000, rate_paise: 10_000_000 }],
      },
    });

    await openScreen(page, 'GST & CA');
    await page.getByText('Prepare GST returns, Tally data and monthly accounting files for your CA.').waitFor();
    await page.getByLabel('Financial Year').selectOption({ label: '01-04-2025 — 31-03-2026 (current)' });
    assert.equal(await periodSelect(page).locator('option:checked').textContent(), 'June 2025');
    await periodSelect(page).selectOption({ label: 'April 2025' });

    await page.getByRole('button', { name: 'Validate Data' }).click();
    await page.getByRole('heading', { name: 'Validation Summary' }).waitFor();
    await page.getByText(/Vouchers in period: 1 · B2B invoices: 0 · B2C invoices: 1 · Total taxable value: ₹1,00,000.00/).waitFor();

    // GSTR-1: the CSV and its PDF summary.
    await page.getByRole('button', { name: 'Export GSTR-1' }).click();
    await page.getByText('Company: Shree Traders · Period: April 2025').waitFor();
    await page.getByRole('button', { name: 'Confirm & Export' }).click();
    const gstr1Pdf = await saved(korva, 'Shree Traders_GSTR1_April-2025_Summary.pdf');
    const gstr1Csv = readFileSync(join(korva.exportDir, 'Shree Traders_GSTR1_April-2025.csv'));
    assert.notDeepEqual([...gstr1Csv.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
    const gstr1Lines = gstr1Csv.toString('utf8').split('\r\n');
    assert.equal(gstr1Lines[0], '"GSTR-1 Working","2025-04-01 to 2025-04-30"');
    assert.ok(gstr1Lines.some((l) => l.includes('"Asha ""Corner"" Stores"') && l.includes('"₹1,00,000.00"')), gstr1Lines.join('\n'));
    assert.match(pdfText(gstr1Pdf), /GSTR-1 Summary/);
    await page.getByText(/GSTR-1 CSV saved to .* · GSTR-1 PDF summary saved to /).waitFor();
    assert.equal(await page.getByRole('dialog').count(), 0);

    // GSTR-3B likewise.
    await page.getByRole('button', { name: 'Export GSTR-3B' }).click();
    await page.getByRole('button', { name: 'Confirm & Export' }).click();
    const gstr3bPdf = await saved(korva, 'Shree Traders_GSTR3B_April-2025_Summary.pdf');
    const gstr3bCsv = readFileSync(join(korva.exportDir, 'Shree Traders_GSTR3B_April-2025.csv'), 'utf8');
    assert.ok(gstr3bCsv.startsWith('"GSTR-3B Working","2025-04-01 to 2025-04-30"\r\n'));
    assert.ok(gstr3bCsv.includes('"Output CGST (before adjustments)","₹9,000.00"'), gstr3bCsv);
    assert.match(pdfText(gstr3bPdf), /GSTR-3B Summary/);

    // A cancelled save: recorded, and no PDF offered.
    const before = readdirSync(korva.exportDir).length;
    await nextSaveAnswer(korva, 'cancel');
    await page.getByRole('button', { name: 'Export GSTR-1' }).click();
    await page.getByRole('button', { name: 'Confirm & Export' }).click();
    const history = page.getByRole('table', { name: 'Export History' });
    await history.getByRole('cell', { name: 'Cancelled' }).waitFor();
    assert.equal(readdirSync(korva.exportDir).length, before);

    // The Tally package.
    await page.getByRole('button', { name: 'Export to Tally' }).click();
    const tally = page.getByRole('dialog', { name: 'Export to Tally' });
    assert.equal(await tally.getByLabel('From Date').inputValue(), '2025-04-01');
    assert.equal(await tally.getByLabel('To Date').inputValue(), '2025-04-30');
    await tally.getByRole('button', { name: 'Validate' }).click();
    await tally.getByText('Ready to export.').waitFor();
    await tally.getByRole('button', { name: 'Export to Tally' }).click();
    const tallyZip = await JSZip.loadAsync(readFileSync(await saved(korva, 'Shree Traders_Apr-2025_Tally.zip')));
    assert.deepEqual(Object.keys(tallyZip.files), ['01_Masters.xml', '02_Transactions.xml', 'README.txt']);
    const readme = Buffer.from(await tallyZip.file('README.txt').async('uint8array')).toString('utf8');
    assert.ok(readme.startsWith(`${'='.repeat(48)}\r\nTALLY IMPORT PACKAGE\r\n${'='.repeat(48)}\r\n\r\nCompany: Shree Traders\r\n`), readme);
    assert.ok(readme.includes(`\r\n${'-'.repeat(48)}\r\nCONTROL TOTALS\r\n`));
    assert.ok(readme.includes('\r\nSales Vouchers: 1\r\n'));
    assert.ok(readme.endsWith('before filing returns.\r\n\r\n'));
    assert.equal(readme.replaceAll('\r\n', '').includes('\n'), false);
    await page.getByText(/^Tally Package Created · Period: 2025-04-01 to 2025-04-30 · Masters: \d+ · Transactions: 1 · Warnings: \d+ · Saved: /).waitFor();
    await tally.waitFor({ state: 'detached' });

    // The CA package.
    await page.getByRole('button', { name: 'Export for CA' }).click();
    const ca = page.getByRole('dialog', { name: 'Confirm Export — CA Package' });
    await ca.getByText('Invoices (B2B+B2C): 1').waitFor();
    await ca.getByRole('button', { name: 'Confirm & Export' }).click();
    const caZip = await JSZip.loadAsync(readFileSync(await saved(korva, 'Shree Traders_April-2025_CA-Package.zip')));
    assert.deepEqual(Object.keys(caZip.files), [
      '01_GST_Summary.pdf', '02_GSTR1_Summary.csv', '03_GSTR3B_Summary.csv', '04_HSN_Summary.csv', '05_Sales_Register.csv',
      '06_Purchase_Register.csv', '07_Credit_Debit_Notes.csv', '08_Receipts_Payments.csv', '09_Trial_Balance.pdf',
      '10_Ledger_Summary.csv', 'Shree Traders_April-2025_Tally.xml', 'Export_Summary.txt',
    ]);
    const exportSummary = await caZip.file('Export_Summary.txt').async('string');
    assert.ok(exportSummary.startsWith('Company Name: Shree Traders\r\n'));
    assert.ok(exportSummary.includes('\r\nSales Voucher Count: 1\r\n'));
    assert.ok(exportSummary.endsWith('Please verify the accounting and GST data before filing returns.'));
    // The dialog closes once the file is saved, a moment after it is on disk.
    await ca.waitFor({ state: 'detached' });

    // A month without books stops the CA package before any confirmation.
    await periodSelect(page).selectOption({ label: 'May 2025' });
    await page.getByRole('button', { name: 'Export for CA' }).click();
    await page.getByText('No accounting data is available for the selected period.').waitFor();
    assert.equal(await page.getByRole('dialog').count(), 0);

    const rows = await history.locator('tbody tr').evaluateAll((trs) =>
      trs.map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent)).map(([p, type, , count, status]) => [p, type, count, status]),
    );
    assert.deepEqual(rows, [
      ['April 2025', 'CA Package', '1', 'Exported'],
      ['April 2025', 'Tally', '1', 'Exported'],
      ['April 2025', 'GSTR-1', '1', 'Cancelled'],
      ['April 2025', 'GSTR-3B', '0', 'Exported'],
      ['April 2025', 'GSTR-1', '1', 'Exported'],
    ]);
    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});
