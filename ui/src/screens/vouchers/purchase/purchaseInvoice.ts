// The purchase invoice's own part of the invoice form: the supplier's invoice
// number (held in the form's reference) and date, the place of supply it
// resolves, its checks in the order the user is told about them, the input
// record sent to the core, and the form of a posted invoice opened to edit.
import type { Ledger, NewPurchaseInvoiceInput, Voucher } from '../../../api/records';
import { checkLines, emptyDetails, freightFromStored, freightToInput, linesFromVoucher, linesToInput, type InvoiceFormState, type LineField } from '../invoice/invoiceForm';

export type PurchaseFocus = 'party' | 'place' | 'reference' | 'number' | { line: number; field: LineField } | null;

// The place the invoice is booked to: what the form holds, else the
// supplier's state, else the company's.
export function resolvedPlaceOfSupply(form: Pick<InvoiceFormState, 'placeOfSupply'>, supplier: Pick<Ledger, 'state'> | undefined, companyState: string): string {
  for (const place of [form.placeOfSupply, supplier?.state ?? '', companyState]) if (place.trim() !== '') return place;
  return '';
}

export function checkPurchaseInvoice(form: InvoiceFormState, resolvedPlace: string): { error: string; focus: PurchaseFocus } | null {
  if (form.partyId === '') return { error: 'Select a supplier.', focus: 'party' };
  if (resolvedPlace.trim() === '') return { error: 'Place of Supply is required.', focus: 'place' };
  if (form.reference.trim() === '') return { error: "Enter the supplier's invoice number.", focus: 'reference' };
  if (form.numberingMode === 'MANUAL' && form.manualNumber.trim() === '') return { error: 'Enter a purchase voucher number, or switch to Automatic.', focus: 'number' };
  const line = checkLines(form.lines);
  if (line) return { error: line.error, focus: line.field ? { line: line.line, field: line.field } : null };
  return null;
}

// The supplier's invoice number goes as typed: the core keeps what the
// supplier printed, and its duplicate check is its own.
export function buildPurchaseInput(
  form: InvoiceFormState,
  supplierInvoiceDate: string,
  resolvedPlace: string,
  financialYearId: string,
  status: 'POSTED' | 'DRAFT',
): NewPurchaseInvoiceInput {
  return {
    financial_year_id: financialYearId,
    voucher_date: form.date,
    supplier_ledger_id: form.partyId,
    place_of_supply: resolvedPlace,
    supplier_invoice_number: form.reference,
    supplier_invoice_date: supplierInvoiceDate,
    freight: freightToInput(form.freight),
    narration: form.narration === '' ? null : form.narration,
    status,
    lines: linesToInput(form.lines),
  };
}

// A posted invoice as the form edits it. The supplier is the last credit:
// the builder puts the supplier after the purchase and tax debits, and a
// round-off credit can only come before it.
export function purchaseFormFromVoucher(voucher: Voucher, freight: Parameters<typeof freightFromStored>[0], companyState: string): InvoiceFormState {
  const inOrder = [...voucher.entries].sort((a, b) => a.line_order - b.line_order);
  const credits = inOrder.filter((e) => e.credit_paise > 0);
  const supplier = credits[credits.length - 1] ?? inOrder[inOrder.length - 1];
  return {
    partyId: supplier?.ledger_id ?? '',
    placeOfSupply: voucher.place_of_supply ?? companyState,
    placeSelectShown: true,
    date: voucher.voucher_date,
    reference: voucher.reference_number ?? '',
    narration: voucher.narration ?? '',
    details: emptyDetails(),
    detailsOpen: false,
    numberingMode: 'AUTO',
    manualNumber: '',
    lines: linesFromVoucher(voucher),
    freight: freightFromStored(freight),
    advance: '0',
  };
}
