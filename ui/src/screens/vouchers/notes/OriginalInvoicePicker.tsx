// A credit note's original invoice: one of its customer's posted invoices,
// chosen by number. The customer's invoices are read a page at a time (the
// posted invoices found by the customer's name, newest first, the
// customer's own kept); in a book with more than a page of them, what is
// typed is searched in the core and the customer's own of those offered.
import { useEffect } from 'react';
import { commandApi } from '../../../api/commandApi.gen';
import type { SalesInvoiceRow } from '../../../api/records';
import { formatDate, formatRupees } from '../../../shell/format';
import { MasterPicker } from '../kit/MasterPicker';
import { useMasterRecords, type MasterRead } from '../kit/masterRecords';
import type { PickerOption } from '../kit/SearchableSelect';

// The pages read for one answer at most: a search that matches many other
// customers' invoices answers with the customer's own among them.
export const pagesPerAnswer = 5;

export function customerInvoiceReader(companyId: string, customerName: string): MasterRead<SalesInvoiceRow> {
  return async (text, limit, cursor = null) => {
    const search = text.trim() === '' ? customerName : text.trim();
    const rows: SalesInvoiceRow[] = [];
    let next: string | null = cursor;
    let pages = 0;
    do {
      const page = await commandApi.listSalesInvoicesPage(companyId, { search, status: 'POSTED' }, { cursor: next, limit });
      rows.push(...page.rows.filter((inv) => inv.customer_name === customerName));
      next = page.next_cursor ?? null;
      pages++;
    } while (next !== null && rows.length < limit && pages < pagesPerAnswer);
    return { rows, next };
  };
}

const invoiceOption = (inv: SalesInvoiceRow): PickerOption => ({
  id: inv.id,
  label: inv.voucher_number,
  sublabel: `${formatDate(inv.voucher_date)} · ${formatRupees(inv.grand_total_paise)}`,
});

export interface OriginalInvoicePickerProps {
  companyId: string;
  // The chosen customer's name; null before one is chosen.
  customerName: string | null;
  // The original invoice's number on the form.
  reference: string;
  onChoose: (invoice: SalesInvoiceRow) => void;
  onError: (message: string) => void;
}

export function OriginalInvoicePicker({ companyId, customerName, reference, onChoose, onError }: OriginalInvoicePickerProps) {
  const invoices = useMasterRecords(customerName ? customerInvoiceReader(companyId, customerName) : null, [companyId, customerName], onError);
  const chosen = invoices.records.find((inv) => inv.voucher_number === reference);

  // An invoice named on the form (a note opened for an edit) beyond the first page is found by its number.
  useEffect(() => {
    if (reference !== '' && invoices.loaded && !invoices.complete && !chosen) void invoices.find(reference).catch(() => {});
  }, [reference, invoices.loaded]);

  const placeholder =
    customerName === null
      ? 'Choose the customer first'
      : invoices.loaded && invoices.complete && invoices.records.length === 0
        ? 'No invoices of this customer'
        : "Choose from the customer's invoices";
  return (
    <MasterPicker
      ariaLabel="Original Invoice"
      master={invoices}
      toOption={invoiceOption}
      value={chosen?.id ?? ''}
      disabled={customerName === null}
      placeholder={placeholder}
      onChange={(id) => {
        // A name typed that matches none leaves the form's reference as it was.
        const inv = invoices.records.find((i) => i.id === id);
        if (inv) onChoose(inv);
      }}
    />
  );
}
