// The list side of the simple voucher screen: the heading with the button
// that starts a new voucher, the saved message, the view of one voucher with
// paging, and the table of the type's vouchers with their list actions,
// read a page at a time under a search and filters.
import type { VoucherSummary } from '../../api/records';
import { formatDate, formatRupees } from '../../shell/format';
import { ErrorLine } from '../../shell/forms';
import type { ReactNode } from 'react';
import { FlashLine, nothingMatches, type useViewedDocument } from './invoice/InvoiceListPage';
import { useOwnKeyStartsNew } from './kit/hooks';
import { VoucherListActions } from './kit/VoucherListActions';
import { VoucherViewCard } from './kit/VoucherViewCard';
import { simpleVoucherTypes, type SimpleVoucherType } from './simpleVoucher';
import { usePermissions } from '../../shell/contexts/PermissionsContext';
import { mayDo } from '../../shell/navigation/visibility';

export interface SimpleVoucherListProps {
  title: string;
  voucherType: SimpleVoucherType;
  vouchers: readonly VoucherSummary[];
  // The ledgers are still on their way: the table waits for them.
  loading: boolean;
  flash: string | null;
  pageError: string | null;
  view: ReturnType<typeof useViewedDocument>;
  onNew: () => void;
  onEdit: (id: string) => void;
  onDeleted: () => void;
  onError: (message: string) => void;
  onPrint?: (voucherId: string) => void;
  // The search and filters above the table, the foot that reads the next
  // page, and whether a filter is set.
  filters?: ReactNode;
  more?: ReactNode;
  filtered?: boolean;
}

export function SimpleVoucherList({ title, voucherType, vouchers, loading, flash, pageError, view, onNew, onEdit, onDeleted, onError, onPrint, filters, more, filtered }: SimpleVoucherListProps) {
  const { fkey } = simpleVoucherTypes[voucherType];
  const startNew = () => {
    view.setViewed(null);
    onNew();
  };
  useOwnKeyStartsNew(fkey, startNew);
  const mayCreate = mayDo(usePermissions(), voucherType, 'CREATE');
  // A contra is read by its two accounts: where the money left and where it went.
  const ends = voucherType === 'CONTRA';
  return (
    <div className="screen voucher-screen">
      <div className="heading-row">
        <h1>Transactions › {title}</h1>
        {mayCreate && (
          <button type="button" className="primary" title={fkey} onClick={startNew}>
            + New {title}
          </button>
        )}
      </div>
      <FlashLine flash={flash} />
      <VoucherViewCard
        viewed={view.viewed}
        list={vouchers}
        onOpen={(id) => void view.open(id)}
        onEdge={(message) => view.setViewed((v) => (v ? { ...v, message } : v))}
        onClose={() => view.setViewed(null)}
        onPrint={onPrint}
      />
      <ErrorLine error={pageError} />
      {filters}
      {loading ? (
        <p className="muted">Loading...</p>
      ) : (
        <table>
          <thead>
            <tr>
              <th>Voucher No</th>
              <th>Date</th>
              {ends && (
                <>
                  <th>From</th>
                  <th>To</th>
                </>
              )}
              <th>Amount</th>
              <th>Status</th>
              <th>Actions</th>
            </tr>
          </thead>
          <tbody>
            {vouchers.length === 0 ? (
              <tr>
                <td colSpan={ends ? 7 : 5} className="muted">
                  {filtered ? nothingMatches : `No ${title.toLowerCase()} vouchers yet.`}
                </td>
              </tr>
            ) : (
              vouchers.map((v) => (
                <tr key={v.id}>
                  <td>{v.voucher_number}</td>
                  <td>{formatDate(v.voucher_date)}</td>
                  {ends && (
                    <>
                      <td>{v.from_ledger_name ?? '—'}</td>
                      <td>{v.to_ledger_name ?? '—'}</td>
                    </>
                  )}
                  <td>{formatRupees(v.total_paise)}</td>
                  <td>
                    <span className={v.status === 'POSTED' ? 'badge' : 'badge muted'}>{v.status}</span>
                  </td>
                  <td>
                    <VoucherListActions
                      voucherId={v.id}
                      voucherNumber={v.voucher_number}
                      voucherType={voucherType}
                      status={v.status}
                      onView={() => void view.open(v.id)}
                      onEdit={() => onEdit(v.id)}
                      onDeleted={() => {
                        view.setViewed(null);
                        onDeleted();
                      }}
                      onError={onError}
                    />
                  </td>
                </tr>
              ))
            )}
          </tbody>
        </table>
      )}
      {more}
    </div>
  );
}
