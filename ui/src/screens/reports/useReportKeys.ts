// The keyboard of the day book, ledger and trial balance: F2 to the period,
// the arrow, Home, End and page keys over the rows, Enter to drill down and
// Escape back; on the stock movement, Escape back after a drill-down. Returns
// the active row, which goes whenever the tab or its result changes.
import { useEffect, useMemo, useRef, useState } from 'react';
import { reportRowNavigation, rowKeys, type AnyReportResult, type ReportTabId, type RowKey } from './reportTabs';

export const keyboardTabs: ReadonlySet<ReportTabId> = new Set(['daybook', 'ledger', 'trial-balance']);

function inField(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  return !!el && (el.tagName === 'INPUT' || el.tagName === 'SELECT' || el.tagName === 'TEXTAREA');
}

export interface ReportKeyTargets {
  tab: ReportTabId;
  returnTab: ReportTabId | null;
  result: AnyReportResult | null;
  goBack: () => void;
  openLedger: (ledgerId: string) => void;
  openVoucher: (voucherId: string, voucherType: string) => void;
}

export function useReportKeys({ tab, returnTab, result, goBack, openLedger, openVoucher }: ReportKeyTargets): number | null {
  const [activeRow, setActiveRow] = useState<number | null>(null);
  const keyboardRows = useMemo(() => {
    if (!result) return 0;
    if (result.tab === 'daybook') return result.data.length;
    if (result.tab === 'ledger') return result.data.rows.length;
    if (result.tab === 'trial-balance') return result.data.rows.length;
    return 0;
  }, [result]);

  // The active row goes whenever the tab or its result changes.
  useEffect(() => setActiveRow(null), [tab, result]);

  const keys = useRef({ tab, returnTab, activeRow, keyboardRows, result, goBack, openLedger, openVoucher });
  keys.current = { tab, returnTab, activeRow, keyboardRows, result, goBack, openLedger, openVoucher };
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.isComposing) return;
      const k = keys.current;
      if (k.tab === 'stock-movement') {
        if (event.key === 'Escape' && k.returnTab) {
          const el = event.target as HTMLElement | null;
          if (el && (el.tagName === 'INPUT' || el.tagName === 'SELECT')) return;
          k.goBack();
        }
        return;
      }
      if (!keyboardTabs.has(k.tab)) return;
      if (event.key === 'F2') {
        event.preventDefault();
        const input = document.getElementById('reports-to-date') as HTMLInputElement | null;
        input?.focus();
        input?.select();
        return;
      }
      if (event.key === 'Escape') {
        if (k.returnTab) k.goBack();
        return;
      }
      if (inField(event.target)) return;
      if (rowKeys.includes(event.key)) {
        event.preventDefault();
        setActiveRow(reportRowNavigation(k.activeRow, event.key as RowKey, k.keyboardRows));
        return;
      }
      if (event.key === 'Enter' && k.activeRow !== null && k.result) {
        event.preventDefault();
        const r = k.result;
        if (r.tab === 'daybook') {
          const row = r.data[k.activeRow];
          if (row) k.openVoucher(row.voucher_id, row.voucher_type);
        } else if (r.tab === 'ledger') {
          const row = r.data.rows[k.activeRow];
          if (row) k.openVoucher(row.voucher_id, row.particulars);
        } else if (r.tab === 'trial-balance') {
          const row = r.data.rows[k.activeRow];
          if (row) k.openLedger(row.ledger_id);
        }
      }
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, []);

  return activeRow;
}
