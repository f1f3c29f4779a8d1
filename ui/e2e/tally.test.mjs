// The masters-only Tally import against a real korva, as a new user works:
// found in All Tools and Quick Find, the UTF-16LE sample previewed and
// committed with "Skip existing", a file in another encoding refused before
// anything is sent, and a refused commit shown on the error line.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { openScreen, ok, until } from './support/flows.mjs';
import { installation, openShell } from './shell.setup.mjs';

const sample = join(dirname(fileURLToPath(import.meta.url)), '../../tests/fixtures/tally/all_masters.utf16.xml');
const heading = 'Data Exchange › Import from Tally';

// A row of a preview table by its name; the inner locator is relative to the row.
const row = (table, name) => table.getByRole('row').filter({ has: table.page().getByRole('cell', { name, exact: true }) });

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

test('tally import: preview, commit with Skip existing, a refused encoding and a refused commit', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva);
    const { page } = await openShell(browser, korva);

    await page.getByRole('button', { name: 'All Tools' }).click();
    const card = page.getByRole('button', { name: /Advanced: Import Masters Only \(Tally\)/ });
    await card.getByText('Advanced', { exact: true }).waitFor();
    await card.click();
    await page.getByRole('heading', { name: heading }).waitFor();
    const preview = page.getByRole('button', { name: 'Preview' });
    const commit = page.getByRole('button', { name: '3. Import (Commit)' });
    assert.equal(await preview.isDisabled(), true);
    assert.equal(await commit.isDisabled(), true);

    await page.getByLabel('Tally XML File').setInputFiles(sample);
    await page.getByText('all_masters.utf16.xml').waitFor();
    await preview.click();
    for (const title of ['Groups', 'Units', 'Ledgers', 'Stock Items']) await page.getByRole('table', { name: title }).waitFor();
    const groups = page.getByRole('table', { name: 'Groups' });
    await row(groups, 'Mumbai Debtors').getByText('NEW', { exact: true }).waitFor();
    await row(page.getByRole('table', { name: 'Ledgers' }), 'Mehta & Sons').getByText('NEW', { exact: true }).waitFor();
    await row(page.getByRole('table', { name: 'Units' }), 'Kgs').getByText('NEW', { exact: true }).waitFor();

    await page.getByLabel('Duplicate Strategy').selectOption({ label: 'Skip existing' });
    await commit.click();
    await page.getByText('Created: 1 groups, 1 units, 9 ledgers, 3 items. Skipped: 22.').waitFor();
    await row(groups, 'Mumbai Debtors').getByText('DUPLICATE', { exact: true }).waitFor();
    const ledgers = await ok(korva, 'list_ledgers', { companyId: company.id, filter: {} });
    const cash = ledgers.find((l) => l.name === 'Cash');
    assert.deepEqual([cash.opening_balance_paise, cash.opening_balance_type], [2500000, 'DEBIT']);

    // A second commit under "Create (fail on conflict)" is refused and says
    // why: at the first master the first commit made (the groups every
    // company is seeded with are the company's own, no conflict).
    await page.getByLabel('Duplicate Strategy').selectOption({ label: 'Create (fail on conflict)' });
    await commit.click();
    await page.getByRole('alert').getByText("Group 'Mumbai Debtors' already exists").waitFor();

    // A file that is not UTF-8 or UTF-16 with its mark: refused, nothing to send.
    const sent = [];
    page.on('request', (r) => decodeURIComponent(r.url()).includes('tally_import') && sent.push(r.url()));
    await page.getByLabel('Tally XML File').setInputFiles({
      name: 'masters-1252.xml',
      mimeType: 'text/xml',
      buffer: Buffer.from([0x3c, 0x41, 0x3e, 0x43, 0x61, 0x66, 0xe9, 0x3c, 0x2f, 0x41, 0x3e]),
    });
    await page.getByRole('alert').getByText('Unsupported Tally XML encoding.').waitFor();
    await until(async () => (await preview.isDisabled()) && (await commit.isDisabled()));
    assert.equal(await page.getByRole('table', { name: 'Groups' }).count(), 0);
    assert.deepEqual(sent, []);

    // Quick Find reaches it too.
    await openScreen(page, 'Dashboard');
    await page.getByText('Business overview for This Month').waitFor();
    await openScreen(page, 'Import Masters Only');
    await page.getByRole('heading', { name: heading }).waitFor();
  } finally {
    await korva.stop();
  }
});
