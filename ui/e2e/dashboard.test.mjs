// The dashboard against a real korva, on an Indian workstation with its
// clock fixed: the six cards with the core's figures and their targets, the
// period presets (the dates they ask the core for), the ageing widgets, the
// trends, the GST and profit cards, the Action Center in severity order,
// recent activity opened by keyboard, and a sales user's dashboard.
//
// Every figure is the core's own, except a backup 14 days old: a folder's
// creation time cannot be set back, so that one list is given to the page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startKorva } from './support/korva.mjs';
import { launchBrowser, openPage } from './support/browser.mjs';
import { login, ok, until } from './support/flows.mjs';
import { openShell, OWNER } from './shell.setup.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const JUNE_15 = new Date('2025-06-15T10:00:00+05:30');
const DAY_MS = 86_400_000;

// A company whose current year is the closed-off 2024-25, with 2025-26 beside
// it; customers A and B with five open bills between them, all overdue on
// 15 June 2025 (two from March, 91 and 90 days old); a supplier bill; a
// receipt and a payment in June; an item below its reorder level and a batch
// that has expired.
async function books(korva) {
  await ok(korva, 'bootstrap_owner', { fullName: OWNER.name, email: OWNER.email, phone: OWNER.phone, password: OWNER.password });
  const company = await ok(korva, 'create_company', { input: { name: 'Acme Traders', fy_start_year: 2024 } });
  const companyId = company.id;
  const [past] = await ok(korva, 'list_financial_years', { companyId });
  const current = await ok(korva, 'create_financial_year', { input: { company_id: companyId, start_date: '2025-04-01', end_date: '2026-03-31', set_current: false } });
  const groups = await ok(korva, 'list_account_groups', { companyId });
  const group = (name) => groups.find((g) => g.name === name).id;
  const ledger = (name, groupName, partyType) =>
    ok(korva, 'create_ledger', {
      companyId,
      input: { name, group_id: group(groupName), party_type: partyType, opening_balance_paise: 0, opening_balance_type: 'DEBIT', gst_registered: false, credit_days: 0 },
    });
  const alpha = await ledger('Alpha Stores', 'Sundry Debtors', 'CUSTOMER');
  const beta = await ledger('Beta Mart', 'Sundry Debtors', 'CUSTOMER');
  const supplier = await ledger('Gamma Supplies', 'Sundry Creditors', 'SUPPLIER');
  const bank = await ledger('HDFC Bank', 'Bank Accounts', 'NONE');
  const rent = await ledger('Office Rent', 'Indirect Expenses', 'NONE');
  const [unit] = await ok(korva, 'list_units_of_measure', { companyId });
  const service = await ok(korva, 'create_item', {
    companyId,
    input: { name: 'Consulting', hsn_sac: '998311', unit_id: unit.id, gst_rate_type: 'TAXABLE', gst_rate_basis_points: 1800, item_type: 'SERVICE' },
  });
  const rod = await ok(korva, 'create_item', {
    companyId,
    input: { name: 'Steel Rod', unit_id: unit.id, gst_rate_type: 'TAXABLE', gst_rate_basis_points: 1800, track_inventory: true, opening_qty_milli: 2000, opening_rate_paise: 10000, reorder_level_milli: 5000 },
  });
  const pills = await ok(korva, 'create_item', {
    companyId,
    input: { name: 'Pill Strip', unit_id: unit.id, gst_rate_type: 'TAXABLE', gst_rate_basis_points: 1200, track_inventory: true, batch_tracking: true, expiry_tracking: true },
  });
  await ok(korva, 'create_item_batch', { companyId, input: { item_id: pills.id, batch_number: 'OLD-1', expiry_date: '2025-05-31', opening_qty_milli: 3000 } });

  // ₹1,000.00 + 18% GST = ₹1,180.00 a bill.
  const sale = (year, customer, date) =>
    ok(korva, 'create_sales_invoice', {
      companyId,
      voucherNumberOverride: null,
      input: {
        financial_year_id: year.id, voucher_date: date, customer_ledger_id: customer.id, place_of_supply: 'Maharashtra', status: 'POSTED',
        lines: [{ item_id: service.id, quantity_scaled: 1000, rate_paise: 100_000 }],
      },
    });
  await sale(past, alpha, '2025-03-16');
  await sale(past, beta, '2025-03-17');
  await sale(current, alpha, '2025-05-02');
  await sale(current, alpha, '2025-06-01');
  const last = await sale(current, beta, '2025-06-10');
  await ok(korva, 'create_purchase_invoice', {
    companyId,
    voucherNumberOverride: null,
    input: {
      financial_year_id: current.id, voucher_date: '2025-06-05', supplier_ledger_id: supplier.id, place_of_supply: 'Maharashtra',
      supplier_invoice_number: 'G-77', supplier_invoice_date: '2025-06-05', status: 'POSTED',
      lines: [{ item_id: service.id, quantity_scaled: 1000, rate_paise: 50_000 }],
    },
  });
  const simple = (type, date, entries) =>
    ok(korva, 'create_simple_voucher', { companyId, input: { voucher_type: type, financial_year_id: current.id, voucher_date: date, narration: type, entries } });
  await simple('RECEIPT', '2025-06-12', [{ ledger_id: bank.id, debit_paise: 30_000, credit_paise: 0 }, { ledger_id: rent.id, debit_paise: 0, credit_paise: 30_000 }]);
  await simple('PAYMENT', '2025-06-13', [{ ledger_id: rent.id, debit_paise: 20_000, credit_paise: 0 }, { ledger_id: bank.id, debit_paise: 0, credit_paise: 20_000 }]);
  return { companyId, lastSale: last, rod };
}

