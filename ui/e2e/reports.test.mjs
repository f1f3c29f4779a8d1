// The reports screen against a real korva, as an accountant works: the trial
// balance through Quick Find and into a ledger by keyboard, the day book's
// keys, its voucher view and its Delete, a date that waits for "Run", the
// receivables' date check and the error card, the stock drill-down, the GST
// tabs; then the header CSV, PDF and print, the per-table CSV, the party
// ledger statement, and a role that may not see the trial balance.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { login, until } from './support/flows.mjs';
import { nextSaveAnswer, ok, openReport, openReportsShell, RENT_PAYMENTS, reportBooks } from './reports.setup.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const pdfinfo = (file) => execFileSync('pdfinfo', [file], { encoding: 'utf8' });
const pdftext = (file) => execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' }).replace(/[ \t]+/g, ' ');
const pageSize = (file) => /^Page size:\s+(.*?) pts/m.exec(pdfinfo(file))[1];

const header = (page) => page.locator('.reports-header');
const view = (page) => page.locator('.report-card').last();
const activeRowText = (page) => page.locator('tr.active-row td').first().textContent();
const errorCard = (page) => page.locator('.reports-error');
// A select of the filter row by its caption (its accessible name also holds the chosen option).
const filterSelect = (page, caption) => page.locator('.reports-filters label.field', { has: page.locator(`span:text-is("${caption}")`) }).locator('select');
const contextIs = (page, text) => until(async () => (await page.locator('.reports-context').textContent()) === text);
// Row keys act only when no field or button has the focus.
const blur = (page) => page.evaluate(() => document.activeElement?.blur());

// A saved file of the suggested name, once it is there.
async function savedFile(korva, name) {
  const path = join(korva.exportDir, name);
  // The file may show before its bytes are all written.
  let size = -1;
  await until(() => {
    const now = existsSync(path) ? statSync(path).size : -1;
    const settled = now > 0 && now === size;
    size = now;
    return settled;
  });
  return path;
}

async function setDate(page, label, ddmmyyyy) {
  const input = page.getByLabel(label, { exact: true });
  await input.fill(ddmmyyyy);
  await input.press('Tab');
}

