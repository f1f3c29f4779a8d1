// The MIS, report explorer and ratio screens against a real korva on an
// Indian workstation with its clock fixed: the MIS lists and cards, its print,
// its PDF read back with poppler and its sales CSV; the explorer's search by
// keyboard, favourites per company and recently used reports; the ratios with
// their "—" cases.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { ok, openScreen, until } from './support/flows.mjs';
import { installation, openShell } from './shell.setup.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const JUNE_15 = new Date('2025-06-15T10:00:00+05:30');

// Two sales of ₹1,234.50 + 18% GST (₹1,457.00 after round-off) in May and June, a purchase in June
// and the owners' capital of ₹2,00,000.00 against a loan of ₹3,00,000.00.
async function books(korva) {
  const { company } = await installation(korva);
  const companyId = company.id;
  const [year] = await ok(korva, 'list_financial_years', { companyId });
  const groups = await ok(korva, 'list_account_groups', { companyId });
  const group = (name) => groups.find((g) => g.name.toLowerCase() === name.toLowerCase()).id;
  const ledger = (name, groupName, partyType = 'NONE', opening = 0, type = 'DEBIT') =>
    ok(korva, 'create_ledger', {
      companyId,
      input: { name, group_id: group(groupName), party_type: partyType, opening_balance_paise: opening, opening_balance_type: type, gst_registered: false },
    });
  const customer = await ledger('Shree Traders', 'Sundry Debtors', 'CUSTOMER');
  const supplier = await ledger('Gamma Supplies', 'Sundry Creditors', 'SUPPLIER');
  await ledger('Owner Capital', 'Capital Account', 'NONE', 20_000_000, 'CREDIT');
  await ledger('Term Loan', 'Loans', 'NONE', 30_000_000, 'CREDIT');
  await ledger('Cash Box', 'Cash-in-Hand', 'NONE', 50_000_000, 'DEBIT');
  const [unit] = await ok(korva, 'list_units_of_measure', { companyId });
  const service = await ok(korva, 'create_item', {
    companyId,
    input: { name: 'Consulting', hsn_sac: '998311', unit_id: unit.id, gst_rate_type: 'TAXABLE', gst_rate_basis_points: 1800, item_type: 'SERVICE' },
  });
  for (const date of ['2025-05-20', '2025-06-10']) {
    await ok(korva, 'create_sales_invoice', {
      companyId,
      voucherNumberOverride: null,
      input: {
        financial_year_id: year.id, voucher_date: date, customer_ledger_id: customer.id, place_of_supply: 'Maharashtra', status: 'POSTED',
        lines: [{ item_id: service.id, quantity_scaled: 1000, rate_paise: 123_450 }],
      },
    });
  }
  await ok(korva, 'create_purchase_invoice', {
    companyId,
    voucherNumberOverride: null,
    input: {
      financial_year_id: year.id, voucher_date: '2025-06-05', supplier_ledger_id: supplier.id, place_of_supply: 'Maharashtra',
      supplier_invoice_number: 'G-77', supplier_invoice_date: '2025-06-05', status: 'POSTED',
      lines: [{ item_id: service.id, quantity_scaled: 1000, rate_paise: 50_000 }],
    },
  });
  return { companyId };
}

async function shell(korva, extra) {
  return openShell(browser, korva, {
    beforeGoto: async (s) => {
      await s.context.clock.setFixedTime(JUNE_15);
      await s.context.addInitScript(() => {
        window.__printTitles = [];
        window.print = () => window.__printTitles.push(document.title);
      });
      await extra?.(s);
    },
  });
}

const texts = async (locator) => (await locator.allInnerTexts()).map((t) => t.replace(/\s+/g, ' ').trim());
const region = (page, name) => page.getByRole('region', { name, exact: true });

