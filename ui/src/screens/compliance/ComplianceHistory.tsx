// The "Compliance History" tab: the company's compliance jobs, newest first,
// filtered by document type and status on the loaded list only, with
// "Generate Now" for an e-Invoice job that can be processed again.
//
// The list is loaded on entry and after each processing; a failed load or
// processing shows its text above the table.
import { useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { useCommand } from '../../api/useCommand';
import type { ComplianceJob } from '../../api/records';
import { formatDateTime } from '../../shell/format';
import { ErrorLine, Field } from '../../shell/forms';
import { useEligibleVouchers, type EligibleKind } from './useEligibleVouchers';

const noJobs: ComplianceJob[] = [];
const KINDS: readonly EligibleKind[] = ['SALES', 'CREDIT_NOTE', 'PURCHASE'];
const RETRYABLE = new Set(['QUEUED', 'FAILED', 'UNKNOWN']);

export function statusBadgeClass(status: string): string {
  if (status === 'GENERATED') return 'badge';
  if (status === 'FAILED') return 'badge badge-danger';
  return 'badge badge-muted';
}

// "All" first, then every status of the loaded list in alphabetical order.
export function statusOptions(jobs: readonly ComplianceJob[]): string[] {
  return [...new Set(jobs.map((j) => j.status))].sort();
}

export function filterJobs(jobs: readonly ComplianceJob[], type: string, status: string): ComplianceJob[] {
  return jobs.filter((j) => (type === 'ALL' || j.compliance_type === type) && (status === 'ALL' || j.status === status));
}

interface Props {
  companyId: string;
  canGenerate: boolean;
}

export function ComplianceHistory({ companyId, canGenerate }: Props) {
  const [error, setError] = useState<string | null>(null);
  const [type, setType] = useState('ALL');
  const [status, setStatus] = useState('ALL');
  const list = useCommand(() => commandApi.listComplianceJobs(companyId), [companyId], { onError: setError });
  const jobs = list.data ?? noJobs;
  const vouchers = useEligibleVouchers(companyId, KINDS);
  const shown = filterJobs(jobs, type, status);

  const generateNow = async (job: ComplianceJob) => {
    try {
      await commandApi.processComplianceJob(companyId, job.id);
    } catch (e) {
      setError(String(e));
    }
    await list.reload();
  };

  return (
    <div className="compliance-history">
      <ErrorLine error={error} />
      <div className="filters">
        <Field label="Document Type">
          <select value={type} onChange={(e) => setType(e.target.value)}>
            <option value="ALL">All</option>
            <option value="EINVOICE">e-Invoice</option>
            <option value="EWAYBILL">E-Way Bill</option>
          </select>
        </Field>
        <Field label="Status">
          <select value={status} onChange={(e) => setStatus(e.target.value)}>
            <option value="ALL">All</option>
            {statusOptions(jobs).map((s) => (
              <option key={s} value={s}>
                {s}
              </option>
            ))}
          </select>
        </Field>
      </div>
      <table aria-label="Compliance jobs">
        <thead>
          <tr>
            <th>Voucher</th>
            <th>Type</th>
            <th>Status</th>
            <th>Attempts</th>
            <th>Last Error</th>
            <th>Last Attempt</th>
            {canGenerate && <th>Actions</th>}
          </tr>
        </thead>
        <tbody>
          {shown.length === 0 ? (
            <tr>
              <td colSpan={canGenerate ? 7 : 6} className="muted">
                No compliance activity yet.
              </td>
            </tr>
          ) : (
            shown.map((job) => (
              <tr key={job.id}>
                <td>{vouchers.numberOf(job.source_voucher_id)}</td>
                <td>{job.compliance_type === 'EINVOICE' ? 'e-Invoice' : 'E-Way Bill'}</td>
                <td>
                  <span className={statusBadgeClass(job.status)}>{job.status}</span>
                </td>
                <td>{job.attempt_count}</td>
                <td>{job.last_error_message ?? '—'}</td>
                <td>{job.last_attempt_at ? formatDateTime(job.last_attempt_at) : '—'}</td>
                {canGenerate && (
                  <td>
                    {job.compliance_type === 'EINVOICE' && RETRYABLE.has(job.status) && (
                      <button type="button" onClick={() => void generateNow(job)}>
                        Generate Now
                      </button>
                    )}
                  </td>
                )}
              </tr>
            ))
          )}
        </tbody>
      </table>
    </div>
  );
}
