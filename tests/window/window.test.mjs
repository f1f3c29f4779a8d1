// korva --window on a virtual display, driven through WebKitWebDriver as a
// user works: the first run and its owner, a company, a sales invoice keyed
// and posted by keyboard, its PDF saved through the save dialog (answered by
// the test stand-in), the window closed through the exit flow; then a second
// start: the login screen (kept as a screenshot), the workstation's storage
// still there, every key of the shortcut table reaching the page, and the
// window kept on its own origin. And a file the page saves as a download
// (a screen's CSV export) going through the save dialog, and a text file
// opened through the open dialog without the browser's file input.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Driver, Key, freePort, startDisplay } from './support/webdriver.mjs';
import { pageModuleScript } from '../../ui/e2e/support/page_module.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const binary = resolve(process.env.KORVA_BINARY ?? join(here, '../../build/korva'));
// Screenshots are kept beside the build for a person to look at.
const artifacts = resolve(process.env.KORVA_WINDOW_ARTIFACTS ?? join(dirname(binary), 'window-artifacts'));

const OWNER = { name: 'Asha Rao', email: 'asha@example.in', mobile: '98765 43210', password: 'secret123' };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let display;
let scratch;
before(async () => {
  display = await startDisplay();
  scratch = mkdtempSync(join(tmpdir(), 'korva-window-'));
  mkdirSync(artifacts, { recursive: true });
});
after(async () => {
  await display?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

// A korva window under the driver, with the bridge's test hooks.
async function startWindow({ port, data, exportDir }) {
  const ready = join(scratch, `ready-${Date.now()}.json`);
  const args = ['--window', '--test-control', '--port', String(port), '--data-dir', data, '--ready-file', ready, '--export-dir', exportDir];
  const failureShot = join(artifacts, 'failure.png');
  const driver = await Driver.start({ display: display.display, binary, args, failureShot });
  for (let i = 0; i < 400 && !existsSync(ready); i++) await sleep(25);
  const { url } = JSON.parse(readFileSync(ready, 'utf8'));
  const token = url.slice(url.indexOf('#token=') + 7);
  const origin = `http://127.0.0.1:${port}`;
  const call = async (path, body, method = 'POST') => {
    const res = await fetch(origin + path, {
      method,
      headers: { 'Content-Type': 'application/json', 'X-Korva-Token': token },
      body: method === 'POST' ? JSON.stringify(body ?? {}) : undefined,
    });
    const value = await res.json();
    assert.equal(res.status, 200, `${path}: ${JSON.stringify(value)}`);
    return value;
  };
  return { driver, token, origin, call, ipc: (name, args) => call(`/ipc/${encodeURIComponent(name)}`, args) };
}

// The korva of this test, found by its data folder (the driver started it).
function korvaPid(data) {
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const args = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
      if (args[0] === binary && args.includes(data)) return Number(pid);
    } catch {
      // gone meanwhile
    }
  }
  return null;
}

// A korva that a failure left running (the driver does not always end its browser).
function killLeftKorva(data) {
  const pid = korvaPid(data);
  if (pid) process.kill(pid, 'SIGKILL');
}

// The process ends: its bridge stops answering.
async function bridgeGone(origin) {
  for (let i = 0; i < 400; i++) {
    try {
      await fetch(origin + '/');
    } catch {
      return;
    }
    await sleep(25);
  }
  assert.fail('korva did not end');
}

