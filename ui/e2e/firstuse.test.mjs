// First use against a real korva: dates typed day first reach the core as
// ISO dates, a GSTIN of another state is pointed out with a way to take its
// state, long names keep the screens inside a 1024 × 700 window, the menus
// and the Ctrl+N panel answer the keyboard, and unsaved permission ticks are
// not dropped without a question.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { OWNER, fill, open, openCompany, openScreen, toCompanyDetails, until } from './support/flows.mjs';
import { installation, openShell, toVoucherList } from './shell.setup.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const focusedText = (page) => page.evaluate(() => document.activeElement?.textContent ?? '');

test('a typed date, the GSTIN state warning, and the longest name at 1024 × 700', async () => {
  const korva = await startKorva();
  try {
    const { page, problems, context } = await open(browser, korva);
    await toCompanyDetails(page);

    await fill(page, 'Company Name *', 'Acme Traders');
    await page.getByLabel('State').selectOption('Karnataka');
    await page.getByLabel('GST Registered').check();
    await fill(page, 'GSTIN', '27aaaca1234a1z5');
    await page.getByText('This GSTIN is registered in Maharashtra, not Karnataka.').waitFor();
    await page.getByRole('button', { name: 'Use this' }).click();
    assert.equal(await page.getByLabel('State').inputValue(), 'Maharashtra');
    assert.equal(await page.getByRole('button', { name: 'Use this' }).count(), 0);

    // Day first, never the browser's month-first picker.
    // The field's problem is read out with its label, so the label is matched by its start.
    const books = page.getByLabel(/^Books Beginning From/);
    assert.equal(await books.inputValue(), '01-04-2025');
    assert.equal(await books.getAttribute('placeholder'), 'DD-MM-YYYY');
    await books.fill('31-02-2026');
    await books.press('Tab');
    await page.getByRole('alert').getByText('31-02-2026 is not a date: February 2026 has 28 days.').waitFor();
    await page.getByRole('button', { name: 'Continue' }).click();
    await page.getByText('Books Beginning From: 31-02-2026 is not a date: February 2026 has 28 days.').waitFor();
    await books.fill('1-4-26');
    await books.press('Tab');
    assert.equal(await books.inputValue(), '01-04-2026');
    await page.getByRole('button', { name: 'Continue' }).click();
    await page.getByRole('heading', { name: 'Review' }).waitFor();
    const [company] = (await korva.call('list_companies')).body;
    assert.equal(company.books_beginning_date, '2026-04-01');
    assert.equal(company.state, 'Maharashtra');
    await page.getByRole('button', { name: 'Complete Setup' }).click();
    await page.getByRole('button', { name: 'Continue' }).click();
    await openCompany(page, 'Acme Traders');

    // The longest name a master takes (255 characters) keeps the form, its button and the window in place.
    await page.setViewportSize({ width: 1024, height: 700 });
    const long = `Maintenance ${'X'.repeat(243)}`;
    await openScreen(page, 'Cost Centres');
    await fill(page, 'Name *', long);
    await page.getByRole('button', { name: '+ Add Cost Centre' }).click();
    const listed = page.locator('.cost-centre-list').getByTitle(long);
    await listed.waitFor();
    const add = await page.getByRole('button', { name: '+ Add Cost Centre' }).boundingBox();
    assert.ok(add.x + add.width <= 1024, `"+ Add Cost Centre" ends at ${add.x + add.width}`);
    const cut = await listed.evaluate((el) => [el.scrollWidth > el.clientWidth, getComputedStyle(el).textOverflow]);
    assert.deepEqual(cut, [true, 'ellipsis']);
    const fits = () => page.evaluate(() => [document.documentElement.scrollWidth, document.querySelector('.content').scrollWidth <= document.querySelector('.content').clientWidth]);
    assert.deepEqual(await fits(), [1024, true]);

    // The report dates are typed the same way; a date without a year is read
    // within the current financial year.
    await fill(page, 'From', '1-1');
    await fill(page, 'To', '31/3/2026');
    const asked = page.waitForRequest((req) => req.url().endsWith('/ipc/cost_centre_report'));
    await page.getByRole('button', { name: 'Load Report' }).click();
    const args = (await asked).postDataJSON();
    assert.deepEqual([args.fromDate, args.toDate], ['2026-01-01', '2026-03-31']);

    await openScreen(page, 'Users & Roles');
    await page.getByRole('cell', { name: OWNER.name }).waitFor();
    const table = await page.locator('.data-table').boundingBox();
    assert.ok(table.x + table.width <= 1024, `the Users table ends at ${table.x + table.width}`);
    assert.deepEqual(await fits(), [1024, true]);
    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});

test('the company menu and the Ctrl+N panel by keyboard', async () => {
  const korva = await startKorva();
  try {
    await installation(korva);
    const { page, problems, context } = await openShell(browser, korva);

    // Ctrl+N: the first type has the focus, the arrows move, Enter opens.
    await page.keyboard.press('Control+N');
    const panel = page.getByRole('dialog', { name: '+ New' });
    await panel.waitFor();
    assert.equal(await focusedText(page), 'Sales');
    for (let i = 0; i < 4; i++) await page.keyboard.press('ArrowDown');
    assert.equal(await focusedText(page), 'Journal');
    await page.keyboard.press('ArrowUp');
    assert.equal(await focusedText(page), 'Debit Note');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await page.getByRole('form', { name: 'Journal entry' }).waitFor();
    await panel.waitFor({ state: 'detached' });
    await page.keyboard.press('Control+N');
    await panel.waitFor();
    await page.keyboard.press('Escape');
    await panel.waitFor({ state: 'detached' });
    await page.getByRole('form', { name: 'Journal entry' }).waitFor();
    await toVoucherList(page, 'Transactions › Journal');

    // The company menu: the open company has the focus; Escape closes and
    // gives the focus back to the menu's button.
    const bar = page.getByRole('banner');
    const trigger = bar.getByRole('button', { name: 'Acme Traders' });
    const menu = bar.getByRole('menu', { name: 'Companies' });
    await trigger.click();
    await menu.waitFor();
    assert.equal(await focusedText(page), 'Acme TradersOwner');
    await page.keyboard.press('ArrowDown');
    assert.equal(await focusedText(page), 'Switch Company');
    await page.keyboard.press('Escape');
    await menu.waitFor({ state: 'detached' });
    assert.equal(await trigger.evaluate((el) => el === document.activeElement), true);

    await page.keyboard.press('Enter');
    await menu.waitFor();
    await page.keyboard.press('End');
    assert.equal(await focusedText(page), 'Manage Companies');
    await page.keyboard.press('Home');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: 'Select Company' }).waitFor();
    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});

