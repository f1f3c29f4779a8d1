// The banking screens against a real korva, as a new user works: the manual
// reconciliation of a bank ledger's entries, and a bank statement imported,
// matched, and its lines confirmed or ignored.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { TODAY, createLedger, offeredRecords, ok, openScreen, pickRecord } from './support/flows.mjs';
import { installation, openShell } from './shell.setup.mjs';

// A row of a table by a cell's exact text; the inner locator is relative to the row.
const row = (table, name) => table.getByRole('row').filter({ has: table.page().getByRole('cell', { name, exact: true }) });

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// A bank ledger with a receipt of ₹300 on 12 June and a payment of ₹200 on
// 13 June; a ledger under a sub-group of Bank Accounts; an expense ledger.
async function books(korva) {
  const { company } = await installation(korva);
  const companyId = company.id;
  const [year] = await ok(korva, 'list_financial_years', { companyId });
  const groups = await ok(korva, 'list_account_groups', { companyId });
  const bankGroup = groups.find((g) => g.name === 'Bank Accounts');
  await ok(korva, 'create_account_group', { companyId, name: 'Branch Banks', nature: bankGroup.nature, parentId: bankGroup.id });
  const bank = await createLedger(korva, companyId, 'HDFC Bank', 'Bank Accounts');
  await createLedger(korva, companyId, 'Branch Account', 'Branch Banks');
  const rent = await createLedger(korva, companyId, 'Rent', 'Indirect Expenses');
  const simple = (type, date, entries) =>
    ok(korva, 'create_simple_voucher', { companyId, input: { voucher_type: type, financial_year_id: year.id, voucher_date: date, narration: type, entries } });
  await simple('RECEIPT', '2025-06-12', [{ ledger_id: bank.id, debit_paise: 30_000, credit_paise: 0 }, { ledger_id: rent.id, debit_paise: 0, credit_paise: 30_000 }]);
  await simple('PAYMENT', '2025-06-13', [{ ledger_id: rent.id, debit_paise: 20_000, credit_paise: 0 }, { ledger_id: bank.id, debit_paise: 0, credit_paise: 20_000 }]);
  return { companyId, bank };
}

test('bank reconciliation: cash and bank ledgers only, mark with a date, a cleared date refused, unmark', async () => {
  const korva = await startKorva();
  try {
    const { companyId, bank } = await books(korva);
    const { page, problems } = await openShell(browser, korva, { beforeGoto: (s) => s.context.clock.setFixedTime(TODAY) });
    await openScreen(page, 'Bank Reconciliation');
    await page.getByRole('heading', { name: 'Banking › Reconciliation' }).waitFor();
    await page.getByText('Select a ledger to begin.').waitFor();
    const ledger = page.getByRole('combobox', { name: 'Ledger' });
    assert.deepEqual((await offeredRecords(page, ledger)).sort(), ['Cash', 'HDFC Bank']);
    assert.equal(await page.getByLabel('From').inputValue(), '01-04-2025');
    assert.equal(await page.getByLabel('To').inputValue(), '15-06-2025');

    await pickRecord(page, ledger, 'HDFC Bank');
    const table = page.getByRole('table', { name: 'Entries' });
    const receipt = row(table, '₹300.00');
    const payment = row(table, '₹200.00');
    await receipt.waitFor();
    await payment.getByText('UNRECONCILED').waitFor();
    assert.equal(await receipt.getByRole('textbox').inputValue(), '15-06-2025');

    await receipt.getByRole('textbox').fill('14-06-2025');
    await receipt.getByRole('button', { name: 'Mark Reconciled' }).click();
    await receipt.getByRole('cell', { name: '14-06-2025' }).waitFor();
    await receipt.getByText('RECONCILED', { exact: true }).waitFor();
    const stored = await ok(korva, 'list_reconciliation', { companyId, ledgerId: bank.id, fromDate: '2025-04-01', toDate: '2025-06-15' });
    assert.deepEqual(stored.map((e) => [e.credit_paise, e.reconciliation_status, e.bank_date]).sort(), [[0, 'RECONCILED', '2025-06-14'], [20_000, 'UNRECONCILED', null]]);

    // A cleared date is refused here; nothing is sent.
    await payment.getByRole('textbox').fill('');
    await payment.getByRole('button', { name: 'Mark Reconciled' }).click();
    await page.getByRole('alert').getByText('Select a reconciliation date.').waitFor();
    const after = await ok(korva, 'list_reconciliation', { companyId, ledgerId: bank.id, fromDate: '2025-04-01', toDate: '2025-06-15' });
    assert.equal(after.find((e) => e.credit_paise === 20_000).reconciliation_status, 'UNRECONCILED');

    await receipt.getByRole('button', { name: 'Unmark' }).click();
    await receipt.getByRole('button', { name: 'Mark Reconciled' }).waitFor();
    assert.equal((await receipt.getByRole('cell').allTextContents())[4], '-');

    // A period that holds none of the entries.
    await page.getByLabel('To').fill('01-05-2025');
    await page.getByText('No entries in this range.').waitFor();
    assert.deepEqual(problems, []);
  } finally {
    await korva.stop();
  }
});

