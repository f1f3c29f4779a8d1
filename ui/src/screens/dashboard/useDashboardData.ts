// Every call the dashboard makes, each settling on its own: the summary, the
// day book, the two MIS lists (which fail together), the six Action Center
// calls and the GST and profit pair, so a call that the user's role may not
// make puts only its own widgets in error. The period's calls ask again when
// the period changes; the as-of calls when its end does. A call of a report
// the role may not read is not made at all (`mayRead` says which), and its
// widget is left out.
import { commandApi } from '../../api/commandApi.gen';
import { useCommand } from '../../api/useCommand';

// The report module each guarded widget reads.
export const DASHBOARD_MODULES = {
  dayBook: 'DAY_BOOK',
  receivables: 'RECEIVABLES',
  payables: 'PAYABLES',
  gst: 'GST_REPORTS',
  profit: 'PROFIT_LOSS',
} as const;

export function useDashboardData(companyId: string | null, from: string, to: string, mayRead: (module: string) => boolean = () => true) {
  const ask = <T,>(call: (id: string) => Promise<T>) => (companyId ? () => call(companyId) : null);
  const askIf = <T,>(module: string, call: (id: string) => Promise<T>) => (mayRead(module) ? ask(call) : null);
  const allowed = Object.values(DASHBOARD_MODULES).map(mayRead).join();
  const byPeriod = [companyId, from, to, allowed];
  const byEnd = [companyId, to, allowed];

  const summary = useCommand(ask((id) => commandApi.getDashboardSummary(id, from, to)), byPeriod);
  const dayBook = useCommand(askIf(DASHBOARD_MODULES.dayBook, (id) => commandApi.getDayBook(id, from, to, null)), byPeriod);
  const mis = useCommand(ask((id) => Promise.all([commandApi.getSalesMis(id, from, to), commandApi.getPurchaseMis(id, from, to)])), byPeriod);
  const receivables = useCommand(askIf(DASHBOARD_MODULES.receivables, (id) => commandApi.getReceivables(id, to)), byEnd);
  const payables = useCommand(askIf(DASHBOARD_MODULES.payables, (id) => commandApi.getPayables(id, to)), byEnd);
  const reorder = useCommand(ask((id) => commandApi.getReorderReport(id)), byEnd);
  const expiry = useCommand(ask((id) => commandApi.getExpiryReport(id, to)), byEnd);
  const integrity = useCommand(ask((id) => commandApi.dataIntegrityCheck(id)), byEnd);
  const backups = useCommand(ask(() => commandApi.listBackups()), byEnd);
  const gst = useCommand(askIf(DASHBOARD_MODULES.gst, (id) => commandApi.getGstLiabilitySummary(id, from, to)), byPeriod);
  const profit = useCommand(askIf(DASHBOARD_MODULES.profit, (id) => commandApi.getProfitAndLoss(id, from, to)), byPeriod);

  return { summary, dayBook, mis, receivables, payables, reorder, expiry, integrity, backups, gst, profit };
}

export type DashboardData = ReturnType<typeof useDashboardData>;
