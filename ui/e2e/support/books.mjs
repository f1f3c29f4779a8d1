// Books made through the core's own commands, for the tests whose subject
// comes after the bookkeeping: a customer, an HSN-coded item, and sales
// invoices of one line posted (or kept as drafts) for them.
import { ok } from './flows.mjs';

// `customer` and `item` add to or replace the defaults: an unregistered
// "Shree Traders" in the Sundry Debtors, and 1 unit of 18 % goods "Steel Rods"
// (HSN 7214). Returns the year, the ledger, the item and `invoice`, which
// posts one invoice of 1 unit at `ratePaise` (₹1,00,000.00 by default) on
// `date` (10 June 2025 by default).
export async function salesBooks(korva, companyId, { customer = {}, item = {} } = {}) {
  const [year] = await ok(korva, 'list_financial_years', { companyId });
  const groups = await ok(korva, 'list_account_groups', { companyId });
  const party = await ok(korva, 'create_ledger', {
    companyId,
    input: {
      name: 'Shree Traders', group_id: groups.find((g) => g.name === 'Sundry Debtors').id, party_type: 'CUSTOMER',
      opening_balance_paise: 0, opening_balance_type: 'DEBIT', gst_registered: false, ...customer,
    },
  });
  const [unit] = await ok(korva, 'list_units_of_measure', { companyId });
  const goods = await ok(korva, 'create_item', {
    companyId,
    input: { name: 'Steel Rods', hsn_sac: '7214', unit_id: unit.id, gst_rate_type: 'TAXABLE', gst_rate_basis_points: 1800, item_type: 'GOODS', ...item },
  });
  const invoice = ({ status = 'POSTED', ratePaise = 10_000_000, date = '2025-06-10' } = {}) =>
    ok(korva, 'create_sales_invoice', {
      companyId,
      voucherNumberOverride: null,
      input: {
        financial_year_id: year.id, voucher_date: date, customer_ledger_id: party.id, place_of_supply: 'Maharashtra', status,
        lines: [{ item_id: goods.id, quantity_scaled: 1000, rate_paise: ratePaise }],
      },
    });
  return { year, customer: party, item: goods, invoice };
}

// A customer registered in Maharashtra, so an invoice passes every e-Invoice check.
export const REGISTERED_CUSTOMER = { name: 'Ravi Traders', gst_registered: true, gstin: '27AAACR5055K1Z5', state: 'Maharashtra' };
