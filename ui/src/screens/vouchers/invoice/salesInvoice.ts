// The sales invoice's own part of the invoice form: its checks, each beside
// its field, the input record sent to the core, and the
// form of a posted invoice opened for editing.
import type { NewSalesInvoiceInput, Voucher } from '../../../api/records';
import { amountFieldError, formatPaisePlain, isValidAmount, paise, parseAmountPaise } from '../../../shell/format';
import {
  detailsFromVoucher,
  detailsToInput,
  freightFieldErrors,
  freightFromStored,
  freightOpenFor,
  freightToInput,
  lineFieldErrors,
  linesFromVoucher,
  linesToInput,
  type InvoiceErrors,
  type InvoiceFormState,
} from './invoiceForm';

export interface SalesCheckContext {
  status: 'POSTED' | 'DRAFT';
  // What the customer has unapplied, plus (on an edit) what this invoice
  // already applied, which its edit gives back first; null while unknown.
  advanceLimitPaise: number | null;
  grandTotalPaise: number;
}

// The advance as typed: blank counts as 0; null when not an amount.
export function advancePaise(text: string): number | null {
  const t = text.trim() === '' ? '0' : text;
  return isValidAmount(t) ? parseAmountPaise(t) : null;
}

// The advance's problem: it must be an amount, applied only on posting and
// within both what the customer has and the invoice's total.
function advanceError(text: string, ctx: SalesCheckContext): string | null {
  const advance = advancePaise(text);
  if (advance === null) return amountFieldError('Advance Applied', text);
  if (advance === 0) return null;
  if (ctx.status === 'DRAFT') return 'Advance can only be applied when posting the invoice, not saving a draft.';
  if (ctx.advanceLimitPaise !== null && advance > ctx.advanceLimitPaise) return "Advance Applied cannot exceed this customer's available advance.";
  if (advance > ctx.grandTotalPaise) return "Advance Applied cannot exceed the invoice's grand total.";
  return null;
}

// Every problem of the invoice at once, each beside its field. The advance is
// shown only once a customer is chosen, and judged only then.
export function salesFieldErrors(form: InvoiceFormState, ctx: SalesCheckContext): InvoiceErrors {
  const errors: InvoiceErrors = {};
  if (form.partyId === '') errors.party = 'Select a customer.';
  if (form.placeOfSupply.trim() === '') errors.place = 'Place of Supply is required.';
  if (form.numberingMode === 'MANUAL' && form.manualNumber.trim() === '') errors.number = 'Enter an invoice number, or switch to Automatic.';
  const advance = form.partyId === '' ? null : advanceError(form.advance, ctx);
  if (advance) errors.advance = advance;
  return { ...errors, ...freightFieldErrors(form.freight), ...lineFieldErrors(form.lines) };
}

export function buildSalesInput(form: InvoiceFormState, financialYearId: string, status: 'POSTED' | 'DRAFT'): NewSalesInvoiceInput {
  return {
    financial_year_id: financialYearId,
    voucher_date: form.date,
    customer_ledger_id: form.partyId,
    place_of_supply: form.placeOfSupply,
    reference_number: form.reference === '' ? null : form.reference,
    ...detailsToInput(form.details),
    advance_applied_paise: paise(advancePaise(form.advance) ?? 0),
    freight: freightToInput(form.freight),
    narration: form.narration === '' ? null : form.narration,
    status,
    lines: linesToInput(form.lines),
  };
}

// A posted invoice as the form edits it. The customer is the first debit.
export function salesFormFromVoucher(
  voucher: Voucher,
  freight: Parameters<typeof freightFromStored>[0],
  advanceAppliedPaise: number,
  companyState: string,
): InvoiceFormState {
  const party = voucher.entries.find((e) => e.debit_paise > 0) ?? voucher.entries[0];
  return {
    partyId: party?.ledger_id ?? '',
    placeOfSupply: voucher.place_of_supply ?? companyState,
    placeSelectShown: true,
    date: voucher.voucher_date,
    reference: voucher.reference_number ?? '',
    narration: voucher.narration ?? '',
    details: detailsFromVoucher(voucher),
    detailsOpen: false,
    numberingMode: 'AUTO',
    manualNumber: '',
    lines: linesFromVoucher(voucher),
    freight: freightFromStored(freight),
    freightOpen: freightOpenFor(freightFromStored(freight)),
    advance: advanceAppliedPaise > 0 ? formatPaisePlain(advanceAppliedPaise) : '0',
  };
}
