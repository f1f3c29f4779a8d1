// Marketplace Import & Mapping against a real korva, as a seller works: a
// hand-written order file imported as normalized records, a SKU mapped to an
// item so that its rows turn MAPPED, and the same file refused the second
// time.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { ok, openScreen, pickRecord, until } from './support/flows.mjs';
import { OWNER, openShell } from './shell.setup.mjs';

// Order reference, date, SKU, quantity, taxable value, CGST, SGST, IGST,
// then the optional record type and invoice reference.
const orderFile = [
  'order_reference,order_date,sku,quantity,taxable_value,cgst,sgst,igst,record_type,invoice_reference',
  '',
  'ORD-1,2026-06-01,LAMP-1,2,1500.50,135.05,135.05,0,,INV-1',
  'ORD-2,2026-06-02,BOTTLE-1L,1,400,0,0,72',
  'ORD-3,2026-06-03,LAMP-1,1,750.25,67.52,67.52,0',
  '',
].join('\n');

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

test('marketplace import: an order file, a mapping that resolves its rows, the same file refused', async () => {
  const korva = await startKorva();
  try {
    await ok(korva, 'bootstrap_owner', { fullName: OWNER.name, email: OWNER.email, phone: OWNER.phone, password: OWNER.password });
    const company = await ok(korva, 'create_company', { input: { name: 'Acme', fy_start_year: 2026 } });
    const units = await ok(korva, 'list_units_of_measure', { companyId: company.id });
    const unit_id = units.find((u) => u.code === 'NOS').id;
    await ok(korva, 'create_item', { companyId: company.id, input: { name: 'Desk Lamp', unit_id, gst_rate_basis_points: 1800 } });

    const { page } = await openShell(browser, korva);
    await openScreen(page, 'Marketplace Import & Mapping');
    await page.getByRole('heading', { name: 'E-Commerce › File Import & Product Mapping' }).waitFor();
    const table = page.locator('table.data-table');
    await table.getByText('No records imported yet.').waitFor();
    const importButton = page.getByRole('button', { name: 'Import' });
    assert.equal(await importButton.isDisabled(), true);

    const file = { name: 'june-orders.csv', mimeType: 'text/csv', buffer: Buffer.from(orderFile) };
    await page.getByLabel('Source').selectOption({ label: 'Amazon (file)' });
    await page.getByLabel('CSV File').setInputFiles(file);
    await page.getByText('june-orders.csv').waitFor();
    await until(async () => !(await importButton.isDisabled()));
    await importButton.click();
    await page.getByText('Imported 3 normalized record(s).').waitFor();
    assert.deepEqual(await table.locator('thead th').allInnerTexts(), ['Order Ref', 'Date', 'SKU', 'Qty', 'Taxable', 'Status']);
    assert.deepEqual(await table.locator('tbody tr').allInnerTexts(), [
      'ORD-1\t01-06-2026\tLAMP-1\t2\t₹1,500.50\tUNMAPPED',
      'ORD-2\t02-06-2026\tBOTTLE-1L\t1\t₹400.00\tUNMAPPED',
      'ORD-3\t03-06-2026\tLAMP-1\t1\t₹750.25\tUNMAPPED',
    ]);
    assert.equal(await table.locator('span.badge.badge-muted').count(), 3);

    const add = page.getByRole('button', { name: '+ Add Mapping' });
    assert.equal(await add.isDisabled(), true);
    await page.getByLabel('External SKU').fill('LAMP-1');
    assert.equal(await add.isDisabled(), true);
    await pickRecord(page, page.getByRole('combobox', { name: 'Accounting Item' }), 'Desk Lamp');
    await add.click();
    await page.getByText('Mapping created. 2 record(s) resolved.').waitFor();
    await until(async () => (await table.locator('span.badge:not(.badge-muted)').count()) === 2);
    assert.deepEqual(await table.locator('tbody tr td:last-child').allInnerTexts(), ['MAPPED', 'UNMAPPED', 'MAPPED']);
    assert.equal(await page.getByLabel('External SKU').inputValue(), '');

    await page.getByLabel('CSV File').setInputFiles({ ...file, name: 'renamed.csv' });
    await page.getByText('renamed.csv').waitFor();
    await importButton.click();
    await page
      .locator('p.error')
      .getByText('This file has already been imported (identical content, possibly a different file name)')
      .waitFor();
  } finally {
    await korva.stop();
  }
});
