// A sales user's screens follow the role: the sidebar, "+ New", the voucher
// switcher and the dashboard offer only what the role may use, and a
// refusal that still reaches the user reads in words.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { firstRun, login, notOffered, ok, open, openCompany, until } from './support/flows.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

test('a sales user is offered only what the role allows, and a refusal reads in words', async () => {
  const korva = await startKorva();
  try {
    const { page, problems, context } = await open(browser, korva);
    await firstRun(page, 'Acme Traders');
    await openCompany(page, 'Acme Traders');
    const companyId = (await ok(korva, 'get_active_company')).id;
    const user = await ok(korva, 'create_user', { fullName: 'Ravi Kumar', email: 'ravi@example.in', phone: '9123456780', role: 'SALES_USER', password: 'sales1234' });
    await ok(korva, 'grant_company_access', { companyId, userId: user.id, roleId: 'SALES_USER' });

    await page.getByRole('button', { name: 'Asha Rao' }).click();
    await page.getByRole('menuitem', { name: 'Logout' }).click();
    await login(page, 'ravi@example.in', 'sales1234');
    await page.getByText('Business overview for This Month').waitFor();

    // The sidebar's quick row and "+ New": sales, never purchases or masters.
    const sidebar = page.getByRole('navigation', { name: 'Main navigation' });
    await until(async () => (await sidebar.getByRole('button', { name: 'New Purchase' }).count()) === 0);
    await sidebar.getByRole('button', { name: 'New Sale' }).waitFor();
    await page.getByRole('button', { name: '+ New' }).click();
    const offered = await page.getByRole('menu', { name: '+ New' }).getByRole('menuitem').allTextContents();
    assert.ok(offered.includes('Sales Invoice'), offered.join());
    for (const absent of ['Purchase Invoice', 'Party', 'Item', 'Journal', 'Payment']) assert.ok(!offered.includes(absent), absent);
    await page.keyboard.press('Escape');
    await notOffered(page, 'Purchase Invoice');

    // The dashboard leaves out the profit it may not read.
    await page.getByRole('region', { name: 'Business summary' }).waitFor();
    assert.equal(await page.getByRole('region', { name: 'Profit' }).count(), 0);

    // The voucher switcher beside the sales invoice lists no purchase.
    await sidebar.getByRole('button', { name: 'New Sale' }).click();
    await page.getByRole('button', { name: 'Vouchers', exact: true }).click();
    const switcher = page.getByRole('dialog', { name: 'Voucher Switcher' });
    await switcher.getByRole('button', { name: /^Sales/ }).waitFor();
    assert.equal(await switcher.getByRole('button', { name: /^Purchase/ }).count(), 0);
    assert.equal(await switcher.getByRole('button', { name: /^Journal/ }).count(), 0);
    await page.keyboard.press('Escape');

    // Making an item from the invoice needs the items' own grant.
    await page.getByRole('combobox', { name: 'Item 1' }).focus();
    await page.keyboard.press('Alt+C');
    const dialog = page.getByRole('dialog', { name: 'Quick Add Item' });
    await dialog.getByLabel('Item Name').fill('Steel Rods');
    await dialog.getByRole('button', { name: 'Create Item' }).click();
    await dialog.getByText('You cannot create items in this company', { exact: true }).waitFor();

    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});
