// The list side of an invoice-like screen: its heading with the button that
// starts a new document, the last save's totals, the saved message, the view
// of one document with paging, and the table of documents with their status
// and list actions, read a page at a time under a search and filters. The
// form side is InvoiceEntryForm with InvoiceFormFrame.
import { useState, type ReactNode } from 'react';
import type { Voucher } from '../../../api/records';
import { formatRupees } from '../../../shell/format';
import { ErrorLine } from '../../../shell/forms';
import { UnsavedChangesDialog } from '../../../shell/keys/UnsavedChangesDialog';
import { recoveredTotalsText } from '../dataSource';
import { useOwnKeyStartsNew } from '../kit/hooks';
import { VoucherListActions } from '../kit/VoucherListActions';
import { VoucherViewCard, type ViewedVoucher, type VoucherViewCardProps } from '../kit/VoucherViewCard';
import { usePermissions } from '../../../shell/contexts/PermissionsContext';
import { mayDo } from '../../../shell/navigation/visibility';

// The last saved document, with the totals the core worked out.
export interface SavedTotals {
  voucher_number: string;
  status: string;
  taxable_paise: number;
  cgst_paise: number;
  sgst_paise: number;
  igst_paise: number;
  grand_total_paise: number;
}

// A post recovered after its reply was lost carries only its number.
export type SavedResult = SavedTotals | Pick<SavedTotals, 'voucher_number' | 'status'>;

export function InvoiceResultCard({ result }: { result: SavedResult | null }) {
  if (!result) return null;
  if (!('taxable_paise' in result))
    return (
      <div className="card result-card">
        <strong>{result.voucher_number}</strong> ({result.status}) created. {recoveredTotalsText}
      </div>
    );
  return (
    <div className="card result-card">
      <strong>{result.voucher_number}</strong> ({result.status}) created.{' '}
      {[
        `Taxable ${formatRupees(result.taxable_paise)}`,
        `CGST ${formatRupees(result.cgst_paise)}`,
        `SGST ${formatRupees(result.sgst_paise)}`,
        `IGST ${formatRupees(result.igst_paise)}`,
        `Total ${formatRupees(result.grand_total_paise)}`,
      ].join(' · ')}
    </div>
  );
}

export function FlashLine({ flash }: { flash: string | null }) {
  if (!flash) return null;
  return (
    <p className="success" role="status">
      {flash}
    </p>
  );
}

// The document shown in the view card, read afresh for each View and page.
export function useViewedDocument(read: ((id: string) => Promise<Voucher>) | null, onError: (message: string) => void) {
  const [viewed, setViewed] = useState<ViewedVoucher | null>(null);
  const open = async (id: string) => {
    if (!read) return;
    try {
      setViewed({ voucher: await read(id), message: null });
    } catch (e) {
      onError(String(e));
    }
  };
  return { viewed, setViewed, open };
}

interface ListedDocument {
  id: string;
  voucher_number: string;
  status: string;
}

export interface InvoiceListPageProps<R extends ListedDocument> {
  heading: string;
  newLabel: string;
  onNew: () => void;
  // The key that opens the screen; on the list it starts a new document too.
  ownKey?: string;
  result?: SavedResult | null;
  flash: string | null;
  view: ReturnType<typeof useViewedDocument>;
  pageError: string | null;
  // The heads before "Status" and "Actions", and a row's cells under them.
  columns: readonly string[];
  cells: (row: R) => ReactNode[];
  rows: readonly R[];
  loading: boolean;
  emptyText: string;
  voucherType: string;
  onEdit: (id: string) => void;
  onDeleted: () => void;
  onError: (message: string) => void;
  onPrint?: (voucherId: string) => void;
  viewActions?: VoucherViewCardProps['actions'];
  // The search and filters above the table, the foot that reads the next
  // page below it, and whether a filter is set (an empty list then says
  // nothing matches rather than that there is nothing yet).
  filters?: ReactNode;
  more?: ReactNode;
  filtered?: boolean;
}

export const nothingMatches = 'Nothing matches the search and filters.';

