// Settings › Communications & Notifications: the company's notification
// settings with its provider cards, and the history of notification jobs with
// the manual run and resend. Nothing polls: each tab loads when opened and
// again only after its own actions.
import { useState } from 'react';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { usePermissions } from '../../shell/contexts/PermissionsContext';
import { NotificationHistoryTab } from './NotificationHistoryTab';
import { NotificationSettingsTab } from './NotificationSettingsTab';
import './notifications.css';

const TABS = [
  { id: 'settings', label: 'Settings' },
  { id: 'history', label: 'Notification History' },
] as const;
type Tab = (typeof TABS)[number]['id'];

export const NOTIFICATIONS_NOTE =
  'WhatsApp and Email are Disabled by default and never send anything until you turn them on here. Accounting never depends on these — a voucher stays posted even if a message fails to send.';

export function NotificationsScreen() {
  const { activeCompany } = useAppData();
  const { can } = usePermissions();
  const [tab, setTab] = useState<Tab>('settings');

  if (!activeCompany) {
    return (
      <div className="screen">
        <h1>Communications & Notifications</h1>
        <p className="muted">Select or create a company first.</p>
      </div>
    );
  }

  const open = TABS.find((t) => t.id === tab)!;
  return (
    <div className="screen notifications">
      <h1>Settings › Communications & Notifications</h1>
      <p className="muted">{NOTIFICATIONS_NOTE}</p>
      <div className="notifications-tabs" role="tablist" aria-label="Communications & Notifications">
        {TABS.map(({ id, label }) => (
          <button key={id} type="button" role="tab" aria-selected={tab === id} className={tab === id ? 'active' : undefined} onClick={() => setTab(id)}>
            {label}
          </button>
        ))}
      </div>
      <div role="tabpanel" aria-label={open.label}>
        {tab === 'settings' && <NotificationSettingsTab key={activeCompany.id} companyId={activeCompany.id} canEdit={can('NOTIFICATION_SETTINGS', 'EDIT')} />}
        {tab === 'history' && <NotificationHistoryTab key={activeCompany.id} companyId={activeCompany.id} canSend={can('NOTIFICATIONS', 'CREATE')} />}
      </div>
    </div>
  );
}
