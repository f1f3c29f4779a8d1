// The GST & CA hub: for one month or quarter of a financial year, the
// GSTR-1 and GSTR-3B exports (CSV with a PDF summary), the Tally package and
// the CA package, each saved through the save dialog. Everything is built
// here from the core's answers; nothing is stored, and the export history
// lasts only while the screen is open.
//
// The screen puts together the user's choices (useGstCaHubState) and what is
// read and exported for them (useGstCaHubData); this file is the view.
import { useAppData } from '../../shell/contexts/AppDataContext';
import { formatDateRange, formatRupees } from '../../shell/format';
import { ErrorLine, Field } from '../../shell/forms';
import { caValidationSummary, indicativeLiability, outwardRows } from './caHubFiles';
import { hubCompanyOf, useGstCaHubData } from './useGstCaHubData';
import { useGstCaHubState, type PeriodType } from './useGstCaHubState';

export { historyStatus, type ExportHistoryEntry } from './useGstCaHubData';

export function GstCaHub() {
  const { activeCompany, financialYears } = useAppData();
  const state = useGstCaHubState(financialYears);
  const data = useGstCaHubData(activeCompany, state);
  const { year, periodType, periods, index, period, dialog, setDialog, tallyFrom, tallyTo, setTallyFrom, setTallyTo } = state;
  const { validation, gstr1, gstr3b, busy, error, message, history, tallyCheck } = data;
  const { runValidate, exportReturn, openTally, validateTally, exportTally, openCa, exportCa } = data;

  if (!activeCompany) {
    return (
      <div className="screen">
        <h1>GST &amp; CA</h1>
        <p className="muted">Select a company first.</p>
      </div>
    );
  }

  const company = hubCompanyOf(activeCompany);
  const summary = caValidationSummary(validation, gstr1, gstr3b);
  const showSummary = summary.critical.length > 0 || summary.warning.length > 0 || summary.info.length > 0;
  const disabled = busy !== null || period === null;

  const returnConfirm = (kind: 'gstr1' | 'gstr3b') => (
    <div className="card" role="dialog" aria-label={`Confirm Export — ${kind === 'gstr1' ? 'GSTR-1' : 'GSTR-3B'}`}>
      <h3>Confirm Export — {kind === 'gstr1' ? 'GSTR-1' : 'GSTR-3B'}</h3>
      <p>
        Company: {company.name} · Period: {period?.label}
      </p>
      <div style={{ display: 'flex', gap: 8 }}>
        <button type="button" className="btn btn-primary" disabled={busy !== null} onClick={() => void exportReturn(kind)}>
          {busy === kind ? 'Exporting…' : 'Confirm & Export'}
        </button>
        <button type="button" className="btn" disabled={busy !== null} onClick={() => setDialog(null)}>
          Cancel
        </button>
      </div>
    </div>
  );

  return (
    <div className="screen">
      <h1>GST &amp; CA</h1>
      <p className="muted">Prepare GST returns, Tally data and monthly accounting files for your CA.</p>
      <ErrorLine error={error} />
      {message && <p className="muted">{message}</p>}

      <div className="card form-grid">
        <Field label="Financial Year">
          <select
            value={year?.id ?? ''}
            onChange={(e) => state.chooseYear(e.target.value)}
          >
            {financialYears.map((y) => (
              <option key={y.id} value={y.id}>
                {formatDateRange(y.start_date, y.end_date)}
                {y.is_current ? ' (current)' : ''}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Period Type">
          <select value={periodType} onChange={(e) => state.choosePeriodType(e.target.value as PeriodType)}>
            <option value="Month">Month</option>
            <option value="Quarter">Quarter</option>
          </select>
        </Field>
        <Field label="Period">
          <select value={period ? String(index) : ''} onChange={(e) => state.choosePeriod(Number(e.target.value))}>
            {periods.map((p, i) => (
              <option key={p.from} value={String(i)}>
                {p.label}
              </option>
            ))}
          </select>
        </Field>
        <div className="wide">
          <button type="button" className="btn" disabled={disabled} onClick={() => void runValidate()}>
            {busy === 'validate' ? 'Validating…' : 'Validate Data'}
          </button>
        </div>
      </div>

      <div className="card">
        <h3>Export GSTR-1</h3>
        <p className="muted">Prepare outward supply data for GSTR-1 review/export.</p>
        {gstr1 && (
          <p>
            B2B {gstr1.b2b.length} · B2C {gstr1.b2c.length} · Credit Notes {gstr1.credit_notes.length} · Debit Notes{' '}
            {gstr1.debit_notes.length} · HSN rows {gstr1.hsn_summary.length}
          </p>
        )}
        <button type="button" className="btn" disabled={disabled} onClick={() => setDialog('gstr1')}>
          Export GSTR-1
        </button>
      </div>
      {dialog === 'gstr1' && returnConfirm('gstr1')}

      <div className="card">
        <h3>Export GSTR-3B</h3>
        <p className="muted">Prepare GSTR-3B tax liability and ITC summary for review/export.</p>
        {gstr3b && (
          <p>
            Output CGST {formatRupees(gstr3b.output_cgst_paise)} · SGST {formatRupees(gstr3b.output_sgst_paise)} · IGST{' '}
            {formatRupees(gstr3b.output_igst_paise)}
          </p>
        )}
        <button type="button" className="btn" disabled={disabled} onClick={() => setDialog('gstr3b')}>
          Export GSTR-3B
        </button>
      </div>
      {dialog === 'gstr3b' && returnConfirm('gstr3b')}

      <div className="card">
        <h3>Export to Tally</h3>
        <p className="muted">Create one ZIP for your CA with Masters, Transactions and import instructions.</p>
        <button type="button" className="btn" disabled={disabled} onClick={openTally}>
          Export to Tally
        </button>
      </div>
      {dialog === 'tally' && (
        <div className="card form-grid" role="dialog" aria-label="Export to Tally">
          <h3 className="wide">Export to Tally</h3>
          <Field label="From Date">
            <input type="date" value={tallyFrom} onChange={(e) => setTallyFrom(e.target.value)} />
          </Field>
          <Field label="To Date">
            <input type="date" value={tallyTo} onChange={(e) => setTallyTo(e.target.value)} />
          </Field>
          {tallyCheck && (
            <div className="wide">
              {tallyCheck.errors.map((e) => (
                <p key={e} className="error">
                  {e}
                </p>
              ))}
              {tallyCheck.warnings.length > 0 && (
                <p className="muted">{tallyCheck.warnings.length} warning(s) — see Validate Data above for details.</p>
              )}
              {tallyCheck.ready && tallyCheck.errors.length === 0 && <p>Ready to export.</p>}
            </div>
          )}
          <div className="wide" style={{ display: 'flex', gap: 8 }}>
            <button type="button" className="btn" disabled={busy !== null} onClick={() => void validateTally()}>
              Validate
            </button>
            <button
              type="button"
              className="btn btn-primary"
              disabled={busy !== null || (tallyCheck !== null && !tallyCheck.ready)}
              onClick={() => void exportTally()}
            >
              {busy === 'tally' ? 'Exporting…' : 'Export to Tally'}
            </button>
            <button type="button" className="btn" disabled={busy !== null} onClick={() => setDialog(null)}>
              Cancel
            </button>
          </div>
        </div>
      )}

      <div className="card">
        <h3>Export for CA</h3>
        <p className="muted">Create one monthly CA package containing accounting and GST reports required for review.</p>
        <button type="button" className="btn" disabled={disabled} onClick={() => void openCa()}>
          Export for CA
        </button>
      </div>
      {dialog === 'ca' && (
        <div className="card" role="dialog" aria-label="Confirm Export — CA Package">
          <h3>Confirm Export — CA Package</h3>
          <p>Company: {company.name}</p>
          <p>Period: {period?.label}</p>
          {gstr1 && <p>Invoices (B2B+B2C): {outwardRows(gstr1).length}</p>}
          {gstr3b && <p>Indicative GST Liability: {formatRupees(indicativeLiability(gstr3b))}</p>}
          <p>Validation: {summary.ready ? 'Ready' : `${summary.critical.length} issue(s)`}</p>
          <div style={{ display: 'flex', gap: 8 }}>
            <button type="button" className="btn btn-primary" disabled={busy !== null} onClick={() => void exportCa()}>
              {busy === 'ca' ? 'Building…' : 'Confirm & Export'}
            </button>
            <button type="button" className="btn" disabled={busy !== null} onClick={() => setDialog(null)}>
              Cancel
            </button>
          </div>
        </div>
      )}

      {showSummary && (
        <div className="card" aria-label="Validation Summary">
          <h3>Validation Summary</h3>
          {summary.critical.length > 0 && (
            <>
              <p className="error">Critical:</p>
              <ul>
                {summary.critical.map((c) => (
                  <li key={c}>{c}</li>
                ))}
              </ul>
            </>
          )}
          {summary.warning.length > 0 && (
            <>
              <p>Warnings:</p>
              <ul>
                {summary.warning.map((w, i) => (
                  <li key={i}>{w}</li>
                ))}
              </ul>
            </>
          )}
          {summary.info.length > 0 && <p>{summary.info.map((i) => `${i.label}: ${i.value}`).join(' · ')}</p>}
        </div>
      )}

      {history.length > 0 && (
        <div className="card">
          <h3>Export History (this session)</h3>
          <table className="data-table" aria-label="Export History">
            <thead>
              <tr>
                <th>Period</th>
                <th>Export Type</th>
                <th>Created At</th>
                <th>Voucher Count</th>
                <th>Status</th>
              </tr>
            </thead>
            <tbody>
              {history.map((h, i) => (
                <tr key={history.length - i}>
                  <td>{h.period}</td>
                  <td>{h.exportType}</td>
                  <td>{h.createdAt}</td>
                  <td>{h.voucherCount}</td>
                  <td>{h.status}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}
