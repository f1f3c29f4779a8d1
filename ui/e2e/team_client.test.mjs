// A team client workstation in Chromium against a stand-in team server on
// loopback (the posting endpoints of the real server are still to come): the
// Team Mode settings test the typed address and save it, the page reloads
// into the section under its new policy, the top bar reads the real
// connection test, the local posting commands refuse, and the Sales Invoice
// screen asks for the server's sign-in and lists the server's masters.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { launchBrowser } from './support/browser.mjs';
import { openScreen } from './support/flows.mjs';
import { startKorva } from './support/korva.mjs';
import { OWNER, installation, openShell } from './shell.setup.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const TOKEN = 'a'.repeat(36) + '.' + 'b'.repeat(72);

// Answers the page's origin as the real server does, with a health record of
// `company` and a session for the owner's password.
async function standInServer(pageOrigin, company) {
  const seen = [];
  const customer = {
    id: 'srv-c1', company_id: company.id, name: 'Server Stores', group_id: 'g', group_name: 'Sundry Debtors', party_type: 'CUSTOMER',
    opening_balance_paise: 0, opening_balance_type: 'DR', gst_registered: false, gstin: null, pan: null, address: null, city: null,
    state: 'Maharashtra', pincode: null, shipping_address: null, phone: null, email: null, credit_days: 0, credit_limit_paise: 0,
    tds_applicable: false, tcs_applicable: false, status: 'ACTIVE', is_system: false, default_price_list_id: null,
  };
  const answer = (path, body) => {
    if (path === '/session')
      return body.password === OWNER.password ? [200, { company_id: company.id, created_at: '2026-01-01T00:00:00Z', device_id: body.device_id, session_id: 'a'.repeat(36), token: TOKEN }] : [400, { error: 'Invalid username or password' }];
    if (body.token !== TOKEN) return [401, { error: 'AUTH_REQUIRED' }];
    if (path === '/ledgers') return [200, body.filter?.party_type === 'CUSTOMER' ? [customer] : []];
    if (path === '/items' || path === '/sales-list') return [200, []];
    return [400, { error: 'Team endpoint not found' }];
  };
  const server = createServer((req, res) => {
    let text = '';
    req.on('data', (chunk) => (text += chunk));
    req.on('end', () => {
      res.setHeader('Access-Control-Allow-Origin', pageOrigin);
      res.setHeader('Access-Control-Allow-Methods', 'GET, POST, OPTIONS');
      res.setHeader('Access-Control-Allow-Headers', 'Content-Type');
      res.setHeader('Content-Type', 'application/json');
      if (req.method === 'OPTIONS') return res.writeHead(200).end('{"status":"ok"}');
      if (req.method === 'GET' && req.url === '/health')
        return res.end(JSON.stringify({ company_id: company.id, company_name: company.name, database_mode: 'TEAM_SERVER_LOCAL_SQLITE', server_time: '2026-01-01T00:00:00Z', server_version: '0.1.13', status: 'ok' }));
      const body = JSON.parse(text || '{}');
      seen.push({ path: req.url, body });
      const [status, reply] = answer(req.url, body);
      res.writeHead(status).end(JSON.stringify(reply));
    });
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return { seen, origin: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((ok) => server.close(ok)) };
}

test('a team client sets up its server address, signs in to it and lists its masters', async () => {
  const korva = await startKorva();
  let server;
  try {
    const { company } = await installation(korva);
    server = await standInServer(korva.origin, company);
    const { page, context } = await openShell(browser, korva);
    const topBar = page.getByTitle('Accounting data connection mode');
    assert.equal(await topBar.textContent(), 'Local Mode');

    await openScreen(page, 'Settings Center');
    await page.getByRole('navigation', { name: 'Settings categories' }).getByRole('button', { name: 'Application' }).click();
    const block = page.getByRole('region', { name: 'Team / LAN Data' });
    await block.getByLabel('Mode').selectOption('TEAM');
    await block.getByLabel('Team Server Address').fill(`${server.origin}//`);
    await block.getByRole('button', { name: 'Test Connection' }).click();
    await block.getByText(`Connected to ${company.name}.`).waitFor();

    // The save changes the page's policy: the page reloads, and once the
    // company is open again the Application section is back.
    await block.getByRole('button', { name: 'Save Team Settings' }).click();
    await page.getByRole('heading', { name: 'Select Company' }).waitFor();
    await page.getByRole('button', { name: 'Open Company' }).click();
    await page.getByRole('region', { name: 'Team / LAN Data' }).waitFor();
    await page.getByText('Team Mode · Connected').waitFor();

    const years = await korva.call('list_financial_years', { companyId: company.id });
    const input = { financial_year_id: years.body[0].id, voucher_date: '2025-06-01', customer_ledger_id: 'any', place_of_supply: 'Maharashtra', lines: [] };
    const refused = await korva.call('create_sales_invoice', { companyId: company.id, input });
    assert.deepEqual(refused, { status: 400, body: 'Server connection is required to post this voucher.' });

    // Sales Invoice asks for the server's user; a refusal keeps the dialog.
    await openScreen(page, 'Sales Invoice');
    const signIn = page.getByRole('dialog', { name: 'Sign in to the Team Server' });
    await signIn.getByLabel('Username').fill(OWNER.email);
    await signIn.getByLabel('Password').fill('wrong');
    await signIn.getByRole('button', { name: 'Sign In' }).click();
    await signIn.getByText('Invalid username or password').waitFor();
    await signIn.getByLabel('Password').fill(OWNER.password);
    await signIn.getByRole('button', { name: 'Sign In' }).click();
    await signIn.waitFor({ state: 'detached' });
    await page.getByRole('combobox', { name: 'Customer' }).fill('server');
    await page.getByRole('option', { name: /Server Stores/ }).waitFor();

    const sessions = server.seen.filter((r) => r.path === '/session');
    assert.deepEqual(
      sessions.map((r) => [r.body.username, r.body.app_version, r.body.device_name]),
      [
        [OWNER.email, '0.1.13', 'Accounting Team Server'],
        [OWNER.email, '0.1.13', 'Accounting Team Server'],
      ],
    );
    // Every later request carries the one token; the password went only to /session.
    assert.ok(server.seen.filter((r) => r.path !== '/session').every((r) => r.body.token === TOKEN && !('password' in r.body)));
    await context.close();
  } finally {
    await korva.stop();
    await server?.close();
  }
});
