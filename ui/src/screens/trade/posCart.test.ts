import { describe, expect, it } from 'vitest';
import { cartLineAmount, cartTotal, saleErrors, saleInput, scanInto, type CartLine } from './posCart';

const pen = { id: 'pen', name: 'Pen' };
const ink = { id: 'ink', name: 'Ink' };
const cartLine = (item: { id: string; name: string }, qty: string, rate: string): CartLine => ({ item, qty, rate });

describe('the point-of-sale cart', () => {
  it('makes one line of three scans of one item', () => {
    let cart: CartLine[] = [];
    for (let i = 0; i < 3; i += 1) cart = scanInto(cart, pen);
    cart = scanInto(cart, ink);
    expect(cart).toEqual([cartLine(pen, '3', '0'), cartLine(ink, '1', '0')]);
  });

  it.each([
    ['1.250', '2.25'],
    ['1.5', '2.5'],
    ['0', '1'],
    ['1.2345', '1.2345'],
    ['abc', 'abc'],
  ])('a scan of an item at quantity %s leaves %s', (before, after) => {
    expect(scanInto([cartLine(pen, before, '5')], pen)).toEqual([cartLine(pen, after, '5')]);
  });

  it('totals the valid lines before tax, rounding each half paisa up', () => {
    expect(cartLineAmount(cartLine(pen, '1.5', '10.01'))).toBe(1502);
    expect(cartLineAmount(cartLine(pen, '1', '1.234'))).toBeNull();
    expect(cartTotal([cartLine(pen, '1.5', '10.01'), cartLine(ink, 'x', '1'), cartLine(ink, '2', '0')])).toBe(1502);
  });

  it.each([
    ['no customer, empty cart', '', [], { customer: 'Select a customer.', barcode: 'Scan or add at least one item before completing the sale.' }],
    ['empty cart', 'c', [], { barcode: 'Scan or add at least one item before completing the sale.' }],
    [
      'no customer, a bad quantity and a bad rate',
      '',
      [cartLine(pen, '1.2345', '1'), cartLine(ink, '1', '1'), cartLine(ink, '1', '-1')],
      { customer: 'Select a customer.', 'qty-0': 'Invalid quantity/rate for Pen', 'qty-2': 'Invalid quantity/rate for Ink' },
    ],
    ['a valid cart', 'c', [cartLine(pen, '0', '0')], {}],
  ])('checks %s', (_, customer, cart, expected) => {
    expect(saleErrors(customer, cart as CartLine[])).toEqual(expected);
  });

  it('posts the lines at the typed rates, exclusive of GST, and nothing else', () => {
    expect(saleInput({ yearId: 'y', date: '2025-06-15', customerId: 'c', placeOfSupply: 'Maharashtra', cart: [cartLine(pen, '1.5', '10.01')] })).toEqual({
      financial_year_id: 'y',
      voucher_date: '2025-06-15',
      customer_ledger_id: 'c',
      place_of_supply: 'Maharashtra',
      status: 'POSTED',
      lines: [{ item_id: 'pen', quantity_scaled: 1500, rate_paise: 1001 }],
    });
  });
});
