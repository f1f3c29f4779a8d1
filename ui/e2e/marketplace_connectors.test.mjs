// The Amazon and Flipkart connector screens against a real korva, as a
// seller works, from one table of the two screens' texts: the gateway
// address refused over http and saved over https, a connection started and
// completed with a seller id, two syncs of the sample orders, and a
// disconnect; then Settings › E-Commerce & Integrations following the
// newest account of each marketplace. Nothing contacts a marketplace: the
// authorize URL is only shown.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { ok, openScreen, until } from './support/flows.mjs';
import { OWNER, openShell } from './shell.setup.mjs';

const markets = [
  { name: 'Amazon', code: 'amazon', marketplace: 'IN' },
  { name: 'Flipkart', code: 'flipkart', marketplace: 'FLIPKART_IN' },
];

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

async function books(korva) {
  await ok(korva, 'bootstrap_owner', { fullName: OWNER.name, email: OWNER.email, phone: OWNER.phone, password: OWNER.password });
  return ok(korva, 'create_company', { input: { name: 'Acme', fy_start_year: 2026 } });
}

async function openSettingsSection(page) {
  await openScreen(page, 'Settings Center');
  await page.getByRole('navigation', { name: 'Settings categories' }).getByRole('button', { name: 'E-Commerce & Integrations' }).click();
  await page.getByRole('heading', { name: 'E-Commerce & Integrations' }).waitFor();
}

for (const m of markets) {
  test(`${m.code} connector: save the gateway, connect, sync twice, disconnect`, async () => {
    const korva = await startKorva();
    try {
      await books(korva);
      const { page } = await openShell(browser, korva);
      await openSettingsSection(page);
      await page.getByRole('button', { name: `Open ${m.name}` }).click();
      await page.getByRole('heading', { name: `E-Commerce › ${m.name}` }).waitFor();
      const table = page.locator('table.data-table');
      await table.getByText(`No ${m.name} accounts connected yet.`).waitFor();

      const url = page.getByLabel(`Connector Service URL (your own secure gateway — never ${m.name} directly)`);
      await url.fill('http://gw.example');
      await page.getByRole('button', { name: 'Save', exact: true }).click();
      await page.locator('p.error').getByText('connector_base_url must use HTTPS').waitFor();
      await url.fill('https://gw.example//');
      await page.getByRole('button', { name: 'Save', exact: true }).click();
      await page.getByText('Connector service URL saved.').waitFor();
      assert.equal(await page.locator('p.error').count(), 0);

      await page.getByRole('button', { name: `Connect ${m.name}` }).click();
      await page.getByText(`Open the authorization URL below, then complete the connection once ${m.name} redirects back.`).waitFor();
      const authorize = await page.locator('code').innerText();
      assert.match(authorize, new RegExp(`^https://gw\\.example/${m.code}/authorize\\?state=[0-9a-f-]{36}$`));
      await until(async () => (await table.locator('tbody tr').allInnerTexts()).join() === '-\t-\tDISCONNECTED\t-\t-\t');

      const completeButton = page.getByRole('button', { name: 'Complete Connection' });
      assert.equal(await completeButton.isDisabled(), true);
      assert.equal(await page.getByLabel('Marketplace', { exact: true }).inputValue(), m.marketplace);
      await page.getByLabel('Seller ID').fill('SELLER-42');
      await completeButton.click();
      await page.getByText(`${m.name} account connected.`).waitFor();
      assert.equal(await page.getByRole('heading', { name: 'Complete Connection' }).count(), 0);
      await until(async () => (await table.locator('tbody tr td').nth(2).innerText()) === 'CONNECTED');
      assert.deepEqual((await table.locator('tbody tr td').allInnerTexts()).slice(0, 2), ['SELLER-42', m.marketplace]);

      await page.getByRole('button', { name: 'Sync' }).click();
      await page
        .getByText('Fetched 3, inserted 3, duplicates skipped 0. Review under E-Commerce Import to map and preview before posting.')
        .waitFor();
      await until(async () => (await table.locator('tbody tr td').nth(3).innerText()) !== '-');
      await page.getByRole('button', { name: 'Sync' }).click();
      await page
        .getByText('Fetched 3, inserted 0, duplicates skipped 3. Review under E-Commerce Import to map and preview before posting.')
        .waitFor();

      await page.getByRole('button', { name: 'Disconnect' }).click();
      await until(async () => (await table.locator('tbody tr td').nth(2).innerText()) === 'DISCONNECTED');
      assert.equal(await page.getByRole('button', { name: 'Sync' }).count(), 0);
      assert.equal(await page.getByRole('button', { name: 'Disconnect' }).count(), 0);
    } finally {
      await korva.stop();
    }
  });
}

test('settings: each marketplace shows the state of its newest account', async () => {
  const korva = await startKorva();
  try {
    const company = await books(korva);
    const { page } = await openShell(browser, korva);
    const status = (name) => page.locator('.settings-row').filter({ hasText: `${name} Status` }).locator('.status-badge');
    await openSettingsSection(page);
    await until(async () => (await status('Amazon').innerText()) === 'Not Configured');
    assert.equal(await status('Flipkart').innerText(), 'Not Configured');
    await page.getByText('Both connectors currently use a mock/sandbox fixture in this environment — live marketplace API access requires real credentials.').waitFor();
    await page.getByText('Connect and sync Amazon orders.').waitFor();
    await page.getByText('Connect and sync Flipkart orders.').waitFor();

    const started = await ok(korva, 'connect_amazon', { companyId: company.id });
    await ok(korva, 'complete_amazon_connect', {
      companyId: company.id, accountId: started.account_id, stateToken: started.state, sellerId: 'S-1', marketplace: 'IN',
    });
    await openSettingsSection(page);
    await until(async () => (await status('Amazon').innerText()) === 'Connected');
    assert.equal(await status('Flipkart').innerText(), 'Not Configured');

    // A newer pending connection is what the section reports.
    await ok(korva, 'connect_amazon', { companyId: company.id });
    await ok(korva, 'connect_flipkart', { companyId: company.id });
    await page.getByRole('navigation', { name: 'Settings categories' }).getByRole('button', { name: 'Banking' }).click();
    await page.getByRole('navigation', { name: 'Settings categories' }).getByRole('button', { name: 'E-Commerce & Integrations' }).click();
    await until(async () => (await status('Amazon').innerText()) === 'Authorization Required');
    assert.equal(await status('Flipkart').innerText(), 'Authorization Required');

    await page.getByRole('button', { name: 'Open Flipkart' }).click();
    await page.getByRole('heading', { name: 'E-Commerce › Flipkart' }).waitFor();
  } finally {
    await korva.stop();
  }
});
