// The reports screen: sixteen read-only reports of the active company on
// tabs, with drill-downs (trial balance and receivables to a ledger, stock to
// an item's movements, a voucher to the print centre), the keyboard on the
// day book, ledger and trial balance, and the header's CSV, print and PDF.
//
// A report runs when its tab is shown, on "Run" and on "Retry"; a changed
// date waits for "Run". Results are kept per tab while the screen is open.
// Every failure shows as one fixed card, whatever its cause.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { saveBase64FileAs } from '../../api/fileTransfer';
import type { Godown, Item, ItemBatch, Ledger, Gstr1Working, Gstr3bWorking, GstValidationWarning } from '../../api/records';
import { pdfToBase64 } from '../../print/pdf/pdfKit';
import { reportPdfFromModel } from '../../print/pdf/reportPdf';
import { printWithTitle } from '../../print/printWithTitle';
import { ReportPrintHost } from '../../print/report/ReportPrintHost';
import { companyPrintHeader, hasReportRows, useCompanyLogo, type ReportModel } from '../../print/report/reportModel';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { currentFinancialYear, todayIso } from '../../shell/format';
import { DateInput, Field } from '../../shell/forms';
import type { ScreenEntry } from '../../shell/navigation/screenRegistry';
import { printCenterEntry } from '../print/printCenterEntry';
import { buildLedgerStatementModel } from './ledgerStatement';
import { buildLedgerStatementPdf } from './ledgerStatementPdf';
import { LedgerStatementPrint } from './LedgerStatementPrint';
import { headerCsvFileName, ledgerStatementPdfFileName, reportPdfFileName, reportSections, saveReportCsv, sectionCsvRows, tableCsv } from './reportSections';
import {
  isReportTab,
  reportContextLine,
  reportRowNavigation,
  reportTabs,
  rowKeys,
  tabLabel,
  tabOrientation,
  type AnyReportResult,
  type ReportResults,
  type ReportTabId,
  type RowKey,
} from './reportTabs';
import { ReportView } from './ReportViews';
import './reports.css';

// The from date of a company that has no financial year yet.
const NO_YEAR_FROM = '2026-04-01';
const METHOD = 'WEIGHTED_AVERAGE';
const keyboardTabs: ReadonlySet<ReportTabId> = new Set(['daybook', 'ledger', 'trial-balance']);

export interface ReportsScreenProps {
  initialTab?: string;
  initialLedgerId?: string;
  initialItemId?: string;
  onNavigate?: (entry: ScreenEntry) => void;
}

interface Choices {
  from: string;
  to: string;
  ledgerId: string;
  itemId: string;
  godownId: string;
  batchId: string;
}

// The print centre's document type of a voucher type.
function documentTypeOf(voucherType: string): string {
  if (voucherType === 'SALES') return 'SALES_INVOICE';
  if (voucherType === 'PURCHASE') return 'PURCHASE_INVOICE';
  return voucherType;
}

