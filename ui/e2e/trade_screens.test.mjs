// The trade-document screens against a real korva, as a sales clerk, a
// buyer, a storekeeper and a cashier work: quotations and sales orders with
// their conversions, purchase orders, delivery and receipt notes, and a
// counter sale by barcode. A Maharashtra company sells to a customer in its
// own state and to one in Karnataka, so the conversions show where IGST
// comes from: the document's place of supply, which starts at the party's state.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { TODAY, until, ok } from './support/flows.mjs';
import { OWNER, openShell, openQuickFind } from './shell.setup.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const BARCODE = '8901234567890';

// An owner, a Maharashtra company, two customers (one out of state), a
// supplier in Karnataka, a stock-tracked good with a barcode, and a service.
async function books(korva) {
  await ok(korva, 'bootstrap_owner', { fullName: OWNER.name, email: OWNER.email, phone: OWNER.phone, password: OWNER.password });
  const company = await ok(korva, 'create_company', { input: { name: 'Acme Traders', fy_start_year: 2025, state: 'Maharashtra' } });
  const companyId = company.id;
  const groups = await ok(korva, 'list_account_groups', { companyId });
  const group = (name) => groups.find((g) => g.name === name).id;
  const party = (name, party_type, groupName, state) =>
    ok(korva, 'create_ledger', { companyId, input: { name, group_id: group(groupName), party_type, state, opening_balance_paise: 0, opening_balance_type: 'DEBIT', gst_registered: false } });
  await party('Mehta Stores', 'CUSTOMER', 'Sundry Debtors', 'Maharashtra');
  await party('Bangalore Retail', 'CUSTOMER', 'Sundry Debtors', 'Karnataka');
  await party('Karnataka Steel', 'SUPPLIER', 'Sundry Creditors', 'Karnataka');
  const [unit] = await ok(korva, 'list_units_of_measure', { companyId });
  const item = (input) => ok(korva, 'create_item', { companyId, input: { gst_rate_type: 'TAXABLE', gst_rate_basis_points: 1800, unit_id: unit.id, ...input } });
  await item({ name: 'Steel Widget', hsn_sac: '7318', barcode: BARCODE, track_inventory: true });
  await item({ name: 'Design Consulting', item_type: 'SERVICE', hsn_sac: '998311' });
  return { companyId };
}

// Goods on the shelf for the tests that sell before they buy.
async function stock(korva, companyId) {
  const [year] = await ok(korva, 'list_financial_years', { companyId });
  const [supplier] = await ok(korva, 'list_ledgers', { companyId, filter: { party_type: 'SUPPLIER' } });
  const [widget] = await ok(korva, 'list_items', { companyId, filter: { search: 'Steel Widget' } });
  await ok(korva, 'create_receipt_note', {
    companyId,
    input: { financial_year_id: year.id, receipt_date: '2025-04-01', supplier_ledger_id: supplier.id, place_of_supply: 'Karnataka', lines: [{ item_id: widget.id, quantity_scaled: 100000, rate_paise: 4000 }] },
  });
}

// The page at mid-June with every alert recorded and accepted, and
// window.print recording the title it was called under.
async function shell(korva, at = TODAY) {
  const session = await openShell(browser, korva, {
    beforeGoto: async (s) => {
      await s.context.clock.setFixedTime(at);
      await s.context.addInitScript(() => {
        window.__printTitles = [];
        window.print = () => window.__printTitles.push(document.title);
      });
    },
  });
  // The screens tell the user in the page; a browser dialog is recorded so a test can say there was none.
  const dialogs = [];
  session.page.on('dialog', (dialog) => {
    dialogs.push(dialog.message());
    void dialog.accept();
  });
  return { ...session, dialogs };
}

async function openByFind(page, title, heading) {
  await openQuickFind(page);
  await page.keyboard.type(title);
  await page.keyboard.press('Enter');
  if (heading) await page.getByRole('heading', { name: heading }).waitFor();
}

const focused = (locator) => until(() => locator.evaluate((el) => el === document.activeElement));

// Types into the picker that has the focus and takes the first match.
async function pick(page, text, next) {
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
  if (next) await focused(next);
}

