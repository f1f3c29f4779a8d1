// The purchase invoice and the credit and debit note screens against a real
// korva, as a bookkeeper works: a supplier's invoice keyed and posted by
// keyboard, then edited; a credit note and a debit note each posted by
// keyboard with the form left open for the next, then reopened from the list
// and edited. The totals the screens preview are compared with what the core
// posted.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { TODAY, focused, ok, pick, retype, row } from './support/flows.mjs';
import { installation, openShell } from './shell.setup.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// Paise of the preview's grand total, as shown.
async function shownTotal(page) {
  const text = await page.getByLabel('Totals').getByText(/^Grand Total/).innerText();
  return Math.round(Number(text.replace(/[^0-9.-]/g, '')) * 100);
}

// Escape closes an open picker list first, then leaves the clean form.
async function leaveForm(page, heading) {
  const list = page.getByRole('heading', { name: heading });
  for (let i = 0; i < 3 && !(await list.isVisible()); i += 1) {
    await page.keyboard.press('Escape');
    await list.waitFor({ timeout: 1000 }).catch(() => undefined);
  }
  await list.waitFor();
}

async function masters(korva, companyId) {
  const groups = await ok(korva, 'list_account_groups', { companyId });
  const group = (name) => groups.find((g) => g.name === name).id;
  const party = (name, party_type, groupName, state) =>
    ok(korva, 'create_ledger', { companyId, input: { name, group_id: group(groupName), party_type, state, opening_balance_paise: 0, opening_balance_type: 'DEBIT', gst_registered: false } });
  await party('Karnataka Steel', 'SUPPLIER', 'Sundry Creditors', 'Karnataka');
  await party('Mehta Stores', 'CUSTOMER', 'Sundry Debtors', 'Maharashtra');
  const [unit] = await ok(korva, 'list_units_of_measure', { companyId });
  await ok(korva, 'create_item', { companyId, input: { name: 'Steel Widget', hsn_sac: '7318', gst_rate_type: 'TAXABLE', gst_rate_basis_points: 1800, unit_id: unit.id } });
}

