// Shell flows that need commands the core does not answer yet: the audit row
// of a close without backup. Rename to shell-core.test.mjs once
// record_exit_without_backup answers.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { exitCode, installation, openShell, requestClose } from './shell.setup.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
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
