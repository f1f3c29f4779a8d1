// The state of an invoice form and what every invoice-like screen (sales,
// purchase, credit and debit notes) does with it alike: its dirty rule, the
// line checks, the lines sent to the core, and the lines of a stored voucher
// turned back into form lines. What differs per document (the party's label,
// the header fields, the checks before the lines) stays with its screen.
import type { Item, Voucher } from '../../../api/records';
import {
  amountFieldError,
  formatPaisePlain,
  formatQuantity,
  isValidAmount,
  isValidQuantity,
  lineAmountPaise,
  paise,
  parseAmountPaise,
  parseQuantityMilli,
  type Paise,
} from '../../../shell/format';
import type { FieldErrors } from '../../../shell/forms';
import type { NumberingMode } from '../kit/DocumentNumberField';
import { defaultFreightSac, discountBasisPoints, discountPercentText, emptyFreight, lineDiscountPaise, newInvoiceLine, type FreightValue, type InvoiceLine } from '../kit/linePreview';

// The document particulars kept on the voucher, in the order the form shows them.
export const detailFields = [
  ['reference_date', 'Reference Date'],
  ['buyer_order_number', "Buyer's Order No"],
  ['buyer_order_date', "Buyer's Order Date"],
  ['delivery_note_number', 'Delivery Note No'],
  ['dispatch_doc_number', 'Dispatch Doc No'],
  ['dispatched_through', 'Dispatched Through'],
  ['destination', 'Destination'],
  ['payment_terms', 'Payment Terms'],
  ['delivery_terms', 'Terms of Delivery'],
  ['other_reference', 'Other Reference'],
] as const;

export type DetailKey = (typeof detailFields)[number][0];
export type Details = Record<DetailKey, string>;

export const emptyDetails = (): Details => Object.fromEntries(detailFields.map(([k]) => [k, ''])) as Details;

export interface InvoiceFormState {
  partyId: string;
  placeOfSupply: string;
  placeSelectShown: boolean;
  date: string;
  reference: string;
  narration: string;
  details: Details;
  detailsOpen: boolean;
  numberingMode: NumberingMode;
  manualNumber: string;
  lines: InvoiceLine[];
  freight: FreightValue;
  // Whether the freight section is open: the user opens and closes it; what
  // is typed in it never does.
  freightOpen: boolean;
  advance: string;
}

// A new document. Only the date is carried over from the last one: anything
// else kept (a freight charge) would be booked again on the next invoice
// without the user having typed it.
export function newInvoiceForm(opts: { date: string; companyState: string; numberingMode: NumberingMode }): InvoiceFormState {
  return {
    partyId: '',
    placeOfSupply: opts.companyState,
    placeSelectShown: false,
    date: opts.date,
    reference: '',
    narration: '',
    details: emptyDetails(),
    detailsOpen: false,
    numberingMode: opts.numberingMode,
    manualNumber: '',
    lines: [newInvoiceLine()],
    freight: { ...emptyFreight },
    freightOpen: false,
    advance: '0',
  };
}

// Whether closing would lose typing. The date and the advance do not count:
// the one carries over, the other is read from the books.
export function isInvoiceDirty(form: InvoiceFormState, companyState: string): boolean {
  if (form.partyId !== '') return true;
  if (freightPaise(form.freight.amount) !== 0 || form.freight.ledgerId !== '') return true;
  if (form.narration.trim() !== '' || form.reference.trim() !== '') return true;
  if (Object.values(form.details).some((t) => t.trim() !== '')) return true;
  if (form.numberingMode === 'MANUAL' && form.manualNumber.trim() !== '') return true;
  if (form.placeOfSupply !== companyState) return true;
  return form.lines.some((l) => l.item_id !== '' || l.rate !== '0' || l.discount !== '0' || l.qty !== '1');
}

export type LineField = 'qty' | 'rate' | 'discount';

// The fields of an invoice-like form that carry their own errors: the
// header's, and each line's cells by the line's position in the form.
export type InvoiceField = 'party' | 'place' | 'number' | 'reference' | 'advance' | 'freight' | `${LineField | 'item'}-${number}`;
export type InvoiceErrors = FieldErrors<InvoiceField>;

export const lineKey = (field: LineField | 'item', line: number): InvoiceField => `${field}-${line}`;

