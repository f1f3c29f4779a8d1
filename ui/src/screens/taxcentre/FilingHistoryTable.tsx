// The "Filing History" tab: every prepared working the user may see, its
// validation issues and the filing the user recorded by hand, with approval
// and the filing record for those who may approve.
import { useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { TaxFilingWork } from '../../api/records';
import { formatDate, formatDateTime } from '../../shell/format';
import { ErrorLine } from '../../shell/forms';
import { statusText, type TaxCentreProps } from './taxCentre';

export const reviewNote = 'Reviewed in Tax & Compliance Center';

const blocked = (w: TaxFilingWork) => w.source_data_changed || w.validation_issues.some((i) => i.severity === 'ERROR');

// A prompt's answer trimmed, or null when blank.
const answer = (text: string) => (text.trim() === '' ? null : text.trim());

export function FilingHistoryTable({ companyId, workings, can, onChanged }: TaxCentreProps & { onChanged: () => Promise<void> }) {
  const [busy, setBusy] = useState<{ id: string; action: 'approve' | 'record' } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const approver = can('GST_FILE', 'APPROVE') || can('INCOME_TAX_FILE', 'APPROVE') || can('TDS_TCS_FILE', 'APPROVE');

  const run = async (id: string, action: 'approve' | 'record', call: () => Promise<unknown>) => {
    setBusy({ id, action });
    setError(null);
    try {
      await call();
      await onChanged();
    } catch (e) {
      setError(String(e));
    } finally {
      setBusy(null);
    }
  };

  // Two questions, each pre-filled with what is stored; cancelling either
  // sends nothing.
  const recordFiling = (w: TaxFilingWork) => {
    const reference = window.prompt(
      'Acknowledgement Reference / ARN (leave blank if only recording a filed date):',
      w.acknowledgement_reference ?? '',
    );
    if (reference === null) return;
    const filedAt = window.prompt('Filed date, YYYY-MM-DD (leave blank if only recording an ARN):', w.filed_at ?? '');
    if (filedAt === null) return;
    void run(w.id, 'record', () => commandApi.recordManualTaxFiling(companyId, w.id, answer(reference), answer(filedAt)));
  };

  const columns = approver ? 9 : 8;
  return (
    <section className="card">
      <ErrorLine error={error} />
      <table aria-label="Filing history">
        <thead>
          <tr>
            <th>Prepared</th>
            <th>Type</th>
            <th>Return</th>
            <th>FY / AY</th>
            <th>Status</th>
            <th>Source</th>
            <th>Validation</th>
            <th>Filing (User-Recorded)</th>
            {approver && <th>Action</th>}
          </tr>
        </thead>
        <tbody>
          {workings.length === 0 ? (
            <tr>
              <td colSpan={columns} className="muted">
                No prepared tax working yet.
              </td>
            </tr>
          ) : (
            workings.map((w) => {
              const recorded = w.filed_at !== null || w.acknowledgement_reference !== null;
              return (
                <tr key={w.id}>
                  <td>{formatDateTime(w.prepared_at)}</td>
                  <td>{w.tax_type}</td>
                  <td>
                    {w.return_form}
                    <div className="muted">{w.form_version}</div>
                  </td>
                  <td>
                    {w.financial_year}
                    {w.assessment_year && ` / ${w.assessment_year}`}
                  </td>
                  <td>
                    <span className={blocked(w) ? 'badge badge-error' : 'badge badge-muted'}>{statusText(w.status)}</span>
                  </td>
                  <td>
                    {w.source_voucher_count} vouchers
                    <div className="muted">
                      {formatDate(w.source_from)} to {formatDate(w.source_to)}
                    </div>
                  </td>
                  <td>
                    {w.validation_issues.length === 0
                      ? 'No blocking errors'
                      : w.validation_issues.map((i, n) => (
                          <div key={n}>
                            {i.severity}: {i.message}
                          </div>
                        ))}
                  </td>
                  <td>
                    {recorded ? (
                      <>
                        {w.filed_at && <div>Filed: {formatDate(w.filed_at)}</div>}
                        {w.acknowledgement_reference && <div>ARN: {w.acknowledgement_reference}</div>}
                        <div className="muted">User-recorded</div>
                      </>
                    ) : (
                      'Not recorded'
                    )}
                  </td>
                  {approver && (
                    <td className="actions">
                      {!w.source_data_changed && w.status !== 'READY_TO_FILE' && (
                        <button
                          type="button"
                          disabled={busy !== null}
                          onClick={() => void run(w.id, 'approve', () => commandApi.approveTaxWork(companyId, w.id, reviewNote))}
                        >
                          {busy?.id === w.id && busy.action === 'approve' ? 'Approving...' : 'Approve'}
                        </button>
                      )}
                      <button type="button" disabled={busy !== null} onClick={() => recordFiling(w)}>
                        {busy?.id === w.id && busy.action === 'record' ? 'Saving...' : recorded ? 'Update Filing Record' : 'Record Filing'}
                      </button>
                    </td>
                  )}
                </tr>
              );
            })
          )}
        </tbody>
      </table>
    </section>
  );
}
