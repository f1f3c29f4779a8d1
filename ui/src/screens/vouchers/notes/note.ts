// What a credit or debit note form does with the invoice form's state: the
// wording of each type, its checks (each beside its field), the record sent
// to the core, the form of a stored note opened to edit, and the totals
// preview. A note's original invoice date is held in the form's
// reference date, so that the shared dirty rule counts it.
import type { NewCreditNoteInput, NewDebitNoteInput, Voucher } from '../../../api/records';
import type { InvoiceLabels } from '../invoice/InvoiceEntryForm';
import { emptyDetails, isInvoiceDirty, lineFieldErrors, linesFromVoucher, linesToInput, type InvoiceErrors, type InvoiceFormState } from '../invoice/invoiceForm';
import { emptyFreight, type TotalsPreview } from '../kit/linePreview';

export type NoteType = 'CREDIT_NOTE' | 'DEBIT_NOTE';

export interface NoteWording {
  labels: InvoiceLabels;
  // The record's party field and the side of the party's entry.
  partyField: 'customer_ledger_id' | 'supplier_ledger_id';
  partySide: 'credit_paise' | 'debit_paise';
}

const common = (title: string, ownKey: string, party: string) => ({
  title,
  party,
  ownKey,
  hint: `F2 Date · ${ownKey} ${title} · Alt+C Create · Ctrl+D Delete Line · Ctrl+Enter Accept · Esc Close`,
  reference: { label: 'Original Invoice Ref', placeholder: 'e.g. SAL/26-27/00001' },
  acceptLabel: 'Accept / Post',
  details: false,
  freight: false,
  drafts: false,
});

export const noteWording: Record<NoteType, NoteWording> = {
  CREDIT_NOTE: {
    labels: { ...common('Credit Note', 'Ctrl+Shift+C', 'Customer'), partyType: 'CUSTOMER', taxHints: ['Interstate — IGST applies', 'Same state — CGST + SGST applies'] },
    partyField: 'customer_ledger_id',
    partySide: 'credit_paise',
  },
  DEBIT_NOTE: {
    labels: {
      ...common('Debit Note', 'Ctrl+Shift+D', 'Supplier'),
      partyType: 'SUPPLIER',
      taxHints: ['Interstate — Input IGST applies', 'Same state — Input CGST + SGST applies'],
    },
    partyField: 'supplier_ledger_id',
    partySide: 'debit_paise',
  },
};

// Every problem of the note at once, each beside its field.
export function noteFieldErrors(form: InvoiceFormState, partyLabel: string): InvoiceErrors {
  const errors: InvoiceErrors = {};
  if (form.partyId === '') errors.party = `Select a ${partyLabel.toLowerCase()}.`;
  if (form.placeOfSupply.trim() === '') errors.place = 'Place of Supply is required.';
  return { ...errors, ...lineFieldErrors(form.lines) };
}

// Always posted: a note has no draft on this screen.
export function buildNoteInput(type: NoteType, form: InvoiceFormState, financialYearId: string): NewCreditNoteInput | NewDebitNoteInput {
  const orNull = (t: string) => (t === '' ? null : t);
  const common = {
    financial_year_id: financialYearId,
    voucher_date: form.date,
    place_of_supply: form.placeOfSupply,
    original_invoice_reference: orNull(form.reference),
    original_invoice_date: orNull(form.details.reference_date),
    narration: orNull(form.narration),
    status: 'POSTED',
    lines: linesToInput(form.lines),
  };
  return type === 'CREDIT_NOTE' ? { ...common, customer_ledger_id: form.partyId } : { ...common, supplier_ledger_id: form.partyId };
}

// A stored note as the form edits it. The party is the first entry on the
// party's side: a credit note credits its customer, a debit note debits its supplier.
export function noteFormFromVoucher(type: NoteType, voucher: Voucher, companyState: string, date: string): InvoiceFormState {
  const side = noteWording[type].partySide;
  const party = [...voucher.entries].sort((a, b) => a.line_order - b.line_order).find((e) => e[side] > 0);
  return {
    partyId: party?.ledger_id ?? '',
    placeOfSupply: voucher.place_of_supply ?? companyState,
    placeSelectShown: true,
    date: voucher.voucher_date || date,
    reference: voucher.reference_number ?? '',
    narration: voucher.narration ?? '',
    details: { ...emptyDetails(), reference_date: voucher.reference_date ?? '' },
    detailsOpen: false,
    numberingMode: 'AUTO',
    manualNumber: '',
    lines: linesFromVoucher(voucher),
    freight: { ...emptyFreight },
    freightOpen: false,
    advance: '0',
  };
}

// The total the core posts: a credit note's to the rupee, as an invoice's; a
// debit note's the exact sum.
export function noteTotals(type: NoteType, preview: TotalsPreview): TotalsPreview {
  if (type === 'CREDIT_NOTE') return preview;
  return { ...preview, roundOffPaise: 0, grandTotalPaise: preview.taxablePaise + preview.cgstPaise + preview.sgstPaise + preview.igstPaise };
}

// An edited note always counts as changed.
export function isNoteDirty(form: InvoiceFormState, companyState: string, editing: boolean): boolean {
  return editing || isInvoiceDirty(form, companyState);
}
