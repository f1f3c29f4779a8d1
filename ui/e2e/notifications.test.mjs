// Settings › Communications & Notifications against a real korva, as an
// office manager works: the owner configures the mock WhatsApp provider,
// maps a template, turns the channels and events on and sets the reminder
// schedule; an invoice posted then shows in the history and is sent by the
// manual run; with WhatsApp disabled the run fails the job and "Resend"
// sends it once the channel is back on Mock. A reader sees everything
// disabled, an accountant the history only, a role without the module the
// access panel. The compliance settings end with the e-Invoice and e-Way
// Bill provider cards.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { salesBooks } from './support/books.mjs';
import { card, firstRun, login, notOffered, ok, open, openCompany, openScreen, until } from './support/flows.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const TITLE = 'Settings › Communications & Notifications';
const PRODUCTION_NOTE = /^Production credentials are not configured in this build/;

// Quick Find by the keyword an office manager would type.
async function openNotifications(page) {
  await page.getByRole('button', { name: /Search screens, reports, tools/ }).click();
  await page.getByPlaceholder('Search screens, reports, tools…').fill('whatsapp');
  await page.getByRole('listbox', { name: 'Screens' }).getByRole('option', { name: /Communications & Notifications/ }).click();
  await page.getByRole('heading', { name: TITLE }).waitFor();
}

const settingsSave = (page) => card(page, 'Reminder Schedule').getByRole('button', { name: 'Save', exact: true });
const jobs = (page) => page.getByRole('table', { name: 'Notification jobs' });
const jobRows = async (page) =>
  Promise.all((await jobs(page).getByRole('row').all()).slice(1).map((r) => r.getByRole('cell').allTextContents()));

