import { describe, expect, it } from 'vitest';
import { paise } from '../../shell/format';
import { buildSimpleVoucher, cashBelowZeroWarning, cashOutflows, emptySimpleForm, formFromVoucher, isEntered, ledgerOrder, type SimpleForm } from './simpleVoucher';
import { mergeOwnSettlements } from './useOpenBills';

const base = (over: Partial<SimpleForm> = {}): SimpleForm => ({ ...emptySimpleForm('2025-06-15'), ...over });
const receipt = (over: Partial<SimpleForm> = {}) => base({ debitLedgerId: 'cash', creditLedgerId: 'party', amount: '1000', ...over });

describe('the simple voucher checks and input', () => {
  it('sets a receipt against a bill and records the remainder on account', () => {
    const built = buildSimpleVoucher(receipt({ allocations: { b1: '600', b2: '', b3: 'x', b4: '0' } }), 'RECEIPT', 'fy', ['b1', 'b2', 'b3', 'b4']);
    expect(built.ok && built.input).toMatchObject({
      voucher_type: 'RECEIPT',
      financial_year_id: 'fy',
      status: 'POSTED',
      reference_number: null,
      entries: [
        { ledger_id: 'cash', debit_paise: 100000, credit_paise: 0 },
        { ledger_id: 'party', debit_paise: 0, credit_paise: 100000 },
      ],
      allocations: [
        { against_bill_id: 'b1', amount_paise: 60000 },
        { against_bill_id: null, amount_paise: 40000, unmatched_reference_type: 'ON_ACCOUNT' },
      ],
    });
  });

  it.each<[string, SimpleForm, 'RECEIPT' | 'JOURNAL', string]>([
    ['over-allocation', receipt({ allocations: { b1: '1200' } }), 'RECEIPT', 'Bill allocations exceed the total amount'],
    [
      'an unbalanced journal',
      base({ lines: [{ ledgerId: 'a', side: 'DR', amount: '500', costCentreId: '' }, { ledgerId: 'b', side: 'CR', amount: '400', costCentreId: '' }] }),
      'JOURNAL',
      'Journal is not balanced: Dr ₹500.00 vs Cr ₹400.00',
    ],
  ])('refuses %s before sending', (_, form, type, error) => {
    const built = buildSimpleVoucher(form, type, 'fy', ['b1']);
    expect(built.ok ? null : built.error).toBe(error);
  });

  it.each<[string, Partial<SimpleForm>, Record<string, string>]>([
    ['no credit ledger', { creditLedgerId: '' }, { credit: 'Select a ledger' }],
    ['a bad amount', { amount: '10.001' }, { amount: 'Amount must be a valid amount, e.g. 1,25,000 or 1250.50' }],
    ['nothing at all, every field at once', { debitLedgerId: '', creditLedgerId: '', amount: '' },
      { debit: 'Select a ledger', credit: 'Select a ledger', amount: 'Amount must be a valid amount, e.g. 1,25,000 or 1250.50' }],
  ])('refuses %s beside the fields, with no error of the whole voucher', (_, over, fields) => {
    const built = buildSimpleVoucher(receipt(over), 'RECEIPT', 'fy', ['b1']);
    expect(built.ok ? null : [built.error, built.fields]).toEqual([null, fields]);
  });

  it.each<[string, SimpleForm['lines'], string | null, Record<string, string>]>([
    [
      'a line without a ledger, the balance judged too',
      [{ ledgerId: 'a', side: 'DR', amount: '500', costCentreId: '' }, { ledgerId: '', side: 'CR', amount: '400', costCentreId: '' }],
      'Journal is not balanced: Dr ₹500.00 vs Cr ₹400.00',
      { 'ledger-1': 'Select a ledger' },
    ],
    [
      'every line at once, no balance while an amount does not read',
      [{ ledgerId: '', side: 'DR', amount: '5,00', costCentreId: '' }, { ledgerId: '', side: 'CR', amount: '1,00,000', costCentreId: '' }],
      null,
      { 'ledger-0': 'Select a ledger', 'amount-0': 'Amount must be a valid amount, e.g. 1,25,000 or 1250.50', 'ledger-1': 'Select a ledger' },
    ],
  ])('refuses a journal with %s', (_, lines, error, fields) => {
    const built = buildSimpleVoucher(base({ lines }), 'JOURNAL', 'fy', []);
    expect(built.ok ? null : [built.error, built.fields]).toEqual([error, fields]);
  });

  it('reads an amount typed the Indian way', () => {
    const built = buildSimpleVoucher(receipt({ amount: '1,25,000' }), 'RECEIPT', 'fy', []);
    expect(built.ok && built.input.entries[0].debit_paise).toBe(12500000);
  });

  it('sends no allocation without allocation texts, and an amount of 0 to the core', () => {
    const built = buildSimpleVoucher(receipt({ amount: '0' }), 'RECEIPT', 'fy', ['b1']);
    expect(built.ok && built.input.allocations).toEqual([]);
  });

  it('counts a chosen ledger, an amount or a narration as entered, not the date', () => {
    expect([isEntered(base(), 'RECEIPT'), isEntered(base({ date: '2025-07-01' }), 'RECEIPT'), isEntered(base({ amount: '5' }), 'RECEIPT'), isEntered(base({ amount: '5' }), 'JOURNAL')]).toEqual([
      false,
      false,
      true,
      false,
    ]);
  });

  it('opens a stored journal line by line and a receipt by its two sides', () => {
    const entries = [
      { ledger_id: 'a', debit_paise: 50000, credit_paise: 0, cost_centre_id: 'cc' },
      { ledger_id: 'b', debit_paise: 0, credit_paise: 50000, cost_centre_id: null },
    ] as never;
    const voucher = { voucher_date: '2025-06-01', reference_number: 'R1', narration: null, entries };
    expect(formFromVoucher(voucher, 'JOURNAL').lines).toEqual([
      { ledgerId: 'a', side: 'DR', amount: '500.00', costCentreId: 'cc' },
      { ledgerId: 'b', side: 'CR', amount: '500.00', costCentreId: '' },
    ]);
    expect(formFromVoucher(voucher, 'RECEIPT')).toMatchObject({ debitLedgerId: 'a', creditLedgerId: 'b', amount: '500.00', reference: 'R1', date: '2025-06-01' });
  });
});

