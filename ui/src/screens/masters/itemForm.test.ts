import { describe, expect, it } from 'vitest';
import type { Item } from '../../api/records';
import { formatRupees, paise } from '../../shell/format';
import { emptyItemForm, itemFormToInput, itemToForm, itemToUpdateInput, itemUpdateInput, openingValuePaise, validateItemForm, type ItemForm } from './itemForm';

const form = (over: Partial<ItemForm>): ItemForm => ({ ...emptyItemForm('u-nos'), name: 'Steel Bolt', ...over });

const stored: Item = {
  id: 'i1',
  company_id: 'c1',
  name: 'Steel Bolt',
  item_code: 'SB-10',
  barcode: null,
  item_type: 'GOODS',
  hsn_sac: '7318',
  gst_rate_type: 'TAXABLE',
  gst_rate_basis_points: null,
  unit_id: 'u-nos',
  unit_code: 'NOS',
  category: 'Hardware',
  brand: null,
  description: null,
  track_inventory: true,
  opening_qty_milli: 1500,
  opening_rate_paise: paise(50050),
  opening_value_paise: paise(75075),
  batch_tracking: true,
  expiry_tracking: false,
  reorder_level_milli: 10000,
  minimum_stock_milli: 2000,
  maximum_stock_milli: 90000,
  status: 'ACTIVE',
  created_at: '2025-04-01T00:00:00Z',
  updated_at: '2025-04-01T00:00:00Z',
};

describe('the item form', () => {
  it('works out the opening value exactly: 1.5 × ₹500.50 is ₹750.75', () => {
    const value = openingValuePaise(form({ opening_qty: '1.5', opening_rate_rupees: '500.50' }));
    expect(value).toBe(75075);
    expect(formatRupees(value!)).toBe('₹750.75');
    expect(openingValuePaise(form({ opening_qty: '1.2345' }))).toBeNull();
    expect(openingValuePaise(form({ item_type: 'SERVICE', opening_qty: '1', opening_rate_rupees: '1' }))).toBeNull();
  });

  it.each<[string, Partial<ItemForm>, string | null]>([
    ['a quantity of four decimals', { opening_qty: '1.2345' }, 'Opening quantity must be a valid number, e.g. 10 or 1.5 or 0.125'],
    ['a bad rate', { opening_rate_rupees: '500.505' }, 'Opening rate must be a valid amount, e.g. 500 or 500.50'],
    ['bad stock texts of an untracked item', { track_inventory: false, opening_qty: 'x', opening_rate_rupees: 'y' }, null],
    ['bad stock texts of a service', { item_type: 'SERVICE', opening_qty: 'x' }, null],
  ])('checks %s', (_, over, message) => {
    expect(validateItemForm(form(over))).toBe(message);
  });

  it.each<[string, Partial<ItemForm>, Record<string, unknown>]>([
    [
      'tracked goods with their stock, a quantity read as text',
      { opening_qty: '2.01', opening_rate_rupees: '500.50', batch_tracking: true, expiry_tracking: true, reorder_level: '5' },
      { track_inventory: true, opening_qty_milli: 2010, opening_rate_paise: 50050, batch_tracking: true, expiry_tracking: true, reorder_level_milli: 5000 },
    ],
    [
      'a service with nothing of stock, whatever the hidden fields hold',
      { item_type: 'SERVICE', opening_qty: '3', opening_rate_rupees: '10', batch_tracking: true, expiry_tracking: true, reorder_level: '4' },
      { track_inventory: false, opening_qty_milli: 0, opening_rate_paise: 0, batch_tracking: false, expiry_tracking: false, reorder_level_milli: null },
    ],
    [
      'untracked goods likewise',
      { track_inventory: false, opening_qty: '3', batch_tracking: true, reorder_level: '4' },
      { track_inventory: false, opening_qty_milli: 0, batch_tracking: false, reorder_level_milli: null },
    ],
    ['a reorder level that is no quantity, dropped', { reorder_level: 'abc' }, { reorder_level_milli: null }],
    ['no GST rate unless taxable', { gst_rate_type: 'EXEMPT', gst_rate_basis_points: 500 }, { gst_rate_type: 'EXEMPT', gst_rate_basis_points: null }],
    ['the chosen rate when taxable', { gst_rate_basis_points: 25 }, { gst_rate_basis_points: 25 }],
    ['empty texts as null, others as typed', { item_code: '', hsn_sac: '', brand: ' Tata ', name: ' Bolt ' }, { item_code: null, hsn_sac: null, brand: ' Tata ', name: ' Bolt ' }],
  ])('sends %s', (_, over, expected) => {
    const input = itemFormToInput(form(over));
    expect(input).toMatchObject(expected);
    expect(input).not.toHaveProperty('minimum_stock_milli');
    expect(input).not.toHaveProperty('maximum_stock_milli');
  });

  it('fills the form from an item', () => {
    expect(itemToForm(stored)).toMatchObject({ opening_qty: '1.500', opening_rate_rupees: '500.50', reorder_level: '10', gst_rate_basis_points: 1800, brand: '' });
  });

  // An edit once sent the form's record alone: the minimum and maximum
  // levels were lost and a rate-less taxable item got 18%.
  it('saves an untouched form as exactly what was stored', () => {
    expect(itemUpdateInput(stored, itemToForm(stored))).toEqual(itemToUpdateInput(stored));
  });

  it('lays only the changed fields over the stored item', () => {
    expect(itemUpdateInput(stored, { ...itemToForm(stored), brand: 'Tata', status: 'INACTIVE' })).toEqual({
      ...itemToUpdateInput(stored),
      brand: 'Tata',
      status: 'INACTIVE',
    });
    // Turning the item into a service clears its stock fields together.
    expect(itemUpdateInput(stored, { ...itemToForm(stored), item_type: 'SERVICE' })).toMatchObject({
      item_type: 'SERVICE',
      track_inventory: false,
      opening_qty_milli: 0,
      batch_tracking: false,
      reorder_level_milli: null,
      minimum_stock_milli: 2000,
    });
  });
});
