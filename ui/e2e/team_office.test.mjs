// An office in Team Mode, with real korva processes: a server workstation S
// and two clients A and B set up from a copy of S's books, each in its own
// browser. S starts its Team Server from the settings; A tests the address
// and saves it; A and B sign in to S and post invoices at the same time; a
// lost reply is recovered by the status query, a refused post sent again
// keeps its key while a corrected one is a new request;
// a receipt goes through S while a Payment stays on S; S's own desk posts to
// its books without signing in to its own server; S sees and revokes A's
// device; B with another company open is told in words why it cannot work on
// it there.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser } from './support/browser.mjs';
import { toVoucherList } from './shell.setup.mjs';
import { copyDataFolder, freePort, startKorva } from './support/korva.mjs';
import { OWNER, firstRun, focused, login, ok, open, openCompany, openScreen, pick, retype, row } from './support/flows.mjs';

const COMPANY = 'Acme Traders';
const USERNAME = OWNER.email.toLowerCase();
const recovered = 'Totals recovered after connection was interrupted — reopen the voucher to view amounts.';
const unknownOutcome = 'UNKNOWN: Save outcome is not yet known. Retry uses the same request key. ';
const teamOnly = 'Payment, Contra and Journal vouchers can be posted only on the team server workstation.';

let browser;
let root;
// The three workstations: { korva, page, context, problems, teamRequests, replies }.
let S;
let A;
let B;
let companyId;
let teamPort;
let teamOrigin;

// A workstation's korva on its data folder, its page signed in with the
// company open. The page's requests to the team server are recorded.
async function workstation(dataDir) {
  const korva = await startKorva({ dataDir });
  const session = await open(browser, korva);
  const teamRequests = [];
  session.page.on('request', (req) => {
    if (teamOrigin && req.url().startsWith(`${teamOrigin}/`) && req.method() === 'POST')
      teamRequests.push({ path: new URL(req.url()).pathname, body: req.postDataJSON() });
  });
  const replies = [];
  session.page.on('response', (res) => {
    if (teamOrigin && res.url().startsWith(`${teamOrigin}/`) && res.request().method() === 'POST') replies.push(res.status());
  });
  await login(session.page, USERNAME, OWNER.password);
  await openCompany(session.page, COMPANY);
  return { korva, ...session, teamRequests, replies };
}

// The steps build on each other: after a failed one the rest are skipped.
let broken = false;
function step(name, fn) {
  test(name, async (t) => {
    if (broken) return t.skip('an earlier step failed');
    try {
      await fn();
    } catch (error) {
      broken = true;
      throw error;
    }
  });
}

// The page's request events reach the test a little after the page acted,
// later still on a busy machine.
async function eventually(check, seen = () => undefined) {
  for (let i = 0; i < 400 && !check(); i++) await new Promise((r) => setTimeout(r, 50));
  assert.equal(check(), true, `not met; seen: ${JSON.stringify(seen())}`);
}

const topBar = (page) => page.getByTitle('Accounting data connection mode');

async function applicationSettings(page) {
  await openScreen(page, 'Settings Center');
  await page.getByRole('navigation', { name: 'Settings categories' }).getByRole('button', { name: 'Application' }).click();
  return page.getByRole('region', { name: 'Team / LAN Data' });
}

async function signIn(page, password) {
  const dialog = page.getByRole('dialog', { name: 'Sign in to the Team Server' });
  await dialog.getByLabel('Username').fill(USERNAME);
  await dialog.getByLabel('Password').fill(password);
  await dialog.getByRole('button', { name: 'Sign In' }).click();
  return dialog;
}

// A sales invoice typed on the open Sales Invoice form, by keyboard from its
// customer, ready to post.
async function typeInvoice(page, quantity) {
  await focused(page.getByRole('combobox', { name: 'Customer' }));
  await pick(page, 'server', page.getByRole('combobox', { name: 'Item 1' }));
  await pick(page, 'widget', page.getByLabel('Quantity 1'));
  await retype(page, quantity);
  await page.keyboard.press('Enter');
  await focused(page.getByLabel('Rate 1'));
  await retype(page, '150');
}

const savedInvoice = (page) => page.getByText(/^Sales Invoice SAL\/25-26\/\d{5} saved$/);
const salesKeys = (ws) => ws.teamRequests.filter((r) => r.path === '/sales').map((r) => r.body.idempotency_key);

// The requests S holds under a request key, read from its company file.
function heldUnderKey(key) {
  assert.match(key, /^[0-9a-f-]{36}$/);
  const db = join(root, 's', 'companies', `${companyId}.db`);
  return Number(execFileSync('sqlite3', [db, `SELECT count(*) FROM team_idempotency_requests WHERE idempotency_key = '${key}'`]).toString().trim());
}