// Customer, then lines of [item, quantity, rate], all by keyboard: choosing
// an item moves to its quantity, Enter to the rate, Enter to the next line.
async function keyDocument(page, party, lines) {
  await focused(page.getByRole('combobox', { name: party.label }));
  await pick(page, party.name, page.getByRole('combobox', { name: 'Item 1' }));
  for (const [at, [item, qty, rate]] of lines.entries()) {
    await pick(page, item, page.getByLabel(`Quantity ${at + 1}`));
    await page.keyboard.type(qty);
    await page.keyboard.press('Enter');
    await focused(page.getByLabel(`Rate ${at + 1}`));
    await page.keyboard.type(rate);
    await page.keyboard.press('Enter');
    await focused(page.getByRole('combobox', { name: `Item ${at + 2}` }));
  }
}

const tabs = (page) => page.getByRole('group', { name: 'Documents' });
const row = (page, text) => page.getByRole('row').filter({ has: page.getByRole('cell', { name: text, exact: true }) });
const alertText = (page) => page.getByRole('alert');

// The in-page notice of a posted conversion; when it never comes, the failure
// says what the page showed instead.
async function postedNotice(page, text) {
  try {
    await page.getByRole('status').filter({ hasText: text }).first().waitFor();
  } catch {
    assert.fail(`no notice "${text}"; the page says: ${(await alertText(page).allInnerTexts()).join(' | ')}`);
  }
}

