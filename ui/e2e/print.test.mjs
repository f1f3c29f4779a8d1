// Printing against a real korva, as a bookkeeper works: a posted invoice
// opened in the print centre from its screen, its template, paper and
// sections changed, printed (the dialog stubbed), printed to PDF by Chromium
// with the print style sheet, and saved as a PDF file that the core draws and
// poppler reads back; a draft and a payment; the choices kept for the next
// document; the
// Print Template screen and the "Print & PDF" settings with the image
// choosers.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { login, TODAY, until } from './support/flows.mjs';
import { installation, openQuickFind, openShell, toVoucherList } from './shell.setup.mjs';
import { salesBooks } from './support/books.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

async function ok(korva, name, args) {
  const reply = await korva.call(name, args);
  assert.equal(reply.status, 200, `${name}: ${JSON.stringify(reply.body)}`);
  return reply.body;
}

// The answer the next save dialog gives: "cancel", "fail" or a file name.
async function nextSaveAnswer(korva, answer) {
  const res = await fetch(`${korva.origin}/__korva/test/dialog`, {
    method: 'POST',
    headers: { 'X-Korva-Token': korva.token, 'Content-Type': 'application/json' },
    body: JSON.stringify({ answer }),
  });
  assert.equal(res.status, 200);
}

const pdfinfo = (file) => execFileSync('pdfinfo', [file], { encoding: 'utf8' });
const pdftext = (file) => execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' }).replace(/[ \t]+/g, ' ');
const pageSize = (file) => /^Page size:\s+(.*?) pts/m.exec(pdfinfo(file))[1];
const pages = (file) => Number(/^Pages:\s+(\d+)/m.exec(pdfinfo(file))[1]);

// Books with a posted invoice of ₹1,18,000.00, a draft one and a payment.
async function books(korva) {
  const { company } = await installation(korva);
  const companyId = company.id;
  const { year, invoice } = await salesBooks(korva, companyId, { item: { name: 'Consulting', hsn_sac: '998311', item_type: 'SERVICE' } });
  const groups = await ok(korva, 'list_account_groups', { companyId });
  const group = (name) => groups.find((g) => g.name === name).id;
  const ledger = (name, groupName, partyType) =>
    ok(korva, 'create_ledger', {
      companyId,
      input: { name, group_id: group(groupName), party_type: partyType, opening_balance_paise: 0, opening_balance_type: 'DEBIT', gst_registered: false },
    });
  const bank = await ledger('HDFC Bank', 'Bank Accounts', 'NONE');
  const rent = await ledger('Office Rent', 'Indirect Expenses', 'NONE');
  const posted = await invoice();
  const draft = await invoice({ status: 'DRAFT' });
  const payment = await ok(korva, 'create_simple_voucher', {
    companyId,
    input: {
      voucher_type: 'PAYMENT', financial_year_id: year.id, voucher_date: '2025-06-12', narration: 'June rent',
      entries: [{ ledger_id: rent.id, debit_paise: 2_500_000, credit_paise: 0 }, { ledger_id: bank.id, debit_paise: 0, credit_paise: 2_500_000 }],
    },
  });
  return { companyId, posted, draft, payment };
}

// From a voucher list: View the row, then Print in the voucher view.
async function printFromList(page, number) {
  const row = page.getByRole('row').filter({ has: page.getByRole('cell', { name: number, exact: true }) });
  await row.getByRole('button', { name: 'View' }).click();
  await page.getByRole('region', { name: `Voucher ${number}` }).getByRole('button', { name: 'Print' }).click();
  await page.getByRole('heading', { name: 'Print Center' }).waitFor();
  await page.locator('.print-sheet').waitFor();
}

