// The Financial Year Closing screen against a real korva, reached from the
// settings centre: years created with and without the current mark and
// switched, the year-end summary balanced and not, closing (plain and with
// warnings) and reopening with its warning, and the accounting lock date
// saved and cleared. The message boxes are read as the browser raises them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { label, openScreen, ok, row, until } from './support/flows.mjs';
import { installation, openShell } from './shell.setup.mjs';

const DRAFT_WARNING =
  '1 draft voucher(s) in this financial year will not be reflected in closing figures until posted or discarded';
const REOPEN_WARNING =
  'The following financial year already has posted vouchers. Reopening this year is safe — balances are always ' +
  'computed from dated movements, never copied openings — but review any adjustments made after the original closing.';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// The screen as the settings centre's link opens it.
async function openYears(page) {
  await openScreen(page, 'Settings Center');
  await page.getByRole('navigation', { name: 'Settings categories' }).getByRole('button', { name: 'Data & Backup' }).click();
  await page.getByRole('button', { name: 'Open Financial Year Closing' }).click();
  await page.getByRole('heading', { name: 'Financial Years — Acme Traders' }).waitFor();
}

const year = (page, start, end) => page.getByRole('listitem', { name: `${start} to ${end}` });

// Types a date into a day-first date field and leaves it.
async function typeDate(scope, label, text) {
  const field = scope.getByLabel(label, { exact: true });
  await field.fill(text);
  await field.press('Tab');
}

async function createYear(page, start, end, current) {
  await page.getByRole('button', { name: '+ New Financial Year' }).click();
  const form = page.getByRole('form', { name: 'New Financial Year' });
  await typeDate(form, 'Start Date', start);
  await typeDate(form, 'End Date', end);
  await form.getByLabel('Set as current financial year').setChecked(current);
  await form.getByRole('button', { name: 'Create Financial Year' }).click();
  await form.waitFor({ state: 'detached' });
}

async function ledgerId(korva, companyId, name) {
  return (await ok(korva, 'list_ledgers', { companyId, filter: {} })).find((l) => l.name === name).id;
}

