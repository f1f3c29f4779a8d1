// The voucher screens against a real korva, as a bookkeeper works: a sales
// invoice keyed and posted by keyboard (customer and item added on the spot),
// edited, paged through; a receipt set against the invoice's bill; a
// payment, a contra and a journal; one voucher deleted. What the screens
// preview and show is compared with what the core posted.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { TODAY, focused, ok, pick, row, createLedger as ledger } from './support/flows.mjs';
import { installation, openShell, toVoucherList } from './shell.setup.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

test('a sales invoice by keyboard, its edit and paging, then receipt, payment, contra, journal and a delete', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva);
    const companyId = company.id;
    await ledger(korva, companyId, 'HDFC Bank', 'Bank Accounts');
    await ledger(korva, companyId, 'Office Rent', 'Indirect Expenses');
    const { page, problems } = await openShell(browser, korva, { beforeGoto: (s) => s.context.clock.setFixedTime(TODAY) });
    page.on('dialog', (dialog) => void dialog.accept());

    // ---- the sales invoice: F8 opens it at the customer ----
    await page.keyboard.press('F8');
    const customer = page.getByRole('combobox', { name: 'Customer' });
    await focused(customer);
    await page.getByText('Assigned when saved').or(page.getByRole('textbox', { name: 'No' })).first().waitFor();
    assert.equal(await page.getByRole('textbox', { name: 'No' }).inputValue(), 'SAL/25-26/00001');

    // Alt+C adds the customer on the spot.
    await page.keyboard.press('Alt+c');
    const addCustomer = page.getByRole('dialog', { name: 'Add Customer' });
    await addCustomer.getByLabel('Customer Name *').fill('Mehta Stores');
    await addCustomer.getByLabel('State').selectOption('Maharashtra');
    await addCustomer.getByLabel('Customer Name *').press('Enter');
    await addCustomer.waitFor({ state: 'detached' });
    assert.equal(await customer.inputValue(), 'Mehta Stores');
    await page.getByText('State: Maharashtra').waitFor();

    // Alt+N on the line's item adds the item; the focus goes to its quantity.
    const item = page.getByRole('combobox', { name: 'Item 1' });
    await item.focus();
    await page.keyboard.press('Alt+n');
    const addItem = page.getByRole('dialog', { name: 'Quick Add Item' });
    await addItem.getByLabel('Item Name').fill('Steel Widget');
    await addItem.getByLabel('HSN/SAC').fill('7318');
    await addItem.getByLabel('Item Name').press('Enter');
    await addItem.waitFor({ state: 'detached' });
    await focused(page.getByLabel('Quantity 1'));
    // The storekeeper records the opening stock in the item master meanwhile.
    const [widget] = await ok(korva, 'list_items', { companyId, filter: {} });
    await ok(korva, 'update_item', { companyId, input: { ...widget, opening_qty_milli: 100000, opening_rate_paise: 5000 } });

    // Quantity, Enter, rate, Enter (to the discount), discount: keys only.
    await page.keyboard.press('Backspace');
    await page.keyboard.type('2');
    await page.keyboard.press('Enter');
    await focused(page.getByLabel('Rate 1'));
    await page.keyboard.press('Backspace');
    await page.keyboard.type('100');
    await page.keyboard.press('Enter');
    await focused(page.getByLabel('Discount 1'));
    await page.keyboard.press('Backspace');
    await page.keyboard.type('10');
    // The company has no state and the customer is in Maharashtra: the core books
    // IGST, and so does the preview.
    await page.getByText('Interstate — IGST applies').waitFor();
    const totals = page.getByLabel('Totals');
    for (const text of ['Taxable ₹180.00', 'CGST ₹0.00', 'SGST ₹0.00', 'IGST ₹32.40', 'Round Off -₹0.40', 'Grand Total ₹212.00']) {
      await totals.getByText(text, { exact: true }).waitFor();
    }
    await page.keyboard.press('Control+Enter');
    await page.getByText('Sales Invoice SAL/25-26/00001 saved').waitFor();
    // The form starts the next invoice at the customer.
    await focused(customer);
    let [posted] = await ok(korva, 'list_sales_invoices', { companyId });
    assert.deepEqual([posted.voucher_number, posted.taxable_paise, posted.gst_paise, posted.grand_total_paise], ['SAL/25-26/00001', 18000, 3240, 21200]);

    // A second invoice, all by keyboard through the pickers.
    await pick(page, 'meh', item);
    await pick(page, 'steel', page.getByLabel('Quantity 1'));
    await page.keyboard.press('Enter');
    await focused(page.getByLabel('Rate 1'));
    await page.keyboard.press('Backspace');
    await page.keyboard.type('50');
    await page.keyboard.press('Control+Enter');
    await page.getByText('Sales Invoice SAL/25-26/00002 saved').waitFor();

    // The first Escape closes the customer's open list; the next leaves the
    // untouched form for the list.
    await toVoucherList(page, 'Transactions › Sales');
    await row(page, 'SAL/25-26/00001').waitFor();

    // Edit the first: three instead of two.
    await row(page, 'SAL/25-26/00001').getByRole('button', { name: 'Edit' }).click();
    await page.getByText('Editing Posted Voucher — SAL/25-26/00001').waitFor();
    assert.equal(await page.getByLabel('Discount 1').inputValue(), '10');
    await page.getByLabel('Quantity 1').fill('3');
    await page.getByText('Grand Total ₹319.00').waitFor();
    await page.getByRole('button', { name: 'Update / Save Changes' }).click();
    await page.getByText('Sales Invoice SAL/25-26/00001 updated').waitFor();
    const first = (await ok(korva, 'list_sales_invoices', { companyId })).find((r) => r.voucher_number === 'SAL/25-26/00001');
    assert.equal(first.grand_total_paise, 31900);

    // View and page: the list is newest first.
    await row(page, 'SAL/25-26/00002').getByRole('button', { name: 'View' }).click();
    const card = page.getByRole('region', { name: 'Voucher SAL/25-26/00002' });
    await card.waitFor();
    await page.keyboard.press('PageUp');
    await card.getByText('First voucher').waitFor();
    await page.keyboard.press('PageDown');
    const older = page.getByRole('region', { name: 'Voucher SAL/25-26/00001' });
    await older.getByRole('cell', { name: 'Output IGST' }).waitFor();
    await page.keyboard.press('PageDown');
    await older.getByText('Last voucher').waitFor();

    // A draft with Ctrl+S goes back to the list; a draft can be viewed, not edited or deleted.
    await page.getByRole('button', { name: 'Close' }).click();
    await page.getByRole('button', { name: '+ New Sales Invoice' }).click();
    await focused(customer);
    await pick(page, 'meh', item);
    await pick(page, 'steel', page.getByLabel('Quantity 1'));
    await page.keyboard.press('Enter');
    await focused(page.getByLabel('Rate 1'));
    await page.keyboard.press('Backspace');
    await page.keyboard.type('75');
    await page.keyboard.press('Control+s');
    await page.getByText('SAL/25-26/00003 (DRAFT) created.', { exact: false }).waitFor();
    const draft = row(page, 'SAL/25-26/00003');
    await draft.getByRole('cell', { name: 'DRAFT' }).waitFor();
    assert.deepEqual(await draft.getByRole('button').allInnerTexts(), ['View']);

    // Delete the second invoice: it stays listed, cancelled.
    await row(page, 'SAL/25-26/00002').getByRole('button', { name: 'Delete' }).click();
    await row(page, 'SAL/25-26/00002').getByRole('cell', { name: 'CANCELLED' }).waitFor();
    const statuses = Object.fromEntries((await ok(korva, 'list_sales_invoices', { companyId })).map((r) => [r.voucher_number, r.status]));
    assert.deepEqual(statuses, { 'SAL/25-26/00001': 'POSTED', 'SAL/25-26/00002': 'CANCELLED', 'SAL/25-26/00003': 'DRAFT' });

    // ---- a receipt against the invoice's bill ----
    await page.keyboard.press('F6');
    const into = page.getByRole('combobox', { name: 'Receive Into (Cash/Bank)' });
    await focused(into);
    const amount = page.getByLabel('Amount (₹) *');
    await pick(page, 'cash', page.getByRole('combobox', { name: 'Received From' }));
    await pick(page, 'mehta', amount);
    await page.keyboard.type('500');
    const billInput = page.getByLabel('Allocate to SAL/25-26/00001');
    await billInput.fill('319');
    await amount.focus();
    await page.keyboard.press('Control+Enter');
    await page.getByText('Receipt RCT/25-26/00001 saved').waitFor();
    const [receipt] = await ok(korva, 'list_simple_vouchers', { companyId, voucherType: 'RECEIPT' });
    const allocations = (await ok(korva, 'get_voucher_allocations', { companyId, voucherId: receipt.id })).map((a) => [a.reference_type, a.reference_type === 'AGAINST_REF' ? a.bill_reference : null, a.amount_paise]);
    // What the bill did not take stays on account.
    assert.deepEqual(allocations, [
      ['AGAINST_REF', 'SAL/25-26/00001', 31900],
      ['ON_ACCOUNT', null, 18100],
    ]);

    // ---- a payment, a contra and a journal ----
    await page.keyboard.press('F5');
    // The cash or bank ledger first, as on a receipt, then the party.
    await focused(page.getByRole('combobox', { name: 'Pay From (Cash/Bank)' }));
    // From the bank: the cash in hand holds only the receipt's 500.
    await pick(page, 'hdfc', page.getByRole('combobox', { name: 'Pay To Ledger' }));
    await pick(page, 'office', page.getByLabel('Amount (₹) *'));
    await page.keyboard.type('1200');
    await page.keyboard.press('Control+Enter');
    await page.getByText('Payment PMT/25-26/00001 saved').waitFor();

    await page.keyboard.press('F4');
    // Where the money leaves first, then where it goes.
    await focused(page.getByRole('combobox', { name: 'Transfer From (Cash/Bank)' }));
    // A contra offers only cash and bank: the rent is not there.
    await page.keyboard.type('office');
    await page.getByText('No matches').waitFor();
    await page.keyboard.press('Escape');
    await pick(page, 'cash', page.getByRole('combobox', { name: 'Transfer To (Cash/Bank)' }));
    await pick(page, 'hdfc', page.getByLabel('Amount (₹) *'));
    await page.keyboard.type('250');
    await page.keyboard.press('Control+Enter');
    await page.getByText('Contra CTR/25-26/00001 saved').waitFor();

    await page.keyboard.press('F7');
    const ledgers = page.getByRole('combobox', { name: 'Ledger' });
    await focused(ledgers.first());
    await pick(page, 'office', page.getByRole('combobox', { name: 'Side' }).first());
    await page.keyboard.press('Enter'); // the side stays Dr
    await focused(page.getByRole('textbox', { name: 'Amount' }).first());
    await page.keyboard.type('500');
    const lineAmounts = page.getByRole('textbox', { name: 'Amount' });
    // A second line without a ledger and with a misgrouped amount: both are
    // said at once beside their fields, and the first takes the focus.
    await lineAmounts.nth(1).fill('4,00,0');
    await page.keyboard.press('Control+Enter');
    await page.getByText('Amount must be a valid amount, e.g. 1,25,000 or 1250.50').waitFor();
    await page.getByText('Select a ledger').waitFor();
    await focused(ledgers.nth(1));
    await ledgers.nth(1).focus();
    // The bank, not the cash: the cash in hand holds only 250 by now.
    await pick(page, 'hdfc', page.getByRole('combobox', { name: 'Side' }).nth(1));
    await page.getByRole('combobox', { name: 'Side' }).nth(1).selectOption('CR');
    await lineAmounts.nth(1).fill('400');
    await page.keyboard.press('Control+Enter');
    await page.getByText('Journal is not balanced: Dr ₹500.00 vs Cr ₹400.00').waitFor();
    await lineAmounts.nth(1).fill('500');
    await page.keyboard.press('Control+Enter');
    await page.getByText('Journal JRN/25-26/00001 saved').waitFor();

    // ---- delete the journal from its list ----
    await toVoucherList(page, 'Transactions › Journal');
    await row(page, 'JRN/25-26/00001').getByRole('button', { name: 'Delete' }).click();
    await row(page, 'JRN/25-26/00001').getByRole('cell', { name: 'CANCELLED' }).waitFor();
    assert.equal(await row(page, 'JRN/25-26/00001').getByRole('button', { name: 'Edit' }).count(), 0);
    const [journal] = await ok(korva, 'list_simple_vouchers', { companyId, voucherType: 'JOURNAL' });
    assert.equal(journal.status, 'CANCELLED');

    assert.deepEqual(problems, []);
  } finally {
    await korva.stop();
  }
});
