// GST › ITC Reconciliation against a real korva, as an accountant works: a
// supplier's 2B file chosen and imported, matched against a posted purchase,
// the summary and the records read, one record marked reviewed and one
// ignored through the prompt, and the period saved as CSV. A company whose
// financial years are not known cannot be matched.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { until } from './support/flows.mjs';
import { installation, openShell, openQuickFind } from './shell.setup.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const GSTIN = '27AAACR5055K1Z5';

async function ok(korva, name, args) {
  const reply = await korva.call(name, args);
  assert.equal(reply.status, 200, `${name}: ${JSON.stringify(reply.body)}`);
  return reply.body;
}

// A supplier with a GSTIN and one posted purchase of theirs, INV-1.
async function purchaseBooks(korva, companyId) {
  const [year] = await ok(korva, 'list_financial_years', { companyId });
  const groups = await ok(korva, 'list_account_groups', { companyId });
  const creditors = groups.find((g) => g.name === 'Sundry Creditors').id;
  const supplier = await ok(korva, 'create_ledger', {
    companyId,
    input: { name: 'Ravi Steel', group_id: creditors, party_type: 'SUPPLIER', gst_registered: true, gstin: GSTIN, state: 'Maharashtra' },
  });
  const [unit] = await ok(korva, 'list_units_of_measure', { companyId });
  const item = await ok(korva, 'create_item', {
    companyId,
    input: { name: 'Steel Rod', hsn_sac: '7214', gst_rate_type: 'TAXABLE', gst_rate_basis_points: 1800, unit_id: unit.id },
  });
  const purchase = await ok(korva, 'create_purchase_invoice', {
    companyId,
    input: {
      financial_year_id: year.id,
      voucher_date: '2025-06-10',
      supplier_ledger_id: supplier.id,
      place_of_supply: 'Maharashtra',
      supplier_invoice_number: 'INV-1',
      supplier_invoice_date: '2025-06-10',
      status: 'POSTED',
      lines: [{ item_id: item.id, quantity_scaled: 1000, rate_paise: 100000 }],
    },
  });
  return purchase;
}

const rupees = (paise) => String(paise / 100);
const row = (page, invoice) => page.getByRole('row').filter({ has: page.getByRole('cell', { name: invoice, exact: true }) });