before(async () => {
  browser = await launchBrowser();
  root = mkdtempSync(join(tmpdir(), 'korva-office-'));
  // S's first run; A and B are set up from a copy of its books made while it is stopped.
  const first = await startKorva({ dataDir: join(root, 's') });
  try {
    const { page, context } = await open(browser, first);
    await firstRun(page, COMPANY);
    await context.close();
  } finally {
    await first.stop();
  }
  copyDataFolder(join(root, 's'), join(root, 'a'));
  copyDataFolder(join(root, 's'), join(root, 'b'));
  [S, A, B] = await Promise.all(['s', 'a', 'b'].map((name) => workstation(join(root, name))));
  companyId = (await ok(S.korva, 'get_active_company')).id;

  // Masters made on S after the copy: only S's books hold them.
  const groups = await ok(S.korva, 'list_account_groups', { companyId });
  await ok(S.korva, 'create_ledger', {
    companyId,
    input: { name: 'Server Stores', group_id: groups.find((g) => g.name === 'Sundry Debtors').id, party_type: 'CUSTOMER', opening_balance_paise: 0,
      opening_balance_type: 'DEBIT', gst_registered: false, state: 'Maharashtra' },
  });
  const [unit] = await ok(S.korva, 'list_units_of_measure', { companyId });
  await ok(S.korva, 'create_item', {
    companyId,
    input: { name: 'Server Widget', hsn_sac: '7318', unit_id: unit.id, gst_rate_type: 'TAXABLE', gst_rate_basis_points: 1800, track_inventory: true,
      opening_qty_milli: 10000, opening_rate_paise: 10000 },
  });
  teamPort = await freePort();
});

after(async () => {
  await Promise.all([S, A, B].filter(Boolean).map((ws) => ws.korva.stop()));
  await browser?.close();
  if (root) rmSync(root, { recursive: true, force: true });
});

step('1. S starts its Team Server from Settings › Application', async () => {
  const { page } = S;
  const block = await applicationSettings(page);
  await block.getByLabel('Mode').selectOption('TEAM');
  await block.getByLabel('Server role').selectOption('server');
  await block.getByLabel('Port').fill(String(teamPort));
  // Starting the server used to reload the page and drop the user at the
  // company selector without a word: the settings stay, with the message.
  let reloaded = false;
  page.once('load', () => (reloaded = true));
  await block.getByRole('button', { name: 'Start Team Server' }).click();
  teamOrigin = `http://127.0.0.1:${teamPort}`;
  await block.getByText(`Team Server running at ${teamOrigin}. LAN transport is HTTP in this foundation phase.`).waitFor();
  assert.equal(reloaded, false);
  assert.equal(await page.getByRole('heading', { name: 'Select Company' }).count(), 0);
  // The indicator checks when the top bar is next shown.
  await page.reload();
  await page.getByRole('button', { name: 'Open Company' }).click();
  await topBar(page).getByText('Team Mode · Connected').waitFor();
});

step("1b. S's own desk posts a receipt to its books, with no sign-in to its own server", async () => {
  const { page } = S;
  const sent = S.teamRequests.length;
  await page.keyboard.press('F6');
  await focused(page.getByRole('combobox', { name: 'Receive Into (Cash/Bank)' }));
  await pick(page, 'cash', page.getByRole('combobox', { name: 'Received From' }));
  await pick(page, 'server', page.getByLabel('Amount (₹) *'));
  await page.keyboard.type('10');
  await page.keyboard.press('Control+Enter');
  await page.getByText(/^Receipt RCT\/25-26\/\d{5} saved$/).waitFor();
  assert.equal(await page.getByRole('dialog', { name: 'Sign in to the Team Server' }).count(), 0);
  assert.deepEqual(S.teamRequests.slice(sent), []);
  assert.equal((await ok(S.korva, 'list_simple_vouchers', { companyId, voucherType: 'RECEIPT' })).length, 1);
  await toVoucherList(page, 'Transactions › Receipt');
});

