// The cart of the point-of-sale screen: one line per item in the order of
// its first scan, quantity and rate kept as the text typed. The total is the
// pre-tax value at the typed rates; the amount due is the posted invoice's.
import type { NewSalesInvoiceInput } from '../../api/records';
import type { FieldErrors } from '../../shell/forms';
import { formatQuantity, isValidAmount, isValidQuantity, lineAmountPaise, paise, parseAmountPaise, parseQuantityMilli, type Paise } from '../../shell/format';

export interface CartLine {
  item: { id: string; name: string };
  qty: string;
  rate: string;
}

// A scanned item: one more of it when it is in the cart (a line whose
// quantity is not valid text stays as it is), else a new line of one at rate 0.
export function scanInto(cart: readonly CartLine[], item: { id: string; name: string }): CartLine[] {
  const at = cart.findIndex((l) => l.item.id === item.id);
  if (at === -1) return [...cart, { item: { id: item.id, name: item.name }, qty: '1', rate: '0' }];
  const line = cart[at]!;
  if (!isValidQuantity(line.qty)) return [...cart];
  return cart.map((l, i) => (i === at ? { ...l, qty: plainQuantity(parseQuantityMilli(l.qty) + 1000) } : l));
}

// Thousandths as the shortest plain decimal: 2250 is "2.25", 2000 is "2".
function plainQuantity(milli: number): string {
  const text = formatQuantity(milli);
  return text.includes('.') ? text.replace(/0+$/, '') : text;
}

export function cartLineAmount(line: CartLine): Paise | null {
  if (!isValidQuantity(line.qty) || !isValidAmount(line.rate)) return null;
  return paise(lineAmountPaise(parseQuantityMilli(line.qty), parseAmountPaise(line.rate)));
}

// The sum of the valid lines' amounts; a line that is not valid is skipped.
export function cartTotal(cart: readonly CartLine[]): Paise {
  return paise(cart.reduce((sum, l) => sum + (cartLineAmount(l) ?? 0), 0));
}

// The fields a sale's problems are shown beside: a line's by its quantity.
export type SaleField = 'customer' | 'barcode' | `qty-${number}`;

export const saleLineKey = (at: number): SaleField => `qty-${at}`;

// Every problem of a sale, each beside its field.
export function saleErrors(customerId: string, cart: readonly CartLine[]): FieldErrors<SaleField> {
  const errors: FieldErrors<SaleField> = {};
  if (customerId === '') errors.customer = 'Select a customer.';
  if (cart.length === 0) errors.barcode = 'Scan or add at least one item before completing the sale.';
  for (const [at, l] of cart.entries()) {
    if (!isValidQuantity(l.qty) || !isValidAmount(l.rate)) errors[saleLineKey(at)] = `Invalid quantity/rate for ${l.item.name}`;
  }
  return errors;
}

// The invoice a checked cart posts: rates before GST, nothing else but the lines.
export function saleInput(opts: { yearId: string; date: string; customerId: string; placeOfSupply: string; cart: readonly CartLine[] }): NewSalesInvoiceInput {
  return {
    financial_year_id: opts.yearId,
    voucher_date: opts.date,
    customer_ledger_id: opts.customerId,
    place_of_supply: opts.placeOfSupply,
    status: 'POSTED',
    lines: opts.cart.map((l) => ({ item_id: l.item.id, quantity_scaled: parseQuantityMilli(l.qty), rate_paise: parseAmountPaise(l.rate) })),
  };
}
