// The application shell against a real korva: the keyboard shortcuts, Quick
// Find, the voucher switcher, the top bar, the settings hub and the exit flow
// through the host's close request.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, renameSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startKorva } from './support/korva.mjs';
import { launchBrowser, openPage } from './support/browser.mjs';
import { until } from './support/flows.mjs';
import { exitCode, installation, openQuickFind, openShell, OWNER, requestClose, toVoucherList } from './shell.setup.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

test('keys, Quick Find, the voucher switcher and the settings hub', async () => {
  const korva = await startKorva();
  try {
    await installation(korva);
    const { page, problems, context } = await openShell(browser, korva);

    // F5 opens a payment; the page is not reloaded.
    await page.evaluate(() => (window.__stillHere = true));
    await page.keyboard.press('F5');
    await page.getByRole('form', { name: 'Payment entry' }).waitFor();
    assert.equal(await page.evaluate(() => window.__stillHere), true);
    await toVoucherList(page, 'Transactions › Payment');
    const switcher = page.getByRole('navigation', { name: 'Voucher Switcher' });
    assert.equal(await switcher.getByRole('button', { name: /Payment/ }).getAttribute('aria-current'), 'page');

    // At 1199 px the switcher is a bar, and its drawer offers no Expand.
    await page.setViewportSize({ width: 1199, height: 800 });
    await page.getByRole('button', { name: 'Switch Voucher Payment' }).click();
    const drawer = page.getByRole('dialog', { name: 'Voucher Switcher' });
    await drawer.waitFor();
    assert.equal(await drawer.getByRole('button', { name: 'Expand' }).count(), 0);
    await drawer.getByRole('button', { name: /Contra/ }).click();
    await page.getByRole('form', { name: 'Contra entry' }).waitFor();
    await toVoucherList(page, 'Transactions › Contra');
    // At 1200 px the panel is back; collapsed by choice, its drawer offers Expand.
    await page.setViewportSize({ width: 1200, height: 800 });
    await switcher.getByRole('button', { name: 'Collapse' }).click();
    await page.getByRole('button', { name: 'Switch Voucher Contra' }).click();
    await drawer.getByRole('button', { name: 'Expand' }).click();
    await switcher.waitFor();
    assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('korva.ui-preferences.v1')).voucherSwitcherCollapsed), false);

    // Ctrl+Shift+K is not Ctrl+K; Ctrl+K opens Quick Find, typed to and opened by keyboard.
    await page.keyboard.press('Control+Shift+K');
    await page.keyboard.press('F6');
    await page.getByRole('form', { name: 'Receipt entry' }).waitFor();
    assert.equal(await page.getByRole('dialog', { name: 'Quick Find' }).count(), 0);
    await openQuickFind(page);
    await page.keyboard.type('trial');
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: 'Trial Balance', exact: true }).first().waitFor();

    // Ctrl+N, then Enter opens the first voucher type.
    await page.keyboard.press('Control+N');
    await page.getByRole('dialog', { name: '+ New' }).waitFor();
    await page.keyboard.press('Enter');
    await page.getByRole('form', { name: 'Sales Invoice entry' }).waitFor();

    await page.keyboard.press('Control+Shift+J');
    await page.getByRole('form', { name: 'Journal entry' }).waitFor();
    await openQuickFind(page);
    // The registry's "Backup" opens the settings hub at Data & Backup.
    await page.keyboard.type('backup');
    await page.getByRole('option', { name: /^Backup\s?Settings$/ }).click();
    await page.getByRole('heading', { name: 'Data & Backup' }).waitFor();
    await page.getByText('No backup taken yet').waitFor();
    const search = page.getByPlaceholder('Search settings (e.g. invoice number, GST, backup, negative stock)');
    await search.fill('Negative');
    await page.getByRole('option', { name: /Prevent Negative Stock/ }).click();
    assert.equal(await search.inputValue(), '');
    assert.equal(await page.locator('.settings-categories [aria-current="page"]').textContent(), 'Items & Inventory');

    // The compact density applies at once on Save.
    await page.getByRole('button', { name: 'Application' }).click();
    await page.getByLabel('UI Density').selectOption('compact');
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    assert.equal(await page.evaluate(() => document.documentElement.dataset.density), 'compact');

    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});

