// Manage Companies and the business profile against a real korva: a second
// user given a role in the company and taken out again, a second company
// created and switched to (with the switches of each company), and the
// profile edited with its pictures and the invoice bank.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { EVENTUALLY_MS, fill, firstRun, login, notOffered, open, openCompany, openScreen, OWNER, until } from './support/flows.mjs';

const TINY_PNG = fileURLToPath(new URL('./fixtures/tiny.png', import.meta.url));
const OWNER_GUARD = 'At least one active Owner is required for this company.';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// The row of a table in `scope` (the page or a dialog) with a cell reading `name`;
// the cell is looked for inside the row, so it is asked of the page.
const row = (scope, name) => {
  const page = typeof scope.page === 'function' ? scope.page() : scope;
  return scope.getByRole('row').filter({ has: page.getByRole('cell', { name, exact: true }) });
};

// Waits until the control shows `value` (every change reloads the lists first).
async function untilValue(locator, value) {
  const end = Date.now() + EVENTUALLY_MS;
  while ((await locator.inputValue()) !== value && Date.now() < end) await new Promise((r) => setTimeout(r, 25));
  assert.equal(await locator.inputValue(), value);
}

// One user leaves and another signs in. The window keeps its place: the
// shell opens again at once, on the installation's active company when the
// new user may open it.
async function changeUser(page, name, identifier, password) {
  await page.getByRole('button', { name }).click();
  await page.getByRole('menuitem', { name: 'Logout' }).click();
  await login(page, identifier, password);
  await page.getByText('Sign in to KORVA ERP').waitFor({ state: 'detached' });
}

// Opens the company menu and, when given, picks one of its items.
async function companyMenu(page, companyName, item) {
  await page.getByRole('button', { name: companyName, exact: true }).click();
  if (item !== undefined) await page.getByRole('menu', { name: 'Companies' }).getByRole('menuitem', { name: item }).click();
}

async function openManageAccess(page, companyName) {
  await companyMenu(page, companyName, 'Manage Companies');
  await page.getByRole('heading', { name: 'Manage Companies' }).waitFor();
  await row(page, companyName).getByRole('button', { name: 'Manage Access' }).click();
  const dialog = page.getByRole('dialog', { name: `Companies & Roles — ${companyName}` });
  await row(dialog, OWNER.name).waitFor();
  return dialog;
}

