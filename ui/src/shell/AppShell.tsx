// The frame around every screen once a company is open: sidebar, top bar and
// the content area showing the current registry entry's screen, or "Access
// Restricted" when the role may not view its tab. Everything here lives in
// memory and starts afresh each time the shell mounts (after a company switch,
// an unlock or a login).
import { useCallback, useEffect, useState } from 'react';
import { useAppData } from './contexts/AppDataContext';
import { usePermissions } from './contexts/PermissionsContext';
import { useVoucherWorkspaceContext } from './contexts/VoucherContexts';
import { AccessRestricted } from './navigation/AccessRestricted';
import { QuickFind } from './navigation/QuickFind';
import { allToolsEntry, dashboardEntry, screenEntryById, type ScreenEntry } from './navigation/screenRegistry';
import { recordRecentScreen } from './navigation/search';
import { Sidebar } from './navigation/Sidebar';
import { isTabRestricted } from './navigation/visibility';
import { applyUiPreferences, readUiPreferences } from './preferences';
import { freshTabs, ScreenSwitch } from './ScreenSwitch';
import { TopBar } from './TopBar';
import './shell.css';

export interface AppShellProps {
  initialItemId: string | null;
  onSwitchCompany: () => void;
}

interface Navigation {
  current: ScreenEntry;
  previous: ScreenEntry;
  count: number;
}

export function startEntry(initialItemId: string | null): ScreenEntry {
  return screenEntryById(initialItemId ?? readUiPreferences().startPage) ?? dashboardEntry();
}

export function AppShell({ initialItemId, onSwitchCompany }: AppShellProps) {
  const { activeCompany, loading, error } = useAppData();
  const permissions = usePermissions();
  const { active: fullWindow } = useVoucherWorkspaceContext();
  const [nav, setNav] = useState<Navigation>(() => {
    const start = startEntry(initialItemId);
    return { current: start, previous: start, count: 0 };
  });
  const [quickFindOpen, setQuickFindOpen] = useState(false);

  useEffect(() => applyUiPreferences(readUiPreferences()), []);

  const navigate = useCallback((entry: ScreenEntry) => {
    setNav((n) => ({
      current: entry,
      previous: entry.id !== n.current.id ? n.current : n.previous,
      count: n.count + 1,
    }));
    recordRecentScreen(entry.id);
  }, []);

  const { current, previous, count } = nav;
  const screenKey = freshTabs.has(current.tab) ? `${current.tab}:${count}` : current.tab;

  return (
    <div className="shell">
      {!fullWindow && (
        <Sidebar
          activeItemId={current.id}
          onNavigate={navigate}
          onOpenAllTools={() => navigate(allToolsEntry)}
          // The keyboard-shortcuts panel arrives with the shortcuts.
          onOpenHelp={() => {}}
        />
      )}
      <div className="main">
        {!fullWindow && (
          <TopBar onOpenQuickFind={() => setQuickFindOpen(true)} onNavigate={navigate} onSwitchCompany={onSwitchCompany} />
        )}
        <div className="content-row">
          <div className={`content${fullWindow ? ' content-fullwindow' : ''}`}>
            {loading && <p className="muted">Loading...</p>}
            {error && <p className="error">{error}</p>}
            {!loading &&
              (isTabRestricted(current.tab, permissions) ? (
                <AccessRestricted />
              ) : (
                <ScreenSwitch
                  key={screenKey}
                  entry={current}
                  previous={previous}
                  companyId={activeCompany?.id ?? null}
                  onNavigate={navigate}
                />
              ))}
          </div>
        </div>
      </div>
      <QuickFind open={quickFindOpen} onClose={() => setQuickFindOpen(false)} onNavigate={navigate} />
    </div>
  );
}
