// The marketplace screens against a real korva, as a seller works: SKUs of
// the three sources mapped to items on Marketplace Item Mapping, listed by
// marketplace and SKU, filtered and searched, a duplicate refused; then a hand-written B2C MTR file parsed
// and previewed on the Amazon MTR Import screen, and the same file refused
// the second time with the earlier preview gone; and a file posted into the
// books, with its result, its history row and its invoice in the day book.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { ok, openScreen, pickRecord, row, until } from './support/flows.mjs';
import { OWNER, openShell } from './shell.setup.mjs';

const b2cFile = join(dirname(fileURLToPath(import.meta.url)), '../../tests/fixtures/mtr/b2c.csv');

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// An owner and the company "Acme" with the year 2024-25, and two items.
async function books(korva) {
  await ok(korva, 'bootstrap_owner', { fullName: OWNER.name, email: OWNER.email, phone: OWNER.phone, password: OWNER.password });
  const company = await ok(korva, 'create_company', { input: { name: 'Acme', fy_start_year: 2024 } });
  const units = await ok(korva, 'list_units_of_measure', { companyId: company.id });
  const unit_id = units.find((u) => u.code === 'NOS').id;
  const items = {};
  for (const name of ['Desk Lamp', 'Steel Bottle']) {
    items[name] = (await ok(korva, 'create_item', { companyId: company.id, input: { name, unit_id, gst_rate_basis_points: 1800 } })).id;
  }
  return { company, items };
}

test('marketplace item mapping: three sources, filter and search, a duplicate', async () => {
  const korva = await startKorva();
  try {
    await books(korva);
    const { page } = await openShell(browser, korva);
    await openScreen(page, 'Marketplace Item Mapping');
    await page.getByRole('heading', { name: 'Marketplace Item Mapping' }).waitFor();
    await page.getByText('No mappings found.').waitFor();

    const card = page.locator('form').filter({ has: page.getByRole('heading', { name: 'Add Mapping' }) });
    const map = card.getByRole('button', { name: 'Map' });
    assert.equal(await map.isDisabled(), true);
    const add = async (marketplace, sku, name, item) => {
      await card.getByLabel('Marketplace').selectOption({ label: marketplace });
      await card.getByLabel('External SKU').fill(sku);
      await card.getByLabel('External Name (optional)').fill(name);
      await pickRecord(page, card.getByRole('combobox', { name: 'Accounting Item' }), item);
      await map.click();
    };
    await add('Amazon', ' ABC-123 ', 'Lamp, brass', 'Desk Lamp');
    await page.getByText('Mapping created.').waitFor();
    await until(async () => (await card.getByLabel('External SKU').inputValue()) === '');
    await add('Flipkart', 'FK-9', '', 'Steel Bottle');
    await row(page, 'FK-9').waitFor();
    await add('Amazon MTR', 'BOTTLE-1L', '', 'Steel Bottle');
    await row(page, 'BOTTLE-1L').waitFor();

    const table = page.locator('table.data-table');
    assert.deepEqual(await table.locator('tbody tr').allInnerTexts(), [
      'Amazon\tABC-123\tLamp, brass\tDesk Lamp\tMapped',
      'Amazon MTR\tBOTTLE-1L\t-\tSteel Bottle\tMapped',
      'Flipkart\tFK-9\t-\tSteel Bottle\tMapped',
    ]);

    const filter = page.locator('.form-grid').first();
    await filter.getByLabel('Marketplace').selectOption({ label: 'Amazon MTR' });
    await until(async () => (await table.locator('tbody tr').count()) === 1);
    await row(page, 'BOTTLE-1L').waitFor();
    await filter.getByLabel('Marketplace').selectOption({ label: 'All' });
    await page.getByLabel('Search (SKU or item name)').fill('steel');
    await until(async () => (await table.locator('tbody tr').count()) === 2);
    await page.getByLabel('Search (SKU or item name)').fill('no such thing');
    await page.getByText('No mappings found.').waitFor();

    await add('Amazon', 'ABC-123', '', 'Steel Bottle');
    await page.getByText("A mapping for AMAZON_FILE SKU 'ABC-123' already exists").waitFor();
  } finally {
    await korva.stop();
  }
});

