// Recovery against a real korva, as an owner meets it: the recovery screen
// of a start with a broken "master.db" (before any login) and with a company
// file missing (after login), its verified backups and its blocked restore;
// what an interrupted import left, listed and removed; the restore dialog of
// Backup & Restore picking real backup folders made by create_backup, through
// the preview, its error texts and a whole restore.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startKorva } from './support/korva.mjs';
import { launchBrowser, openPage } from './support/browser.mjs';
import { login, ok, openScreen } from './support/flows.mjs';
import { OWNER, exitCode, installation, openShell } from './shell.setup.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// A data folder of its own (it outlives each korva) with the owner, two
// companies and two manual backups.
async function preparedData() {
  const data = join(mkdtempSync(join(tmpdir(), 'korva-e2e-recovery-')), 'data');
  const korva = await startKorva({ dataDir: data });
  try {
    const { company } = await installation(korva);
    await ok(korva, 'create_company', { input: { name: 'Beta Traders', fy_start_year: 2025 } });
    const backups = [(await ok(korva, 'create_backup')).name, (await ok(korva, 'create_backup')).name];
    return { data, company, backups };
  } finally {
    await korva.stop();
  }
}

const removeDb = (file) => {
  for (const side of ['', '-wal', '-shm']) rmSync(file + side, { force: true });
};

const rowLine = /^FULL_LOCAL · KORVA [\d.]+ · (Acme Traders, Beta Traders|Beta Traders, Acme Traders) · \d+ bytes · Verified$/;

test('a broken master.db: the recovery screen before any login, its verified backups, restore disabled, and Exit', async () => {
  const { data } = await preparedData();
  removeDb(join(data, 'master.db'));
  writeFileSync(join(data, 'master.db'), 'this is not a database'.repeat(200));
  // A folder that is no backup is left out of the list.
  cpSync(join(data, 'backups', readdirSync(join(data, 'backups'))[0], 'master.db'), join(data, 'backups', 'not-a-backup', 'master.db'), { recursive: true });
  const korva = await startKorva({ dataDir: data });
  try {
    const { page, problems } = await openPage(browser);
    await page.goto(korva.url);
    const screen = page.getByTestId('recovery-screen');
    await screen.getByText('KORVA ERP detected a database problem.').waitFor();
    await screen.getByText('AUDIT UNAVAILABLE — MASTER DB FAILURE').waitFor();
    assert.doesNotMatch(await page.textContent('body'), /Sign in to KORVA ERP|Welcome to KORVA ERP/);

    await screen.getByRole('button', { name: 'View Available Backups' }).click();
    const rows = page.getByRole('list', { name: 'Verified backups' }).getByRole('listitem');
    await rows.nth(1).waitFor();
    assert.equal(await rows.count(), 2);
    for (let i = 0; i < 2; i++) {
      assert.match(await rows.nth(i).locator('.muted').innerText(), rowLine);
      assert.equal(await rows.nth(i).getByRole('button', { name: 'Restore' }).isDisabled(), true);
    }
    assert.deepEqual(problems, []);

    await screen.getByRole('button', { name: 'Exit' }).click();
    assert.equal(await exitCode(korva), 0);
  } finally {
    await korva.stop();
    rmSync(join(data, '..'), { recursive: true, force: true });
  }
});

test('a missing company file: the recovery screen after login, and "Restore" shows why it is blocked', async () => {
  const { data, company } = await preparedData();
  removeDb(join(data, 'companies', `${company.id}.db`));
  const korva = await startKorva({ dataDir: data });
  try {
    const { page } = await openPage(browser);
    await page.goto(korva.url);
    await login(page, OWNER.email, OWNER.password);
    const screen = page.getByTestId('recovery-screen');
    await screen.getByText('A registered company database is missing. Affected company: Acme Traders.').waitFor();
    assert.equal(await screen.getByText('AUDIT UNAVAILABLE — MASTER DB FAILURE').count(), 0);
    await screen.getByRole('button', { name: 'Restore Backup' }).click();
    const first = page.getByRole('list', { name: 'Verified backups' }).getByRole('listitem').first();
    await first.getByRole('button', { name: 'Restore' }).click();
    await screen.getByText(/^Restore is blocked because a complete pre-restore safety snapshot cannot be created/).waitFor();
  } finally {
    await korva.stop();
    rmSync(join(data, '..'), { recursive: true, force: true });
  }
});

