// The e-Way Bill screen against a real korva, as a bookkeeper works with the
// offline mock and e-Way Bill enabled for the company: generate a bill for a
// posted invoice with its transport details, see the row, refresh it, cancel
// it through the prompt and read the reason; no voucher chosen keeps the
// button disabled.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { ok, openScreen, pickVoucher } from './support/flows.mjs';
import { installation, openShell } from './shell.setup.mjs';
import { salesBooks } from './support/books.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const NOTE =
  'Offline foundation only — no live government API. Generated numbers are clearly marked TEST. Enable e-Way Bill for this company under Settings › GST & Compliance first.';

// A company with e-Way Bill switched on and one posted sales invoice.
async function books(korva) {
  const { company } = await installation(korva);
  const companyId = company.id;
  await ok(korva, 'set_eway_bill_settings', { companyId, enabled: true });
  const invoice = await (await salesBooks(korva, companyId)).invoice();
  return { companyId, voucherNumber: invoice.voucher_number };
}

test('generate, refresh and cancel an e-Way Bill with the offline mock', async () => {
  const korva = await startKorva();
  try {
    const { companyId, voucherNumber } = await books(korva);
    const { page, problems, context } = await openShell(browser, korva);
    await openScreen(page, 'e-Way Bill');
    await page.getByRole('heading', { name: 'Data Exchange › e-Way Bill' }).waitFor();
    await page.getByText(NOTE).waitFor();
    await page.getByText('No e-Way Bills generated yet.').waitFor();

    const generate = page.getByRole('button', { name: 'Generate (TEST)' });
    assert.equal(await generate.isDisabled(), true);
    assert.equal(await page.getByLabel('Distance (km)').inputValue(), '100');
    assert.equal(await page.getByLabel('Transport Mode').inputValue(), 'ROAD');

    await pickVoucher(page, 'Sales / Purchase Invoice', voucherNumber);
    await page.getByLabel('Dispatch From').fill('Bengaluru');
    await page.getByLabel('Ship To').fill('Pune');
    await page.getByLabel('Vehicle Number').fill('KA01AB1234');
    await page.getByLabel('Transport Mode').selectOption({ label: 'Road' });
    await page.getByLabel('Distance (km)').fill('850');
    assert.equal(await generate.isDisabled(), false);
    await generate.click();

    const status = page.getByRole('status');
    await status.getByText(/^TEST e-Way Bill: TEST-EWB-[0-9a-f]{16} \(valid until .+\)$/).waitFor();
    const [bill] = await ok(korva, 'list_eway_bills', { companyId });
    assert.match(await status.textContent(), new RegExp(`^TEST e-Way Bill: ${bill.eway_bill_number} \\(valid until \\d{2}-\\d{2}-\\d{4} \\d{2}:\\d{2}\\)$`));
    // 850 km: five days from the moment of issue, just before the bill was saved.
    const days = (Date.parse(bill.valid_until) - Date.parse(bill.generated_at)) / 86_400_000;
    assert.ok(days > 4.999 && days <= 5, String(days));
    assert.equal(await page.getByRole('combobox', { name: 'Sales / Purchase Invoice' }).inputValue(), '');
    assert.equal(await generate.isDisabled(), true);

    const row = page.getByRole('row').filter({ has: page.getByRole('cell', { name: voucherNumber, exact: true }) });
    await row.getByText(bill.eway_bill_number).waitFor();
    await row.getByText('TEST', { exact: true }).waitFor();
    await row.getByText('MOCK', { exact: true }).waitFor();
    await row.getByText('GENERATED').waitFor();

    const refreshed = page.waitForResponse((res) => res.url().endsWith('/ipc/refresh_eway_bill_status'));
    await row.getByRole('button', { name: 'Refresh Status' }).click();
    assert.equal((await refreshed).status(), 200);
    await row.getByText('GENERATED').waitFor();

    // Dismissing the prompt, or answering blanks, sends nothing; an answer
    // cancels, trimmed.
    const cancels = [];
    page.on('request', (req) => {
      if (req.url().endsWith('/ipc/cancel_eway_bill')) cancels.push(req.postDataJSON());
    });
    page.once('dialog', (dialog) => void dialog.dismiss());
    await row.getByRole('button', { name: 'Cancel' }).click();
    page.once('dialog', (dialog) => void dialog.accept('   '));
    await row.getByRole('button', { name: 'Cancel' }).click();
    assert.deepEqual(cancels, []);
    page.once('dialog', (dialog) => {
      assert.equal(dialog.message(), 'Cancellation reason (required):');
      void dialog.accept('  Vehicle broke down  ');
    });
    await row.getByRole('button', { name: 'Cancel' }).click();
    await row.getByText('Reason: Vehicle broke down', { exact: true }).waitFor();
    await row.getByText('CANCELLED').waitFor();
    assert.deepEqual(cancels.map((c) => c.reason), ['Vehicle broke down']);
    assert.equal(await row.getByRole('button').count(), 0);

    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});
