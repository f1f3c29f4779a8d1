// What the quotations and sales orders screen holds besides its entry form:
// the list on show, a new quotation's mode, the quotation and the order
// viewed, and the quantities typed per order line for its conversion.
import { useState } from 'react';
import type { QuotationDetail, SalesOrderDetail } from '../../api/records';

export type PresalesTab = 'quotations' | 'orders';
export type QuotationMode = 'QUOTATION' | 'PROFORMA';

export function usePresalesState(initialSubTab: string | undefined) {
  const [tab, setTab] = useState<PresalesTab>(initialSubTab === 'orders' ? 'orders' : 'quotations');
  const [mode, setMode] = useState<QuotationMode>('QUOTATION');
  const [quotation, setQuotation] = useState<QuotationDetail | null>(null);
  const [order, setOrder] = useState<SalesOrderDetail | null>(null);
  const [invoiceNow, setInvoiceNow] = useState<Record<string, string>>({});
  const isQuotation = tab === 'quotations';

  // An order viewed afresh starts with nothing to invoice on any line.
  const viewOrder = (detail: SalesOrderDetail) => {
    setOrder(detail);
    setInvoiceNow(Object.fromEntries(detail.lines.map((l) => [l.id, '0'])));
  };

  return {
    tab,
    setTab,
    isQuotation,
    kind: isQuotation ? 'Quotation' : 'Sales Order',
    mode,
    setMode,
    quotation,
    setQuotation,
    order,
    setOrder,
    viewOrder,
    // The document viewed on the tab on show.
    viewedDoc: isQuotation ? quotation : order,
    invoiceNow,
    typeInvoiceNow: (id: string, text: string) => setInvoiceNow((m) => ({ ...m, [id]: text })),
  };
}

export type PresalesState = ReturnType<typeof usePresalesState>;