// Was: the files of a full import killed half-way were set aside at the next
// start and stayed there, listed nowhere.
test('what an interrupted import left: listed on Backup & Restore with its date and size, and removed when asked', async () => {
  const data = join(mkdtempSync(join(tmpdir(), 'korva-e2e-leftovers-')), 'data');
  const first = await startKorva({ dataDir: data });
  try {
    await installation(first);
  } finally {
    await first.stop();
  }
  // A company file no company names, as the killed import left it.
  const id = '0b6f3c1e-7d2a-4c8e-9f10-2a3b4c5d6e7f';
  writeFileSync(join(data, 'companies', `${id}.db`), Buffer.alloc(3 * 1024 * 1024, 1));
  const korva = await startKorva({ dataDir: data });
  try {
    await ok(korva, 'login', { identifier: OWNER.email, password: OWNER.password });
    const { page, problems } = await openShell(browser, korva);
    await openScreen(page, 'Backup & Restore');
    const card = page.getByRole('region', { name: 'Leftovers of Interrupted Imports' });
    const row = card.getByRole('listitem');
    await row.waitFor();
    assert.equal(await row.locator('.muted').innerText(), `3.0 MB · ${id}`);
    await row.getByRole('button', { name: 'Remove' }).click();
    await row.getByRole('button', { name: 'Confirm Remove' }).click();
    await card.waitFor({ state: 'detached' });
    assert.deepEqual(readdirSync(join(data, 'companies', 'unregistered')), []);
    assert.deepEqual(problems, []);
  } finally {
    await korva.stop();
    rmSync(join(data, '..'), { recursive: true, force: true });
  }
});

test('Restore Backup on Backup & Restore: picking a parent folder and one backup folder, the preview, and the error texts', async () => {
  const korva = await startKorva();
  const scratch = mkdtempSync(join(tmpdir(), 'korva-e2e-picks-'));
  try {
    await installation(korva);
    const { page } = await openShell(browser, korva);
    await ok(korva, 'create_company', { input: { name: 'Beta Traders', fy_start_year: 2025 } });
    const manual = (await ok(korva, 'create_backup')).name;
    await ok(korva, 'create_automatic_backup', { applicationClose: true });
    const backups = join(korva.data, 'backups');
    // The picks are copies, as a removable drive would hold them.
    cpSync(backups, join(scratch, 'drive'), { recursive: true });
    await openScreen(page, 'Backup & Restore');
    await page.getByRole('heading', { name: 'Backup & Restore', level: 1 }).waitFor();
    await page.getByRole('button', { name: 'Restore Backup' }).click();
    await page.getByRole('heading', { name: 'Restore KORVA Backup' }).waitFor();
    const picker = page.getByLabel('Select KORVA Backup Folder');
    const candidates = page.locator('.backup-candidates li');

    // ---- the parent folder of two backups ----
    await picker.setInputFiles(join(scratch, 'drive'));
    await candidates.nth(1).waitFor();
    const kinds = (await candidates.locator('.muted').allInnerTexts()).sort();
    assert.equal(kinds.length, 2);
    assert.match(kinds[0], /^KORVA Backup · 2 Companies · \d+\.\d (KB|MB)$/);
    assert.match(kinds[1], /^Shutdown Backup · 2 Companies · \d+\.\d (KB|MB)$/);

    // ---- one backup folder, uploaded and previewed ----
    await picker.setInputFiles(join(scratch, 'drive', manual));
    await candidates.nth(0).waitFor();
    assert.equal(await candidates.count(), 1);
    await candidates.getByRole('button', { name: 'Select' }).click();
    await candidates.getByRole('button', { name: 'Selected' }).waitFor();
    let release;
    const held = new Promise((r) => (release = r));
    await page.route('**/ipc/upload_full_backup_snapshot', async (route) => {
      await held;
      await route.continue();
    });
    await page.getByRole('button', { name: 'Continue' }).click();
    await page.getByRole('button', { name: 'Validating...' }).waitFor();
    release();
    await page.getByText('This restores the selected KORVA backup, including companies, users and application settings.').waitFor();
    await page.getByText('KORVA will restart after the restore completes.').waitFor();
    await page.getByText('Restoring this backup will replace the current KORVA data with the selected backup.').waitFor();
    await page.getByText('The current data will be backed up automatically before restore.').waitFor();
    const companiesLine = await page.locator('p', { hasText: 'Companies:' }).innerText();
    assert.match(companiesLine, /^Companies: (Acme Traders, Beta Traders|Beta Traders, Acme Traders)$/);
    assert.ok(readdirSync(backups).includes(`uploaded-${manual}`));
    assert.ok(!readdirSync(backups).some((name) => name.startsWith('.')));
    await page.getByRole('button', { name: 'Cancel' }).click();

    // ---- a tampered company file ----
    const tampered = join(scratch, 'tampered', manual);
    cpSync(join(scratch, 'drive', manual), tampered, { recursive: true });
    const companyFile = join(tampered, 'companies', readdirSync(join(tampered, 'companies'))[0]);
    const bytes = readFileSync(companyFile);
    bytes[bytes.length >> 1] ^= 1;
    writeFileSync(companyFile, bytes);
    await picker.setInputFiles(tampered);
    await candidates.getByRole('button', { name: 'Select' }).click();
    await page.getByRole('button', { name: 'Continue' }).click();
    await page.getByText('This backup is incomplete or damaged.').waitFor();

    // ---- a role that may open the page (its role in the company) but not restore ----
    const company = await ok(korva, 'get_active_company');
    const role = await ok(korva, 'create_custom_role', {
      name: 'Backup Viewer',
      description: null,
      grants: [
        { module: 'DASHBOARD', action: 'VIEW' },
        { module: 'BACKUP_RESTORE', action: 'VIEW' },
      ],
    });
    const user = await ok(korva, 'create_user', {
      fullName: 'Meera Iyer',
      email: 'meera@example.in',
      phone: '9123456781',
      role: 'VIEWER',
      password: 'viewer1234',
      designation: null,
    });
    await ok(korva, 'grant_company_access', { companyId: company.id, userId: user.id, roleId: role.id });
    await ok(korva, 'logout', {});
    await page.reload();
    await login(page, 'meera@example.in', 'viewer1234');
    await page.getByRole('button', { name: 'Open Company' }).first().click();
    await page.getByText('Business overview for This Month').waitFor();
    await openScreen(page, 'Backup & Restore');
    await page.getByRole('button', { name: 'Restore Backup' }).click();
    await picker.setInputFiles(join(scratch, 'drive', manual));
    await candidates.getByRole('button', { name: 'Select' }).click();
    await page.getByRole('button', { name: 'Continue' }).click();
    await page.getByText('Only an Owner with Backup & Restore access can restore this backup.').waitFor();
  } finally {
    await korva.stop();
    rmSync(scratch, { recursive: true, force: true });
  }
});