test('a purchase invoice by keyboard and its edit; a credit and a debit note by keyboard, their checks and edits', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva);
    const companyId = company.id;
    await masters(korva, companyId);
    const { page, problems } = await openShell(browser, korva, { beforeGoto: (s) => s.context.clock.setFixedTime(TODAY) });
    page.on('dialog', (dialog) => void dialog.accept());

    // ---- the purchase invoice: F9 opens it at the supplier ----
    await page.keyboard.press('F9');
    const supplier = page.getByRole('combobox', { name: 'Supplier' });
    await focused(supplier);
    const item = page.getByRole('combobox', { name: 'Item 1' });
    await pick(page, 'karna', item);
    // The supplier's state becomes the place of supply; the company has none, so the core books IGST.
    await page.getByText('Place of Supply: Karnataka').waitFor();
    await page.getByText('Interstate — Input IGST applies').waitFor();
    // F9 on the open form opens nothing over it.
    await page.keyboard.press('F9');
    assert.equal(await supplier.inputValue(), 'Karnataka Steel');
    await pick(page, 'steel', page.getByLabel('Quantity 1'));
    await retype(page, '2');
    await page.keyboard.press('Enter');
    await focused(page.getByLabel('Rate 1'));
    await retype(page, '100');
    await page.getByLabel('Totals').getByText('IGST ₹36.00', { exact: true }).waitFor();

    // Without the supplier's number the post is refused, and the number takes the focus.
    await page.keyboard.press('Control+Enter');
    await page.getByText("Enter the supplier's invoice number.").waitFor();
    const supplierNumber = page.getByLabel('Supplier Inv No *');
    await focused(supplierNumber);
    await page.keyboard.type('KS-101');
    const previewed = await shownTotal(page);
    await page.keyboard.press('Control+Enter');
    await page.getByText('Purchase Voucher PUR/25-26/00001 saved').waitFor();
    // The next invoice starts at the supplier's number, cleared.
    await focused(supplierNumber);
    assert.equal(await supplierNumber.inputValue(), '');
    let [purchase] = await ok(korva, 'list_purchase_invoices', { companyId });
    assert.deepEqual(
      [purchase.voucher_number, purchase.supplier_invoice_number, purchase.taxable_paise, purchase.gst_paise, purchase.grand_total_paise],
      ['PUR/25-26/00001', 'KS-101', 20000, 3600, previewed],
    );

    // Reopen it from the list and buy three instead of two.
    await leaveForm(page, 'Transactions › Purchase');
    await row(page, 'PUR/25-26/00001').getByRole('button', { name: 'Edit' }).click();
    await page.getByText('Editing Posted Voucher — PUR/25-26/00001').waitFor();
    assert.equal(await supplier.inputValue(), 'Karnataka Steel');
    assert.equal(await supplierNumber.inputValue(), 'KS-101');
    await page.getByLabel('Quantity 1').fill('3');
    await page.getByLabel('Totals').getByText('Grand Total ₹354.00', { exact: true }).waitFor();
    await page.getByRole('button', { name: 'Update / Save Changes' }).click();
    await page.getByText('Purchase Voucher PUR/25-26/00001 updated').waitFor();
    [purchase] = await ok(korva, 'list_purchase_invoices', { companyId });
    assert.equal(purchase.grand_total_paise, 35400);

    // The posted voucher opens in the print centre from its view; Escape comes back.
    await row(page, 'PUR/25-26/00001').getByRole('button', { name: 'View' }).click();
    await page.getByRole('region', { name: 'Voucher PUR/25-26/00001' }).getByRole('button', { name: 'Print' }).click();
    await page.getByRole('heading', { name: 'Print Center' }).waitFor();
    await page.locator('.print-sheet').getByText('PUR/25-26/00001').first().waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('heading', { name: 'Print Center' }).waitFor({ state: 'detached' });

    // ---- notes: one screen, the wording and the party of each type ----
    for (const note of [
      // A credit note is owed to the rupee, as an invoice; a debit note is exact.
      { type: 'CREDIT_NOTE', key: 'Control+Shift+C', title: 'Credit Note', party: 'Customer', search: 'mehta', prefix: 'CRN',
        roundOff: '-₹0.39', one: [10000, '₹100.00'], two: '₹201.00' },
      { type: 'DEBIT_NOTE', key: 'Control+Shift+D', title: 'Debit Note', party: 'Supplier', search: 'karna', prefix: 'DBN',
        roundOff: '₹0.00', one: [10039, '₹100.39'], two: '₹200.79' },
    ]) {
      await page.keyboard.press(note.key);
      const party = page.getByRole('combobox', { name: note.party });
      await focused(party);
      await pick(page, note.search, item);
      await pick(page, 'steel', page.getByLabel('Quantity 1'));

      // The three line checks at once, each beside its cell; the first takes
      // the focus, and a corrected cell loses its error.
      await retype(page, 'x');
      await page.keyboard.press('Enter');
      await retype(page, '1.005');
      await page.keyboard.press('Enter');
      await focused(page.getByLabel('Discount 1'));
      await retype(page, '101');
      await page.keyboard.press('Control+Enter');
      const lineErrors = [
        ['Item 1 requires a valid quantity.', 'Quantity 1', '1'],
        ['Item 1 rate must be a valid amount, e.g. 1,25,000 or 1250.50', 'Rate 1', '85.08'],
        ['Item 1 discount must be between 0 and 100%.', 'Discount 1', '0'],
      ];
      for (const [message] of lineErrors) await page.getByText(message, { exact: true }).waitFor();
      await focused(page.getByLabel('Quantity 1'));
      for (const [message, field, fix] of lineErrors) {
        await page.getByLabel(field).fill(fix);
        await page.getByText(message, { exact: true }).waitFor({ state: 'detached' });
      }

      // The screen's own shortcut leaves the form as it is.
      await page.keyboard.press(note.key);
      assert.equal(await page.getByLabel('Rate 1').inputValue(), '85.08');

      // 85.08 with 18% IGST is 100.39.
      const totals = page.getByLabel('Totals');
      for (const text of ['Taxable ₹85.08', 'IGST ₹15.31', `Round Off ${note.roundOff}`, `Grand Total ${note.one[1]}`]) await totals.getByText(text, { exact: true }).waitFor();
      await page.keyboard.press('Control+Enter');
      await page.getByText(`${note.title} ${note.prefix}/25-26/00001 saved`).waitFor();
      // The form stays open for the next note, at its party.
      await focused(party);
      assert.equal(await party.inputValue(), '');
      await page.getByRole('button', { name: 'Accept / Post' }).waitFor();
      let [posted] = await ok(korva, 'list_notes', { companyId, voucherType: note.type });
      assert.deepEqual([posted.voucher_number, posted.total_paise], [`${note.prefix}/25-26/00001`, note.one[0]]);

      // Reopen from the list, take two, and update.
      await leaveForm(page, `Transactions › ${note.title}`);
      await row(page, `${note.prefix}/25-26/00001`).getByRole('button', { name: 'Edit' }).click();
      await page.getByText(`Editing Posted Voucher — ${note.prefix}/25-26/00001`).waitFor();
      assert.equal(await party.inputValue(), note.search === 'mehta' ? 'Mehta Stores' : 'Karnataka Steel');
      await page.getByLabel('Quantity 1').fill('2');
      await totals.getByText(`Grand Total ${note.two}`, { exact: true }).waitFor();
      const shown = await shownTotal(page);
      await page.getByRole('button', { name: 'Update / Save Changes' }).click();
      await page.getByText(`${note.title} ${note.prefix}/25-26/00001 updated`).waitFor();
      [posted] = await ok(korva, 'list_notes', { companyId, voucherType: note.type });
      assert.equal(posted.total_paise, shown);

      // An opened note counts as changed: Escape asks. Discarding ends the
      // edit, so "+ New" starts a new note.
      await row(page, `${note.prefix}/25-26/00001`).getByRole('button', { name: 'Edit' }).click();
      await page.getByText(`Editing Posted Voucher — ${note.prefix}/25-26/00001`).waitFor();
      await page.getByLabel('Narration').focus();
      await page.keyboard.press('Escape');
      await page.getByText(`This ${note.title.toLowerCase()} has unsaved changes.`).waitFor();
      await page.getByRole('button', { name: 'Discard Changes' }).click();
      await page.getByRole('button', { name: `+ New ${note.title}` }).click();
      await focused(party);
      assert.equal(await page.getByText('Editing Posted Voucher').count(), 0);
      await page.getByRole('button', { name: 'Accept / Post' }).waitFor();
      await leaveForm(page, `Transactions › ${note.title}`);
    }

    assert.deepEqual(problems, []);
  } finally {
    await korva.stop();
  }
});
