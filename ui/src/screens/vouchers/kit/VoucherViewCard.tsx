// One voucher's entries, opened from a list's View. While it is shown,
// PageUp and PageDown step to the previous or next voucher of the list; at
// either end the card says so and stays.
import type { ReactNode } from 'react';
import type { Voucher } from '../../../api/records';
import { formatRupees } from '../../../shell/format';
import { useWindowKeys } from './hooks';
import { neighbourVoucherId, pageNavigation } from './keys';

export interface ViewedVoucher {
  voucher: Pick<Voucher, 'id' | 'voucher_number' | 'status' | 'entries'>;
  message: string | null;
}

export interface VoucherViewCardProps {
  viewed: ViewedVoucher | null;
  // The list's order, newest first as the core lists it.
  list: readonly { id: string }[];
  // Loads and shows another voucher.
  onOpen: (id: string) => void;
  onEdge: (message: string) => void;
  onClose: () => void;
  // Opens the shown voucher in the print centre; no Print button without it.
  onPrint?: (voucherId: string) => void;
  // The screen's own further actions for the shown voucher.
  actions?: (voucher: ViewedVoucher['voucher']) => ReactNode;
}

export function VoucherViewCard({ viewed, list, onOpen, onEdge, onClose, onPrint, actions }: VoucherViewCardProps) {
  useWindowKeys(viewed !== null, (event) => {
    const direction = pageNavigation(event);
    if (!direction || !viewed) return;
    event.preventDefault();
    const next = neighbourVoucherId(list, viewed.voucher.id, direction);
    if (next) onOpen(next);
    else onEdge(direction === 'previous' ? 'First voucher' : 'Last voucher');
  });
  if (!viewed) return null;
  const { voucher, message } = viewed;
  return (
    <section className="card voucher-view-card" aria-label={`Voucher ${voucher.voucher_number}`}>
      <h2>
        {voucher.voucher_number} — {voucher.status}
      </h2>
      <p className="muted small">
        PageUp / PageDown — previous / next voucher{message ? ` · ${message}` : ''}
      </p>
      <div className="actions">
        <button type="button" onClick={onClose}>
          Close
        </button>
        {onPrint && (
          <button type="button" onClick={() => onPrint(voucher.id)}>
            Print
          </button>
        )}
        {actions?.(voucher)}
      </div>
      <table>
        <thead>
          <tr>
            <th>Ledger</th>
            <th>Debit</th>
            <th>Credit</th>
          </tr>
        </thead>
        <tbody>
          {voucher.entries.map((e) => (
            <tr key={e.id}>
              <td>{e.ledger_name}</td>
              <td>{e.debit_paise === 0 ? '-' : formatRupees(e.debit_paise)}</td>
              <td>{e.credit_paise === 0 ? '-' : formatRupees(e.credit_paise)}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </section>
  );
}