test('an accountant works through the reports by keyboard and drills down', async () => {
  const korva = await startKorva();
  try {
    const books = await reportBooks(korva);
    const { page, problems, context } = await openReportsShell(browser, korva);

    // ---- the trial balance through Quick Find: as of today ----
    await openReport(page, 'Trial Balance');
    assert.equal(await page.getByLabel('As Of', { exact: true }).inputValue(), '15-06-2025');
    await contextIs(page, 'Acme Traders · As of 15-06-2025');
    assert.equal(await page.getByLabel('From', { exact: true }).count(), 0);
    await view(page).getByRole('cell', { name: 'Office Rent', exact: true }).waitFor();
    await page.getByRole('navigation', { name: 'Breadcrumb' }).getByText('Reports › Trial Balance — F2 Period · Enter Drill Down').waitFor();

    // ArrowDown takes the first ledger; Enter drills into it; Escape comes back.
    await page.keyboard.press('ArrowDown');
    const first = await activeRowText(page);
    await page.keyboard.press('ArrowDown');
    const second = await activeRowText(page);
    assert.notEqual(first, second);
    await page.keyboard.press('Enter');
    await page.locator('.reports-header h1', { hasText: /^Ledger$/ }).waitFor();
    const crumb = page.getByRole('navigation', { name: 'Breadcrumb' });
    await crumb.getByRole('button', { name: 'Trial Balance' }).waitFor();
    assert.match(await crumb.textContent(), /· Esc Back$/);
    assert.equal(await page.getByRole('combobox', { name: 'Ledger' }).inputValue(), second);
    await page.getByText(`${second} · Opening Balance:`).waitFor();
    await page.keyboard.press('Escape');
    await page.locator('.reports-header h1', { hasText: 'Trial Balance' }).waitFor();
    assert.equal(await page.locator('tr.active-row').count(), 0);

    // "Open Ledger" on a row does the same, and the breadcrumb link goes back.
    await view(page).getByRole('row').filter({ hasText: 'M/s Acme Traders' }).getByRole('button', { name: 'Open Ledger' }).click();
    await page.getByText('M/s Acme Traders · Opening Balance:').waitFor();
    await page.getByText('Closing Balance: ₹1,500.00 Cr').waitFor();
    await crumb.getByRole('button', { name: 'Trial Balance' }).click();
    await page.locator('.reports-header h1', { hasText: 'Trial Balance' }).waitFor();

    // ---- the day book: keys, the voucher view, Delete ----
    await page.getByRole('tab', { name: 'Day Book' }).click();
    const rows = 3 + RENT_PAYMENTS;
    await until(async () => (await view(page).locator('tbody tr').count()) === rows + 1);
    await blur(page);
    await page.keyboard.press('ArrowUp');
    assert.equal(await activeRowText(page), '15-06-2025');
    await page.keyboard.press('Home');
    assert.equal(await page.locator('tr.active-row td').nth(1).textContent(), books.purchase.voucher_number);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('PageDown');
    // From the third row ten rows down: the last of the thirteen.
    assert.equal(await page.locator('tr.active-row td').nth(1).textContent(), books.payments[RENT_PAYMENTS - 1].voucher_number);
    await page.keyboard.press('F2');
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'reports-to-date');
    // Keys typed in the date leave the rows alone.
    await page.keyboard.press('Home');
    assert.equal(await page.locator('tr.active-row td').nth(1).textContent(), books.payments[RENT_PAYMENTS - 1].voucher_number);
    await blur(page);
    await page.keyboard.press('PageUp');
    assert.equal(await page.locator('tr.active-row td').nth(1).textContent(), books.receipt.voucher_number);
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: 'Print Center' }).waitFor();
    await page.locator('.print-sheet').waitFor();
    await page.keyboard.press('Escape');
    await page.locator('.reports-header h1', { hasText: 'Day Book' }).waitFor();

    // Delete cancels the voucher after its question and runs the day book again.
    const doomed = books.payments[0].voucher_number;
    const doomedRow = view(page).getByRole('row').filter({ has: page.getByRole('cell', { name: doomed, exact: true }) });
    await doomedRow.waitFor();
    page.once('dialog', (dialog) => {
      assert.match(dialog.message(), new RegExp(`^Delete voucher ${doomed.replaceAll('/', '\\/')}\\?`));
      void dialog.accept();
    });
    await doomedRow.getByRole('button', { name: 'Delete' }).click();
    await doomedRow.waitFor({ state: 'detached' });
    assert.equal(await view(page).locator('tbody tr').count(), rows);

    // ---- a changed date shows nothing new until "Run" ----
    await setDate(page, 'To', '05-06-2025');
    assert.equal(await view(page).locator('tbody tr').count(), rows);
    await page.getByRole('button', { name: 'Run' }).click();
    await until(async () => (await view(page).locator('tbody tr').count()) === 4);

    // ---- receivables check the date order; the card retries ----
    await page.getByRole('tab', { name: 'Receivables' }).click();
    await contextIs(page, 'Acme Traders · Period: 01-04-2025 to 05-06-2025 · Ageing as of 05-06-2025');
    await setDate(page, 'From', '06-06-2025');
    await page.getByRole('button', { name: 'Run' }).click();
    await errorCard(page).getByText('Unable to load this report.', { exact: true }).waitFor();
    await setDate(page, 'From', '01-04-2025');
    await errorCard(page).getByRole('button', { name: 'Retry' }).click();
    await errorCard(page).waitFor({ state: 'detached' });

    // ---- stock summary → item → movement, and back ----
    await page.getByRole('tab', { name: 'Stock Summary' }).click();
    await contextIs(page, 'Acme Traders · Current position');
    await page.getByRole('button', { name: 'Steel Rod' }).click();
    await page.locator('.reports-header h1', { hasText: 'Stock Movement' }).waitFor();
    await page.getByRole('button', { name: '← Back to Stock Summary' }).waitFor();
    await view(page).getByRole('cell', { name: 'Opening Balance' }).waitFor();
    await view(page).getByRole('button', { name: books.purchase.voucher_number }).waitFor();
    assert.equal(await page.getByRole('combobox', { name: 'Item', exact: true }).inputValue(), 'Steel Rod');
    await blur(page);
    await page.keyboard.press('Escape');
    await page.locator('.reports-header h1', { hasText: 'Stock Summary' }).waitFor();

    // ---- every GST tab shows its result ----
    await page.getByRole('tab', { name: 'GST Sales Register' }).click();
    await view(page).getByRole('cell', { name: books.sale.voucher_number, exact: true }).waitFor();
    await page.getByRole('tab', { name: 'GST Purchase Register' }).click();
    await view(page).getByRole('cell', { name: books.purchase.voucher_number, exact: true }).waitFor();
    await page.getByRole('tab', { name: 'HSN Summary' }).click();
    await view(page).getByRole('cell', { name: '7214', exact: true }).first().waitFor();
    await page.getByRole('tab', { name: 'GST Liability' }).click();
    await view(page).getByText(/^Net Indicative Liability: /).waitFor();
    await view(page).getByText(/^Output: CGST ₹/).waitFor();

    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});

