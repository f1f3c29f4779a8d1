// The Tally page against a real korva, as a new user works: files chosen
// through the page's own picker and previewed, a transactions file added and
// removed, two companies' files held back, cancelled pickers changing
// nothing, the stand-alone file check, the full export saved and revealed, an
// export the validation blocks, and the advanced tools' links.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { salesBooks } from './support/books.mjs';
import { login, ok, openScreen, until } from './support/flows.mjs';
import { installation, openShell } from './shell.setup.mjs';
import { DAY_BOOK, MASTERS, pick, tallyPage } from './tally.setup.mjs';
// The day book as another company's export.
const OTHER_DAY_BOOK = {
  name: 'verma_day_book.xml',
  mimeType: 'text/xml',
  buffer: Buffer.from(readFileSync(DAY_BOOK, 'utf8').replaceAll('Sharma Traders', 'Verma Traders')),
};

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// The shell's automatic update check runs on its own timer, whatever the screen does.
const SHELL_TIMER_COMMANDS = new Set(['get_update_settings', 'record_update_check']);

// Every request the page sends to a command, by its name, but the shell's timed ones.
function commandsSent(page) {
  const sent = [];
  page.on('request', (r) => {
    const path = decodeURIComponent(new URL(r.url()).pathname);
    if (!path.startsWith('/ipc/') || path.startsWith('/ipc/plugin:')) return;
    const command = path.slice(5);
    if (!SHELL_TIMER_COMMANDS.has(command)) sent.push(command);
  });
  return sent;
}

