// The bulk import of masters against a real korva, as a new user works: the
// items entry opens on its type, the template is downloaded, a "CSV UTF-8"
// file is mapped (a column the core did not recognise mapped by hand),
// validated and imported, the history lists the runs, a file with a bad row is
// refused row by row, "Start Over" keeps the type and the policy, and a file
// that is not UTF-8 is refused before anything is sent.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { TODAY, ok, openScreen, until } from './support/flows.mjs';
import { installation, openShell } from './shell.setup.mjs';

const heading = 'Data Management › Import Data';
// A row of a table by a cell's exact text; the inner locator is relative to the row.
const row = (table, name) => table.getByRole('row').filter({ has: table.page().getByRole('cell', { name, exact: true }) });
// The mapping select of a field, named by the field's key.
const mapped = (page, key) => page.getByRole('combobox', { name: key, exact: true });
const BOM = Buffer.from([0xef, 0xbb, 0xbf]);
const csvFile = (name, text, prefix = Buffer.alloc(0)) => ({
  name,
  mimeType: 'text/csv',
  buffer: Buffer.concat([prefix, Buffer.from(text, 'utf8')]),
});

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

test('import data: template, mapping, validation, import, history, a bad row, Start Over and a refused encoding', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva);
    // A run made without a file name, before the screen opens.
    await ok(korva, 'commit_data_import', {
      companyId: company.id,
      importType: 'ACCOUNT_GROUPS',
      csvContent: 'name,nature,parent\nField Staff,EXPENSES,Indirect Expenses\n',
      mapping: { name: 'name', nature: 'nature', parent: 'parent' },
      duplicatePolicy: 'SKIP_EXISTING',
    });
    const { page, problems } = await openShell(browser, korva, { beforeGoto: (s) => s.context.clock.setFixedTime(TODAY) });
    const sent = [];
    page.on('request', (r) => decodeURIComponent(r.url()).includes('data_import') && sent.push(r.url()));

    // "Bulk Import (Masters)" opens on Ledgers; "Import Items" on Items.
    await openScreen(page, 'Bulk Import (Masters)');
    await page.getByRole('heading', { name: heading }).waitFor();
    assert.equal(await page.getByLabel('Import Type').inputValue(), 'LEDGERS');
    await openScreen(page, 'Import Items');
    await until(async () => (await page.getByLabel('Import Type').inputValue()) === 'ITEMS');

    const history = page.getByRole('table', { name: 'Import History' });
    const earlier = row(history, 'ACCOUNT_GROUPS');
    await earlier.waitFor();
    const earlierCells = await earlier.getByRole('cell').allTextContents();
    // The moment in the workstation's own time, as dates and times read everywhere.
    assert.match(earlierCells[0], /^\d{2}-\d{2}-\d{4} \d{2}:\d{2}$/);
    assert.deepEqual(earlierCells.slice(1, 3), ['ACCOUNT_GROUPS', '-']);

    // The template is the core's text, saved under the type's name.
    const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Download Template' }).click()]);
    assert.equal(download.suggestedFilename(), 'items_template.csv');
    assert.equal(readFileSync(await download.path(), 'utf8'), await ok(korva, 'get_import_template', { importType: 'ITEMS' }));

    const next = page.getByRole('button', { name: 'Next: Column Mapping' });
    assert.equal(await next.isDisabled(), true);
    // "CSV UTF-8" as Excel writes it, with a byte-order mark; "Kind" is no name the core knows.
    const good = 'Item Name,Kind,Unit,HSN,GST Rate,Opening Qty,Opening Rate\nCafé Widget,GOODS,NOS,8471,18,10,250.00\nGear,GOODS,NOS,8483,18,5,100.00\n';
    await page.getByLabel('File (CSV)').setInputFiles(csvFile('items.csv', good, BOM));
    await page.getByText('items.csv', { exact: true }).waitFor();
    await next.click();
    await page.getByRole('heading', { name: 'Column Mapping' }).waitFor();
    await page.getByText('2 data rows detected. Map each field to a column from your file.').waitFor();
    assert.equal(await mapped(page, 'name').inputValue(), 'Item Name');
    assert.equal(await mapped(page, 'unit').inputValue(), 'Unit');
    assert.equal(await mapped(page, 'type').inputValue(), '');
    await page.getByRole('table', { name: 'Sample rows' }).getByRole('cell', { name: 'Café Widget' }).waitFor();
    await mapped(page, 'type').selectOption('Kind');

    await page.getByRole('button', { name: 'Validate' }).click();
    await page.getByRole('heading', { name: 'Validation Result (not imported)' }).waitFor();
    await page.getByText('2 succeeded').waitFor();
    await page.getByText('0 skipped').waitFor();
    assert.equal(await page.getByText(/failed$/).count(), 0);
    assert.equal((await ok(korva, 'list_items', { companyId: company.id, filter: {} })).some((i) => i.name === 'Café Widget'), false);
    await page.getByRole('button', { name: 'Looks Good — Import Now' }).click();
    await page.getByRole('heading', { name: 'Import Result' }).waitFor();
    const items = await ok(korva, 'list_items', { companyId: company.id, filter: {} });
    const widget = items.find((i) => i.name === 'Café Widget');
    assert.ok(widget, JSON.stringify(items.map((i) => i.name)));
    assert.equal(widget.item_type, 'GOODS');
    const imported = row(history, 'items.csv');
    await imported.waitFor();
    assert.deepEqual((await imported.getByRole('cell').allTextContents()).slice(1, 9), ['ITEMS', 'items.csv', 'asha@example.in', '2', '2', '0', '0', 'COMPLETED']);

    // A bad row: its errors are listed and nothing is offered to import.
    await page.getByRole('button', { name: 'Start Over' }).click();
    await page.getByRole('button', { name: 'Back to Mapping' }).waitFor({ state: 'detached' });
    assert.equal(await page.getByLabel('Import Type').inputValue(), 'ITEMS');
    assert.equal(await page.getByText('items.csv', { exact: true }).count(), 1); // only the history's
    assert.equal(await next.isDisabled(), true);
    const bad = 'name,type,unit\nBolt,GOODS,NOS\nNut,GOODS,ZZZ\n';
    await page.getByLabel('File (CSV)').setInputFiles(csvFile('bad.csv', bad));
    await next.click();
    await page.getByLabel('Duplicate Policy').selectOption({ label: 'Update Allowed Fields' });
    await page.getByRole('button', { name: 'Validate' }).click();
    await page.getByText('1 failed').waitFor();
    const errors = page.getByRole('table', { name: 'Row errors' });
    await errors.getByRole('cell', { name: 'ZZZ' }).waitFor();
    assert.equal((await errors.getByRole('row').nth(1).getByRole('cell').first().textContent()), '3');
    assert.equal(await page.getByRole('button', { name: 'Looks Good — Import Now' }).count(), 0);

    // Start Over keeps the type and the policy.
    await page.getByRole('button', { name: 'Start Over' }).click();
    await page.getByLabel('File (CSV)').setInputFiles(csvFile('bad.csv', bad));
    await next.click();
    // The mapping step has come once its policy shows; only then is the type gone.
    await page.getByLabel('Duplicate Policy').waitFor();
    assert.equal(await page.getByLabel('Import Type').count(), 0);
    assert.equal(await page.getByLabel('Duplicate Policy').inputValue(), 'UPDATE_ALLOWED_FIELDS');
    await page.getByRole('button', { name: 'Back', exact: true }).click();
    assert.equal(await page.getByLabel('Import Type').inputValue(), 'ITEMS');

    // Windows-1252 (Excel's plain "CSV"): refused before anything is sent.
    const before = sent.length;
    await page.getByLabel('File (CSV)').setInputFiles({
      name: 'cp1252.csv',
      mimeType: 'text/csv',
      buffer: Buffer.from([...Buffer.from('name,type,unit\nCaf'), 0xe9, ...Buffer.from(',GOODS,NOS\n')]),
    });
    await page.getByRole('alert').getByText("The file is not UTF-8 — save it as 'CSV UTF-8'.").waitFor();
    assert.equal(await next.isDisabled(), true);
    assert.equal(sent.length, before);
    assert.deepEqual(problems, []);
  } finally {
    await korva.stop();
  }
});