test('a posted invoice printed and saved as PDF from the print centre, a draft and a payment', async () => {
  const korva = await startKorva();
  const scratch = mkdtempSync(join(tmpdir(), 'korva-print-'));
  try {
    const { posted, draft, payment } = await books(korva);
    const number = posted.voucher_number ?? posted.voucher?.voucher_number;
    const draftNumber = draft.voucher_number ?? draft.voucher?.voucher_number;
    const { page, problems, context } = await openShell(browser, korva, {
      viewport: { width: 1700, height: 1000 },
      beforeGoto: async (s) => {
        await s.context.clock.setFixedTime(TODAY);
        // The print dialog is replaced: it records the title it was opened under.
        await s.context.addInitScript(() => {
          window.__printTitles = [];
          window.print = () => window.__printTitles.push(document.title);
        });
      },
    });

    // ---- from the sales screen's voucher view ----
    await page.keyboard.press('F8');
    await page.getByRole('combobox', { name: 'Customer' }).waitFor();
    await toVoucherList(page, 'Transactions › Sales');
    await printFromList(page, number);
    const sheet = page.locator('.print-sheet');
    await sheet.getByRole('heading', { level: 1, name: 'Tax Invoice' }).waitFor();
    assert.match(await sheet.getAttribute('class'), /doc-a4-portrait/);
    // Each line's tax as it was booked, and the tax summary by HSN/SAC
    // closing the document.
    const booked = (await sheet.locator('.print-totals-table').textContent()).includes('IGST') ? 'IGST' : 'CGST';
    await sheet.locator('.print-items').getByRole('columnheader', { name: booked, exact: true }).waitFor();
    await sheet.getByText('Tax Summary by HSN/SAC').waitFor();
    assert.equal(await sheet.locator('.print-tax-summary tbody tr').count(), 1);

    // ---- template, paper, orientation and sections ----
    await page.getByRole('radio', { name: /Modern Corporate/ }).click();
    await page.getByRole('combobox', { name: 'Paper Size' }).selectOption('LEGAL');
    await page.getByRole('combobox', { name: 'Orientation' }).selectOption('landscape');
    await page.getByRole('checkbox', { name: 'Buyer Signature' }).check();
    await page.getByRole('checkbox', { name: 'Narration' }).uncheck();
    assert.match(await sheet.getAttribute('class'), /doc-legal-landscape/);
    const box = await sheet.boundingBox();
    const mm = 96 / 25.4;
    assert.ok(Math.abs(box.width - 356 * mm) < 1, `width ${box.width}`);
    assert.ok(box.height >= 216 * mm - 1, `height ${box.height}`);
    await sheet.getByText('Customer / Buyer Signature').waitFor();

    // ---- Print: the document's own title while the dialog is open ----
    const before = await page.title();
    await page.getByRole('button', { name: 'Print', exact: true }).click();
    await until(() => page.evaluate(() => window.__printTitles.length === 1));
    assert.deepEqual(await page.evaluate(() => window.__printTitles), [`Tax Invoice ${number}`]);
    await until(async () => (await page.title()) === before);

    // ---- the print style sheet: the named page sets the paper ----
    await page.emulateMedia({ media: 'print' });
    const printed = join(scratch, 'printed.pdf');
    writeFileSync(printed, await page.pdf({ preferCSSPageSize: true }));
    await page.emulateMedia({ media: 'screen' });
    // The style sheet gives Legal in whole millimetres (356 x 216 mm): within
    // a point or so of the 1008 x 612 pt of a Legal sheet, turned landscape.
    const [w, h] = pageSize(printed).split(' x ').map(Number);
    assert.ok(Math.abs(w - 1008) < 2 && Math.abs(h - 612) < 2, pageSize(printed));
    assert.match(pdftext(printed), /Tax Invoice/);

    // ---- Save PDF ----
    await page.getByRole('button', { name: 'Save PDF' }).click();
    const saved = page.getByRole('status').filter({ hasText: 'PDF saved to ' });
    await saved.waitFor();
    const legalFile = (await saved.textContent()).slice('PDF saved to '.length);
    assert.equal(basename(legalFile), `Invoice_${number.replaceAll('/', '-')}_ShreeTraders.pdf`);
    assert.equal(pageSize(legalFile), '1008 x 612');
    assert.equal(pages(legalFile), 1);
    // The core drew it (Cairo), with its faces embedded and the rupee sign.
    assert.match(pdfinfo(legalFile), /^Producer:\s+cairo/m);
    const text = pdftext(legalFile);
    for (const phrase of ['Tax Invoice', 'Page 1 of 1', 'Generated by KORVA ERP', '₹1,18,000.00', '₹18,000.00',
      'TAX SUMMARY BY HSN/SAC', '998311', 'One Lakh Eighteen Thousand Rupees Only', 'Shree Traders',
      'CUSTOMER / BUYER SIGNATURE'])
      assert.ok(text.includes(phrase), `${phrase}\n${text}`);
    const fonts = execFileSync('pdffonts', [legalFile], { encoding: 'utf8' }).split('\n').slice(2).filter(Boolean);
    assert.ok(fonts.length > 0 && fonts.every((f) => /Noto/.test(f) && /\syes\s+yes\s+(yes|no)\s+\d+\s+\d+\s*$/.test(f)), fonts.join('\n'));

    // A4 portrait: the same name is taken, so the file gets a number.
    await page.getByRole('combobox', { name: 'Paper Size' }).selectOption('A4');
    await page.getByRole('combobox', { name: 'Orientation' }).selectOption('portrait');
    await page.getByRole('button', { name: 'Save PDF' }).click();
    await page.getByText(/PDF saved to .* \(2\)\.pdf$/).waitFor();
    const a4File = legalFile.replace(/\.pdf$/, ' (2).pdf');
    assert.equal(pageSize(a4File), '595.28 x 841.89');
    const sizes = [['A5', 'portrait', '419.53 x 595.28'], ['LETTER', 'landscape', '792 x 612']];
    for (const [paper, orientation, expected] of sizes) {
      await page.getByRole('combobox', { name: 'Paper Size' }).selectOption(paper);
      await page.getByRole('combobox', { name: 'Orientation' }).selectOption(orientation);
      await nextSaveAnswer(korva, `${paper}.pdf`);
      await page.getByRole('button', { name: 'Save PDF' }).click();
      await page.getByText(new RegExp(`PDF saved to .*/${paper}\\.pdf$`)).waitFor();
      assert.equal(pageSize(join(korva.exportDir, `${paper}.pdf`)), expected);
    }

    // A cancelled dialog says nothing; a failed save offers to try again.
    await nextSaveAnswer(korva, 'cancel');
    await page.getByRole('button', { name: 'Save PDF' }).click();
    await page.getByText(/PDF saved to/).waitFor({ state: 'detached' });
    await nextSaveAnswer(korva, 'fail');
    await page.getByRole('button', { name: 'Save PDF' }).click();
    await page.getByText('Unable to save the file. Please try again.').waitFor();
    await page.getByRole('button', { name: 'Try Again' }).click();
    await page.getByText(/PDF saved to .* \(3\)\.pdf$/).waitFor();

    // ---- Escape leaves; the next document of the kind opens as left ----
    // It goes back to the sales screen as the user left it: on its list, not
    // on a new invoice.
    await page.keyboard.press('Escape');
    await page.getByRole('heading', { name: 'Print Center' }).waitFor({ state: 'detached' });
    await page.getByRole('heading', { name: 'Transactions › Sales' }).waitFor();
    assert.equal(await page.getByRole('combobox', { name: 'Customer' }).count(), 0);
    await printFromList(page, draftNumber);
    assert.equal(await page.getByRole('radio', { checked: true }).getByText('Modern Corporate').count(), 1);
    assert.equal(await page.getByRole('combobox', { name: 'Paper Size' }).inputValue(), 'LETTER');
    assert.equal(await page.getByRole('checkbox', { name: 'Narration' }).isChecked(), false);
    await sheet.getByText('DRAFT', { exact: true }).waitFor();
    await nextSaveAnswer(korva, 'draft.pdf');
    await page.getByRole('button', { name: 'Save PDF' }).click();
    await page.getByText(/PDF saved to .*draft\.pdf$/).waitFor();
    const draftText = execFileSync('pdftotext', ['-raw', join(korva.exportDir, 'draft.pdf'), '-'], { encoding: 'utf8' });
    assert.match(draftText, /DRAFT/);
    await page.getByRole('button', { name: '← Back' }).click();
    await page.getByRole('heading', { name: 'Transactions › Sales' }).waitFor();

    // ---- a payment prints in the voucher view ----
    await page.keyboard.press('F5');
    await page.getByRole('combobox', { name: 'Pay To Ledger' }).waitFor();
    await toVoucherList(page, 'Transactions › Payment');
    await printFromList(page, payment.voucher_number);
    await sheet.getByText('Payment Voucher').first().waitFor();
    await sheet.getByText('Office Rent').first().waitFor();
    await nextSaveAnswer(korva, 'payment.pdf');
    await page.getByRole('button', { name: 'Save PDF' }).click();
    await page.getByText(/PDF saved to .*payment\.pdf$/).waitFor();
    const paymentText = pdftext(join(korva.exportDir, 'payment.pdf'));
    assert.ok(paymentText.includes('Amount in Words: Twenty Five Thousand Rupees Only'), paymentText);

    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    rmSync(scratch, { recursive: true, force: true });
    await korva.stop();
  }
});

