// Every call the dashboard makes, each settling on its own: the summary, the
// day book, the two MIS lists (which fail together), the six Action Center
// calls and the GST and profit pair, so a call that the user's role may not
// make puts only its own widgets in error. The period's calls ask again when
// the period changes; the as-of calls when its end does.
import { commandApi } from '../../api/commandApi.gen';
import { useCommand } from '../../api/useCommand';

export function useDashboardData(companyId: string | null, from: string, to: string) {
  const ask = <T,>(call: (id: string) => Promise<T>) => (companyId ? () => call(companyId) : null);
  const byPeriod = [companyId, from, to];
  const byEnd = [companyId, to];

  const summary = useCommand(ask((id) => commandApi.getDashboardSummary(id, from, to)), byPeriod);
  const dayBook = useCommand(ask((id) => commandApi.getDayBook(id, from, to, null)), byPeriod);
  const mis = useCommand(ask((id) => Promise.all([commandApi.getSalesMis(id, from, to), commandApi.getPurchaseMis(id, from, to)])), byPeriod);
  const receivables = useCommand(ask((id) => commandApi.getReceivables(id, to)), byEnd);
  const payables = useCommand(ask((id) => commandApi.getPayables(id, to)), byEnd);
  const reorder = useCommand(ask((id) => commandApi.getReorderReport(id)), byEnd);
  const expiry = useCommand(ask((id) => commandApi.getExpiryReport(id, to)), byEnd);
  const integrity = useCommand(ask((id) => commandApi.dataIntegrityCheck(id)), byEnd);
  const backups = useCommand(ask(() => commandApi.listBackups()), byEnd);
  const gst = useCommand(ask((id) => commandApi.getGstLiabilitySummary(id, from, to)), byPeriod);
  const profit = useCommand(ask((id) => commandApi.getProfitAndLoss(id, from, to)), byPeriod);

  return { summary, dayBook, mis, receivables, payables, reorder, expiry, integrity, backups, gst, profit };
}

export type DashboardData = ReturnType<typeof useDashboardData>;
