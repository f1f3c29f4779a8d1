// A voucher list longer than a page, as a bookkeeper reads it: the first
// page, Load more to the end, then a search, a status and a date range, each
// answered by the core's paged list.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { TODAY, until, ok, createLedger as ledger } from './support/flows.mjs';
import { installation, openShell, toVoucherList } from './shell.setup.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

test('a payment list of 62 vouchers pages by Load more and filters by search, status and dates', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva);
    const companyId = company.id;
    const [year] = await ok(korva, 'list_financial_years', { companyId });
    const bank = await ledger(korva, companyId, 'HDFC Bank', 'Bank Accounts');
    const rent = await ledger(korva, companyId, 'Office Rent', 'Indirect Expenses');
    const courier = await ledger(korva, companyId, 'Courier Charges', 'Indirect Expenses');
    const pay = (date, expense) =>
      ok(korva, 'create_simple_voucher', {
        companyId,
        input: {
          voucher_type: 'PAYMENT', financial_year_id: year.id, voucher_date: date, narration: 'paid', status: 'POSTED',
          entries: [{ ledger_id: expense.id, debit_paise: 10_000, credit_paise: 0 }, { ledger_id: bank.id, debit_paise: 0, credit_paise: 10_000 }],
        },
      });
    // Sixty in April, two in May (one of them cancelled), one to the courier.
    for (let i = 0; i < 60; i++) await pay(`2025-04-${String(1 + (i % 30)).padStart(2, '0')}`, rent);
    const late = await pay('2025-05-02', courier);
    const cancelled = await pay('2025-05-03', rent);
    await ok(korva, 'cancel_voucher', { companyId, id: cancelled.id });

    const { page, problems } = await openShell(browser, korva, { beforeGoto: (s) => s.context.clock.setFixedTime(TODAY) });
    await page.keyboard.press('F5');
    await page.getByRole('combobox', { name: 'Pay To Ledger' }).waitFor();
    await toVoucherList(page, 'Transactions › Payment');
    const rows = page.locator('.voucher-screen table tbody tr');
    const numbers = async () => rows.locator('td:first-child').allTextContents();

    // The first page, newest first; then the rest.
    // The count below the table can come before the table itself, which
    // waits for the ledgers.
    await page.getByText('Showing 50 rows').waitFor();
    await until(async () => (await rows.count()) === 50);
    assert.deepEqual((await numbers()).slice(0, 2), [cancelled.voucher_number, late.voucher_number]);
    await page.getByRole('button', { name: 'Load more' }).click();
    await page.getByText('Showing 62 rows (all)').waitFor();
    assert.equal(await rows.count(), 62);
    assert.equal(await page.getByRole('button', { name: 'Load more' }).count(), 0);
    assert.equal(new Set(await numbers()).size, 62);

    // A ledger's name on the voucher finds it.
    const search = page.getByRole('searchbox', { name: 'Search' });
    await search.fill('courier');
    await until(async () => (await numbers()).join() === late.voucher_number);
    await search.fill('no such voucher');
    await page.getByText('Nothing matches the search and filters.').waitFor();
    await search.fill('');

    // The status, then a date range.
    // Waited for by what the row says: the row of "Nothing matches" just
    // before is one row too.
    await page.getByRole('combobox', { name: 'Status' }).selectOption('CANCELLED');
    await until(async () => (await numbers()).join() === cancelled.voucher_number);
    await page.getByRole('combobox', { name: 'Status' }).selectOption('');
    await page.getByRole('textbox', { name: 'From date' }).fill('01-05-2025');
    await page.getByRole('textbox', { name: 'From date' }).press('Tab');
    await until(async () => (await rows.count()) === 2);
    await page.getByText('Showing 2 rows (all)').waitFor();

    assert.deepEqual(problems, []);
  } finally {
    await korva.stop();
  }
});
