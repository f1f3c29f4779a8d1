import { describe, expect, it } from 'vitest';
import { emptyFreight, newInvoiceLine } from '../kit/linePreview';
import { freightFieldErrors, freightFromStored, freightToInput, isInvoiceDirty, linesFromVoucher, linesToInput, newInvoiceForm, type InvoiceFormState } from './invoiceForm';
import { buildSalesInput, salesFieldErrors, type SalesCheckContext } from './salesInvoice';

const ready = (over: Partial<InvoiceFormState> = {}): InvoiceFormState => ({
  ...newInvoiceForm({ date: '2025-06-15', companyState: 'Maharashtra', numberingMode: 'AUTO' }),
  partyId: 'cust',
  lines: [{ ...newInvoiceLine(), item_id: 'i1', qty: '2', rate: '100' }],
  ...over,
});
const ctx = (over: Partial<SalesCheckContext> = {}): SalesCheckContext => ({ status: 'POSTED', advanceLimitPaise: 50000, grandTotalPaise: 23600, ...over });

describe('the sales invoice checks, each beside its field', () => {
  it('shows every problem at once, the lines by position and numbered among the lines with an item', () => {
    const errors = salesFieldErrors(
      ready({
        partyId: '',
        placeOfSupply: ' ',
        numberingMode: 'MANUAL',
        manualNumber: '  ',
        advance: 'x',
        freight: { ...ready().freight, amount: '1,2,3' },
        lines: [{ ...newInvoiceLine(), item_id: 'i1', rate: 'abc' }, newInvoiceLine(), { ...newInvoiceLine(), item_id: 'i2', qty: '1.2345', discount: '150' }],
      }),
      ctx(),
    );
    expect(errors).toEqual({
      party: 'Select a customer.',
      place: 'Place of Supply is required.',
      number: 'Enter an invoice number, or switch to Automatic.',
      freight: 'Freight amount must be a valid amount, e.g. 1,25,000 or 1250.50',
      'rate-0': 'Item 1 rate must be a valid amount, e.g. 1,25,000 or 1250.50',
      'qty-2': 'Item 2 requires a valid quantity.',
      'discount-2': 'Item 2 discount must be between 0 and 100%.',
    });
  });

  it.each<[string, Partial<InvoiceFormState>, Partial<SalesCheckContext>, Record<string, string>]>([
    ['an advance that is no amount', { advance: '1.234' }, {}, { advance: 'Advance Applied must be a valid amount, e.g. 1,25,000 or 1250.50' }],
    ['an advance on a draft', { advance: '1' }, { status: 'DRAFT' }, { advance: 'Advance can only be applied when posting the invoice, not saving a draft.' }],
    ['an advance above what is available', { advance: '501' }, {}, { advance: "Advance Applied cannot exceed this customer's available advance." }],
    ['an advance above the total', { advance: '237' }, {}, { advance: "Advance Applied cannot exceed the invoice's grand total." }],
    ['no item line', { lines: [newInvoiceLine()] }, {}, { 'item-0': 'Add at least one item line.' }],
    ['amounts grouped the Indian and the western way', { advance: '1,00.00', lines: [{ ...newInvoiceLine(), item_id: 'i1', rate: '1,25,000' }, { ...newInvoiceLine(), item_id: 'i2', rate: '5,00,000.50' }, { ...newInvoiceLine(), item_id: 'i3', rate: '125,000' }] }, { grandTotalPaise: 1e12 }, { advance: 'Advance Applied must be a valid amount, e.g. 1,25,000 or 1250.50' }],
    ['an unknown available advance (not judged)', { advance: '200' }, { advanceLimitPaise: null }, {}],
    ['a blank advance and discount', { advance: ' ', lines: [{ ...newInvoiceLine(), item_id: 'i1', discount: '' }] }, {}, {}],
  ])('%s', (_, form, context, errors) => {
    expect(salesFieldErrors(ready(form), ctx(context))).toEqual(errors);
  });
});

