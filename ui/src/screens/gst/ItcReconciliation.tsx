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
//
// The screen puts together what the user has set (useItcReconciliationState)
// and what is asked of the core (useItcReconciliationData); this file is the
// view.
import { useAppData } from '../../shell/contexts/AppDataContext';
import { formatDate, formatRupees } from '../../shell/format';
import { ChoiceFilter, ErrorLine, Field } from '../../shell/forms';
import { LoadMore } from '../../shell/LoadMore';
import { useItcReconciliationData } from './useItcReconciliationData';
import { MATCH_STATUSES, useItcReconciliationState } from './useItcReconciliationState';

export { reconciliationYear } from './useItcReconciliationData';
export { DEFAULT_SOURCE_PERIOD, MATCH_STATUSES, parseTolerance, recordFilter } from './useItcReconciliationState';

// The class of a status badge: an exact match plain, a duplicate in danger
// colours, every other status muted.
export function itcStatusBadgeClasses(status: string): string {
  if (status === 'EXACT_MATCH') return 'badge';
  if (status === 'DUPLICATE') return 'badge badge-danger';
  return 'badge badge-muted';
}

export function ItcReconciliation() {
  const { activeCompany, financialYears } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const state = useItcReconciliationState();
  const { sourcePeriod, setSourcePeriod, tolerance, format, setFormat, fileContent, fileName, chooseFile } = state;
  const { search, setSearch, status, setStatus, filter } = state;
  const { error, message, summary, shown, list, records, importFile, reconcileAndLoad, toggleReviewed, ignore, exportCsv } = useItcReconciliationData(
    companyId,
    financialYears,
    state,
  );

  if (!companyId) {
    return (
      <div className="screen">
        <h1>GST › ITC Reconciliation</h1>
        <p className="muted">Select or create a company first.</p>
      </div>
    );
  }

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
          <input inputMode="numeric" value={String(tolerance)} onChange={(e) => state.typeTolerance(e.target.value)} />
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
