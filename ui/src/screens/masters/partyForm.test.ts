import { describe, expect, it } from 'vitest';
import type { Ledger } from '../../api/records';
import { paise } from '../../shell/format';
import { emptyPartyForm, ledgerToPartyForm, ledgerToUpdateInput, partyFormToInput, partyUpdateInput, validatePartyForm, type PartyForm } from './partyForm';

const form = (over: Partial<PartyForm>): PartyForm => ({ ...emptyPartyForm, name: 'Mehta Stores', ...over });

// A party with every field the form does not show filled in.
const stored: Ledger = {
  id: 'l1',
  company_id: 'c1',
  name: 'Mehta Stores',
  group_id: 'g-debtors',
  group_name: 'Sundry Debtors',
  party_type: 'BOTH',
  opening_balance_paise: paise(150000),
  opening_balance_type: 'CREDIT',
  gst_registered: true,
  gstin: '27aaaca1234a1z5',
  pan: 'AAACA1234A',
  address: 'Shop 4, MG Road',
  city: 'Pune',
  state: 'Maharashtra',
  pincode: '411001',
  shipping_address: null,
  phone: ' 98200 11111 ',
  email: 'accounts@mehta.in',
  credit_days: 30,
  credit_limit_paise: paise(5000000),
  tds_applicable: true,
  tcs_applicable: true,
  status: 'ACTIVE',
  is_system: false,
  default_price_list_id: 'pl1',
  whatsapp_notifications_enabled: false,
  email_notifications_enabled: true,
  payment_reminder_enabled: false,
  created_at: '2025-04-01T00:00:00Z',
  updated_at: '2025-04-01T00:00:00Z',
};

describe('the party form', () => {
  it.each<[string, Partial<PartyForm>, 'CUSTOMER' | 'SUPPLIER', string | null]>([
    ['a name of spaces', { name: '   ' }, 'CUSTOMER', 'Enter a customer name.'],
    ['a supplier without a name', { name: '' }, 'SUPPLIER', 'Enter a supplier name.'],
    ['registered without a GSTIN', { gstRegistered: true, gstin: '  ' }, 'CUSTOMER', 'Enter a GSTIN, or turn off GST Registered.'],
    ['a misgrouped opening balance', { openingBalance: '10,00,0' }, 'CUSTOMER', 'Opening balance must be a valid amount.'],
    ['a negative opening balance', { openingBalance: '-5' }, 'CUSTOMER', 'Opening balance must be a valid amount.'],
    ['a bad credit limit', { creditLimit: '12.345' }, 'CUSTOMER', 'Credit limit must be a valid amount.'],
    ['fractional credit days', { creditDays: '7.5' }, 'CUSTOMER', 'Credit days must be a whole number.'],
    ['the name check first', { name: '', gstRegistered: true, openingBalance: 'x' }, 'CUSTOMER', 'Enter a customer name.'],
    ['an empty opening balance', { openingBalance: '' }, 'CUSTOMER', null],
  ])('checks %s', (_, over, kind, message) => {
    expect(validatePartyForm(form(over), kind)).toBe(message);
  });

  it.each<[string, Partial<PartyForm>, Record<string, unknown>]>([
    ['a registered GSTIN trimmed and upper-cased', { gstRegistered: true, gstin: ' 27aaaca1234a1z5 ' }, { gst_registered: true, gstin: '27AAACA1234A1Z5' }],
    ['no GSTIN when not registered, even if one was typed', { gstRegistered: false, gstin: '27AAACA1234A1Z5' }, { gst_registered: false, gstin: null }],
    ['empty texts as null', { phone: '  ', email: '', address: ' ', pan: ' ' }, { phone: null, email: null, address: null, pan: null }],
    ['texts trimmed, PAN upper-cased', { name: ' Mehta ', phone: ' 98200 ', pan: ' aaaca1234a ' }, { name: 'Mehta', phone: '98200', pan: 'AAACA1234A' }],
    ['shipping null when the same as billing', { address: 'A', shippingSameAsBilling: true, shippingAddress: 'B' }, { address: 'A', shipping_address: null }],
    ['shipping null when typed equal to billing', { address: 'A', shippingSameAsBilling: false, shippingAddress: ' A ' }, { shipping_address: null }],
    ['shipping kept when different', { address: 'A', shippingSameAsBilling: false, shippingAddress: ' B ' }, { shipping_address: 'B' }],
    ['an opening balance of 2.5 as 250 paise', { openingBalance: '2.5', openingBalanceType: 'CREDIT' }, { opening_balance_paise: 250, opening_balance_type: 'CREDIT' }],
    ['an empty opening balance as 0', { openingBalance: '' }, { opening_balance_paise: 0 }],
    ['credit terms', { creditDays: ' 30 ', creditLimit: '50000' }, { credit_days: 30, credit_limit_paise: 5000000 }],
    ['no credit terms', { creditDays: '', creditLimit: '' }, { credit_days: null, credit_limit_paise: null }],
    ['no state, no pincode', { state: '' }, { state: null, pincode: null }],
  ])('sends %s', (_, over, expected) => {
    const input = partyFormToInput(form(over), 'g1', 'CUSTOMER');
    expect(input).toMatchObject({ group_id: 'g1', party_type: 'CUSTOMER', ...expected });
    expect(input).not.toHaveProperty('city');
    expect(input).not.toHaveProperty('tds_applicable');
  });

  it('fills the form from a ledger', () => {
    expect(ledgerToPartyForm({ ...stored, shipping_address: 'Godown 2' })).toMatchObject({
      gstin: '27aaaca1234a1z5',
      shippingSameAsBilling: false,
      shippingAddress: 'Godown 2',
      creditDays: '30',
      creditLimit: '50000.00',
      openingBalance: '1500.00',
      openingBalanceType: 'CREDIT',
    });
    expect(ledgerToPartyForm({ ...stored, credit_limit_paise: null, credit_days: null, pan: null })).toMatchObject({ creditLimit: '', creditDays: '', pan: '' });
  });

  // An edit once rebuilt the party from the form alone: "BOTH" became
  // "CUSTOMER" and the city, pincode and TDS/TCS flags were lost.
  it('saves an untouched form as exactly what was stored', () => {
    expect(partyUpdateInput(stored, ledgerToPartyForm(stored))).toEqual(ledgerToUpdateInput(stored));
  });

  it('lays only the changed fields over the stored party', () => {
    const edited = { ...ledgerToPartyForm(stored), phone: '98200 22222', shippingSameAsBilling: false, shippingAddress: 'Godown 2' };
    expect(partyUpdateInput(stored, edited)).toEqual({
      ...ledgerToUpdateInput(stored),
      phone: '98200 22222',
      shipping_address: 'Godown 2',
    });
    // Turning registration off takes the GSTIN with it; the kind stays "BOTH".
    const unregistered = partyUpdateInput(stored, { ...ledgerToPartyForm(stored), gstRegistered: false });
    expect(unregistered).toMatchObject({ gst_registered: false, gstin: null, party_type: 'BOTH', city: 'Pune', tds_applicable: true, status: 'ACTIVE' });
  });
});
