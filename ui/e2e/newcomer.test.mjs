// A newcomer's first weeks, through the screens only: the first run, a
// second user, a customer, a supplier and an item, every voucher type keyed
// by keyboard, a stock adjustment and the Day Book, e-Invoice and e-Way Bill
// switched on and made from the invoice's own view, and the invoice printed
// and saved as a PDF. Every step waits for what the screen shows.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { startKorva } from './support/korva.mjs';
import { launchBrowser, openPage } from './support/browser.mjs';
import { clickOption, fill, firstRun, focused, label, ok, openCompany, openScreen, pick, pickRecord, post, retype, row, switchOnEinvoiceAndEwayBill, TODAY, until } from './support/flows.mjs';
import { toVoucherList } from './shell.setup.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});


test("a newcomer's first weeks: first run, a second user, masters, every voucher by keyboard, e-Invoice, e-Way Bill, print and PDF", async () => {
  const korva = await startKorva();
  try {
    const { page, problems, context } = await openPage(browser, { viewport: { width: 1366, height: 900 } });
    await context.clock.setFixedTime(TODAY);
    // The print dialog is replaced: it records that it was opened.
    await context.addInitScript(() => {
      window.__printed = 0;
      window.print = () => (window.__printed += 1);
    });
    await page.goto(korva.url);

    // ---- first run: the owner and a GST-registered company in Maharashtra ----
    await firstRun(page, 'Acme Traders');
    await openCompany(page, 'Acme Traders');
    const companyId = (await ok(korva, 'get_active_company')).id;

    // ---- a second user, an accountant ----
    await openScreen(page, 'Users & Roles');
    await page.getByRole('heading', { name: 'Users & Access' }).waitFor();
    const addUser = page.getByRole('form', { name: 'Add User' });
    // The form opens at its first field.
    await focused(addUser.getByLabel('Full Name'));
    await fill(addUser, 'Full Name', 'Meena Iyer');
    await fill(addUser, 'Email', 'meena@example.in');
    await fill(addUser, 'Mobile', '91234 56780');
    await addUser.getByLabel('Role').selectOption('ACCOUNTANT');
    await fill(addUser, 'Password', 'meena1234');
    await fill(addUser, 'Confirm Password', 'meena1234');
    await addUser.getByRole('button', { name: '+ Add User' }).click();
    await row(page, 'Meena Iyer').getByRole('cell', { name: 'meena@example.in' }).waitFor();
    // Role names read as words on the Roles tab.
    await page.getByRole('tab', { name: 'Roles & Permissions' }).click();
    await page.getByRole('navigation', { name: 'Roles' }).getByRole('button', { name: 'Accountant Built-in' }).waitFor();

    // ---- a customer from a GSTIN, a supplier, an item ----
    await openScreen(page, 'Customers & Suppliers');
    await page.getByRole('heading', { name: 'Parties' }).waitFor();
    await page.getByRole('button', { name: '+ Add Customer' }).click();
    const customerForm = page.getByRole('form', { name: 'Add Customer' });
    await label(customerForm, 'Customer Name *').fill('Ravi Traders');
    await label(customerForm, 'GST Registered').check();
    await label(customerForm, 'GSTIN').fill('27aaacr5055k1z5');
    // The GSTIN fills the blank State, and the PAN comes from it.
    await customerForm.getByText('State detected from GSTIN: Maharashtra').waitFor();
    assert.equal(await label(customerForm, 'State').inputValue(), 'Maharashtra');
    assert.equal(await label(customerForm, 'PAN').inputValue(), 'AAACR5055K');
    await customerForm.getByRole('button', { name: 'Save', exact: true }).click();
    await row(page, 'Ravi Traders').getByRole('cell', { name: '27AAACR5055K1Z5' }).waitFor();

    await page.getByRole('button', { name: '+ Add Supplier' }).click();
    const supplierForm = page.getByRole('form', { name: 'Add Supplier' });
    await label(supplierForm, 'Supplier Name *').fill('Karnataka Steel');
    await label(supplierForm, 'State').selectOption('Karnataka');
    // What is owed to a supplier is a credit.
    assert.equal(await label(supplierForm, 'Balance Type').inputValue(), 'CREDIT');
    await supplierForm.getByRole('button', { name: 'Save', exact: true }).click();
    await row(page, 'Karnataka Steel').waitFor();

    await openScreen(page, 'Items');
    await page.getByRole('heading', { name: 'Masters › Items' }).waitFor();
    await page.getByRole('button', { name: '+ New Item' }).click();
    const itemForm = page.getByRole('form', { name: 'New Item' });
    await label(itemForm, 'Item Name *').fill('Steel Rods');
    await label(itemForm, 'HSN Code').fill('7214');
    await label(itemForm, 'Opening Quantity').fill('100');
    await label(itemForm, 'Opening Rate (₹)').fill('1,00,000');
    await itemForm.getByRole('button', { name: 'Create Item' }).click();
    await row(page, 'Steel Rods').getByRole('cell', { name: '18%' }).waitFor();

    // ---- a sales invoice by keyboard, the rate typed the Indian way ----
    await page.keyboard.press('F8');
    const customer = page.getByRole('combobox', { name: 'Customer' });
    await focused(customer);
    // Posting an empty invoice names every problem at once, the first focused.
    await page.keyboard.press('Control+Enter');
    await page.getByText('Select a customer.').waitFor();
    await page.getByText('Add at least one item line.').waitFor();
    await focused(customer);
    const item = page.getByRole('combobox', { name: 'Item 1' });
    await pick(page, 'ravi', item);
    await page.getByText('Select a customer.').waitFor({ state: 'detached' });
    await pick(page, 'steel', page.getByLabel('Quantity 1'));
    await retype(page, '10');
    await page.keyboard.press('Enter');
    await focused(page.getByLabel('Rate 1'));
    await retype(page, '1,25,000');
    const totals = page.getByLabel('Totals');
    for (const text of ['Taxable ₹12,50,000.00', 'CGST ₹1,12,500.00', 'SGST ₹1,12,500.00', 'Grand Total ₹14,75,000.00']) await totals.getByText(text, { exact: true }).waitFor();
    await post(page, 'Sales Invoice SAL/25-26/00001 saved');
    await focused(customer);

    // ---- a purchase by keyboard: a blank place of supply is the supplier's state ----
    await page.keyboard.press('F9');
    const supplier = page.getByRole('combobox', { name: 'Supplier' });
    await focused(supplier);
    await pick(page, 'karna', item);
    await page.getByText('Place of Supply: Karnataka').waitFor();
    await page.getByRole('button', { name: 'Change' }).click();
    await page.getByLabel('Place of Supply *').selectOption({ label: "Karnataka (the supplier's state)" });
    await page.getByText('Interstate — Input IGST applies').waitFor();
    await item.focus();
    await pick(page, 'steel', page.getByLabel('Quantity 1'));
    await retype(page, '5');
    await page.keyboard.press('Enter');
    await focused(page.getByLabel('Rate 1'));
    await retype(page, '90,000');
    // Without the supplier's number the post is refused, beside the number, which takes the focus.
    await page.keyboard.press('Control+Enter');
    await page.getByText("Enter the supplier's invoice number.").waitFor();
    await focused(page.getByLabel('Supplier Inv No *'));
    await page.keyboard.type('KS-101');
    await post(page, 'Purchase Voucher PUR/25-26/00001 saved');
    const [purchase] = await ok(korva, 'list_purchase_invoices', { companyId });
    assert.equal((await ok(korva, 'get_purchase_invoice', { companyId, id: purchase.id })).place_of_supply, 'Karnataka');

    // ---- a receipt and a payment: the cash or bank first, then the party ----
    await page.keyboard.press('F6');
    await focused(page.getByRole('combobox', { name: 'Receive Into (Cash/Bank)' }));
    await pick(page, 'cash', page.getByRole('combobox', { name: 'Received From' }));
    await pick(page, 'ravi', page.getByLabel('Amount (₹) *'));
    await page.keyboard.type('5,00,000');
    await post(page, 'Receipt RCT/25-26/00001 saved');

    await page.keyboard.press('F5');
    await focused(page.getByRole('combobox', { name: 'Pay From (Cash/Bank)' }));
    await pick(page, 'cash', page.getByRole('combobox', { name: 'Pay To Ledger' }));
    await pick(page, 'karna', page.getByLabel('Amount (₹) *'));
    await page.keyboard.type('2,00,000');
    await post(page, 'Payment PMT/25-26/00001 saved');

    // ---- a contra into a bank added on the spot (Alt+N) ----
    // Where the money leaves first, then where it goes.
    await page.keyboard.press('F4');
    await focused(page.getByRole('combobox', { name: 'Transfer From (Cash/Bank)' }));
    await pick(page, 'cash', page.getByRole('combobox', { name: 'Transfer To (Cash/Bank)' }));
    await page.keyboard.press('Alt+n');
    const bank = page.getByRole('dialog', { name: 'Quick Add Bank' });
    await focused(bank.getByLabel('Bank Name'));
    await page.keyboard.type('HDFC Bank');
    await page.keyboard.press('Enter');
    await bank.waitFor({ state: 'detached' });
    await focused(page.getByLabel('Amount (₹) *'));
    await page.keyboard.type('1,00,000');
    await post(page, 'Contra CTR/25-26/00001 saved');

    // ---- a journal setting the supplier off against the customer ----
    await page.keyboard.press('F7');
    const ledgers = page.getByRole('combobox', { name: 'Ledger' });
    const sides = page.getByRole('combobox', { name: 'Side' });
    const amounts = page.getByRole('textbox', { name: 'Amount' });
    await focused(ledgers.first());
    await pick(page, 'karna', sides.first());
    await page.keyboard.press('Enter');
    await focused(amounts.first());
    await page.keyboard.type('10,000');
    await ledgers.nth(1).focus();
    await pick(page, 'ravi', sides.nth(1));
    await amounts.nth(1).fill('10,000');
    await post(page, 'Journal JRN/25-26/00001 saved');

    // ---- a credit note against the customer's invoice, and a debit note ----
    await page.keyboard.press('Control+Shift+C');
    await focused(customer);
    await pick(page, 'ravi', item);
    const original = page.getByRole('combobox', { name: 'Original Invoice' });
    await until(async () => !(await original.isDisabled()));
    await clickOption(page, original, 'SAL/25-26/00001 · 15-06-2025 · ₹14,75,000.00');
    await item.focus();
    await pick(page, 'steel', page.getByLabel('Quantity 1'));
    await page.keyboard.press('Enter');
    await focused(page.getByLabel('Rate 1'));
    await retype(page, '1,25,000');
    await post(page, 'Credit Note CRN/25-26/00001 saved');

    await page.keyboard.press('Control+Shift+D');
    await focused(supplier);
    await pick(page, 'karna', item);
    await pick(page, 'steel', page.getByLabel('Quantity 1'));
    await page.keyboard.press('Enter');
    await focused(page.getByLabel('Rate 1'));
    await retype(page, '90,000');
    await post(page, 'Debit Note DBN/25-26/00001 saved');
    const types = (await ok(korva, 'get_day_book', { companyId, fromDate: '2025-04-01', toDate: '2026-03-31', voucherType: null })).map((r) => r.voucher_type);
    assert.deepEqual(types.sort(), ['CONTRA', 'CREDIT_NOTE', 'DEBIT_NOTE', 'JOURNAL', 'PAYMENT', 'PURCHASE', 'RECEIPT', 'SALES']);

    // ---- a stock adjustment, which the Day Book lists beside the vouchers ----
    await toVoucherList(page, 'Transactions › Debit Note');
    await openScreen(page, 'Godowns / Stock Adjustment');
    const adjustment = page.getByRole('form', { name: 'Stock Adjustment' });
    await pickRecord(page, adjustment.getByRole('combobox', { name: 'Item *' }), 'Steel Rods');
    await label(adjustment, 'Quantity').fill('2');
    await label(adjustment, 'Reason *').fill('Found in count');
    await adjustment.getByRole('button', { name: 'Post Adjustment' }).click();
    await page.getByText('Stock adjustment posted.').waitFor();

    // The Day Book: every voucher once, the invoice at its own total.
    await openScreen(page, 'Day Book');
    await page.locator('.reports-header h1', { hasText: 'Day Book' }).waitFor();
    await row(page, 'Stock Journal').waitFor();
    // (The credit note names the invoice as its reference: the sale is the row of type Sales.)
    const sale = row(page, 'SAL/25-26/00001').filter({ has: page.getByRole('cell', { name: 'Sales', exact: true }) });
    await sale.getByRole('cell', { name: '₹14,75,000.00', exact: true }).first().waitFor();
    assert.equal(await sale.getByRole('cell', { name: '₹14,75,000.00', exact: true }).count(), 2);

    // ---- e-Invoice and e-Way Bill switched on from the settings page ----
    await switchOnEinvoiceAndEwayBill(page, korva, companyId);

    // From the invoice's view: the e-Invoice, then the e-Way Bill, each opening with the invoice chosen.
    const invoiceView = async () => {
      await page.keyboard.press('F8');
      await focused(customer);
      await toVoucherList(page, 'Transactions › Sales');
      await row(page, 'SAL/25-26/00001').getByRole('button', { name: 'View' }).click();
      return page.getByRole('region', { name: 'Voucher SAL/25-26/00001' });
    };
    await (await invoiceView()).getByRole('button', { name: 'e-Invoice' }).click();
    await page.getByRole('heading', { name: 'Data Exchange › e-Invoice' }).waitFor();
    const einvoicePicker = page.getByRole('combobox', { name: 'Sales Invoice / Credit Note' });
    await until(async () => (await einvoicePicker.inputValue()) === 'SAL/25-26/00001');
    await page.getByRole('button', { name: 'Generate (TEST)' }).click();
    await page.getByText(/^TEST IRN: TEST-IRN-[0-9a-f]{16}$/).waitFor();
    await page.getByRole('table', { name: 'e-Invoices' }).getByRole('row').filter({ hasText: 'GENERATED' }).getByRole('cell', { name: 'SAL/25-26/00001', exact: true }).waitFor();

    await (await invoiceView()).getByRole('button', { name: 'e-Way Bill' }).click();
    await page.getByRole('heading', { name: 'Data Exchange › e-Way Bill' }).waitFor();
    const ewayPicker = page.getByRole('combobox', { name: 'Sales / Purchase Invoice' });
    await until(async () => (await ewayPicker.inputValue()) === 'SAL/25-26/00001');
    await page.getByLabel('Dispatch From').fill('Mumbai');
    await page.getByLabel('Ship To').fill('Pune');
    await page.getByLabel('Vehicle Number').fill('MH12AB1234');
    await page.getByRole('button', { name: 'Generate (TEST)' }).click();
    await page.getByRole('status').getByText(/^TEST e-Way Bill: TEST-EWB-/).waitFor();

    // ---- the invoice printed and saved as a PDF ----
    await (await invoiceView()).getByRole('button', { name: 'Print' }).click();
    await page.getByRole('heading', { name: 'Print Center' }).waitFor();
    const sheet = page.locator('.print-sheet');
    await sheet.getByRole('heading', { level: 1, name: 'Tax Invoice' }).waitFor();
    await page.getByRole('button', { name: 'Print', exact: true }).click();
    await until(() => page.evaluate(() => window.__printed === 1));
    await page.getByRole('button', { name: 'Save PDF' }).click();
    const saved = page.getByRole('status').filter({ hasText: 'PDF saved to ' });
    await saved.waitFor();
    const file = (await saved.textContent()).slice('PDF saved to '.length);
    const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' }).replace(/[ \t]+/g, ' ');
    for (const phrase of ['Tax Invoice', 'SAL/25-26/00001', 'Ravi Traders', '₹14,75,000.00', '7214']) assert.ok(text.includes(phrase), `${phrase}\n${text}`);

    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});
