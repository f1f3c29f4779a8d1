// Shell flows that need commands the core does not answer yet: the close
// backup with its audit row. Rename to shell-core.test.mjs once
// create_automatic_backup, record_exit_without_backup and list_backups answer.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { exitCode, installation, openQuickFind, openShell, requestClose } from './shell.setup.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

test('"Backup & Close" makes a close backup and ends with code 0', async () => {
  const korva = await startKorva();
  try {
    await installation(korva);
    const { page, problems } = await openShell(browser, korva);
    await requestClose(korva);
    await page.getByRole('button', { name: 'Backup & Close' }).click();
    assert.equal(await exitCode(korva, 60_000), 0);
    assert.ok(readdirSync(join(korva.data, 'backups')).some((name) => name.startsWith('close-')));
    assert.deepEqual(problems, []);
  } finally {
    await korva.stop();
  }
});

test('"Close Without Backup" leaves its audit row', async () => {
  const first = await startKorva();
  const data = first.data;
  try {
    await installation(first);
    const { page } = await openShell(browser, first);
    await requestClose(first);
    await page.getByRole('button', { name: 'Close Without Backup' }).click();
    assert.equal(await exitCode(first), 0);
  } finally {
    await first.stop();
  }
  const korva = await startKorva({ dataDir: data });
  try {
    assert.equal((await korva.call('login', { identifier: 'asha@example.in', password: 'secret123' })).status, 200);
    const rows = (await korva.call('list_master_audit_log')).body;
    assert.ok(rows.some((row) => row.action === 'EXIT_WITHOUT_BACKUP' && row.summary === 'User exited after close backup failed'));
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
    await page.getByText(/^\d{2}-\d{2}-\d{4} \d{2}:\d{2} (AM|PM)$/).waitFor();
    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});
