// The GST & CA hub: for one month or quarter of a financial year, the
// GSTR-1 and GSTR-3B exports (CSV with a PDF summary), the Tally package and
// the CA package, each saved through the save dialog. Everything is built
// here from the core's answers; nothing is stored, and the export history
// lasts only while the screen is open.
import { useEffect, useMemo, useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { saveBase64FileAs, saveResultMessage, saveTextFileAs, type SaveFileResult } from '../../api/fileTransfer';
import type { Gstr1Working, Gstr3bWorking, TallyExportValidation } from '../../api/records';
import { sanitizeFileNamePart } from '../../print/pdf/fileNames';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { currentFinancialYear, formatDateRange, formatDateTime, formatRupees } from '../../shell/format';
import { ErrorLine, Field } from '../../shell/forms';
import {
  caValidationSummary,
  currentMonthOfYear,
  financialYearMonths,
  financialYearQuarters,
  gstr1WorkingCsv,
  gstr3bWorkingCsv,
  indicativeLiability,
  outwardRows,
  periodFileNamePart,
  voucherCount,
  type HubCompany,
  type Period,
} from './caHubFiles';
import { buildCaPackage, buildTallyPackage, NO_ACCOUNTING_DATA, type HubContext } from './caHubPackages';
import { gstr1SummaryPdf, gstr3bSummaryPdf } from './caHubPdf';

type PeriodType = 'Month' | 'Quarter';
type Busy = 'validate' | 'gstr1' | 'gstr3b' | 'tally' | 'ca' | null;
type Dialog = 'gstr1' | 'gstr3b' | 'tally' | 'ca' | null;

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

export function GstCaHub() {
  const { activeCompany, financialYears } = useAppData();
  const [yearId, setYearId] = useState<string | null>(null);
  const [periodType, setPeriodType] = useState<PeriodType>('Month');
  const [periodIndex, setPeriodIndex] = useState<number | null>(null);
  const [validation, setValidation] = useState<TallyExportValidation | null>(null);
  const [gstr1, setGstr1] = useState<Gstr1Working | null>(null);
  const [gstr3b, setGstr3b] = useState<Gstr3bWorking | null>(null);
  const [busy, setBusy] = useState<Busy>(null);
  const [dialog, setDialog] = useState<Dialog>(null);
  const [error, setError] = useState<string | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [history, setHistory] = useState<ExportHistoryEntry[]>([]);
  const [tallyFrom, setTallyFrom] = useState('');
  const [tallyTo, setTallyTo] = useState('');
  const [tallyCheck, setTallyCheck] = useState<TallyExportValidation | null>(null);

  const year = financialYears.find((y) => y.id === yearId) ?? currentFinancialYear(financialYears);
  const months = useMemo(() => (year ? financialYearMonths(year) : []), [year]);
  const periods: Period[] = useMemo(() => (periodType === 'Month' ? months : year ? financialYearQuarters(year) : []), [periodType, months, year]);
  const defaultIndex = periodType === 'Month' ? Math.max(0, months.indexOf(currentMonthOfYear(months)!)) : 0;
  const index = periodIndex !== null && periodIndex < periods.length ? periodIndex : defaultIndex;
  const period: Period | null = periods[index] ?? null;

  // Whatever was held belongs to one period of one company.
  useEffect(() => {
    setValidation(null);
    setGstr1(null);
    setGstr3b(null);
  }, [activeCompany?.id, year?.id, periodType, period?.from, period?.to]);

  if (!activeCompany) {
    return (
      <div className="screen">
        <h1>GST &amp; CA</h1>
        <p className="muted">Select a company first.</p>
      </div>
    );
  }

  const company: HubCompany = { name: activeCompany.name, gstin: activeCompany.gstin, state: activeCompany.state };
  const ctx: HubContext = { companyId: activeCompany.id, company, year };
  const summary = caValidationSummary(validation, gstr1, gstr3b);
  const showSummary = summary.critical.length > 0 || summary.warning.length > 0 || summary.info.length > 0;
  const disabled = busy !== null || period === null;

  const addHistory = (exportType: ExportHistoryEntry['exportType'], count: number, status: ExportHistoryEntry['status']) => {
    if (!period) return;
    const entry = { period: period.label, exportType, createdAt: formatDateTime(new Date().toISOString()), voucherCount: count, status };
    setHistory((h) => [entry, ...h]);
  };

  // One action at a time: it clears the last outcome, and its failure
  // becomes the error line.
  const run = async (what: Busy, action: () => Promise<void>) => {
    setBusy(what);
    setError(null);
    setMessage(null);
    try {
      await action();
    } catch (e) {
      setError(messageOf(e));
    } finally {
      setBusy(null);
    }
  };

  // Holds the period's validation and both workings; false when it failed.
  const validateData = async (): Promise<boolean> => {
    if (!period) return false;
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
    if (!period) return;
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
    setTallyFrom(period.from);
    setTallyTo(period.to);
    setTallyCheck(null);
    setDialog('tally');
  };

  const validateTally = () =>
    run('tally', async () => {
      setTallyCheck(await commandApi.validateTallyExport(activeCompany.id, tallyFrom, tallyTo));
    });

  // The form closes only once the package was saved.
  const exportTally = () =>
    run('tally', async () => {
      const pkg = await buildTallyPackage(ctx, tallyFrom, tallyTo);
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
      if (!period) return;
      const dayBook = await commandApi.getDayBook(activeCompany.id, period.from, period.to, null);
      if (dayBook.length === 0) throw new Error(NO_ACCOUNTING_DATA);
      if ((validation && gstr1 && gstr3b) || (await validateData())) setDialog('ca');
    });

  const exportCa = () =>
    run('ca', async () => {
      if (!period) return;
      const pkg = await buildCaPackage(ctx, period);
      const saved = await saveBase64FileAs(pkg.fileName, 'CA Package (ZIP)', ['zip'], pkg.base64);
      const text = saveResultMessage(saved, 'CA package');
      if (text) setMessage(text);
      addHistory('CA Package', pkg.vouchersCount, historyStatus(saved));
      if (saved.status === 'saved') setDialog(null);
    });

  const choosePeriodType = (value: PeriodType) => {
    setPeriodType(value);
    setPeriodIndex(null);
  };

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
            onChange={(e) => {
              setYearId(e.target.value);
              setPeriodIndex(null);
            }}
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
          <select value={periodType} onChange={(e) => choosePeriodType(e.target.value as PeriodType)}>
            <option value="Month">Month</option>
            <option value="Quarter">Quarter</option>
          </select>
        </Field>
        <Field label="Period">
          <select value={period ? String(index) : ''} onChange={(e) => setPeriodIndex(Number(e.target.value))}>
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