test('Restore Backup puts a picked backup in place: a company made after it is gone, and the safety backup is listed', async () => {
  const korva = await startKorva();
  const scratch = mkdtempSync(join(tmpdir(), 'korva-e2e-restore-'));
  try {
    await installation(korva);
    const { page } = await openShell(browser, korva);
    const manual = (await ok(korva, 'create_backup')).name;
    cpSync(join(korva.data, 'backups', manual), join(scratch, manual), { recursive: true });
    await ok(korva, 'create_company', { input: { name: 'Gamma Traders', fy_start_year: 2025 } });
    await openScreen(page, 'Backup & Restore');
    await page.getByRole('button', { name: 'Restore Backup' }).click();
    const dialog = page.locator('.card', { has: page.getByRole('heading', { name: 'Restore KORVA Backup' }) });
    await page.getByLabel('Select KORVA Backup Folder').setInputFiles(join(scratch, manual));
    await page.locator('.backup-candidates li').getByRole('button', { name: 'Select' }).click();
    await page.getByRole('button', { name: 'Continue' }).click();
    await page.getByText('The current data will be backed up automatically before restore.').waitFor();
    await dialog.getByRole('button', { name: 'Restore Backup' }).click();
    // A restore copies, checks and swaps every file: on a loaded machine that outlasts the default wait.
    await page.getByText('Backup restored successfully.').waitFor({ timeout: 90_000 });
    await page.getByRole('button', { name: 'Restart KORVA' }).waitFor();
    // The restore signed everybody out.
    await ok(korva, 'login', { identifier: OWNER.email, password: OWNER.password });
    const names = (await ok(korva, 'list_companies')).map((c) => c.name);
    assert.deepEqual(names, ['Acme Traders']);
    const kept = (await ok(korva, 'list_backups')).map((b) => b.name);
    assert.ok(kept.includes(manual) && kept.includes(`uploaded-${manual}`), kept.join(', '));
    assert.ok(kept.some((name) => /^backup-\d{8}-\d{6}$/.test(name) && name !== manual), kept.join(', '));
  } finally {
    await korva.stop();
    rmSync(scratch, { recursive: true, force: true });
  }
});