test('tally page: previews, the transactions file, cancelled pickers, the file check, the full export', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva);
    const { invoice } = await salesBooks(korva, company.id);
    await invoice();
    const { page } = await tallyPage(browser, korva);
    await page.getByText('the currently open company (Acme Traders)').waitFor();
    await page.getByText('Export Acme Traders as one Tally-compatible file.').waitFor();

    // Cancelling the picker, in each of its three places, changes nothing.
    const sent = commandsSent(page);
    await pick(page, 'Choose File & Preview', null);
    await pick(page, 'Validate Tally File', null);
    await until(async () => (await page.getByRole('button', { name: 'Choose File & Preview' }).isEnabled()));
    assert.equal(await page.getByRole('alert').count(), 0);
    assert.equal(await page.getByText('Preview', { exact: true }).count(), 0);

    // The masters file: its line and its preview, the name field filled from it.
    await pick(page, 'Choose File & Preview', MASTERS);
    await page.getByText('Master/company file: all_masters.utf16.xml · Encoding: UTF-16 LE').waitFor();
    const masterCard = page.getByLabel('Master file preview');
    await masterCard.getByText('Groups 12 · Ledgers 17 · Units 3 · Items 3 · Godowns 2').waitFor();
    await masterCard.getByText('Sharma Traders', { exact: true }).waitFor();
    assert.equal(await page.getByRole('button', { name: 'Choose File & Preview' }).count(), 0);
    const start = page.getByRole('button', { name: 'Import into Acme Traders' });
    assert.equal(await start.isEnabled(), true);
    assert.equal(await page.getByLabel('Import into current company').isChecked(), true);
    await page.getByLabel('Create New Company from Tally').check();
    assert.equal(await page.getByLabel('New Company Name').inputValue(), 'Sharma Traders');
    await page.getByText("spanning the transactions' own voucher dates in this file.").waitFor();
    await page.getByLabel('Import into current company').check();

    // The transactions file: cancelled first, then chosen and previewed.
    await pick(page, 'Choose Transactions File & Preview', null);
    await until(async () => (await page.getByRole('button', { name: 'Choose Transactions File & Preview' }).isEnabled()));
    await pick(page, 'Choose Transactions File & Preview', DAY_BOOK);
    await page.getByText('Transactions file: day_book.xml · Encoding: UTF-8').waitFor();
    const dayBook = page.getByLabel('Transactions file preview');
    await dayBook.getByText('Voucher date range: 05-04-2024 — 10-06-2024').waitFor();
    await dayBook.getByText('Receipts 1 · Payments 1 · Contra 1 · Journal 1').waitFor();
    await dayBook.getByText('Warnings:').waitFor();
    assert.equal(await start.isEnabled(), true);
    await page.getByRole('button', { name: 'Remove Transactions File' }).click();
    await page.getByRole('button', { name: 'Choose Transactions File & Preview' }).waitFor();

    // Another company's transactions: named, and the import held back.
    await pick(page, 'Choose Transactions File & Preview', OTHER_DAY_BOOK);
    await page
      .getByText(
        'These two files appear to belong to different companies (Sharma Traders vs Verma Traders) — they will be rejected if you try to import them together.',
      )
      .waitFor();
    assert.equal(await start.isDisabled(), true);
    await page.getByRole('button', { name: 'Remove Transactions File' }).click();
    await until(() => start.isEnabled());

    // The stand-alone check shows its file and leaves the wizard as it was.
    await pick(page, 'Validate Tally File', DAY_BOOK);
    await page.getByLabel('Checked file preview').getByText('Detected Content:').waitFor();
    await page.getByText('day_book.xml', { exact: true }).waitFor();
    await page.getByText('Master/company file: all_masters.utf16.xml · Encoding: UTF-16 LE').waitFor();
    assert.equal(await page.getByText('Transactions file:').count(), 0);

    // A file with nothing Tally in it: its errors, and no import.
    await page.getByRole('button', { name: 'Cancel' }).click();
    await pick(page, 'Choose File & Preview', { name: 'empty.xml', mimeType: 'text/xml', buffer: Buffer.from('<ENVELOPE></ENVELOPE>') });
    await page.getByLabel('Master file preview').getByText('Errors:').waitFor();
    assert.equal(await start.isDisabled(), true);
    assert.equal(sent.filter((c) => c.startsWith('import_full')).length, 0);
    await page.getByRole('button', { name: 'Cancel' }).click();
    await page.getByRole('button', { name: 'Choose File & Preview' }).waitFor();

    // The full export: the saved bytes are the core's, the folder revealed.
    await page.getByRole('button', { name: 'Export & Save' }).click();
    await page.getByText('Full Tally company export saved successfully.').waitFor();
    const saved = join(korva.exportDir, 'Acme Traders_Tally_Full_2025-06-15.xml');
    await page.getByText(`${saved} · 1 vouchers`).waitFor();
    const options = Object.fromEntries(
      ['accounting_masters', 'inventory_masters', 'opening_balances', 'sales', 'purchase', 'credit_notes', 'debit_notes', 'receipts', 'payments', 'contra', 'journal', 'inventory_transactions', 'all_masters'].map((k) => [k, true]),
    );
    const expected = await ok(korva, 'generate_tally_export', { companyId: company.id, fromDate: '0001-01-01', toDate: '9999-12-31', options });
    assert.equal(readFileSync(saved, 'utf8'), expected.xml);
    await page.getByRole('button', { name: 'Open Folder' }).click();
    await until(async () => {
      const opened = await fetch(`${korva.origin}/__korva/test/opened`, { headers: { 'X-Korva-Token': korva.token } }).then((r) => r.json());
      return opened.includes(korva.exportDir);
    });

    // A blocking problem: its text, and nothing generated.
    await page.route('**/ipc/validate_tally_export', (route) =>
      route.fulfill({
        status: 200,
        contentType: 'application/json',
        body: JSON.stringify({ ready: false, errors: ['Ledger L1 has an empty name', 'Voucher SI/1 has a malformed date'], warnings: [] }),
      }),
    );
    sent.length = 0;
    await page.getByRole('button', { name: 'Export & Save' }).click();
    await page.getByRole('alert').getByText('Export blocked: Ledger L1 has an empty name; Voucher SI/1 has a malformed date').waitFor();
    await until(async () => (await page.getByRole('button', { name: 'Export & Save' }).isEnabled()));
    assert.deepEqual(sent, ['validate_tally_export']);
    assert.equal(await page.getByText('Full Tally company export saved successfully.').count(), 0);

    // The checklist, and the advanced tools' two links.
    await page.getByText('Manual verification — not run automatically by this app.').waitFor();
    await page.getByText('Review GST reports.').waitFor();
    const toggle = page.getByRole('button', { name: 'Show Advanced Tally Tools' });
    assert.equal(await toggle.getAttribute('aria-expanded'), 'false');
    await toggle.click();
    assert.equal(await page.getByRole('button', { name: 'Hide Advanced Tally Tools' }).getAttribute('aria-expanded'), 'true');
    await page.getByRole('button', { name: 'Export with Custom Date Range / Sections' }).click();
    await page.getByRole('heading', { name: 'Data Exchange › Export to Tally' }).waitFor();
    await openScreen(page, 'Tally Import / Export');
    await page.getByRole('button', { name: 'Show Advanced Tally Tools' }).click();
    await page.getByRole('button', { name: 'Import Masters Only (structural XML validator)' }).click();
    await page.getByRole('heading', { name: 'Data Exchange › Import from Tally' }).waitFor();
  } finally {
    await korva.stop();
  }
});

test('tally page: a role without VIEW on Tally export meets "Access Restricted"; the custom range stays open', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva);
    const user = await ok(korva, 'create_user', {
      fullName: 'Ravi Kumar', email: 'ravi@example.in', phone: '9123456780', role: 'SALES_USER', password: 'sales1234', designation: null,
    });
    await ok(korva, 'grant_company_access', { companyId: company.id, userId: user.id, roleId: 'SALES_USER' });
    const { page } = await openShell(browser, korva);
    // The Tally page is where the shell opens.
    await page.evaluate(() => localStorage.setItem('korva.ui-preferences.v1', JSON.stringify({ startPage: 'tally' })));
    await page.getByRole('button', { name: 'Asha Rao' }).click();
    await page.getByRole('menuitem', { name: 'Logout' }).click();
    await login(page, 'ravi@example.in', 'sales1234');
    await page.getByRole('heading', { name: 'Access Restricted' }).waitFor();
    assert.equal(await page.getByRole('heading', { name: 'Tally', exact: true }).count(), 0);

    await openScreen(page, 'Export to Tally (Custom Range)');
    await page.getByRole('heading', { name: 'Data Exchange › Export to Tally' }).waitFor();
  } finally {
    await korva.stop();
  }
});
