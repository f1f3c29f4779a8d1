// The masters' screens against a real korva: parties, Accounting Masters,
// items with opening stock and price lists; and the settings sections
// Parties, Banking and Items & Inventory. What the screens save is read back
// from the core, and an untouched edit must leave the stored record as it was.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { focused, label, ok, openScreen, pickRecord, until } from './support/flows.mjs';
import { installation, openShell } from './shell.setup.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// The inner locator of a filter is relative to the row, so it starts from the page.
const row = (scope, name) => {
  const page = typeof scope.page === 'function' ? scope.page() : scope;
  return scope.getByRole('row').filter({ has: page.getByRole('cell', { name, exact: true }) });
};
// A control by the start of its label: the text of a label that wraps its
// control also holds what the control holds (a select's options, an address).
// No label here is the start of another in the same form.

// A record without the time of its last change, which every save renews.
const unstamped = ({ updated_at, ...rest }) => rest;

async function party(korva, companyId, name) {
  const all = [];
  for (const party_type of ['CUSTOMER', 'SUPPLIER', 'BOTH']) all.push(...(await ok(korva, 'list_ledgers', { companyId, filter: { party_type } })));
  return all.find((l) => l.name === name);
}

async function groupId(korva, companyId, name) {
  return (await ok(korva, 'list_account_groups', { companyId })).find((g) => g.name === name).id;
}

// Leaves the screen and comes back, so that it reads the core afresh.
async function reopen(page, title, heading) {
  await openScreen(page, 'Dashboard');
  await page.getByText('Business overview for This Month').waitFor();
  await openScreen(page, title);
  await page.getByRole('heading', { name: heading }).waitFor();
}