// A backup list of one backup taken that many days before 15 June.
async function backupsAged(page, days) {
  await page.route('**/ipc/list_backups', (route) =>
    route.fulfill({
      status: 200,
      contentType: 'application/json',
      body: JSON.stringify([{ name: 'b1', path: '/b1', created_at: new Date(JUNE_15.getTime() - days * DAY_MS).toISOString(), size_bytes: 10 }]),
    }),
  );
}

// The arguments of the latest call of a command made by the page.
function recorder(page, name) {
  const seen = [];
  page.on('request', (req) => {
    if (decodeURIComponent(req.url()).endsWith(`/ipc/${name}`)) seen.push(JSON.parse(req.postData() ?? '{}'));
  });
  return () => seen.at(-1);
}

// Every widget has settled once nothing on the dashboard is busy.
async function settled(page) {
  await page.waitForFunction(() => document.querySelector('.dashboard') && !document.querySelector('.dashboard [aria-busy="true"]'));
}

const region = (page, name) => page.getByRole('region', { name, exact: true });
const texts = async (locator) => (await locator.allInnerTexts()).map((t) => t.replace(/\s+/g, ' ').trim());

test('the dashboard of a company with open bills, stock alerts and recent vouchers', async () => {
  const korva = await startKorva();
  try {
    await books(korva);
    let summaryArgs;
    const { page, problems, context } = await openShell(browser, korva, {
      beforeGoto: async (s) => {
        await s.context.clock.setFixedTime(JUNE_15);
        await backupsAged(s.page, 14);
        summaryArgs = recorder(s.page, 'get_dashboard_summary');
      },
    });
    await settled(page);
    assert.deepEqual([summaryArgs().fromDate, summaryArgs().toDate], ['2025-06-01', '2025-06-15']);

    // ---- the six cards: June's sales and purchases, the open balances as of today ----
    const cards = await texts(region(page, 'Business summary').getByRole('button'));
    assert.deepEqual(cards, [
      'Sales ₹2,000.00 This Month',
      'Purchases ₹500.00 This Month',
      'Money to Receive ₹5,900.00 as of 15-06-2025',
      'Money to Pay ₹590.00 as of 15-06-2025',
      'Cash & Bank ₹100.00 as of 15-06-2025',
      'Stock Value ₹200.00 as of 15-06-2025',
    ]);

    // ---- ageing: 90 days in "61-90", 91 in "90+" ----
    const ageing = await texts(region(page, 'Receivables Ageing').getByRole('row'));
    assert.deepEqual(ageing, [
      '0-30 days ₹2,360.00',
      '31-60 days ₹1,180.00',
      '61-90 days ₹1,180.00',
      '90+ days ₹1,180.00',
      'Total Outstanding ₹5,900.00',
    ]);
    await region(page, 'Payables Ageing').getByText('0-30 days').waitFor();

    // ---- trends, GST and profit ----
    const trend = region(page, 'Sales vs Purchases Trend');
    await trend.getByText('This Month · Sales / Purchases').waitFor();
    assert.deepEqual(await texts(trend.getByRole('row')), ['2025-06']);
    const titles = (locator) => locator.locator('[title]').evaluateAll((bars) => bars.map((b) => b.getAttribute('title')));
    assert.deepEqual(await titles(trend), ['Sales: ₹2,360.00', 'Purchases: ₹590.00']);
    assert.deepEqual(await titles(region(page, 'Cash Inflow vs Outflow')), ['Cash In: ₹300.00', 'Cash Out: ₹200.00']);
    assert.deepEqual(await texts(region(page, 'GST Summary').locator('dt, dd')), ['Output GST', '₹360.00', 'Input GST', '₹90.00', 'Net GST Payable', '₹270.00']);
    const profit = region(page, 'Profit');
    await profit.getByRole('heading', { name: 'Net Profit' }).waitFor();

    // ---- low stock and the Action Center in severity order ----
    await region(page, 'Low Stock Items').getByText('2 on hand · reorder at 5').waitFor();
    await region(page, 'Action Center').getByText('Last backup was 14 days ago').waitFor();
    const items = await texts(region(page, 'Action Center').getByRole('listitem'));
    assert.deepEqual(items, [
      'Important: 1 batch expired or expiring soon 1 already expired. Review',
      'Attention: ₹5,900.00 overdue from 2 customers These customer payments are past their due date. View Receivables',
      'Attention: ₹590.00 overdue to 1 supplier These supplier payments are past their due date. View Payables',
      'Attention: 1 item below reorder level Restock soon to avoid running out. Review Stock',
      'Attention: Last backup was 14 days ago Consider creating a fresh backup. Open Backup',
    ]);

    // ---- recent activity: newest first, Enter opens the voucher's screen ----
    const recent = page.getByRole('table', { name: 'Recent vouchers' });
    const first = await texts(recent.getByRole('row').nth(1));
    assert.match(first[0], /^13-06-2025 Payment PMT\/25-26\/00001 Office Rent ₹200\.00$/);
    await recent.getByRole('row').nth(3).focus();
    assert.match((await texts(recent.getByRole('row').nth(3)))[0], /^10-06-2025 Sales \S+ Beta Mart ₹1,180\.00$/);
    await page.keyboard.press('Enter');
    await page.getByRole('combobox', { name: 'Customer' }).waitFor();
    assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('korva.recent-screens.v1'))[0]), 'sales-invoice');
    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});