test('the window from first run to a posted invoice, its PDF and the exit flow; then login, storage, keys and origin', async () => {
  const port = await freePort();
  const data = join(scratch, 'data');
  const exportDir = join(scratch, 'exports');

  // ---- first start: the first run, all in the window ----
  let w = await startWindow({ port, data, exportDir });
  try {
    const { driver } = w;
    // The window's size and the page it shows: the bridge's own address,
    // with no secret in it.
    const rect = await driver.cmd('GET', '/window/rect');
    assert.deepEqual([rect.width, rect.height], [1200, 800]);
    await driver.clickText('Get Started');
    assert.equal(await driver.cmd('GET', '/url'), `${w.origin}/`);
    assert.equal(await driver.cmd('GET', '/title'), 'KORVA ERP');
    // Nor in any process's command line.
    for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
      let line = '';
      try {
        line = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      } catch {
        continue;
      }
      assert.ok(!line.includes(w.token), `the secret is on the command line of process ${pid}`);
    }

    await driver.waitText('Create Owner Account');
    await driver.fill('Full Name *', OWNER.name);
    await driver.fill('Email Address *', OWNER.email);
    await driver.fill('Mobile Number *', OWNER.mobile);
    await driver.fill('Password *', OWNER.password);
    await driver.fill('Confirm Password *', OWNER.password);
    await driver.clickText('Continue');
    await driver.waitText('Set Up Your Company');
    await driver.clickText('Create New Company');
    await driver.waitText('Company Details');
    await driver.fill('Company Name *', 'Acme Traders');
    await driver.clickText('Continue');
    await driver.byText('Review');
    await driver.clickText('Complete Setup');
    await driver.waitText('Setup Complete');
    await driver.clickText('Continue');
    await driver.byText('Select Company');
    await driver.clickText('Open Company');
    await driver.waitText('Business overview for This Month');
    // A workstation preference of this origin, to be found after a restart.
    await driver.script(`localStorage.setItem('korva.window-test', 'kept');`);

    // ---- a sales invoice by keyboard: F8, the customer and item added on the spot ----
    const [company] = await w.ipc('list_companies');
    await driver.press(Key.F8);
    await driver.focused('Customer');
    await driver.press(Key.Alt, 'c');
    await driver.select('State', 'Maharashtra');
    await driver.fill('Customer Name *', 'Mehta Stores');
    await driver.press(Key.Enter);
    await driver.until(`return arguments[0].value === 'Mehta Stores';`, 'the customer added', await driver.byLabel('Customer'));
    await driver.script(`arguments[0].focus();`, await driver.byLabel('Item 1'));
    await driver.press(Key.Alt, 'n');
    await driver.fill('HSN/SAC', '7318');
    await driver.fill('Item Name', 'Steel Widget');
    await driver.press(Key.Enter);
    await driver.focused('Quantity 1');
    const [widget] = await w.ipc('list_items', { companyId: company.id, filter: {} });
    await w.ipc('update_item', { companyId: company.id, input: { ...widget, opening_qty_milli: 100000, opening_rate_paise: 5000 } });
    await driver.press(Key.Backspace);
    await driver.type('2');
    await driver.press(Key.Enter);
    await driver.focused('Rate 1');
    await driver.press(Key.Backspace);
    await driver.type('100');
    await driver.waitText('Grand Total');
    await driver.press(Key.Control, Key.Enter);
    await driver.until(`return /Sales Invoice SAL\\/\\d\\d-\\d\\d\\/00001 saved/.test(document.body.innerText);`, 'the invoice saved');
    const [posted] = await w.ipc('list_sales_invoices', { companyId: company.id });
    assert.equal(posted.status, 'POSTED');
    assert.equal(posted.taxable_paise, 20000);

    // ---- its PDF, saved through the save dialog ----
    await driver.press(Key.Escape);
    await driver.press(Key.Escape);
    await driver.until(`return [...document.querySelectorAll('h1,h2')].some((h) => h.textContent.includes('Transactions › Sales'));`, 'the sales list');
    await driver.until(
      `for (const row of document.querySelectorAll('tr')) {
         if (row.textContent.includes(arguments[0])) { const b = [...row.querySelectorAll('button')].find((b) => b.textContent.trim() === 'View'); if (b) { b.click(); return true; } }
       }
       return false;`,
      'the invoice in the list',
      posted.voucher_number,
    );
    await driver.clickText('Print');
    await driver.byText('Print Center');
    await w.call('/__korva/test/dialog', { answer: 'invoice.pdf' });
    await driver.clickText('Save PDF');
    await driver.waitText('PDF saved to ');
    const pdf = readFileSync(join(exportDir, 'invoice.pdf'));
    assert.equal(pdf.subarray(0, 5).toString(), '%PDF-');

    // ---- closing the window runs the exit flow ----
    // SIGTERM presses the window's close button (no window manager runs on
    // the virtual display to do it).
    process.kill(korvaPid(data), 'SIGTERM');
    await driver.waitText('Would you like to create a backup before closing?');
    await driver.clickText('Close Without Backup');
    await bridgeGone(w.origin);
  } finally {
    await w.driver.quit();
    killLeftKorva(data);
  }

  // ---- second start: login, the storage kept, the keys, the origin ----
  w = await startWindow({ port, data, exportDir });
  try {
    const { driver } = w;
    await driver.waitText('Sign in to KORVA ERP');
    await driver.byLabel('Local User / Email / Mobile');
    await driver.painted();
    writeFileSync(join(artifacts, 'login.png'), await driver.screenshot());
    assert.equal(await driver.script(`return localStorage.getItem('korva.window-test');`), 'kept');
    assert.ok(existsSync(join(data, 'webview')), 'the web view keeps its storage in the data folder');
    await driver.fill('Local User / Email / Mobile', OWNER.email);
    await driver.fill('Password', OWNER.password);
    await driver.clickText('Login');
    await driver.byText('Select Company');
    await driver.clickText('Open Company');
    await driver.waitText('Business overview for This Month');

    // Every key of the shortcut table reaches the page; none is kept by the window.
    await driver.script(`window.__keys = []; addEventListener('keydown', (e) => { if (!['Control','Shift','Alt'].includes(e.key)) window.__keys.push([e.ctrlKey && 'Ctrl', e.shiftKey && 'Shift', e.key.length === 1 ? e.key.toUpperCase() : e.key].filter(Boolean).join('+')); }, true);`);
    const chords = [
      ['Ctrl+K', [Key.Control, 'k']], ['Ctrl+N', [Key.Control, 'n']], ['Escape', [Key.Escape]],
      ...'SPROJCDTL'.split('').map((c) => [`Ctrl+Shift+${c}`, [Key.Control, Key.Shift, c.toLowerCase()]]),
      ...['F4', 'F5', 'F6', 'F7', 'F8', 'F9'].map((f) => [f, [Key[f]]]),
      ['Ctrl+S', [Key.Control, 's']], ['Ctrl+A', [Key.Control, 'a']], ['Ctrl+Enter', [Key.Control, Key.Enter]],
      // The browser's own: a new window, closing the tab, a new tab, reloading.
      ['Ctrl+W', [Key.Control, 'w']], ['Ctrl+T', [Key.Control, 't']], ['Ctrl+R', [Key.Control, 'r']],
    ];
    for (const [, keys] of chords) {
      await driver.press(...keys);
      await driver.press(Key.Escape);
    }
    const seen = (await driver.script(`return window.__keys;`)).filter((k) => k !== 'Escape');
    assert.deepEqual(seen, chords.map(([name]) => name).filter((k) => k !== 'Escape'));
    assert.equal(await driver.cmd('GET', '/url'), `${w.origin}/`);

    // The window stays on its own origin; no second window opens.
    await driver.script(`location.href = 'http://localhost:${port}/';`);
    await sleep(300);
    assert.equal(await driver.cmd('GET', '/url'), `${w.origin}/`);
    assert.equal(await driver.script(`return window.open('${w.origin}/') === null;`), true);
    assert.equal((await driver.cmd('GET', '/window/handles')).length, 1);

  } finally {
    await w.driver.quit();
    killLeftKorva(data);
  }
});