test('parties: add, check, edit without loss, deactivate; Accounting Masters: create, edit, delete', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva);
    const { page, problems } = await openShell(browser, korva);
    const sent = [];
    page.on('request', (req) => sent.push(decodeURIComponent(new URL(req.url()).pathname).replace('/ipc/', '')));
    await openScreen(page, 'Customers & Suppliers');
    await page.getByRole('heading', { name: 'Parties' }).waitFor();
    await page.getByText('No parties yet.').waitFor();

    // A name of spaces is refused before anything is sent.
    await page.getByRole('button', { name: '+ Add Supplier' }).click();
    await label(page, 'Supplier Name *').fill('   ');
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByText('Enter a supplier name.').waitFor();
    await page.getByRole('button', { name: 'Cancel' }).click();

    await page.getByRole('button', { name: '+ Add Customer' }).click();
    const form = page.getByRole('form', { name: 'Add Customer' });
    await label(form, 'Customer Name *').fill(' Mehta Stores ');
    await label(form, 'Phone').fill('98200 11111');
    await label(form, 'GST Registered').check();
    // The GSTIN fills the blank State, as the company wizard's does.
    await label(form, 'GSTIN').fill('27aaaca1234a1z5');
    await form.getByText('State detected from GSTIN: Maharashtra').waitFor();
    assert.equal(await label(form, 'State').inputValue(), 'Maharashtra');
    // A State chosen otherwise is kept, with "Use this" beside the GSTIN; the
    // link leaves the focus on the State, in the form.
    await label(form, 'State').selectOption('Goa');
    await form.getByText('This GSTIN is registered in Maharashtra, not Goa.').waitFor();
    await form.getByRole('button', { name: 'Use this' }).click();
    assert.equal(await label(form, 'State').inputValue(), 'Maharashtra');
    assert.equal(await form.getByRole('button', { name: 'Use this' }).count(), 0);
    await focused(label(form, 'State'));
    await label(form, 'Billing Address').fill('Shop 4, MG Road, Pune');
    await label(form, 'Opening Balance').fill('1,00,0');
    await form.getByRole('button', { name: 'Save', exact: true }).click();
    await form.getByText('Opening balance must be a valid amount.').waitFor();
    await label(form, 'Opening Balance').fill('2.5');
    await form.getByRole('button', { name: 'Save', exact: true }).click();

    const mehta = row(page, 'Mehta Stores');
    await mehta.getByRole('cell', { name: '27AAACA1234A1Z5' }).waitFor();
    await mehta.getByRole('cell', { name: 'CUSTOMER' }).waitFor();
    // The outstanding column asks for the parties shown (the opening is
    // owed), never for the whole receivables and payables.
    await mehta.getByRole('cell', { name: '₹2.50' }).waitFor();
    assert.ok(sent.includes('get_party_outstanding'), sent.join(', '));
    assert.ok(!sent.includes('get_receivables') && !sent.includes('get_payables'), sent.join(', '));
    const created = await party(korva, company.id, 'Mehta Stores');
    assert.deepEqual(
      [created.gstin, created.state, created.opening_balance_paise, created.shipping_address, created.pincode, created.group_name],
      ['27AAACA1234A1Z5', 'Maharashtra', 250, null, null, 'Sundry Debtors'],
    );

    // Fields the form does not show, and a kind it does not know, set elsewhere.
    await ok(korva, 'update_ledger', {
      companyId: company.id,
      input: { ...created, party_type: 'BOTH', city: 'Pune', pincode: '411001', tds_applicable: true, shipping_address: 'Godown 2, Chakan' },
    });
    const before = await party(korva, company.id, 'Mehta Stores');
    await reopen(page, 'Customers & Suppliers', 'Parties');

    // A party of both kinds is listed under every tab and can sell and buy.
    for (const tab of ['Customers', 'Suppliers', 'All']) {
      await page.getByRole('tab', { name: tab }).click();
      await mehta.waitFor();
    }
    await mehta.getByRole('cell', { name: 'Mehta Stores' }).click();
    const detail = page.getByRole('region', { name: 'Mehta Stores' });
    await detail.getByRole('button', { name: 'New Sale' }).waitFor();
    await detail.getByRole('button', { name: 'New Purchase' }).waitFor();
    await detail.getByText('GSTIN: 27AAACA1234A1Z5').waitFor();

    // Saving the edit form untouched leaves every stored field as it was.
    await detail.getByRole('button', { name: 'Edit' }).click();
    const edit = page.getByRole('form', { name: 'Edit Customer' });
    assert.equal(await label(edit, 'Shipping Address').inputValue(), 'Godown 2, Chakan');
    await edit.getByRole('button', { name: 'Save', exact: true }).click();
    await detail.waitFor();
    assert.deepEqual(unstamped(await party(korva, company.id, 'Mehta Stores')), unstamped(before));

    // A change of the phone changes the phone only.
    await detail.getByRole('button', { name: 'Edit' }).click();
    await label(edit, 'Phone').fill('98200 22222');
    await edit.getByRole('button', { name: 'Save', exact: true }).click();
    await detail.getByText('Phone: 98200 22222').waitFor();
    assert.deepEqual(unstamped(await party(korva, company.id, 'Mehta Stores')), { ...unstamped(before), phone: '98200 22222' });

    // Deactivated, the party leaves the list until inactive ones are shown.
    await detail.getByRole('button', { name: 'Deactivate' }).click();
    await page.getByText('No parties match this search/filter.').waitFor();
    await page.getByLabel('Show inactive').check();
    await mehta.getByRole('cell', { name: 'INACTIVE' }).waitFor();
    assert.equal((await party(korva, company.id, 'Mehta Stores')).status, 'INACTIVE');
    assert.equal((await party(korva, company.id, 'Mehta Stores')).party_type, 'BOTH');

    // Accounting Masters: a bank ledger created, edited and deleted.
    await openScreen(page, 'Accounting Masters');
    await page.getByRole('heading', { name: 'Accounting Masters' }).waitFor();
    // A built-in ledger reads by its name alone ("Cash", not "Cash System").
    await row(page, 'Cash').waitFor();
    await row(page, 'Cash').getByText('Built-in').waitFor();
    assert.equal(await row(page, 'Cash').getByRole('button', { name: 'Delete' }).count(), 0);
    await page.getByRole('button', { name: '+ New Ledger' }).click();
    const ledgerForm = page.getByRole('form', { name: 'New Ledger' });
    await label(ledgerForm, 'Ledger Name *').fill('HDFC Current');
    assert.equal(await label(ledgerForm, 'Group *').inputValue(), await groupId(korva, company.id, 'Bank Accounts'));
    await label(ledgerForm, 'Opening Balance (₹)').fill('10000.505');
    await ledgerForm.getByRole('button', { name: 'Create Ledger' }).click();
    await ledgerForm.getByText('Opening balance must be a valid amount, e.g. 10000 or 10000.50').waitFor();
    await label(ledgerForm, 'Opening Balance (₹)').fill('10000.50');
    await ledgerForm.getByRole('button', { name: 'Create Ledger' }).click();
    const hdfc = row(page, 'HDFC Current');
    await hdfc.getByRole('cell', { name: '₹10,000.50 DEBIT' }).waitFor();
    await hdfc.getByRole('cell', { name: 'Bank Accounts' }).waitFor();

    await hdfc.getByRole('button', { name: 'Edit' }).click();
    const ledgerEdit = page.getByRole('form', { name: 'Edit Ledger' });
    await label(ledgerEdit, 'Status').selectOption('INACTIVE');
    await ledgerEdit.getByRole('button', { name: 'Save Ledger' }).click();
    await hdfc.getByRole('cell', { name: 'INACTIVE' }).waitFor();

    await page.getByPlaceholder('Search ledger name...').fill('hdfc');
    await page.getByRole('row').nth(2).waitFor({ state: 'detached' });
    let asked = '';
    page.once('dialog', (dialog) => {
      asked = dialog.message();
      void dialog.accept();
    });
    await hdfc.getByRole('button', { name: 'Delete' }).click();
    await page.getByText('No ledgers found.').waitFor();
    assert.equal(asked, 'Delete ledger "HDFC Current"? This cannot be undone.');
    assert.deepEqual(problems, []);
  } finally {
    await korva.stop();
  }
});