// Every problem of the item lines, each beside its cell; the lines are
// numbered among those that have an item. With no item at all, the first
// line's item says so.
export function lineFieldErrors(lines: readonly InvoiceLine[]): InvoiceErrors {
  if (!lines.some((l) => l.item_id !== '')) return { [lineKey('item', 0)]: 'Add at least one item line.' };
  const errors: InvoiceErrors = {};
  let n = 0;
  for (const [at, l] of lines.entries()) {
    if (l.item_id === '') continue;
    n += 1;
    if (!isValidQuantity(l.qty)) errors[lineKey('qty', at)] = `Item ${n} requires a valid quantity.`;
    const rate = amountFieldError(`Item ${n} rate`, l.rate);
    if (rate) errors[lineKey('rate', at)] = rate;
    if (l.discount.trim() !== '' && discountBasisPoints(l.discount) === null) errors[lineKey('discount', at)] = `Item ${n} discount must be between 0 and 100%.`;
  }
  return errors;
}

// The freight amount in paise: an emptied amount is no freight, as "0" is;
// null when the text is not an amount.
export function freightPaise(amount: string): number | null {
  if (amount.trim() === '') return 0;
  return isValidAmount(amount) ? parseAmountPaise(amount) : null;
}

// The freight amount's problem, beside it.
export function freightFieldErrors(freight: FreightValue): InvoiceErrors {
  return freightPaise(freight.amount) === null ? { freight: amountFieldError('Freight amount', freight.amount) ?? '' } : {};
}

export interface LineInput {
  item_id: string;
  quantity_scaled: number;
  rate_paise: Paise;
  discount_paise: Paise;
  rate_is_inclusive: boolean;
}

// The lines with an item, in screen order. Call after lineFieldErrors found none.
export function linesToInput(lines: readonly InvoiceLine[]): LineInput[] {
  return lines
    .filter((l) => l.item_id !== '')
    .map((l) => {
      const quantity = parseQuantityMilli(l.qty);
      const rate = parseAmountPaise(l.rate);
      return {
        item_id: l.item_id,
        quantity_scaled: quantity,
        rate_paise: rate,
        discount_paise: paise(lineDiscountPaise(quantity, rate, l.discount)),
        rate_is_inclusive: l.rateIsInclusive,
      };
    });
}

// The freight as sent: an empty amount as 0 (no freight); an amount that is
// not valid goes as -1, which the core refuses with its own message (the form
// refuses it first, beside the field).
export function freightToInput(freight: FreightValue) {
  return {
    amount_paise: paise(freightPaise(freight.amount) ?? -1),
    ledger_id: freight.ledgerId === '' ? null : freight.ledgerId,
    taxable: freight.taxable,
    gst_rate_basis_points: freight.taxable ? freight.gstRateBasisPoints : null,
    sac_code: freight.sacCode.trim() === '' ? null : freight.sacCode.trim(),
  };
}

export function freightFromStored(
  stored: { amount_paise: number; ledger_id?: string | null; taxable: boolean; gst_rate_basis_points?: number | null; sac_code?: string } | null,
): FreightValue {
  if (!stored) return { ...emptyFreight };
  return {
    amount: formatPaisePlain(stored.amount_paise),
    ledgerId: stored.ledger_id ?? '',
    taxable: stored.taxable,
    gstRateBasisPoints: stored.gst_rate_basis_points ?? 0,
    sacCode: stored.sac_code ?? defaultFreightSac,
  };
}

// A stored voucher's freight section opens when it carries a charge.
export function freightOpenFor(freight: FreightValue): boolean {
  return (freightPaise(freight.amount) ?? 0) > 0;
}

// A stored voucher's inventory lines as form lines, the discount as the
// percent of the gross it was; a voucher without lines gets one new line.
export function linesFromVoucher(voucher: Pick<Voucher, 'inventory_lines'>): InvoiceLine[] {
  if (voucher.inventory_lines.length === 0) return [newInvoiceLine()];
  return voucher.inventory_lines.map((l) => ({
    item_id: l.item_id,
    qty: formatQuantity(l.quantity_scaled),
    rate: formatPaisePlain(l.rate_paise),
    rateIsInclusive: l.rate_is_inclusive,
    discount: discountPercentText(l.discount_paise, lineAmountPaise(l.quantity_scaled, l.rate_paise)),
    rateAutoFilled: false,
  }));
}

export function detailsFromVoucher(voucher: Partial<Record<DetailKey, string | null | undefined>>): Details {
  const d = emptyDetails();
  for (const [k] of detailFields) d[k] = voucher[k] ?? '';
  return d;
}

export function detailsToInput(details: Details): Record<DetailKey, string | null> {
  return Object.fromEntries(detailFields.map(([k]) => [k, details[k] === '' ? null : details[k]])) as Record<DetailKey, string | null>;
}

// The GST rate a line is previewed at: the item's rate when it is taxable, else 0.
export function itemGstRate(item: Pick<Item, 'gst_rate_type' | 'gst_rate_basis_points'> | undefined): number | null {
  if (!item) return null;
  return item.gst_rate_type === 'TAXABLE' ? (item.gst_rate_basis_points ?? 0) : 0;
}