test('the header CSV, PDF and print, the per-table CSV and the party ledger statement', async () => {
  const korva = await startKorva();
  const scratch = mkdtempSync(join(tmpdir(), 'korva-reports-'));
  try {
    await reportBooks(korva);
    const { page, problems, context } = await openReportsShell(browser, korva);

    // ---- profit and loss for the year: CSV ----
    await openReport(page, 'Profit & Loss');
    await setDate(page, 'To', '31-03-2026');
    await page.getByRole('button', { name: 'Run' }).click();
    await contextIs(page, 'Acme Traders · 01-04-2025 – 31-03-2026');
    await view(page).getByText(/^Total Income: ₹/).waitFor();
    await header(page).getByRole('button', { name: 'Export CSV' }).click();
    const plCsv = await savedFile(korva, 'KORVA_Profit_Loss_2025-04-01_to_2026-03-31.csv');
    const bytes = readFileSync(plCsv);
    assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
    const text = bytes.subarray(3).toString('utf8');
    const lines = text.split('\r\n');
    assert.ok(text.includes('\r\n'));
    assert.equal(text.replaceAll('\r\n', '').includes('\n'), false);
    // The last row is the empty row after the section: nothing follows it.
    assert.equal(lines[lines.length - 1], '');
    assert.equal(text.endsWith('"\r\n'), true);
    for (const line of lines.filter((l) => l !== '')) assert.match(line, /^"(?:[^"]|"")*"(?:,"(?:[^"]|"")*")*$/);
    const parsed = JSON.parse(execFileSync('python3', ['-c',
      'import csv,json,sys\nwith open(sys.argv[1], newline="", encoding="utf-8-sig") as f: print(json.dumps(list(csv.reader(f))))', plCsv], { encoding: 'utf8' }));
    assert.deepEqual(parsed[0], ['', 'Amount']);
    assert.equal(parsed[1][0], 'Total Income');
    assert.match(parsed[1][1], /^₹[\d,]+\.\d\d$/);
    assert.match(parsed[parsed.length - 1][0], /^Net (Profit|Loss)$/);

    // ---- PDF and print ----
    await header(page).getByRole('button', { name: 'Download PDF' }).click();
    const plPdf = await savedFile(korva, 'Profit_&_Loss_2026-03-31.pdf');
    const plText = pdftext(plPdf);
    for (const phrase of ['Profit & Loss', '01-04-2025 – 31-03-2026', 'Total Income', 'Total Expenses', 'Page 1 of 1']) assert.ok(plText.includes(phrase), phrase);
    assert.equal(pageSize(plPdf), '595.28 x 841.89');

    await header(page).getByRole('button', { name: 'Print' }).click();
    await until(async () => (await page.evaluate(() => window.__printTitles.length)) === 1);
    assert.deepEqual(await page.evaluate(() => window.__printTitles), ['Profit & Loss']);
    await until(async () => (await page.title()) !== 'Profit & Loss');
    // On paper only the hidden host shows.
    await page.emulateMedia({ media: 'print' });
    const printed = join(scratch, 'printed.pdf');
    writeFileSync(printed, await page.pdf({ preferCSSPageSize: true }));
    await page.emulateMedia({ media: 'screen' });
    const paper = pdftext(printed);
    assert.ok(paper.includes('Total Income'), paper);
    assert.ok(!paper.includes('Download PDF') && !paper.includes('GST Purchase Register'), paper);

    // ---- the trial balance as of the year end ----
    await page.getByRole('tab', { name: 'Trial Balance' }).click();
    await contextIs(page, 'Acme Traders · As of 31-03-2026');
    await view(page).getByRole('cell', { name: 'Office Rent', exact: true }).waitFor();
    await header(page).getByRole('button', { name: 'Export CSV' }).click();
    const tbCsv = readFileSync(await savedFile(korva, 'KORVA_Trial_Balance_2026-03-31.csv'), 'utf8');
    assert.ok(tbCsv.includes('"Ledger","Group","Debit","Credit"\r\n'), tbCsv);
    assert.ok(tbCsv.includes('"Office Rent","Indirect Expenses","₹12,500.00","-"'), tbCsv);

    // ---- a landscape tab saves a landscape PDF ----
    await page.getByRole('tab', { name: 'GST Sales Register' }).click();
    await view(page).getByRole('cell', { name: 'M/s Acme Traders' }).waitFor();
    await header(page).getByRole('button', { name: 'Download PDF' }).click();
    const registerPdf = await savedFile(korva, 'GST_Sales_Register_2026-03-31.pdf');
    assert.equal(pageSize(registerPdf), '841.89 x 595.28');
    assert.ok(pdftext(registerPdf).includes('M/s Acme Traders'));

    // ---- the day book's own CSV writes raw figures ----
    await page.getByRole('tab', { name: 'Day Book' }).click();
    await until(async () => (await view(page).locator('tbody tr').count()) > 3);
    await view(page).getByRole('button', { name: 'Export CSV' }).click();
    const dayBook = readFileSync(await savedFile(korva, 'day-book-2025-04-01-to-2026-03-31.csv'), 'utf8');
    assert.ok(dayBook.startsWith('\uFEFF"Date","Voucher No","Type","Party","Reference","Debit","Credit"\r\n'), dayBook);
    assert.ok(dayBook.includes('"PAYMENT","Office Rent","","1250","1250"'), dayBook);

    // ---- the ledger tab: the party ledger statement ----
    await page.getByRole('tab', { name: 'Ledger', exact: true }).click();
    await page.getByRole('combobox', { name: 'Ledger' }).fill('Acme');
    await page.getByRole('option', { name: /^M\/s Acme Traders/ }).click();
    await page.getByRole('button', { name: 'Run' }).click();
    await page.getByText('Closing Balance: ₹1,500.00 Cr').waitFor();
    await header(page).getByRole('button', { name: 'Download PDF' }).click();
    const statement = await savedFile(korva, 'Ms_Acme_Traders_LedgerStatement_2026-03-31.pdf');
    const statementText = pdftext(statement);
    for (const phrase of ['Party Ledger Statement', 'M/s Acme Traders', 'Customer', 'Statement Period', 'Financial Year', '2025-26',
      '₹1,500.00 Cr', 'Transactions: 2', 'Page 1 of 1']) assert.ok(statementText.includes(phrase), `${phrase}\n${statementText}`);
    assert.equal(pageSize(statement), '595.28 x 841.89');
    await filterSelect(page, 'Paper').selectOption('landscape');
    await nextSaveAnswer(korva, 'statement-landscape.pdf');
    await header(page).getByRole('button', { name: 'Download PDF' }).click();
    const landscape = await savedFile(korva, 'statement-landscape.pdf');
    assert.equal(pageSize(landscape), '841.89 x 595.28');
    // The screen says where the file went.
    await page.getByRole('status').getByText(`PDF saved to ${landscape}`, { exact: true }).waitFor();
    await header(page).getByRole('button', { name: 'Print' }).click();
    await until(async () => (await page.evaluate(() => window.__printTitles.length)) === 2);
    assert.equal(await page.evaluate(() => window.__printTitles[1]), 'M/s Acme Traders Ledger Statement');

    // A failed save says so, and the report stays; a cancelled one says nothing.
    await nextSaveAnswer(korva, 'cancel');
    await header(page).getByRole('button', { name: 'Export CSV' }).click();
    await page.getByText(/ saved to /).waitFor({ state: 'detached' });
    await nextSaveAnswer(korva, 'fail');
    await header(page).getByRole('button', { name: 'Download PDF' }).click();
    await page.getByRole('alert').getByText('Unable to save the file. Please try again.', { exact: true }).waitFor();
    assert.equal(await errorCard(page).count(), 0);

    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    rmSync(scratch, { recursive: true, force: true });
    await korva.stop();
  }
});

