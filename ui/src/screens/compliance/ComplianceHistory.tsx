// The "Compliance History" tab: the company's compliance jobs, newest first,
// read a page at a time ("Load more" reads the next) with the search by
// voucher number, the document type and the status applied by the core, and
// "Generate Now" for an e-Invoice job that can be processed again.
//
// The list is read again from its first page after each processing; a failed
// read or processing shows its text above the table.
import { useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { usePagedList } from '../../api/usePagedList';
import type { ComplianceJob, ComplianceJobFilter } from '../../api/records';
import { formatDateTime } from '../../shell/format';
import { ChoiceFilter, ErrorLine, Field } from '../../shell/forms';
import { LoadMore } from '../../shell/LoadMore';
import { useEligibleVouchers, type EligibleKind } from './useEligibleVouchers';

const KINDS: readonly EligibleKind[] = ['SALES', 'CREDIT_NOTE', 'PURCHASE'];
const RETRYABLE = new Set(['QUEUED', 'FAILED', 'UNKNOWN']);

export function statusBadgeClass(status: string): string {
  if (status === 'GENERATED') return 'badge';
  if (status === 'FAILED') return 'badge badge-danger';
  return 'badge badge-muted';
}

// Every status a job can have, after "All".
export const JOB_STATUSES = ['QUEUED', 'AWAITING_INPUT', 'GENERATED', 'FAILED', 'UNKNOWN'] as const;

// The core's filter for the screen's controls; a type of "ALL", no status and a blank search do not filter.
export function jobFilter(search: string, type: string, status: string): ComplianceJobFilter {
  return {
    search: search.trim() === '' ? null : search,
    compliance_type: type === 'ALL' ? null : type,
    status: status === '' ? null : status,
  };
}

interface Props {
  companyId: string;
  canGenerate: boolean;
}

export function ComplianceHistory({ companyId, canGenerate }: Props) {
  const [error, setError] = useState<string | null>(null);
  const [type, setType] = useState('ALL');
  const [status, setStatus] = useState('');
  const [search, setSearch] = useState('');
  const filter = jobFilter(search, type, status);
  const list = usePagedList((page) => commandApi.listComplianceJobsPage(companyId, filter, page), [companyId, JSON.stringify(filter)], {
    onError: setError,
  });
  const shown = list.rows;
  const vouchers = useEligibleVouchers(companyId, KINDS);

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
        <Field label="Voucher">
          <input type="search" placeholder="Search voucher number" value={search} onChange={(e) => setSearch(e.target.value)} />
        </Field>
        <Field label="Document Type">
          <select value={type} onChange={(e) => setType(e.target.value)}>
            <option value="ALL">All</option>
            <option value="EINVOICE">e-Invoice</option>
            <option value="EWAYBILL">E-Way Bill</option>
          </select>
        </Field>
        <ChoiceFilter label="Status" value={status} choices={JOB_STATUSES} onChange={setStatus} />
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
      <LoadMore list={list} />
    </div>
  );
}