describe('the input sent', () => {
  it('sends the lines with an item, the discount in paise, blank texts as null and a bad freight as -1', () => {
    const form = ready({
      reference: '',
      narration: 'Thanks',
      lines: [{ ...newInvoiceLine(), item_id: 'i1', qty: '3', rate: '33.33', discount: '10' }, newInvoiceLine()],
      freight: { amount: 'abc', ledgerId: '', taxable: false, gstRateBasisPoints: 1800, sacCode: '9965' },
      details: { ...ready().details, payment_terms: 'Net 30' },
    });
    expect(buildSalesInput(form, 'fy', 'POSTED')).toMatchObject({
      financial_year_id: 'fy',
      customer_ledger_id: 'cust',
      place_of_supply: 'Maharashtra',
      reference_number: null,
      payment_terms: 'Net 30',
      destination: null,
      narration: 'Thanks',
      advance_applied_paise: 0,
      freight: { amount_paise: -1, ledger_id: null, taxable: false, gst_rate_basis_points: null, sac_code: '9965' },
      lines: [{ item_id: 'i1', quantity_scaled: 3000, rate_paise: 3333, discount_paise: 1000, rate_is_inclusive: false }],
    });
  });

  it("sends the freight's SAC trimmed, a blank one as null for the core's default, and reads a stored one back", () => {
    const sent = (sacCode: string) => freightToInput({ ...emptyFreight, amount: '100', ledgerId: 'f', sacCode }).sac_code;
    expect([sent(' 996511 '), sent('  '), sent('9965')]).toEqual(['996511', null, '9965']);
    expect(freightFromStored({ amount_paise: 10000, ledger_id: 'f', taxable: false, sac_code: '996791' }).sacCode).toBe('996791');
    expect(freightFromStored(null).sacCode).toBe('9965');
  });

  it('turns a stored discount back into the percent it was sent as', () => {
    const stored = { inventory_lines: [{ item_id: 'i1', quantity_scaled: 1000, rate_paise: 10000, discount_paise: 333, rate_is_inclusive: true }] } as never;
    const [line] = linesFromVoucher(stored);
    expect([line.qty, line.rate, line.discount, line.rateIsInclusive]).toEqual(['1', '100.00', '3.33', true]);
    expect(linesToInput([line])[0].discount_paise).toBe(333);
  });

  // The freight no longer carries over to the next invoice, so a typed
  // freight is the user's typing like any other.
  it('is dirty on typing (freight too), not on the date or advance', () => {
    const clean = newInvoiceForm({ date: '2025-06-15', companyState: 'Goa', numberingMode: 'AUTO' });
    expect([
      isInvoiceDirty(clean, 'Goa'),
      isInvoiceDirty({ ...clean, date: '2025-07-01', advance: '5', freight: { ...clean.freight, amount: '' } }, 'Goa'),
      isInvoiceDirty({ ...clean, freight: { ...clean.freight, amount: '10' } }, 'Goa'),
      isInvoiceDirty({ ...clean, placeOfSupply: 'Kerala' }, 'Goa'),
      isInvoiceDirty({ ...clean, lines: [{ ...newInvoiceLine(), qty: '2' }] }, 'Goa'),
    ]).toEqual([false, false, true, true, true]);
  });

  // A new invoice kept the last one's freight and booked it again; an
  // emptied freight amount was refused as invalid.
  it('starts without freight, and takes an emptied freight amount as none', () => {
    const fresh = newInvoiceForm({ date: '2025-06-15', companyState: 'Goa', numberingMode: 'AUTO' });
    expect([fresh.freight.amount, fresh.freight.ledgerId, fresh.freightOpen]).toEqual(['0', '', false]);
    const emptied = { ...fresh.freight, amount: '  ' };
    expect([freightFieldErrors(emptied), freightToInput(emptied).amount_paise]).toEqual([{}, 0]);
    expect(freightFieldErrors({ ...fresh.freight, amount: '2,5' })).toEqual({ freight: 'Freight amount must be a valid amount, e.g. 1,25,000 or 1250.50' });
    expect(freightToInput({ ...fresh.freight, amount: '2,500' }).amount_paise).toBe(250000);
  });
});
