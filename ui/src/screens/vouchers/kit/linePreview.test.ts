import { describe, expect, it } from 'vitest';
import cases from '../../../shared/gst_line_cases.json';
import {
  discountPercentText,
  formatRatePercent,
  gstLine,
  invoiceTotalsPreview,
  isInterState,
  linePreview,
  newInvoiceLine,
  splitGst,
  type InvoiceLine,
} from './linePreview';
import { lineAmountPaise, roundOffToRupee } from '../../../shell/format';

describe('the shared GST case table', () => {
  it.each(cases.lines.map((c) => [c.name, c] as const))('%s', (_name, c) => {
    const amounts = gstLine({
      quantityMilli: c.quantity_milli,
      ratePaise: c.rate_paise,
      discountPaise: c.discount_paise,
      rateIsInclusive: c.rate_is_inclusive,
      gstRateBasisPoints: c.gst_rate_basis_points,
    });
    const split = splitGst(amounts.gstPaise, c.inter_state);
    expect([amounts.grossPaise, amounts.taxablePaise, amounts.gstPaise, split.cgst, split.sgst, split.igst]).toEqual([
      c.gross_paise,
      c.taxable_paise,
      c.gst_paise,
      c.cgst_paise,
      c.sgst_paise,
      c.igst_paise,
    ]);
  });

  it.each(cases.line_values.map((c) => [c.name, c] as const))('line value: %s', (_name, c) => {
    expect(lineAmountPaise(c.quantity_milli, c.rate_paise)).toBe(c.paise);
  });

  it.each(cases.rupee_rounding.map((c) => [c.unrounded_paise, c.grand_total_paise]))('%i paise rounds to %i', (unrounded, total) => {
    expect(roundOffToRupee(unrounded).total).toBe(total);
  });

  it.each(cases.inter_state.map((c) => [c.company_state, c.place_of_supply, c.inter_state] as const))(
    'company %j, place of supply %j: inter-state %s',
    (company, place, inter) => {
      expect(isInterState(company, place)).toBe(inter);
    },
  );

  it.each(cases.invoices.map((c) => [c.name, c] as const))('invoice: %s', (_name, c) => {
    // The table's lines carry their discount in paise; the form's as a percent of the gross.
    const lines: InvoiceLine[] = c.lines.map((l, i) => ({
      ...newInvoiceLine(),
      item_id: `i${i}`,
      qty: (l.quantity_milli / 1000).toFixed(3),
      rate: (l.rate_paise / 100).toFixed(2),
      discount: discountPercentText(l.discount_paise, l.quantity_milli * l.rate_paise / 1000),
      rateIsInclusive: l.rate_is_inclusive,
    }));
    const rates = new Map(c.lines.map((l, i) => [`i${i}`, l.gst_rate_basis_points]));
    const t = invoiceTotalsPreview(lines, (id) => rates.get(id) ?? null, { amount: '0', ledgerId: '', taxable: false, gstRateBasisPoints: 0, sacCode: '9965' }, c.inter_state);
    expect([t.taxablePaise, t.cgstPaise, t.sgstPaise, t.igstPaise, t.grandTotalPaise, t.roundOffPaise]).toEqual([
      c.taxable_paise,
      c.cgst_paise,
      c.sgst_paise,
      c.igst_paise,
      c.grand_total_paise,
      c.round_off_credit_paise - c.round_off_debit_paise,
    ]);
  });
});

describe('linePreview', () => {
  const line = { qty: '2', rate: '100', discount: '10', rateIsInclusive: false, gstRateBasisPoints: 1800 };

  it('takes the discount before GST, exclusive and inclusive', () => {
    expect(linePreview(line)).toEqual({ valid: true, grossPaise: 20000, discountPaise: 2000, taxablePaise: 18000, gstPaise: 3240, amountPaise: 21240 });
    expect(linePreview({ ...line, rateIsInclusive: true })).toEqual({
      valid: true,
      grossPaise: 20000,
      discountPaise: 2000,
      taxablePaise: 15254,
      gstPaise: 2746,
      amountPaise: 18000,
    });
  });

  it.each([
    ['150', 0],
    ['abc', 0],
    ['', 0],
    ['100', 20000],
  ])('a discount of %j takes %i paise', (discount, taken) => {
    expect(linePreview({ ...line, discount }).discountPaise).toBe(taken);
  });

  it.each([
    ['1.2345', '100'],
    ['2', '1.005'],
    ['-1', '100'],
  ])('quantity %j at rate %j is not valid and previews nothing', (qty, rate) => {
    expect(linePreview({ ...line, qty, rate })).toEqual({ valid: false, grossPaise: 0, discountPaise: 0, taxablePaise: 0, gstPaise: 0, amountPaise: 0 });
  });

  it('stays exact where quantity × rate passes 2^53', () => {
    // 9000.167 × ₹99,999,999.97 is 90,001,669,972,999.499 paise: floating point makes it ...973,000.
    const p = linePreview({ qty: '9000.167', rate: '99999999.97', discount: '0', rateIsInclusive: false, gstRateBasisPoints: 0 });
    expect(p.grossPaise).toBe(90_001_669_972_999);
  });
});

describe('the invoice totals', () => {
  const item = (qty: string, rate: string): InvoiceLine => ({ ...newInvoiceLine(), item_id: 'i', qty, rate });

  it('adds taxable freight and splits its tax like a line, then rounds to the rupee', () => {
    const t = invoiceTotalsPreview([item('2.5', '199.99')], () => 1800, { amount: '100', ledgerId: 'f', taxable: true, gstRateBasisPoints: 500, sacCode: '9965' }, false);
    // 49998 + 10000 taxable; 9000 + 500 GST; 69498 rounds to 69500.
    expect([t.taxablePaise, t.cgstPaise, t.sgstPaise, t.igstPaise, t.roundOffPaise, t.grandTotalPaise]).toEqual([59998, 4750, 4750, 0, 2, 69500]);
  });

  // Non-taxable freight was added to the taxable total.
  it('puts non-taxable freight in the total but not in the taxable value', () => {
    const t = invoiceTotalsPreview([item('1', '1000')], () => 1800, { amount: '500', ledgerId: 'f', taxable: false, gstRateBasisPoints: 0, sacCode: '9965' }, true);
    expect([t.taxablePaise, t.igstPaise, t.grandTotalPaise]).toEqual([100000, 18000, 168000]);
  });

  it('leaves out lines without an item or with invalid text, and an invalid freight amount', () => {
    const t = invoiceTotalsPreview([newInvoiceLine(), item('x', '1'), item('1', '10')], () => 0, { amount: 'abc', ledgerId: '', taxable: false, gstRateBasisPoints: 0, sacCode: '9965' }, true);
    expect([t.taxablePaise, t.lines.map((l) => l.valid)]).toEqual([1000, [false, false, true]]);
  });
});

describe('small helpers', () => {
  it.each([
    [1800, '18%'],
    [25, '0.25%'],
    [0, '0%'],
  ])('formatRatePercent(%i) is %s', (bp, text) => expect(formatRatePercent(bp)).toBe(text));

  it.each([
    [333, 10000, '3.33'],
    [0, 10000, '0'],
    [500, 0, '0'],
    [2000, 20000, '10'],
  ])('a discount of %i paise on %i reads %s%%', (d, g, text) => expect(discountPercentText(d, g)).toBe(text));
});
