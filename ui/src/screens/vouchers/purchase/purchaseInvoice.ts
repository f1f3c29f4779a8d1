// The purchase invoice's own part of the invoice form: the supplier's invoice
// number (held in the form's reference) and date, the place of supply it
// resolves, its checks (each beside its field), the input
// record sent to the core, and the form of a posted invoice opened to edit.
import type { Ledger, NewPurchaseInvoiceInput, Voucher } from '../../../api/records';
import {
  emptyDetails,
  freightFieldErrors,
  freightFromStored,
  freightOpenFor,
  freightToInput,
  lineFieldErrors,
  linesFromVoucher,
  linesToInput,
  type InvoiceErrors,
  type InvoiceFormState,
} from '../invoice/invoiceForm';

// The place the invoice is booked to when the form's is blank: the
// supplier's state, else the company's, with where it came from.
export function placeOfSupplyFallback(supplier: Pick<Ledger, 'state'> | undefined, companyState: string): { place: string; from: string } | null {
  if (supplier?.state && supplier.state.trim() !== '') return { place: supplier.state, from: "the supplier's state" };
  if (companyState.trim() !== '') return { place: companyState, from: "the company's state" };
  return null;
}

// The place the invoice is booked to: what the form holds, else the fallback.
export function resolvedPlaceOfSupply(form: Pick<InvoiceFormState, 'placeOfSupply'>, supplier: Pick<Ledger, 'state'> | undefined, companyState: string): string {
  if (form.placeOfSupply.trim() !== '') return form.placeOfSupply;
  return placeOfSupplyFallback(supplier, companyState)?.place ?? '';
}

// Every problem of the invoice at once, each beside its field.
export function purchaseFieldErrors(form: InvoiceFormState, resolvedPlace: string): InvoiceErrors {
  const errors: InvoiceErrors = {};
  if (form.partyId === '') errors.party = 'Select a supplier.';
  if (resolvedPlace.trim() === '') errors.place = 'Place of Supply is required.';
  if (form.reference.trim() === '') errors.reference = "Enter the supplier's invoice number.";
  if (form.numberingMode === 'MANUAL' && form.manualNumber.trim() === '') errors.number = 'Enter a purchase voucher number, or switch to Automatic.';
  return { ...errors, ...freightFieldErrors(form.freight), ...lineFieldErrors(form.lines) };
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
    freightOpen: freightOpenFor(freightFromStored(freight)),
    advance: '0',
  };
}