test('a role without the trial balance is not offered it', async () => {
  const korva = await startKorva();
  try {
    const { companyId } = await reportBooks(korva);
    const user = await ok(korva, 'create_user', {
      fullName: 'Ravi Kumar', email: 'ravi@example.in', phone: '9123456780', role: 'SALES_USER', password: 'sales1234', designation: null,
    });
    await ok(korva, 'grant_company_access', { companyId, userId: user.id, roleId: 'SALES_USER' });
    const { page, problems, context } = await openReportsShell(browser, korva);
    await page.getByRole('button', { name: 'Asha Rao' }).click();
    await page.getByRole('menuitem', { name: 'Logout' }).click();
    await login(page, 'ravi@example.in', 'sales1234');
    await page.getByText('Business overview for This Month').waitFor();
    // Quick Find offers the reports the role may read, and not the trial balance.
    await page.keyboard.press('Control+K');
    await page.waitForFunction(() => document.activeElement?.getAttribute('placeholder') === 'Search screens, reports, tools…');
    await page.keyboard.type('Trial Balance');
    const screens = page.getByRole('listbox', { name: 'Screens' });
    await screens.getByText(/No matching screen\.|.+/).first().waitFor();
    const titles = await screens.getByRole('option').locator('span:first-child').allTextContents();
    assert.equal(titles.includes('Trial Balance'), false);
    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});
