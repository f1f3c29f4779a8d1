// The pickers on a large book: 20,000 customers and 5,000 items written into
// the company's file, then a sales invoice opened and filled by keyboard. The
// form reads one page of each master (never a whole list) and finds a
// customer and an item far beyond that page by what is typed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { startKorva } from './support/korva.mjs';
import { launchBrowser, openPage } from './support/browser.mjs';
import { TODAY, focused, pick, ok, until } from './support/flows.mjs';
import { OWNER, installation } from './shell.setup.mjs';

const CUSTOMERS = 20_000;
const ITEMS = 5_000;

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

function companyFile(dir, companyId) {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) {
      const found = companyFile(path, companyId);
      if (found) return found;
    } else if (entry.name === `${companyId}.db`) return path;
  }
  return null;
}

// The masters as plain rows, with korva stopped; ids and names are generated.
function writeMasters(file, companyId, unitId) {
  const n = (count) => `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${count}) `;
  execFileSync('sqlite3', [file], {
    input: `
BEGIN;
${n(CUSTOMERS)} INSERT INTO ledgers (id, company_id, name, group_id, party_type, created_at, updated_at)
  SELECT printf('cust-%05d', i), '${companyId}', printf('Customer %05d', i), (SELECT id FROM account_groups WHERE name = 'Sundry Debtors'),
  'CUSTOMER', '2025-04-01T00:00:00Z', '2025-04-01T00:00:00Z' FROM n;
${n(ITEMS)} INSERT INTO items (id, company_id, name, unit_id, gst_rate_type, gst_rate_basis_points, item_type, created_at, updated_at)
  SELECT printf('item-%05d', i), '${companyId}', printf('Article %05d', i), '${unitId}', 'TAXABLE', 1800, 'GOODS',
  '2025-04-01T00:00:00Z', '2025-04-01T00:00:00Z' FROM n;
COMMIT;
`,
  });
}

test('a sales invoice on a book of 20,000 customers opens on one page of each master and finds any by typing', async (t) => {
  const data = mkdtempSync(join(tmpdir(), 'korva-pickers-'));
  let korva = await startKorva({ dataDir: data });
  try {
    const { company } = await installation(korva);
    const companyId = company.id;
    const [unit] = await ok(korva, 'list_units_of_measure', { companyId });
    await korva.stop();
    writeMasters(companyFile(data, companyId), companyId, unit.id);
    korva = await startKorva({ dataDir: data });

    const { page, context } = await openPage(browser);
    await context.clock.setFixedTime(TODAY);
    const asked = [];
    page.on('request', (req) => {
      const name = decodeURIComponent(new URL(req.url()).pathname).replace('/ipc/', '');
      if (/^list_(ledgers|parties|items)/.test(name)) asked.push(name);
    });
    await page.goto(korva.url);
    await page.getByLabel('Local User / Email / Mobile', { exact: true }).fill(OWNER.email);
    await page.getByLabel('Password', { exact: true }).fill(OWNER.password);
    await page.getByRole('button', { name: 'Login' }).click();
    await page.getByRole('button', { name: 'Open Company' }).click();
    await page.getByText('Business overview for This Month').waitFor();

    const opening = performance.now();
    await page.keyboard.press('F8');
    const customer = page.getByRole('combobox', { name: 'Customer' });
    await focused(customer);
    const opened = performance.now() - opening;
    // One page of each (read when the form opens, or before, as the shell
    // readies the voucher screens): no whole list of the masters is read.
    await until(async () => ['list_items_page', 'list_ledgers_page', 'list_parties_page'].every((name) => asked.includes(name)));

    await page.keyboard.type('19999');
    await page.getByRole('option', { name: 'Customer 19999' }).waitFor();
    await page.keyboard.press('Enter');
    const item = page.getByRole('combobox', { name: 'Item 1' });
    await focused(item);
    assert.equal(await customer.inputValue(), 'Customer 19999');
    await pick(page, 'Article 04321', page.getByLabel('Quantity 1'));
    assert.equal(await item.inputValue(), 'Article 04321');
    assert.ok(!asked.includes('list_ledgers') && !asked.includes('list_items'), asked.join(', '));
    t.diagnostic(`the sales invoice form on ${CUSTOMERS} customers and ${ITEMS} items: open in ${opened.toFixed(0)} ms`);
    await context.close();
  } finally {
    await korva.stop();
    rmSync(data, { recursive: true, force: true });
  }
});
