// The frame around every screen once a company is open: sidebar, top bar,
// the content area with the current registry entry's screen (or "Access
// Restricted"), the voucher switcher beside the voucher screens, the global
// keyboard shortcuts, and the exit flow that offers a backup when the window
// is closed. Everything here lives in memory and starts afresh each time the
// shell mounts (after a company switch, an unlock or a login).
import { useCallback, useEffect, useRef, useState } from 'react';
import { useAppData } from './contexts/AppDataContext';
import { usePermissions } from './contexts/PermissionsContext';
import { useVoucherEntryContext, useVoucherWorkspaceContext } from './contexts/VoucherContexts';
import { ExitBackupDialog } from './exit/ExitBackupDialog';
import { useExitFlow } from './exit/useExitFlow';
import { KeyboardShortcutsPanel } from './keys/KeyboardShortcutsPanel';
import { NewVoucherMenu } from './keys/NewVoucherMenu';
import { shellShortcut, shortcutActionScreens } from './keys/shortcuts';
import { voucherTabs } from './keys/switcherEntries';
import { GuardDialog } from './keys/UnsavedChangesDialog';
import { VoucherSwitcher } from './keys/VoucherSwitcher';
import { AccessRestricted } from './navigation/AccessRestricted';
import { QuickFind } from './navigation/QuickFind';
import { allToolsEntry, dashboardEntry, screenEntryById, type ScreenEntry } from './navigation/screenRegistry';
import { recordRecentScreen } from './navigation/search';
import { Sidebar } from './navigation/Sidebar';
import { useNavigationGuard } from './navigation/useNavigationGuard';
import { isTabRestricted } from './navigation/visibility';
import { recordRecentReport } from './recentReports';
import { applyUiPreferences, readUiPreferences } from './preferences';
import { freshTabs, ScreenSwitch } from './ScreenSwitch';
import { TopBar } from './topbar/TopBar';
import { AutoUpdateCheck } from './updates/AutoUpdateCheck';
import { takeReopenedSettings } from './navigation/reopen';
import './shell.css';
import './keys/keys.css';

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
  const reopened = initialItemId === null ? takeReopenedSettings() : null;
  const settings = reopened === null ? undefined : screenEntryById('settings-center');
  if (settings && reopened !== null) return { ...settings, params: { ...settings.params, settingsCategory: reopened } };
  return screenEntryById(initialItemId ?? readUiPreferences().startPage) ?? dashboardEntry();
}

type Overlay = 'quickFind' | 'help' | 'newMenu';

export function AppShell({ initialItemId, onSwitchCompany }: AppShellProps) {
  const { activeCompany, loading, error } = useAppData();
  const permissions = usePermissions();
  const { active: fullWindow } = useVoucherWorkspaceContext();
  const { info: voucherInfo } = useVoucherEntryContext();
  const [nav, setNav] = useState<Navigation>(() => {
    const start = startEntry(initialItemId);
    return { current: start, previous: start, count: 0 };
  });
  const [overlays, setOverlays] = useState<ReadonlySet<Overlay>>(() => new Set());
  const overlaysRef = useRef(overlays);
  overlaysRef.current = overlays;
  const voucherDirty = useRef(false);
  voucherDirty.current = voucherInfo?.isDirty ?? false;
  const companyRef = useRef(activeCompany);
  companyRef.current = activeCompany;

  const setOverlay = useCallback((which: Overlay, open: boolean) => {
    setOverlays((now) => {
      if (now.has(which) === open) return now;
      const next = new Set(now);
      if (open) next.add(which);
      else next.delete(which);
      return next;
    });
  }, []);

  useEffect(() => applyUiPreferences(readUiPreferences()), []);

  const navigate = useCallback((entry: ScreenEntry) => {
    setNav((n) => ({
      current: entry,
      previous: entry.id !== n.current.id ? n.current : n.previous,
      count: n.count + 1,
    }));
    recordRecentScreen(entry.id);
    const company = companyRef.current;
    if (company) recordRecentReport(company.id, entry.id);
  }, []);

  // The shortcuts ask before leaving unsaved voucher changes.
  const guard = useNavigationGuard(navigate);
  const guardRef = useRef(guard);
  guardRef.current = guard;

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.isComposing) return;
      const row = shellShortcut(event);
      if (row) {
        event.preventDefault();
        if (row.action === 'quick-find') setOverlay('quickFind', true);
        else if (row.action === 'new-menu') setOverlay('newMenu', true);
        else {
          const entry = screenEntryById(shortcutActionScreens[row.action]);
          if (entry) guardRef.current.requestNavigate(entry);
        }
        return;
      }
      if (event.key !== 'Escape') return;
      // One press closes at most one panel, the topmost first.
      const open = overlaysRef.current;
      const which = (['quickFind', 'help', 'newMenu'] as const).find((o) => open.has(o));
      if (which) setOverlay(which, false);
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [setOverlay]);

  const exit = useExitFlow(() => voucherDirty.current, activeCompany?.id ?? null);

  // A screen opened from Quick Find, a shortcut or a link finds the focus
  // nowhere (what had it is gone): the screen's area takes it, so the next Tab
  // reaches the screen's first control rather than the sidebar. A screen that
  // focused a field of its own keeps it.
  const contentRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const focused = document.activeElement;
    if (!focused || focused === document.body) contentRef.current?.focus({ preventScroll: true });
  }, [nav.count]);

  const { current, previous, count } = nav;
  const screenKey = freshTabs.has(current.tab) ? `${current.tab}:${count}` : current.tab;

  return (
    <div className="shell">
      {!fullWindow && (
        <Sidebar
          activeItemId={current.id}
          onNavigate={navigate}
          onOpenAllTools={() => navigate(allToolsEntry)}
          onOpenHelp={() => setOverlay('help', true)}
        />
      )}
      <div className="main">
        {!fullWindow && <TopBar onOpenQuickFind={() => setOverlay('quickFind', true)} onNavigate={navigate} onSwitchCompany={onSwitchCompany} />}
        <div className="content-row">
          <div ref={contentRef} tabIndex={-1} className={`content${fullWindow ? ' content-fullwindow' : ''}`}>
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
          {!loading && voucherTabs.has(current.tab) && (
            <VoucherSwitcher currentTab={current.tab} currentParams={current.params} onNavigate={navigate} fullWindowActive={fullWindow} />
          )}
        </div>
      </div>
      <ExitBackupDialog
        open={exit.phase !== 'closed'}
        phase={exit.phase === 'closed' ? 'idle' : exit.phase}
        companyName={activeCompany?.name ?? null}
        backupLocation={exit.backupLocation}
        errorMessage={exit.error}
        onBackupAndClose={exit.backupAndClose}
        onRetry={exit.backupAndClose}
        onCloseWithoutBackup={exit.closeWithoutBackup}
        onCancel={exit.cancel}
      />
      <QuickFind open={overlays.has('quickFind')} onClose={() => setOverlay('quickFind', false)} onNavigate={navigate} />
      <KeyboardShortcutsPanel open={overlays.has('help')} onClose={() => setOverlay('help', false)} />
      <NewVoucherMenu open={overlays.has('newMenu')} onClose={() => setOverlay('newMenu', false)} onNavigate={navigate} />
      <GuardDialog guard={guard} />
      <AutoUpdateCheck />
    </div>
  );
}