test('amazon MTR import: parse and preview a B2C file, then the same file refused', async () => {
  const korva = await startKorva();
  try {
    const { company, items } = await books(korva);
    await ok(korva, 'create_item_mapping', {
      companyId: company.id,
      input: { item_id: items['Steel Bottle'], source: 'AMAZON_MTR', external_sku: 'BOTTLE-1L' },
    });
    const { page } = await openShell(browser, korva);
    await openScreen(page, 'Amazon MTR Import');
    await page.getByRole('heading', { name: 'E-Commerce › Amazon MTR Import' }).waitFor();
    const parse = page.getByRole('button', { name: 'Parse & Preview' });
    const importButton = page.getByRole('button', { name: 'Import into Acme (2024-25)' });
    assert.equal(await parse.isDisabled(), true);
    assert.equal(await importButton.isDisabled(), true);

    await page.getByLabel('MTR file').setInputFiles(b2cFile);
    await page.getByText('b2c.csv').waitFor();
    await until(async () => !(await parse.isDisabled()));
    assert.equal(await importButton.isDisabled(), true);
    await parse.click();

    await page.getByRole('heading', { name: 'Parsed File' }).waitFor();
    await page.getByText('5 line(s)', { exact: true }).waitFor();
    await page.getByText('detected as B2C').waitFor();
    await page.getByText('— 1 Cancel row(s) skipped').waitFor();
    await page.getByRole('heading', { name: 'Voucher Preview (4 voucher(s) from this file)' }).waitFor();
    await page.getByText('2 fully mapped').waitFor();
    const preview = page.locator('section').filter({ has: page.getByRole('heading', { name: /Voucher Preview/ }) });
    const headers = await preview.locator('thead th').allInnerTexts();
    assert.deepEqual(headers, ['Voucher #', 'Date', 'Type', 'Party', 'State', 'Lines', 'Taxable (source)', 'Tax (source)', 'Status']);
    const first = row(page, 'INV-B2C-001');
    await first.getByText('PARTIAL', { exact: true }).waitFor();
    await first.getByText('Unmapped: LUNCH-BOX').waitFor();
    await first.getByText('05-04-2024').waitFor();
    await row(page, 'CN-B2C-001').getByText('Credit Note', { exact: true }).waitFor();
    await row(page, '404-1111111-0000004').getByText('UNMAPPED', { exact: true }).waitFor();
    await row(page, 'INV-B2C-002').getByText('MAPPED', { exact: true }).waitFor();
    assert.equal(await importButton.isDisabled(), false);

    // The same file again: the earlier preview goes at once, and the core refuses it.
    await page.getByLabel('MTR file').setInputFiles(b2cFile);
    await page.getByRole('heading', { name: 'Parsed File' }).waitFor({ state: 'detached' });
    await until(async () => !(await parse.isDisabled()));
    await parse.click();
    await page
      .locator('p.error')
      .getByText('This MTR file has already been imported (identical content, possibly a different file name)')
      .waitFor();
    assert.equal(await page.getByRole('heading', { name: /Voucher Preview/ }).count(), 0);
    assert.equal(await importButton.isDisabled(), true);
    await page.getByText('No MTR files imported yet.').waitFor();
  } finally {
    await korva.stop();
  }
});

test('amazon MTR import: posted into the books, with its result, its history and the day book', async () => {
  const korva = await startKorva();
  try {
    const { company } = await books(korva);
    const units = await ok(korva, 'list_units_of_measure', { companyId: company.id });
    const unit_id = units.find((u) => u.code === 'NOS').id;
    for (const sku of ['BOTTLE-1L', 'LUNCH-BOX']) {
      const item = await ok(korva, 'create_item', {
        companyId: company.id,
        input: { name: `Item ${sku}`, unit_id, gst_rate_basis_points: 1800, track_inventory: true, opening_qty_milli: 100000 },
      });
      await ok(korva, 'create_item_mapping', {
        companyId: company.id,
        input: { item_id: item.id, source: 'AMAZON_MTR', external_sku: sku },
      });
    }
    const { page } = await openShell(browser, korva);
    await openScreen(page, 'Amazon MTR Import');
    await page.getByLabel('MTR file').setInputFiles(b2cFile);
    const parse = page.getByRole('button', { name: 'Parse & Preview' });
    await until(async () => !(await parse.isDisabled()));
    await parse.click();
    await page.getByText('3 fully mapped').waitFor();

    await page.getByRole('button', { name: 'Import into Acme (2024-25)' }).click();
    const result = page.locator('section').filter({ has: page.getByRole('heading', { name: 'Import Result' }) });
    await result.getByText('3 posted', { exact: true }).waitFor();
    await result.getByText('1 unmapped').waitFor();
    const reason = row(page, '404-1111111-0000004').filter({ hasText: 'UNMAPPED_ITEMS' });
    await reason.getByText("SKU '9403-Shoe Rack' has no active item mapping").waitFor();

    // The preview again, the posted groups marked; the history gains the file.
    await until(async () => (await page.getByText('Already Posted', { exact: true }).count()) === 3);
    // The history is asked again after the import, and on a busy machine it
    // comes after the preview's marks.
    const history = row(page, 'b2c.csv');
    const counts = async () => (await history.locator('td').allInnerTexts()).slice(2);
    await until(async () => JSON.stringify(await counts()) === JSON.stringify(['5', '3', '1', '0', '1 / 0']), 'the history row');

    // The invoice in the day book, with the marketplace number as its reference.
    await openScreen(page, 'Day Book');
    await page.locator('.reports-header h1', { hasText: 'Day Book' }).waitFor();
    await row(page, 'INV-B2C-002').filter({ has: page.getByRole('cell', { name: 'Sales', exact: true }) }).waitFor();
  } finally {
    await korva.stop();
  }
});
