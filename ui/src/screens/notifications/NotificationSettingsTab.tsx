// The Settings tab: the WhatsApp and Email provider cards with the template
// mapping, then the company's notification settings as one form. Edits stay
// on the screen until Save sends the whole record; the stored record that
// comes back replaces it.
//
// The screen checks nothing itself: the limits of the number inputs only
// shape the browser's input, and the core's refusals come back as the error
// line. Without NOTIFICATION_SETTINGS EDIT every control is disabled and
// there is no Save.
import { useState, type FormEvent } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { useCommand } from '../../api/useCommand';
import type { CompanyNotificationSettings } from '../../api/records';
import { ErrorLine, Field } from '../../shell/forms';
import { ProviderCardList } from '../compliance/ProviderCardList';

type Settings = CompanyNotificationSettings;
type Switch = { [K in keyof Settings]: Settings[K] extends boolean ? K : never }[keyof Settings];

const PROVIDER_TYPES = ['WHATSAPP', 'EMAIL'] as const;

const MODES: readonly [string, string][] = [
  ['DISABLED', 'Disabled'],
  ['MOCK', 'Test / Mock (no real messages sent)'],
  ['PRODUCTION', 'Production'],
];

export const EVENT_SWITCHES: readonly { label: string; whatsapp: Switch; email: Switch }[] = [
  { label: 'Invoice Posted', whatsapp: 'invoice_posted_whatsapp', email: 'invoice_posted_email' },
  { label: 'Payment Due Reminder', whatsapp: 'payment_due_whatsapp', email: 'payment_due_email' },
  { label: 'Payment Overdue Reminder', whatsapp: 'payment_overdue_whatsapp', email: 'payment_overdue_email' },
  { label: 'Payment Received', whatsapp: 'payment_received_whatsapp', email: 'payment_received_email' },
  { label: 'Credit / Debit Note Issued', whatsapp: 'credit_debit_note_whatsapp', email: 'credit_debit_note_email' },
];

export const PRODUCTION_NOTE =
  'Production credentials are not configured in this build — a Production-mode job will fail closed with a clear error rather than pretend to send. Real WhatsApp/Email provider setup is a separate, later phase.';

function ModeSelect({ label, value, disabled, onChange }: { label: string; value: string; disabled: boolean; onChange: (mode: string) => void }) {
  return (
    <Field label={label}>
      <select value={value} disabled={disabled} onChange={(e) => onChange(e.target.value)}>
        {MODES.map(([mode, text]) => (
          <option key={mode} value={mode}>
            {text}
          </option>
        ))}
      </select>
    </Field>
  );
}

// An emptied day count means "none"; a count of reminders is always a number.
const dayCount = (text: string): number | null => (text === '' ? null : Number(text));

interface Props {
  companyId: string;
  canEdit: boolean;
}