test('bank statement import: every ledger, import, matching, confirm, ignore, and a ledger without lines', async () => {
  const korva = await startKorva();
  try {
    const { companyId, bank } = await books(korva);
    const { page, problems } = await openShell(browser, korva, { beforeGoto: (s) => s.context.clock.setFixedTime(TODAY) });
    await openScreen(page, 'Bank Statement Import');
    await page.getByRole('heading', { name: 'Reports › Bank Statement Import' }).waitFor();
    const ledger = page.getByRole('combobox', { name: 'Bank / Cash Ledger' });
    const offered = await offeredRecords(page, ledger);
    for (const name of ['Cash', 'HDFC Bank', 'Branch Account', 'Rent']) assert.ok(offered.includes(name), name);

    const importButton = page.getByRole('button', { name: 'Import', exact: true });
    await pickRecord(page, ledger, 'HDFC Bank');
    await page.getByText('No statement lines imported yet.').waitFor();
    // Money in on the receipt's day; the rent paid a day after the payment; bank charges.
    const statement =
      'date,description,reference,debit,credit\n' +
      '12-06-2025,NEFT from customer,UTR1,0,300.00\n' +
      '14-06-2025,Rent paid,,200.00,0\n' +
      '20-06-2025,Bank charges,,50.00,0\n';
    const file = { name: 'june.csv', mimeType: 'text/csv', buffer: Buffer.from(statement, 'utf8') };
    await page.getByLabel('Statement CSV').setInputFiles(file);
    await importButton.click();
    await page.getByText('Imported 3 new lines (0 already on file).').waitFor();
    assert.equal(await importButton.isDisabled(), true);
    const table = page.getByRole('table', { name: 'Statement lines' });
    const charges = row(table, 'Bank charges');
    // The lines are read again after the import's message shows.
    await charges.waitFor();
    assert.deepEqual((await charges.getByRole('cell').allTextContents()).slice(0, 7), ['20-06-2025', 'Bank charges', '-', '₹50.00', '-', 'UNMATCHED', '-']);

    await page.getByRole('button', { name: 'Run Matching' }).click();
    await page.getByText('1 auto-confirmed, 1 suggested, 0 ambiguous, 1 unmatched.').waitFor();
    const neft = row(table, 'NEFT from customer');
    await neft.getByText('CONFIRMED', { exact: true }).waitFor();
    assert.equal(await neft.getByRole('button').count(), 0);
    const rent = row(table, 'Rent paid');
    await rent.getByText('SUGGESTED', { exact: true }).waitFor();
    await rent.getByRole('button', { name: 'Confirm' }).click();
    await rent.getByText('CONFIRMED', { exact: true }).waitFor();
    await charges.getByRole('button', { name: 'Ignore' }).click();
    await charges.getByText('IGNORED', { exact: true }).waitFor();
    assert.equal(await charges.getByRole('button').count(), 0);
    const lines = await ok(korva, 'list_bank_statement_lines', { companyId, bankLedgerId: bank.id });
    assert.deepEqual(lines.map((l) => l.status).sort(), ['CONFIRMED', 'CONFIRMED', 'IGNORED']);

    // The same statement again adds nothing.
    await page.getByLabel('Statement CSV').setInputFiles(file);
    await importButton.click();
    await page.getByText('Imported 0 new lines (3 already on file).').waitFor();

    await pickRecord(page, ledger, 'Cash');
    await page.getByText('No statement lines imported yet.').waitFor();
    assert.deepEqual(problems, []);
  } finally {
    await korva.stop();
  }
});
