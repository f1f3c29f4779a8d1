import { describe, expect, it } from 'vitest';
import type { AccountGroup, Ledger } from '../../api/records';
import { paise } from '../../shell/format';
import { emptyLedgerForm, groupChoices, ledgerFormToInput, ledgerToForm, ledgerUpdateInput, validateLedgerForm, type LedgerForm } from './ledgerForm';
import { ledgerToUpdateInput } from './partyForm';

const group = (id: string, parent_id: string | null): AccountGroup => ({ id, name: id, nature: 'ASSET', parent_id, is_system: false });
const form = (over: Partial<LedgerForm>): LedgerForm => ({ ...emptyLedgerForm('g1'), name: 'HDFC', ...over });

describe('the ledger form', () => {
  it('offers the direct children of each root, grouped by root', () => {
    const groups = [group('Assets', null), group('Bank', 'Assets'), group('Deep', 'Bank'), group('Income', null), group('Sales', 'Income'), group('Cash', 'Assets')];
    expect(groupChoices(groups).map(({ root, children }) => [root.id, children.map((c) => c.id)])).toEqual([
      ['Assets', ['Bank', 'Cash']],
      ['Income', ['Sales']],
    ]);
  });

  it.each<[string, Partial<LedgerForm>, string | null]>([
    ['an empty opening balance', { opening_balance_rupees: '' }, 'Opening balance must be a valid amount, e.g. 10000 or 10000.50'],
    ['a signed opening balance', { opening_balance_rupees: '-1' }, 'Opening balance must be a valid amount, e.g. 10000 or 10000.50'],
    ['a bad credit limit', { credit_limit_rupees: '1,00,0' }, 'Credit limit must be a valid amount'],
    ['a five-digit pincode', { pincode: '41100' }, 'Pincode must be 6 digits'],
    ['amounts grouped in lakhs', { opening_balance_rupees: '1,25,000', credit_limit_rupees: '5,00,000.50' }, null],
    ['good amounts', { opening_balance_rupees: '10000.50', credit_limit_rupees: '' }, null],
  ])('checks %s', (_, over, message) => {
    expect(validateLedgerForm(form(over))).toBe(message);
  });

  it('sends texts as typed and empty ones as null', () => {
    expect(ledgerFormToInput(form({ name: ' HDFC ', gstin: '', city: ' Pune', opening_balance_rupees: '2.5', credit_days: '15' }))).toMatchObject({
      name: ' HDFC ',
      gstin: null,
      city: ' Pune',
      opening_balance_paise: 250,
      credit_days: 15,
      credit_limit_paise: null,
    });
  });

  it('keeps the shipping address and TDS/TCS flags through an edit', () => {
    const stored: Ledger = {
      ...(ledgerFormToInput(form({ party_type: 'BOTH', city: 'Pune' })) as unknown as Ledger),
      id: 'l1',
      company_id: 'c1',
      group_name: 'Bank',
      shipping_address: 'Godown 2',
      tds_applicable: true,
      tcs_applicable: true,
      status: 'ACTIVE',
      is_system: false,
      default_price_list_id: null,
      opening_balance_paise: paise(100),
      created_at: '',
      updated_at: '',
    };
    expect(ledgerUpdateInput(stored, ledgerToForm(stored))).toEqual(ledgerToUpdateInput(stored));
    expect(ledgerUpdateInput(stored, { ...ledgerToForm(stored), status: 'INACTIVE' })).toEqual({ ...ledgerToUpdateInput(stored), status: 'INACTIVE' });
  });
});