export function NotificationSettingsTab({ companyId, canEdit }: Props) {
  const [error, setError] = useState<string | null>(null);
  const loaded = useCommand(() => commandApi.getNotificationSettings(companyId), [companyId], { onError: setError });
  // The record as edited since it was loaded or last saved.
  const [edited, setEdited] = useState<Settings | null>(null);
  const [saving, setSaving] = useState(false);
  const record = edited ?? loaded.data ?? null;
  const disabled = !canEdit;
  const set = (changes: Partial<Settings>) =>
    setEdited((prev) => {
      const base = prev ?? loaded.data;
      return base ? { ...base, ...changes } : null;
    });
  const setSwitch = (name: Switch, on: boolean) => set({ [name]: on } as Partial<Settings>);

  const save = async (event: FormEvent) => {
    event.preventDefault();
    if (!record || !canEdit) return;
    setSaving(true);
    setError(null);
    try {
      setEdited(await commandApi.updateNotificationSettings(record));
    } catch (e) {
      setError(String(e));
    } finally {
      setSaving(false);
    }
  };

  return (
    <div className="notification-settings">
      <ErrorLine error={error} />
      <ProviderCardList companyId={companyId} providerTypes={PROVIDER_TYPES} canEdit={canEdit} />
      {record === null ? (
        !error && <p className="muted">Loading...</p>
      ) : (
        // The browser's own checks of the limits would hold the save back.
        <form onSubmit={save} noValidate>
          <section className="card">
            <h3>Channels</h3>
            <div className="form-grid">
              <ModeSelect label="WhatsApp" value={record.whatsapp_mode} disabled={disabled} onChange={(whatsapp_mode) => set({ whatsapp_mode })} />
              <ModeSelect label="Email" value={record.email_mode} disabled={disabled} onChange={(email_mode) => set({ email_mode })} />
            </div>
            {(record.whatsapp_mode === 'PRODUCTION' || record.email_mode === 'PRODUCTION') && <p className="muted">{PRODUCTION_NOTE}</p>}
          </section>

          <section className="card">
            <table className="notification-events" aria-label="Notification events">
              <thead>
                <tr>
                  <th>Event</th>
                  <th>WhatsApp</th>
                  <th>Email</th>
                </tr>
              </thead>
              <tbody>
                {EVENT_SWITCHES.map(({ label, whatsapp, email }) => (
                  <tr key={label}>
                    <td>{label}</td>
                    <td>
                      <input type="checkbox" aria-label={`${label} on WhatsApp`} checked={record[whatsapp]} disabled={disabled} onChange={(e) => setSwitch(whatsapp, e.target.checked)} />
                    </td>
                    <td>
                      <input type="checkbox" aria-label={`${label} by Email`} checked={record[email]} disabled={disabled} onChange={(e) => setSwitch(email, e.target.checked)} />
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </section>

          <section className="card">
            <h3>Reminder Schedule</h3>
            <div className="form-grid">
              <Field label="Remind Before Due Date (days)">
                <input
                  type="number"
                  min={0}
                  value={record.reminder_before_due_days ?? ''}
                  disabled={disabled}
                  onChange={(e) => set({ reminder_before_due_days: dayCount(e.target.value) })}
                />
              </Field>
              <Field label="Remind On Due Date" className="checkbox">
                <input type="checkbox" checked={record.reminder_on_due_date} disabled={disabled} onChange={(e) => set({ reminder_on_due_date: e.target.checked })} />
              </Field>
              <Field label="Repeat After Due Date (every N days)">
                <input
                  type="number"
                  min={0}
                  value={record.reminder_after_due_interval_days ?? ''}
                  disabled={disabled}
                  onChange={(e) => set({ reminder_after_due_interval_days: dayCount(e.target.value) })}
                />
              </Field>
              <Field label="Maximum Reminders Per Bill">
                <input
                  type="number"
                  min={0}
                  max={20}
                  value={record.reminder_max_count}
                  disabled={disabled}
                  onChange={(e) => set({ reminder_max_count: Number(e.target.value) })}
                />
              </Field>
            </div>
            <p className="muted">A cap of 0–20 reminders per bill — customers are never messaged indefinitely.</p>

            <h4>Quiet Hours</h4>
            <Field label="Enable Quiet Hours" className="checkbox">
              <input type="checkbox" checked={record.quiet_hours_enabled} disabled={disabled} onChange={(e) => set({ quiet_hours_enabled: e.target.checked })} />
            </Field>
            {record.quiet_hours_enabled && (
              <>
                <div className="form-grid">
                  <Field label="Start">
                    <input type="time" value={record.quiet_hours_start ?? ''} disabled={disabled} onChange={(e) => set({ quiet_hours_start: e.target.value })} />
                  </Field>
                  <Field label="End">
                    <input type="time" value={record.quiet_hours_end ?? ''} disabled={disabled} onChange={(e) => set({ quiet_hours_end: e.target.value })} />
                  </Field>
                </div>
                <p className="muted">Messages due during quiet hours are sent later, never discarded.</p>
              </>
            )}
            {canEdit && (
              <div className="actions">
                <button type="submit" className="primary" disabled={saving}>
                  {saving ? 'Saving...' : 'Save'}
                </button>
              </div>
            )}
          </section>
        </form>
      )}
    </div>
  );
}
