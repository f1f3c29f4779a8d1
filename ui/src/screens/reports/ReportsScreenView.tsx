// The reports screen drawn: the header with CSV, print and PDF, the context
// line, the breadcrumb of the keyboard tabs and drill-downs, the tabs, the
// filters of the shown tab with "Run", the failure card, the printable form
// and the report itself. The state and the data are the screen's hooks'.
import type { Ledger } from '../../api/records';
import type { ReportModel } from '../../print/report/reportModel';
import { hasReportRows } from '../../print/report/reportModel';
import { ReportPrintHost } from '../../print/report/ReportPrintHost';
import { DateInput, Field, SaveNoteLine, type SaveNote } from '../../shell/forms';
import { itemOption, MasterPicker } from '../vouchers/kit/MasterPicker';
import type { buildLedgerStatementModel } from './ledgerStatement';
import { LedgerStatementPrint } from './LedgerStatementPrint';
import { reportTabs, tabLabel } from './reportTabs';
import { ReportView } from './ReportViews';
import { keyboardTabs } from './useReportKeys';
import type { ReportsData } from './useReportsData';
import type { ReportsState } from './useReportsState';

const ledgerWithGroup = (l: Ledger) => ({ id: l.id, label: l.name, sublabel: l.group_name });

export interface ReportsScreenViewProps {
  companyName: string;
  state: ReportsState;
  data: ReportsData;
  context: string;
  model: ReportModel | null;
  statement: ReturnType<typeof buildLedgerStatementModel> | null;
  hasData: boolean;
  activeRow: number | null;
  onExportCsv: () => void;
  onPrint: () => void;
  onDownloadPdf: () => void;
  onTableCsv: () => void;
  openVoucher: (voucherId: string, voucherType: string) => void;
  saveNote: SaveNote | null;
}

export function ReportsScreenView({ companyName, state, data, context, model, statement, hasData, activeRow, onExportCsv, onPrint, onDownloadPdf, onTableCsv, openVoucher, saveNote }: ReportsScreenViewProps) {
  const { tab, choices, setChoice, paper, setPaper, returnTab, goBack, openLedger, openItem } = state;
  const { ledgers, items, godowns, batches, result, failed, runReport } = data;
  const tabInfo = reportTabs.find((t) => t.id === tab)!;
  const title = tabInfo.label;
  const dateInputs = tabInfo.dates;
  const returnLabel = returnTab ? tabLabel(returnTab) : null;
  const chosenLedger = ledgers.records.find((l) => l.id === choices.ledgerId) ?? null;

  return (
    <div className="screen page reports-page">
      <div className="reports-header">
        <h1>{title}</h1>
        <div className="actions">
          <button type="button" disabled={!hasData} onClick={onExportCsv}>
            Export CSV
          </button>
          <button type="button" disabled={!hasData} onClick={onPrint}>
            Print
          </button>
          <button type="button" disabled={!hasData} onClick={onDownloadPdf}>
            Download PDF
          </button>
        </div>
      </div>
      <p className="muted reports-context">
        {companyName} · {context}
      </p>
      <SaveNoteLine note={saveNote} />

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
            onClick={() => state.switchTab(t.id)}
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
              <MasterPicker
                master={ledgers}
                toOption={ledgerWithGroup}
                ariaLabel="Ledger"
                placeholder="Type to search ledgers"
                value={choices.ledgerId}
                onChange={(ledgerId) => setChoice({ ledgerId })}
              />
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
              <MasterPicker
                master={items}
                toOption={itemOption}
                ariaLabel="Item"
                placeholder="Select item"
                value={choices.itemId}
                onChange={(itemId) => setChoice({ itemId })}
              />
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
            onError: () => data.setFailed(true),
            onTableCsv,
            loadMore: data.loadMoreBills,
            loadingMore: data.loadingMore,
          }}
        />
      )}
    </div>
  );
}
