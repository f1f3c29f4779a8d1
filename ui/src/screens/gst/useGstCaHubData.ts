// What the GST & CA hub reads and writes for the chosen period: the
// validation and the two GST workings it holds, the one action running, the
// outcome line, the Tally form's check and the export history of the
// session. Every export is built here from the core's answers and saved
// through the save dialog; nothing is stored.
import { useEffect, useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { saveBase64FileAs, saveResultMessage, saveTextFileAs, type SaveFileResult } from '../../api/fileTransfer';
import type { Company, Gstr1Working, Gstr3bWorking, TallyExportValidation } from '../../api/records';
import { sanitizeFileNamePart } from '../../print/pdf/fileNames';
import { useAction } from '../../shared/useAction';
import { formatDateTime } from '../../shell/format';
import { gstr1WorkingCsv, gstr3bWorkingCsv, periodFileNamePart, voucherCount, type HubCompany } from './caHubFiles';
import { buildCaPackage, buildTallyPackage, NO_ACCOUNTING_DATA, type HubContext } from './caHubPackages';
import { gstr1SummaryPdf, gstr3bSummaryPdf } from './caHubPdf';
import type { GstCaHubState } from './useGstCaHubState';

export type HubBusy = 'validate' | 'gstr1' | 'gstr3b' | 'tally' | 'ca' | null;

export interface ExportHistoryEntry {
  period: string;
  exportType: 'GSTR-1' | 'GSTR-3B' | 'Tally' | 'CA Package';
  createdAt: string;
  voucherCount: number;
  status: 'Exported' | 'Cancelled' | 'Failed';
}

export function historyStatus(result: SaveFileResult): ExportHistoryEntry['status'] {
  if (result.status === 'saved') return 'Exported';
  return result.status === 'cancelled' ? 'Cancelled' : 'Failed';
}

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

export const hubCompanyOf = (company: Company): HubCompany => ({ name: company.name, gstin: company.gstin, state: company.state });

export function useGstCaHubData(activeCompany: Company | null, state: GstCaHubState) {
  const { year, periodType, period, setDialog, tallyFrom, tallyTo } = state;
  const [validation, setValidation] = useState<TallyExportValidation | null>(null);
  const [gstr1, setGstr1] = useState<Gstr1Working | null>(null);
  const [gstr3b, setGstr3b] = useState<Gstr3bWorking | null>(null);
  const { what: busy, error, setError, run: runAction } = useAction<Exclude<HubBusy, null>>({ errorText: messageOf });
  const [message, setMessage] = useState<string | null>(null);
  const [history, setHistory] = useState<ExportHistoryEntry[]>([]);
  const [tallyCheck, setTallyCheck] = useState<TallyExportValidation | null>(null);

  // Whatever was held belongs to one period of one company.
  useEffect(() => {
    setValidation(null);
    setGstr1(null);
    setGstr3b(null);
  }, [activeCompany?.id, year?.id, periodType, period?.from, period?.to]);

  const addHistory = (exportType: ExportHistoryEntry['exportType'], count: number, status: ExportHistoryEntry['status']) => {
    if (!period) return;
    const entry = { period: period.label, exportType, createdAt: formatDateTime(new Date().toISOString()), voucherCount: count, status };
    setHistory((h) => [entry, ...h]);
  };

  // One action at a time: it clears the last outcome, and its failure
  // becomes the error line.
  const run = (what: Exclude<HubBusy, null>, action: () => Promise<void>) => {
    setMessage(null);
    return runAction(action, what);
  };

  // Holds the period's validation and both workings; false when it failed.
  const validateData = async (): Promise<boolean> => {
    if (!period || !activeCompany) return false;
    try {
      const [v, g1, g3] = await Promise.all([
        commandApi.validateTallyExport(activeCompany.id, period.from, period.to),
        commandApi.getGstr1Working(activeCompany.id, period.from, period.to),
        commandApi.getGstr3bWorking(activeCompany.id, period.from, period.to),
      ]);
      setValidation(v);
      setGstr1(g1);
      setGstr3b(g3);
      return true;
    } catch (e) {
      setError(messageOf(e));
      return false;
    }
  };

  const runValidate = () =>
    run('validate', async () => {
      await validateData();
    });

  // The confirmation closes whatever the outcome.
  const exportReturn = async (kind: 'gstr1' | 'gstr3b') => {
    if (!period || !activeCompany) return;
    const company = hubCompanyOf(activeCompany);
    await run(kind, async () => {
      const label = kind === 'gstr1' ? 'GSTR-1' : 'GSTR-3B';
      const baseName = `${sanitizeFileNamePart(company.name)}_${kind === 'gstr1' ? 'GSTR1' : 'GSTR3B'}_${periodFileNamePart(period.label)}`;
      let csv: string;
      let pdf: () => Promise<string>;
      let count = 0;
      if (kind === 'gstr1') {
        const w = gstr1 ?? (await commandApi.getGstr1Working(activeCompany.id, period.from, period.to));
        setGstr1(w);
        csv = gstr1WorkingCsv(w);
        pdf = () => gstr1SummaryPdf(activeCompany.id, company, w, period.label);
        count = voucherCount(w);
      } else {
        const w = gstr3b ?? (await commandApi.getGstr3bWorking(activeCompany.id, period.from, period.to));
        setGstr3b(w);
        csv = gstr3bWorkingCsv(w);
        pdf = () => gstr3bSummaryPdf(activeCompany.id, company, w, period.label);
      }
      const saved = await saveTextFileAs(`${baseName}.csv`, 'CSV', ['csv'], csv);
      const messages = [saveResultMessage(saved, `${label} CSV`)];
      if (saved.status === 'saved') {
        const savedPdf = await saveBase64FileAs(`${baseName}_Summary.pdf`, 'PDF', ['pdf'], await pdf());
        messages.push(saveResultMessage(savedPdf, `${label} PDF summary`));
      }
      const text = messages.filter((m): m is string => !!m).join(' · ');
      if (text) setMessage(text);
      addHistory(label, count, historyStatus(saved));
    });
    setDialog(null);
  };

  const openTally = () => {
    if (!period) return;
    state.openTallyRange(period.from, period.to);
    setTallyCheck(null);
    setDialog('tally');
  };

  const validateTally = () =>
    run('tally', async () => {
      if (!activeCompany) return;
      setTallyCheck(await commandApi.validateTallyExport(activeCompany.id, tallyFrom, tallyTo));
    });

  const contextOf = (company: Company): HubContext => ({ companyId: company.id, company: hubCompanyOf(company), year });

  // The form closes only once the package was saved.
  const exportTally = () =>
    run('tally', async () => {
      if (!activeCompany) return;
      const pkg = await buildTallyPackage(contextOf(activeCompany), tallyFrom, tallyTo);
      const saved = await saveBase64FileAs(pkg.fileName, 'Tally Package (ZIP)', ['zip'], pkg.base64);
      if (saved.status === 'saved') {
        setMessage(
          `Tally Package Created · Period: ${tallyFrom} to ${tallyTo} · Masters: ${pkg.summary.masters_count}` +
            ` · Transactions: ${pkg.summary.vouchers_count} · Warnings: ${pkg.warningCount} · Saved: ${saved.path}`,
        );
        setDialog(null);
      } else {
        const text = saveResultMessage(saved, 'Tally package');
        if (text) setMessage(text);
      }
      addHistory('Tally', pkg.summary.vouchers_count, historyStatus(saved));
    });

  // A period without books gets no confirmation.
  const openCa = () =>
    run('ca', async () => {
      if (!period || !activeCompany) return;
      const dayBook = await commandApi.getDayBook(activeCompany.id, period.from, period.to, null);
      if (dayBook.length === 0) throw new Error(NO_ACCOUNTING_DATA);
      if ((validation && gstr1 && gstr3b) || (await validateData())) setDialog('ca');
    });

  const exportCa = () =>
    run('ca', async () => {
      if (!period || !activeCompany) return;
      const pkg = await buildCaPackage(contextOf(activeCompany), period);
      const saved = await saveBase64FileAs(pkg.fileName, 'CA Package (ZIP)', ['zip'], pkg.base64);
      const text = saveResultMessage(saved, 'CA package');
      if (text) setMessage(text);
      addHistory('CA Package', pkg.vouchersCount, historyStatus(saved));
      if (saved.status === 'saved') setDialog(null);
    });

  return {
    validation,
    gstr1,
    gstr3b,
    busy,
    error,
    message,
    history,
    tallyCheck,
    runValidate,
    exportReturn,
    openTally,
    validateTally,
    exportTally,
    openCa,
    exportCa,
  };
}
