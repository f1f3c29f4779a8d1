// The start-up gates against a real korva: first run, restart and login,
// lock and unlock, a role without VIEW. These need the users and companies
// commands of the core.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { OWNER, firstRun, login, notOffered, open as openFlow, openCompany, until } from './support/flows.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const open = (korva) => openFlow(browser, korva);

test('first run: owner, company, selector, main area', async () => {
  const korva = await startKorva();
  try {
    const { page, problems, context } = await open(korva);
    await page.getByText('Welcome to KORVA ERP').waitFor();
    await firstRun(page, 'Acme Traders');
    await page.getByText('Welcome, Asha Rao').waitFor();
    await page.getByText(/· FY 2025-26/).waitFor();
    await openCompany(page, 'Acme Traders');
    const company = (await korva.call('get_active_company')).body;
    assert.equal(company.gstin, '27AAACA1234A1Z5');
    assert.equal(company.state, 'Maharashtra');
    assert.equal(company.email, 'asha@example.in');
    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});

test('restart: login, then the selector', async () => {
  const data = mkdtempSync(join(tmpdir(), 'korva-e2e-gates-'));
  try {
    const first = await startKorva({ dataDir: data });
    try {
      const { page, context } = await open(first);
      await firstRun(page, 'Acme Traders');
      await context.close();
    } finally {
      await first.stop();
    }
    const korva = await startKorva({ dataDir: data });
    try {
      const { page, problems, context } = await open(korva);
      await login(page, 'wrong@example.in', OWNER.password);
      await page.getByText('Invalid username or password').waitFor();
      await login(page, '  ASHA@example.in ', OWNER.password);
      await page.getByRole('heading', { name: 'Select Company' }).waitFor();
      await openCompany(page, 'Acme Traders');
      assert.deepEqual(problems, []);
      await context.close();
    } finally {
      await korva.stop();
    }
  } finally {
    rmSync(data, { recursive: true, force: true });
  }
});

test('lock, then unlock straight back into the shell', async () => {
  const korva = await startKorva();
  try {
    const { page, problems, context } = await open(korva);
    await firstRun(page, 'Acme Traders');
    await openCompany(page, 'Acme Traders');
    await page.getByRole('button', { name: 'Asha Rao' }).click();
    await page.getByRole('menuitem', { name: 'Lock' }).click();
    await page.getByRole('heading', { name: 'Locked' }).waitFor();
    await page.getByLabel('Password').fill('not-it-1');
    await page.getByRole('button', { name: 'Unlock' }).click();
    await page.getByText('Incorrect password').waitFor();
    await page.getByLabel('Password').fill(OWNER.password);
    await page.getByRole('button', { name: 'Unlock' }).click();
    await page.getByText('Business overview for This Month').waitFor();
    assert.doesNotMatch(await page.textContent('body'), /Select Company/);
    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});

test('a role without VIEW of a screen meets "Access Restricted"', async () => {
  const korva = await startKorva();
  try {
    const { page, problems, context } = await open(korva);
    await firstRun(page, 'Acme Traders');
    await openCompany(page, 'Acme Traders');
    // The owner is logged in (one session per process): make a sales user.
    const company = (await korva.call('get_active_company')).body;
    const user = await korva.call('create_user', {
      fullName: 'Ravi Kumar',
      email: 'ravi@example.in',
      phone: '9123456780',
      role: 'SALES_USER',
      password: 'sales1234',
      designation: null,
    });
    assert.equal(user.status, 200, JSON.stringify(user.body));
    const granted = await korva.call('grant_company_access', { companyId: company.id, userId: user.body.id, roleId: 'SALES_USER' });
    assert.equal(granted.status, 200, JSON.stringify(granted.body));

    await page.getByRole('button', { name: 'Asha Rao' }).click();
    await page.getByRole('menuitem', { name: 'Logout' }).click();
    await login(page, 'ravi@example.in', 'sales1234');
    // A company was opened in this page before: the shell opens directly.
    await page.getByText('Business overview for This Month').waitFor();

    // Purchase Orders have no module of their own; the purchase invoice needs PURCHASE.
    const sidebar = page.getByRole('navigation');
    await sidebar.getByRole('button', { name: 'New Sale' }).waitFor();
    // The sidebar lists everything until the role's permissions arrive.
    await until(async () => (await sidebar.getByRole('button', { name: 'New Purchase' }).count()) === 0);
    await sidebar.getByRole('button', { name: 'Purchases' }).click();
    await sidebar.getByRole('button', { name: 'Purchase Orders' }).waitFor();
    assert.equal(await sidebar.getByRole('button', { name: 'Purchase Invoice' }).count(), 0);

    // Quick Find does not offer it; its shortcut meets the refusal.
    await notOffered(page, 'Purchase Invoice');
    await page.keyboard.press('F9');
    await page.getByRole('heading', { name: 'Access Restricted' }).waitFor();
    await page.getByText('You do not have permission to access this section.').waitFor();
    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});