describe('the bills of an edited receipt', () => {
  it('lists the bills it settled, in full or in part, as open by what it set against them', () => {
    const open = [{ bill_id: 'b1', bill_reference: 'SAL/1', due_date: '2025-06-30', outstanding_paise: 1000 }];
    const own = [
      { against_bill_id: 'b1', bill_reference: 'SAL/1', amount_paise: 500, reference_type: 'AGAINST_REF' },
      { against_bill_id: 'b2', bill_reference: 'SAL/2', amount_paise: 2000, reference_type: 'AGAINST_REF' },
      { against_bill_id: null, bill_reference: null, amount_paise: 300, reference_type: 'ON_ACCOUNT' },
    ];
    expect(mergeOwnSettlements(open, own)).toEqual({
      bills: [
        { bill_id: 'b1', bill_reference: 'SAL/1', due_date: '2025-06-30', outstanding_paise: 1500 },
        { bill_id: 'b2', bill_reference: 'SAL/2', due_date: null, outstanding_paise: 2000 },
      ],
      ownTexts: { b1: '5.00', b2: '20.00' },
    });
  });
});

// A contra asked "Transfer To" first; typed in the natural order the money
// ran the wrong way and left the cash below zero without a word.
describe('where the money leaves', () => {
  it('asks a contra where the money leaves first, as a payment, and a receipt where it goes', () => {
    expect([ledgerOrder('CONTRA'), ledgerOrder('PAYMENT'), ledgerOrder('RECEIPT')]).toEqual([['CR', 'DR'], ['CR', 'DR'], ['DR', 'CR']]);
  });

  const entry = (ledger_id: string, debit: number, credit: number) => ({ ledger_id, debit_paise: paise(debit), credit_paise: paise(credit) });
  const isCash = (id: string) => id.startsWith('cash');

  it('takes what each cash ledger gives out more than it takes in', () => {
    expect(cashOutflows([entry('bank', 2_000_000, 0), entry('cash', 0, 2_000_000)], isCash)).toEqual([['cash', 2_000_000]]);
    expect(cashOutflows([entry('cash', 500, 0), entry('bank', 0, 500)], isCash)).toEqual([]);
    expect(cashOutflows([entry('cash-2', 300, 0), entry('cash-2', 0, 800), entry('rent', 500, 0)], isCash)).toEqual([['cash-2', 500]]);
  });

  it.each<[string, number | undefined, string | null]>([
    ['an empty drawer', 0, 'Cash would stand at -₹20,000.00 on 15-06-2025. Cash in hand cannot go below zero: check the ledgers and the amount. Post anyway?'],
    ['enough cash', 2_000_000, null],
    ['a balance that could not be read', undefined, null],
  ])('warns of %s accordingly', (_, balance, text) => {
    const balances = new Map(balance === undefined ? [] : [['cash', balance]]);
    expect(cashBelowZeroWarning([['cash', 2_000_000]], balances, () => 'Cash', '2025-06-15')).toBe(text);
  });
});
