// The Notification History tab: the company's newest notification jobs,
// filtered on the loaded list only, with the manual run of due notifications
// and "Resend" for a failed job. Both actions reload the list afterwards,
// also when they fail (a run may have sent some jobs before it stopped).
//
// Recipients are shown masked: a number keeps its last four digits, an
// address the first two characters of its name and its domain.
import { useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { useCommand } from '../../api/useCommand';
import type { NotificationJob } from '../../api/records';
import { formatDate, formatDateTime } from '../../shell/format';
import { ErrorLine, Field } from '../../shell/forms';

const noJobs: NotificationJob[] = [];
const NONE = '—';

export const RUN_NOTE =
  'Scans for due/overdue reminders and sends anything currently pending. Not on an automatic timer in this build — run it manually, or on a schedule you set up outside the app (e.g. Windows Task Scheduler).';

const channelLabels: Record<string, string> = { whatsapp: 'WhatsApp', email: 'Email' };
export const channelLabel = (channel: string): string => channelLabels[channel.toLowerCase()] ?? channel;

export function maskRecipient(recipient: string | null, channel: string): string {
  if (!recipient) return NONE;
  if (channel === 'EMAIL') {
    const [name, domain] = recipient.split('@');
    return domain ? `${[...name].slice(0, 2).join('')}***@${domain}` : '***';
  }
  const chars = [...recipient];
  return chars.length > 4 ? '*'.repeat(chars.length - 4) + chars.slice(-4).join('') : '***';
}

// A reminder is scheduled for a whole local day, shown as that day; any other
// job from its moment, shown in local time.
export function scheduledText(scheduledAt: string): string {
  return /^\d{4}-\d{2}-\d{2}$/.test(scheduledAt) ? formatDate(scheduledAt) : formatDateTime(scheduledAt);
}

export function statusBadgeClass(status: string): string {
  if (status === 'SENT') return 'badge';
  if (status === 'FAILED') return 'badge badge-error';
  return 'badge badge-muted';
}

// The distinct values of a field among the loaded jobs, in ascending order.
export function distinctValues(jobs: readonly NotificationJob[], field: 'event_type' | 'status'): string[] {
  return [...new Set(jobs.map((j) => j[field]))].sort();
}

export interface JobFilter {
  event: string;
  channel: string;
  status: string;
}

// The empty text of a filter lets every job through.
export function filterJobs(jobs: readonly NotificationJob[], { event, channel, status }: JobFilter): NotificationJob[] {
  return jobs.filter((j) => (event === '' || j.event_type === event) && (channel === '' || j.channel === channel) && (status === '' || j.status === status));
}

interface Props {
  companyId: string;
  canSend: boolean;
}

export function NotificationHistoryTab({ companyId, canSend }: Props) {
  const [error, setError] = useState<string | null>(null);
  const [filter, setFilter] = useState<JobFilter>({ event: '', channel: '', status: '' });
  const [running, setRunning] = useState(false);
  const list = useCommand(() => commandApi.listNotificationJobs(companyId), [companyId], { onError: setError });
  const jobs = list.data ?? noJobs;
  const shown = filterJobs(jobs, filter);
  const columns = canSend ? 9 : 8;

  const act = async (action: () => Promise<unknown>) => {
    setError(null);
    try {
      await action();
    } catch (e) {
      setError(String(e));
    }
    await list.reload();
  };

  const run = async () => {
    setRunning(true);
    try {
      await act(() => commandApi.runDueNotificationJobs(companyId));
    } finally {
      setRunning(false);
    }
  };

  return (
    <div className="notification-history">
      <ErrorLine error={error} />
      <div className="card">
        <div className="filters">
          <Field label="Event">
            <select value={filter.event} onChange={(e) => setFilter({ ...filter, event: e.target.value })}>
              <option value="">All</option>
              {distinctValues(jobs, 'event_type').map((v) => (
                <option key={v} value={v}>
                  {v}
                </option>
              ))}
            </select>
          </Field>
          <Field label="Channel">
            <select value={filter.channel} onChange={(e) => setFilter({ ...filter, channel: e.target.value })}>
              <option value="">All</option>
              <option value="WHATSAPP">WhatsApp</option>
              <option value="EMAIL">Email</option>
            </select>
          </Field>
          <Field label="Status">
            <select value={filter.status} onChange={(e) => setFilter({ ...filter, status: e.target.value })}>
              <option value="">All</option>
              {distinctValues(jobs, 'status').map((v) => (
                <option key={v} value={v}>
                  {v}
                </option>
              ))}
            </select>
          </Field>
        </div>
        {canSend && (
          <>
            <div className="actions">
              <button type="button" disabled={running} onClick={() => void run()}>
                {running ? 'Running...' : 'Run Reminder Scheduler Now'}
              </button>
            </div>
            <p className="muted">{RUN_NOTE}</p>
          </>
        )}
      </div>
      <table aria-label="Notification jobs">
        <thead>
          <tr>
            <th>Scheduled</th>
            <th>Event</th>
            <th>Reference</th>
            <th>Channel</th>
            <th>Recipient</th>
            <th>Status</th>
            <th>Attempts</th>
            <th>Last Error</th>
            {canSend && <th>Actions</th>}
          </tr>
        </thead>
        <tbody>
          {shown.length === 0 ? (
            <tr>
              <td colSpan={columns} className="muted">
                No notification activity yet.
              </td>
            </tr>
          ) : (
            shown.map((job) => (
              <tr key={job.id}>
                <td>{scheduledText(job.scheduled_at)}</td>
                <td>{job.event_type}</td>
                <td>{job.reference_id}</td>
                <td>{channelLabel(job.channel)}</td>
                <td>{maskRecipient(job.recipient, job.channel)}</td>
                <td>
                  <span className={statusBadgeClass(job.status)}>{job.status}</span>
                </td>
                <td>{job.attempt_count}</td>
                <td>{job.last_error_message ?? NONE}</td>
                {canSend && (
                  <td>
                    {job.status === 'FAILED' && (
                      <button type="button" onClick={() => void act(() => commandApi.retryNotificationJob(companyId, job.id))}>
                        Resend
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
