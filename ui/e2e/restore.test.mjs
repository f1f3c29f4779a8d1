// Restoring a backup from the Backup & Restore page against a real korva:
// "Restore..." checks the backup and opens the card of what it holds;
// "Confirm Restore" restores it and signs everybody out: the sign-in page
// carries the message, and once signed in again the list shows the safety
// backup; a backup damaged after its check shows the error and keeps the
// card, which "Cancel" closes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { appendFileSync } from 'node:fs';
import { join } from 'node:path';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { login, openScreen } from './support/flows.mjs';
import { installation, openShell, OWNER } from './shell.setup.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

test('restoring a backup from the list: the check, the card, the restore and a damaged backup', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva);
    const { page, problems, context } = await openShell(browser, korva);
    await page.getByRole('region', { name: 'Action Center', exact: true }).getByRole('button', { name: 'Backup Now' }).click();
    await page.getByRole('heading', { name: 'Backup & Restore', level: 1 }).waitFor();
    await page.getByRole('button', { name: 'Create Backup' }).click();
    const list = page.getByRole('list', { name: 'Backups' });
    const made = list.locator('strong', { hasText: /^backup-\d{8}-\d{6}$/ });
    await made.waitFor({ timeout: 90_000 });
    const name = await made.innerText();
    const preview = (await korva.call('preview_restore', { backupName: name })).body;

    // ---- "Restore..." reads "Checking..." while the preview runs ----
    let release;
    const held = new Promise((r) => (release = r));
    await page.route('**/ipc/preview_restore', async (route) => {
      await held;
      await route.continue();
    });
    await list.getByRole('listitem').filter({ hasText: name }).getByRole('button', { name: 'Restore...' }).click();
    const checking = list.getByRole('button', { name: 'Checking...' });
    await checking.waitFor();
    assert.equal(await checking.isDisabled(), true);
    release();
    const card = page.getByRole('region', { name: `Restore "${name}"?` });
    await card.getByRole('heading', { name: `Restore "${name}"?` }).waitFor();
    await card
      .getByText("This replaces all current companies and data with the backup's contents. A safety backup of what's currently on disk is taken automatically first.")
      .waitFor();
    await card.getByText(new RegExp(`· package v1 · master schema v${preview.master_schema_version}$`)).waitFor();
    await card.getByText('Companies in this backup:').waitFor();
    await card.getByRole('listitem').filter({ hasText: `Acme Traders (schema v${preview.companies[0].schema_version})` }).waitFor();

    // ---- "Confirm Restore": signed out, the message on the sign-in page; signed in, the list with the safety backup ----
    await card.getByRole('button', { name: 'Confirm Restore' }).click();
    const message = page.getByRole('status').filter({ hasText: /^Restored 1 company\./ });
    await message.waitFor({ timeout: 90_000 });
    const safety = (await message.innerText()).match(/saved as "(backup-\d{8}-\d{6})"\./)?.[1];
    assert.ok(safety, await message.innerText());
    assert.equal(
      await message.innerText(),
      `Restored 1 company. A safety backup of the previous state was saved as "${safety}". Sign in with an account of the restored data.`,
    );
    assert.equal((await korva.call('get_session_info')).body.logged_in, false);
    await login(page, OWNER.email, OWNER.password);
    await page.getByText('Business overview for This Month').waitFor();
    await openScreen(page, 'Backup & Restore');
    await list.locator('strong', { hasText: safety }).waitFor();
    assert.equal(await card.count(), 0);
    assert.equal(await list.getByRole('listitem').count(), 2);

    // ---- a backup damaged after its check: the error, the card kept, "Cancel" ----
    await list.getByRole('listitem').filter({ hasText: name }).getByRole('button', { name: 'Restore...' }).click();
    await card.getByRole('button', { name: 'Confirm Restore' }).waitFor();
    appendFileSync(join(korva.data, 'backups', name, 'companies', `${company.id}.db`), 'damaged');
    await card.getByRole('button', { name: 'Confirm Restore' }).click();
    await card.getByText('This backup database is corrupted.').waitFor({ timeout: 90_000 });
    assert.equal(await card.getByRole('button', { name: 'Confirm Restore' }).isEnabled(), true);
    await card.getByRole('button', { name: 'Cancel' }).click();
    await card.waitFor({ state: 'detached' });
    assert.equal(await list.getByRole('listitem').count(), 2);

    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});