test('unsaved permission ticks are not dropped without a question', async () => {
  const korva = await startKorva();
  try {
    await installation(korva);
    const created = await korva.call('create_custom_role', { name: 'Store Manager', description: null, grants: [] });
    assert.equal(created.status, 200, JSON.stringify(created.body));
    const { page, problems, context } = await openShell(browser, korva);
    await openScreen(page, 'Users & Roles');
    await page.getByRole('tab', { name: 'Roles & Permissions' }).click();
    const roles = page.getByRole('navigation', { name: 'Roles' });
    const heading = page.locator('.role-detail h2');
    const salesPost = page.getByRole('checkbox', { name: 'SALES POST', exact: true });

    await roles.getByRole('button', { name: 'Store Manager' }).click();
    await until(async () => !(await salesPost.isDisabled()));
    await salesPost.check();
    await roles.getByRole('button', { name: 'Viewer Built-in' }).click();
    const dialog = page.getByRole('alertdialog', { name: 'Unsaved permissions' });
    await dialog.getByText('The ticks on Store Manager are not saved.', { exact: false }).waitFor();
    // Escape, like Stay Here, keeps the role and its ticks.
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await heading.textContent(), 'Store Manager');
    assert.equal(await salesPost.isChecked(), true);

    await roles.getByRole('button', { name: 'Viewer Built-in' }).click();
    await dialog.getByRole('button', { name: 'Discard & Switch' }).click();
    await page.getByRole('heading', { name: 'Viewer Built-in — fixed template' }).waitFor();
    await roles.getByRole('button', { name: 'Store Manager' }).click();
    await until(async () => !(await salesPost.isDisabled()));
    assert.equal(await salesPost.isChecked(), false);
    assert.deepEqual((await korva.call('get_role_permissions', { roleId: 'STORE_MANAGER' })).body, []);
    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});
