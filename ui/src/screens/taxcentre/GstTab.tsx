// The "GST" tab: the data-quality exceptions of the year, the preparation of
// GST workings, the GSTR-1 portal preview and the reconciliations of the
// prepared workings with the books and of the period's GSTR-2B records.
import { useEffect, useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { GstPortalSchemaStatus, GstReconciliation, GstValidationWarning, Gstr1PortalSummary, ItcPeriodStatus } from '../../api/records';
import { formatDate, formatDateTime, formatRupees } from '../../shell/format';
import { ErrorLine, Field } from '../../shell/forms';
import { screenEntryById } from '../../shell/navigation/screenRegistry';
import { ReadinessBoundaries, ReturnPreparationCard } from './ReturnPreparationCard';
import { gstPair, schemaStatusText, type TaxCentreProps } from './taxCentre';

export const gstForms = ['GSTR-1', 'GSTR-1A', 'IFF', 'GSTR-3B', 'GSTR-2B', 'GSTR-9', 'GSTR-9C'] as const;

export function GstTab(props: TaxCentreProps) {
  return (
    <>
      <GstExceptionsCard {...props} />
      <ReturnPreparationCard {...props} title="GST Return Preparation" taxType="GST" forms={gstForms} />
      <ReadinessBoundaries />
      <Gstr1ExportCard {...props} />
      <GstReconciliationCard {...props} />
    </>
  );
}

const badge = (severity: string) => (severity === 'ERROR' ? 'badge badge-error' : 'badge badge-muted');

// The screen that fixes what a warning is about.
function screenFor(issue: string): string {
  if (issue.includes('GSTIN')) return 'parties';
  if (issue.includes('HSN')) return 'items';
  return 'gst-sales-register';
}

function GstExceptionsCard({ companyId, year, onNavigate }: TaxCentreProps) {
  const [warnings, setWarnings] = useState<GstValidationWarning[] | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const check = async () => {
    if (!year) return;
    setBusy(true);
    setError(null);
    try {
      setWarnings(await commandApi.getGstrValidationWarnings(companyId, year.start_date, year.end_date));
    } catch (e) {
      setError(String(e));
    } finally {
      setBusy(false);
    }
  };

  const listed = warnings?.filter((w) => w.severity !== 'INFO') ?? [];
  const informational = (warnings?.length ?? 0) - listed.length;
  const open = (issue: string) => {
    const entry = screenEntryById(screenFor(issue));
    if (entry) onNavigate(entry);
  };

  return (
    <section className="card">
      <h2>GST Exceptions</h2>
      <p className="muted">Data-quality checks against the active FY&apos;s posted vouchers — never changes accounting data, only points at what needs review.</p>
      <div className="actions">
        <button type="button" disabled={busy || !year} onClick={() => void check()}>
          {busy ? 'Checking...' : 'Check Exceptions'}
        </button>
      </div>
      <ErrorLine error={error} />
      {warnings && (
        <>
          <p>
            {listed.length} transaction(s) need attention
            {informational > 0 && ` (plus ${informational} informational note(s))`}.
          </p>
          <table>
            <thead>
              <tr>
                <th>Voucher</th>
                <th>Severity</th>
                <th>Issue</th>
                <th>Detail</th>
                <th>Action</th>
              </tr>
            </thead>
            <tbody>
              {listed.map((w, i) => (
                <tr key={`${w.voucher_id}-${i}`}>
                  <td>{w.voucher_number || '—'}</td>
                  <td>
                    <span className={badge(w.severity)}>{w.severity}</span>
                  </td>
                  <td>{w.issue}</td>
                  <td>{w.detail}</td>
                  <td>
                    <button type="button" onClick={() => open(w.issue)}>
                      Open
                    </button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </>
      )}
    </section>
  );
}

function Gstr1ExportCard({ companyId, workings, can }: TaxCentreProps) {
  const [schema, setSchema] = useState<GstPortalSchemaStatus | null>(null);
  const [preview, setPreview] = useState<Gstr1PortalSummary | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const gstr1 = workings.find((w) => w.return_form === 'GSTR-1' && !w.source_data_changed) ?? null;

  useEffect(() => {
    let current = true;
    setSchema(null);
    commandApi.getGstPortalSchemaStatus(companyId).then(
      (status) => current && setSchema(status),
      (e: unknown) => current && setError(String(e)),
    );
    return () => {
      current = false;
    };
  }, [companyId]);

  const runPreview = async () => {
    if (!gstr1) return;
    setBusy(true);
    setError(null);
    try {
      setPreview(await commandApi.previewGstr1PortalExport(companyId, gstr1.id));
    } catch (e) {
      setError(String(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <section className="card">
      <h2>GSTR-1 Export</h2>
      <p className="muted">Prepare → Validate → Reconcile → Preview. Manual GST Portal upload only; no login, credentials, OTP, DSC, EVC or submission.</p>
      <p>
        GST Portal JSON: {schema ? schemaStatusText(schema.status) : 'Checking schema status...'}
        {schema && ` (official API version referenced: ${schema.referenced_api_version}; schema artifact not verified)`}
      </p>
      <div className="actions">
        <button type="button" disabled={busy || !gstr1 || !can('GST_RETURN', 'EXPORT')} onClick={() => void runPreview()}>
          Preview GSTR-1
        </button>
        <button type="button" disabled title="Official schema artifact must be verified and bundled before portal JSON generation">
          Download GST Portal JSON
        </button>
      </div>
      <ErrorLine error={error} />
      {preview && (
        <div>
          <h3>Preview</h3>
          <p>
            Return: {preview.return_type} · GSTIN: {preview.gstin} · Period: {preview.period}
          </p>
          <table>
            <thead>
              <tr>
                <th>Section</th>
                <th>Count</th>
                <th>Taxable</th>
                <th>Tax</th>
              </tr>
            </thead>
            <tbody>
              <tr>
                <td>B2B</td>
                <td>{preview.b2b_count}</td>
                <td>{formatRupees(preview.b2b_taxable_paise)}</td>
                <td>{formatRupees(preview.b2b_tax_paise)}</td>
              </tr>
              <tr>
                <td>B2C</td>
                <td>{preview.b2c_count}</td>
                <td>{formatRupees(preview.b2c_taxable_paise)}</td>
                <td>{formatRupees(preview.b2c_tax_paise)}</td>
              </tr>
            </tbody>
          </table>
          {preview.errors.map((e, i) => (
            <p key={`e${i}`} className="error">
              ERROR: {e}
            </p>
          ))}
          {preview.review_required.map((r, i) => (
            <p key={`r${i}`} className="warning">
              REVIEW REQUIRED: {r}
            </p>
          ))}
        </div>
      )}
      <p className="muted">GSTR-3B portal JSON: not implemented — verified portal upload schema/workflow required. IFF JSON: schema verification required.</p>
    </section>
  );
}

const amountOrMissing = (paise: number | null) => (paise === null ? 'Missing' : formatRupees(paise));

function GstReconciliationCard({ companyId, year, workings, can }: TaxCentreProps) {
  const { gstr1, gstr3b } = gstPair(workings);
  const [period, setPeriod] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [result, setResult] = useState<GstReconciliation | null>(null);
  const [itc, setItc] = useState<ItcPeriodStatus | null>(null);
  // The period whose status is shown, which a review reloads.
  const [itcPeriod, setItcPeriod] = useState('');
  const reviewer = can('GST_RETURN', 'EDIT');

  const run = async () => {
    if (!year) return;
    setBusy(true);
    setError(null);
    const typed = period;
    try {
      // The books are compared over the GSTR-1 working's own window, the one
      // both workings were prepared over.
      const [reconciliation, status] = await Promise.all([
        gstr1 && gstr3b ? commandApi.reconcileGstr1Gstr3b(companyId, gstr1.id, gstr3b.id, gstr1.source_from, gstr1.source_to) : null,
        typed !== '' ? commandApi.getItcPeriodStatus(companyId, typed, year.start_date, year.end_date) : null,
      ]);
      if (reconciliation) setResult(reconciliation);
      if (status) {
        setItc(status);
        setItcPeriod(typed);
      }
    } catch (e) {
      setError(String(e));
    } finally {
      setBusy(false);
    }
  };

  const review = async (recordId: string) => {
    if (!year || !itc) return;
    setError(null);
    try {
      await commandApi.reviewTaxCenterItcRecord(companyId, recordId);
      setItc(await commandApi.getItcPeriodStatus(companyId, itcPeriod, year.start_date, year.end_date));
    } catch (e) {
      setError(String(e));
    }
  };

  return (
    <section className="card">
      <h2>GST Reconciliation &amp; GSTR-2B</h2>
      <p>
        Prepared GSTR-1: {gstr1 ? 'available' : 'missing'} · Prepared GSTR-3B: {gstr3b ? 'available' : 'missing'}. Exact accounting comparison; no
        balancing adjustment.
      </p>
      <div className="form-grid">
        <Field label="2B Source Period">
          <input placeholder="e.g. 2026-04" value={period} onChange={(e) => setPeriod(e.target.value)} />
        </Field>
      </div>
      <div className="actions">
        <button type="button" disabled={busy || (period === '' && (!gstr1 || !gstr3b))} onClick={() => void run()}>
          {busy ? 'Loading...' : 'Run Reconciliation'}
        </button>
      </div>
      <ErrorLine error={error} />
      {result && (
        <div>
          <h3>Books vs GSTR-1 vs GSTR-3B</h3>
          <table aria-label="Books vs GSTR-1 vs GSTR-3B">
            <thead>
              <tr>
                <th>Metric</th>
                <th>Books</th>
                <th>GSTR-1</th>
                <th>GSTR-3B</th>
                <th>Difference</th>
                <th>Status</th>
              </tr>
            </thead>
            <tbody>
              {result.metrics.map((m) => (
                <tr key={m.metric}>
                  <td>{m.metric}</td>
                  <td>{amountOrMissing(m.books_paise)}</td>
                  <td>{amountOrMissing(m.gstr1_paise)}</td>
                  <td>{amountOrMissing(m.gstr3b_paise)}</td>
                  <td>{m.difference_paise === null ? '—' : formatRupees(m.difference_paise)}</td>
                  <td>{m.status}</td>
                </tr>
              ))}
            </tbody>
          </table>
          {result.validation_issues.map((issue, i) => (
            <p key={i} className="error">
              {issue.severity}: {issue.message}
            </p>
          ))}
          {result.drilldown.length > 0 && (
            <details>
              <summary>Mismatch voucher drill-down ({result.drilldown.length})</summary>
              <table>
                <thead>
                  <tr>
                    <th>Voucher</th>
                    <th>Date</th>
                    <th>Party</th>
                    <th>Taxable</th>
                    <th>IGST</th>
                    <th>CGST</th>
                    <th>SGST</th>
                    <th>Section</th>
                  </tr>
                </thead>
                <tbody>
                  {result.drilldown.map((row, i) => (
                    <tr key={`${row.voucher_id}-${i}`}>
                      <td>{row.voucher_number}</td>
                      <td>{formatDate(row.voucher_date)}</td>
                      <td>{row.party_name}</td>
                      <td>{formatRupees(row.taxable_paise)}</td>
                      <td>{formatRupees(row.igst_paise)}</td>
                      <td>{formatRupees(row.cgst_paise)}</td>
                      <td>{formatRupees(row.sgst_paise)}</td>
                      <td>{row.source_section}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </details>
          )}
        </div>
      )}
      {itc && (
        <div>
          <h3>GSTR-2B Reconciliation — {itc.status}</h3>
          <p>
            Imported: {itc.imported_at ? formatDateTime(itc.imported_at) : 'Not imported'} · Documents {itc.document_count} · Matched{' '}
            {itc.matched_count} · Unmatched {itc.unmatched_count} · Reviewed {itc.reviewed_count}
          </p>
          <p>
            Books ITC {formatRupees(itc.book_itc_paise)} · 2B ITC {formatRupees(itc.itc_2b_paise)} · Matched ITC {formatRupees(itc.matched_itc_paise)}
          </p>
          {itc.readiness_warnings.map((w, i) => (
            <p key={i} className="warning">
              REVIEW REQUIRED: {w}
            </p>
          ))}
          <table aria-label="GSTR-2B records">
            <thead>
              <tr>
                <th>Invoice</th>
                <th>GSTIN</th>
                <th>Date</th>
                <th>Taxable</th>
                <th>Status</th>
                <th>Voucher</th>
                {reviewer && <th>Review</th>}
              </tr>
            </thead>
            <tbody>
              {itc.records.map((r) => (
                <tr key={r.id}>
                  <td>{r.invoice_number}</td>
                  <td>{r.supplier_gstin}</td>
                  <td>{formatDate(r.invoice_date)}</td>
                  <td>{formatRupees(r.taxable_value_paise)}</td>
                  <td>
                    {r.match_status}
                    {r.reviewed && ' · Reviewed'}
                    {r.missing_reason && <div className="muted">{r.missing_reason}</div>}
                    {r.mismatch_reason && <div className="muted">{r.mismatch_reason}</div>}
                  </td>
                  <td>{r.matched_voucher_id ?? r.linked_voucher_id ?? '—'}</td>
                  {reviewer && (
                    <td>
                      {!r.reviewed && (
                        <button type="button" onClick={() => void review(r.id)}>
                          Mark Reviewed
                        </button>
                      )}
                    </td>
                  )}
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </section>
  );
}
