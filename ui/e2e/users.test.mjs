// Settings › Users & Access against a real korva: adding a user, changing
// role and status, a password reset, the local sessions and the activity
// list; and the screen lock.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { EVENTUALLY_MS, fill, firstRun, login, open, openCompany, openScreen, OWNER } from './support/flows.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// A fresh installation with its Owner on the Users & Access screen.
async function onUsersScreen(korva) {
  const session = await open(browser, korva);
  const { page } = session;
  await firstRun(page, 'Acme Traders');
  await openCompany(page, 'Acme Traders');
  await openScreen(page, 'Users & Roles');
  await page.getByRole('heading', { name: 'Users & Access' }).waitFor();
  return session;
}

// Waits until the control shows `value` (a change reloads the list first).
async function untilValue(locator, value) {
  const end = Date.now() + EVENTUALLY_MS;
  while ((await locator.inputValue()) !== value && Date.now() < end) await new Promise((r) => setTimeout(r, 25));
  assert.equal(await locator.inputValue(), value);
}

const row = (page, name) => page.getByRole('row').filter({ has: page.getByRole('cell', { name, exact: true }) });

test('the Users tab: add a user, change role and status, reset the password, sign in as them', async () => {
  const korva = await startKorva();
  try {
    const { page, problems, context } = await onUsersScreen(korva);
    const owner = row(page, OWNER.name);
    await owner.getByRole('cell', { name: 'asha@example.in' }).waitFor();
    await owner.getByRole('cell', { name: '9876543210' }).waitFor();
    assert.equal(await owner.getByRole('combobox').inputValue(), 'OWNER');

    const form = page.getByRole('form', { name: 'Add User' });
    await fill(form, 'Full Name', '  Ravi Kumar ');
    await fill(form, 'Email', ' Ravi@Example.in ');
    await fill(form, 'Mobile', '+91 91234 56780');
    await form.getByLabel('Role').selectOption('SALES_USER');
    await fill(form, 'Password', 'sales1234');
    await fill(form, 'Confirm Password', 'sales12345');
    await form.getByRole('button', { name: '+ Add User' }).click();
    await form.getByText('Password and confirmation do not match').waitFor();
    await fill(form, 'Confirm Password', 'sales1234');
    await form.getByRole('button', { name: '+ Add User' }).click();
    const ravi = row(page, 'Ravi Kumar');
    await ravi.getByRole('cell', { name: 'ravi@example.in' }).waitFor();
    await ravi.getByRole('cell', { name: '9123456780' }).waitFor();
    assert.equal(await ravi.getByRole('combobox').inputValue(), 'SALES_USER');
    assert.equal(await form.getByLabel('Full Name').inputValue(), '');
    assert.equal(await form.getByLabel('Role').inputValue(), 'VIEWER');

    // The same mobile written another way is taken.
    await fill(form, 'Full Name', 'Meena Iyer');
    await fill(form, 'Email', 'meena@example.in');
    await fill(form, 'Mobile', '091234 56780');
    await fill(form, 'Password', 'meena1234');
    await fill(form, 'Confirm Password', 'meena1234');
    await form.getByRole('button', { name: '+ Add User' }).click();
    await form.getByText('An account with this email or mobile number already exists').waitFor();

    await ravi.getByRole('combobox').selectOption('ACCOUNTANT');
    await untilValue(ravi.getByRole('combobox'), 'ACCOUNTANT');
    await owner.getByRole('combobox').selectOption('ADMIN');
    await form.getByText('At least one active Owner is required.').waitFor();
    assert.equal(await owner.getByRole('combobox').inputValue(), 'OWNER');

    await ravi.getByRole('button', { name: 'Deactivate' }).click();
    await ravi.getByRole('cell', { name: 'DISABLED' }).waitFor();
    await ravi.getByRole('button', { name: 'Reactivate' }).click();
    await ravi.getByRole('cell', { name: 'ACTIVE' }).waitFor();

    await ravi.getByRole('button', { name: 'Reset Password' }).click();
    const dialog = page.getByRole('dialog', { name: 'Reset Password — Ravi Kumar' });
    await fill(dialog, 'New Password', 'short');
    await dialog.getByRole('button', { name: 'Save' }).click();
    await dialog.getByText('New password must be at least 8 characters').waitFor();
    await fill(dialog, 'New Password', 'fresh1234');
    await fill(dialog, 'Confirm New Password', 'fresh1234');
    await dialog.getByRole('button', { name: 'Save' }).click();
    await dialog.waitFor({ state: 'detached' });

    await page.getByRole('tab', { name: 'Devices / Sessions' }).click();
    await page.getByRole('heading', { name: 'This Device — Local Sessions' }).waitFor();
    await row(page, OWNER.name).getByRole('cell', { name: 'Active' }).waitFor();

    await page.getByRole('tab', { name: 'Activity' }).click();
    await page.getByRole('cell', { name: "User 'ravi@example.in' created with role SALES_USER" }).waitFor();
    await page.getByLabel('Action').selectOption('ROLE_ASSIGNED');
    // The unfiltered list stays until the filtered page arrives: wait for the creation's row to go.
    await page.getByRole('cell', { name: "User 'ravi@example.in' created with role SALES_USER" }).waitFor({ state: 'detached' });
    await page.getByRole('cell', { name: 'Role changed to ACCOUNTANT' }).waitFor();

    await page.getByRole('button', { name: OWNER.name }).click();
    await page.getByRole('menuitem', { name: 'Logout' }).click();
    await login(page, '9123456780', 'fresh1234');
    await page.getByText('Sign in to KORVA ERP').waitFor({ state: 'detached' });
    const info = (await korva.call('get_session_info')).body;
    assert.equal(info.user.username, 'ravi@example.in');
    assert.equal(info.user.role, 'ACCOUNTANT');
    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});

test('lock and unlock; revoking one’s own session logs out', async () => {
  const korva = await startKorva();
  try {
    const { page, problems, context } = await onUsersScreen(korva);
    await page.getByRole('button', { name: OWNER.name }).click();
    await page.getByRole('menuitem', { name: 'Lock' }).click();
    await page.getByRole('heading', { name: 'Locked' }).waitFor();
    assert.equal(await page.getByRole('heading', { name: 'Users & Access' }).count(), 0);
    await page.getByLabel('Password').fill('secret124');
    await page.getByRole('button', { name: 'Unlock' }).click();
    await page.getByText('Incorrect password').waitFor();
    await page.getByLabel('Password').fill(OWNER.password);
    await page.getByRole('button', { name: 'Unlock' }).click();
    // The shell comes back at its start page, with the company still open.
    await page.getByText('Business overview for This Month').waitFor();
    await openScreen(page, 'Users & Roles');
    await page.getByRole('heading', { name: 'Users & Access' }).waitFor();

    await page.getByRole('tab', { name: 'Devices / Sessions' }).click();
    await row(page, OWNER.name).getByRole('button', { name: 'Revoke' }).click();
    await page.getByText('Sign in to KORVA ERP').waitFor();
    assert.equal((await korva.call('get_session_info')).body.logged_in, false);
    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});
