// The reports screen: sixteen read-only reports of the active company on
// tabs, with drill-downs (trial balance and receivables to a ledger, stock to
// an item's movements, a voucher to the print centre), the keyboard on the
// day book, ledger and trial balance, and the header's CSV, print and PDF.
//
// The screen puts together its state (useReportsState), what it reads
// (useReportsData), the keyboard (useReportKeys) and the view
// (ReportsScreenView); the printable forms and the exports are here.
import { useMemo, useState } from 'react';
import { saveBase64FileAs, type SaveFileResult } from '../../api/fileTransfer';
import { reportPdfBase64 } from '../../print/pdf/reportPdf';
import { printWithTitle } from '../../print/printWithTitle';
import { companyPrintHeader, hasReportRows, useCompanyLogo, type ReportModel } from '../../print/report/reportModel';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { currentFinancialYear, todayIso } from '../../shell/format';
import { saveNoteOf, type SaveNote } from '../../shell/forms';
import { screenRegistry, type ScreenEntry } from '../../shell/navigation/screenRegistry';
import { printCenterEntry } from '../print/printCenterEntry';
import { buildLedgerStatementModel, ledgerStatementReport } from './ledgerStatement';
import { headerCsvFileName, ledgerStatementPdfFileName, reportPdfFileName, reportSections, saveReportCsv, sectionCsvRows, tableCsv } from './reportSections';
import { reportContextLine, tabLabel, tabOrientation, type AnyReportResult } from './reportTabs';
import { ReportsScreenView } from './ReportsScreenView';
import { useReportKeys } from './useReportKeys';
import { useReportsData } from './useReportsData';
import { useReportsState } from './useReportsState';
import './reports.css';

const PDF_FAILED = 'Unable to generate PDF.';

// The from date of a company that has no financial year yet.
const NO_YEAR_FROM = '2026-04-01';

export interface ReportsScreenProps {
  initialTab?: string;
  initialLedgerId?: string;
  initialItemId?: string;
  onNavigate?: (entry: ScreenEntry) => void;
}

// The print centre's document type of a voucher type.
function documentTypeOf(voucherType: string): string {
  if (voucherType === 'SALES') return 'SALES_INVOICE';
  if (voucherType === 'PURCHASE') return 'PURCHASE_INVOICE';
  return voucherType;
}

export function ReportsScreen({ initialTab, initialLedgerId, initialItemId, onNavigate }: ReportsScreenProps) {
  const { activeCompany, financialYears } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const logo = useCompanyLogo(activeCompany);
  const today = todayIso();
  const yearStart = currentFinancialYear(financialYears)?.start_date ?? NO_YEAR_FROM;

  const state = useReportsState({ initialTab, initialLedgerId, initialItemId }, yearStart, today);
  // Where the last export or PDF went, or why it did not.
  const [saveNote, setSaveNote] = useState<SaveNote | null>(null);
  const tellSaved = (result: SaveFileResult, what: string) => setSaveNote(saveNoteOf(result, what));
  const data = useReportsData(companyId, today, state);
  const { tab, choices, paper } = state;
  const { result, ledgers } = data;

  const openVoucher = (voucherId: string, voucherType: string) => {
    // Back from the print centre comes to the report shown now, not the one the screen was opened on.
    const shown = screenRegistry.find((entry) => entry.tab === 'reports' && entry.params?.reportTab === tab);
    onNavigate?.(printCenterEntry({ voucherId, documentType: documentTypeOf(voucherType) }, shown?.id ?? 'day-book'));
  };
  const activeRow = useReportKeys({ tab, returnTab: state.returnTab, result, goBack: state.goBack, openLedger: state.openLedger, openVoucher });

  // ---- the printable forms ----
  const header = useMemo(() => (activeCompany ? companyPrintHeader(activeCompany, logo) : null), [activeCompany, logo]);
  const context = reportContextLine(tab, choices.from, choices.to);
  const modelOf = (shown: AnyReportResult | null): ReportModel | null =>
    header && shown ? { company: header, title: tabLabel(tab), context, sections: reportSections(shown), orientation: tabOrientation(tab) } : null;
  const model: ReportModel | null = useMemo(() => modelOf(result), [header, result, tab, context]);
  const chosenLedger = ledgers.records.find((l) => l.id === choices.ledgerId) ?? null;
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

  // An export or a print holds the whole report: a list read a page at a
  // time is read whole first.
  const wholeModel = async () => modelOf(await data.wholeResult());
  const exportCsv = async () => {
    setSaveNote(null);
    const model = await wholeModel();
    if (!model) return;
    tellSaved(await saveReportCsv(headerCsvFileName(model.title, model.context, choices.from, choices.to), sectionCsvRows(model.sections)), 'CSV');
  };
  const print = () => {
    const title = tab === 'ledger' && statement ? `${statement.party.name} Ledger Statement` : model?.title;
    const partial = (result?.tab === 'receivables' || result?.tab === 'payables') && result.data.nextCursor !== null;
    // The printed copy is drawn from the shown result, so it prints once the rest is drawn.
    if (partial) void data.wholeResult().then((whole) => whole && setTimeout(() => printWithTitle(title), 0));
    else printWithTitle(title);
  };
  // The core draws the PDF (with "₹" and every Indian script shaped).
  const downloadPdf = async () => {
    setSaveNote(null);
    let saved: SaveFileResult;
    try {
      if (tab === 'ledger') {
        if (!statement) return;
        const base64 = await reportPdfBase64(activeCompany.id, ledgerStatementReport(statement, paper));
        saved = await saveBase64FileAs(ledgerStatementPdfFileName(statement.party.name, choices.to), 'PDF Document', ['pdf'], base64);
      } else {
        const model = await wholeModel();
        if (!model || !hasReportRows(model)) return;
        const base64 = await reportPdfBase64(activeCompany.id, model);
        saved = await saveBase64FileAs(reportPdfFileName(model.title, choices.to), 'PDF Document', ['pdf'], base64);
      }
    } catch {
      setSaveNote({ text: PDF_FAILED, failed: true });
      return;
    }
    tellSaved(saved, 'PDF');
  };
  const exportTable = async () => {
    setSaveNote(null);
    const whole = await data.wholeResult();
    if (!whole) return;
    const csv = tableCsv(whole, choices.from, choices.to);
    if (csv) tellSaved(await saveReportCsv(csv.fileName, csv.rows), 'CSV');
  };

  return (
    <ReportsScreenView
      companyName={activeCompany.name}
      state={state}
      data={data}
      context={context}
      model={model}
      statement={statement}
      hasData={hasData}
      activeRow={activeRow}
      onExportCsv={() => void exportCsv()}
      onPrint={print}
      onDownloadPdf={() => void downloadPdf()}
      onTableCsv={() => void exportTable()}
      openVoucher={openVoucher}
      saveNote={saveNote}
    />
  );
}
