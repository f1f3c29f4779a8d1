// TDS / TCS against a real korva, as a bookkeeper works: in Settings › GST &
// Tax the registration line and the integration badges are read, TDS is
// switched on, the section's search entries are found and its TDS / TCS link
// is followed; there a section is added at 1.5 %, a rate with three decimals
// is refused on the page, a deduction is posted against a posted purchase by
// its number, the summary is loaded, and a TCS posting is refused by the core
// while TCS is off. The browser clock is fixed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { ok, openScreen, pickRecord } from './support/flows.mjs';
import { installation, openShell } from './shell.setup.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const NOW = new Date('2025-06-15T10:00:00+05:30');
const ipc = (command) => (req) => req.url().endsWith(`/ipc/${command}`);

// A supplier and one posted purchase of theirs.
async function purchaseBooks(korva, companyId) {
  const [year] = await ok(korva, 'list_financial_years', { companyId });
  const groups = await ok(korva, 'list_account_groups', { companyId });
  const creditors = groups.find((g) => g.name === 'Sundry Creditors').id;
  const supplier = await ok(korva, 'create_ledger', {
    companyId,
    input: { name: 'Ravi Steel', group_id: creditors, party_type: 'SUPPLIER', state: 'Maharashtra' },
  });
  const [unit] = await ok(korva, 'list_units_of_measure', { companyId });
  const item = await ok(korva, 'create_item', { companyId, input: { name: 'Steel Rod', hsn_sac: '7214', gst_rate_type: 'TAXABLE', gst_rate_basis_points: 1800, unit_id: unit.id } });
  return ok(korva, 'create_purchase_invoice', {
    companyId,
    input: {
      financial_year_id: year.id,
      voucher_date: '2025-06-10',
      supplier_ledger_id: supplier.id,
      place_of_supply: 'Maharashtra',
      supplier_invoice_number: 'INV-1',
      supplier_invoice_date: '2025-06-10',
      status: 'POSTED',
      lines: [{ item_id: item.id, quantity_scaled: 1000, rate_paise: 100000 }],
    },
  });
}

// Holds the next reply of a command until released, so the page's in-flight state can be read.
async function holdNext(page, command) {
  let release, handled;
  const released = new Promise((r) => (release = r));
  const done = new Promise((r) => (handled = r));
  await page.route(
    `**/ipc/${command}`,
    async (route) => {
      await released;
      await route.continue();
      handled();
    },
    { times: 1 },
  );
  return async () => {
    release();
    await done;
  };
}