test('items with opening stock, price lists with a rate, and a customer default list', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva);
    const debtors = await groupId(korva, company.id, 'Sundry Debtors');
    const customer = await ok(korva, 'create_ledger', { companyId: company.id, input: { name: 'Rao Traders', group_id: debtors, party_type: 'CUSTOMER' } });
    const { page, problems } = await openShell(browser, korva);
    await openScreen(page, 'Items');
    await page.getByRole('heading', { name: 'Masters › Items' }).waitFor();
    await page.getByText('No items found.').waitFor();

    await page.getByRole('button', { name: '+ New Item' }).click();
    const form = page.getByRole('form', { name: 'New Item' });
    await label(form, 'Item Name *').fill('Steel Bolt');
    await label(form, 'HSN Code').fill('7318');
    await label(form, 'Opening Quantity').fill('1.2345');
    await form.getByRole('button', { name: 'Create Item' }).click();
    await form.getByText('Opening quantity must be a valid number, e.g. 10 or 1.5 or 0.125').waitFor();
    await label(form, 'Opening Quantity').fill('1.5');
    await label(form, 'Opening Rate (₹)').fill('500.50');
    assert.equal(await label(form, 'Opening Value (calculated)').inputValue(), '₹750.75');
    await label(form, 'Reorder Level').fill('abc');
    await form.getByRole('button', { name: 'Create Item' }).click();

    const bolt = row(page, 'Steel Bolt');
    await bolt.getByRole('cell', { name: '₹750.75' }).waitFor();
    await bolt.getByRole('cell', { name: '18%' }).waitFor();
    // The opening quantity, and the current stock that the stock summary gives.
    await until(async () => (await bolt.getByRole('cell', { name: '1.500', exact: true }).count()) === 2);
    const items = async () => ok(korva, 'list_items', { companyId: company.id, filter: {} });
    const stored = (await items()).find((i) => i.name === 'Steel Bolt');
    assert.deepEqual(
      [stored.opening_qty_milli, stored.opening_rate_paise, stored.opening_value_paise, stored.reorder_level_milli, stored.track_inventory],
      [1500, 50050, 75075, null, true],
    );

    // Levels the form does not show, set elsewhere, survive an untouched edit.
    await ok(korva, 'update_item', { companyId: company.id, input: { ...stored, minimum_stock_milli: 2000, maximum_stock_milli: 90000 } });
    const before = (await items()).find((i) => i.name === 'Steel Bolt');
    await reopen(page, 'Items', 'Masters › Items');
    await bolt.getByRole('button', { name: 'Edit' }).click();
    const edit = page.getByRole('form', { name: 'Edit Item' });
    assert.equal(await label(edit, 'Opening Quantity').inputValue(), '1.500');
    await edit.getByRole('button', { name: 'Save Item' }).click();
    await edit.waitFor({ state: 'detached' });
    assert.deepEqual(unstamped((await items()).find((i) => i.name === 'Steel Bolt')), unstamped(before));

    await bolt.getByRole('button', { name: 'Edit' }).click();
    await label(edit, 'Category').fill('Hardware');
    await edit.getByRole('button', { name: 'Save Item' }).click();
    await edit.waitFor({ state: 'detached' });
    assert.deepEqual(unstamped((await items()).find((i) => i.name === 'Steel Bolt')), { ...unstamped(before), category: 'Hardware' });

    // A nil-rated service: no stock, whatever the stock fields held.
    await page.getByRole('button', { name: '+ New Item' }).click();
    await label(form, 'Item Name *').fill('Installation');
    await label(form, 'Item Type *').selectOption('SERVICE');
    await label(form, 'GST Rate Type').selectOption('NIL_RATED');
    await form.getByRole('button', { name: 'Create Item' }).click();
    const service = row(page, 'Installation');
    await service.getByRole('cell', { name: 'NIL RATED' }).waitFor();
    await service.getByRole('cell', { name: 'N/A' }).waitFor();

    await bolt.getByRole('button', { name: 'Deactivate' }).click();
    await bolt.getByRole('cell', { name: 'INACTIVE' }).waitFor();
    await bolt.getByRole('button', { name: 'Activate' }).click();
    await bolt.getByRole('cell', { name: 'ACTIVE', exact: true }).waitFor();
    assert.deepEqual(unstamped((await items()).find((i) => i.name === 'Steel Bolt')), { ...unstamped(before), category: 'Hardware' });

    // Price lists: a list, a rate for the bolt, the customer's default.
    await openScreen(page, 'Price Lists');
    await page.getByRole('heading', { name: 'Masters › Price Lists' }).waitFor();
    await page.getByText('No price lists yet.').waitFor();
    await page.getByPlaceholder('New price list name (e.g. Wholesale)').fill('   ');
    await page.getByRole('button', { name: '+ Add Price List' }).click();
    await page.getByPlaceholder('New price list name (e.g. Wholesale)').fill(' Wholesale ');
    await page.getByRole('button', { name: '+ Add Price List' }).click();
    const wholesale = row(page, 'Wholesale');
    await wholesale.getByRole('button', { name: 'Open' }).click();
    const panel = page.getByRole('region', { name: 'Wholesale' });
    await pickRecord(page, panel.getByRole('combobox', { name: 'Item' }), 'Steel Bolt');
    await panel.getByLabel('Rate', { exact: true }).fill('12.345');
    await panel.getByRole('button', { name: '+ Add Rate' }).click();
    await page.getByText('Enter a valid rate').waitFor();
    await panel.getByLabel('Rate', { exact: true }).fill('99.5');
    await panel.getByRole('button', { name: '+ Add Rate' }).click();
    await row(panel, '₹99.50').getByRole('cell', { name: 'Steel Bolt' }).waitFor();
    assert.equal(await panel.getByLabel('Rate', { exact: true }).inputValue(), '0');
    const [list] = await ok(korva, 'list_price_lists', { companyId: company.id });
    assert.equal(list.name, 'Wholesale');
    const [rate] = await ok(korva, 'list_price_list_items', { companyId: company.id, priceListId: list.id });
    assert.deepEqual([rate.rate_paise, rate.effective_to], [9950, null]);

    await pickRecord(page, panel.getByRole('combobox', { name: 'Set as default for customer' }), 'Rao Traders');
    await panel.getByRole('button', { name: 'Assign' }).click();
    await panel.getByText('Assigned.').waitFor();
    assert.equal((await party(korva, company.id, 'Rao Traders')).default_price_list_id, list.id);

    await wholesale.getByRole('button', { name: 'Deactivate' }).click();
    await wholesale.getByRole('cell', { name: 'INACTIVE' }).waitFor();

    // The party form shows, and changes, the customer's default list.
    await openScreen(page, 'Customers & Suppliers');
    await row(page, 'Rao Traders').getByRole('button', { name: 'Edit' }).click();
    const partyForm = page.getByRole('form', { name: 'Edit Customer' });
    await partyForm.getByRole('option', { name: 'Wholesale' }).waitFor({ state: 'attached' });
    assert.equal(await label(partyForm, 'Default Price List').inputValue(), list.id);
    await label(partyForm, 'Default Price List').selectOption('');
    await partyForm.getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByRole('region', { name: 'Rao Traders' }).waitFor();
    assert.equal((await party(korva, company.id, 'Rao Traders')).default_price_list_id, null);
    assert.equal(customer.id, (await party(korva, company.id, 'Rao Traders')).id);
    assert.deepEqual(problems, []);
  } finally {
    await korva.stop();
  }
});

