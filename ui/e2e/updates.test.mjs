// Software updates against a real korva and the loopback HTTPS test update
// service, as a user meets them: the check on demand in Settings ›
// Application with its outcomes, the banner's download with and without an
// announced length, a package that fails its signature, the restart, the
// channel sent to the service, and the automatic check on the page's
// controlled clock.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { startKorva } from './support/korva.mjs';
import { launchBrowser, openPage } from './support/browser.mjs';
import { ok, openScreen, until } from './support/flows.mjs';
import { startUpdateService } from './support/update_service.mjs';
import { installation, openShell } from './shell.setup.mjs';

const EVERY_MS = 720 * 60 * 1000;
const LATEST = 'You are on the latest version for this channel.';
const NOT_VERIFIED = 'Update could not be verified — please try again later.';
const BETA_NOTE = 'Beta builds are for internal/testing installations and may be less stable than Stable.';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

async function openSoftwareUpdates(page) {
  await openScreen(page, 'Settings Center');
  await page.getByRole('navigation', { name: 'Settings categories' }).getByRole('button', { name: 'Application' }).click();
  const group = page.getByRole('region', { name: 'Software Updates' });
  await group.waitFor();
  return group;
}

const staged = (korva, version) => existsSync(join(korva.data, 'updates', `korva-erp-${version}.tar.gz`));

test('a user checks for updates, downloads one, restarts, and a changed package is refused', async () => {
  const service = await startUpdateService();
  const korva = await startKorva({ env: service.env });
  try {
    await installation(korva);
    // Only the user's own checks reach the service in this test.
    await ok(korva, 'set_update_preferences', { channel: 'stable', autoCheckEnabled: false });
    const { page, context } = await openShell(browser, korva);
    const group = await openSoftwareUpdates(page);
    const checkNow = group.getByRole('button', { name: 'Check for Updates Now' });
    const banner = page.getByRole('status', { name: 'Software update' });
    await until(async () => (await group.getByLabel('Current Version').inputValue()) === '0.1.13');
    assert.equal(await group.getByLabel('Last Checked').inputValue(), 'Never');
    assert.equal(await group.getByLabel('Latest Known Version').inputValue(), '—');
    assert.equal(await group.getByLabel('Automatic update check enabled').isChecked(), false);

    // Nothing newer: the button waits for the answer, then says so.
    await service.serveNothing({ delay_ms: 1500 });
    await checkNow.click();
    const checking = group.getByRole('button', { name: 'Checking...' });
    await checking.waitFor();
    assert.equal(await checking.isDisabled(), true);
    await group.getByText(LATEST).waitFor();
    assert.notEqual(await group.getByLabel('Last Checked').inputValue(), 'Never');
    assert.equal(await banner.count(), 0);

    // 0.1.14 is offered: its notes, then the download with its percentage.
    await service.offer('0.1.14', 'Faster GST returns\nBank import fixes');
    await checkNow.click();
    await banner.getByText('KORVA ERP 0.1.14 is available.').waitFor();
    assert.equal(await banner.getByText(/^Faster GST returns/).innerText(), 'Faster GST returns\nBank import fixes');
    await until(async () => (await group.getByLabel('Latest Known Version').inputValue()) === '0.1.14');
    assert.equal(await group.getByText(LATEST).count(), 0);
    await banner.getByRole('button', { name: 'Update Now' }).click();
    await banner.getByText(/^Downloading update — ([1-9]\d?)%$/).waitFor();
    await banner.getByText('Update downloaded. Restart to complete installation.').waitFor({ timeout: 30_000 });
    assert.equal(staged(korva, '0.1.14'), true);
    await banner.getByRole('button', { name: 'Later' }).click();
    await banner.waitFor({ state: 'detached' });

    // A package sent without its length: "..." until it is in.
    await service.offer('0.1.14', '', { length: false });
    await checkNow.click();
    await banner.getByRole('button', { name: 'Update Now' }).click();
    await banner.getByText('Downloading update...').waitFor();
    await banner.getByText('Update downloaded. Restart to complete installation.').waitFor({ timeout: 30_000 });
    await banner.getByRole('button', { name: 'Later' }).click();

    // One byte changed after signing: refused, nothing kept.
    await service.offer('0.1.15', 'Tampered', { tampered: true });
    await checkNow.click();
    await banner.getByText('KORVA ERP 0.1.15 is available.').waitFor();
    await banner.getByRole('button', { name: 'Update Now' }).click();
    await banner.getByText(NOT_VERIFIED).waitFor({ timeout: 30_000 });
    assert.equal(staged(korva, '0.1.15'), false);
    await banner.getByRole('button', { name: 'Close' }).click();
    await banner.waitFor({ state: 'detached' });

    // Beta: stored, explained, and sent to the service with the check.
    await group.getByLabel('Update Channel').selectOption('beta');
    await group.getByText(BETA_NOTE).waitFor();
    assert.equal((await ok(korva, 'get_update_settings')).channel, 'beta');
    await service.serveNothing();
    await checkNow.click();
    await group.getByText(LATEST).waitFor();
    const requests = await service.requests();
    assert.deepEqual(
      requests.map((r) => r.channel),
      ['stable', 'stable', 'stable', 'stable', 'beta'],
    );
    assert.match(requests[0].path, /^\/api\/updates\/linux\/[^/]+\/0\.1\.13$/);

    // Restart Now: the process starts afresh, without the signed-in session.
    await service.offer('0.1.14', '');
    await checkNow.click();
    await banner.getByRole('button', { name: 'Update Now' }).click();
    await banner.getByRole('button', { name: 'Restart Now' }).waitFor({ timeout: 30_000 });
    assert.equal((await ok(korva, 'get_session_info')).logged_in, true);
    await banner.getByRole('button', { name: 'Restart Now' }).click();
    // A loaded machine may take a while to start it again.
    for (let i = 0; i < 150; i++) {
      const reply = await korva.call('get_session_info').catch(() => null);
      if (reply?.status === 200 && reply.body.logged_in === false) break;
      await new Promise((r) => setTimeout(r, 100));
    }
    assert.equal((await ok(korva, 'get_session_info')).logged_in, false);
    await context.close();
  } finally {
    await korva.stop();
    await service.stop();
  }
});