test('quotations and sales orders: create, convert to an order and to invoices, invoice in parts, cancel, print', async () => {
  const korva = await startKorva();
  try {
    const { companyId } = await books(korva);
    await stock(korva, companyId);
    const { page, problems, dialogs, context } = await shell(korva);
    const screen = 'Transactions › Quotations / Sales Orders';

    // ---- a quotation by keyboard, dated today, taxed within the state ----
    await openByFind(page, 'Quotations', screen);
    await page.getByText('No quotations yet.').waitFor();
    await page.getByRole('button', { name: '+ New Quotation' }).click();
    assert.equal(await page.getByRole('textbox', { name: 'Date' }).inputValue(), '15-06-2025');
    await keyDocument(page, { label: 'Customer', name: 'mehta' }, [['steel', '2', '100']]);
    assert.equal(await page.getByRole('combobox', { name: 'Place of Supply *' }).inputValue(), 'Maharashtra');
    await page.keyboard.press('Control+Enter');
    await row(page, 'QTN/25-26/00001').waitFor();
    const [first] = await ok(korva, 'list_quotations', { companyId });
    assert.equal(first.quotation_date, '2025-06-15');
    assert.deepEqual([first.taxable_paise, first.cgst_paise, first.sgst_paise, first.igst_paise], [20000, 1800, 1800, 0]);

    // ---- a proforma for the Karnataka customer: the place follows the party ----
    await page.getByRole('button', { name: '+ New Quotation' }).click();
    await page.getByRole('combobox', { name: 'Mode' }).selectOption('PROFORMA');
    await keyDocument(page, { label: 'Customer', name: 'bangalore' }, [['steel', '1', '50']]);
    assert.equal(await page.getByRole('combobox', { name: 'Place of Supply *' }).inputValue(), 'Karnataka');
    // A line with four decimals of quantity is refused before anything is sent.
    await page.getByLabel('Quantity 1').fill('1.2345');
    await page.keyboard.press('Control+Enter');
    await alertText(page).getByText('Each line needs a valid quantity and rate').waitFor();
    await page.getByLabel('Quantity 1').fill('1');
    await page.getByRole('button', { name: 'Save Quotation' }).click();
    await row(page, 'QTN/25-26/00002').waitFor();
    const proforma = (await ok(korva, 'list_quotations', { companyId })).find((q) => q.quotation_number === 'QTN/25-26/00002');
    assert.equal(proforma.document_mode, 'PROFORMA');
    assert.equal(proforma.place_of_supply, 'Karnataka');
    assert.deepEqual([proforma.cgst_paise, proforma.igst_paise], [0, 900]);

    // A status set through the core shows as the quotation's badge.
    await ok(korva, 'set_quotation_status', { companyId, id: first.id, status: 'SENT' });
    await openByFind(page, 'Quotations', screen);
    await row(page, 'QTN/25-26/00001').getByText('SENT').waitFor();

    // ---- the list's search (the party's name) and status filter, applied by the core ----
    const quotationRows = page.getByRole('table', { name: 'Quotations' }).getByRole('row');
    await page.getByRole('searchbox', { name: 'Search' }).fill('bangalore');
    await row(page, 'QTN/25-26/00002').waitFor();
    await row(page, 'QTN/25-26/00001').waitFor({ state: 'detached' });
    await page.getByRole('searchbox', { name: 'Search' }).fill('');
    await page.getByRole('combobox', { name: 'Status' }).selectOption('SENT');
    await row(page, 'QTN/25-26/00002').waitFor({ state: 'detached' });
    assert.equal(await quotationRows.count(), 2);
    await page.getByRole('combobox', { name: 'Status' }).selectOption('');
    await row(page, 'QTN/25-26/00002').waitFor();

    // ---- the quotation becomes a sales order ----
    await row(page, 'QTN/25-26/00001').getByRole('button', { name: 'View' }).click();
    await page.getByRole('heading', { name: 'QTN/25-26/00001 — SENT (QUOTATION)' }).waitFor();
    await page.getByRole('button', { name: 'Convert to Sales Order' }).click();
    await row(page, 'SO/25-26/00001').waitFor();
    assert.equal(await tabs(page).getByRole('button', { name: 'Sales Orders' }).getAttribute('aria-pressed'), 'true');

    // ---- the proforma becomes a posted invoice, with IGST ----
    await tabs(page).getByRole('button', { name: 'Quotations' }).click();
    await row(page, 'QTN/25-26/00002').getByRole('button', { name: 'View' }).click();
    await page.getByRole('button', { name: 'Convert to Invoice' }).click();
    await postedNotice(page, 'Sales invoice SAL/25-26/00001 posted — total ₹59.00');
    await row(page, 'QTN/25-26/00002').getByText('CONVERTED').waitFor();
    await row(page, 'QTN/25-26/00002').getByRole('button', { name: 'View' }).click();
    await page.getByRole('heading', { name: /QTN\/25-26\/00002 — CONVERTED/ }).waitFor();
    assert.equal(await page.getByRole('button', { name: 'Convert to Invoice' }).count(), 0);
    await page.getByRole('button', { name: 'Close' }).click();

    // ---- the order is invoiced in two parts ----
    await tabs(page).getByRole('button', { name: 'Sales Orders' }).click();
    await row(page, 'SO/25-26/00001').getByRole('button', { name: 'View' }).click();
    const invoiceNow = page.getByLabel('Invoice Now 1');
    const convert = page.getByRole('button', { name: 'Convert Selected Quantities to Invoice' });
    await convert.click();
    await alertText(page).getByText('Enter a quantity to invoice for at least one line').waitFor();
    await invoiceNow.fill('1.2345');
    await convert.click();
    await alertText(page).getByText('Invalid quantity: 1.2345').waitFor();
    assert.equal((await ok(korva, 'list_sales_invoices', { companyId })).length, 1);
    await invoiceNow.fill('1');
    await convert.click();
    await postedNotice(page, 'Sales invoice SAL/25-26/00002 posted — total ₹118.00');
    await row(page, 'SO/25-26/00001').getByText('PARTIALLY_FULFILLED').waitFor();
    await row(page, 'SO/25-26/00001').getByRole('button', { name: 'View' }).click();
    await invoiceNow.fill('1');
    await convert.click();
    await postedNotice(page, 'Sales invoice SAL/25-26/00003 posted — total ₹118.00');
    await row(page, 'SO/25-26/00001').getByText('FULFILLED', { exact: true }).waitFor();
    await row(page, 'SO/25-26/00001').getByRole('button', { name: 'View' }).click();
    assert.equal(await invoiceNow.isDisabled(), true);
    assert.equal(await page.getByRole('button', { name: 'Cancel Order' }).count(), 0);
    assert.equal(await convert.count(), 0);

    // ---- the order prints from its card ----
    await page.getByRole('button', { name: 'Print', exact: true }).click();
    await until(() => page.evaluate(() => window.__printTitles.includes('SO/25-26/00001')));
    await page.getByRole('button', { name: 'Close' }).click();

    // ---- a new order, cancelled at once without a question ----
    await page.getByRole('button', { name: '+ New Sales Order' }).click();
    await keyDocument(page, { label: 'Customer', name: 'mehta' }, [['steel', '3', '10']]);
    await page.keyboard.press('Control+Enter');
    await row(page, 'SO/25-26/00002').getByRole('button', { name: 'View' }).click();
    await page.getByRole('button', { name: 'Cancel Order' }).click();
    await row(page, 'SO/25-26/00002').getByText('CANCELLED').waitFor();
    assert.deepEqual(dialogs, []);

    // ---- a dirty form asks before it closes; a clean one does not ----
    await page.getByRole('button', { name: '+ New Sales Order' }).click();
    await focused(page.getByRole('combobox', { name: 'Customer' }));
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    await page.getByRole('heading', { name: screen }).waitFor();
    await page.getByRole('button', { name: '+ New Sales Order' }).click();
    await pick(page, 'mehta', page.getByRole('combobox', { name: 'Item 1' }));
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    await page.getByRole('alertdialog', { name: 'Discard changes?' }).getByText('This sales order has unsaved changes.').waitFor();
    await page.getByRole('button', { name: 'Discard Changes' }).click();
    await page.getByRole('heading', { name: screen }).waitFor();

    // ---- a quotation prints through the print centre and comes back ----
    await tabs(page).getByRole('button', { name: 'Quotations' }).click();
    await row(page, 'QTN/25-26/00001').getByRole('button', { name: 'Print / PDF' }).click();
    await page.getByRole('heading', { name: 'Print Center' }).waitFor();
    await page.getByText('QTN/25-26/00001').first().waitFor();
    await page.getByRole('button', { name: '← Back' }).click();
    await page.getByRole('heading', { name: screen }).waitFor();
    await row(page, 'QTN/25-26/00001').waitFor();

    // The Sales Orders entry opens on its own tab.
    await openByFind(page, 'Sales Orders', screen);
    await row(page, 'SO/25-26/00002').waitFor();

    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});

test('purchase orders: create, convert after the supplier invoice number check, cancel, print through the print centre', async () => {
  const korva = await startKorva();
  try {
    const { companyId } = await books(korva);
    const { page, problems, context } = await shell(korva);
    const screen = 'Transactions › Purchase Orders';

    await openByFind(page, 'Purchase Orders', screen);
    await page.getByRole('button', { name: '+ New Purchase Order' }).click();
    assert.equal(await page.getByRole('textbox', { name: 'Order Date' }).inputValue(), '15-06-2025');
    await keyDocument(page, { label: 'Supplier', name: 'karna' }, [['steel', '5', '50']]);
    assert.equal(await page.getByRole('combobox', { name: 'Place of Supply *' }).inputValue(), 'Karnataka');
    await page.keyboard.press('Control+Enter');
    await row(page, 'PO/25-26/00001').waitFor();

    // ---- the supplier's invoice number comes first; it is sent trimmed ----
    await row(page, 'PO/25-26/00001').getByRole('button', { name: 'View' }).click();
    await page.getByLabel('Invoice Now 1').fill('5');
    const convert = page.getByRole('button', { name: 'Convert Selected Quantities to Purchase Invoice' });
    await convert.click();
    await alertText(page).getByText('Supplier invoice number is required to post a Purchase Invoice').waitFor();
    await page.getByLabel('Supplier Invoice No *').fill('  KS-101 ');
    await convert.click();
    await postedNotice(page, 'Purchase invoice PUR/25-26/00001 posted — total ₹295.00');
    await row(page, 'PO/25-26/00001').getByText('RECEIVED').waitFor();
    const [invoice] = await ok(korva, 'list_purchase_invoices', { companyId });
    const posted = await ok(korva, 'get_purchase_invoice', { companyId, id: invoice.id });
    assert.equal(posted.reference_number, 'KS-101');
    assert.ok(posted.entries.some((e) => /IGST/.test(e.ledger_name) && e.debit_paise === 4500), JSON.stringify(posted.entries));

    // ---- a second order is cancelled ----
    await page.getByRole('button', { name: '+ New Purchase Order' }).click();
    await keyDocument(page, { label: 'Supplier', name: 'karna' }, [['steel', '1', '10']]);
    await page.getByRole('button', { name: 'Save Purchase Order' }).click();
    await row(page, 'PO/25-26/00002').getByRole('button', { name: 'View' }).click();
    await page.getByRole('button', { name: 'Cancel Order' }).click();
    await row(page, 'PO/25-26/00002').getByText('CANCELLED').waitFor();

    // ---- printing goes through the print centre and back ----
    await row(page, 'PO/25-26/00001').getByRole('button', { name: 'Print / PDF' }).click();
    await page.getByRole('heading', { name: 'Print Center' }).waitFor();
    await page.getByText('PO/25-26/00001').first().waitFor();
    await page.getByRole('button', { name: '← Back' }).click();
    await page.getByRole('heading', { name: screen }).waitFor();

    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});

test('delivery and receipt notes: the form opens at once with its number, keeps open after saving, and converts; out of state means IGST', async () => {
  const korva = await startKorva();
  try {
    const { companyId } = await books(korva);
    const { page, problems, context } = await shell(korva);
    const screen = 'Transactions › Delivery / Receipt Notes';

    // ---- a receipt note: the form is there with the next number ----
    await openByFind(page, 'Receipt Notes');
    await page.getByText('No: RN/25-26/00001').waitFor();
    const supplier = page.getByRole('combobox', { name: 'Supplier' });
    await focused(supplier);
    // Nothing to pick yet: saving names the party first.
    await page.keyboard.press('Control+Enter');
    await alertText(page).getByText('Select a supplier.').waitFor();
    await focused(supplier);
    await pick(page, 'karna', page.getByRole('combobox', { name: 'Item 1' }));
    // Only stock-tracked goods are offered.
    await page.keyboard.type('consult');
    await page.getByRole('listbox', { name: 'Item 1' }).getByText('No matches').waitFor();
    for (let i = 0; i < 'consult'.length; i += 1) await page.keyboard.press('Backspace');
    await page.keyboard.type('steel');
    await page.keyboard.press('Enter');
    // Choosing an item moves on to the next line's item.
    await focused(page.getByRole('combobox', { name: 'Item 2' }));
    await page.getByLabel('Quantity 1').fill('10');
    await page.getByLabel('Rate 1').fill('40');
    assert.equal(await page.getByRole('combobox', { name: 'Place of Supply *' }).inputValue(), 'Karnataka');
    await page.getByLabel('Totals').getByText('Subtotal ₹400.00').waitFor();
    await page.keyboard.press('Control+Enter');
    await page.getByText('Receipt Note saved').waitFor();
    await page.getByText('No: RN/25-26/00002').waitFor();
    await focused(supplier);
    // A filled receipt form closes without asking.
    await pick(page, 'karna', page.getByRole('combobox', { name: 'Item 1' }));
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    await page.getByRole('heading', { name: screen }).waitFor();

    // ---- it converts into a purchase invoice after the number check ----
    await row(page, 'RN/25-26/00001').getByRole('button', { name: 'View' }).click();
    await page.getByLabel('Supplier Invoice No *').fill('   ');
    await page.getByRole('button', { name: 'Convert to Purchase Invoice' }).click();
    await alertText(page).getByText('Supplier invoice number is required to post a Purchase Invoice').waitFor();
    await page.getByLabel('Supplier Invoice No *').fill('KS-7');
    await page.getByRole('button', { name: 'Convert to Purchase Invoice' }).click();
    await postedNotice(page, 'Purchase invoice PUR/25-26/00001 posted — total ₹472.00');
    await row(page, 'RN/25-26/00001').getByText('CONVERTED').waitFor();

    // ---- a delivery note by Ctrl+Shift+L for the Karnataka customer ----
    await page.keyboard.press('Control+Shift+L');
    await page.getByText('No: DN/25-26/00001').waitFor();
    const customer = page.getByRole('combobox', { name: 'Customer' });
    await focused(customer);
    await pick(page, 'bangalore', page.getByRole('combobox', { name: 'Item 1' }));
    await pick(page, 'steel', page.getByRole('combobox', { name: 'Item 2' }));
    await page.getByLabel('Quantity 1').fill('2');
    await page.getByLabel('Rate 1').fill('100');
    assert.equal(await page.getByRole('combobox', { name: 'Place of Supply *' }).inputValue(), 'Karnataka');
    await page.keyboard.press('Control+Enter');
    await page.getByText('Delivery Note saved').waitFor();
    await page.getByText('No: DN/25-26/00002').waitFor();
    // A delivery form with a party chosen asks before it closes.
    await focused(customer);
    await pick(page, 'mehta', page.getByRole('combobox', { name: 'Item 1' }));
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    await page.getByRole('alertdialog', { name: 'Discard changes?' }).getByText('This delivery note has unsaved changes.').waitFor();
    await page.getByRole('button', { name: 'Discard Changes' }).click();
    await page.getByRole('heading', { name: screen }).waitFor();

    await row(page, 'DN/25-26/00001').getByRole('button', { name: 'View' }).click();
    await page.getByRole('heading', { name: 'DN/25-26/00001 — ACTIVE' }).waitFor();
    await page.keyboard.press('PageDown');
    await page.getByText(/Last voucher/).waitFor();
    await page.getByRole('button', { name: 'Convert to Sales Invoice' }).click();
    await postedNotice(page, 'Sales invoice SAL/25-26/00001 posted — total ₹236.00');
    await row(page, 'DN/25-26/00001').getByText('CONVERTED').waitFor();
    const [note] = await ok(korva, 'list_delivery_notes', { companyId });
    const invoice = await ok(korva, 'get_sales_invoice', { companyId, id: note.converted_voucher_id });
    assert.equal(invoice.place_of_supply, 'Karnataka');
    assert.ok(invoice.entries.some((e) => /IGST/.test(e.ledger_name) && e.credit_paise === 3600), JSON.stringify(invoice.entries));
    assert.ok(!invoice.entries.some((e) => /CGST|SGST/.test(e.ledger_name)));

    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});

test('the point of sale: scans, rates per line, Ctrl+Enter once from anywhere, the receipt, printing, the local date', async () => {
  const korva = await startKorva();
  try {
    const { companyId } = await books(korva);
    await stock(korva, companyId);
    // One in the morning in India: the UTC date is still the day before.
    const { page, problems, context } = await shell(korva, new Date('2025-06-15T01:00:00+05:30'));

    await openByFind(page, 'Barcode / POS', 'Transactions › POS (Barcode Sale) Ctrl+Enter Complete Sale');
    const barcode = page.getByPlaceholder('Scan or type a barcode, then Enter');
    await focused(barcode);
    // A scanner types the code and Enter; the field empties once it is looked up.
    for (let i = 0; i < 3; i += 1) {
      await page.keyboard.type(BARCODE);
      await page.keyboard.press('Enter');
      await until(async () => (await barcode.inputValue()) === '');
    }
    const qty = page.getByLabel('Quantity of Steel Widget');
    await until(async () => (await qty.count()) === 1 && (await qty.inputValue()) === '3');
    await page.keyboard.type(' XYZ ');
    await page.keyboard.press('Enter');
    await alertText(page).getByText("No item found for barcode 'XYZ'").waitFor();

    // Escape with a filled cart asks first.
    await page.keyboard.press('Escape');
    await page.getByRole('alertdialog', { name: 'Discard this sale?' }).waitFor();
    await page.getByRole('button', { name: 'Continue Sale' }).click();

    // No customer yet: Ctrl+Enter says so and goes to the customer.
    await barcode.focus();
    await page.keyboard.press('Control+Enter');
    await alertText(page).getByText('Select a customer.').waitFor();
    await focused(page.getByRole('combobox', { name: 'Customer' }));
    await pick(page, 'mehta', page.getByLabel('Place of Supply'));
    assert.equal(await page.getByLabel('Place of Supply').inputValue(), 'Maharashtra');

    await qty.fill('1.5');
    await page.getByLabel('Rate of Steel Widget').fill('10.01');
    await page.getByText('Total: ₹15.02').waitFor();

    // Two presses while the first posts: one invoice.
    await page.keyboard.press('Control+Enter');
    await page.keyboard.press('Control+Enter');
    await page.getByRole('heading', { name: /Sale completed: SAL\/25-26\/00001/ }).waitFor();
    const invoices = await ok(korva, 'list_sales_invoices', { companyId });
    assert.equal(invoices.length, 1);
    assert.equal(invoices[0].voucher_date, '2025-06-15');
    const receipt = page.getByRole('region', { name: 'Receipt' });
    await receipt.getByText('Taxable: ₹15.02').waitFor();
    await receipt.getByText('GST: ₹2.70').waitFor();
    await receipt.getByText('Grand Total: ₹18.00').waitFor();
    assert.equal(invoices[0].grand_total_paise, 1800);
    await page.getByText('Cart is empty — scan a barcode above.').waitFor();
    await focused(barcode);

    await receipt.getByRole('button', { name: 'Print' }).click();
    await until(() => page.evaluate(() => window.__printTitles.includes('Invoice SAL/25-26/00001')));

    // An empty cart leaves at once, back to where the cashier came from.
    await page.keyboard.press('Escape');
    await page.getByText('Business overview for This Month').waitFor();

    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});