test('GST & Tax settings, then sections, a deduction and the summary on TDS / TCS', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva);
    const companyId = company.id;
    const purchase = await purchaseBooks(korva, companyId);
    // e-Invoice on with no configuration readable; e-Way Bill off.
    await ok(korva, 'set_einvoice_settings', { companyId, enabled: true });

    const { page, problems, context } = await openShell(browser, korva, { beforeGoto: (s) => s.context.clock.setFixedTime(NOW) });
    const calls = [];
    page.on('request', (req) => calls.push(decodeURIComponent(req.url()).split('/ipc/')[1]));

    await openScreen(page, 'Settings Center');
    await page.getByRole('navigation', { name: 'Settings categories' }).getByRole('button', { name: 'GST & Tax' }).click();
    await page.getByRole('heading', { name: 'GST & Tax' }).waitFor();
    await page.getByText('Not registered').waitFor();
    await page.getByText('Authorization Required', { exact: true }).waitFor();
    assert.equal(await page.getByText('Not Configured', { exact: true }).count(), 1);
    assert.equal(await page.getByText('DEFERRED — ENGINE SUPPORT REQUIRED').count(), 1);

    // TDS on: "Saving..." while the call runs, then the stored value.
    const release = await holdNext(page, 'set_tds_enabled');
    await page.getByRole('button', { name: 'Enable TDS' }).click();
    await page.getByRole('button', { name: 'Enable TDS' }).filter({ hasText: 'Saving...' }).waitFor();
    await release();
    await page.getByRole('button', { name: 'Disable TDS' }).waitFor();
    assert.equal((await page.getByRole('button', { name: 'Disable TDS' }).textContent()).trim(), 'Disable');
    assert.equal((await ok(korva, 'list_companies', {})).find((c) => c.id === companyId).tds_enabled, true);

    // The section's seven search entries.
    const search = page.getByPlaceholder('Search settings (e.g. invoice number, GST, backup, negative stock)');
    for (const title of ['GST Registration', 'e-Invoice', 'e-Way Bill', 'TDS / TCS', 'GST Reports', '2B Reconciliation', 'Tax-Inclusive Pricing']) {
      await search.fill(title);
      await page.getByRole('option', { name: new RegExp(title.replace(/[/()]/g, '.')) }).first().waitFor();
    }
    await search.fill('');

    await page.getByRole('button', { name: 'Open TDS / TCS' }).click();
    await page.getByRole('heading', { name: 'Masters › TDS / TCS Sections' }).waitFor();

    // A section at 1.5 %.
    const sectionForm = page.getByRole('form', { name: 'Tax section' });
    await sectionForm.getByLabel('Section Code').fill('194C');
    await sectionForm.getByLabel('Display Name').fill('Contractors');
    await sectionForm.getByLabel('Rate %').fill('1.5');
    const created = page.waitForRequest(ipc('create_tax_section'));
    await sectionForm.getByRole('button', { name: '+ Add Section' }).click();
    assert.equal((await created).postDataJSON().input.rate_basis_points, 150);
    await page.getByText('— Contractors (1.50%)').waitFor();
    assert.equal(await sectionForm.getByLabel('Rate %').inputValue(), '1');

    // Three decimals: refused here, nothing sent.
    const before = calls.filter((c) => c === 'create_tax_section').length;
    await sectionForm.getByLabel('Section Code').fill('194J');
    await sectionForm.getByLabel('Display Name').fill('Professionals');
    await sectionForm.getByLabel('Rate %').fill('1.555');
    await sectionForm.getByRole('button', { name: '+ Add Section' }).click();
    await page.getByText('Enter a valid rate percentage').first().waitFor();
    assert.equal(calls.filter((c) => c === 'create_tax_section').length, before);

    // A deduction against the purchase, by its number.
    const form = page.getByRole('form', { name: 'Tax deduction' });
    await form.getByLabel('Source Voucher No.').fill(purchase.voucher_number);
    await pickRecord(page, form.getByRole('combobox', { name: 'Party' }), 'Ravi Steel');
    await form.getByLabel('Section').selectOption({ label: 'TDS 194C (1.50%)' });
    await form.getByLabel('Base Amount (₹)').fill('1000');
    assert.equal(await form.getByLabel('Deduction Date').inputValue(), '15-06-2025');
    const hold = await holdNext(page, 'create_tax_deduction');
    const posted = page.waitForRequest(ipc('create_tax_deduction'));
    await form.getByRole('button', { name: 'Post Deduction' }).click();
    const postingButton = form.getByRole('button', { name: 'Posting...' });
    await postingButton.waitFor();
    assert.equal(await postingButton.isDisabled(), true);
    await form.getByLabel('Base Amount (₹)').press('Enter');  // a second submit while in flight
    const input = (await posted).postDataJSON().input;
    assert.equal(input.source_voucher_id, purchase.voucher_number);
    assert.equal(input.base_amount_paise, 100000);
    assert.equal(input.flow, 'TDS_DEDUCTED_ON_PAYMENT');
    await hold();
    await page.getByText('Posted. Tax amount: ₹15.00').first().waitFor();
    assert.equal(calls.filter((c) => c === 'create_tax_deduction').length, 1);
    assert.equal(await form.getByLabel('Source Voucher No.').inputValue(), '');
    assert.equal(await form.getByLabel('Base Amount (₹)').inputValue(), '0');

    // The summary of the working year.
    const asked = page.waitForRequest(ipc('tax_summary'));
    await page.getByRole('button', { name: 'Load Summary' }).click();
    assert.deepEqual((await asked).postDataJSON(), { companyId, taxType: 'TDS', fromDate: '2025-04-01', toDate: '2026-03-31' });
    const row = page.getByRole('row').filter({ hasText: 'Ravi Steel' });
    await row.waitFor();
    assert.match(await row.textContent(), /Contractors.*₹1,000\.00.*1\.50%.*₹15\.00.*JRN\/25-26\/00001/);

    // TCS is off: the core's text, and what was typed stays.
    await form.getByLabel('Source Voucher No.').fill(purchase.voucher_number);
    await form.getByLabel('Flow').selectOption({ label: 'TCS collected by a supplier on purchase' });
    await form.getByLabel('Base Amount (₹)').fill('500');
    await form.getByRole('button', { name: 'Post Deduction' }).click();
    await page.getByText('TCS is not enabled for this company').first().waitFor();
    assert.equal(await form.getByLabel('Base Amount (₹)').inputValue(), '500');

    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});
