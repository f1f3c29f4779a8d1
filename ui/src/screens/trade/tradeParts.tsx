// Small pieces the trade screens share: a document's status badge, the
// table of a list of documents, and the lines of a viewed order with the
// quantities to invoice now.
import type { ReactNode } from 'react';
import { formatQuantity } from '../../shell/format';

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
                onFocus={(e) => e.currentTarget.select()}
                onChange={(e) => onInvoiceNow(l.id, e.target.value)}
              />
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
