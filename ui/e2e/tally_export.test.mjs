// Export to Tally for a custom range against a real korva, as a new user
// works: the default dates and the twelve sections, Validate showing the
// counts and the validation, Generate & Save writing the file the core made,
// a period the core refuses, and a failed validate keeping the earlier cards.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { salesBooks } from './support/books.mjs';
import { ok, openScreen, TODAY, until } from './support/flows.mjs';
import { installation, openShell } from './shell.setup.mjs';

const SECTIONS = [
  'Accounting Masters (Groups, Ledgers)',
  'Inventory Masters (Units, Stock Items)',
  'Opening Balances',
  'Sales',
  'Purchase',
  'Credit Notes',
  'Debit Notes',
  'Receipts',
  'Payments',
  'Contra',
  'Journal',
  'Inventory Transactions (where supported)',
];

// The page's calls of one command, by their arguments.
function callsOf(page, command) {
  const seen = [];
  page.on('request', (r) => {
    if (decodeURIComponent(new URL(r.url()).pathname) === `/ipc/${command}`) seen.push(JSON.parse(r.postData() ?? '{}'));
  });
  return seen;
}

// The next call of a command is refused with the given text, as the core refuses.
async function refuseOnce(page, command, text) {
  await page.route(
    `**/ipc/${command}`,
    (route) => route.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify(text) }),
    { times: 1 },
  );
}

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

test('tally export for a custom range: validate, generate and save, a refused period, a failed validate', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva);
    const { invoice } = await salesBooks(korva, company.id);
    await invoice();
    const { page } = await openShell(browser, korva, { beforeGoto: ({ context }) => context.clock.setFixedTime(TODAY) });

    await openScreen(page, 'Export to Tally (Custom Range)');
    await page.getByRole('heading', { name: 'Data Exchange › Export to Tally' }).waitFor();
    assert.equal(await page.getByLabel('From Date').inputValue(), '01-04-2025');
    assert.equal(await page.getByLabel('To Date').inputValue(), '15-06-2025');
    assert.equal(await page.getByRole('checkbox').count(), 12);
    assert.deepEqual(await page.locator('label:has(input[type=checkbox]) > span').allInnerTexts(), SECTIONS);
    for (const label of SECTIONS) assert.equal(await page.getByLabel(label, { exact: true }).isChecked(), true, label);

    // Validate: both cards, with the core's own counts.
    const period = { companyId: company.id, fromDate: '2025-04-01', toDate: '2025-06-15' };
    const counts = await ok(korva, 'export_preview_counts', period);
    assert.equal(counts.vouchers, 1);
    await page.getByRole('button', { name: 'Validate' }).click();
    const previewLine =
      `Groups ${counts.groups} · Ledgers ${counts.ledgers} · Units ${counts.units} · Stock Items ${counts.stock_items}` +
      ` · Godowns ${counts.godowns} · Posted Vouchers (period) 1`;
    await page.getByText(previewLine).waitFor();
    await page.getByText('— no blocking issues found for this period.').waitFor();
    assert.equal(await page.getByText('READY', { exact: true }).count(), 1);

    // Generate & Save without Receipts: the saved bytes are the core's xml.
    await page.getByLabel('Receipts', { exact: true }).uncheck();
    const generated = callsOf(page, 'generate_tally_export');
    await page.getByRole('button', { name: 'Generate & Save XML' }).click();
    await page.getByText('XML saved successfully.').waitFor();
    const saved = join(korva.exportDir, 'Acme Traders_TallyExport_2025-06-15.xml');
    await page.getByText(`${saved} · Generated `).waitFor();
    assert.equal(generated.length, 1);
    assert.equal(generated[0].options.receipts, false);
    assert.equal(generated[0].options.sales, true);
    assert.equal('all_masters' in generated[0].options, false);
    const expected = await ok(korva, 'generate_tally_export', { ...period, options: generated[0].options });
    assert.equal(readFileSync(saved, 'utf8'), expected.xml);
    const s = expected.summary;
    assert.equal(s.sales_count, 1);
    await page.getByText(`Masters exported: ${s.masters_count}`).waitFor();
    await page.getByText('Vouchers exported: 1 (Sales 1, Purchase 0, Credit Notes 0, Debit Notes 0, Other 0)').waitFor();
    for (const name of ['Open Folder', 'Export Again', 'View Validation']) await page.getByRole('button', { name }).waitFor();

    // A period the core refuses: its text, and no saved card.
    const refusal = 'Export blocked by validation errors: Voucher SI/1 is not balanced (Dr 100.00, Cr 90.00)';
    await refuseOnce(page, 'generate_tally_export', refusal);
    await page.getByRole('button', { name: 'Export Again' }).click();
    await page.getByRole('alert').getByText(refusal).waitFor();
    assert.equal(await page.getByText('XML saved successfully.').count(), 0);

    // One of the two validate calls failing: its error, the earlier cards unchanged.
    await refuseOnce(page, 'export_preview_counts', 'Something went wrong while accessing your data. Please try again.');
    await page.getByLabel('From Date').fill('01-06-2025');
    await page.getByRole('button', { name: 'Validate' }).click();
    await page.getByRole('alert').getByText('Something went wrong while accessing your data. Please try again.').waitFor();
    await page.getByText(previewLine).waitFor();
    await until(async () => (await page.getByRole('button', { name: 'Validate' }).isEnabled()));
  } finally {
    await korva.stop();
  }
});
