// Every call the dashboard makes, each settling on its own: the summary, the
// day book, the two MIS lists (which fail together), the six Action Center
// calls and the GST and profit pair, so a call that the user's role may not
// make puts only its own widgets in error. The period's calls ask again when
// the period changes; the as-of calls when its end does. A call of a report
// the role may not read is not made at all (`mayRead` says which), and its
// widget is left out.
//
// The data scan reads every entry of the books, so the dashboard does not run
// it on each load: it shows the last scan's findings with their time at once,
// and asks for a fresh scan (once per company while the dashboard is open)
// only when the kept one is missing or older than a day; the fresh findings
// replace the shown ones when the scan is done.
import { useEffect, useRef, useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { IntegrityIssue, LastIntegrityScan, OpenBillTotals } from '../../api/records';
import { useCommand, type CommandState } from '../../api/useCommand';

// The report module each guarded widget reads.
export const DASHBOARD_MODULES = {
  dayBook: 'DAY_BOOK',
  receivables: 'RECEIVABLES',
  payables: 'PAYABLES',
  gst: 'GST_REPORTS',
  profit: 'PROFIT_LOSS',
} as const;

const SCAN_MAX_AGE_MS = 24 * 60 * 60 * 1000;
const COMPLETING_RETRY_MS = 3000;

// Whether a kept scan is missing, unreadable or older than a day at `nowMs`.
export function integrityScanIsStale(last: LastIntegrityScan | null, nowMs: number): boolean {
  if (!last) return true;
  const at = Date.parse(last.scanned_at);
  return Number.isNaN(at) || nowMs - at > SCAN_MAX_AGE_MS;
}

export interface DashboardIntegrity {
  // The kept findings; loading only while the kept scan is read.
  issues: CommandState<IntegrityIssue[]>;
  // When the shown findings were found; null before the first scan.
  checkedAt: string | null;
  // A fresh scan is running.
  checking: boolean;
}

function useDashboardIntegrity(companyId: string | null): DashboardIntegrity {
  const last = useCommand(companyId ? () => commandApi.getLastIntegrityScan(companyId) : null, [companyId]);
  const [checkingFor, setCheckingFor] = useState<string | null>(null);
  const askedFor = useRef<string | null>(null);
  const current = useRef(companyId);
  current.current = companyId;
  const { reload } = last;
  const kept = last.loading || last.error !== null ? undefined : last.data;

  useEffect(() => {
    if (!companyId || kept === undefined || askedFor.current === companyId) return;
    if (!integrityScanIsStale(kept, Date.now())) return;
    askedFor.current = companyId;
    setCheckingFor(companyId);
    // A failed scan leaves the kept result and its time on show.
    commandApi
      .dataIntegrityCheck(companyId)
      .then(() => (current.current === companyId ? reload() : undefined))
      .catch(() => undefined)
      .finally(() => setCheckingFor((c) => (c === companyId ? null : c)));
  }, [companyId, kept, reload]);

  const data = last.data === undefined ? undefined : (last.data?.issues ?? []);
  return {
    issues: { data, error: last.error, loading: last.loading, reload },
    checkedAt: last.data?.scanned_at ?? null,
    checking: companyId !== null && checkingFor === companyId,
  };
}

// A side's open bills as of the period's end, added up, with the part due
// before today. Only the totals are asked for, never the bills.
function openBillTotals(read: typeof commandApi.getReceivablesPage, companyId: string, to: string, today: string): Promise<OpenBillTotals> {
  return read(companyId, to, { overdue_before: today }, { cursor: null, limit: 1 }).then((page) => page.totals);
}

export function useDashboardData(
  companyId: string | null,
  from: string,
  to: string,
  today: string,
  mayRead: (module: string) => boolean = () => true,
) {
  const ask = <T,>(call: (id: string) => Promise<T>) => (companyId ? () => call(companyId) : null);
  const askIf = <T,>(module: string, call: (id: string) => Promise<T>) => (mayRead(module) ? ask(call) : null);
  const allowed = Object.values(DASHBOARD_MODULES).map(mayRead).join();
  const byPeriod = [companyId, from, to, allowed];
  const byEnd = [companyId, to, allowed];
  const byEndAndDay = [companyId, to, today, allowed];

  const summary = useCommand(ask((id) => commandApi.getDashboardSummary(id, from, to)), byPeriod);
  // A stock value answered before every item's costing was kept again (after
  // an import or back-dated entries) is asked for again until it is whole.
  const beingCompleted = summary.data?.stock_value_items_being_completed ?? 0;
  const { reload: reloadSummary } = summary;
  useEffect(() => {
    if (beingCompleted <= 0) return;
    const timer = setTimeout(() => void reloadSummary(), COMPLETING_RETRY_MS);
    return () => clearTimeout(timer);
  }, [beingCompleted, summary.data, reloadSummary]);
  const dayBook = useCommand(askIf(DASHBOARD_MODULES.dayBook, (id) => commandApi.getDayBook(id, from, to, null)), byPeriod);
  const mis = useCommand(ask((id) => Promise.all([commandApi.getSalesMis(id, from, to), commandApi.getPurchaseMis(id, from, to)])), byPeriod);
  const receivables = useCommand(askIf(DASHBOARD_MODULES.receivables, (id) => openBillTotals(commandApi.getReceivablesPage, id, to, today)), byEndAndDay);
  const payables = useCommand(askIf(DASHBOARD_MODULES.payables, (id) => openBillTotals(commandApi.getPayablesPage, id, to, today)), byEndAndDay);
  const reorder = useCommand(ask((id) => commandApi.getReorderReport(id)), byEnd);
  const expiry = useCommand(ask((id) => commandApi.getExpiryReport(id, to)), byEnd);
  const integrityScan = useDashboardIntegrity(companyId);
  const integrity = integrityScan.issues;
  const backups = useCommand(ask(() => commandApi.listBackups()), byEnd);
  const gst = useCommand(askIf(DASHBOARD_MODULES.gst, (id) => commandApi.getGstLiabilitySummary(id, from, to)), byPeriod);
  const profit = useCommand(askIf(DASHBOARD_MODULES.profit, (id) => commandApi.getProfitAndLoss(id, from, to)), byPeriod);

  return { summary, dayBook, mis, receivables, payables, reorder, expiry, integrity, integrityScan, backups, gst, profit };
}

export type DashboardData = ReturnType<typeof useDashboardData>;
