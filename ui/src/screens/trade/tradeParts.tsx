// Small pieces the trade screens share: a document's status badge, the table of a list of
// documents and its paged form under a search and filters, a viewed order's card with the quantities to invoice now, and
// the supplier's invoice number and date a purchase conversion asks for.
import { type DependencyList, type ReactNode } from 'react';
import type { DocumentListFilter, FinancialYear } from '../../api/records';
import { usePagedList, type ListPage, type PageRequest } from '../../api/usePagedList';
import { LoadMore } from '../../shell/LoadMore';
import { formatQuantity } from '../../shell/format';
import { DateInput, Field } from '../../shell/forms';
import { nothingMatches } from '../vouchers/invoice/InvoiceListPage';
import { selectOnFocus } from '../vouchers/kit/keys';
import { ListFilters, useListFilter, type StatusChoice } from '../vouchers/kit/VoucherListFilters';

// The plain badge for a finished document, the muted one for any other status.
export function StatusBadge({ status, plainWhen }: { status: string; plainWhen: string }) {
  return <span className={status === plainWhen ? 'badge' : 'badge badge-muted'}>{status}</span>;
}

export interface DocumentTableProps<R> {
  label: string;
  columns: readonly string[];
  rows: readonly R[];
  cells: (row: R) => ReactNode[];
  emptyText: string;
  loading: boolean;
}

export function DocumentTable<R extends { id: string }>({ label, columns, rows, cells, emptyText, loading }: DocumentTableProps<R>) {
  if (loading) return <p className="muted">Loading...</p>;
  return (
    <table className="data-table" aria-label={label}>
      <thead>
        <tr>
          {columns.map((c) => (
            <th key={c}>{c}</th>
          ))}
        </tr>
      </thead>
      <tbody>
        {rows.length === 0 ? (
          <tr>
            <td colSpan={columns.length} className="muted">
              {emptyText}
            </td>
          </tr>
        ) : (
          rows.map((row) => (
            <tr key={row.id}>
              {cells(row).map((cell, i) => (
                <td key={i}>{cell}</td>
              ))}
            </tr>
          ))
        )}
      </tbody>
    </table>
  );
}

// A document list read a page at a time under its own search and filters;
// `read` is null while there is nothing to read (no company).
export function useDocumentPages<R>(
  read: ((filter: DocumentListFilter, page: PageRequest) => Promise<ListPage<R>>) | null,
  deps: DependencyList,
  onError: (message: string) => void,
) {
  const filter = useListFilter();
  const list = usePagedList(read && ((page) => read(filter.filter, page)), [...deps, filter.key], { onError });
  return { filter, list };
}

export type DocumentPagesState<R> = ReturnType<typeof useDocumentPages<R>>;

// The filters, the table of the rows read so far and "Load more".
export function DocumentPages<R extends { id: string }>({
  pages,
  statuses,
  ...table
}: Omit<DocumentTableProps<R>, 'rows' | 'loading'> & { pages: DocumentPagesState<R>; statuses: readonly StatusChoice[] }) {
  const { filter, list } = pages;
  return (
    <>
      <ListFilters value={filter.value} onChange={filter.setValue} statuses={statuses} searchPlaceholder="Search number or party" />
      <DocumentTable {...table} rows={list.rows} loading={list.loading && !list.answered && list.rows.length === 0} emptyText={filter.active ? nothingMatches : table.emptyText} />
      <LoadMore list={list} />
    </>
  );
}

export interface OrderLineRow {
  id: string;
  name: string;
  ordered: number;
  invoiced: number;
}

// The lines of a viewed order with the quantity to invoice now, typed per
// line; a line with nothing remaining takes nothing more.
export function OrderLinesTable({ lines, invoiceNow, onInvoiceNow }: { lines: readonly OrderLineRow[]; invoiceNow: Readonly<Record<string, string>>; onInvoiceNow: (id: string, text: string) => void }) {
  return (
    <table className="data-table">
      <thead>
        <tr>
          <th>Item</th>
          <th>Ordered</th>
          <th>Invoiced</th>
          <th>Remaining</th>
          <th>Invoice Now</th>
        </tr>
      </thead>
      <tbody>
        {lines.map((l, at) => (
          <tr key={l.id}>
            <td>{l.name}</td>
            <td>{formatQuantity(l.ordered)}</td>
            <td>{formatQuantity(l.invoiced)}</td>
            <td>{formatQuantity(l.ordered - l.invoiced)}</td>
            <td>
              <input
                aria-label={`Invoice Now ${at + 1}`}
                inputMode="decimal"
                value={invoiceNow[l.id] ?? '0'}
                disabled={l.ordered - l.invoiced <= 0}
                onFocus={selectOnFocus}
                onChange={(e) => onInvoiceNow(l.id, e.target.value)}
              />
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

export interface OrderCardProps {
  label: string;
  heading: string;
  print: ReactNode;
  // Still open to invoicing and cancelling.
  open: boolean;
  onCancel: () => void;
  onClose: () => void;
  lines: readonly OrderLineRow[];
  invoiceNow: Readonly<Record<string, string>>;
  onInvoiceNow: (id: string, text: string) => void;
  // What converts the quantities, shown while the order is open.
  children: ReactNode;
}

// A viewed sales or purchase order. Cancelling asks nothing.
export function OrderCard({ label, heading, print, open, onCancel, onClose, lines, invoiceNow, onInvoiceNow, children }: OrderCardProps) {
  return (
    <section className="card" aria-label={label}>
      <h2>{heading}</h2>
      <div className="actions">
        {print}
        {open && (
          <button type="button" onClick={onCancel}>
            Cancel Order
          </button>
        )}
        <button type="button" onClick={onClose}>
          Close
        </button>
      </div>
      <OrderLinesTable lines={lines} invoiceNow={invoiceNow} onInvoiceNow={onInvoiceNow} />
      {open && children}
    </section>
  );
}

export interface SupplierInvoice {
  number: string;
  date: string;
}

// The supplier's own invoice number and date, and the button that converts.
export function SupplierInvoiceFields({ value, onChange, year, convertLabel, onConvert }: { value: SupplierInvoice; onChange: (value: SupplierInvoice) => void; year: FinancialYear; convertLabel: string; onConvert: () => void }) {
  return (
    <div className="form-grid">
      <Field label="Supplier Invoice No *">
        <input value={value.number} onChange={(e) => onChange({ ...value, number: e.target.value })} />
      </Field>
      <Field label="Supplier Invoice Date *">
        <DateInput value={value.date} year={year} onChange={(date) => date !== '' && onChange({ ...value, date })} />
      </Field>
      <button type="button" className="primary" onClick={onConvert}>
        {convertLabel}
      </button>
    </div>
  );
}