step('2. A tests the address, saves it, and its local posting refuses', async () => {
  const { page, korva } = A;
  const block = await applicationSettings(page);
  assert.equal(await topBar(page).textContent(), 'Local Mode');
  await block.getByLabel('Mode').selectOption('TEAM');
  await block.getByLabel('Team Server Address').fill(teamOrigin);
  await block.getByLabel('Server Name').fill('Counter A');
  await block.getByRole('button', { name: 'Test Connection' }).click();
  await block.getByText(`Connected to ${COMPANY}.`).waitFor();
  // The save reloads the page under its new policy; it comes back to the
  // same company and the settings, with the message.
  const loaded = page.waitForEvent('load');
  await block.getByRole('button', { name: 'Save Team Settings' }).click();
  await loaded;
  await page.getByRole('region', { name: 'Team / LAN Data' }).getByText('Team settings saved.').waitFor();
  await topBar(page).getByText('Team Mode · Connected').waitFor();

  const [year] = await ok(korva, 'list_financial_years', { companyId });
  const input = { financial_year_id: year.id, voucher_date: '2025-06-15', customer_ledger_id: 'any', place_of_supply: 'Maharashtra', lines: [] };
  assert.deepEqual(await korva.call('create_sales_invoice', { companyId, input, voucherNumberOverride: null }), {
    status: 400,
    body: 'Server connection is required to post this voucher.',
  });

  // B is set up the same way, through its core (the page then loads under the new policy).
  const config = await ok(B.korva, 'get_team_config');
  await ok(B.korva, 'save_team_config', { config: { ...config, mode: 'TEAM', company_id: companyId, server_name: 'Counter B', server_address: teamOrigin } });
  await B.page.reload();
  await B.page.getByRole('button', { name: 'Open Company' }).click();
  await topBar(B.page).getByText('Team Mode · Connected').waitFor();
});

step("3. A and B sign in to S, list S's masters and post at the same time", async () => {
  for (const ws of [A, B]) await ws.page.keyboard.press('F8');
  // A wrong password shows the server's text and keeps the dialog.
  const dialog = await signIn(A.page, 'wrong-password');
  await dialog.getByText('Invalid username or password').waitFor();
  await signIn(A.page, OWNER.password);
  await dialog.waitFor({ state: 'detached' });
  await (await signIn(B.page, OWNER.password)).waitFor({ state: 'detached' });

  // The pickers offer what only S's books hold; the keys go on at the customer.
  for (const ws of [A, B]) await typeInvoice(ws.page, '1');
  // A client's own books do not hold S's customer: its advance is left to S.
  assert.equal(await A.page.getByText(/Available advance could not be read/).count(), 0);
  assert.deepEqual(await ok(A.korva, 'list_ledgers', { companyId, filter: { party_type: 'CUSTOMER' } }), []);

  // The screen's lists asked together, and each workstation signed in once (A after one refusal).
  const sessions = (ws) => ws.teamRequests.filter((r) => r.path === '/session').map((r) => [r.body.device_name, r.body.app_version]);
  assert.deepEqual([sessions(A), sessions(B)], [
    [
      ['Counter A', '0.1.13'],
      ['Counter A', '0.1.13'],
    ],
    [['Counter B', '0.1.13']],
  ]);

  await Promise.all([A, B].map((ws) => ws.page.keyboard.press('Control+Enter')));
  const numbers = await Promise.all([A, B].map(async (ws) => (await savedInvoice(ws.page).textContent()).split(' ')[2]));
  assert.deepEqual([...numbers].sort(), ['SAL/25-26/00001', 'SAL/25-26/00002']);
  const onS = await ok(S.korva, 'list_sales_invoices', { companyId });
  assert.deepEqual(onS.map((v) => v.voucher_number).sort(), ['SAL/25-26/00001', 'SAL/25-26/00002']);
  assert.deepEqual(await ok(A.korva, 'list_sales_invoices', { companyId }), []);

  await openScreen(S.page, 'Day Book');
  await S.page.locator('.reports-header h1', { hasText: 'Day Book' }).waitFor();
  for (const number of numbers) await row(S.page, number).waitFor();
});

step('4. a reply lost after S posted is recovered by the status query', async () => {
  const { page } = A;
  // The request reaches S; its answer never reaches the page.
  let lost = null;
  const loseReply = async (route) => {
    lost = route.request().postDataJSON().idempotency_key;
    await route.fetch();
    await route.abort('connectionreset');
  };
  // Routed until the status query is seen: a route used up at once would turn
  // Playwright's interception off while the page sends the status query, and
  // a request sent as it turns off reaches no request or response listener.
  await page.route(`${teamOrigin}/sales`, loseReply);
  await typeInvoice(page, '1');
  await page.keyboard.press('Control+Enter');
  await page.getByText('Sales Invoice SAL/25-26/00003 saved', { exact: true }).waitFor();
  // The page's request events may reach the test after the screen has changed.
  const underKey = () => A.teamRequests.filter((r) => r.body.idempotency_key === lost).map((r) => r.path);
  // Waited for until the status query is seen, so a failure shows the
  // requests that were.
  await eventually(() => underKey().includes('/request-status'), () => underKey());
  await page.unroute(`${teamOrigin}/sales`, loseReply);
  assert.deepEqual(underKey(), ['/sales', '/request-status']);
  assert.equal(heldUnderKey(lost), 1);
  assert.equal((await ok(S.korva, 'list_sales_invoices', { companyId })).length, 3);

  // The list's card says the totals were not recovered.
  await page.keyboard.press('Escape');
  await page.keyboard.press('Escape');
  await page.locator('.result-card', { hasText: recovered }).getByText('SAL/25-26/00003').waitFor();
});

