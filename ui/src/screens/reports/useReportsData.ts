// What the reports screen reads: the shown tab's report, kept per tab while
// the screen is open, and the company's ledgers, items and godowns, with the
// batches of a batch-tracked item. The ledgers and items are read a page at a
// time as their pickers are searched; a ledger or an item chosen by a
// drill-down is read on for when it is past the first page.
//
// The receivables and payables are read a page at a time ("Load more" reads
// the next) with the totals of every open bill; an export or a print reads
// the rest of the bills first, since its copy holds all of them.
//
// A report runs when its tab is shown, on "Run" and on "Retry"; a changed
// date waits for "Run". Only the latest run's answer applies, and only for
// the company it was asked for. Every failure shows as one fixed card,
// whatever its cause.
import { useCallback, useEffect, useRef, useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { Godown, Item, ItemBatch, Ledger, Gstr1Working, Gstr3bWorking, GstValidationWarning } from '../../api/records';
import { listPageSize } from '../../api/usePagedList';
import { localSource } from '../vouchers/dataSource';
import { itemReader, ledgerReader, useMasterRecords } from '../vouchers/kit/masterRecords';
import type { AnyReportResult, OpenBillsResult, ReportResults, ReportTabId } from './reportTabs';
import type { ReportChoices, ReportsState } from './useReportsState';

const METHOD = 'WEIGHTED_AVERAGE';
const tracked = (item: Item) => item.track_inventory;

type BillsTab = 'receivables' | 'payables';
const isBillsTab = (tab: ReportTabId): tab is BillsTab => tab === 'receivables' || tab === 'payables';

// A page of the side's open bills as of the date, from the cursor (null: the first).
function billsPage(tab: BillsTab, companyId: string, to: string, cursor: string | null): Promise<OpenBillsResult> {
  const read = tab === 'receivables' ? commandApi.getReceivablesPage : commandApi.getPayablesPage;
  return read(companyId, to, {}, { cursor, limit: listPageSize }).then((page) => ({ asOf: to, rows: page.rows, totals: page.totals, nextCursor: page.next_cursor ?? null }));
}

// The tab's command; null when the tab has nothing to ask yet (no ledger or
// no item chosen). The profitability and valuation companions may fail: that
// only leaves their figures out.
function fetchReport(tab: ReportTabId, companyId: string, c: ReportChoices, today: string): Promise<AnyReportResult> | null {
  const { from, to } = c;
  const as = <K extends ReportTabId>(t: K, p: Promise<unknown>) => p.then((data) => ({ tab: t, data: data as ReportResults[K] }) as AnyReportResult);
  switch (tab) {
    case 'daybook':
      return as(tab, commandApi.getDayBook(companyId, from, to, null));
    case 'ledger':
      return c.ledgerId === '' ? null : as(tab, commandApi.getLedgerReport(companyId, c.ledgerId, from, to));
    case 'trial-balance':
      return as(tab, commandApi.getTrialBalance(companyId, to));
    case 'pl':
      return as(tab, Promise.all([
        commandApi.getProfitAndLoss(companyId, from, to),
        commandApi.getProfitabilityReport(companyId, METHOD, from, to).catch(() => null),
      ]).then(([pl, profitability]) => ({ pl, profitability })));
    case 'balance-sheet':
      return as(tab, commandApi.getBalanceSheet(companyId, to, from));
    case 'stock-summary':
      return as(tab, Promise.all([
        commandApi.getStockSummary(companyId, null),
        commandApi.getStockValuationReport(companyId, METHOD, today).catch(() => null),
      ]).then(([rows, valuation]) => ({ rows, valuation })));
    case 'stock-movement':
      return c.itemId === ''
        ? null
        : as(tab, commandApi.getStockMovementReport(companyId, c.itemId, c.godownId || null, c.batchId || null, from, to));
    case 'receivables':
    case 'payables':
      return as(tab, billsPage(tab, companyId, to, null));
    case 'gst-sales':
      return as(tab, commandApi.getGstSalesRegister(companyId, from, to));
    case 'gst-purchase':
      return as(tab, commandApi.getGstPurchaseRegister(companyId, from, to));
    case 'hsn-summary':
      return as(tab, commandApi.getHsnSummary(companyId, from, to));
    case 'gst-liability':
      return as(tab, commandApi.getGstLiabilitySummary(companyId, from, to));
    case 'gstr1':
      return as(tab, commandApi.getGstr1Working(companyId, from, to) as Promise<unknown> as Promise<Gstr1Working>);
    case 'gstr3b':
      return as(tab, commandApi.getGstr3bWorking(companyId, from, to) as Promise<unknown> as Promise<Gstr3bWorking>);
    case 'gst-validation':
      return as(tab, commandApi.getGstrValidationWarnings(companyId, from, to) as Promise<unknown> as Promise<GstValidationWarning[]>);
  }
}

export function useReportsData(companyId: string | null, today: string, state: Pick<ReportsState, 'tab' | 'choices' | 'setChoices' | 'yearRun'>) {
  const { tab, choices, setChoices, yearRun } = state;
  const [godowns, setGodowns] = useState<Godown[]>([]);
  const [batches, setBatches] = useState<ItemBatch[]>([]);
  const [results, setResults] = useState<Partial<Record<ReportTabId, AnyReportResult>>>({});
  const [failed, setFailed] = useState(false);
  const [loadingMore, setLoadingMore] = useState(false);

  // Runs read the choices of the latest render.
  const latest = useRef({ tab, choices, companyId, today });
  latest.current = { tab, choices, companyId, today };

  const runSeq = useRef(0);

  const runReport = useCallback(async () => {
    const { tab: t, choices: c, companyId: company, today: day } = latest.current;
    if (!company) return;
    const mine = ++runSeq.current;
    setFailed(false);
    if (isBillsTab(t) && c.from > c.to) {
      setFailed(true);
      return;
    }
    const request = fetchReport(t, company, c, day);
    if (!request) return;
    try {
      const result = await request;
      if (mine === runSeq.current && latest.current.companyId === company) setResults((r) => ({ ...r, [t]: result }));
    } catch {
      if (mine === runSeq.current) setFailed(true);
    }
  }, []);

  useEffect(() => {
    void runReport();
  }, [tab, companyId, yearRun, runReport]);

  const shownResult = useRef<AnyReportResult | null>(null);
  shownResult.current = results[tab] ?? null;

  // Adds the bills read by `read` to the shown list, unless another run or
  // company has replaced it meanwhile; answers the result then shown (null
  // when the reading failed or the list was replaced).
  const extendBills = useCallback(
    async (read: (tab: BillsTab, company: string, bills: OpenBillsResult) => Promise<OpenBillsResult>): Promise<AnyReportResult | null> => {
      const shown = shownResult.current;
      const company = latest.current.companyId;
      if (!shown || !company || (shown.tab !== 'receivables' && shown.tab !== 'payables') || shown.data.nextCursor === null) return shown;
      const t = shown.tab;
      const mine = runSeq.current;
      setLoadingMore(true);
      try {
        const more = { tab: t, data: await read(t, company, shown.data) } as AnyReportResult;
        if (mine !== runSeq.current || latest.current.companyId !== company) return null;
        setResults((r) => ({ ...r, [t]: more }));
        return more;
      } catch {
        if (mine === runSeq.current) setFailed(true);
        return null;
      } finally {
        setLoadingMore(false);
      }
    },
    [],
  );

  // The next page of the shown bills, after those already shown.
  const loadMoreBills = useCallback(async () => {
    await extendBills(async (t, company, bills) => {
      const next = await billsPage(t, company, bills.asOf, bills.nextCursor);
      return { ...next, rows: [...bills.rows, ...next.rows] };
    });
  }, [extendBills]);

  // The shown result whole, for an export or a print: the rest of a list read
  // a page at a time is read at once. Null when that reading failed.
  const wholeResult = useCallback(
    () =>
      extendBills(async (t, company, bills) => {
        const rows = await (t === 'receivables' ? commandApi.getReceivables(company, bills.asOf) : commandApi.getPayables(company, bills.asOf));
        return { ...bills, rows, nextCursor: null };
      }),
    [extendBills],
  );

  // The masters of the company: ledgers and stock-tracked items of any
  // status, and godowns.
  const fail = useCallback(() => setFailed(true), []);
  const ledgers = useMasterRecords<Ledger>(companyId ? ledgerReader(companyId, localSource, undefined, undefined, null) : null, [companyId], fail);
  const items = useMasterRecords<Item>(companyId ? itemReader(companyId, localSource, undefined, tracked, null) : null, [companyId], fail);
  useEffect(() => {
    if (!companyId) return undefined;
    let current = true;
    commandApi.listGodowns(companyId).then((l) => current && setGodowns(l), () => current && setFailed(true));
    return () => {
      current = false;
    };
  }, [companyId]);

  // The chosen ledger and item, past the first page when a drill-down chose them.
  const { ensure: ensureLedgers, loaded: ledgersLoaded } = ledgers;
  const { ensure: ensureItems, loaded: itemsLoaded } = items;
  useEffect(() => {
    if (ledgersLoaded) ensureLedgers([choices.ledgerId]).catch(fail);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [choices.ledgerId, ledgersLoaded]);
  useEffect(() => {
    if (itemsLoaded) ensureItems([choices.itemId]).catch(fail);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [choices.itemId, itemsLoaded]);

  // A changed item drops the batch; a batch-tracked item lists its batches.
  const chosenItem = items.records.find((i) => i.id === choices.itemId) ?? null;
  const skipFirstBatchReset = useRef(true);
  useEffect(() => {
    if (skipFirstBatchReset.current) skipFirstBatchReset.current = false;
    else setChoices((c) => (c.batchId === '' ? c : { ...c, batchId: '' }));
    if (!companyId || !chosenItem?.batch_tracking) {
      setBatches([]);
      return undefined;
    }
    let current = true;
    commandApi.listItemBatches(companyId, chosenItem.id).then((b) => current && setBatches(b), () => current && setBatches([]));
    return () => {
      current = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [choices.itemId, chosenItem?.batch_tracking, companyId]);

  return { ledgers, items, godowns, batches, result: results[tab] ?? null, failed, setFailed, runReport, loadMoreBills, loadingMore, wholeResult };
}

export type ReportsData = ReturnType<typeof useReportsData>;