test('a second user: added, granted a role in the company, changed and revoked', async () => {
  const korva = await startKorva();
  try {
    const { page, problems, context } = await open(browser, korva);
    await firstRun(page, 'Acme Traders');
    await openCompany(page, 'Acme Traders');

    await openScreen(page, 'Users & Roles');
    const form = page.getByRole('form', { name: 'Add User' });
    await fill(form, 'Full Name', 'Ravi Kumar');
    await fill(form, 'Email', 'ravi@example.in');
    await fill(form, 'Mobile', '91234 56780');
    await form.getByLabel('Role').selectOption('VIEWER');
    await fill(form, 'Password', 'ravi12345');
    await fill(form, 'Confirm Password', 'ravi12345');
    await form.getByRole('button', { name: '+ Add User' }).click();
    await row(page, 'Ravi Kumar').waitFor();

    // A user added while the program runs has no company until one is granted.
    let dialog = await openManageAccess(page, 'Acme Traders');
    assert.equal(await row(dialog, 'Ravi Kumar').count(), 0);
    assert.equal(await row(dialog, OWNER.name).getByRole('combobox').inputValue(), 'OWNER');
    const grant = dialog.getByRole('button', { name: 'Grant Access' });
    assert.equal(await grant.isDisabled(), true);
    await dialog.getByLabel('Grant Access — User').selectOption({ label: 'Ravi Kumar' });
    assert.equal(await grant.isDisabled(), true);
    // The grant's "Role", not a member's "Role of …".
    await dialog.getByLabel(/^Role(?! of )/).selectOption('ACCOUNTANT');
    await grant.click();
    await untilValue(row(dialog, 'Ravi Kumar').getByRole('combobox'), 'ACCOUNTANT');
    assert.equal(await dialog.getByLabel('Grant Access — User').inputValue(), '');
    assert.deepEqual(await dialog.getByLabel('Grant Access — User').locator('option').allTextContents(), ['Select a user…']);
    await dialog.getByRole('button', { name: 'Close' }).click();
    await dialog.waitFor({ state: 'detached' });

    // Ravi signs in, picks the company and works as an accountant there.
    await changeUser(page, OWNER.name, 'ravi@example.in', 'ravi12345');
    await companyMenu(page, 'Acme Traders', 'Switch Company');
    await openCompany(page, 'Acme Traders');
    await page.getByRole('button', { name: 'Acme Traders', exact: true }).click();
    await page.getByRole('menuitemradio', { name: 'Acme Traders Accountant' }).waitFor();
    await page.keyboard.press('Escape');
    await openScreen(page, 'Cost Centres');
    await fill(page, 'Name *', 'Branch Office');
    await page.getByRole('button', { name: '+ Add Cost Centre' }).click();
    await page.getByRole('listitem').filter({ hasText: 'Branch Office' }).waitFor();
    // Managing users and companies is not part of the role.
    await notOffered(page, 'Users & Roles');
    await companyMenu(page, 'Acme Traders', 'Manage Companies');
    await page.getByText('Access Restricted').waitFor();

    // The Owner makes Ravi a viewer; the last Owner can neither be demoted nor removed.
    await changeUser(page, 'Ravi Kumar', '9876543210', OWNER.password);
    dialog = await openManageAccess(page, 'Acme Traders');
    const ravi = row(dialog, 'Ravi Kumar');
    await ravi.getByRole('combobox').selectOption('VIEWER');
    await untilValue(ravi.getByRole('combobox'), 'VIEWER');
    const owner = row(dialog, OWNER.name);
    await owner.getByRole('combobox').selectOption('ADMIN');
    await dialog.getByRole('alert').filter({ hasText: OWNER_GUARD }).waitFor();
    await untilValue(owner.getByRole('combobox'), 'OWNER');
    await owner.getByRole('button', { name: 'Remove Company Access' }).click();
    await dialog.getByRole('alert').filter({ hasText: OWNER_GUARD }).waitFor();
    assert.equal(await owner.count(), 1);

    const access = async () => (await korva.call('list_company_access', { companyId: (await korva.call('get_active_company')).body.id })).body;
    assert.deepEqual(
      (await access()).map((m) => [m.display_name, m.role_id, m.status]),
      [
        [OWNER.name, 'OWNER', 'ACTIVE'],
        ['Ravi Kumar', 'VIEWER', 'ACTIVE'],
      ],
    );

    await ravi.getByRole('button', { name: 'Remove Company Access' }).click();
    await ravi.waitFor({ state: 'detached' });
    assert.equal(await dialog.getByRole('alert').count(), 0);
    await dialog.getByLabel('Grant Access — User').locator('option', { hasText: 'Ravi Kumar' }).waitFor({ state: 'attached' });
    assert.deepEqual(
      (await access()).map((m) => [m.display_name, m.role_id, m.status]),
      [
        [OWNER.name, 'OWNER', 'ACTIVE'],
        ['Ravi Kumar', 'VIEWER', 'INACTIVE'],
      ],
    );
    await dialog.getByRole('button', { name: 'Close' }).click();

    // Without access Ravi finds no company.
    await changeUser(page, OWNER.name, 'ravi@example.in', 'ravi12345');
    await companyMenu(page, 'No company selected');
    await page.getByText('No company access assigned').waitFor();
    await page.getByRole('menuitem', { name: 'Switch Company' }).click();
    await page.getByText('No Companies Found').waitFor();
    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});

test('a second company is created from Manage Companies and switched to', async () => {
  const korva = await startKorva();
  try {
    const { page, problems, context } = await open(browser, korva);
    await firstRun(page, 'Acme Traders');
    await openCompany(page, 'Acme Traders');

    await companyMenu(page, 'Acme Traders', '+ Create Company');
    await page.getByRole('heading', { name: 'Manage Companies' }).waitFor();
    const acme = row(page, 'Acme Traders');
    assert.deepEqual(await acme.getByRole('cell').allTextContents(), [
      'Acme Traders',
      '27AAACA1234A1Z5',
      'Maharashtra',
      '2025-26',
      'OWNER',
      'Active',
      'OpenManage AccessNegative Stock: Blocked',
    ]);

    await page.getByRole('button', { name: '+ Create Company' }).click();
    const form = page.getByRole('form', { name: 'Company details' });
    await form.getByRole('button', { name: 'Cancel' }).click();
    await form.waitFor({ state: 'detached' });
    await page.getByRole('button', { name: '+ Create Company' }).click();
    await form.getByRole('button', { name: 'Create Company' }).click();
    await form.getByText('Company name is required.').waitFor();
    await fill(form, 'Company Name *', 'Beta Exports');
    await form.getByLabel('State').selectOption('Karnataka');
    await form.getByRole('button', { name: 'Create Company' }).click();
    await form.waitFor({ state: 'detached' });

    // The new company is open at once.
    const beta = row(page, 'Beta Exports');
    await beta.getByText('Open', { exact: true }).waitFor();
    assert.deepEqual((await beta.getByRole('cell').allTextContents()).slice(0, 6), ['Beta Exports', '—', 'Karnataka', '2025-26', 'OWNER', 'Active']);
    await acme.getByRole('button', { name: 'Switch' }).waitFor();
    assert.equal(await acme.getByRole('cell').nth(3).textContent(), '—');
    await page.getByRole('button', { name: 'Beta Exports', exact: true }).waitFor();
    assert.equal((await korva.call('get_active_company')).body.name, 'Beta Exports');

    // The negative-stock switch of one company leaves the other alone.
    await beta.getByRole('button', { name: 'Negative Stock: Blocked' }).click();
    await beta.getByRole('button', { name: 'Negative Stock: Allowed' }).waitFor();
    const stock = Object.fromEntries((await korva.call('list_companies')).body.map((c) => [c.name, c.allow_negative_stock]));
    assert.deepEqual(stock, { 'Acme Traders': false, 'Beta Exports': true });

    await acme.getByRole('button', { name: 'Switch' }).click();
    await acme.getByText('Open', { exact: true }).waitFor();
    await page.getByRole('button', { name: 'Acme Traders', exact: true }).waitFor();
    assert.equal((await korva.call('get_active_company')).body.name, 'Acme Traders');

    // The TDS switch in Settings › GST & Tax belongs to the open company.
    await openScreen(page, 'Settings Center');
    await page.getByRole('navigation', { name: 'Settings categories' }).getByRole('button', { name: 'GST & Tax' }).click();
    await page.getByText('Registered (27AAACA1234A1Z5)').waitFor();
    await page.getByRole('button', { name: 'Enable TDS' }).click();
    await page.getByRole('button', { name: 'Disable TDS' }).waitFor();
    const tds = Object.fromEntries((await korva.call('list_companies')).body.map((c) => [c.name, c.tds_enabled]));
    assert.deepEqual(tds, { 'Acme Traders': true, 'Beta Exports': false });

    // The company menu offers both, and the selector lists both.
    await companyMenu(page, 'Acme Traders');
    await page.getByRole('menuitemradio', { name: 'Beta Exports OWNER' }).click();
    await page.getByRole('button', { name: 'Beta Exports', exact: true }).waitFor();
    await companyMenu(page, 'Beta Exports', 'Switch Company');
    await page.getByRole('heading', { name: 'Select Company' }).waitFor();
    assert.equal(await page.getByRole('button', { name: 'Open Company' }).count(), 2);
    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});

test('the business profile: save unchanged, edit, pictures, and the default invoice bank', async () => {
  const korva = await startKorva();
  try {
    const { page, problems, context } = await open(browser, korva);
    await firstRun(page, 'Acme Traders');
    await openCompany(page, 'Acme Traders');
    const stored = async () => (await korva.call('get_active_company')).body;
    const companyId = (await stored()).id;
    const groups = (await korva.call('list_account_groups', { companyId })).body;
    const bankGroup = groups.find((g) => g.name === 'Bank Accounts').id;
    const bank = async (name) => (await korva.call('create_ledger', { companyId, input: { name, group_id: bankGroup } })).body.id;
    const hdfc = await bank('HDFC Current');
    const sbi = await bank('SBI Savings');

    await openScreen(page, 'Business Profile');
    await page.getByText('Used across invoices, print, and reports for Acme Traders.').waitFor();
    const save = page.getByRole('button', { name: 'Save', exact: true });

    // Saving without a change leaves every stored field as it was.
    const { updated_at: _before, ...before } = await stored();
    await save.click();
    await page.getByText('Business profile saved.').waitFor();
    const { updated_at: _after, ...after } = await stored();
    assert.deepEqual(after, before);

    await fill(page, 'Business Name *', '   ');
    await save.click();
    await page.getByRole('alert').filter({ hasText: 'Business Name is required.' }).waitFor();

    await fill(page, 'Business Name *', ' Acme Traders Pvt Ltd ');
    await fill(page, 'Legal Name', 'Acme Traders Private Limited');
    await page.getByLabel('Business Type').selectOption('Private Limited');
    await fill(page, 'Website', 'acme.example.in');
    await fill(page, 'Pincode', '4000011');
    assert.equal(await page.getByLabel('Pincode').inputValue(), '400001');
    await page.getByText('State detected from GSTIN: Maharashtra').waitFor();
    await page.getByLabel('State').selectOption('Goa');
    await page.getByRole('button', { name: 'Use this' }).click();
    assert.equal(await page.getByLabel('State').inputValue(), 'Maharashtra');
    const picker = page.getByLabel('Default Invoice Bank');
    assert.deepEqual(await picker.locator('option').allTextContents(), ['None', 'HDFC Current', 'SBI Savings']);
    await picker.selectOption({ label: 'SBI Savings' });
    await save.click();
    await page.getByText('Business profile saved.').waitFor();
    await page.getByRole('button', { name: 'Acme Traders Pvt Ltd', exact: true }).waitFor();
    const edited = await stored();
    assert.deepEqual(
      [edited.name, edited.legal_name, edited.business_type, edited.website, edited.pincode, edited.state, edited.default_bank_ledger_id],
      ['Acme Traders Pvt Ltd', 'Acme Traders Private Limited', 'Private Limited', 'acme.example.in', '400001', 'Maharashtra', sbi],
    );
    assert.equal(edited.phone, before.phone);
    assert.equal(edited.books_beginning_date, before.books_beginning_date);
    assert.equal(await picker.inputValue(), sbi);
    await picker.selectOption({ label: 'HDFC Current' });
    await save.click();
    await until(async () => (await stored()).default_bank_ledger_id === hdfc);

    // The pictures: a file that is not an image is refused before sending.
    const logo = page.getByRole('group', { name: 'Logo' });
    await logo.getByText('No logo').waitFor();
    let chooser = page.waitForEvent('filechooser');
    await logo.getByRole('button', { name: 'Upload' }).click();
    await (await chooser).setFiles({ name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('hello') });
    await logo.getByText('Only PNG, JPEG, or WebP images are allowed.').waitFor();
    chooser = page.waitForEvent('filechooser');
    await logo.getByRole('button', { name: 'Upload' }).click();
    await (await chooser).setFiles(TINY_PNG);
    await logo.getByRole('img', { name: 'Logo' }).waitFor();
    assert.equal((await stored()).logo_asset, `${companyId}_logo.png`);

    const signature = page.getByRole('group', { name: 'Authorized Signature' });
    await signature.getByText('No authorized signature').waitFor();
    chooser = page.waitForEvent('filechooser');
    await signature.getByRole('button', { name: 'Upload' }).click();
    await (await chooser).setFiles(TINY_PNG);
    await signature.getByRole('img', { name: 'Authorized Signature' }).waitFor();
    await signature.getByRole('button', { name: 'Replace' }).waitFor();
    assert.equal((await stored()).signature_asset, `${companyId}_signature.png`);

    await logo.getByRole('button', { name: 'Remove' }).click();
    await logo.getByText('No logo').waitFor();
    assert.equal((await stored()).logo_asset, null);
    // The pictures did not disturb the saved texts.
    assert.equal(await page.getByLabel('Business Name *').inputValue(), 'Acme Traders Pvt Ltd');
    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});