step('5. a post that S refuses keeps its key when sent again unchanged; corrected, it is a new request with a new key', async () => {
  const { page } = A;
  await page.keyboard.press('F8');
  const earlier = salesKeys(A).length;
  await typeInvoice(page, '100');
  const refusal = page.getByText(new RegExp(`^${unknownOutcome.replace(/[.]/g, '\\.')}Insufficient stock for Server Widget`));
  await page.keyboard.press('Control+Enter');
  await refusal.waitFor();
  // Sent again as it stands: the same request under the same key. (The
  // refusal's status query comes last; the message shows again after it.)
  const statusAsked = () => A.teamRequests.filter((r) => r.path === '/request-status').length;
  const asked = statusAsked();
  await page.keyboard.press('Control+Enter');
  await eventually(() => salesKeys(A).length === earlier + 2 && statusAsked() === asked + 1);
  await refusal.waitFor();
  // The user lowers the quantity and saves again: another request.
  await page.getByLabel('Quantity 1').focus();
  await retype(page, '1');
  await page.keyboard.press('Control+Enter');
  await page.getByText('Sales Invoice SAL/25-26/00004 saved', { exact: true }).waitFor();
  await eventually(() => salesKeys(A).length === earlier + 3);
  const keys = salesKeys(A);
  const [refused, again, corrected] = keys.slice(-3);
  assert.equal(again, refused);
  assert.notEqual(corrected, refused);
  assert.notEqual(refused, keys[earlier - 1]);
  assert.equal(heldUnderKey(refused), 0);
  assert.equal(heldUnderKey(corrected), 1);
});

step("6. a receipt on A goes through S with S's open bills; a Payment stays on S", async () => {
  const { page } = A;
  await page.keyboard.press('F6');
  await focused(page.getByRole('combobox', { name: 'Receive Into (Cash/Bank)' }));
  await pick(page, 'cash', page.getByRole('combobox', { name: 'Received From' }));
  const amount = page.getByLabel('Amount (₹) *');
  await pick(page, 'server', amount);
  await page.keyboard.type('100');
  await page.getByLabel('Allocate to SAL/25-26/00001').fill('100');
  await amount.focus();
  await page.keyboard.press('Control+Enter');
  await page.getByText('Receipt RCT/25-26/00002 saved', { exact: true }).waitFor();
  const receipts = await ok(S.korva, 'list_simple_vouchers', { companyId, voucherType: 'RECEIPT' });
  assert.deepEqual(receipts.map((v) => v.voucher_number).sort(), ['RCT/25-26/00001', 'RCT/25-26/00002']);

  // A Payment on a client is refused before anything is sent.
  await page.keyboard.press('F5');
  await focused(page.getByRole('combobox', { name: 'Pay From (Cash/Bank)' }));
  await pick(page, 'cash', page.getByRole('combobox', { name: 'Pay To Ledger' }));
  await pick(page, 'server', page.getByLabel('Amount (₹) *'));
  await page.keyboard.type('50');
  const sent = A.teamRequests.length;
  await page.keyboard.press('Control+Enter');
  await page.getByText(teamOnly).waitFor();
  assert.deepEqual(A.teamRequests.slice(sent), []);

  // On S a Payment posts to its own books.
  const sentByS = S.teamRequests.length;
  await S.page.keyboard.press('F5');
  await focused(S.page.getByRole('combobox', { name: 'Pay From (Cash/Bank)' }));
  await pick(S.page, 'cash', S.page.getByRole('combobox', { name: 'Pay To Ledger' }));
  await pick(S.page, 'server', S.page.getByLabel('Amount (₹) *'));
  await S.page.keyboard.type('50');
  await S.page.keyboard.press('Control+Enter');
  await S.page.getByText('Payment PMT/25-26/00001 saved', { exact: true }).waitFor();
  assert.deepEqual(S.teamRequests.slice(sentByS), []);
  assert.equal((await ok(S.korva, 'list_simple_vouchers', { companyId, voucherType: 'PAYMENT' })).length, 1);
});