test('the keyboard-shortcuts help', async () => {
  const korva = await startKorva();
  try {
    await installation(korva);
    const { page, problems, context } = await openShell(browser, korva);
    await page.getByRole('button', { name: 'Keyboard Shortcuts' }).click();
    const panel = page.getByRole('dialog', { name: 'Keyboard Shortcuts' });
    await page.waitForFunction(() => document.activeElement?.getAttribute('placeholder') === 'Search shortcuts…');
    await page.keyboard.type('transactions');
    assert.equal(await panel.getByRole('row').count(), 15);
    await page.keyboard.press('Escape');
    await panel.waitFor({ state: 'detached' });
    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});

test('the top bar: connection, financial year, "+ New", password change and logout', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva);
    const next = await korva.call('create_financial_year', {
      input: { company_id: company.id, start_date: '2026-04-01', end_date: '2027-03-31' },
    });
    assert.equal(next.status, 200, JSON.stringify(next.body));
    const { page, problems, context } = await openShell(browser, korva);
    const bar = page.getByRole('banner');

    await bar.getByTitle('Accounting data connection mode').getByText('Local Mode', { exact: true }).waitFor();

    await bar.getByRole('button', { name: 'FY 2025–26' }).click();
    await bar.getByRole('menuitemradio', { name: 'FY 2026–27' }).click();
    await bar.getByRole('button', { name: 'FY 2026–27' }).waitFor();
    const years = (await korva.call('list_financial_years', { companyId: company.id })).body;
    assert.deepEqual(
      years.map((y) => [y.start_date, y.is_current]),
      [
        ['2026-04-01', true],
        ['2025-04-01', false],
      ],
    );

    await bar.getByRole('button', { name: '+ New' }).click();
    await bar.getByRole('menuitem', { name: 'Party' }).click();
    await page.getByRole('heading', { name: 'Parties' }).waitFor();

    await bar.getByRole('button', { name: OWNER.name }).click();
    await bar.getByRole('menuitem', { name: 'Change Password' }).click();
    const dialog = page.getByRole('dialog', { name: 'Change Password' });
    await dialog.getByLabel('Current Password').fill('wrong-pass1');
    await dialog.getByLabel('New Password', { exact: true }).fill('short12');
    await dialog.getByLabel('Confirm New Password').fill('other');
    await dialog.getByRole('button', { name: 'Save' }).click();
    await dialog.getByText('New password must be at least 8 characters').waitFor();
    await dialog.getByLabel('New Password', { exact: true }).fill('newsecret45');
    await dialog.getByLabel('Confirm New Password').fill('newsecret45');
    await dialog.getByRole('button', { name: 'Save' }).click();
    await dialog.getByText('Current password is incorrect').waitFor();
    await dialog.getByLabel('Current Password').fill(OWNER.password);
    await dialog.getByRole('button', { name: 'Save' }).click();
    await dialog.getByText('Your password has been updated.').waitFor();
    await dialog.getByRole('button', { name: 'Close' }).click();

    // Logout, then the new password opens the shell again directly.
    await bar.getByRole('button', { name: OWNER.name }).click();
    await bar.getByRole('menuitem', { name: 'Logout' }).click();
    await page.getByText('Sign in to KORVA ERP').waitFor();
    await page.getByLabel('Local User / Email / Mobile').fill(OWNER.email);
    await page.getByLabel('Password', { exact: true }).fill('newsecret45');
    await page.getByRole('button', { name: 'Login' }).click();
    await page.getByText('Business overview for This Month').waitFor();

    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});