test('MIS: the lists and cards, print, the PDF read back and the sales CSV', async () => {
  const korva = await startKorva();
  try {
    await books(korva);
    const { page, problems } = await shell(korva);
    await openScreen(page, 'MIS Reports');
    await page.getByRole('heading', { name: 'Reports › MIS' }).waitFor();
    assert.equal(await page.getByLabel('From').inputValue(), '01-04-2025');
    assert.equal(await page.getByLabel('To').inputValue(), '15-06-2025');
    await page.getByText('Loading...').waitFor({ state: 'detached' });

    assert.deepEqual(await texts(region(page, 'Sales MIS (by month)').getByRole('row')), [
      'Month Taxable Tax Total Vouchers',
      '2025-05 ₹1,234.50 ₹222.50 ₹1,457.00 1',
      '2025-06 ₹1,234.50 ₹222.50 ₹1,457.00 1',
    ]);
    assert.deepEqual(await texts(region(page, 'Purchase MIS (by month)').getByRole('row')), ['Month Taxable Tax Total Vouchers', '2025-06 ₹500.00 ₹90.00 ₹590.00 1']);
    await region(page, 'Sales by Marketplace Source').getByText('No marketplace-linked sales in this period.').waitFor();
    assert.deepEqual(await texts(page.locator('.mis-cards .card')), ['Revenue ₹2,469.00', 'COGS (WEIGHTED_AVERAGE) ₹0.00', 'Gross Profit ₹2,469.00', 'Gross Margin 100.00%']);

    // ---- print, and the PDF read back ----
    await page.getByRole('button', { name: 'Print' }).click();
    await until(async () => (await page.evaluate(() => window.__printTitles)).length === 1);
    assert.deepEqual(await page.evaluate(() => window.__printTitles), ['MIS Reports']);
    await page.getByRole('button', { name: 'Save PDF' }).click();
    const pdf = join(korva.exportDir, 'MIS_2025-04-01_2025-06-15.pdf');
    await until(async () => {
      try {
        return (await readFile(pdf)).length > 0;
      } catch {
        return false;
      }
    });
    const text = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' }).replace(/[ \t]+/g, ' ');
    for (const line of ['MIS Reports', '01-04-2025 — 15-06-2025 · WEIGHTED_AVERAGE', 'Revenue ₹2,469.00', 'Sales MIS by Month', '2025-06 ₹1,234.50 ₹222.50 ₹1,457.00 1', 'Purchase MIS by Month']) {
      assert.ok(text.includes(line), `the PDF lacks "${line}":\n${text}`);
    }

    // ---- the sales CSV: quoted cells, CR LF, no byte-order mark, paise as rupees ----
    const download = page.waitForEvent('download');
    await page.getByRole('button', { name: 'Export Sales CSV' }).click();
    const file = await download;
    assert.equal(file.suggestedFilename(), 'sales-mis-2025-04-01-to-2025-06-15.csv');
    const bytes = await readFile(await file.path());
    assert.notDeepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
    assert.equal(
      bytes.toString('utf8'),
      '"Period","Taxable","Tax","Total","Vouchers"\r\n"2025-05","1234.50","222.50","1457.00","1"\r\n"2025-06","1234.50","222.50","1457.00","1"',
    );

    // ---- a period with nothing in it ----
    await page.getByLabel('From').fill('01-01-2025');
    await page.getByLabel('To').fill('31-01-2025');
    await region(page, 'Sales MIS (by month)').getByText('No sales in this period.').waitFor();
    await region(page, 'Purchase MIS (by month)').getByText('No purchases in this period.').waitFor();
    assert.deepEqual(problems, []);
  } finally {
    await korva.stop();
  }
});

