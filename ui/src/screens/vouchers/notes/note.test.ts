import { describe, expect, it } from 'vitest';
import { itemGstRate, linesToInput, newInvoiceForm, type InvoiceFormState } from '../invoice/invoiceForm';
import { emptyFreight, invoiceTotalsPreview, isInterState, newInvoiceLine } from '../kit/linePreview';
import { buildNoteInput, noteFieldErrors, noteTotals, isNoteDirty, noteFormFromVoucher } from './note';

const ready = (over: Partial<InvoiceFormState> = {}): InvoiceFormState => ({
  ...newInvoiceForm({ date: '2026-06-15', companyState: 'Maharashtra', numberingMode: 'AUTO' }),
  partyId: 'party',
  lines: [{ ...newInvoiceLine(), item_id: 'i1', qty: '2', rate: '100' }],
  ...over,
});
const line = (over: Partial<ReturnType<typeof newInvoiceLine>>) => ({ ...newInvoiceLine(), item_id: 'i1', ...over });

describe('the note checks, each beside its field', () => {
  it.each<[string, Partial<InvoiceFormState>, Record<string, string>]>([
    ['no party, place or line at once', { partyId: '', placeOfSupply: ' ', lines: [newInvoiceLine()] }, { party: 'Select a customer.', place: 'Place of Supply is required.', 'item-0': 'Add at least one item line.' }],
    [
      "every cell of a line, numbered among the lines with an item",
      { lines: [newInvoiceLine(), line({ qty: '1.2345', rate: '1.005', discount: '101' })] },
      { 'qty-1': 'Item 1 requires a valid quantity.', 'rate-1': 'Item 1 rate must be a valid amount, e.g. 1,25,000 or 1250.50', 'discount-1': 'Item 1 discount must be between 0 and 100%.' },
    ],
    ['a blank discount', { lines: [line({ discount: ' ' })] }, {}],
  ])('%s', (_, form, errors) => {
    expect(noteFieldErrors(ready(form), 'Customer')).toEqual(errors);
  });

  it('names the supplier on a debit note', () => {
    expect(noteFieldErrors(ready({ partyId: '' }), 'Supplier').party).toBe('Select a supplier.');
  });
});

describe('the note sent', () => {
  it('posts always, with the party field of its type, empty texts as null and the discounts in paise', () => {
    const form = ready({
      reference: 'SAL/26-27/00001',
      details: { ...ready().details, reference_date: '2026-06-01' },
      lines: [line({ qty: '2', rate: '100', discount: '12.5' }), newInvoiceLine(), line({ item_id: 'i2', discount: '' })],
    });
    expect(buildNoteInput('CREDIT_NOTE', form, 'fy')).toEqual({
      financial_year_id: 'fy',
      voucher_date: '2026-06-15',
      customer_ledger_id: 'party',
      place_of_supply: 'Maharashtra',
      original_invoice_reference: 'SAL/26-27/00001',
      original_invoice_date: '2026-06-01',
      narration: null,
      status: 'POSTED',
      lines: [
        { item_id: 'i1', quantity_scaled: 2000, rate_paise: 10000, discount_paise: 2500, rate_is_inclusive: false },
        { item_id: 'i2', quantity_scaled: 1000, rate_paise: 0, discount_paise: 0, rate_is_inclusive: false },
      ],
    });
    const debit = buildNoteInput('DEBIT_NOTE', ready({ reference: '' }), 'fy');
    expect([('supplier_ledger_id' in debit) && debit.supplier_ledger_id, 'customer_ledger_id' in debit, debit.original_invoice_reference, debit.original_invoice_date]).toEqual([
      'party',
      false,
      null,
      null,
    ]);
  });
});

describe('a stored note opened to edit', () => {
  const entry = (ledger_id: string, line_order: number, debit_paise: number, credit_paise: number) => ({ ledger_id, line_order, debit_paise, credit_paise });
  const voucher = {
    voucher_date: '2026-06-10',
    place_of_supply: null,
    reference_number: null,
    reference_date: '2026-05-30',
    narration: null,
    entries: [entry('party-cr', 3, 0, 10333), entry('sales', 1, 10000, 0), entry('tax', 2, 333, 0), entry('other-cr', 4, 0, 1)],
    inventory_lines: [
      { item_id: 'i1', quantity_scaled: 1000, rate_paise: 10000, discount_paise: 333, rate_is_inclusive: false },
      { item_id: 'i2', quantity_scaled: 1000, rate_paise: 3, discount_paise: 1, rate_is_inclusive: true },
    ],
  } as never;

  it('takes the party from the first credit of a credit note and the first debit of a debit note', () => {
    expect(noteFormFromVoucher('CREDIT_NOTE', voucher, 'Goa', '2026-06-15').partyId).toBe('party-cr');
    expect(noteFormFromVoucher('DEBIT_NOTE', voucher, 'Goa', '2026-06-15').partyId).toBe('sales');
  });

  it('shows discounts as the percent they were and saves the same paise again', () => {
    const form = noteFormFromVoucher('CREDIT_NOTE', voucher, 'Goa', '2026-06-15');
    expect([form.placeOfSupply, form.placeSelectShown, form.details.reference_date, form.lines.map((l) => l.discount)]).toEqual(['Goa', true, '2026-05-30', ['3.33', '33.33']]);
    expect(linesToInput(form.lines).map((l) => l.discount_paise)).toEqual([333, 1]);
  });

  it('counts as changed even untouched', () => {
    const clean = newInvoiceForm({ date: '2026-06-15', companyState: 'Goa', numberingMode: 'AUTO' });
    expect([isNoteDirty(clean, 'Goa', false), isNoteDirty(clean, 'Goa', true), isNoteDirty({ ...clean, details: { ...clean.details, reference_date: '2026-06-01' } }, 'Goa', false)]).toEqual([
      false,
      true,
      true,
    ]);
  });
});

describe('the note preview', () => {
  const gst = (bp: number) => () => itemGstRate({ gst_rate_type: 'TAXABLE', gst_rate_basis_points: bp });

  it.each([
    // 85.08 at 18% is 85.08 + 15.31 (15.3144) = 100.39.
    ['a credit note to the rupee, as an invoice', 'CREDIT_NOTE', -39, 10000],
    ['a debit note exact, with no round-off', 'DEBIT_NOTE', 0, 10039],
  ] as const)('totals %s', (_, type, roundOff, total) => {
    const lines = [line({ qty: '1', rate: '85.08' })];
    const p = noteTotals(type, invoiceTotalsPreview(lines, gst(1800), emptyFreight, isInterState('Maharashtra', 'Maharashtra')));
    expect([p.taxablePaise, p.cgstPaise + p.sgstPaise, p.roundOffPaise, p.grandTotalPaise]).toEqual([8508, 1531, roundOff, total]);
  });

  it('follows the core between states: no company state and a customer in Goa is inter-state', () => {
    const p = noteTotals('CREDIT_NOTE', invoiceTotalsPreview([line({ qty: '1', rate: '100' })], gst(1800), emptyFreight, isInterState('', 'Goa')));
    expect([p.interState, p.igstPaise, p.cgstPaise]).toEqual([true, 1800, 0]);
  });
});