// A fresh installation whose owner has Acme Traders open; the work must
// leave no problem in the page.
async function asOwner(work) {
  const korva = await startKorva();
  try {
    const { page, problems, context } = await open(browser, korva);
    await firstRun(page, 'Acme Traders');
    await openCompany(page, 'Acme Traders');
    await work({ korva, page, companyId: (await ok(korva, 'get_active_company')).id });
    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
}

async function saveSettings(page, korva, companyId, check) {
  await settingsSave(page).click();
  await until(async () => check(await ok(korva, 'get_notification_settings', { companyId })));
}

test('the owner configures WhatsApp and Email, and an invoice is sent, failed and resent from the history', () =>
  asOwner(async ({ korva, page, companyId }) => {
    await openNotifications(page);
    await page.getByText(/^WhatsApp and Email are Disabled by default/).waitFor();

    // The WhatsApp provider: Mock, tested without any outside call.
    const whatsapp = card(page, /^WhatsApp Provider/);
    await whatsapp.locator('.badge', { hasText: 'Disabled' }).waitFor();
    await whatsapp.getByLabel('Provider').selectOption({ label: 'Mock' });
    await whatsapp.getByLabel('Environment').selectOption({ label: 'Mock' });
    assert.equal(await whatsapp.getByLabel(/^Secure Credential Reference/).count(), 0);
    await whatsapp.getByLabel('Account / Reference Identifier').fill('+91 98765 43210');
    await whatsapp.getByRole('button', { name: 'Configure' }).click();
    await whatsapp.locator('.badge', { hasText: 'Mock/Sandbox' }).waitFor();
    await whatsapp.getByRole('button', { name: 'Test Connection' }).click();
    await whatsapp.getByText('CONNECTION_VERIFIED: Mock provider verified; no external call was made.').waitFor();
    const config = await ok(korva, 'get_provider_config', { companyId, providerType: 'WHATSAPP' });
    assert.deepEqual([config.provider_id, config.environment, config.status, config.account_identifier], ['mock', 'MOCK', 'MOCK', '+91 98765 43210']);

    // A template identifier is kept exactly as typed.
    const mapping = card(page, 'WhatsApp Template Mapping');
    await mapping.getByLabel('Invoice Posted template ID').fill(' inv posted v1 ');
    await mapping.getByRole('row', { name: /^Invoice Posted/ }).getByRole('button', { name: 'Save' }).click();
    await until(async () => (await ok(korva, 'list_whatsapp_template_mapping', { companyId })).length === 1);
    assert.deepEqual(await ok(korva, 'list_whatsapp_template_mapping', { companyId }), [{ event_type: 'INVOICE_POSTED', provider_template_id: ' inv posted v1 ' }]);

    // Channels on Mock, the invoice event on both; Production shows its note at once.
    const channels = card(page, 'Channels');
    await channels.getByLabel('WhatsApp').selectOption({ label: 'Test / Mock (no real messages sent)' });
    assert.equal(await page.getByText(PRODUCTION_NOTE).count(), 0);
    await channels.getByLabel('Email').selectOption({ label: 'Production' });
    await page.getByText(PRODUCTION_NOTE).waitFor();
    await channels.getByLabel('Email').selectOption({ label: 'Test / Mock (no real messages sent)' });
    await page.getByLabel('Invoice Posted on WhatsApp').check();
    await page.getByLabel('Invoice Posted by Email').check();
    // The save is held back a moment so that its busy state can be seen.
    let release;
    const held = new Promise((r) => (release = r));
    await page.route('**/ipc/update_notification_settings', async (route) => {
      await held;
      await route.continue();
    });
    await settingsSave(page).click();
    const busy = card(page, 'Reminder Schedule').getByRole('button', { name: 'Saving...' });
    await busy.waitFor();
    assert.equal(await busy.isDisabled(), true);
    release();
    await settingsSave(page).waitFor();
    await page.unroute('**/ipc/update_notification_settings');
    let stored = await ok(korva, 'get_notification_settings', { companyId });
    assert.deepEqual(
      [stored.whatsapp_mode, stored.email_mode, stored.invoice_posted_whatsapp, stored.invoice_posted_email, stored.payment_due_whatsapp],
      ['MOCK', 'MOCK', true, true, false],
    );

    // The reminder schedule: an emptied day count is none, an emptied maximum 0.
    const schedule = card(page, 'Reminder Schedule');
    await schedule.getByLabel('Remind Before Due Date (days)').fill('3');
    await saveSettings(page, korva, companyId, (s) => s.reminder_before_due_days === 3);
    await schedule.getByLabel('Remind Before Due Date (days)').fill('');
    await schedule.getByLabel('Maximum Reminders Per Bill').fill('');
    await saveSettings(page, korva, companyId, (s) => s.reminder_before_due_days === null && s.reminder_max_count === 0);
    await schedule.getByLabel('Maximum Reminders Per Bill').fill('25');
    await settingsSave(page).click();
    await page.getByRole('alert').getByText('Maximum reminder count must be between 0 and 20 — do not spam customers indefinitely').waitFor();
    await schedule.getByLabel('Maximum Reminders Per Bill').fill('3');
    await schedule.getByLabel('Enable Quiet Hours').check();
    await schedule.getByLabel('Start').waitFor();
    await settingsSave(page).click();
    await page.getByRole('alert').getByText('Quiet hours start and end time are required when quiet hours are enabled').waitFor();
    await schedule.getByLabel('Enable Quiet Hours').uncheck();
    await saveSettings(page, korva, companyId, (s) => s.reminder_max_count === 3 && !s.quiet_hours_enabled);
    assert.equal(await page.getByRole('alert').count(), 0);

    // An invoice for a customer with a phone and an address queues a job on each channel.
    const books = await salesBooks(korva, companyId, { customer: { phone: '98765 43210', email: 'abhay@example.com' } });
    await books.invoice();
    await page.getByRole('tab', { name: 'Notification History' }).click();
    await jobs(page).getByText('******3210').waitFor();
    assert.deepEqual(
      (await jobRows(page)).map((cells) => [cells[1], cells[3], cells[4], cells[5], cells[8]]).sort(),
      [
        ['INVOICE_POSTED', 'Email', 'ab***@example.com', 'PENDING', ''],
        ['INVOICE_POSTED', 'WhatsApp', '******3210', 'PENDING', ''],
      ],
    );

    // The manual run sends both, "Running..." while it runs.
    let releaseRun;
    const heldRun = new Promise((r) => (releaseRun = r));
    await page.route('**/ipc/run_due_notification_jobs', async (route) => {
      await heldRun;
      await route.continue();
    });
    await page.getByRole('button', { name: 'Run Reminder Scheduler Now' }).click();
    const running = page.getByRole('button', { name: 'Running...' });
    await running.waitFor();
    assert.equal(await running.isDisabled(), true);
    releaseRun();
    await page.getByRole('button', { name: 'Run Reminder Scheduler Now' }).waitFor();
    await page.unroute('**/ipc/run_due_notification_jobs');
    await until(async () => (await jobs(page).locator('.badge', { hasText: 'SENT' }).count()) === 2);

    // With WhatsApp disabled the next invoice's message fails, and is resent once it is back on Mock.
    await page.getByRole('tab', { name: 'Settings' }).click();
    await card(page, 'Channels').getByLabel('WhatsApp').selectOption({ label: 'Disabled' });
    await saveSettings(page, korva, companyId, (s) => s.whatsapp_mode === 'DISABLED');
    await books.invoice();
    await page.getByRole('tab', { name: 'Notification History' }).click();
    await jobs(page).locator('.badge', { hasText: 'PENDING' }).first().waitFor();
    await page.getByRole('button', { name: 'Run Reminder Scheduler Now' }).click();
    const failed = jobs(page).getByRole('row').filter({ has: page.locator('.badge', { hasText: 'FAILED' }) });
    await failed.waitFor();
    assert.deepEqual((await failed.getByRole('cell').allTextContents()).slice(3), [
      'WhatsApp', '******3210', 'FAILED', '1', 'WhatsApp is DISABLED for this company', 'Resend',
    ]);
    assert.equal(await jobs(page).getByRole('button', { name: 'Resend' }).count(), 1);

    // The filters offer every event and status; the core applies them.
    // A filter's label holds its select, whose choice joins the label's name.
    const filter = (label) => page.getByRole('combobox', { name: new RegExp(`^${label}`) });
    const optionsOf = (label) => filter(label).locator('option').allTextContents();
    assert.deepEqual((await optionsOf('Event')).slice(0, 2), ['All', 'INVOICE_POSTED']);
    assert.ok((await optionsOf('Status')).includes('FAILED'));
    await filter('Status').selectOption('FAILED');
    await until(async () => (await jobRows(page)).length === 1);
    await filter('Channel').selectOption({ label: 'Email' });
    await jobs(page).getByText('No notification activity yet.').waitFor();
    await filter('Channel').selectOption({ label: 'All' });
    await filter('Status').selectOption({ label: 'All' });

    await page.getByRole('tab', { name: 'Settings' }).click();
    await card(page, 'Channels').getByLabel('WhatsApp').selectOption({ label: 'Test / Mock (no real messages sent)' });
    await saveSettings(page, korva, companyId, (s) => s.whatsapp_mode === 'MOCK');
    await page.getByRole('tab', { name: 'Notification History' }).click();
    await jobs(page).getByRole('button', { name: 'Resend' }).click();
    await until(async () => (await jobs(page).locator('.badge', { hasText: 'SENT' }).count()) === 4);
    assert.equal(await jobs(page).getByRole('button', { name: 'Resend' }).count(), 0);
    const resent = (await ok(korva, 'list_notification_jobs', { companyId })).filter((j) => j.attempt_count === 2);
    assert.deepEqual(
      resent.map((j) => [j.channel, j.status, j.last_error_message, j.provider_reference.length]),
      [['WHATSAPP', 'SENT', null, 24]],
    );
  }));

test('an accountant works the history only, a reader sees everything disabled, and a role without the module meets the access panel', () =>
  asOwner(async ({ korva, page, companyId }) => {
    const other = await ok(korva, 'create_company', { input: { name: 'Bharat Stores', fy_start_year: 2025 } });
    const reader = await ok(korva, 'create_custom_role', {
      name: 'Notification Reader',
      description: null,
      grants: [
        { module: 'DASHBOARD', action: 'VIEW' },
        { module: 'NOTIFICATIONS', action: 'VIEW' },
        { module: 'NOTIFICATION_SETTINGS', action: 'VIEW' },
      ],
    });
    const meera = await ok(korva, 'create_user', { fullName: 'Meera Iyer', email: 'meera@example.in', phone: '9123456781', role: 'VIEWER', password: 'reader1234', designation: null });
    await ok(korva, 'grant_company_access', { companyId, userId: meera.id, roleId: reader.id });
    await ok(korva, 'grant_company_access', { companyId: other.id, userId: meera.id, roleId: 'SALES_USER' });
    const ravi = await ok(korva, 'create_user', { fullName: 'Ravi Kumar', email: 'ravi@example.in', phone: '9123456780', role: 'ACCOUNTANT', password: 'accounts1234', designation: null });
    await ok(korva, 'grant_company_access', { companyId, userId: ravi.id, roleId: 'ACCOUNTANT' });
    // A failed job, so that the history has a row that could be resent.
    await ok(korva, 'update_notification_settings', {
      input: {
        ...(await ok(korva, 'get_notification_settings', { companyId })),
        invoice_posted_whatsapp: true,
      },
    });
    const books = await salesBooks(korva, companyId, { customer: { phone: '98765 43210' } });
    await books.invoice();
    await ok(korva, 'run_due_notification_jobs', { companyId });

    // The accountant: the settings refused in words, the history to work with.
    await page.getByRole('button', { name: 'Asha Rao' }).click();
    await page.getByRole('menuitem', { name: 'Logout' }).click();
    await login(page, 'ravi@example.in', 'accounts1234');
    await page.getByText('Business overview for This Month').waitFor();
    await openNotifications(page);
    await page.getByRole('alert').filter({ hasText: 'You cannot see notification settings in this company' }).first().waitFor();
    await page.getByRole('tab', { name: 'Notification History' }).click();
    await jobs(page).getByRole('button', { name: 'Resend' }).waitFor();
    await jobs(page).getByRole('button', { name: 'Resend' }).click();
    // WhatsApp is still Disabled: the retry fails again, counted.
    await until(async () => (await ok(korva, 'list_notification_jobs', { companyId }))[0].attempt_count === 2);
    await jobs(page).getByRole('cell', { name: '2', exact: true }).waitFor();

    // The reader: every setting disabled, no Save, Configure, run or Actions.
    await page.getByRole('button', { name: 'Ravi Kumar' }).click();
    await page.getByRole('menuitem', { name: 'Logout' }).click();
    await login(page, 'meera@example.in', 'reader1234');
    await page.getByText('Business overview for This Month').waitFor();
    await openNotifications(page);
    await card(page, 'Channels').getByLabel('WhatsApp').waitFor();
    await card(page, /^Email Provider/).getByLabel('Provider').waitFor();
    await page.getByLabel('Invoice Posted template ID').waitFor();
    const panel = page.getByRole('tabpanel');
    const controls = await panel.locator('input, select').all();
    assert.ok(controls.length > 20, String(controls.length));
    for (const control of controls) assert.equal(await control.isDisabled(), true, await control.evaluate((el) => el.outerHTML));
    assert.equal(await panel.getByRole('button').count(), 0);
    await page.getByRole('tab', { name: 'Notification History' }).click();
    await jobs(page).locator('.badge', { hasText: 'FAILED' }).waitFor();
    assert.equal(await page.getByRole('button', { name: 'Run Reminder Scheduler Now' }).count(), 0);
    assert.deepEqual(await jobs(page).getByRole('columnheader').allTextContents(), [
      'Scheduled', 'Event', 'Reference', 'Channel', 'Recipient', 'Status', 'Attempts', 'Last Error',
    ]);

    // In a company where the role has no notifications the screen is refused.
    await page.getByRole('button', { name: 'Acme Traders', exact: true }).click();
    await page.getByRole('menuitemradio', { name: /^Bharat Stores/ }).click();
    await page.getByRole('heading', { name: 'Access Restricted' }).waitFor();
    assert.equal(await page.getByRole('heading', { name: TITLE }).count(), 0);
    await notOffered(page, 'Communications & Notifications');

  }));

test('the compliance settings end with the e-Invoice and e-Way Bill provider cards', () =>
  asOwner(async ({ korva, page, companyId }) => {
    await openScreen(page, 'GST & Compliance Settings');
    await page.getByRole('heading', { name: 'Settings › GST & Compliance' }).waitFor();

    const panel = page.getByRole('tabpanel', { name: 'Applicability & Automation' });
    const einvoice = card(page, /^e-Invoice Provider/);
    await einvoice.getByLabel('Provider').waitFor();
    await card(page, /^E-Way Bill Provider/).getByLabel('Provider').waitFor();
    const last = await panel.locator('section.card').evaluateAll((cards) => cards.slice(-2).map((c) => c.querySelector('h3')?.firstChild?.textContent));
    assert.deepEqual(last, ['e-Invoice Provider', 'E-Way Bill Provider']);
    assert.equal(await page.getByText('WhatsApp Template Mapping').count(), 0);

    // The gateway offers Sandbox, with a write-only credential field.
    assert.deepEqual(await einvoice.getByLabel('Provider').locator('option').allTextContents(), ['Production Provider Not Selected', 'Mock', 'Configured GSP Gateway']);
    await einvoice.getByLabel('Provider').selectOption({ label: 'Configured GSP Gateway' });
    assert.deepEqual(await einvoice.getByLabel('Environment').locator('option').allTextContents(), ['Disabled', 'Sandbox']);
    assert.equal(await einvoice.getByLabel(/^Secure Credential Reference/).count(), 0);
    await einvoice.getByLabel('Environment').selectOption({ label: 'Sandbox' });
    const credential = einvoice.getByLabel('Secure Credential Reference (required)');
    assert.equal(await credential.getAttribute('type'), 'password');
    assert.equal(await credential.getAttribute('autocomplete'), 'new-password');
    await credential.fill('os-keychain://korva/gsp');
    await einvoice.getByRole('button', { name: 'Configure' }).click();
    await einvoice.locator('.badge', { hasText: 'Configured' }).waitFor();
    const kept = einvoice.getByLabel('Secure Credential Reference (a reference is already on file — leave blank to keep it)');
    assert.equal(await kept.inputValue(), '');
    await einvoice.getByText(/^Credential: saved\./).waitFor();
    const stored = await ok(korva, 'get_provider_config', { companyId, providerType: 'EINVOICE' });
    assert.deepEqual([stored.provider_id, stored.environment, stored.status, stored.secret_reference_present], ['gateway_http', 'SANDBOX', 'CONFIGURED', true]);
    assert.equal(JSON.stringify(stored).includes('os-keychain'), false);
    await einvoice.getByRole('button', { name: 'Test Connection' }).click();
    await einvoice.getByText(/^NOT_SUPPORTED_BY_PROVIDER: /).waitFor();

    // A refused credential is shown on the card.
    await kept.fill('plain-secret');
    await einvoice.getByRole('button', { name: 'Configure' }).click();
    await einvoice.getByRole('alert').getByText('Secret reference must point to an approved secure backend').waitFor();

    // Coming back shows the stored choice, the credential field empty.
    await openScreen(page, 'Settings Center');
    await openScreen(page, 'GST & Compliance Settings');
    await einvoice.getByLabel('Provider').waitFor();
    assert.equal(await einvoice.getByLabel('Provider').inputValue(), 'gateway_http');
    assert.equal(await einvoice.getByLabel(/^Secure Credential Reference/).inputValue(), '');
  }));