test('the automatic check runs 4 seconds after the shell shows, then every 720 minutes, and not while it is off', async () => {
  const service = await startUpdateService();
  const korva = await startKorva({ env: service.env });
  try {
    await installation(korva);
    await service.offer('0.1.14', 'Faster GST returns');
    // The page's clock stands still from before the shell is shown. It runs
    // until the selector is up: React reveals a part loaded apart on a timer.
    const { page, context } = await openShell(browser, korva, {
      beforeGoto: ({ context: c }) => c.clock.install(),
      beforeOpen: async ({ page: p }) => {
        await p.clock.pauseAt(new Date((await p.evaluate(() => Date.now())) + 1_000));
      },
    });
    const checks = async () => (await service.requests()).length;
    const settle = () => new Promise((r) => setTimeout(r, 500));
    const banner = page.getByRole('status', { name: 'Software update' });

    await page.clock.runFor(3_999);
    await settle();
    assert.equal(await checks(), 0);
    await page.clock.runFor(1);
    await until(async () => (await checks()) === 1);
    await banner.getByText('KORVA ERP 0.1.14 is available.').waitFor();
    const recorded = await ok(korva, 'get_update_settings');
    assert.equal(recorded.last_known_version, '0.1.14');
    assert.notEqual(recorded.last_checked_at, null);
    await banner.getByRole('button', { name: 'Later' }).click();

    await page.clock.runFor(EVERY_MS - 4_000 - 1);
    await settle();
    assert.equal(await checks(), 1);
    await page.clock.runFor(1);
    await until(async () => (await checks()) === 2);
    await banner.getByText('KORVA ERP 0.1.14 is available.').waitFor();

    // Switched off: the next runs read the preference and stop there. The
    // clock runs while the user goes to the settings, then stands still again.
    await page.clock.resume();
    const group = await openSoftwareUpdates(page);
    // The box shows the stored choice once the core has taken it.
    const automatic = group.getByLabel('Automatic update check enabled');
    await automatic.click();
    await until(async () => !(await automatic.isChecked()));
    assert.equal((await ok(korva, 'get_update_settings')).auto_check_enabled, false);
    await page.clock.pauseAt(new Date((await page.evaluate(() => Date.now())) + 1_000));
    const before = (await ok(korva, 'get_update_settings')).last_checked_at;
    const settingsRead = page.waitForRequest((req) => decodeURIComponent(req.url()).endsWith('/ipc/get_update_settings'));
    await page.clock.runFor(EVERY_MS);
    await settingsRead;
    await settle();
    assert.equal(await checks(), 2);
    assert.equal((await ok(korva, 'get_update_settings')).last_checked_at, before);
    await context.close();
  } finally {
    await korva.stop();
    await service.stop();
  }
});