test('the report explorer: search by keyboard, favourites per company and recently used', async () => {
  const korva = await startKorva();
  try {
    const { companyId } = await books(korva);
    const { page, problems } = await shell(korva);
    await openScreen(page, 'Reports');
    await page.getByRole('heading', { name: 'Reports', exact: true }).waitFor();
    const favorites = region(page, 'Favorites');
    assert.deepEqual(await texts(favorites.locator('.report-entry-open strong')), ['Trial Balance', 'Day Book', 'Receivables']);

    // ---- search and its keys ----
    const search = page.getByRole('combobox', { name: 'Search reports' });
    await search.fill('customer outstanding');
    const results = page.getByRole('listbox', { name: 'Matching reports' });
    assert.deepEqual(await texts(results.getByRole('option')), ['Receivables Parties & Outstanding']);
    await search.fill('gst');
    const options = await texts(results.getByRole('option'));
    assert.ok(options.length > 3);
    await search.press('ArrowUp');
    assert.deepEqual(await texts(results.getByRole('option', { selected: true })), [options.at(-1)]);
    await search.press('Home');
    await search.press('ArrowDown');
    assert.match(await results.getByRole('option', { selected: true }).innerText(), /^Purchase Register/);
    await search.press('Escape');
    assert.equal(await search.inputValue(), '');
    await search.fill('zzz');
    await page.getByText('No matching report.').waitFor();
    await search.press('Enter');
    assert.equal(await search.inputValue(), 'zzz');

    // ---- Enter opens the first result and the shell records it ----
    await search.fill('ratio');
    await search.press('Enter');
    await page.getByRole('heading', { name: 'Ratio Analysis' }).waitFor();
    const recent = () => page.evaluate((id) => JSON.parse(localStorage.getItem(`korva.report-recent.v1.${id}`) ?? '[]'), companyId);
    assert.deepEqual(await recent(), ['ratio-analysis']);

    // ---- a ninth report pushes the oldest out ----
    const ids = ['day-book', 'trial-balance', 'profit-and-loss', 'balance-sheet', 'receivables', 'payables', 'stock-summary', 'hsn-summary'];
    await page.evaluate(([id, list]) => localStorage.setItem(`korva.report-recent.v1.${id}`, JSON.stringify(list)), [companyId, ids]);
    await openScreen(page, 'MIS Reports');
    await page.getByRole('heading', { name: 'Reports › MIS' }).waitFor();
    await openScreen(page, 'Reports');
    const recentCards = region(page, 'Recently Used').locator('.report-entry-open strong');
    await recentCards.first().waitFor();
    assert.deepEqual(await texts(recentCards), ['MIS Reports', 'Day Book', 'Trial Balance', 'Profit & Loss', 'Balance Sheet', 'Receivables', 'Payables', 'Stock Summary']);

    // ---- the star: off in Recently Used leaves Favorites at once; on appends ----
    await region(page, 'Recently Used').getByRole('button', { name: 'Remove from Favorites: Day Book' }).click();
    assert.deepEqual(await texts(favorites.locator('.report-entry-open strong')), ['Trial Balance', 'Receivables']);
    const star = region(page, 'All reports').getByRole('button', { name: 'Add to Favorites: GST Validation' });
    assert.equal(await star.getAttribute('aria-pressed'), 'false');
    await star.click();
    assert.deepEqual(await texts(favorites.locator('.report-entry-open strong')), ['Trial Balance', 'Receivables', 'GST Validation']);
    const stored = await page.evaluate((id) => localStorage.getItem(`korva.report-favorites.v1.${id}`), companyId);
    assert.deepEqual(JSON.parse(stored), ['trial-balance', 'receivables', 'gst-validation']);

    // ---- categories ----
    await page.getByRole('navigation', { name: 'Report categories' }).getByRole('button', { name: 'Cash & Bank' }).click();
    assert.deepEqual(await texts(region(page, 'All reports').locator('.report-entry-open strong')), ['Bank Reconciliation']);

    // ---- unreadable storage falls back silently ----
    await page.evaluate((id) => localStorage.setItem(`korva.report-favorites.v1.${id}`, '{broken'), companyId);
    await openScreen(page, 'MIS Reports');
    await page.getByRole('heading', { name: 'Reports › MIS' }).waitFor();
    await openScreen(page, 'Reports');
    await region(page, 'Favorites').waitFor();
    assert.deepEqual(await texts(region(page, 'Favorites').locator('.report-entry-open strong')), ['Trial Balance', 'Day Book', 'Receivables']);
    assert.deepEqual(problems, []);
  } finally {
    await korva.stop();
  }
});

test('ratio analysis: the five figures, debt to equity of 1.50x, and "—" without income', async () => {
  const korva = await startKorva();
  try {
    await books(korva);
    const { page, problems } = await shell(korva);
    await openScreen(page, 'Ratio Analysis');
    await page.getByRole('heading', { name: 'Ratio Analysis' }).waitFor();
    await page.getByText('Acme Traders · 01-04-2025 — 15-06-2025').waitFor();
    const table = page.getByRole('table', { name: 'Financial ratios' });
    await table.waitFor();
    const figures = async () => texts(table.getByRole('row'));
    // Income ₹2,469.00; profit ₹1,969.58 after the invoices' round-off; receivables ₹2,914.00 over 75 days.
    assert.deepEqual(await figures(), [
      'Gross Profit % (Gross Profit ÷ Revenue) 100.00%',
      'Net Profit % (Profit or Loss ÷ Income) 79.77%',
      'Debt / Equity (Total Liabilities ÷ Total Equity) 1.50x',
      'Receivable Days (Outstanding ÷ Income × Period Days) 89 days',
      'Inventory Turnover (COGS ÷ Closing Stock Value) —',
    ]);
    // A month without income: no net profit and no receivable days.
    await page.getByLabel('From').fill('01-04-2025');
    await page.getByLabel('To').fill('30-04-2025');
    await page.getByText('Acme Traders · 01-04-2025 — 30-04-2025').waitFor();
    await until(async () => (await figures())[1]?.endsWith('—'));
    assert.deepEqual(await figures(), [
      'Gross Profit % (Gross Profit ÷ Revenue) 0.00%',
      'Net Profit % (Profit or Loss ÷ Income) —',
      'Debt / Equity (Total Liabilities ÷ Total Equity) 1.50x',
      'Receivable Days (Outstanding ÷ Income × Period Days) —',
      'Inventory Turnover (COGS ÷ Closing Stock Value) —',
    ]);
    await page.getByText(/^Current Ratio and Quick Ratio are not shown .* to compute them from\.$/).waitFor();
    assert.deepEqual(problems, []);
  } finally {
    await korva.stop();
  }
});
