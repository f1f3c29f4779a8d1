// The sales invoice's own part of the invoice form: its checks in the order
// the user is told about them, the input record sent to the core, and the
// form of a posted invoice opened for editing.
import type { NewSalesInvoiceInput, Voucher } from '../../../api/records';
import { formatPaisePlain, isValidAmount, paise, parseAmountPaise } from '../../../shell/format';
import { checkLines, detailsFromVoucher, detailsToInput, freightFromStored, freightToInput, linesFromVoucher, linesToInput, type InvoiceFormState, type LineField } from './invoiceForm';

export type SalesFocus = 'party' | 'place' | 'number' | 'advance' | { line: number; field: LineField } | null;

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

export function checkSalesInvoice(form: InvoiceFormState, ctx: SalesCheckContext): { error: string; focus: SalesFocus } | null {
  if (form.partyId === '') return { error: 'Select a customer.', focus: 'party' };
  if (form.placeOfSupply.trim() === '') return { error: 'Place of Supply is required.', focus: 'place' };
  if (form.numberingMode === 'MANUAL' && form.manualNumber.trim() === '') return { error: 'Enter an invoice number, or switch to Automatic.', focus: 'number' };
  const advance = advancePaise(form.advance);
  if (advance === null) return { error: 'Advance Applied must be a valid amount.', focus: 'advance' };
  if (advance > 0 && ctx.status === 'DRAFT') return { error: 'Advance can only be applied when posting the invoice, not saving a draft.', focus: 'advance' };
  if (advance > 0 && ctx.advanceLimitPaise !== null && advance > ctx.advanceLimitPaise)
    return { error: "Advance Applied cannot exceed this customer's available advance.", focus: 'advance' };
  if (advance > 0 && advance > ctx.grandTotalPaise) return { error: "Advance Applied cannot exceed the invoice's grand total.", focus: 'advance' };
  const line = checkLines(form.lines);
  if (line) return { error: line.error, focus: line.field ? { line: line.line, field: line.field } : null };
  return null;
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
    advance: advanceAppliedPaise > 0 ? formatPaisePlain(advanceAppliedPaise) : '0',
  };
}
