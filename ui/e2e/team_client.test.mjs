// A team client workstation in Chromium against a stand-in team server on
// loopback (the posting endpoints of the real server are still to come): the
// Team Mode settings test the typed address and save it, the page reloads
// into the same company and section under its new policy, the top bar reads the real
// connection test, the local posting commands refuse, and the Sales Invoice
// screen asks for the server's sign-in and lists the server's masters.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { launchBrowser } from './support/browser.mjs';
import { focused, openScreen, pick } from './support/flows.mjs';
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
  const cash = { ...customer, id: 'srv-cash', name: 'Cash', group_name: 'Cash-in-Hand', party_type: 'NONE', state: null };
  // What the posting endpoints answer, one entry a request: [status, body],
  // or 'drop' to take the request and close the connection unanswered.
  const receipts = [];
  const statuses = [];
  const answer = (path, body) => {
    if (path === '/session')
      return body.password === OWNER.password ? [200, { company_id: company.id, created_at: '2026-01-01T00:00:00Z', device_id: body.device_id, session_id: 'a'.repeat(36), token: TOKEN }] : [400, { error: 'Invalid username or password' }];
    if (body.token !== TOKEN) return [401, { error: 'AUTH_REQUIRED' }];
    if (path === '/ledgers') {
      const type = body.filter?.party_type;
      return [200, type === 'CUSTOMER' ? [customer] : type ? [] : [cash, customer]];
    }
    if (path === '/items' || path === '/sales-list' || path === '/simple-list') return [200, []];
    if (path === '/outstanding-bills') return [200, [{ bill_id: 'b1', bill_reference: 'SAL/9', due_date: null, outstanding_paise: 50000 }]];
    if (path === '/receipt') return receipts.shift() ?? [400, { error: 'unscripted' }];
    if (path === '/request-status') return statuses.shift() ?? [200, null];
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
      // As the real server: one request a connection, so the browser never
      // resends a post whose connection closed unanswered.
      res.setHeader('Connection', 'close');
      if (req.method === 'OPTIONS') return res.writeHead(200).end('{"status":"ok"}');
      if (req.method === 'GET' && req.url === '/health')
        return res.end(JSON.stringify({ company_id: company.id, company_name: company.name, database_mode: 'TEAM_SERVER_LOCAL_SQLITE', server_time: '2026-01-01T00:00:00Z', server_version: '0.1.13', status: 'ok' }));
      const body = JSON.parse(text || '{}');
      seen.push({ path: req.url, body });
      const reply = answer(req.url, body);
      if (reply === 'drop') return res.socket.destroy();
      res.writeHead(reply[0]).end(JSON.stringify(reply[1]));
    });
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return { seen, receipts, statuses, origin: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((ok) => server.close(ok)) };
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

    // The save changes the page's policy: the page reloads, opens the
    // company again by itself and comes back to the Application section,
    // with the save's message.
    const reloaded = page.waitForEvent('load');
    await block.getByRole('button', { name: 'Save Team Settings' }).click();
    await reloaded;
    await page.getByRole('region', { name: 'Team / LAN Data' }).getByText('Team settings saved.').waitFor();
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

test('receipts go to the team server with their request key, and Payments stay on the server workstation', async () => {
  const korva = await startKorva();
  let server;
  try {
    const { company } = await installation(korva);
    server = await standInServer(korva.origin, company);
    const config = { mode: 'TEAM', server_enabled: false, port: 8787, company_id: company.id, server_name: 'Front Desk', server_address: server.origin, device_id: 'x' };
    const saved = await korva.call('save_team_config', { config });
    assert.equal(saved.status, 200, JSON.stringify(saved.body));
    const { page, context } = await openShell(browser, korva);

    await page.keyboard.press('F6');
    const signIn = page.getByRole('dialog', { name: 'Sign in to the Team Server' });
    await signIn.getByLabel('Username').fill(OWNER.email);
    await signIn.getByLabel('Password').fill(OWNER.password);
    await signIn.getByRole('button', { name: 'Sign In' }).click();
    await signIn.waitFor({ state: 'detached' });

    // The server took the first receipt and its reply was lost: the status
    // query finds it, and it counts as saved.
    server.receipts.push('drop');
    server.statuses.push([200, { status: 'SAVED', voucher_id: 'v1', voucher_number: 'RCT/7', version: 1 }]);
    const amount = page.getByLabel('Amount (₹) *');
    const enterReceipt = async () => {
      await page.getByRole('combobox', { name: 'Receive Into (Cash/Bank)' }).focus();
      await pick(page, 'cash', page.getByRole('combobox', { name: 'Received From' }));
      await pick(page, 'server', amount);
      await page.keyboard.type('500');
      // The server's open bills of the party are offered.
      await page.getByLabel('Allocate to SAL/9').fill('200');
      await amount.focus();
      await page.keyboard.press('Control+Enter');
    };
    await enterReceipt();
    await page.getByText('Receipt RCT/7 saved').waitFor();

    // A refusal the status query does not know: the outcome is unknown, and
    // the next attempt carries the same key.
    server.receipts.push([400, { error: 'Invalid receipt request' }], [200, { voucher_number: 'RCT/8' }]);
    await focused(page.getByRole('combobox', { name: 'Receive Into (Cash/Bank)' }));
    await enterReceipt();
    await page.getByText('UNKNOWN: Save outcome is not yet known. Retry uses the same request key. Invalid receipt request').waitFor();
    await amount.focus();
    await page.keyboard.press('Control+Enter');
    await page.getByText('Receipt RCT/8 saved').waitFor();
    const keys = server.seen.filter((r) => r.path === '/receipt').map((r) => r.body.idempotency_key);
    assert.equal(keys.length, 3, JSON.stringify(server.seen.map((r) => r.path)));
    assert.notEqual(keys[0], keys[1]);
    assert.equal(keys[1], keys[2]);
    assert.deepEqual(
      server.seen.filter((r) => r.path === '/request-status').map((r) => r.body.idempotency_key),
      [keys[0], keys[1]],
    );
    assert.equal(server.seen.find((r) => r.path === '/receipt').body.input.voucher_type, 'RECEIPT');

    // A payment is refused on a team client before anything is sent.
    const sent = server.seen.length;
    await page.keyboard.press('F5');
    await focused(page.getByRole('combobox', { name: 'Pay From (Cash/Bank)' }));
    await pick(page, 'cash', page.getByRole('combobox', { name: 'Pay To Ledger' }));
    await pick(page, 'server', page.getByLabel('Amount (₹) *'));
    await page.keyboard.type('100');
    await page.keyboard.press('Control+Enter');
    await page.getByText('Payment, Contra and Journal vouchers can be posted only on the team server workstation.').waitFor();
    assert.deepEqual(
      server.seen.slice(sent).map((r) => r.path).filter((p) => p === '/receipt' || p === '/request-status'),
      [],
    );
    await context.close();
  } finally {
    await korva.stop();
    await server?.close();
  }
});
