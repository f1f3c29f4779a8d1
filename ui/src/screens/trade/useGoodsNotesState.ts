// What the delivery and receipt notes screen holds besides its entry form:
// the tab on show, the note viewed on each tab (in the one shape the card
// draws), the supplier's invoice typed for a receipt note's conversion, and
// a count that asks the core for the next number again.
import { useState } from 'react';
import type { DeliveryNoteDetail, FinancialYear, GoodsNoteLine, ReceiptNoteDetail } from '../../api/records';
import { defaultDateInYear } from '../../shell/format';
import type { DocumentFormState } from './DocumentLinesForm';
import { linesDirty } from './documentLines';
import type { SupplierInvoice } from './tradeParts';

export type GoodsTab = 'delivery' | 'receipt';

// A viewed note of either kind, in the one shape the card draws.
export interface ViewedNote {
  id: string;
  voucherId: string;
  number: string;
  date: string;
  partyId: string;
  status: string;
  narration: string | null;
  lines: GoodsNoteLine[];
  message: string | null;
}

export const fromDelivery = (n: DeliveryNoteDetail): ViewedNote => ({
  id: n.id,
  voucherId: n.voucher_id,
  number: n.delivery_note_number,
  date: n.delivery_date,
  partyId: n.customer_ledger_id,
  status: n.status,
  narration: n.narration,
  lines: n.lines,
  message: null,
});

export const fromReceipt = (n: ReceiptNoteDetail): ViewedNote => ({
  id: n.id,
  voucherId: n.voucher_id,
  number: n.receipt_note_number,
  date: n.receipt_date,
  partyId: n.supplier_ledger_id,
  status: n.status,
  narration: n.narration,
  lines: n.lines,
  message: null,
});

// The delivery form also counts a narration as typing; the receipt form
// closes without asking.
export function goodsNoteDirty(tab: GoodsTab, form: DocumentFormState): boolean {
  return tab === 'delivery' && (linesDirty(form.partyId, form.lines) || form.narration !== '');
}

export function useGoodsNotesState(initialSubTab: string | undefined, year: FinancialYear | null) {
  const [tab, setTab] = useState<GoodsTab>(initialSubTab === 'receipt' ? 'receipt' : 'delivery');
  const [delivery, setDelivery] = useState<ViewedNote | null>(null);
  const [receipt, setReceipt] = useState<ViewedNote | null>(null);
  const [supplierInvoice, setSupplierInvoice] = useState<SupplierInvoice>(() => ({ number: '', date: defaultDateInYear(year) }));
  const [numberAsked, setNumberAsked] = useState(0);
  const isDelivery = tab === 'delivery';

  // A receipt note viewed afresh starts with no supplier's invoice typed.
  const viewReceipt = (note: ViewedNote) => {
    setReceipt(note);
    setSupplierInvoice({ number: '', date: defaultDateInYear(year) });
  };

  return {
    tab,
    setTab,
    isDelivery,
    kind: isDelivery ? 'Delivery Note' : 'Receipt Note',
    delivery,
    setDelivery,
    receipt,
    setReceipt,
    viewReceipt,
    viewed: isDelivery ? delivery : receipt,
    // The line the viewed note of the tab on show carries (the end of the list reached).
    tellViewed: (message: string) => (isDelivery ? setDelivery : setReceipt)((n) => n && { ...n, message }),
    closeViewed: (which: GoodsTab) => (which === 'delivery' ? setDelivery(null) : setReceipt(null)),
    supplierInvoice,
    setSupplierInvoice,
    numberAsked,
    askNumber: () => setNumberAsked((n) => n + 1),
  };
}

export type GoodsNotesState = ReturnType<typeof useGoodsNotesState>;
