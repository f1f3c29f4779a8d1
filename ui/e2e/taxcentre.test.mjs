// Tax & Compliance Center against a real korva, as an accountant works
// through the year 2025-26 in its last quarter: the tax profile saved; on
// "GST" the exceptions checked, GSTR-1 and GSTR-3B prepared and reconciled; on "Filing History" a working
// approved and its filing recorded through the two prompts (a dismissed
// first prompt sends nothing); on "Income Tax" an adjustment added, edited,
// marked reviewed and another removed; on "TDS / TCS" a challan added, a
// deduction allocated to it and the Q4 statement prepared; then the working
// file for the tax professional downloaded. A VIEWER sees every tab without
// its editing controls, and its reconciliation pairs a month's GSTR-1 with
// the GSTR-3B of the same month; a sales user never reaches the screen. The books
// come from the core's commands; the browser's clock, locale and time zone
// are fixed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { login, notOffered, ok, openScreen, until } from './support/flows.mjs';
import { installation, openShell } from './shell.setup.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// Late March of the year 2025-26: every quarter of it is in the books.
const NOW = new Date('2026-03-20T11:00:00+05:30');
const INDIA = { locale: 'en-IN' };
const COMPANY = 'Acme Traders Pvt. Ltd.';
const ipc = (command) => (req) => req.url().endsWith(`/ipc/${command}`);

// A year of books: three sales (one without its own place of supply, one of
// an item without an HSN/SAC code), and a contractor's purchase in February
// with its TDS deducted. Returns the deduction.
async function yearOfBooks(korva, companyId) {
  const [year] = await ok(korva, 'list_financial_years', { companyId });
  const groups = await ok(korva, 'list_account_groups', { companyId });
  const group = (name) => groups.find((g) => g.name === name).id;
  const customer = await ok(korva, 'create_ledger', {
    companyId,
    input: { name: 'Ravi Traders', group_id: group('Sundry Debtors'), party_type: 'CUSTOMER', gst_registered: true, gstin: '27AAACR5055K1Z5', state: 'Maharashtra' },
  });
  const contractor = await ok(korva, 'create_ledger', {
    companyId,
    input: { name: 'Kiran Builders', group_id: group('Sundry Creditors'), party_type: 'SUPPLIER', pan: 'AAACK1234L', state: 'Maharashtra' },
  });
  const [unit] = await ok(korva, 'list_units_of_measure', { companyId });
  const consulting = await ok(korva, 'create_item', {
    companyId,
    input: { name: 'Consulting', hsn_sac: '998311', unit_id: unit.id, gst_rate_type: 'TAXABLE', gst_rate_basis_points: 1800, item_type: 'SERVICE' },
  });
  const packing = await ok(korva, 'create_item', { companyId, input: { name: 'Packing', unit_id: unit.id, gst_rate_type: 'TAXABLE', gst_rate_basis_points: 1800 } });
  const sale = (date, placeOfSupply, item) =>
    ok(korva, 'create_sales_invoice', {
      companyId,
      voucherNumberOverride: null,
      input: {
        financial_year_id: year.id, voucher_date: date, customer_ledger_id: customer.id, place_of_supply: placeOfSupply,
        status: 'POSTED', lines: [{ item_id: item.id, quantity_scaled: 1000, rate_paise: 1_000_000 }],
      },
    });
  await sale('2025-06-10', 'Maharashtra', consulting);
  await sale('2025-08-12', '', consulting);
  await sale('2025-09-05', 'Maharashtra', packing);

  const purchase = await ok(korva, 'create_purchase_invoice', {
    companyId,
    input: {
      financial_year_id: year.id, voucher_date: '2026-02-05', supplier_ledger_id: contractor.id, place_of_supply: 'Maharashtra',
      supplier_invoice_number: 'KB-77', supplier_invoice_date: '2026-02-05', status: 'POSTED',
      lines: [{ item_id: consulting.id, quantity_scaled: 1000, rate_paise: 1_000_000 }],
    },
  });
  await ok(korva, 'set_tds_enabled', { companyId, enabled: true });
  const section = await ok(korva, 'create_tax_section', {
    companyId,
    input: { tax_type: 'TDS', section_code: '194C', display_name: 'Contractors', rate_basis_points: 100, effective_from: '2025-04-01' },
  });
  return ok(korva, 'create_tax_deduction', {
    companyId,
    input: {
      source_voucher_id: purchase.voucher_number, party_ledger_id: contractor.id, flow: 'TDS_DEDUCTED_ON_PAYMENT', section_id: section.id,
      base_amount_paise: 1_000_000, voucher_date: '2026-02-10', financial_year_id: year.id,
    },
  });
}