// A screen's CSV export is a Blob link with a `download` name; in the window
// it goes through the save dialog (the stand-in): written whole at the path
// the dialog gave, and nowhere when the save is cancelled or fails.
test('a file the page saves as a download goes where the save dialog says, and nowhere when it is cancelled', async () => {
  const port = await freePort();
  const data = join(scratch, 'data-downloads');
  const exportDir = join(scratch, 'downloads');
  const w = await startWindow({ port, data, exportDir });
  try {
    const { driver, ipc } = w;
    // The owner, a company of this financial year and an item in stock, made through commands.
    const now = new Date();
    const pad = (n) => String(n).padStart(2, '0');
    const today = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
    await ipc('bootstrap_owner', { fullName: OWNER.name, email: OWNER.email, phone: '9876543210', password: OWNER.password });
    const fyStart = now.getMonth() >= 3 ? now.getFullYear() : now.getFullYear() - 1;
    const company = await ipc('create_company', { input: { name: 'Acme Traders', fy_start_year: fyStart } });
    const [unit] = await ipc('list_units_of_measure', { companyId: company.id });
    // Quotes, a comma and non-ASCII text: the bytes must come through as the page made them.
    await ipc('create_item', {
      companyId: company.id,
      input: { name: 'Rod, "Grade A" — ₹ 6mm', unit_id: unit.id, gst_rate_type: 'TAXABLE', gst_rate_basis_points: 1800, track_inventory: true, opening_qty_milli: 10500, opening_rate_paise: 12345 },
    });
    const report = await ipc('get_stock_valuation_report', { companyId: company.id, method: 'WEIGHTED_AVERAGE', asOfDate: today });
    const plain = (p) => `${Math.trunc(p / 100)}.${String(p % 100).padStart(2, '0')}`;
    const csv = [
      ['Item', 'Unit', 'Qty on Hand', 'Valuation', 'Avg Cost/Unit'],
      ...report.map((r) => [r.item_name, r.unit_code, String(r.quantity_on_hand_scaled / 1000), plain(r.valuation_paise), plain(r.average_cost_paise_per_unit)]),
    ].map((row) => row.map((cell) => `"${cell.replaceAll('"', '""')}"`).join(',')).join('\r\n');
    const expected = Buffer.from(csv, 'utf8');

    await driver.cmd('POST', '/refresh', {});
    await driver.clickText('Open Company');
    await driver.waitText('Business overview for This Month');
    await driver.press(Key.Control, 'k');
    await driver.until(`return document.activeElement?.getAttribute('placeholder') === 'Search screens, reports, tools…';`, 'Quick Find');
    await driver.type('Stock Valuation');
    await driver.press(Key.Enter);
    await driver.waitText('Reports › Stock Valuation');
    await driver.waitText('Total Stock Value');

    const files = () => readdirSync(exportDir).sort();
    const waitFor = async (what, check) => {
      for (let i = 0; i < 400 && !check(); i++) await sleep(25);
      assert.ok(check(), `timed out waiting for ${what}`);
    };

    // No answer given: the dialog's path is the suggested name in the folder.
    const suggested = `stock-valuation-WEIGHTED_AVERAGE-${today}.csv`;
    await driver.clickText('Export CSV');
    // (The stand-in claims the name with an empty file; the whole file is renamed over it.)
    await waitFor(suggested, () => existsSync(join(exportDir, suggested)) && statSync(join(exportDir, suggested)).size > 0);
    assert.deepEqual(readFileSync(join(exportDir, suggested)), expected);

    // Answered in order: a cancel, a failing dialog, then a path the user
    // chose over an existing file. A download of another origin never
    // reaches the dialog (else it would take the first answer).
    writeFileSync(join(exportDir, 'chosen.csv'), 'old contents');
    for (const answer of ['cancel', 'fail', 'chosen.csv']) await w.call('/__korva/test/dialog', { answer });
    await driver.script(
      `const a = document.createElement('a');
       a.href = 'data:text/csv,elsewhere'; a.download = 'elsewhere.csv';
       document.body.append(a); a.click(); a.remove();`,
    );
    for (let i = 0; i < 3; i++) await driver.clickText('Export CSV');
    await waitFor('the chosen file replaced', () => readFileSync(join(exportDir, 'chosen.csv')).equals(expected));
    // Nothing else written, nothing left half-done beside the files.
    await waitFor('only the two saved files', () => files().length === 2);
    assert.deepEqual(files(), ['chosen.csv', suggested]);
  } finally {
    await w.driver.quit();
    killLeftKorva(data);
  }
});

