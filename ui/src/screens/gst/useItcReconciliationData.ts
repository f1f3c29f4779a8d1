// What the ITC reconciliation screen asks of the core: the import of the
// supplier file, the matching and its summary, the period's records a page
// at a time, the reviewed and ignore actions (their row changes in place
// without a reload) and the CSV. A command's error replaces the error line
// and leaves what was shown.
import { useEffect, useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { downloadBase64File, textToBase64 } from '../../api/fileTransfer';
import type { FinancialYear, ItcRecord, ItcSummary } from '../../api/records';
import { usePagedList } from '../../api/usePagedList';
import { useAction } from '../../shared/useAction';
import type { ItcReconciliationState } from './useItcReconciliationState';

// The year the matching covers: the current one, else the first listed.
export function reconciliationYear(years: readonly FinancialYear[]): FinancialYear | null {
  return years.find((y) => y.is_current) ?? years[0] ?? null;
}

export function useItcReconciliationData(companyId: string | null, financialYears: FinancialYear[], state: ItcReconciliationState) {
  const { sourcePeriod, tolerance, format, fileContent, filter } = state;
  // The error line keeps the last refusal until the import or the matching starts again.
  const { error, setError, run } = useAction({ clearsError: false });
  const [message, setMessage] = useState<string | null>(null);
  const [summary, setSummary] = useState<ItcSummary | null>(null);
  // The period whose records are shown, and how many times it was loaded (each
  // load reads the records again from the first page).
  const [shown, setShown] = useState<{ period: string; loads: number } | null>(null);
  // The rows changed in place since the records were last read.
  const [edits, setEdits] = useState<Record<string, Partial<ItcRecord>>>({});
  const list = usePagedList(
    companyId && shown ? (page) => commandApi.listItcRecordsPage(companyId, shown.period, filter, page) : null,
    [companyId, shown?.period, shown?.loads, JSON.stringify(filter)],
    { onError: setError },
  );
  const records = list.rows.map((r) => (edits[r.id] ? { ...r, ...edits[r.id] } : r));
  const edit = (id: string, change: Partial<ItcRecord>) => setEdits((all) => ({ ...all, [id]: { ...all[id], ...change } }));

  // What was loaded for one company is not shown for another.
  useEffect(() => {
    setShown(null);
    setSummary(null);
    setEdits({});
  }, [companyId]);

  const importFile = async () => {
    if (fileContent === '' || !companyId) return;
    setError(null);
    setMessage(null);
    await run(async () => {
      const result = await commandApi.importItcRecords(companyId, sourcePeriod, format, fileContent);
      setMessage(`Imported ${result.imported}, skipped ${result.skipped_duplicates} duplicate(s).`);
    });
  };

  const reconcileAndLoad = async () => {
    const year = reconciliationYear(financialYears);
    if (!year || !companyId) return;
    setError(null);
    await run(async () => {
      await commandApi.reconcileItc(companyId, sourcePeriod, year.start_date, year.end_date, tolerance);
      const totals = await commandApi.itcSummary(companyId, sourcePeriod, year.start_date, year.end_date);
      setSummary(totals);
      setEdits({});
      setShown((before) => ({ period: sourcePeriod, loads: (before?.loads ?? 0) + 1 }));
    });
  };

  const toggleReviewed = async (record: ItcRecord) => {
    if (!companyId) return;
    await run(async () => {
      await commandApi.markItcRecordReviewed(companyId, record.id, !record.reviewed);
      edit(record.id, { reviewed: !record.reviewed });
    });
  };

  const ignore = async (record: ItcRecord) => {
    if (!companyId) return;
    const answer = window.prompt('Reason for ignoring this record:');
    const reason = answer?.trim() ?? '';
    if (reason === '') return;
    await run(async () => {
      await commandApi.ignoreItcRecord(companyId, record.id, reason);
      edit(record.id, { ignored_reason: reason });
    });
  };

  const exportCsv = async () => {
    if (!companyId) return;
    await run(async () => {
      const csv = await commandApi.exportItcRecordsCsv(companyId, sourcePeriod);
      downloadBase64File(`itc-reconciliation-${sourcePeriod}.csv`, textToBase64(csv), 'text/csv');
    });
  };

  return { error, message, summary, shown, list, records, importFile, reconcileAndLoad, toggleReviewed, ignore, exportCsv };
}
