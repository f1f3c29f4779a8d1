import { describe, expect, it } from 'vitest';
import { itemGstRate, newInvoiceForm, type InvoiceFormState } from '../invoice/invoiceForm';
import { invoiceTotalsPreview, isInterState, newInvoiceLine } from '../kit/linePreview';
import { buildPurchaseInput, placeOfSupplyFallback, purchaseFieldErrors, purchaseFormFromVoucher, resolvedPlaceOfSupply } from './purchaseInvoice';

const ready = (over: Partial<InvoiceFormState> = {}): InvoiceFormState => ({
  ...newInvoiceForm({ date: '2025-06-15', companyState: 'Maharashtra', numberingMode: 'AUTO' }),
  partyId: 'sup',
  reference: 'INV-7',
  lines: [{ ...newInvoiceLine(), item_id: 'i1', qty: '2', rate: '100' }],
  ...over,
});

describe('the place of supply a purchase is booked to', () => {
  it.each([
    ['the form', 'Goa', 'Karnataka', 'Maharashtra', 'Goa', "Karnataka (the supplier's state)"],
    ["the supplier's state", '', 'Karnataka', 'Maharashtra', 'Karnataka', "Karnataka (the supplier's state)"],
    ["the company's state", ' ', '', 'Maharashtra', 'Maharashtra', "Maharashtra (the company's state)"],
    ['nothing', '', '', '', '', null],
  ])('falls back to %s', (_, form, supplier, company, expected, blank) => {
    expect(resolvedPlaceOfSupply({ placeOfSupply: form }, { state: supplier }, company)).toBe(expected);
    const fallback = placeOfSupplyFallback({ state: supplier }, company);
    expect(fallback && `${fallback.place} (${fallback.from})`).toBe(blank);
  });
});

describe('the purchase invoice checks, each beside its field', () => {
  it.each<[string, Partial<InvoiceFormState>, string, Record<string, string>]>([
    [
      'everything missing at once',
      { partyId: '', reference: '   ', numberingMode: 'MANUAL', manualNumber: ' ', lines: [newInvoiceLine()] },
      '',
      {
        party: 'Select a supplier.',
        place: 'Place of Supply is required.',
        reference: "Enter the supplier's invoice number.",
        number: 'Enter a purchase voucher number, or switch to Automatic.',
        'item-0': 'Add at least one item line.',
      },
    ],
    ['a quantity that is not a number', { lines: [newInvoiceLine(), { ...newInvoiceLine(), item_id: 'i1', qty: 'two' }] }, 'Goa', { 'qty-1': 'Item 1 requires a valid quantity.' }],
    ['a discount of 100.5', { lines: [{ ...newInvoiceLine(), item_id: 'i1', discount: '100.5' }] }, 'Goa', { 'discount-0': 'Item 1 discount must be between 0 and 100%.' }],
    ['a blank discount and a lakh rate', { lines: [{ ...newInvoiceLine(), item_id: 'i1', discount: '', rate: '1,25,000.50' }] }, 'Goa', {}],
  ])('%s', (_, form, place, errors) => {
    expect(purchaseFieldErrors(ready(form), place)).toEqual(errors);
  });
});

describe('the purchase input', () => {
  it("sends the supplier's number as typed, the resolved place, the discount in paise and a bad freight as -1", () => {
    const form = ready({
      reference: ' INV-7 ',
      placeOfSupply: '',
      lines: [{ ...newInvoiceLine(), item_id: 'i1', qty: '1', rate: '100', discount: '10' }, newInvoiceLine()],
      freight: { amount: '1.234', ledgerId: 'fr', taxable: true, gstRateBasisPoints: 1800, sacCode: '9965' },
    });
    expect(buildPurchaseInput(form, '2025-06-10', 'Karnataka', 'fy', 'DRAFT')).toEqual({
      financial_year_id: 'fy',
      voucher_date: '2025-06-15',
      supplier_ledger_id: 'sup',
      place_of_supply: 'Karnataka',
      supplier_invoice_number: ' INV-7 ',
      supplier_invoice_date: '2025-06-10',
      freight: { amount_paise: -1, ledger_id: 'fr', taxable: true, gst_rate_basis_points: 1800, sac_code: '9965' },
      narration: null,
      status: 'DRAFT',
      lines: [{ item_id: 'i1', quantity_scaled: 1000, rate_paise: 10000, discount_paise: 1000, rate_is_inclusive: false }],
    });
  });

  it('previews a 10% discount on one 18% unit at 100.00 in one state as 90.00 + 8.10 + 8.10', () => {
    const lines = [{ ...newInvoiceLine(), item_id: 'i1', qty: '1', rate: '100', discount: '10' }];
    const p = invoiceTotalsPreview(lines, () => itemGstRate({ gst_rate_type: 'TAXABLE', gst_rate_basis_points: 1800 }), ready().freight, isInterState('Maharashtra', 'maharashtra '));
    expect([p.taxablePaise, p.cgstPaise, p.sgstPaise, p.igstPaise]).toEqual([9000, 810, 810, 0]);
  });
});

describe('a posted purchase opened to edit', () => {
  const entry = (ledger_id: string, line_order: number, debit_paise: number, credit_paise: number) => ({ ledger_id, line_order, debit_paise, credit_paise });

  it('takes the supplier from the last credit, after a round-off credit, whatever order the entries come in', () => {
    const voucher = {
      voucher_date: '2025-06-15',
      place_of_supply: null,
      reference_number: 'INV-7',
      narration: null,
      entries: [entry('sup', 4, 0, 11800), entry('purchase', 1, 10040, 0), entry('roundoff', 3, 0, 40), entry('itc', 2, 1800, 0)],
      inventory_lines: [],
    } as never;
    const form = purchaseFormFromVoucher(voucher, null, 'Maharashtra');
    expect([form.partyId, form.placeOfSupply, form.placeSelectShown, form.reference, form.lines.length]).toEqual(['sup', 'Maharashtra', true, 'INV-7', 1]);
  });
});