test('the Print Template screen saves the company\'s print settings, or shows the refusal', async () => {
  const korva = await startKorva();
  try {
    const { companyId } = await books(korva);
    const { page, problems, context } = await openShell(browser, korva);

    // ---- Print Template: load, edit, save; an emptied field is null ----
    await openQuickFind(page);
    await page.keyboard.type('Print Template');
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: 'Print & Documents › Invoice Templates' }).waitFor();
    await page.getByRole('checkbox', { name: 'Show bank details on printed invoices' }).check();
    await page.getByLabel('Bank Name').fill('State Bank of India');
    await page.getByLabel('Account Number').fill('00112233');
    await page.getByLabel('Footer Note').fill('Thank you');
    await page.getByLabel('Jurisdiction City').fill('Pune');
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByText('Saved.', { exact: true }).waitFor();
    let stored = await ok(korva, 'get_print_template_settings', { companyId });
    assert.equal(stored.bank_name, 'State Bank of India');
    assert.equal(stored.show_bank_details, true);
    await page.getByLabel('Bank Name').fill('');
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByText('Saved.', { exact: true }).waitFor();
    stored = await ok(korva, 'get_print_template_settings', { companyId });
    assert.equal(stored.bank_name, null);
    assert.equal(stored.bank_account_number, '00112233');

    // ---- a user without COMPANY_SETTINGS EDIT sees the refusal ----
    const user = await ok(korva, 'create_user', {
      fullName: 'Ravi Kumar', email: 'ravi@example.in', phone: '9123456780', role: 'SALES_USER', password: 'sales1234', designation: null,
    });
    await ok(korva, 'grant_company_access', { companyId, userId: user.id, roleId: 'SALES_USER' });
    await page.getByRole('button', { name: 'Asha Rao' }).click();
    await page.getByRole('menuitem', { name: 'Logout' }).click();
    await login(page, 'ravi@example.in', 'sales1234');
    await page.getByText('Business overview for This Month').waitFor();
    const refusal = await korva.call('set_print_template_settings', { companyId, input: stored });
    assert.equal(refusal.status, 400);
    await openQuickFind(page);
    await page.keyboard.type('Print Template');
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: 'Print & Documents › Invoice Templates' }).waitFor();
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    // The core's refusal, as the screen puts it in words.
    assert.equal(refusal.body, 'You do not have permission to EDIT COMPANY_SETTINGS.');
    await page.getByText('You cannot change company settings in this company', { exact: true }).first().waitFor();
    assert.equal(await page.getByText('Saved.', { exact: true }).count(), 0);

    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});

