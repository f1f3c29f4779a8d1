// Settings › Users & Access › Roles & Permissions against a real korva: the
// built-in roles are read-only, a custom role is created, given grants and
// saved, and the core's added VIEW grants come back.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { fill, firstRun, open, openCompany, openScreen, until } from './support/flows.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const BUILT_IN = ['Accountant', 'Admin', 'Owner', 'Purchase User', 'Sales User', 'Viewer'];

test('create a custom role, tick grants, save, and see the VIEW grants the core adds', async () => {
  const korva = await startKorva();
  try {
    const { page, problems, context } = await open(browser, korva);
    await firstRun(page, 'Acme Traders');
    await openCompany(page, 'Acme Traders');
    await openScreen(page, 'Users & Roles');
    await page.getByRole('tab', { name: 'Roles & Permissions' }).click();

    const roles = page.getByRole('navigation', { name: 'Roles' });
    await roles.getByRole('button', { name: 'Viewer Built-in' }).waitFor();
    assert.deepEqual(
      await roles.getByRole('listitem').allTextContents(),
      BUILT_IN.map((name) => `${name}Built-in`),
    );
    const box = (label) => page.getByRole('checkbox', { name: label, exact: true });

    // The first built-in role is shown, with its grants, read-only.
    await page.getByRole('heading', { name: 'Accountant Built-in — fixed template' }).waitFor();
    await page.getByText('Day-to-day accounting, GST, and reports').waitFor();
    await page.getByText('Built-in roles are protected templates and cannot be edited.', { exact: false }).waitFor();
    await until(() => box('SALES POST').isChecked());
    assert.equal(await box('SALES POST').isDisabled(), true);
    assert.equal(await box('USER_MANAGEMENT VIEW').isChecked(), false);
    assert.equal(await page.getByRole('button', { name: 'Save Permissions' }).isDisabled(), true);

    await page.getByRole('button', { name: '+ Create Custom Role' }).click();
    const form = page.getByRole('form', { name: 'Create Custom Role' });
    await form.getByRole('button', { name: 'Create' }).click();
    await form.getByText('Role name is required').waitFor();
    await fill(form, 'Role Name', 'Sales User');
    await form.getByRole('button', { name: 'Create' }).click();
    await form.getByText("A role named 'Sales User' already exists").waitFor();
    await fill(form, 'Role Name', '  Store Manager ');
    await fill(form, 'Description', ' Runs the godown ');
    await form.getByRole('button', { name: 'Create' }).click();
    await form.waitFor({ state: 'detached' });

    // The new role comes after the built-in ones, selected, with no grants.
    await page.getByRole('heading', { name: 'Store Manager', exact: true }).waitFor();
    await page.getByText('Runs the godown', { exact: true }).waitFor();
    assert.deepEqual(await roles.getByRole('listitem').allTextContents(), [...BUILT_IN.map((name) => `${name}Built-in`), 'Store Manager']);
    await until(async () => !(await box('SALES POST').isDisabled()));
    assert.equal(await page.getByRole('checkbox', { checked: true }).count(), 0);

    await box('SALES POST').check();
    await box('ITEMS EDIT').check();
    await page.getByRole('region', { name: 'Notifications' }).getByRole('button', { name: 'Select All' }).click();
    await box('NOTIFICATIONS FILE').uncheck();
    assert.equal(await box('SALES VIEW').isChecked(), false);
    await page.getByRole('button', { name: 'Save Permissions' }).click();

    await until(() => box('SALES VIEW').isChecked());
    assert.equal(await box('ITEMS VIEW').isChecked(), true);
    assert.equal(await box('SALES POST').isChecked(), true);
    assert.equal(await page.getByRole('checkbox', { checked: true }).count(), 4 + 9);

    const stored = (await korva.call('get_role_permissions', { roleId: 'STORE_MANAGER' })).body;
    const pairs = stored.map((g) => `${g.module} ${g.action}`).sort();
    const notifications = ['VIEW', 'CREATE', 'EDIT', 'POST', 'CANCEL', 'ARCHIVE', 'PRINT', 'EXPORT', 'APPROVE'].map((a) => `NOTIFICATIONS ${a}`);
    assert.deepEqual(pairs, ['ITEMS EDIT', 'ITEMS VIEW', ...notifications, 'SALES POST', 'SALES VIEW'].sort());
    const role = (await korva.call('list_roles')).body.find((r) => r.id === 'STORE_MANAGER');
    assert.deepEqual(role, { id: 'STORE_MANAGER', name: 'Store Manager', description: 'Runs the godown', is_builtin: false });
    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});
