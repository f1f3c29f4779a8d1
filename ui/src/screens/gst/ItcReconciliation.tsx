// The ITC reconciliation screen: import a supplier (2B) file under a source
// period, match it against the books of the current financial year, read the
// summary and the records, mark them reviewed or ignore them with a reason,
// and save the period's records as CSV. Every rule lives in the core; the
// screen only calls commands and shows their answers.
//
// The records of the period last reconciled are read a page at a time
// ("Load more" reads the next) with the search and the match status applied
// by the core. A command's error replaces the error line and leaves what was
// shown; the reviewed and ignore actions change their row in place without a
// reload.
import { useEffect, useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { downloadBase64File, textToBase64 } from '../../api/fileTransfer';
import type { FinancialYear, ItcRecord, ItcRecordFilter, ItcSummary } from '../../api/records';
import { usePagedList } from '../../api/usePagedList';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { formatDate, formatRupees } from '../../shell/format';
import { ChoiceFilter, ErrorLine, Field } from '../../shell/forms';
import { LoadMore } from '../../shell/LoadMore';

export const DEFAULT_SOURCE_PERIOD = '062026';

// The class of a status badge: an exact match plain, a duplicate in danger
// colours, every other status muted.
export function itcStatusBadgeClasses(status: string): string {
  if (status === 'EXACT_MATCH') return 'badge';
  if (status === 'DUPLICATE') return 'badge badge-danger';
  return 'badge badge-muted';
}

// The tolerance as typed: a number, or 0 for text that is empty or no number.
// A fraction is kept, and the command refuses it.
export function parseTolerance(text: string): number {
  const value = Number(text);
  return text.trim() === '' || Number.isNaN(value) ? 0 : value;
}

export const MATCH_STATUSES = ['EXACT_MATCH', 'PROBABLE_MATCH', 'VALUE_MISMATCH', 'DATE_MISMATCH', 'MISSING_IN_BOOKS', 'DUPLICATE'] as const;

// The core's filter for the screen's controls; a blank search or "All" does not filter.
export function recordFilter(search: string, status: string): ItcRecordFilter {
  return { search: search.trim() === '' ? null : search, match_status: status === '' ? null : status };
}

// The year the matching covers: the current one, else the first listed.
export function reconciliationYear(years: readonly FinancialYear[]): FinancialYear | null {
  return years.find((y) => y.is_current) ?? years[0] ?? null;
}

export function ItcReconciliation() {
  const { activeCompany, financialYears } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const [sourcePeriod, setSourcePeriod] = useState(DEFAULT_SOURCE_PERIOD);
  const [tolerance, setTolerance] = useState(0);
  const [format, setFormat] = useState<'JSON' | 'CSV'>('JSON');
  const [fileContent, setFileContent] = useState('');
  const [fileName, setFileName] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [summary, setSummary] = useState<ItcSummary | null>(null);
  // The period whose records are shown, and how many times it was loaded (each
  // load reads the records again from the first page).
  const [shown, setShown] = useState<{ period: string; loads: number } | null>(null);
  const [search, setSearch] = useState('');
  const [status, setStatus] = useState('');
  // The rows changed in place since the records were last read.
  const [edits, setEdits] = useState<Record<string, Partial<ItcRecord>>>({});
  const filter = recordFilter(search, status);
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

  if (!companyId) {
    return (
      <div className="screen">
        <h1>GST › ITC Reconciliation</h1>
        <p className="muted">Select or create a company first.</p>
      </div>
    );
  }

  const chooseFile = (files: FileList | null) => {
    const file = files?.[0];
    if (!file) return;
    setFileName(file.name);
    const reader = new FileReader();
    reader.onload = () => setFileContent(typeof reader.result === 'string' ? reader.result : '');
    reader.readAsText(file, 'utf-8');
  };

  const importFile = async () => {
    if (fileContent === '') return;
    setError(null);
    setMessage(null);
    try {
      const result = await commandApi.importItcRecords(companyId, sourcePeriod, format, fileContent);
      setMessage(`Imported ${result.imported}, skipped ${result.skipped_duplicates} duplicate(s).`);
    } catch (e) {
      setError(String(e));
    }
  };

  const reconcileAndLoad = async () => {
    const year = reconciliationYear(financialYears);
    if (!year) return;
    setError(null);
    try {
      await commandApi.reconcileItc(companyId, sourcePeriod, year.start_date, year.end_date, tolerance);
      const totals = await commandApi.itcSummary(companyId, sourcePeriod, year.start_date, year.end_date);
      setSummary(totals);
      setEdits({});
      setShown((before) => ({ period: sourcePeriod, loads: (before?.loads ?? 0) + 1 }));
    } catch (e) {
      setError(String(e));
    }
  };

  const toggleReviewed = async (record: ItcRecord) => {
    try {
      await commandApi.markItcRecordReviewed(companyId, record.id, !record.reviewed);
      edit(record.id, { reviewed: !record.reviewed });
    } catch (e) {
      setError(String(e));
    }
  };

  const ignore = async (record: ItcRecord) => {
    const answer = window.prompt('Reason for ignoring this record:');
    const reason = answer?.trim() ?? '';
    if (reason === '') return;
    try {
      await commandApi.ignoreItcRecord(companyId, record.id, reason);
      edit(record.id, { ignored_reason: reason });
    } catch (e) {
      setError(String(e));
    }
  };

  const exportCsv = async () => {
    try {
      const csv = await commandApi.exportItcRecordsCsv(companyId, sourcePeriod);
      downloadBase64File(`itc-reconciliation-${sourcePeriod}.csv`, textToBase64(csv), 'text/csv');
    } catch (e) {
      setError(String(e));
    }
  };

  return (
    <div className="screen">
      <h1>GST › ITC Reconciliation</h1>
      <p className="muted small">
        Local reconciliation only — no GST portal connection. Import a GSTR-2B-style CSV/JSON export and compare it
        against posted Purchase/Debit Note vouchers. Nothing here is statutory ITC eligibility, and accounting data is
        never edited automatically.
      </p>
      <ErrorLine error={error} />
      {message && <p className="muted">{message}</p>}

      <div className="card form-grid">
        <Field label="Source Period (e.g. 062026)">
          <input value={sourcePeriod} onChange={(e) => setSourcePeriod(e.target.value)} />
        </Field>
        <Field label="Format">
          <select value={format} onChange={(e) => setFormat(e.target.value === 'CSV' ? 'CSV' : 'JSON')}>
            <option value="JSON">JSON</option>
            <option value="CSV">CSV</option>
          </select>
        </Field>
        <Field label="File" className="wide">
          <input type="file" accept=".json,.csv,text/csv,application/json" onChange={(e) => chooseFile(e.target.files)} />
          <span className="muted small">{fileName}</span>
        </Field>
        <Field label="Tolerance (paise)">
          <input inputMode="numeric" value={String(tolerance)} onChange={(e) => setTolerance(parseTolerance(e.target.value))} />
        </Field>
        <div className="wide" style={{ display: 'flex', gap: 8 }}>
          <button type="button" onClick={importFile} disabled={fileContent === ''}>
            Import
          </button>
          <button type="button" onClick={reconcileAndLoad}>
            Reconcile &amp; Load
          </button>
          <button type="button" onClick={exportCsv} disabled={records.length === 0}>
            Export CSV
          </button>
        </div>
      </div>

      {summary && (
        <div className="card itc-summary">
          <div>Book ITC: {formatRupees(summary.book_itc_paise)}</div>
          <div>2B ITC: {formatRupees(summary.itc_2b_paise)}</div>
          <div>Matched: {formatRupees(summary.matched_itc_paise)}</div>
          <div>Mismatches: {summary.mismatch_count}</div>
          <div>Missing in Books: {summary.missing_in_books_count}</div>
          <div>Missing in 2B (book vouchers with no 2B match): {summary.missing_in_2b.length}</div>
        </div>
      )}

      <div className="filters">
        <Field label="Search">
          <input type="search" placeholder="Invoice number or GSTIN" value={search} onChange={(e) => setSearch(e.target.value)} />
        </Field>
        <ChoiceFilter label="Match Status" value={status} choices={MATCH_STATUSES} onChange={setStatus} />
      </div>

      <table className="data-table">
        <thead>
          <tr>
            <th>GSTIN</th>
            <th>Invoice</th>
            <th>Date</th>
            <th>Taxable</th>
            <th>Tax</th>
            <th>Status</th>
            <th>Reviewed</th>
            <th>Actions</th>
          </tr>
        </thead>
        <tbody>
          {records.length === 0 ? (
            <tr>
              <td colSpan={8} className="muted">
                {shown && (filter.search !== null || filter.match_status !== null)
                  ? 'No records match the search or status.'
                  : 'Import and reconcile a period to see records here.'}
              </td>
            </tr>
          ) : (
            records.map((r) => (
              <tr key={r.id}>
                <td>{r.supplier_gstin}</td>
                <td>{r.invoice_number}</td>
                <td>{formatDate(r.invoice_date)}</td>
                <td>{formatRupees(r.taxable_value_paise)}</td>
                <td>{formatRupees(r.igst_paise + r.cgst_paise + r.sgst_paise)}</td>
                <td>
                  <span className={itcStatusBadgeClasses(r.match_status)}>{r.match_status}</span>
                  {r.ignored_reason !== null && <div className="muted small">Ignored: {r.ignored_reason}</div>}
                </td>
                <td>
                  <input
                    type="checkbox"
                    aria-label={`Reviewed ${r.invoice_number}`}
                    checked={r.reviewed}
                    onChange={() => void toggleReviewed(r)}
                  />
                </td>
                <td className="actions-cell">
                  {r.ignored_reason === null && (
                    <button type="button" onClick={() => void ignore(r)}>
                      Ignore
                    </button>
                  )}
                </td>
              </tr>
            ))
          )}
        </tbody>
      </table>
      <LoadMore list={list} />
    </div>
  );
}