test('years: created, made current, summarised, closed and reopened', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva);
    const companyId = company.id;
    const { page, context } = await openShell(browser, korva);
    const messages = [];
    page.on('dialog', (d) => {
      messages.push(d.message());
      void d.accept();
    });
    await openYears(page);
    await year(page, '2025-04-01', '2026-03-31').getByText('Current').waitFor();

    // With the box ticked the new year takes the mark; without it, it does not.
    await createYear(page, '01-04-2023', '31-03-2024', true);
    await year(page, '2023-04-01', '2024-03-31').getByText('Current').waitFor();
    await createYear(page, '01-04-2024', '31-03-2025', false);
    const fy24 = year(page, '2024-04-01', '2025-03-31');
    await fy24.getByRole('button', { name: 'Set Current' }).waitFor();
    assert.equal(await fy24.textContent().then((t) => t.startsWith('01-04-2024 → 31-03-2025')), true);
    await year(page, '2025-04-01', '2026-03-31').getByRole('button', { name: 'Set Current' }).click();
    await year(page, '2025-04-01', '2026-03-31').getByText('Current').waitFor();
    await year(page, '2023-04-01', '2024-03-31').getByRole('button', { name: 'Set Current' }).waitFor();

    // The summary card: balanced, then (an unmatched opening balance) not.
    await fy24.getByRole('button', { name: 'Year-End Summary' }).click();
    const card = page.getByRole('region', { name: 'Year-End Summary' });
    await card.getByText('Trial Balance: ₹0.00 Dr / ₹0.00 Cr — balanced').waitFor();
    await card.getByText('Draft vouchers: 0 · High-severity integrity issues: 0').waitFor();
    const groups = await ok(korva, 'list_account_groups', { companyId });
    const debtors = groups.find((g) => g.name === 'Sundry Debtors').id;
    await ok(korva, 'create_ledger', {
      companyId,
      input: { name: 'Old Debtor', group_id: debtors, opening_balance_paise: 10000, opening_balance_type: 'DEBIT' },
    });
    await fy24.getByRole('button', { name: 'Year-End Summary' }).click();
    const unbalanced = card.getByText('— NOT BALANCED (closing will be blocked)');
    await unbalanced.waitFor();
    assert.equal(await unbalanced.getAttribute('class'), 'error');
    assert.match(await card.textContent(), /Trial Balance: ₹100\.00 Dr \/ ₹0\.00 Cr — NOT BALANCED/);
    // Why: the opening balances, named with what to do.
    await card
      .getByText(
        "The opening balances differ by ₹100.00 Dr: the items' opening stock ₹0.00, the ledgers' openings ₹100.00 Dr / " +
          '₹0.00 Cr. Enter the capital that includes the opening stock.',
      )
      .waitFor();

    // Closing asks first, in the page; refused while it is so, the error
    // shows above the list.
    await fy24.getByRole('button', { name: 'Close Financial Year' }).click();
    await page.getByRole('button', { name: 'Yes, Close Year' }).click();
    await page
      .getByRole('alert')
      .filter({
        hasText:
          'Cannot close: trial balance is not balanced as of the financial year end date: the opening balances differ by ' +
          "₹100.00 Dr (the items' opening stock ₹0.00, the ledgers' openings ₹100.00 Dr / ₹0.00 Cr): enter the capital " +
          'that includes the opening stock',
      })
      .waitFor();
    assert.deepEqual(messages, []);

    // Balanced again: the year closes at once, the next year (there already) is current.
    await ok(korva, 'create_ledger', {
      companyId,
      input: { name: 'Old Creditor', group_id: debtors, opening_balance_paise: 10000, opening_balance_type: 'CREDIT' },
    });
    await fy24.getByRole('button', { name: 'Close Financial Year' }).click();
    await page.getByRole('button', { name: 'Yes, Close Year' }).click();
    await fy24.getByRole('button', { name: 'Reopen' }).waitFor();
    await page.getByRole('status').filter({ hasText: 'Financial year closed.' }).waitFor();
    assert.match(await fy24.textContent(), /31-03-2025 · Closed/);
    assert.equal(await fy24.getByRole('button', { name: 'Year-End Summary' }).count(), 0);
    assert.equal(await card.count(), 0);
    await year(page, '2025-04-01', '2026-03-31').getByText('Current').waitFor();

    // A draft in the current year: closing it warns, and makes a new year.
    const fy25 = (await ok(korva, 'list_financial_years', { companyId })).find((y) => y.start_date === '2025-04-01').id;
    await ok(korva, 'create_simple_voucher', {
      companyId,
      input: {
        voucher_type: 'JOURNAL',
        financial_year_id: fy25,
        voucher_date: '2025-05-01',
        status: 'DRAFT',
        entries: [
          { ledger_id: await ledgerId(korva, companyId, 'Old Debtor'), debit_paise: 500, credit_paise: 0 },
          { ledger_id: await ledgerId(korva, companyId, 'Old Creditor'), debit_paise: 0, credit_paise: 500 },
        ],
      },
    });
    await year(page, '2025-04-01', '2026-03-31').getByRole('button', { name: 'Close Financial Year' }).click();
    await page.getByRole('button', { name: 'Yes, Close Year' }).click();
    await year(page, '2026-04-01', '2027-03-31').getByText('Current').waitFor();
    const warned = page.getByRole('status').filter({ hasText: 'Financial year closed with warnings:' });
    assert.equal(await warned.textContent(), `Financial year closed with warnings:\n${DRAFT_WARNING}`);

    // Reopening the year before it: the following year holds a voucher.
    await fy24.getByRole('button', { name: 'Reopen' }).click();
    await page.getByRole('button', { name: 'Yes, Reopen Year' }).click();
    await fy24.getByRole('button', { name: 'Close Financial Year' }).waitFor();
    await page.getByRole('status').filter({ hasText: REOPEN_WARNING }).waitFor();
    // Every outcome was told in the page: no browser dialog at all.
    assert.deepEqual(messages, []);
    // The mark stays where the closing put it.
    await year(page, '2026-04-01', '2027-03-31').getByText('Current').waitFor();
    await context.close();
  } finally {
    await korva.stop();
  }
});

