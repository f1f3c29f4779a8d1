// A new company switches e-Invoice and e-Way Bill on from the GST &
// Compliance settings page, then makes both documents for an invoice with
// the offline mock: the e-Invoice from the invoice's own view, the e-Way Bill
// by choosing the invoice by its number. Nowhere is an internal id typed or
// shown.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { firstRun, ok, open, openCompany, openScreen, pickVoucher, until } from './support/flows.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// A registered customer, an HSN-coded item and one posted invoice.
async function postInvoice(korva, companyId) {
  const [year] = await ok(korva, 'list_financial_years', { companyId });
  const groups = await ok(korva, 'list_account_groups', { companyId });
  const customer = await ok(korva, 'create_ledger', {
    companyId,
    input: {
      name: 'Ravi Traders', group_id: groups.find((g) => g.name === 'Sundry Debtors').id, party_type: 'CUSTOMER', gst_registered: true,
      gstin: '27AAACR5055K1Z5', state: 'Maharashtra', opening_balance_paise: 0, opening_balance_type: 'DEBIT',
    },
  });
  const [unit] = await ok(korva, 'list_units_of_measure', { companyId });
  const item = await ok(korva, 'create_item', {
    companyId,
    input: { name: 'Steel Rods', hsn_sac: '7214', unit_id: unit.id, gst_rate_type: 'TAXABLE', gst_rate_basis_points: 1800, item_type: 'GOODS' },
  });
  return ok(korva, 'create_sales_invoice', {
    companyId,
    voucherNumberOverride: null,
    input: {
      financial_year_id: year.id, voucher_date: '2025-06-10', customer_ledger_id: customer.id, place_of_supply: 'Maharashtra', status: 'POSTED',
      lines: [{ item_id: item.id, quantity_scaled: 1000, rate_paise: 10_000_000 }],
    },
  });
}

test('a new company enables e-Invoice and e-Way Bill and makes both for an invoice chosen by number', async () => {
  const korva = await startKorva();
  try {
    const { page, problems, context } = await open(browser, korva);
    await firstRun(page, 'Acme Traders');
    await openCompany(page, 'Acme Traders');
    const companyId = (await ok(korva, 'get_active_company')).id;
    const invoice = await postInvoice(korva, companyId);

    // The switches and the applicability, from the settings page.
    await openScreen(page, 'GST & Compliance Settings');
    const switches = page.getByRole('region', { name: 'Company switches' });
    await switches.getByRole('button', { name: 'Enable e-Invoice' }).click();
    await switches.getByRole('button', { name: 'Disable e-Invoice' }).waitFor();
    await switches.getByRole('button', { name: 'Enable e-Way Bill' }).click();
    await switches.getByRole('button', { name: 'Disable e-Way Bill' }).waitFor();
    const stored = (await ok(korva, 'list_companies')).find((c) => c.id === companyId);
    assert.equal(stored.e_invoice_enabled, true);
    assert.equal(stored.e_way_bill_enabled, true);
    await page.getByRole('region', { name: 'e-Invoice' }).getByLabel('Applicability').selectOption({ label: 'Applicable' });
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await until(async () => (await ok(korva, 'get_compliance_settings', { companyId })).einvoice_status === 'APPLICABLE');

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
