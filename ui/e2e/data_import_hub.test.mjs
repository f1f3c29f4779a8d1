// The Data & Integrations hub against a real korva, as a new user works: the
// four cards, every "Open" and "Configure" reaching its screen, and the
// connector and compliance badges as the company's set-up changes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { TODAY, ok, openScreen, switchOnEinvoiceAndEwayBill, until } from './support/flows.mjs';
import { installation, openShell } from './shell.setup.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const cards = ['1. Import Data', '2. Company Transfer & Backup', '3. Accounting Integrations', '4. Integration Status'];

// Each row's button and the heading of the screen it leads to (some of those
// screens are still being built, so the heading is matched by its subject).
const targets = [
  ['1. Import Data', 'Excel / CSV Import', 'Open', /Import Data/, 'LEDGERS'],
  ['1. Import Data', 'Masters', 'Open', /Import Data/, 'LEDGERS'],
  ['1. Import Data', 'Customers & Suppliers', 'Open', /Import Data/, 'LEDGERS'],
  ['1. Import Data', 'Items', 'Open', /Import Data/, 'ITEMS'],
  ['1. Import Data', 'Opening Balances', 'Open', /Import Data/, 'OPENING_BALANCES'],
  ['1. Import Data', 'Opening Stock', 'Open', /Import Data/, 'OPENING_STOCK'],
  ['1. Import Data', 'Transactions', 'Open', /Voucher/],
  ['1. Import Data', 'Amazon MTR Import', 'Open', /MTR/],
  ['1. Import Data', 'Flipkart File Import', 'Open', /File Import/],
  ['2. Company Transfer & Backup', 'Export Company', 'Open', /Company/],
  ['2. Company Transfer & Backup', 'Import Company', 'Open', /Company/],
  ['2. Company Transfer & Backup', 'Backup & Restore', 'Open', /Backup/],
  ['3. Accounting Integrations', 'Tally Import / Export', 'Configure', /Tally/],
  ['3. Accounting Integrations', 'Amazon API Connector', 'Configure', /Amazon/],
  ['3. Accounting Integrations', 'Flipkart API Connector', 'Configure', /Flipkart/],
  ['3. Accounting Integrations', 'e-Invoice', 'Configure', /e-Invoice/],
  ['3. Accounting Integrations', 'e-Way Bill', 'Configure', /e-Way Bill/],
];

const hubRow = (page, card, title) => page.getByRole('region', { name: card }).getByRole('group', { name: title, exact: true });

async function openHub(page) {
  await openScreen(page, 'Data & Integrations');
  await page.getByRole('heading', { name: 'Data & Integrations', level: 1 }).waitFor();
  await page.getByText('Simple entry. Safe data movement. Clear connection status.').waitFor();
}

// The badges of card 3 and card 4, which must agree.
async function badges(page, title, compact, badge, note) {
  const row = hubRow(page, '3. Accounting Integrations', title);
  await row.locator('.badge').getByText(badge, { exact: true }).waitFor();
  await row.getByText(note, { exact: true }).waitFor();
  await hubRow(page, '4. Integration Status', compact).getByText(badge, { exact: true }).waitFor();
}

test('data & integrations: the cards, every link, and the badges as the set-up changes', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva);
    const companyId = company.id;
    const { page, problems } = await openShell(browser, korva, { beforeGoto: (s) => s.context.clock.setFixedTime(TODAY) });
    await openHub(page);
    for (const card of cards) await page.getByRole('region', { name: card }).getByRole('heading', { name: card }).waitFor();

    // Nothing set up: no marketplace account yet.
    const amazonSetup = 'Amazon connector service configuration and public app approval are required for a live connection.';
    await badges(page, 'Amazon API Connector', 'Amazon API', 'Fixture / Setup Required', amazonSetup);
    await badges(page, 'Flipkart API Connector', 'Flipkart API', 'Fixture / Setup Required', 'Flipkart developer access is required for a live connection.');
    await badges(page, 'e-Invoice', 'e-Invoice', 'Not Configured', 'Not enabled for this company yet.');
    await badges(page, 'e-Way Bill', 'e-Way Bill', 'Not Configured', 'Not enabled for this company yet.');
    await hubRow(page, '4. Integration Status', 'Amazon MTR').getByText('Available', { exact: true }).waitFor();
    await hubRow(page, '4. Integration Status', 'Tally Import').getByText('Available', { exact: true }).waitFor();
    assert.equal(await hubRow(page, '4. Integration Status', 'Amazon API').locator('.badge').getAttribute('class'), 'badge muted');
    assert.equal(await hubRow(page, '4. Integration Status', 'Tally Import').locator('.badge').getAttribute('class'), 'badge');

    for (const [card, title, button, heading, importType] of targets) {
      const go = hubRow(page, card, title).getByRole('button', { name: button });
      assert.equal(await go.isDisabled(), false, title);
      await go.click();
      await page.getByRole('heading', { level: 1, name: heading }).waitFor();
      if (importType) await until(async () => (await page.getByLabel('Import Type').inputValue()) === importType);
      await openHub(page);
    }

    // Marketplace accounts as the connectors will list them; e-Invoice on
    // without a stored configuration, e-Way Bill on with a sandbox.
    const accounts = (list) => (route) => route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(list) });
    await page.route('**/ipc/list_amazon_accounts', accounts([
      { connection_status: 'ERROR', sync_error_summary: null },
      { connection_status: 'CONNECTED', sync_error_summary: null },
    ]));
    await page.route('**/ipc/list_flipkart_accounts', accounts([
      { connection_status: 'DISCONNECTED', sync_error_summary: null },
      { connection_status: 'ERROR', sync_error_summary: 'Seller token expired' },
    ]));
    await switchOnEinvoiceAndEwayBill(page, korva, companyId);
    await ok(korva, 'set_integration_config', {
      companyId,
      input: { purpose: 'EWAYBILL', environment: 'SANDBOX', gateway_base_url: 'https://sandbox.example.in', credential_source: 'GATEWAY' },
    });
    await openHub(page);
    await badges(page, 'Amazon API Connector', 'Amazon API', 'Connected', 'Connector: Fixture — no live API credentials configured in this environment.');
    await badges(page, 'Flipkart API Connector', 'Flipkart API', 'Authorization Required', 'Seller token expired');
    await badges(page, 'e-Invoice', 'e-Invoice', 'Authorization Required', 'Production credentials/authorization not yet completed.');
    await badges(page, 'e-Way Bill', 'e-Way Bill', 'Sandbox Ready', 'Credentials required before live use.');
    assert.equal(await page.getByRole('alert').count(), 0);
    assert.deepEqual(problems, []);
  } finally {
    await korva.stop();
  }
});