step("7. S lists A and B among its devices and revokes A, whose next request signs in again", async () => {
  const { page } = S;
  await toVoucherList(page, 'Transactions › Payment');
  await openScreen(page, 'Users & Roles');
  await page.getByRole('tab', { name: 'Devices / Sessions' }).click();
  await page.getByRole('heading', { name: 'Team Mode — Connected Devices' }).waitFor();
  const deviceRow = async (ws) => {
    const id = (await ok(ws.korva, 'get_team_config')).device_id;
    return page.getByRole('row').filter({ has: page.getByRole('cell', { name: `${id.slice(0, 4)}…${id.slice(-4)}`, exact: true }) });
  };
  const rowA = await deviceRow(A);
  const rowB = await deviceRow(B);
  for (const [found, name] of [
    [rowA, 'Counter A'],
    [rowB, 'Counter B'],
  ]) {
    await found.getByRole('cell', { name, exact: true }).waitFor();
    await found.getByRole('cell', { name: '0.1.13', exact: true }).waitFor();
    assert.equal(await found.count(), 1);
  }

  await rowA.getByRole('button', { name: 'Revoke' }).click();
  await rowA.getByText('Revoked', { exact: true }).waitFor();
  assert.equal(await rowA.getByRole('button', { name: 'Revoke' }).count(), 0);
  await rowB.getByRole('button', { name: 'Revoke' }).waitFor();

  // A's next list request is refused once, and the sign-in dialog is back.
  const refusedBefore = A.replies.filter((s) => s === 401).length;
  const sentBefore = A.teamRequests.length;
  // A leaves the refused Payment for a Receipt.
  await A.page.keyboard.press('F6');
  await A.page.getByRole('button', { name: 'Discard & Switch' }).click();
  const dialog = A.page.getByRole('dialog', { name: 'Sign in to the Team Server' });
  await dialog.waitFor();
  // The receipt's pickers ask for the ledgers together: each request is
  // refused once, and they share the one sign-in.
  await eventually(() => A.replies.filter((s) => s === 401).length > refusedBefore);
  const refusedPaths = A.teamRequests.slice(sentBefore).map((r) => r.path);
  assert.ok(refusedPaths.length >= 1 && refusedPaths.every((p) => p === '/ledgers'), refusedPaths.join());
  await eventually(() => A.replies.filter((s) => s === 401).length === refusedBefore + refusedPaths.length);
  await signIn(A.page, OWNER.password);
  await dialog.waitFor({ state: 'detached' });
  await A.page.getByRole('combobox', { name: 'Received From' }).fill('server');
  await A.page.getByRole('option', { name: /Server Stores/ }).waitFor();
  assert.equal(A.replies.filter((s) => s === 401).length, refusedBefore + refusedPaths.length);
});

step('8. B with another company open reads "wrong company"', async () => {
  const { page, korva } = B;
  await ok(korva, 'create_company', { input: { name: 'Beta Exports', fy_start_year: 2025 } });
  // The selector reads the companies afresh when the page loads.
  await page.reload();
  await page.getByRole('heading', { name: 'Select Company' }).waitFor();
  await page.getByRole('listitem').filter({ hasText: 'Beta Exports' }).getByRole('button', { name: 'Open Company' }).click();
  await page.getByRole('button', { name: 'Beta Exports', exact: true }).waitFor();
  await topBar(page).getByText('Team Mode · wrong company').waitFor();
  // The voucher screens say in words why this company cannot be worked on here.
  await page.keyboard.press('F8');
  await page.getByRole('heading', { name: 'Sales' }).waitFor();
  await page.getByText(/^This workstation is a Team Mode client, and its team server keeps the books of another company\./).waitFor();
  await page.getByText(/set Team Mode to Local in Settings › Application/).waitFor();
});

step('no page met a script error or a policy violation', () => {
  assert.deepEqual(S.problems, []);
  assert.deepEqual(B.problems, []);
  // Chromium logs A's refusals by the server, and the reply the test dropped.
  const failed = (what) => `Failed to load resource: ${what}`;
  // One 401 for each of the revoked session's list requests (step 7).
  const unauthorized = failed('the server responded with a status of 401 (Unauthorized)');
  const refusals = A.problems.filter((p) => p === unauthorized).length;
  assert.ok(refusals >= 1);
  assert.deepEqual(A.problems, [
    failed('the server responded with a status of 400 (Bad Request)'),
    failed('net::ERR_CONNECTION_RESET'),
    // The refused post of step 5, sent twice.
    failed('the server responded with a status of 400 (Bad Request)'),
    failed('the server responded with a status of 400 (Bad Request)'),
    ...Array(refusals).fill(unauthorized),
  ]);
});
