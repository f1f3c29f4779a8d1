import { describe, expect, it } from 'vitest';
import {
  BAD_LINE,
  NO_ITEM_LINE,
  NOTHING_TO_INVOICE,
  documentLineErrors,
  documentLinesToInput,
  invoiceNowLines,
  isStockItem,
  linesDirty,
  placeOfSupplyFor,
  postedNotice,
  summariseLines,
  type DocumentLine,
} from './documentLines';

const line = (item_id: string, qty = '1', rate = '0'): DocumentLine => ({ item_id, qty, rate });

describe('the lines of a trade document', () => {
  it.each([
    ['no line has an item: the first line says so', [line(''), line('', '2', '5')], { 'item-0': NO_ITEM_LINE }],
    ['four decimals of quantity', [line('a', '1.2345', '10')], { 'qty-0': BAD_LINE }],
    ['three decimals of rate', [line('a', '1', '10.005')], { 'rate-0': BAD_LINE }],
    ['a negative quantity', [line('a', '-1', '10')], { 'qty-0': BAD_LINE }],
    ['every bad cell at once, by its line in the form', [line('a', 'x', '1'), line(''), line('b', '1', 'y'), line('c', '', '')], { 'qty-0': BAD_LINE, 'rate-2': BAD_LINE, 'qty-3': BAD_LINE, 'rate-3': BAD_LINE }],
    ['a line without an item is ignored, bad text and all', [line('a', '1.5', '10'), line('', '1.2345', 'x')], {}],
    ['quantity 0 passes here (the core refuses it)', [line('a', '0', '0')], {}],
  ])('%s', (_, lines, expected) => {
    expect(documentLineErrors(lines)).toEqual(expected);
  });

  it('sends the lines with an item, read exactly from their text', () => {
    expect(documentLinesToInput([line('a', '1.5', '10.01'), line(''), line('b', ' 2 ', '99999999999.99')])).toEqual([
      { item_id: 'a', quantity_scaled: 1500, rate_paise: 1001 },
      { item_id: 'b', quantity_scaled: 2000, rate_paise: 9_999_999_999_999 },
    ]);
  });

  it.each([
    ['a new form', '', [line('')], false],
    ['a chosen party', 'p', [line('')], true],
    ['a line with an item', '', [line('a')], true],
    ['a changed quantity', '', [line('', '2')], true],
    ['a changed rate', '', [line('', '1', '5')], true],
  ])('counts %s as typing: %s', (_, party, lines, dirty) => {
    expect(linesDirty(party, lines)).toBe(dirty);
  });

  it('sums the valid quantities and amounts of the lines with an item', () => {
    const s = summariseLines([line('a', '1.5', '10.01'), line('b', 'x', '5'), line('', '9', '9')]);
    expect(s).toEqual({ items: 2, totalQtyMilli: 1500, subtotalPaise: 1502 });
  });
});

describe('the quantities an order invoices now', () => {
  const lines = [{ id: 'l1' }, { id: 'l2' }, { id: 'l3' }];

  it('takes the lines above zero, in the order of the order', () => {
    expect(invoiceNowLines(lines, { l3: '1', l1: '2.5', l2: '0' }, 'sales_order_line_id')).toEqual({
      lines: [
        { sales_order_line_id: 'l1', quantity_scaled: 2500 },
        { sales_order_line_id: 'l3', quantity_scaled: 1000 },
      ],
    });
  });

  it.each([['0'], [''], ['abc'], ['-2'], ['0.000']])('leaves out %j', (text) => {
    expect(invoiceNowLines(lines, { l1: text }, 'purchase_order_line_id')).toEqual({ error: NOTHING_TO_INVOICE });
  });

  it.each([
    ['1.2345', 'Invalid quantity: 1.2345'],
    ['1e3', 'Invalid quantity: 1e3'],
  ])('refuses %s with the reader\'s text and takes nothing', (text, error) => {
    expect(invoiceNowLines(lines, { l1: '1', l2: text }, 'sales_order_line_id')).toEqual({ error });
  });
});

describe('the place of supply a document starts from', () => {
  it.each([
    [{ state: 'Karnataka' }, 'Maharashtra', 'Karnataka'],
    [{ state: null }, 'Maharashtra', 'Maharashtra'],
    [{ state: '' }, 'Maharashtra', 'Maharashtra'],
    [undefined, '', ''],
  ])('party %j in a %j company: %j', (party, company, expected) => {
    expect(placeOfSupplyFor(party, company)).toBe(expected);
  });
});

it('offers only active, stock-tracked goods to a goods note', () => {
  const base = { status: 'ACTIVE', item_type: 'GOODS', track_inventory: true };
  expect(isStockItem(base)).toBe(true);
  expect(isStockItem({ ...base, item_type: 'SERVICE' })).toBe(false);
  expect(isStockItem({ ...base, track_inventory: false })).toBe(false);
  expect(isStockItem({ ...base, status: 'INACTIVE' })).toBe(false);
});

it('words the notice of a posted conversion', () => {
  expect(postedNotice('Sales', { voucher_number: 'SAL/25-26/00001', grand_total_paise: 123456 })).toBe('Sales invoice SAL/25-26/00001 posted — total ₹1,234.56');
});