test('exit: a failed backup, a timed-out one, then a backup that ends the program with code 0', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva);
    const { page, problems, context } = await openShell(browser, korva, {
      beforeGoto: ({ context }) => context.clock.install(),
    });
    const dialog = page.getByRole('alertdialog', { name: 'Exit KORVA ERP' });
    await requestClose(korva);
    await dialog.getByText('Would you like to create a backup before closing?').waitFor();
    await dialog.getByText(/^Backup Location: .*backups$/).waitFor();

    // Escape cancels; the next request opens the offer again.
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await requestClose(korva);

    // The core refuses a backup without the company's file: the failed phase shows why.
    const file = join(korva.data, 'companies', `${company.id}.db`);
    renameSync(file, `${file}.away`);
    await dialog.getByRole('button', { name: 'Backup & Close' }).click();
    await dialog.getByText('Backup could not be completed.').waitFor();
    await dialog.getByText('KORVA ERP detected a database problem. Registered company database is missing: Acme Traders').waitFor();
    renameSync(`${file}.away`, file);

    // A backup that takes longer than 30 seconds times out.
    const held = [];
    await page.route('**/ipc/create_automatic_backup', (route) => held.push(route));
    await dialog.getByRole('button', { name: 'Retry' }).click();
    await dialog.getByText('Creating backup...').waitFor();
    await page.clock.fastForward(31_000);
    await dialog.getByText('Error: Backup timed out').waitFor();
    await dialog.getByRole('button', { name: 'Retry' }).waitFor();

    // The overtaken call goes on to the core, which still makes its backup.
    for (const route of held) await route.continue();
    await page.unroute('**/ipc/create_automatic_backup');
    const backups = join(korva.data, 'backups');
    const closeBackups = () => readdirSync(backups).filter((name) => name.startsWith('close-'));
    await until(() => closeBackups().length === 1);

    // A backup that succeeds ends the program (a second later, so it has a name of its own).
    await new Promise((r) => setTimeout(r, 1100));
    await dialog.getByRole('button', { name: 'Retry' }).click();
    assert.equal(await exitCode(korva, 60_000), 0);
    assert.equal(closeBackups().length, 2);
    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});

test('exit: "Close Without Backup" ends with code 0 and leaves its audit row', async () => {
  // A data folder of its own, read again by the next start.
  const data = join(mkdtempSync(join(tmpdir(), 'korva-e2e-exit-')), 'data');
  const first = await startKorva({ dataDir: data });
  try {
    await installation(first);
    const { page, context } = await openShell(browser, first);
    await requestClose(first);
    await page.getByRole('button', { name: 'Close Without Backup' }).click();
    assert.equal(await exitCode(first), 0);
    await context.close();
  } finally {
    await first.stop();
  }
  const korva = await startKorva({ dataDir: data });
  try {
    assert.equal((await korva.call('login', { identifier: OWNER.email, password: OWNER.password })).status, 200);
    const rows = (await korva.call('list_master_audit_log')).body;
    assert.ok(rows.some((row) => row.action === 'EXIT_WITHOUT_BACKUP' && row.summary === 'User exited after close backup failed'));
  } finally {
    await korva.stop();
    rmSync(join(data, '..'), { recursive: true, force: true });
  }
});

test('exit: a close request before the shell is shown ends the program at once', async () => {
  const korva = await startKorva();
  try {
    await installation(korva);
    const { page, context } = await openPage(browser);
    await page.goto(korva.url);
    await page.getByRole('heading', { name: 'Select Company' }).waitFor();
    await requestClose(korva);
    assert.equal(await exitCode(korva), 0);
    assert.equal(await page.getByRole('alertdialog').count(), 0);
    await context.close();
  } finally {
    await korva.stop();
  }
});

// A hosting workstation may be saved without a server address; the label
// then has nothing to test and says so.
const teamConfig = (mode, serverAddress) => ({
  mode,
  server_enabled: true,
  port: 8787,
  company_id: null,
  server_name: 'Accounting Team Server',
  server_address: serverAddress,
  device_id: 'ignored',
});

test('the connection label: local, then team mode without a server address', async () => {
  const korva = await startKorva();
  try {
    await installation(korva);
    let session = await openShell(browser, korva);
    const label = () => session.page.getByRole('banner').getByTitle('Accounting data connection mode');
    await label().getByText('Local Mode', { exact: true }).waitFor();
    await session.context.close();

    assert.equal((await korva.call('save_team_config', { config: teamConfig('TEAM', null) })).status, 200);
    session = await openShell(browser, korva);
    await label().getByText('Team Mode · disconnected', { exact: true }).waitFor();
    assert.deepEqual(session.problems, []);
    await session.context.close();
  } finally {
    await korva.stop();
  }
});