test('the presets ask for their periods, the cards open their screens, and after a backup no backup alert shows', async () => {
  const korva = await startKorva();
  try {
    const { companyId } = await books(korva);
    await ok(korva, 'create_backup', {});
    let summaryArgs;
    const { page, problems, context } = await openShell(browser, korva, {
      beforeGoto: async (s) => {
        await s.context.clock.setFixedTime(JUNE_15);
        summaryArgs = recorder(s.page, 'get_dashboard_summary');
      },
    });
    await settled(page);
    const period = () => [summaryArgs().fromDate, summaryArgs().toDate];
    const pick = async (label) => {
      await page.getByRole('button', { name: label, exact: true }).click();
      await page.getByText(`Business overview for ${label}`).waitFor();
      await settled(page);
    };
    const items = await texts(region(page, 'Action Center').getByRole('listitem'));
    assert.equal(items.some((t) => t.includes('backup')), false);

    await pick('Financial Year');
    assert.deepEqual(period(), ['2024-04-01', '2025-03-31']);
    await pick('This Week');
    assert.deepEqual(period(), ['2025-06-09', '2025-06-15']);
    await pick('Today');
    assert.deepEqual(period(), ['2025-06-15', '2025-06-15']);
    await pick('Custom');
    await page.getByLabel('Custom period start date').fill('01-05-2025');
    await page.getByLabel('Custom period end date').fill('31-05-2025');
    await until(async () => period()[0] === '2025-05-01' && period()[1] === '2025-05-31');

    // The clock moves on; the next redraw takes the new local date.
    await context.clock.setFixedTime(new Date('2025-11-15T09:00:00+05:30'));
    await pick('This Quarter');
    assert.deepEqual(period(), ['2025-10-01', '2025-11-15']);
    await context.clock.setFixedTime(new Date('2026-01-31T23:30:00+05:30'));
    await pick('This Month');
    assert.deepEqual(period(), ['2026-01-01', '2026-01-31']);

    // A card opens its screen (and the report is recorded as recently used).
    await region(page, 'Business summary').getByRole('button', { name: /^Money to Receive/ }).click();
    await until(async () => (await page.evaluate(() => JSON.parse(localStorage.getItem('korva.recent-screens.v1') ?? '[]')[0])) === 'receivables');
    assert.equal(await page.evaluate((id) => JSON.parse(localStorage.getItem(`korva.report-recent.v1.${id}`))[0], companyId), 'receivables');
    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});

test("a sales user's dashboard shows what the role may see and leaves out the rest", async () => {
  const korva = await startKorva();
  try {
    const { companyId } = await books(korva);
    const user = await ok(korva, 'create_user', { fullName: 'Ravi Kumar', email: 'ravi@example.in', phone: '9876500000', role: 'SALES_USER', password: 'secret123' });
    await ok(korva, 'grant_company_access', { companyId, userId: user.id, roleId: 'SALES_USER' });
    await ok(korva, 'logout', {});
    const { context, page } = await openPage(browser);
    await context.clock.setFixedTime(JUNE_15);
    await page.goto(korva.url);
    await login(page, 'ravi@example.in', 'secret123');
    await page.getByRole('button', { name: 'Open Company' }).click();
    await page.getByText('Business overview for This Month').waitFor();
    await settled(page);
    // The profit and loss needs its own permission, which the role lacks: its
    // card is left out. The receivables need theirs, which the role holds.
    await region(page, 'Receivables Ageing').getByText('Total Outstanding').waitFor();
    assert.equal(await region(page, 'Profit').count(), 0);
    // The role's permissions arrive after the first draw and ask the calls
    // again, so the list is read once its last call has answered.
    const last = 'Info: No backup has been taken yet Create a backup to protect your business data. Backup Now';
    await until(async () => (await texts(region(page, 'Action Center').getByRole('listitem'))).at(-1) === last);
    await context.close();
  } finally {
    await korva.stop();
  }
});