export function InvoiceListPage<R extends ListedDocument>(props: InvoiceListPageProps<R>) {
  const { view, rows } = props;
  const span = props.columns.length + 2;
  const startNew = () => {
    view.setViewed(null);
    props.onNew();
  };
  useOwnKeyStartsNew(props.ownKey, startNew);
  const mayCreate = mayDo(usePermissions(), props.voucherType, 'CREATE');
  return (
    <div className="screen voucher-screen">
      <div className="heading-row">
        <h1>{props.heading}</h1>
        {mayCreate && (
          <button type="button" className="primary" title={props.ownKey} onClick={startNew}>
            {props.newLabel}
          </button>
        )}
      </div>
      <InvoiceResultCard result={props.result ?? null} />
      <FlashLine flash={props.flash} />
      <VoucherViewCard
        viewed={view.viewed}
        list={rows}
        onOpen={(id) => void view.open(id)}
        onEdge={(message) => view.setViewed((v) => (v ? { ...v, message } : v))}
        onClose={() => view.setViewed(null)}
        onPrint={props.onPrint}
        actions={props.viewActions}
      />
      <ErrorLine error={props.pageError} />
      {props.filters}
      <table>
        <thead>
          <tr>
            {props.columns.map((c) => (
              <th key={c}>{c}</th>
            ))}
            <th>Status</th>
            <th>Actions</th>
          </tr>
        </thead>
        <tbody>
          {props.loading && rows.length === 0 ? (
            <tr>
              <td colSpan={span} className="muted">
                Loading...
              </td>
            </tr>
          ) : rows.length === 0 ? (
            <tr>
              <td colSpan={span} className="muted">
                {props.filtered ? nothingMatches : props.emptyText}
              </td>
            </tr>
          ) : (
            rows.map((row) => (
              <tr key={row.id}>
                {props.cells(row).map((cell, i) => (
                  <td key={i}>{cell}</td>
                ))}
                <td>
                  <span className={row.status === 'POSTED' ? 'badge' : 'badge muted'}>{row.status}</span>
                </td>
                <td>
                  <VoucherListActions
                    voucherId={row.id}
                    voucherNumber={row.voucher_number}
                    voucherType={props.voucherType}
                    status={row.status}
                    onView={() => void view.open(row.id)}
                    onEdit={() => props.onEdit(row.id)}
                    onDeleted={() => {
                      view.setViewed(null);
                      props.onDeleted();
                    }}
                    onError={props.onError}
                  />
                </td>
              </tr>
            ))
          )}
        </tbody>
      </table>
      {props.more}
    </div>
  );
}

export interface InvoiceFormFrameProps {
  children: ReactNode;
  flash: string | null;
  // The unsaved-changes question, and its answers; no draft answer when the
  // document has no drafts.
  asking: boolean;
  message: string;
  onStay: () => void;
  onSaveDraft?: () => void;
  onDiscard: () => void;
}

// The form side: the entry form, the saved message, and the question asked
// before unsaved typing is lost.
export function InvoiceFormFrame({ children, flash, asking, message, onStay, onSaveDraft, onDiscard }: InvoiceFormFrameProps) {
  return (
    <div className="screen voucher-screen">
      {children}
      <FlashLine flash={flash} />
      <UnsavedChangesDialog
        open={asking}
        canSaveDraft={onSaveDraft !== undefined}
        title="Discard changes?"
        message={message}
        stayLabel="Continue Editing"
        saveDraftLabel="Save Draft & Close"
        discardLabel="Discard Changes"
        onStay={onStay}
        onSaveDraftAndSwitch={() => onSaveDraft?.()}
        onDiscardAndSwitch={onDiscard}
      />
    </div>
  );
}

// The screen without a company or a year to work in.
export function NothingToEnter({ title, hasCompany, reason }: { title: string; hasCompany: boolean; reason?: string | null }) {
  return (
    <div className="screen">
      <h1>{title}</h1>
      <p className={reason ? undefined : 'muted'} role={reason ? 'status' : undefined}>
        {reason ?? (hasCompany ? 'Create a financial year first.' : 'Select or create a company first.')}
      </p>
    </div>
  );
}
