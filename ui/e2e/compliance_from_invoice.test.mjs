// A new company switches e-Invoice and e-Way Bill on from the GST &
// Compliance settings page, then makes both documents for an invoice with
// the offline mock: the e-Invoice from the invoice's own view, the e-Way Bill
// by choosing the invoice by its number. Nowhere is an internal id typed or
// shown.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { firstRun, ok, open, openCompany, openScreen, pickVoucher, switchOnEinvoiceAndEwayBill, until } from './support/flows.mjs';
import { REGISTERED_CUSTOMER, salesBooks } from './support/books.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

test('a new company enables e-Invoice and e-Way Bill and makes both for an invoice chosen by number', async () => {
  const korva = await startKorva();
  try {
    const { page, problems, context } = await open(browser, korva);
    await firstRun(page, 'Acme Traders');
    await openCompany(page, 'Acme Traders');
    const companyId = (await ok(korva, 'get_active_company')).id;
    const invoice = await (await salesBooks(korva, companyId, { customer: REGISTERED_CUSTOMER })).invoice();

    // The switches and the applicability, from the settings page.
    await switchOnEinvoiceAndEwayBill(page, korva, companyId);
    const stored = (await ok(korva, 'list_companies')).find((c) => c.id === companyId);
    assert.equal(stored.e_invoice_enabled, true);
    assert.equal(stored.e_way_bill_enabled, true);

    // e-Invoice from the invoice's view: the screen opens with it chosen.
    await openScreen(page, 'Sales Invoice');
    // The screen opens on a new invoice; Cancel leads to the list.
    await page.getByRole('button', { name: 'Cancel', exact: true }).click();
    await page.getByRole('row').filter({ hasText: invoice.voucher_number }).getByRole('button', { name: 'View' }).click();
    const view = page.getByRole('region', { name: `Voucher ${invoice.voucher_number}` });
    await view.getByRole('button', { name: 'e-Invoice' }).click();
    await page.getByRole('heading', { name: 'Data Exchange › e-Invoice' }).waitFor();
    const picker = page.getByRole('combobox', { name: 'Sales Invoice / Credit Note' });
    await until(async () => (await picker.inputValue()) === invoice.voucher_number);
    await page.getByRole('button', { name: 'Generate (TEST)' }).click();
    await page.getByText(/^TEST IRN: TEST-IRN-[0-9a-f]{16}$/).waitFor();
    const irnRow = page.getByRole('table', { name: 'e-Invoices' }).getByRole('row').filter({ hasText: 'GENERATED' });
    await irnRow.getByRole('cell', { name: invoice.voucher_number, exact: true }).waitFor();

    // e-Way Bill: the invoice picked from the list by typing its number.
    await openScreen(page, 'e-Way Bill');
    await page.getByRole('heading', { name: 'Data Exchange › e-Way Bill' }).waitFor();
    await pickVoucher(page, 'Sales / Purchase Invoice', invoice.voucher_number);
    await page.getByLabel('Dispatch From').fill('Mumbai');
    await page.getByLabel('Ship To').fill('Pune');
    await page.getByLabel('Vehicle Number').fill('MH12AB1234');
    await page.getByRole('button', { name: 'Generate (TEST)' }).click();
    await page.getByRole('status').getByText(/^TEST e-Way Bill: TEST-EWB-/).waitFor();
    const [bill] = await ok(korva, 'list_eway_bills', { companyId });
    assert.equal(bill.source_voucher_id, invoice.id);
    const billRow = page.getByRole('row').filter({ hasText: bill.eway_bill_number });
    await billRow.getByRole('cell', { name: invoice.voucher_number, exact: true }).waitFor();
    assert.equal(await page.getByText(invoice.id).count(), 0);

    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});