async function openTaxCentre(page) {
  await openScreen(page, 'Tax & Compliance');
  await page.getByRole('heading', { name: 'Tax & Compliance Center' }).waitFor();
}

const tab = (page, name) => page.getByRole('tab', { name, exact: true });
const card = (page, heading) => page.locator('section.card').filter({ has: page.getByRole('heading', { name: heading, exact: true }) });
const cells = async (row) => (await row.getByRole('cell').allTextContents()).map((t) => t.trim());

test('an accountant through the year: profile, GST, filing record, income tax, TDS and the CA export', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva, { companyName: COMPANY });
    const companyId = company.id;
    const deduction = await yearOfBooks(korva, companyId);

    const { page, problems, context } = await openShell(browser, korva, { contextOptions: INDIA, beforeGoto: (s) => s.context.clock.setFixedTime(NOW) });
    const calls = [];
    page.on('request', (req) => calls.push(decodeURIComponent(req.url()).split('/ipc/')[1]));
    await openTaxCentre(page);
    assert.deepEqual(await page.getByRole('tab').allTextContents(), ['GST', 'Income Tax', 'TDS / TCS', 'Filing History', 'Tax Profile', 'CA / Tax Professional Export']);
    assert.equal(await tab(page, 'GST').getAttribute('class'), 'nav-item active');

    // ---- Tax Profile ----
    await tab(page, 'Tax Profile').click();
    const profile = page.getByRole('form', { name: 'Company tax profile' });
    await profile.getByLabel('Legal Name', { exact: true }).fill('Acme Traders Private Limited');
    await profile.getByLabel('PAN', { exact: true }).fill('aaaca1234a');
    await profile.getByLabel('GSTIN', { exact: true }).fill('27AAACA1234A1Z5');
    await profile.getByLabel('TAN', { exact: true }).fill('MUMA12345B');
    await profile.getByLabel('Assessee Type').selectOption('COMPANY');
    await profile.getByLabel('GST Registration').selectOption('REGISTERED');
    await profile.getByLabel('Return Frequency').selectOption('MONTHLY');
    const saved = page.waitForRequest(ipc('save_tax_profile'));
    await page.getByRole('button', { name: 'Save Tax Profile' }).click();
    const sent = (await saved).postDataJSON();
    assert.equal(sent.companyId, companyId);
    assert.deepEqual(Object.keys(sent.input), [
      'legal_name', 'trade_name', 'pan', 'gstin', 'tan', 'assessee_type', 'state', 'gst_registration', 'gst_taxpayer_type', 'gst_return_frequency', 'responsible_person', 'deductor_type',
    ]);
    assert.equal(sent.input.trade_name, null);
    await page.getByText('Tax profile saved.').waitFor();
    // The stored, upper-cased PAN is what the form shows now.
    await until(async () => (await profile.getByLabel('PAN', { exact: true }).inputValue()) === 'AAACA1234A');
    const stored = await ok(korva, 'get_tax_profile', { companyId });
    assert.equal(stored.legal_name, 'Acme Traders Private Limited');
    assert.equal(stored.tan, 'MUMA12345B');
    assert.equal(stored.gst_return_frequency, 'MONTHLY');

    // ---- GST: exceptions ----
    await tab(page, 'GST').click();
    const warnings = await ok(korva, 'get_gstr_validation_warnings', { companyId, fromDate: '2025-04-01', toDate: '2026-03-31' });
    const listed = warnings.filter((w) => w.severity !== 'INFO');
    // The sale saved without a place of supply took its customer's state, so
    // no informational note is left to count (the vitest covers the count).
    assert.equal(warnings.length - listed.length, 0, JSON.stringify(warnings));
    assert.ok(listed.length >= 2, JSON.stringify(warnings));
    const exceptions = card(page, 'GST Exceptions');
    const asked = page.waitForRequest(ipc('get_gstr_validation_warnings'));
    await exceptions.getByRole('button', { name: 'Check Exceptions' }).click();
    assert.deepEqual((await asked).postDataJSON(), { companyId, fromDate: '2025-04-01', toDate: '2026-03-31' });
    await exceptions.getByText(`${listed.length} transaction(s) need attention.`).waitFor();
    const rows = exceptions.getByRole('row');
    assert.equal(await rows.count(), listed.length + 1);
    assert.equal(await exceptions.getByText('Place of Supply resolved from party state').count(), 0);
    const hsn = rows.filter({ hasText: 'Missing HSN/SAC' });
    assert.equal(await hsn.getByText('WARNING', { exact: true }).getAttribute('class'), 'badge badge-muted');

    // ---- GST: GSTR-1 and GSTR-3B prepared over the year ----
    const preparation = card(page, 'GST Return Preparation');
    assert.equal(await preparation.getByLabel('Financial Year').inputValue(), '2025-26');
    assert.equal(await preparation.getByLabel('Source From').inputValue(), '01-04-2025');
    assert.equal(await preparation.getByLabel('Source To').inputValue(), '31-03-2026');
    const prepare = async (form) => {
      await preparation.getByLabel('Return / Working').selectOption(form);
      const version = await preparation.getByLabel('Version').inputValue();
      const request = page.waitForRequest(ipc('prepare_tax_work'));
      await preparation.getByRole('button', { name: 'Prepare Working Return' }).click();
      assert.deepEqual((await request).postDataJSON().input, {
        tax_type: 'GST', return_form: form, financial_year: '2025-26', assessment_year: null, period: null, form_version: version,
        source_from: '2025-04-01', source_to: '2026-03-31', statement_kind: 'ORIGINAL',
      });
      await page.getByText(`${form} working prepared. No filing occurred.`).waitFor();
      await preparation.getByText(`Prepared: ${form} (${version}), status Prepared. See it under the Filing History tab.`).waitFor();
    };
    await prepare('GSTR-1');
    await prepare('GSTR-3B');

    // ---- GST: the reconciliation of the two with the books ----
    const reconciliation = card(page, 'GST Reconciliation & GSTR-2B');
    await reconciliation.getByText('Prepared GSTR-1: available · Prepared GSTR-3B: available.', { exact: false }).waitFor();
    const run = page.waitForRequest(ipc('reconcile_gstr1_gstr3b'));
    await reconciliation.getByRole('button', { name: 'Run Reconciliation' }).click();
    const runArgs = (await run).postDataJSON();
    assert.equal(runArgs.fromDate, '2025-04-01');
    assert.equal(runArgs.toDate, '2026-03-31');
    const metrics = reconciliation.getByRole('table', { name: 'Books vs GSTR-1 vs GSTR-3B' });
    await metrics.waitFor();
    const expected = await ok(korva, 'reconcile_gstr1_gstr3b', runArgs);
    const metricRows = metrics.getByRole('row');
    assert.equal(await metricRows.count(), 9);
    assert.deepEqual(await metrics.getByRole('columnheader').allTextContents(), ['Metric', 'Books', 'GSTR-1', 'GSTR-3B', 'Difference', 'Status']);
    const names = [];
    for (let i = 1; i <= 8; i++) names.push((await cells(metricRows.nth(i)))[0]);
    assert.deepEqual(names, ['GROSS_OUTWARD_TURNOVER', 'TAXABLE_VALUE', 'ZERO_RATED_VALUE', 'EXEMPT_NIL_NON_GST', 'IGST', 'CGST', 'SGST_UTGST', 'CESS']);
    assert.deepEqual(names, expected.metrics.map((m) => m.metric));
    const taxable = await cells(metricRows.nth(2));
    assert.deepEqual(taxable, ['TAXABLE_VALUE', '₹30,000.00', '₹30,000.00', '₹30,000.00', '₹0.00', 'MATCHED']);
    assert.deepEqual(await cells(metricRows.nth(3)), ['ZERO_RATED_VALUE', 'Missing', 'Missing', 'Missing', '—', 'MISSING_SOURCE']);
    for (const m of expected.metrics) assert.notEqual(m.status, 'MISMATCH', JSON.stringify(m));
    assert.equal(await reconciliation.getByText('Mismatch voucher drill-down', { exact: false }).count(), 0);

    // ---- Filing History: approve the GSTR-1, record its filing ----
    await tab(page, 'Filing History').click();
    const history = page.getByRole('table', { name: 'Filing history' });
    const gstr1Row = history.getByRole('row').filter({ hasText: 'GSTR-1' });
    await gstr1Row.waitFor();
    assert.equal(await history.getByRole('row').count(), 3);
    await gstr1Row.getByText('No blocking errors').waitFor();
    await gstr1Row.getByText('Not recorded').waitFor();
    await gstr1Row.getByRole('button', { name: 'Approve' }).click();
    await gstr1Row.getByText('Ready to file', { exact: true }).waitFor();
    assert.equal(await gstr1Row.getByRole('button', { name: 'Approve' }).count(), 0);
    const [gstr1Work] = (await ok(korva, 'list_tax_filing_work', { companyId })).filter((w) => w.return_form === 'GSTR-1');
    assert.equal(gstr1Work.status, 'READY_TO_FILE');
    assert.equal(gstr1Work.review_note, 'Reviewed in Tax & Compliance Center');

    // The first question dismissed: nothing is sent.
    const prompts = [];
    page.once('dialog', (dialog) => {
      prompts.push([dialog.type(), dialog.message(), dialog.defaultValue()]);
      void dialog.dismiss();
    });
    await gstr1Row.getByRole('button', { name: 'Record Filing' }).click();
    await until(async () => prompts.length === 1);
    assert.deepEqual(prompts[0], ['prompt', 'Acknowledgement Reference / ARN (leave blank if only recording a filed date):', '']);
    assert.equal(calls.filter((c) => c === 'record_manual_tax_filing').length, 0);
    const untouched = (await ok(korva, 'list_tax_filing_work', { companyId })).find((w) => w.id === gstr1Work.id);
    assert.equal(untouched.acknowledgement_reference, null);
    assert.equal(untouched.filed_at, null);
    await gstr1Row.getByText('Not recorded').waitFor();

    // Both answered blank: two nulls, which the core refuses.
    const answers = ['  ', '', '  AA2703260012345 ', '2026-03-18'];
    const handler = (dialog) => {
      prompts.push([dialog.type(), dialog.message(), dialog.defaultValue()]);
      void dialog.accept(answers.shift());
    };
    page.on('dialog', handler);
    const blank = page.waitForRequest(ipc('record_manual_tax_filing'));
    await gstr1Row.getByRole('button', { name: 'Record Filing' }).click();
    assert.deepEqual((await blank).postDataJSON(), { companyId, filingId: gstr1Work.id, acknowledgementReference: null, filedAt: null });
    await page.getByRole('alert').filter({ hasText: 'Provide a filed date and/or an acknowledgement reference' }).waitFor();
    assert.deepEqual(prompts[2], ['prompt', 'Filed date, YYYY-MM-DD (leave blank if only recording an ARN):', '']);

    // Both answered: trimmed and recorded.
    const recorded = page.waitForRequest(ipc('record_manual_tax_filing'));
    await gstr1Row.getByRole('button', { name: 'Record Filing' }).click();
    assert.deepEqual((await recorded).postDataJSON(), { companyId, filingId: gstr1Work.id, acknowledgementReference: 'AA2703260012345', filedAt: '2026-03-18' });
    page.off('dialog', handler);
    assert.equal(answers.length, 0);
    await gstr1Row.getByText('Filed: 18-03-2026').waitFor();
    await gstr1Row.getByText('ARN: AA2703260012345').waitFor();
    await gstr1Row.getByText('User-recorded').waitFor();
    await gstr1Row.getByRole('button', { name: 'Update Filing Record' }).waitFor();
    // The prepared time in the web view's time zone, as DD-MM-YYYY HH:MM.
    const part = Object.fromEntries(
      new Intl.DateTimeFormat('en-GB', { timeZone: 'Asia/Kolkata', day: '2-digit', month: '2-digit', year: 'numeric', hour: '2-digit', minute: '2-digit', hourCycle: 'h23' })
        .formatToParts(new Date(gstr1Work.prepared_at)).map((p) => [p.type, p.value]),
    );
    const preparedAt = `${part.day}-${part.month}-${part.year} ${part.hour}:${part.minute}`;
    assert.equal((await cells(gstr1Row))[0], preparedAt);

    // ---- Income Tax: add, edit, review, remove ----
    await tab(page, 'Income Tax').click();
    const working = card(page, 'Book Profit → Taxable Income Working');
    await working.getByText(/^Book Profit: .* · REVIEW_REQUIRED$|^Book Profit: .* · REVIEWED$/).waitFor();
    const adjustment = page.getByRole('form', { name: 'Income-tax adjustment' });
    const adjustments = working.getByRole('table', { name: 'Income-tax adjustments' });
    await adjustment.getByLabel('Category').selectOption('DISALLOWABLE_EXPENSE');
    await adjustment.getByLabel('Amount (₹)').fill('1500.50');
    await adjustment.getByLabel('Reason').fill('Penalty paid to a regulator');
    await adjustment.getByLabel('Source Reference (optional)').fill('JRN/25-26/00009');
    const created = page.waitForRequest(ipc('create_income_tax_adjustment'));
    await adjustment.getByRole('button', { name: 'Add Adjustment' }).click();
    assert.deepEqual((await created).postDataJSON().input, {
      financial_year: '2025-26', assessment_year: '2026-27', category: 'DISALLOWABLE_EXPENSE', amount_paise: 150050, direction: 'ADD',
      reason: 'Penalty paid to a regulator', source_reference: 'JRN/25-26/00009',
    });
    const penalty = adjustments.getByRole('row').filter({ hasText: 'Penalty paid to a regulator' });
    await penalty.getByText('₹1,500.50').waitFor();
    assert.equal(await adjustment.getByLabel('Amount (₹)').inputValue(), '');
    assert.equal(await adjustment.getByLabel('Category').inputValue(), 'DISALLOWABLE_EXPENSE');
    await working.getByText(/Additions: ₹1,500\.50 −/).waitFor();

    await penalty.getByRole('button', { name: 'Edit' }).click();
    assert.equal(await adjustment.getByLabel('Amount (₹)').inputValue(), '1500.50');
    await adjustment.getByLabel('Amount (₹)').fill('2000');
    const updated = page.waitForRequest(ipc('update_income_tax_adjustment'));
    await adjustment.getByRole('button', { name: 'Update Adjustment' }).click();
    assert.equal((await updated).postDataJSON().input.amount_paise, 200000);
    await penalty.getByText('₹2,000.00').waitFor();
    await adjustment.getByRole('button', { name: 'Add Adjustment' }).waitFor();
    await working.getByText(/Additions: ₹2,000\.00 −/).waitFor();

    await penalty.getByRole('button', { name: 'Mark Reviewed' }).click();
    await penalty.getByRole('cell', { name: 'REVIEWED', exact: true }).waitFor();
    assert.equal(await penalty.getByRole('button', { name: 'Remove' }).count(), 0);
    await penalty.getByRole('button', { name: 'Edit' }).waitFor();

    await adjustment.getByLabel('Direction').selectOption('DEDUCT');
    await adjustment.getByLabel('Category').selectOption('ALLOWABLE_DEDUCTION');
    await adjustment.getByLabel('Amount (₹)').fill('250');
    await adjustment.getByLabel('Reason').fill('Entered twice');
    await adjustment.getByRole('button', { name: 'Add Adjustment' }).click();
    const twice = adjustments.getByRole('row').filter({ hasText: 'Entered twice' });
    await twice.getByText('Manual').waitFor();
    await working.getByText(/Deductions: ₹250\.00 =/).waitFor();
    await twice.getByRole('button', { name: 'Remove' }).click();
    await twice.waitFor({ state: 'detached' });
    await working.getByText(/Deductions: ₹0\.00 =/).waitFor();
    // Only the reviewed adjustment is left: the working is reviewed.
    await working.getByText(/Taxable Income Working: .* · REVIEWED$/).waitFor();
    const left = await ok(korva, 'list_income_tax_adjustments', { companyId, financialYear: '2025-26', assessmentYear: '2026-27' });
    assert.deepEqual(left.map((a) => [a.amount_paise, a.review_status]), [[200000, 'REVIEWED']]);

    // ---- TDS / TCS: a Q4 challan, its allocation, the Q4 statement ----
    await tab(page, 'TDS / TCS').click();
    const challans = card(page, 'TDS/TCS Challans & Quarterly Statement');
    const listed4 = page.waitForRequest((req) => ipc('list_tax_challans')(req) && req.postDataJSON().quarter === 'Q4');
    await challans.getByLabel('Quarter').selectOption('Q4');
    assert.deepEqual((await listed4).postDataJSON(), { companyId, financialYear: '2025-26', quarter: 'Q4', taxType: 'TDS' });
    const challanForm = page.getByRole('form', { name: 'Challan working' });
    await challanForm.getByLabel('Challan Reference').fill('CIN-00042');
    await challanForm.getByLabel('BSR / Code').fill('0510308');
    await challanForm.getByLabel('Payment Date').fill('07-03-2026');
    await challanForm.getByLabel('Amount / Tax (₹)').fill('100');
    const challanSent = page.waitForRequest(ipc('create_tax_challan'));
    await challanForm.getByRole('button', { name: 'Add Challan Working' }).click();
    assert.deepEqual((await challanSent).postDataJSON().input, {
      tax_type: 'TDS', challan_reference: 'CIN-00042', bsr_code: '0510308', payment_date: '2026-03-07', amount_paise: 10000, tax_paise: 10000,
      interest_paise: 0, fee_paise: 0, other_paise: 0, financial_year: '2025-26', quarter: 'Q4',
    });
    const challanRow = challans.getByRole('table', { name: 'Challans' }).getByRole('row').filter({ hasText: 'CIN-00042' });
    await challanRow.waitFor();
    assert.deepEqual(await cells(challanRow), ['CIN-000420510308', '07-03-2026', '₹100.00', '₹0.00', 'UNALLOCATED']);
    assert.equal(await challanForm.getByLabel('Challan Reference').inputValue(), '');

    const allocation = page.getByRole('form', { name: 'Challan allocation' });
    await allocation.getByLabel('Challan').selectOption({ label: 'CIN-00042' });
    await allocation.getByLabel('Deduction ID').fill(deduction.id);
    await allocation.getByLabel('Allocate (₹)').fill('100');
    const allocated = page.waitForRequest(ipc('allocate_tax_challan'));
    await allocation.getByRole('button', { name: 'Allocate Deduction' }).click();
    const allocArgs = (await allocated).postDataJSON();
    assert.equal(allocArgs.deductionId, deduction.id);
    assert.equal(allocArgs.amountPaise, 10000);
    await challanRow.getByText('FULLY_ALLOCATED').waitFor();
    assert.equal((await cells(challanRow))[3], '₹100.00');
    assert.equal(await allocation.getByLabel('Deduction ID').inputValue(), deduction.id);

    const statement = page.waitForRequest(ipc('prepare_tds_statement'));
    await challans.getByRole('button', { name: 'Prepare Quarterly Statement' }).click();
    assert.deepEqual((await statement).postDataJSON(), { companyId, taxType: 'TDS', financialYear: '2025-26', quarter: 'Q4', fromDate: '2026-01-01', toDate: '2026-03-31' });
    await challans.getByText('READY_FOR_REVIEW · SCHEMA_VERIFICATION_REQUIRED · 1 deductions · 0 unallocated').waitFor();
    assert.equal(await challans.locator('strong').textContent(), 'READY_FOR_REVIEW');

    // ---- the working file for the tax professional ----
    await tab(page, 'CA / Tax Professional Export').click();
    const exportButton = page.getByRole('button', { name: 'Export Working JSON' });
    const [download] = await Promise.all([page.waitForEvent('download'), exportButton.click()]);
    assert.equal(download.suggestedFilename(), 'Acme-Traders-Pvt-Ltd--tax-working.json');
    const text = readFileSync(await download.path(), 'utf8');
    const file = JSON.parse(text);
    assert.equal(text, JSON.stringify(file, null, 2));
    assert.deepEqual(Object.keys(file), [
      'label', 'company', 'created_at', 'direct_filing', 'gst_reconciliation', 'income_tax_adjustments', 'taxable_income_working', 'tds_tcs_challans', 'filings',
    ]);
    assert.equal(file.label, 'KORVA TAX WORKING EXPORT');
    assert.equal(file.company, COMPANY);
    assert.equal(file.created_at, NOW.toISOString());
    assert.equal(file.direct_filing, 'NOT_CONFIGURED');
    assert.deepEqual(file.gst_reconciliation.metrics.map((m) => m.metric), names);
    assert.deepEqual(file.income_tax_adjustments.map((a) => a.amount_paise), [200000]);
    assert.equal(file.taxable_income_working.additions_paise, 200000);
    assert.deepEqual(file.tds_tcs_challans.map((c) => [c.challan_reference, c.quarter, c.allocated_paise]), [['CIN-00042', 'Q4', 10000]]);
    const workings = await ok(korva, 'list_tax_filing_work', { companyId });
    assert.deepEqual(file.filings.map((f) => f.id), workings.map((w) => w.id));
    for (const [i, filing] of file.filings.entries()) {
      assert.equal('summary_json' in filing, false);
      assert.equal(Object.keys(filing).at(-1), 'working_summary');
      assert.equal(typeof filing.working_summary, 'object');
      assert.deepEqual(filing.working_summary, JSON.parse(workings[i].summary_json));
    }
    assert.equal(file.filings.find((f) => f.return_form === 'GSTR-1').acknowledgement_reference, 'AA2703260012345');

    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});

