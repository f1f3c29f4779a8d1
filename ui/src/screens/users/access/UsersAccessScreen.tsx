// Settings › Users & Access: the installation's users, the roles, the logins
// of this machine and the activity log, one tab at a time.
import { useState } from 'react';
import { ActivityTab } from './ActivityTab';
import { DevicesTab } from './DevicesTab';
import { RolesTab } from './RolesTab';
import { UsersTab } from './UsersTab';
import './usersAccess.css';

const TABS = ['Users', 'Roles & Permissions', 'Devices / Sessions', 'Activity'] as const;
type Tab = (typeof TABS)[number];

export function UsersAccessScreen() {
  const [tab, setTab] = useState<Tab>('Users');
  return (
    <div className="screen users-access">
      <h1>Users & Access</h1>
      <div className="users-access-tabs" role="tablist" aria-label="Users & Access">
        {TABS.map((name) => (
          <button key={name} type="button" role="tab" aria-selected={tab === name} className={tab === name ? 'active' : undefined} onClick={() => setTab(name)}>
            {name}
          </button>
        ))}
      </div>
      <div role="tabpanel" aria-label={tab}>
        {tab === 'Users' && <UsersTab />}
        {tab === 'Roles & Permissions' && <RolesTab />}
        {tab === 'Devices / Sessions' && <DevicesTab />}
        {tab === 'Activity' && <ActivityTab />}
      </div>
    </div>
  );
}
