// Audit & Integrity and Company Transfer against a real korva: the check on
// sound books and on a planted unbalanced voucher (which the dashboard's
// Action Center reports too), the audit trail with its entity filter, and
// a company package exported and downloaded byte for byte, or asked for a
// company first when none is open.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startKorva } from './support/korva.mjs';
import { launchBrowser, openPage } from './support/browser.mjs';
import { login, ok, openScreen, until } from './support/flows.mjs';
import { installation, openShell } from './shell.setup.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const region = (page, name) => page.getByRole('region', { name, exact: true });

// A posted journal of 100.00 Dr against 90.00 Cr, written behind the core's back.
async function plantUnbalancedVoucher(korva, companyId) {
  const ledgers = await ok(korva, 'list_ledgers', { companyId, filter: {} });
  const id = (name) => ledgers.find((l) => l.name === name).id;
  const sql =
    `INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date, status, created_at, updated_at)` +
    ` VALUES ('bad-v', '${companyId}', 'fy', 'JOURNAL', 'JV/BAD/1', '2025-06-01', 'POSTED', 'x', 'x');` +
    ` INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise, credit_paise) VALUES` +
    ` ('bad-e1', 'bad-v', '${id('Cash')}', 10000, 0), ('bad-e2', 'bad-v', '${id('Sales')}', 0, 9000);`;
  execFileSync('sqlite3', [join(korva.data, 'companies', `${companyId}.db`), sql]);
}

test('audit and integrity: a clean check, the audit trail, and a planted fault on the screen and the dashboard', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva);
    const { page, context } = await openShell(browser, korva);
    await openScreen(page, 'Audit & Integrity');
    const check = region(page, 'Data Integrity Check');
    // The button reads "Checking..." and stays disabled while the scan runs.
    let release;
    const held = new Promise((r) => (release = r));
    await page.route('**/ipc/data_integrity_check', async (route) => {
      await held;
      await route.continue();
    });
    await check.getByRole('button', { name: 'Run Check' }).click();
    assert.equal(await check.getByRole('button', { name: 'Checking...' }).isDisabled(), true);
    release();
    await check.getByText('SQLite integrity_check: ok').waitFor();
    await check.getByRole('cell', { name: 'No issues found.' }).waitFor();
    assert.equal(await check.getByRole('button', { name: 'Run Check' }).isEnabled(), true);

    // The company's creation is in its trail; the filter narrows the rows to one entity type.
    const log = region(page, 'Audit / Edit Log');
    await until(async () => (await log.getByRole('row').count()) > 1);
    // Each row names who made it: the owner who created the company.
    assert.deepEqual(await log.getByRole('columnheader').allTextContents(), ['When', 'User', 'Entity', 'Action', 'Summary']);
    assert.ok((await log.locator('tbody tr td:nth-child(2)').allTextContents()).includes('asha@example.in'));
    const types = await log.getByLabel('Entity type').locator('option').allTextContents();
    assert.equal(types[0], 'All');
    assert.deepEqual(types.slice(1), [...types.slice(1)].sort());
    // The core filters: the rows change once its page answers.
    await log.getByLabel('Entity type').selectOption(types[1]);
    await until(async () => {
      const shown = await log.locator('tbody tr td:nth-child(3)').allTextContents();
      return shown.length > 0 && shown.every((t) => t === types[1]);
    });

    await plantUnbalancedVoucher(korva, company.id);
    await check.getByRole('button', { name: 'Run Check' }).click();
    const finding = check.getByRole('row').filter({ hasText: 'JV/BAD/1' });
    await finding.getByText('Posted voucher is unbalanced (Dr 10000 vs Cr 9000)').waitFor();
    assert.equal(await finding.getByText('HIGH', { exact: true }).getAttribute('class'), 'badge');

    await openScreen(page, 'Dashboard');
    const item = region(page, 'Action Center').getByRole('listitem').filter({ hasText: 'Important: 1 data integrity issue found' });
    await item.waitFor();
    await item.getByRole('button', { name: 'Review' }).click();
    await region(page, 'Data Integrity Check').getByRole('button', { name: 'Run Check' }).waitFor();
    await context.close();
  } finally {
    await korva.stop();
  }
});

test('company transfer: the package downloads under the company name, byte for byte', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva, { companyName: 'A&B Traders Pvt. Ltd.' });
    const { page, context } = await openShell(browser, korva);
    await openScreen(page, 'Company Export / Import');
    const card = region(page, 'Export Company');
    await card.getByText('Exports "A&B Traders Pvt. Ltd." to a downloadable .korvabackup file.').waitFor();
    const downloading = page.waitForEvent('download');
    await card.getByRole('button', { name: 'Export & Download' }).click();
    const download = await downloading;
    assert.equal(download.suggestedFilename(), 'A_B_Traders_Pvt_Ltd_.korvabackup');
    const saved = readFileSync(await download.path());
    const onDisk = readFileSync(join(korva.data, 'exports', `${company.id}.korvabackup`));
    assert.equal(Buffer.compare(saved, onDisk), 0);
    const schema = execFileSync('sqlite3', [join(korva.data, 'exports', `${company.id}.korvabackup`), 'SELECT schema_version FROM export_manifest'])
      .toString()
      .trim();
    await card.getByText(`Exported A&B Traders Pvt. Ltd. (${Math.round(onDisk.length / 1024)} KB, schema v${schema}).`).waitFor();
    await context.close();
  } finally {
    await korva.stop();
  }
});

// A user with no company yet reaches the page from the company selector.
test('company transfer without a company: the export card asks for one', async () => {
  const korva = await startKorva();
  try {
    await installation(korva);
    await ok(korva, 'create_user', { fullName: 'Ravi Kumar', email: 'ravi@example.in', phone: '9876500000', role: 'ACCOUNTANT', password: 'secret123' });
    await ok(korva, 'logout', {});
    const { page, context } = await openPage(browser);
    await page.goto(korva.url);
    await login(page, 'ravi@example.in', 'secret123');
    await page.getByText('No Companies Found').waitFor();
    await page.locator('.selector-empty').getByRole('button', { name: 'Import Company' }).click();
    const card = region(page, 'Export Company');
    await card.getByText('Select a company first.').waitFor();
    assert.equal(await card.getByRole('button', { name: 'Export & Download' }).count(), 0);
    await context.close();
  } finally {
    await korva.stop();
  }
});