// The tab's command; null when the tab has nothing to ask yet (no ledger or
// no item chosen). The profitability and valuation companions may fail: that
// only leaves their figures out.
function fetchReport(tab: ReportTabId, companyId: string, c: Choices, today: string): Promise<AnyReportResult> | null {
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
      return as(tab, commandApi.getReceivables(companyId, to));
    case 'payables':
      return as(tab, commandApi.getPayables(companyId, to));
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

function inField(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  return !!el && (el.tagName === 'INPUT' || el.tagName === 'SELECT' || el.tagName === 'TEXTAREA');
}

export function ReportsScreen({ initialTab, initialLedgerId, initialItemId, onNavigate }: ReportsScreenProps) {
  const { activeCompany, financialYears } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const logo = useCompanyLogo(activeCompany);
  const today = todayIso();
  const yearStart = currentFinancialYear(financialYears)?.start_date ?? NO_YEAR_FROM;

  const [tab, setTab] = useState<ReportTabId>(isReportTab(initialTab) ? initialTab : 'daybook');
  const [choices, setChoices] = useState<Choices>(() => ({
    from: yearStart,
    to: today,
    ledgerId: initialLedgerId ?? '',
    itemId: initialItemId ?? '',
    godownId: '',
    batchId: '',
  }));
  const [paper, setPaper] = useState<'portrait' | 'landscape'>('portrait');
  const [ledgers, setLedgers] = useState<Ledger[]>([]);
  const [items, setItems] = useState<Item[]>([]);
  const [godowns, setGodowns] = useState<Godown[]>([]);
  const [batches, setBatches] = useState<ItemBatch[]>([]);
  const [results, setResults] = useState<Partial<Record<ReportTabId, AnyReportResult>>>({});
  const [failed, setFailed] = useState(false);
  const [activeRow, setActiveRow] = useState<number | null>(null);
  const [returnTab, setReturnTab] = useState<ReportTabId | null>(null);

  // Runs read the choices of the latest render.
  const latest = useRef({ tab, choices, companyId, today });
  latest.current = { tab, choices, companyId, today };

  // The from date follows the financial year until the user changes it.
  const fromTouched = useRef(false);
  const [yearRun, setYearRun] = useState(0);
  useEffect(() => {
    if (fromTouched.current || latest.current.choices.from === yearStart) return;
    setChoices((c) => ({ ...c, from: yearStart }));
    setYearRun((n) => n + 1);
  }, [yearStart]);

  const setChoice = (patch: Partial<Choices>) => {
    if (patch.from !== undefined) fromTouched.current = true;
    setChoices((c) => ({ ...c, ...patch }));
  };

  const runSeq = useRef(0);

  const runReport = useCallback(async () => {
    const { tab: t, choices: c, companyId: company, today: day } = latest.current;
    if (!company) return;
    const mine = ++runSeq.current;
    setFailed(false);
    if ((t === 'receivables' || t === 'payables') && c.from > c.to) {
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

  // The lists of the company: ledgers, items, godowns.
  useEffect(() => {
    if (!companyId) return undefined;
    let current = true;
    const fail = () => current && setFailed(true);
    commandApi.listLedgers(companyId, {}).then((l) => current && setLedgers(l), fail);
    commandApi.listItems(companyId, {}).then((l) => current && setItems(l), fail);
    commandApi.listGodowns(companyId).then((l) => current && setGodowns(l), fail);
    return () => {
      current = false;
    };
  }, [companyId]);

  // A changed item (or item list) drops the batch; a batch-tracked item lists its batches.
  const chosenItem = items.find((i) => i.id === choices.itemId) ?? null;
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
  }, [choices.itemId, items, companyId]);

  const result = results[tab] ?? null;
  const keyboardRows = useMemo(() => {
    if (!result) return 0;
    if (result.tab === 'daybook') return result.data.length;
    if (result.tab === 'ledger') return result.data.rows.length;
    if (result.tab === 'trial-balance') return result.data.rows.length;
    return 0;
  }, [result]);

  // The active row goes whenever the tab or its result changes.
  useEffect(() => setActiveRow(null), [tab, result]);

  const switchTab = (next: ReportTabId) => setTab(next);
  const goBack = () => {
    if (!returnTab) return;
    setTab(returnTab);
    setReturnTab(null);
  };
  const openLedger = (ledgerId: string) => {
    setReturnTab(tab);
    setChoices((c) => ({ ...c, ledgerId }));
    setTab('ledger');
  };
  const openItem = (itemId: string) => {
    setReturnTab(tab);
    setChoices((c) => ({ ...c, itemId, godownId: '', batchId: '' }));
    setTab('stock-movement');
  };
  const openVoucher = (voucherId: string, voucherType: string) => {
    onNavigate?.(printCenterEntry({ voucherId, documentType: documentTypeOf(voucherType) }, 'day-book'));
  };

  // The keyboard of the day book, ledger and trial balance; Escape on the
  // stock movement after a drill-down.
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

  // ---- the printable forms ----
  const header = useMemo(() => (activeCompany ? companyPrintHeader(activeCompany, logo) : null), [activeCompany, logo]);
  const context = reportContextLine(tab, choices.from, choices.to);
  const model: ReportModel | null = useMemo(() => {
    if (!header || !result) return null;
    return { company: header, title: tabLabel(tab), context, sections: reportSections(result), orientation: tabOrientation(tab) };
  }, [header, result, tab, context]);
  const chosenLedger = ledgers.find((l) => l.id === choices.ledgerId) ?? null;
  const statement = useMemo(() => {
    if (tab !== 'ledger' || !header || !chosenLedger || result?.tab !== 'ledger') return null;
    return buildLedgerStatementModel(header, chosenLedger, result.data, choices.from, choices.to, financialYears);
  }, [tab, header, chosenLedger, result, choices.from, choices.to, financialYears]);
  const hasData = tab === 'ledger' ? statement !== null : hasReportRows(model);

  if (!activeCompany || !companyId) {
    return (
      <div className="screen page reports-page">
        <h1>Reports</h1>
        <p className="muted">Select or create a company first.</p>
      </div>
    );
  }

  const exportCsv = async () => {
    if (!model) return;
    const saved = await saveReportCsv(headerCsvFileName(model.title, model.context, choices.from, choices.to), sectionCsvRows(model.sections));
    if (saved.status === 'error') setFailed(true);
  };
  const print = () => {
    printWithTitle(tab === 'ledger' && statement ? `${statement.party.name} Ledger Statement` : model?.title);
  };
  const downloadPdf = async () => {
    let saved;
    if (tab === 'ledger') {
      if (!statement) return;
      saved = await saveBase64FileAs(ledgerStatementPdfFileName(statement.party.name, choices.to), 'PDF Document', ['pdf'],
        pdfToBase64(buildLedgerStatementPdf(statement, paper)));
    } else {
      if (!model || !hasReportRows(model)) return;
      saved = await saveBase64FileAs(reportPdfFileName(model.title, choices.to), 'PDF Document', ['pdf'], pdfToBase64(reportPdfFromModel(model)));
    }
    if (saved.status === 'error') setFailed(true);
  };
  const exportTable = () => {
    if (!result) return;
    const csv = tableCsv(result, choices.from, choices.to);
    if (csv) void saveReportCsv(csv.fileName, csv.rows);
  };

  const tabInfo = reportTabs.find((t) => t.id === tab)!;
  const title = tabInfo.label;
  const dateInputs = tabInfo.dates;
  const returnLabel = returnTab ? tabLabel(returnTab) : null;

  return (
    <div className="screen page reports-page">
      <div className="reports-header">
        <h1>{title}</h1>
        <div className="actions">
          <button type="button" disabled={!hasData} onClick={() => void exportCsv()}>
            Export CSV
          </button>
          <button type="button" disabled={!hasData} onClick={print}>
            Print
          </button>
          <button type="button" disabled={!hasData} onClick={() => void downloadPdf()}>
            Download PDF
          </button>
        </div>
      </div>
      <p className="muted reports-context">
        {activeCompany.name} · {context}
      </p>

      {keyboardTabs.has(tab) && (
        <nav className="reports-breadcrumb small muted" aria-label="Breadcrumb">
          Reports
          {tab === 'ledger' && returnLabel ? (
            <>
              {' › '}
              <button type="button" className="link-button" onClick={goBack}>
                {returnLabel}
              </button>
              {' › '}
              {title}
            </>
          ) : (
            <>{` › ${title}`}</>
          )}
          {' — F2 Period · Enter Drill Down'}
          {returnTab && ' · Esc Back'}
        </nav>
      )}
      {tab === 'stock-movement' && returnLabel && (
        <nav className="reports-breadcrumb small muted" aria-label="Breadcrumb">
          <button type="button" className="link-button" onClick={goBack}>
            ← Back to {returnLabel}
          </button>
          {' · Esc Back'}
        </nav>
      )}

      <div className="reports-tabs" role="tablist">
        {reportTabs.map((t) => (
          <button
            key={t.id}
            type="button"
            role="tab"
            aria-selected={t.id === tab}
            className={t.id === tab ? undefined : 'reports-tab-inactive'}
            onClick={() => switchTab(t.id)}
          >
            {t.label}
          </button>
        ))}
      </div>

      <div className="reports-filters">
        {dateInputs === 'range' && (
          <Field label="From">
            <DateInput value={choices.from} onChange={(from) => from !== '' && setChoice({ from })} />
          </Field>
        )}
        {dateInputs !== 'none' && (
          <Field label={dateInputs === 'as-of' ? 'As Of' : 'To'}>
            <DateInput id="reports-to-date" value={choices.to} onChange={(to) => to !== '' && setChoice({ to })} />
          </Field>
        )}
        {tab === 'ledger' && (
          <>
            <Field label="Ledger">
              <select value={choices.ledgerId} onChange={(e) => setChoice({ ledgerId: e.target.value })}>
                <option value="">Select ledger</option>
                {ledgers.map((l) => <option key={l.id} value={l.id}>{l.name}</option>)}
              </select>
            </Field>
            <Field label="Paper">
              <select value={paper} onChange={(e) => setPaper(e.target.value === 'landscape' ? 'landscape' : 'portrait')}>
                <option value="portrait">A4 Portrait</option>
                <option value="landscape">A4 Landscape</option>
              </select>
            </Field>
          </>
        )}
        {tab === 'stock-movement' && (
          <>
            <Field label="Item">
              <select value={choices.itemId} onChange={(e) => setChoice({ itemId: e.target.value })}>
                <option value="">Select item</option>
                {items.filter((i) => i.track_inventory).map((i) => <option key={i.id} value={i.id}>{i.name}</option>)}
              </select>
            </Field>
            <Field label="Godown">
              <select value={choices.godownId} onChange={(e) => setChoice({ godownId: e.target.value })}>
                <option value="">All godowns</option>
                {godowns.map((g) => <option key={g.id} value={g.id}>{g.name}</option>)}
              </select>
            </Field>
            {batches.length > 0 && (
              <Field label="Batch">
                <select value={choices.batchId} onChange={(e) => setChoice({ batchId: e.target.value })}>
                  <option value="">All batches</option>
                  {batches.map((b) => <option key={b.id} value={b.id}>{b.batch_number}</option>)}
                </select>
              </Field>
            )}
          </>
        )}
        <button type="button" onClick={() => void runReport()}>
          Run
        </button>
      </div>

      {failed && (
        <div className="card reports-error" role="alert">
          <p>Unable to load this report.</p>
          <button type="button" onClick={() => void runReport()}>
            Retry
          </button>
        </div>
      )}
      {!hasData && !failed && <p className="muted">No report data is available for the selected period.</p>}

      {tab === 'ledger'
        ? statement && <LedgerStatementPrint model={statement} orientation={paper} />
        : model && hasReportRows(model) && <ReportPrintHost model={model} />}

      {result && (
        <ReportView
          result={result}
          actions={{
            activeRow,
            ledgerName: chosenLedger?.name ?? null,
            openVoucher,
            openLedger,
            openItem,
            onDeleted: () => void runReport(),
            onError: () => setFailed(true),
            onTableCsv: exportTable,
          }}
        />
      )}
    </div>
  );
}
