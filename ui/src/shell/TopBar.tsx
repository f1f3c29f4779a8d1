// The bar above every screen: the open company with the way back to the
// company selector, Quick Find, and the user menu with lock and logout. The
// connection mode, the financial-year menu, "+ New" and the password change
// join it with the rest of the shell.
import { useState } from 'react';
import { commandApi } from '../api/commandApi.gen';
import { useAppData } from './contexts/AppDataContext';
import { useSession } from './contexts/SessionContext';
import { screenEntryById, type ScreenEntry } from './navigation/screenRegistry';

export interface TopBarProps {
  onOpenQuickFind: () => void;
  onNavigate: (entry: ScreenEntry) => void;
  onSwitchCompany: () => void;
}

type Menu = 'company' | 'user' | null;

export function TopBar({ onOpenQuickFind, onNavigate, onSwitchCompany }: TopBarProps) {
  const { session, refresh } = useSession();
  const { activeCompany } = useAppData();
  const [menu, setMenu] = useState<Menu>(null);
  const [error, setError] = useState<string | null>(null);
  const toggle = (which: Menu) => setMenu((open) => (open === which ? null : which));

  const sessionAction = async (action: () => Promise<null>) => {
    setError(null);
    try {
      await action();
      await refresh();
      setMenu(null);
    } catch (e) {
      setError(String(e));
    }
  };

  return (
    <header className="top-bar">
      <div className="top-bar-menu">
        <button type="button" className="top-bar-button" aria-expanded={menu === 'company'} onClick={() => toggle('company')}>
          {activeCompany?.name ?? 'No company selected'}
        </button>
        {menu === 'company' && (
          <div className="menu" role="menu">
            <button
              type="button"
              role="menuitem"
              onClick={() => {
                setMenu(null);
                onSwitchCompany();
              }}
            >
              Switch Company
            </button>
            <button
              type="button"
              role="menuitem"
              onClick={() => {
                setMenu(null);
                const companies = screenEntryById('companies');
                if (companies) onNavigate(companies);
              }}
            >
              Manage Companies
            </button>
          </div>
        )}
      </div>
      <button type="button" className="quick-find-trigger" onClick={onOpenQuickFind}>
        <span>Search screens, reports, tools…</span>
        <kbd>Ctrl+K</kbd>
      </button>
      {error && <span className="error top-bar-error">{error}</span>}
      {session?.logged_in && (
        <div className="top-bar-menu top-bar-user">
          <button type="button" className="top-bar-button" aria-expanded={menu === 'user'} onClick={() => toggle('user')}>
            {session.user?.display_name ?? 'User'}
          </button>
          {menu === 'user' && (
            <div className="menu menu-right" role="menu">
              <p className="muted menu-line">{session.user?.role}</p>
              <button type="button" role="menuitem" onClick={() => void sessionAction(commandApi.lockSession)}>
                Lock
              </button>
              <button type="button" role="menuitem" onClick={() => void sessionAction(commandApi.logout)}>
                Logout
              </button>
            </div>
          )}
        </div>
      )}
    </header>
  );
}
