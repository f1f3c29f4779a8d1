// Backups against a real korva, as an owner works: the Backup & Restore page
// with its list, the Data Storage card and the Automatic Backup card; the
// access-restricted panel of a role that may not see it; the Data & Backup
// card of the settings hub; and "Backup & Close" of the exit flow.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startKorva } from './support/korva.mjs';
import { launchBrowser, openPage } from './support/browser.mjs';
import { login, ok, until } from './support/flows.mjs';
import { exitCode, installation, openQuickFind, openShell, requestClose } from './shell.setup.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const row = (page, name) => page.getByRole('group', { name, exact: true });
const settings = async (korva) => (await korva.call('get_backup_settings')).body;

test('the Backup & Restore page: the list, Data Storage and the automatic backup settings', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva);
    const { page, problems, context } = await openShell(browser, korva, { contextOptions: { permissions: ['clipboard-read', 'clipboard-write'] } });
    // With no backup yet, the dashboard's alert leads here.
    const actionCenter = page.getByRole('region', { name: 'Action Center', exact: true });
    await actionCenter.getByText('No backup has been taken yet').waitFor();
    await actionCenter.getByRole('button', { name: 'Backup Now' }).click();
    await page.getByRole('heading', { name: 'Backup & Restore', level: 1 }).waitFor();
    await page.getByText('No backups yet. Create one above.').waitFor();
    await page.getByText(`Data directory: ${korva.data}`).waitFor();

    // ---- Data Storage, with the company open ----
    const backups = join(korva.data, 'backups');
    const companyFile = join(korva.data, 'companies', `${company.id}.db`);
    await row(page, 'Current Company').getByText('Acme Traders').waitFor();
    await row(page, 'Company Database').getByText(new RegExp(`^${companyFile} \\(\\d+\\.\\d (KB|MB)\\)$`)).waitFor();
    await row(page, 'Application Data Folder').getByText(korva.data, { exact: true }).waitFor();
    await row(page, 'Backup Location').getByText(backups, { exact: true }).waitFor();
    await row(page, 'Last Backup').getByText('Never').waitFor();

    await row(page, 'Backup Location').getByRole('button', { name: 'Copy Path' }).click();
    await row(page, 'Backup Location').getByRole('button', { name: 'Copied' }).waitFor();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), backups);
    await row(page, 'Application Data Folder').getByRole('button', { name: 'Open Folder' }).click();
    const opened = async () =>
      (await (await fetch(`${korva.origin}/__korva/test/opened`, { headers: { 'X-Korva-Token': korva.token } })).json());
    await until(async () => (await opened()).includes(korva.data));

    // ---- Create Backup: "Creating..." while it runs, then the new row ----
    let release;
    const held = new Promise((r) => (release = r));
    await page.route('**/ipc/create_backup', async (route) => {
      await held;
      await route.continue();
    });
    await page.getByRole('button', { name: 'Create Backup' }).click();
    await page.getByRole('button', { name: 'Creating...' }).waitFor();
    assert.equal(await page.getByRole('button', { name: 'Create Automatic Backup' }).isDisabled(), true);
    release();
    const list = page.getByRole('list', { name: 'Backups' });
    const first = list.getByRole('listitem').first();
    await first.locator('strong', { hasText: /^backup-\d{8}-\d{6}$/ }).waitFor();
    assert.match(await first.locator('.muted').innerText(), /^\d{2}-\d{2}-\d{4} \d{2}:\d{2} · \d+\.\d (KB|MB)$/);
    await page.getByRole('button', { name: 'Create Backup' }).waitFor();

    // ---- the Automatic Backup card ----
    await page.getByLabel('Backup on application close').check();
    await until(async () => (await settings(korva)).on_application_close === true);
    const keep = page.getByLabel(/Keep last/);
    assert.equal(await keep.inputValue(), '10');
    await keep.fill('5');
    assert.equal((await settings(korva)).retention_keep_last_n, 10);
    await keep.blur();
    await until(async () => (await settings(korva)).retention_keep_last_n === 5);
    await keep.fill('101');
    await keep.blur();
    await page.getByText('Retention must be between 1 and 100').waitFor();
    assert.equal((await settings(korva)).retention_keep_last_n, 5);

    await page.getByRole('button', { name: 'Create Automatic Backup' }).click();
    // A backup verifies every file it writes: on a loaded machine that outlasts the default wait.
    await list.locator('strong', { hasText: /^auto-\d{8}-\d{6}$/ }).waitFor({ timeout: 90_000 });
    // The error line was cleared by the new run.
    assert.equal(await page.getByText('Retention must be between 1 and 100').count(), 0);
    await row(page, 'Last Backup').getByText(/^\d{2}-\d{2}-\d{4} \d{2}:\d{2} \((auto|backup)-\d{8}-\d{6}\)$/).waitFor();

    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});

test('a role without the Backup & Restore view sees the access-restricted panel', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva);
    const user = await ok(korva, 'create_user', { fullName: 'Ravi Kumar', email: 'ravi@example.in', phone: '9876500000', role: 'SALES_USER', password: 'secret123' });
    await ok(korva, 'grant_company_access', { companyId: company.id, userId: user.id, roleId: 'SALES_USER' });
    await ok(korva, 'logout', {});
    const { page, problems, context } = await openPage(browser);
    await page.goto(korva.url);
    await login(page, 'ravi@example.in', 'secret123');
    await page.getByRole('button', { name: 'Open Company' }).click();
    await page.getByText('Business overview for This Month').waitFor();
    // Quick Find does not offer the page; the Action Center's backup alert leads there.
    await page.getByRole('region', { name: 'Action Center', exact: true }).getByRole('button', { name: 'Backup Now' }).click();
    await page.getByRole('heading', { name: 'Access Restricted' }).waitFor();
    assert.equal(await page.getByRole('button', { name: 'Create Backup' }).count(), 0);
    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});

test('Data & Backup shows the last backup once one is taken', async () => {
  const korva = await startKorva();
  try {
    await installation(korva);
    assert.equal((await korva.call('create_backup')).status, 200);
    const { page, problems, context } = await openShell(browser, korva);
    await openQuickFind(page);
    await page.keyboard.type('backup');
    await page.getByRole('option', { name: /^Backup\s?Settings$/ }).click();
    await page.getByRole('heading', { name: 'Data & Backup' }).waitFor();
    await page.getByText(/^\d{2}-\d{2}-\d{4} \d{2}:\d{2}$/).waitFor();
    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});

test('"Backup & Close" makes a close backup and ends with code 0', async () => {
  const korva = await startKorva();
  try {
    await installation(korva);
    const { page, problems } = await openShell(browser, korva);
    await requestClose(korva);
    await page.getByRole('button', { name: 'Backup & Close' }).click();
    assert.equal(await exitCode(korva, 60_000), 0);
    const backups = join(korva.data, 'backups');
    const made = readdirSync(backups).filter((name) => name.startsWith('close-'));
    assert.equal(made.length, 1);
    // Every file the manifest lists is there with its digest.
    const folder = join(backups, made[0]);
    const manifest = JSON.parse(readFileSync(join(folder, 'manifest.json'), 'utf8'));
    assert.equal(manifest.complete, true);
    assert.equal(manifest.files.length, 2);
    for (const file of manifest.files)
      assert.equal(createHash('sha256').update(readFileSync(join(folder, file.path))).digest('hex'), file.sha256, file.path);
    assert.deepEqual(readdirSync(backups).filter((name) => name.startsWith('.')), []);
    assert.deepEqual(problems, []);
  } finally {
    await korva.stop();
  }
});
