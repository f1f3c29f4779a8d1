// The Notification History tab: the company's notification jobs, newest
// first, read a page at a time ("Load more" reads the next) with the search
// and the event, channel and status filters applied by the core, with the
// manual run of due notifications and "Resend" for a failed job. Both actions
// read the list again from its first page afterwards, also when they fail (a
// run may have sent some jobs before it stopped).
//
// Recipients are shown masked: a number keeps its last four digits, an
// address the first two characters of its name and its domain.
import { useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { usePagedList } from '../../api/usePagedList';
import type { NotificationJobFilter } from '../../api/records';
import { formatDate, formatDateTime } from '../../shell/format';
import { ChoiceFilter, ErrorLine, Field } from '../../shell/forms';
import { LoadMore } from '../../shell/LoadMore';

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

// Every event a job is queued for, and every status a job can have.
export const JOB_EVENTS = [
  'INVOICE_POSTED',
  'PAYMENT_RECEIVED',
  'PARTIAL_PAYMENT_RECEIVED',
  'ADVANCE_PAYMENT_RECEIVED',
  'PAYMENT_DUE',
  'PAYMENT_OVERDUE',
  'CREDIT_NOTE_POSTED',
  'DEBIT_NOTE_POSTED',
] as const;
export const JOB_STATUSES = ['PENDING', 'CLAIMED', 'SENDING', 'SENT', 'FAILED', 'CANCELLED', 'SKIPPED_INVALID_RECIPIENT'] as const;

export interface JobFilter {
  search: string;
  event: string;
  channel: string;
  status: string;
}

// The core's filter for the screen's controls; an empty one does not filter.
export function jobFilter({ search, event, channel, status }: JobFilter): NotificationJobFilter {
  const value = (text: string) => (text.trim() === '' ? null : text);
  return { search: value(search), event_type: value(event), channel: value(channel), status: value(status) };
}

interface Props {
  companyId: string;
  canSend: boolean;
}

export function NotificationHistoryTab({ companyId, canSend }: Props) {
  const [error, setError] = useState<string | null>(null);
  const [filter, setFilter] = useState<JobFilter>({ search: '', event: '', channel: '', status: '' });
  const [running, setRunning] = useState(false);
  const asked = jobFilter(filter);
  const list = usePagedList((page) => commandApi.listNotificationJobsPage(companyId, asked, page), [companyId, JSON.stringify(asked)], {
    onError: setError,
  });
  const shown = list.rows;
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
          <Field label="Search">
            <input type="search" placeholder="Reference or voucher number" value={filter.search} onChange={(e) => setFilter({ ...filter, search: e.target.value })} />
          </Field>
          <ChoiceFilter label="Event" value={filter.event} choices={JOB_EVENTS} onChange={(event) => setFilter({ ...filter, event })} />
          <Field label="Channel">
            <select value={filter.channel} onChange={(e) => setFilter({ ...filter, channel: e.target.value })}>
              <option value="">All</option>
              <option value="WHATSAPP">WhatsApp</option>
              <option value="EMAIL">Email</option>
            </select>
          </Field>
          <ChoiceFilter label="Status" value={filter.status} choices={JOB_STATUSES} onChange={(status) => setFilter({ ...filter, status })} />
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
      <LoadMore list={list} />
    </div>
  );
}
