// Shared books of the reports screen's browser tests, made through the core's
// own commands: a customer M/s Acme Traders who has paid ₹1,500.00 more than
// the one invoice (a credit balance), a supplier with a GSTIN, a stock item
// bought and sold, and ten rent payments of ₹1,250.00.
import assert from 'node:assert/strict';
import { installation, openShell } from './shell.setup.mjs';
import { TODAY } from './support/flows.mjs';

export async function ok(korva, name, args) {
  const reply = await korva.call(name, args);
  assert.equal(reply.status, 200, `${name}: ${JSON.stringify(reply.body)}`);
  return reply.body;
}

export const RENT_PAYMENTS = 10;

export async function reportBooks(korva) {
  const { company } = await installation(korva);
  const companyId = company.id;
  const [year] = await ok(korva, 'list_financial_years', { companyId });
  const groups = await ok(korva, 'list_account_groups', { companyId });
  const group = (name) => groups.find((g) => g.name === name).id;
  const ledger = (name, groupName, extra = {}) =>
    ok(korva, 'create_ledger', {
      companyId,
      input: { name, group_id: group(groupName), party_type: 'NONE', opening_balance_paise: 0, opening_balance_type: 'DEBIT', gst_registered: false, ...extra },
    });
  const acme = await ledger('M/s Acme Traders', 'Sundry Debtors', { party_type: 'CUSTOMER', city: 'Pune', state: 'Maharashtra' });
  const ravi = await ledger('Ravi Steel', 'Sundry Creditors', { party_type: 'SUPPLIER', gst_registered: true, gstin: '27AAACR5055K1Z5', state: 'Maharashtra' });
  const bank = await ledger('HDFC Bank', 'Bank Accounts');
  const rent = await ledger('Office Rent', 'Indirect Expenses');
  const [unit] = await ok(korva, 'list_units_of_measure', { companyId });
  const rod = await ok(korva, 'create_item', {
    companyId,
    input: { name: 'Steel Rod', hsn_sac: '7214', unit_id: unit.id, gst_rate_type: 'TAXABLE', gst_rate_basis_points: 1800, track_inventory: true,
      opening_qty_milli: 10000, opening_rate_paise: 40000 },
  });
  const purchase = await ok(korva, 'create_purchase_invoice', {
    companyId,
    input: {
      financial_year_id: year.id, voucher_date: '2025-06-02', supplier_ledger_id: ravi.id, place_of_supply: 'Maharashtra',
      supplier_invoice_number: 'RS-101', supplier_invoice_date: '2025-06-02', status: 'POSTED',
      lines: [{ item_id: rod.id, quantity_scaled: 2000, rate_paise: 50000 }],
    },
  });
  const sale = await ok(korva, 'create_sales_invoice', {
    companyId,
    voucherNumberOverride: null,
    input: {
      financial_year_id: year.id, voucher_date: '2025-06-04', customer_ledger_id: acme.id, place_of_supply: 'Maharashtra', status: 'POSTED',
      lines: [{ item_id: rod.id, quantity_scaled: 1500, rate_paise: 100000 }],
    },
  });
  const saleTotal = sale.grand_total_paise;
  // The customer pays ₹1,500.00 more than the invoice: a credit balance.
  const receipt = await ok(korva, 'create_simple_voucher', {
    companyId,
    input: {
      voucher_type: 'RECEIPT', financial_year_id: year.id, voucher_date: '2025-06-05', narration: 'Advance',
      entries: [{ ledger_id: bank.id, debit_paise: saleTotal + 150_000, credit_paise: 0 }, { ledger_id: acme.id, debit_paise: 0, credit_paise: saleTotal + 150_000 }],
    },
  });
  const payments = [];
  for (let i = 1; i <= RENT_PAYMENTS; i++) {
    payments.push(await ok(korva, 'create_simple_voucher', {
      companyId,
      input: {
        voucher_type: 'PAYMENT', financial_year_id: year.id, voucher_date: `2025-06-${String(5 + i).padStart(2, '0')}`, narration: `Rent ${i}`,
        entries: [{ ledger_id: rent.id, debit_paise: 125_000, credit_paise: 0 }, { ledger_id: bank.id, debit_paise: 0, credit_paise: 125_000 }],
      },
    }));
  }
  return { company, companyId, year, acme, ravi, bank, rent, rod, purchase, sale, receipt, payments };
}

// The shell on the company's dashboard, the clock at the test day, the print
// dialog replaced by a recorder of the title it was opened under.
export async function openReportsShell(browser, korva) {
  return openShell(browser, korva, {
    beforeGoto: async ({ context, page }) => {
      await context.clock.setFixedTime(TODAY);
      await page.addInitScript(() => {
        window.__printTitles = [];
        window.print = () => window.__printTitles.push(document.title);
      });
    },
  });
}

export async function openReport(page, title) {
  await page.keyboard.press('Control+K');
  await page.waitForFunction(() => document.activeElement?.getAttribute('placeholder') === 'Search screens, reports, tools…');
  await page.keyboard.type(title);
  await page.keyboard.press('Enter');
  await page.locator('.reports-header h1', { hasText: title }).waitFor();
}

export async function nextSaveAnswer(korva, answer) {
  const res = await fetch(`${korva.origin}/__korva/test/dialog`, {
    method: 'POST',
    headers: { 'X-Korva-Token': korva.token, 'Content-Type': 'application/json' },
    body: JSON.stringify({ answer }),
  });
  assert.equal(res.status, 200);
}