test('a VIEWER sees every tab without its editing controls; a sales user never reaches the screen', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva);
    const companyId = company.id;
    await yearOfBooks(korva, companyId);
    // A GSTR-1 of June, and GSTR-3B workings of the year and of June.
    const prepared = {};
    for (const [form, from, to] of [['GSTR-3B', '2025-04-01', '2026-03-31'], ['GSTR-1', '2025-06-01', '2025-06-30'], ['GSTR-3B', '2025-06-01', '2025-06-30']])
      prepared[`${form} ${from}`] = await ok(korva, 'prepare_tax_work', {
        companyId,
        input: { tax_type: 'GST', return_form: form, financial_year: '2025-26', period: '2025-06', form_version: 'WORKING-1', source_from: from, source_to: to },
      });
    const person = async (fullName, email, phone, role) => {
      const user = await ok(korva, 'create_user', { fullName, email, phone, role, password: 'reader1234', designation: null });
      await ok(korva, 'grant_company_access', { companyId, userId: user.id, roleId: role });
    };
    await person('Meera Iyer', 'meera@example.in', '9123456781', 'VIEWER');
    await person('Ravi Kumar', 'ravi@example.in', '9123456780', 'SALES_USER');

    const { page, problems, context } = await openShell(browser, korva, { contextOptions: INDIA, beforeGoto: (s) => s.context.clock.setFixedTime(NOW) });
    const switchTo = async (email) => {
      await page.getByRole('button', { name: /^(Asha Rao|Meera Iyer)$/ }).click();
      await page.getByRole('menuitem', { name: 'Logout' }).click();
      await login(page, email, 'reader1234');
      await page.getByText('Business overview for This Month').waitFor();
    };
    await switchTo('meera@example.in');
    await openTaxCentre(page);

    // GST: checks and the reconciliation stay offered; nothing is prepared or previewed.
    await card(page, 'GST Return Preparation').waitFor();
    assert.equal(await page.getByRole('button', { name: 'Prepare Working Return' }).count(), 0);
    assert.equal(await page.getByRole('button', { name: 'Check Exceptions' }).isEnabled(), true);
    await card(page, 'GSTR-1 Export').getByText(/^GST Portal JSON: (?!Checking)/).waitFor();
    assert.equal(await page.getByRole('button', { name: 'Preview GSTR-1' }).isDisabled(), true);
    assert.equal(await page.getByRole('button', { name: 'Download GST Portal JSON' }).isDisabled(), true);
    const reconciliation = card(page, 'GST Reconciliation & GSTR-2B');
    await reconciliation.getByText('Prepared GSTR-1: available · Prepared GSTR-3B: available.', { exact: false }).waitFor();
    // The June GSTR-1 is compared with the June GSTR-3B over June alone: no
    // false mismatch from the year's GSTR-3B or the year's books.
    const run = page.waitForRequest(ipc('reconcile_gstr1_gstr3b'));
    await reconciliation.getByRole('button', { name: 'Run Reconciliation' }).click();
    assert.deepEqual((await run).postDataJSON(), {
      companyId, gstr1FilingId: prepared['GSTR-1 2025-06-01'].id, gstr3bFilingId: prepared['GSTR-3B 2025-06-01'].id, fromDate: '2025-06-01', toDate: '2025-06-30',
    });
    const metrics = reconciliation.getByRole('table', { name: 'Books vs GSTR-1 vs GSTR-3B' });
    await metrics.waitFor();
    assert.deepEqual(await cells(metrics.getByRole('row').nth(2)), ['TAXABLE_VALUE', '₹10,000.00', '₹10,000.00', '₹10,000.00', '₹0.00', 'MATCHED']);
    assert.equal(await metrics.getByRole('cell', { name: 'MISMATCH', exact: true }).count(), 0);

    // Income Tax: the working and the list, no form and no actions.
    await tab(page, 'Income Tax').click();
    const working = card(page, 'Book Profit → Taxable Income Working');
    await working.getByText(/^Book Profit: /).waitFor();
    assert.equal(await page.getByRole('form', { name: 'Income-tax adjustment' }).count(), 0);
    assert.deepEqual(await working.getByRole('columnheader').allTextContents(), ['Direction', 'Category', 'Amount', 'Reason / Source', 'Review']);
    assert.equal(await page.getByRole('button', { name: 'Prepare Working Return' }).count(), 0);

    // TDS / TCS: the challans are listed, only the statement is offered.
    await tab(page, 'TDS / TCS').click();
    const challans = card(page, 'TDS/TCS Challans & Quarterly Statement');
    await challans.getByRole('table', { name: 'Challans' }).waitFor();
    assert.equal(await page.getByRole('form', { name: 'Challan working' }).count(), 0);
    assert.equal(await page.getByRole('form', { name: 'Challan allocation' }).count(), 0);
    assert.equal(await page.getByRole('button', { name: 'Prepare Working Return' }).count(), 0);
    assert.equal(await challans.getByRole('button', { name: 'Prepare Quarterly Statement' }).isEnabled(), true);

    // Filing History: the workings, without the Action column.
    await tab(page, 'Filing History').click();
    const history = page.getByRole('table', { name: 'Filing history' });
    await history.getByRole('row').filter({ hasText: 'GSTR-1' }).waitFor();
    assert.equal(await history.getByRole('row').count(), 4);
    assert.deepEqual(await history.getByRole('columnheader').allTextContents(), [
      'Prepared', 'Type', 'Return', 'FY / AY', 'Status', 'Source', 'Validation', 'Filing (User-Recorded)',
    ]);
    assert.equal(await history.getByRole('button').count(), 0);

    // Tax Profile: every field disabled, no save.
    await tab(page, 'Tax Profile').click();
    const profile = page.getByRole('form', { name: 'Company tax profile' });
    await profile.getByLabel('Legal Name', { exact: true }).waitFor();
    for (const label of ['Legal Name', 'Trade Name', 'PAN', 'GSTIN', 'TAN', 'State', 'Responsible Person', 'Deductor Type'])
      assert.equal(await profile.getByLabel(label, { exact: true }).isDisabled(), true, label);
    for (const label of ['Assessee Type', 'GST Registration', 'Taxpayer Type', 'Return Frequency'])
      assert.equal(await profile.getByLabel(label).isDisabled(), true, label);
    assert.equal(await page.getByRole('button', { name: 'Save Tax Profile' }).count(), 0);

    // The export stays offered.
    await tab(page, 'CA / Tax Professional Export').click();
    assert.equal(await page.getByRole('button', { name: 'Export Working JSON' }).isEnabled(), true);

    // A sales user holds no GST_RETURN VIEW.
    await switchTo('ravi@example.in');
    await notOffered(page, 'Tax & Compliance');
    assert.equal(await page.getByRole('heading', { name: 'Tax & Compliance Center' }).count(), 0);

    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});