// A trading company whose capital includes its opening stock: the summary
// balances with the stock's "Opening Stock" row, the year closes, and the next
// year opens with the year's whole result in the reserves.
test('a trading company with opening stock closes its year', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva);
    const companyId = company.id;
    const groups = await ok(korva, 'list_account_groups', { companyId });
    const group = (name) => groups.find((g) => g.name === name).id;
    await ok(korva, 'create_ledger', {
      companyId,
      input: { name: 'Canara Bank', group_id: group('Bank Accounts'), opening_balance_paise: 100000, opening_balance_type: 'DEBIT' },
    });
    await ok(korva, 'create_ledger', {
      companyId,
      input: { name: 'Capital', group_id: group('Capital Account'), opening_balance_paise: 110000, opening_balance_type: 'CREDIT' },
    });
    const units = await ok(korva, 'list_units_of_measure', { companyId });
    await ok(korva, 'create_item', {
      companyId,
      input: {
        name: 'Lamp',
        unit_id: units.find((u) => u.code === 'NOS').id,
        gst_rate_basis_points: 1800,
        track_inventory: true,
        opening_qty_milli: 10000,
        opening_rate_paise: 1000,
      },
    });
    const { page, context } = await openShell(browser, korva);
    await openYears(page);
    const fy25 = year(page, '2025-04-01', '2026-03-31');
    await fy25.getByRole('button', { name: 'Year-End Summary' }).click();
    const card = page.getByRole('region', { name: 'Year-End Summary' });
    await card.getByText('Trial Balance: ₹1,100.00 Dr / ₹1,100.00 Cr — balanced').waitFor();
    assert.match(await card.textContent(), /Stock Value: ₹100\.00/);

    await fy25.getByRole('button', { name: 'Close Financial Year' }).click();
    await page.getByRole('button', { name: 'Yes, Close Year' }).click();
    await page.getByRole('status').filter({ hasText: 'Financial year closed.' }).waitFor();
    await year(page, '2026-04-01', '2027-03-31').getByText('Current').waitFor();

    const tb = await ok(korva, 'get_trial_balance', { companyId, asOfDate: '2026-04-01' });
    assert.deepEqual(
      tb.rows.map((r) => [r.ledger_name, r.debit_paise, r.credit_paise]),
      [['Canara Bank', 100000, 0], ['Capital', 0, 110000], ['Opening Stock', 10000, 0]],
    );
    const sheet = await ok(korva, 'get_balance_sheet', { companyId, asOfDate: '2026-04-01', periodFromDate: '2026-04-01' });
    assert.equal(sheet.is_balanced, true);

    // The close froze the opening position: the item's opening rate is
    // refused on the item's form, saying why and what to do.
    await openScreen(page, 'Items');
    await page.getByRole('heading', { name: 'Masters › Items' }).waitFor();
    await row(page, 'Lamp').getByRole('button', { name: 'Edit' }).click();
    const edit = page.getByRole('form', { name: 'Edit Item' });
    await label(edit, 'Opening Rate (₹)').fill('12.00');
    await edit.getByRole('button', { name: 'Save Item' }).click();
    await edit.getByText('The opening position is closed with FY 2025-26: reopen the years to change it').waitFor();
    const lamp = (await ok(korva, 'list_items', { companyId, filter: {} })).find((i) => i.name === 'Lamp');
    assert.equal(lamp.opening_rate_paise, 1000);
    await context.close();
  } finally {
    await korva.stop();
  }
});

test('the lock date: saved, and cleared only when saved', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva);
    const { page, context } = await openShell(browser, korva);
    await openYears(page);
    const card = page.getByRole('region', { name: 'Accounting Lock Date' });
    const field = card.getByLabel('Lock Date', { exact: true });
    assert.equal(await field.inputValue(), '');
    assert.equal(await card.getByRole('button', { name: 'Clear' }).count(), 0);

    await typeDate(card, 'Lock Date', '31-03-2025');
    await card.getByRole('button', { name: 'Save' }).click();
    await card.getByText('Saved.').waitFor();
    assert.equal(await ok(korva, 'get_accounting_lock_date', { companyId: company.id }), '2025-03-31');

    // "Clear" only empties the field; leaving without "Save" keeps the date.
    await card.getByRole('button', { name: 'Clear' }).click();
    await until(async () => (await field.inputValue()) === '');
    assert.equal(await card.getByText('Saved.').count(), 0);
    await openScreen(page, 'Dashboard');
    await page.getByText('Business overview for This Month').waitFor();
    await openYears(page);
    await until(async () => (await field.inputValue()) === '31-03-2025');
    assert.equal(await ok(korva, 'get_accounting_lock_date', { companyId: company.id }), '2025-03-31');

    await card.getByRole('button', { name: 'Clear' }).click();
    await card.getByRole('button', { name: 'Save' }).click();
    await card.getByText('Saved.').waitFor();
    assert.equal(await ok(korva, 'get_accounting_lock_date', { companyId: company.id }), null);
    await context.close();
  } finally {
    await korva.stop();
  }
});