test('settings: Parties, Banking and Items & Inventory', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva);
    const bankGroup = await groupId(korva, company.id, 'Bank Accounts');
    const bank = await ok(korva, 'create_ledger', { companyId: company.id, input: { name: 'SBI Savings', group_id: bankGroup } });
    await ok(korva, 'set_default_bank_ledger', { companyId: company.id, ledgerId: bank.id });
    const [godown] = (await ok(korva, 'list_godowns', { companyId: company.id })).filter((g) => g.is_system);
    const { page, problems } = await openShell(browser, korva);

    await openScreen(page, 'Negative Stock');
    const section = page.locator('.settings-section');
    await section.getByRole('heading', { name: 'Items & Inventory' }).waitFor();
    await page.waitForFunction((name) => document.querySelector('[aria-label="Default Godown"]')?.value === name, godown.name);
    await section.getByRole('button', { name: 'ON (blocked)' }).click();
    await section.getByRole('button', { name: 'OFF (negative stock allowed)' }).waitFor();
    assert.equal((await ok(korva, 'get_active_company', {})).allow_negative_stock, true);
    await section.getByRole('button', { name: 'OFF (negative stock allowed)' }).click();
    await section.getByRole('button', { name: 'ON (blocked)' }).waitFor();
    assert.equal((await ok(korva, 'get_active_company', {})).allow_negative_stock, false);

    await section.getByLabel('Default Stock Valuation Method').selectOption('FIFO');
    await section.getByRole('button', { name: 'Save', exact: true }).click();
    await section.getByText('Saved successfully.').waitFor();
    const prefs = await page.evaluate(() => JSON.parse(localStorage.getItem('korva.ui-preferences.v1')));
    assert.equal(prefs.defaultValuationMethod, 'FIFO');
    assert.equal(await section.getByRole('button', { name: 'Open Items' }).isEnabled(), true);

    await page.getByRole('navigation', { name: 'Settings categories' }).getByRole('button', { name: 'Banking' }).click();
    await section.getByText('1 ledger(s)').waitFor();
    await section.getByText('SBI Savings').waitFor();

    await page.getByRole('navigation', { name: 'Settings categories' }).getByRole('button', { name: 'Parties' }).click();
    await section.getByText('Per-party details (price list, credit limit, shipping address) are set on each party — see Parties.').waitFor();
    await section.getByRole('button', { name: 'Open Price Lists' }).click();
    await page.getByRole('heading', { name: 'Masters › Price Lists' }).waitFor();
    assert.deepEqual(problems, []);
  } finally {
    await korva.stop();
  }
});