test('import a 2B file, reconcile and load, review, ignore and export', async () => {
  const korva = await startKorva();
  const scratch = mkdtempSync(join(tmpdir(), 'korva-itc-'));
  try {
    const { company } = await installation(korva);
    const companyId = company.id;
    const p = await purchaseBooks(korva, companyId);
    const figures = { taxable_value: rupees(p.taxable_paise), cgst: rupees(p.cgst_paise), sgst: rupees(p.sgst_paise), igst: rupees(p.igst_paise) };
    const file = join(scratch, '2b-062026.json');
    writeFileSync(
      file,
      JSON.stringify([
        { supplier_gstin: GSTIN, invoice_number: 'INV-1', invoice_date: '2025-06-10', ...figures },
        { supplier_gstin: GSTIN, invoice_number: 'INV/1', invoice_date: '10/06/2025', ...figures },
        { supplier_gstin: GSTIN, invoice_number: 'INV-9', invoice_date: '2025-06-20', taxable_value: '500', igst: '90' },
      ]),
    );

    const { page, problems } = await openShell(browser, korva);
    await openQuickFind(page);
    await page.keyboard.type('2B / ITC');
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: 'GST › ITC Reconciliation' }).waitFor();
    await page.getByText('Import and reconcile a period to see records here.').waitFor();
    assert.equal(await page.getByLabel('Source Period (e.g. 062026)').inputValue(), '062026');
    assert.equal(await page.getByRole('button', { name: 'Import' }).isDisabled(), true);
    assert.equal(await page.getByRole('button', { name: 'Export CSV' }).isDisabled(), true);

    await page.getByLabel('File').setInputFiles(file);
    await page.getByText('2b-062026.json').waitFor();
    await until(() => page.getByRole('button', { name: 'Import' }).isEnabled());
    await page.getByRole('button', { name: 'Import' }).click();
    await page.getByText('Imported 3, skipped 0 duplicate(s).').waitFor();

    await page.getByRole('button', { name: 'Reconcile & Load' }).click();
    await page.getByText('Missing in Books: 1', { exact: true }).waitFor();
    await page.getByText('Mismatches: 0', { exact: true }).waitFor();
    await page.getByText('Missing in 2B (book vouchers with no 2B match): 0', { exact: true }).waitFor();
    const exact = row(page, 'INV-1');
    assert.equal(await exact.getByText('EXACT_MATCH').getAttribute('class'), 'badge');
    assert.equal(await row(page, 'INV/1').getByText('DUPLICATE').getAttribute('class'), 'badge badge-danger');
    assert.equal(await row(page, 'INV-9').getByText('MISSING_IN_BOOKS').getAttribute('class'), 'badge badge-muted');

    // Reviewed is flipped on the record without a reload.
    const missing = row(page, 'INV-9');
    await missing.getByRole('checkbox').check();
    await until(async () => (await ok(korva, 'list_itc_records', { companyId, sourcePeriod: '062026' })).find((r) => r.invoice_number === 'INV-9').reviewed);

    // A blank reason makes no call; a reason ignores the record.
    const answers = ['   ', 'Supplier filed it in error'];
    page.on('dialog', (dialog) => {
      assert.equal(dialog.message(), 'Reason for ignoring this record:');
      void dialog.accept(answers.shift());
    });
    await missing.getByRole('button', { name: 'Ignore' }).click();
    await until(async () => answers.length === 1);
    assert.equal((await ok(korva, 'list_itc_records', { companyId, sourcePeriod: '062026' })).find((r) => r.invoice_number === 'INV-9').ignored_reason, null);
    await missing.getByRole('button', { name: 'Ignore' }).click();
    await missing.getByText('Ignored: Supplier filed it in error').waitFor();
    assert.equal(await missing.getByRole('button', { name: 'Ignore' }).count(), 0);

    const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Export CSV' }).click()]);
    assert.equal(download.suggestedFilename(), 'itc-reconciliation-062026.csv');
    const saved = join(scratch, 'saved.csv');
    await download.saveAs(saved);
    assert.equal(readFileSync(saved, 'utf8'), await ok(korva, 'export_itc_records_csv', { companyId, sourcePeriod: '062026' }));
    assert.match(readFileSync(saved, 'utf8'), /^supplier_gstin,invoice_number,/);
    assert.deepEqual(problems, []);
  } finally {
    rmSync(scratch, { recursive: true, force: true });
    await korva.stop();
  }
});

test('a company without financial years: Reconcile & Load does nothing', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva);
    await ok(korva, 'import_itc_records', {
      companyId: company.id,
      sourcePeriod: '062026',
      format: 'CSV',
      content: `gstin,invoice,date,taxable\n${GSTIN},INV-1,2025-06-10,100\n`,
    });
    const { page } = await openShell(browser, korva, {
      // The years the shell is told of: none.
      beforeGoto: ({ page }) => page.route('**/ipc/list_financial_years', (route) => route.fulfill({ status: 200, contentType: 'application/json', body: '[]' })),
    });
    const calls = [];
    page.on('request', (request) => calls.push(decodeURIComponent(new URL(request.url()).pathname)));
    await openQuickFind(page);
    await page.keyboard.type('2B / ITC');
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: 'GST › ITC Reconciliation' }).waitFor();
    await page.getByRole('button', { name: 'Reconcile & Load' }).click();
    await new Promise((r) => setTimeout(r, 300));
    assert.deepEqual(calls.filter((c) => /itc/.test(c)), []);
    await page.getByText('Import and reconcile a period to see records here.').waitFor();
    assert.equal(await page.getByText(/Book ITC/).count(), 0);
    assert.equal(await page.getByRole('alert').count(), 0);
  } finally {
    await korva.stop();
  }
});
