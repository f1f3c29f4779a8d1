// What the trade-document forms (quotations, sales orders, purchase orders,
// delivery and receipt notes) do with their lines alike: a new line, the
// dirty rule, the checks before saving, the lines sent to the core, the
// "Invoice Now" quantities of an order, and the place of supply a new
// document starts from. Quantities and amounts stay text until they are sent
// and are read only through the one money module, never as floating point.
import type { Item, Ledger } from '../../api/records';
import type { FieldErrors } from '../../shell/forms';
import { formatRupees, isValidAmount, isValidQuantity, lineAmountPaise, paise, parseAmountPaise, parseQuantityMilli, type Paise } from '../../shell/format';

export interface DocumentLine {
  item_id: string;
  qty: string;
  rate: string;
}

export const emptyDocumentLine = (): DocumentLine => ({ item_id: '', qty: '1', rate: '0' });

// A form holds unsaved typing when a party is chosen or any line differs
// from a new one. The date, the mode and the place of supply do not count.
export function linesDirty(partyId: string, lines: readonly DocumentLine[]): boolean {
  return partyId !== '' || lines.some((l) => l.item_id !== '' || l.qty !== '1' || l.rate !== '0');
}

export const NO_ITEM_LINE = 'Add at least one item line';
export const BAD_LINE = 'Each line needs a valid quantity and rate';

// The fields of a document form that carry their own errors: the party, and
// each line's cells by the line's position in the form.
export type DocumentCell = 'item' | 'qty' | 'rate';
export type DocumentField = 'party' | `${DocumentCell}-${number}`;
export type DocumentErrors = FieldErrors<DocumentField>;
export const documentLineKey = (cell: DocumentCell, line: number): DocumentField => `${cell}-${line}`;

// Every problem of the lines, each beside its cell. Lines without an item are
// left out, whatever their quantity and rate hold; with no item at all, the
// first line's item says so.
export function documentLineErrors(lines: readonly DocumentLine[]): DocumentErrors {
  if (!lines.some((l) => l.item_id !== '')) return { [documentLineKey('item', 0)]: NO_ITEM_LINE };
  const errors: DocumentErrors = {};
  for (const [at, l] of lines.entries()) {
    if (l.item_id === '') continue;
    if (!isValidQuantity(l.qty)) errors[documentLineKey('qty', at)] = BAD_LINE;
    if (!isValidAmount(l.rate)) errors[documentLineKey('rate', at)] = BAD_LINE;
  }
  return errors;
}

export interface DocumentLineInput {
  item_id: string;
  quantity_scaled: number;
  rate_paise: Paise;
}

// The lines with an item, in form order. Call after documentLineErrors found none.
export function documentLinesToInput(lines: readonly DocumentLine[]): DocumentLineInput[] {
  return lines
    .filter((l) => l.item_id !== '')
    .map((l) => ({ item_id: l.item_id, quantity_scaled: parseQuantityMilli(l.qty), rate_paise: parseAmountPaise(l.rate) }));
}

// A line's value (quantity × rate, to the nearest paisa), or null while the
// line has no item or either text is not valid.
export function documentLineAmount(line: DocumentLine): Paise | null {
  if (line.item_id === '' || !isValidQuantity(line.qty) || !isValidAmount(line.rate)) return null;
  return paise(lineAmountPaise(parseQuantityMilli(line.qty), parseAmountPaise(line.rate)));
}

export interface LinesSummary {
  items: number;
  totalQtyMilli: number;
  subtotalPaise: Paise;
}

// The summary bar of a goods note: the lines with an item, the sum of their
// valid quantities and of their valid amounts.
export function summariseLines(lines: readonly DocumentLine[]): LinesSummary {
  let items = 0;
  let qty = 0;
  let subtotal = 0;
  for (const l of lines) {
    if (l.item_id === '') continue;
    items += 1;
    if (isValidQuantity(l.qty)) qty += parseQuantityMilli(l.qty);
    const amount = documentLineAmount(l);
    if (amount !== null) subtotal += amount;
  }
  return { items, totalQtyMilli: qty, subtotalPaise: paise(subtotal) };
}

export const SUPPLIER_INVOICE_REQUIRED = 'Supplier invoice number is required to post a Purchase Invoice';
export const NOTHING_TO_INVOICE = 'Enter a quantity to invoice for at least one line';

// Whether an "Invoice Now" text asks for anything: a plain decimal above
// zero. Zero, blank, letters and negative numbers ask for nothing; a positive
// number the quantity reader refuses (four decimals, an exponent) does ask,
// and is then refused with the reader's own text.
function asksForQuantity(text: string): boolean {
  const t = text.trim();
  if (!/^\+?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i.test(t)) return false;
  return /[1-9]/.test(t.replace(/e.*$/i, ''));
}

// The order lines to invoice now, keyed by `key` (the order line's id field),
// in the order's line order; or the refusal. Nothing is partly taken.
export function invoiceNowLines<K extends string>(
  lines: readonly { id: string }[],
  texts: Readonly<Record<string, string>>,
  key: K,
): { lines: ({ quantity_scaled: number } & Record<K, string>)[] } | { error: string } {
  const out: ({ quantity_scaled: number } & Record<K, string>)[] = [];
  for (const line of lines) {
    const text = texts[line.id] ?? '0';
    if (!asksForQuantity(text)) continue;
    let quantity: number;
    try {
      quantity = parseQuantityMilli(text);
    } catch (e) {
      return { error: e instanceof Error ? e.message : String(e) };
    }
    out.push({ [key]: line.id, quantity_scaled: quantity } as { quantity_scaled: number } & Record<K, string>);
  }
  return out.length === 0 ? { error: NOTHING_TO_INVOICE } : { lines: out };
}

// The place of supply a document takes for a party: the party's state when
// it has one, else the company's own.
export function placeOfSupplyFor(party: Pick<Ledger, 'state'> | undefined, companyState: string): string {
  return party?.state ? party.state : companyState;
}

// The goods that a delivery or receipt note can move: active, stock-tracked goods.
export function isStockItem(item: Pick<Item, 'status' | 'item_type' | 'track_inventory'>): boolean {
  return item.status === 'ACTIVE' && item.item_type === 'GOODS' && item.track_inventory;
}

// The text of the alert after a conversion posted an invoice.
export function postedNotice(kind: 'Sales' | 'Purchase', posted: { voucher_number: string; grand_total_paise: number }): string {
  return `${kind} invoice ${posted.voucher_number} posted — total ${formatRupees(posted.grand_total_paise)}`;
}
