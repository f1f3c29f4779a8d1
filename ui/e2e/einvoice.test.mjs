// e-Invoice in MOCK against a real korva, as a user works: applicability set
// to "Applicable", an IRN generated for a posted invoice, refreshed, and
// cancelled through the prompt (a blank answer does nothing); then the
// e-Invoice mode set to ASK, an invoice posted, and its queued job found in
// "Compliance History" by the filters and generated with "Generate Now".
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { firstRun, ok, open, openCompany, openScreen, pickVoucher, until } from './support/flows.mjs';
import { REGISTERED_CUSTOMER, salesBooks } from './support/books.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// A registered customer and an HSN-coded service, so a posted invoice passes
// every e-Invoice check; returns a function that posts one invoice.
async function books(korva, companyId) {
  const { invoice } = await salesBooks(korva, companyId, {
    customer: REGISTERED_CUSTOMER,
    item: { name: 'Consulting', hsn_sac: '998311', item_type: 'SERVICE' },
  });
  return async () => {
    const posted = await invoice({ ratePaise: 1_000_000 });
    return { id: posted.id, number: posted.voucher_number };
  };
}

async function openSettings(page) {
  await openScreen(page, 'GST & Compliance Settings');
  await page.getByRole('heading', { name: 'Settings › GST & Compliance' }).waitFor();
  await page.getByRole('region', { name: 'e-Invoice' }).getByLabel('Applicability').waitFor();
}

async function saveSettings(page, korva, companyId, check) {
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  await until(async () => check(await ok(korva, 'get_compliance_settings', { companyId })));
}

test('an IRN generated, refreshed and cancelled, then a queued job generated from Compliance History', async () => {
  const korva = await startKorva();
  try {
    const { page, problems, context } = await open(browser, korva);
    await firstRun(page, 'Acme Traders');
    await openCompany(page, 'Acme Traders');
    const companyId = (await ok(korva, 'get_active_company')).id;
    const post = await books(korva, companyId);
    const first = await post();

    await openSettings(page);
    const einvoice = page.getByRole('region', { name: 'e-Invoice' });
    await einvoice.getByLabel('Applicability').selectOption({ label: 'Applicable' });
    await saveSettings(page, korva, companyId, (s) => s.einvoice_status === 'APPLICABLE');

    await openScreen(page, 'e-Invoice');
    await page.getByRole('heading', { name: 'Data Exchange › e-Invoice' }).waitFor();
    await page.getByText('No e-Invoices generated yet.').waitFor();
    const generate = page.getByRole('button', { name: 'Generate (TEST)' });
    assert.equal(await generate.isDisabled(), true);
    await pickVoucher(page, 'Sales Invoice / Credit Note', first.number);
    await generate.click();
    await page.getByText(/^TEST IRN: TEST-IRN-[0-9a-f]{16}$/).waitFor();
    assert.equal(await page.getByRole('combobox', { name: 'Sales Invoice / Credit Note' }).inputValue(), '');

    const table = page.getByRole('table', { name: 'e-Invoices' });
    const row = table.getByRole('row').filter({ hasText: first.number });
    await row.waitFor();
    assert.equal(await row.getByText('MOCK', { exact: true }).getAttribute('class'), 'badge badge-muted');
    assert.equal(await row.getByText('TEST', { exact: true }).getAttribute('class'), 'badge badge-muted');
    await row.getByText('GENERATED', { exact: true }).waitFor();

    await row.getByRole('button', { name: 'Refresh Status' }).click();
    await row.getByText('GENERATED', { exact: true }).waitFor();

    // A blank answer to the prompt does nothing.
    page.once('dialog', (dialog) => {
      assert.equal(dialog.message(), 'Cancellation reason (required):');
      void dialog.accept('   ');
    });
    await row.getByRole('button', { name: 'Cancel' }).click();
    await until(async () => (await ok(korva, 'list_einvoices', { companyId }))[0].status === 'GENERATED');
    await row.getByRole('button', { name: 'Cancel' }).waitFor();

    page.once('dialog', (dialog) => void dialog.accept('  Duplicate entry '));
    await row.getByRole('button', { name: 'Cancel' }).click();
    await row.getByText('Reason: Duplicate entry', { exact: true }).waitFor();
    await row.getByText('CANCELLED', { exact: true }).waitFor();
    assert.equal(await row.getByRole('button').count(), 0);
    assert.equal((await ok(korva, 'list_einvoices', { companyId }))[0].cancel_reason, 'Duplicate entry');

    // ASK mode: a posting queues a job that waits for "Generate Now".
    await openSettings(page);
    await einvoice.getByLabel('Generation Mode').selectOption({ label: 'Ask Before Generate' });
    await saveSettings(page, korva, companyId, (s) => s.einvoice_mode === 'ASK');
    const second = await post();

    await page.getByRole('tab', { name: 'Compliance History' }).click();
    const jobs = page.getByRole('table', { name: 'Compliance jobs' });
    const job = jobs.getByRole('row').filter({ hasText: second.number });
    await job.waitFor();
    await page.getByLabel('Document Type').selectOption({ label: 'E-Way Bill' });
    await jobs.getByText('No compliance activity yet.').waitFor();
    await page.getByLabel('Document Type').selectOption({ label: 'e-Invoice' });
    await page.getByLabel('Status').selectOption({ label: 'QUEUED' });
    await job.getByText('QUEUED', { exact: true }).waitFor();
    assert.equal(await job.getByRole('cell', { name: 'e-Invoice', exact: true }).count(), 1);

    await job.getByRole('button', { name: 'Generate Now' }).click();
    // The filter still says QUEUED: the generated job leaves the table.
    await jobs.getByText('No compliance activity yet.').waitFor();
    await page.getByLabel('Status').selectOption({ label: 'All' });
    await job.getByText('GENERATED', { exact: true }).waitFor();
    assert.equal(await job.getByRole('button', { name: 'Generate Now' }).count(), 0);
    const stored = await ok(korva, 'list_compliance_jobs', { companyId });
    assert.equal(stored.find((j) => j.source_voucher_id === second.id && j.compliance_type === 'EINVOICE').attempt_count, 1);

    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});
