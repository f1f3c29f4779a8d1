// The bulk voucher import against a real korva, as a new user works: the
// template downloaded, a file validated (nothing posted) and imported, and a
// file naming an unknown ledger refused row by row.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { TODAY, createLedger, ok, openScreen } from './support/flows.mjs';
import { installation, openShell } from './shell.setup.mjs';

const HEADER = 'voucher_type,voucher_number,date,party,reference,place_of_supply,item,qty,rate,discount,ledger,debit,credit,narration';
const receipt = (ledger) =>
  `${HEADER}\nRECEIPT,RCT-1,2025-06-02,,RCT-1,,,,,,HDFC Bank,10000.00,,Payment received\nRECEIPT,RCT-1,2025-06-02,,RCT-1,,,,,,${ledger},,10000.00,\n`;
const csvFile = (name, text) => ({ name, mimeType: 'text/csv', buffer: Buffer.from(text, 'utf8') });

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

test('voucher import: template, validation, import with the result card, and refused rows', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva);
    const companyId = company.id;
    await createLedger(korva, companyId, 'HDFC Bank', 'Bank Accounts');
    await createLedger(korva, companyId, 'Shree Traders', 'Sundry Debtors');
    const { page, problems } = await openShell(browser, korva, { beforeGoto: (s) => s.context.clock.setFixedTime(TODAY) });
    await openScreen(page, 'Bulk Voucher Import');
    await page.getByRole('heading', { name: 'Data Management › Import Vouchers' }).waitFor();
    const validate = page.getByRole('button', { name: 'Validate' });
    const importNow = page.getByRole('button', { name: 'Import', exact: true });
    assert.equal(await validate.isDisabled(), true);
    assert.equal(await importNow.isDisabled(), true);

    const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Download Template' }).click()]);
    assert.equal(download.suggestedFilename(), 'voucher_import_template.csv');
    assert.equal(readFileSync(await download.path(), 'utf8'), await ok(korva, 'get_voucher_import_template', {}));

    const receipts = () => ok(korva, 'get_day_book', { companyId, fromDate: '2025-04-01', toDate: '2026-03-31', voucherType: 'RECEIPT' });
    await page.getByLabel('File (CSV)').setInputFiles(csvFile('receipts.csv', receipt('Shree Traders')));
    await page.getByText('receipts.csv', { exact: true }).waitFor();
    await validate.click();
    await page.getByRole('heading', { name: 'Validation Result (not imported)' }).waitFor();
    await page.getByText('1 vouchers created').waitFor();
    assert.deepEqual(await receipts(), []);

    await importNow.click();
    await page.getByRole('heading', { name: 'Import Result' }).waitFor();
    await page.getByText('1 vouchers created').waitFor();
    const posted = await receipts();
    assert.equal(posted.length, 1, JSON.stringify(posted));
    assert.equal(posted[0].debit_paise + posted[0].credit_paise > 0, true);

    // An unknown ledger: the row is named, nothing is posted.
    await page.getByLabel('File (CSV)').setInputFiles(csvFile('unknown.csv', receipt('Nobody Known').replaceAll('RCT-1', 'RCT-2')));
    await importNow.click();
    await page.getByText(/^[1-9]\d* errors$/).waitFor();
    const errors = page.getByRole('table', { name: 'Row errors' });
    await errors.getByText('Nobody Known').first().waitFor();
    await page.getByText('0 vouchers created').waitFor();
    assert.equal((await receipts()).length, 1);
    assert.deepEqual(problems, []);
  } finally {
    await korva.stop();
  }
});