async function openScreenByName(page, name) {
  await openQuickFind(page);
  await page.keyboard.type(name);
  await page.keyboard.press('Enter');
}

test('the "Print & PDF" defaults and the image choosers', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva);
    const { page, problems, context } = await openShell(browser, korva);

    // ---- Print & PDF: the defaults the print centre opens with ----
    await openScreenByName(page, 'Print Settings');
    await page.getByText('These are the defaults Print Center opens with — you can still change them per document.').waitFor();
    await page.getByLabel('Default Paper').selectOption('A5');
    await page.getByLabel('Default Orientation').selectOption('landscape');
    await page.getByRole('checkbox', { name: 'Show Terms & Conditions by default' }).uncheck();
    const stored = () => page.evaluate((id) => localStorage.getItem(`korva.print-preferences.v1.${id}`), company.id);
    assert.equal(await stored(), null);
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByText('Saved successfully.').waitFor();
    const prefs = JSON.parse(await stored());
    assert.deepEqual([prefs.paperSize, prefs.orientation, prefs.hideTerms, prefs.hideBank], ['A5', 'landscape', true, false]);
    // Any change takes the message away until the next save.
    await page.getByRole('checkbox', { name: 'Show Narration by default' }).uncheck();
    await page.getByText('Saved successfully.').waitFor({ state: 'detached' });

    // ---- Print Template: the image choosers ----
    await openScreenByName(page, 'Print Template');
    await page.getByRole('heading', { name: 'Print & Documents › Invoice Templates' }).waitFor();
    const stamp = page.getByLabel('Company Stamp / Seal file');
    const png = Buffer.alloc(750_001);
    png.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    await stamp.setInputFiles({ name: 'stamp.png', mimeType: 'image/png', buffer: png });
    await page.getByText('Image must be 750 KB or smaller.').waitFor();
    await stamp.setInputFiles({ name: 'stamp.gif', mimeType: 'image/gif', buffer: Buffer.from('GIF89a') });
    await page.getByText('Use PNG, JPEG, or WebP.').waitFor();
    await stamp.setInputFiles(join(import.meta.dirname, 'fixtures', 'tiny.png'));
    await page.getByRole('img', { name: 'Company Stamp / Seal' }).waitFor();
    await page.getByText('Use PNG, JPEG, or WebP.').waitFor({ state: 'detached' });
    // The Default Paper chosen above is what this screen shows too.
    assert.equal(await page.getByLabel('Default Paper Size').inputValue(), 'A5');

    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});