// In the window the core's own dialog answers (the stand-in under
// --test-control): the page's openTextFileAs calls the command at once, with
// no file input, and the file comes back with its full path.
test('a text file opened through the open dialog comes back with its full path, without a file input', async () => {
  const port = await freePort();
  const data = join(scratch, 'data-open');
  const exportDir = join(scratch, 'exports-open');
  const w = await startWindow({ port, data, exportDir });
  try {
    const { driver } = w;
    await driver.waitText('Get Started');
    const sample = join(scratch, 'Tally Masters.xml');
    const text = '<ENVELOPE><NAME>Shree Gaṇeś Traders</NAME></ENVELOPE>';
    writeFileSync(sample, Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(text, 'utf16le')]));
    await driver.script(`${await pageModuleScript('api/fileTransfer.ts', 'korvaFiles')}\nwindow.korvaFiles = korvaFiles;`);
    const open = async () => {
      const inputs = await driver.script(
        `window.opened = null;
         window.korvaFiles.openTextFileAs('Tally XML', ['xml']).then((value) => (window.opened = { value }), (error) => (window.opened = { error: String(error) }));
         return document.querySelectorAll('input[type=file]').length;`,
      );
      assert.equal(inputs, 0);
      return driver.until('return window.opened;', 'the open dialog\'s answer');
    };

    await w.call('/__korva/test/dialog', { dialog: 'open', answer: sample });
    assert.deepEqual(await open(), { value: { path: sample, content: text, encoding: 'UTF-16 LE' } });
    await w.call('/__korva/test/dialog', { dialog: 'open', answer: 'cancel' });
    assert.deepEqual(await open(), { value: null });
  } finally {
    await w.driver.quit();
    killLeftKorva(data);
  }
});
